/*
 * Computes fixed-point products, quotients and roots in several formats, and applies them to
 * matrices and point arrays. The scalar helpers differ on purpose-sensitive details: some
 * saturate, some keep the low bits, and ties go up, away from zero or are truncated, so one can't
 * stand in for another. Division in 2.30 goes through roundedShiftDiv, roots through roundedSqrt,
 * and vector normalisation combines both. The matrix routines treat points as row vectors and work
 * in place or through a temporary, so the order of reads and writes matters.
 */
#include "player/fontengine/FixedPoint.h"

#include <cstdlib>

namespace tuvo {

namespace {

uint64_t magnitude64(int64_t v) { return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v); }

int32_t signedSaturated(bool negative, unsigned __int128 q) {
    if (q >= 0x80000000u) return negative ? INT32_MIN : INT32_MAX;
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

// Integer square root of a 128-bit value, rounded to nearest.
uint64_t roundedSqrt(unsigned __int128 v) {
    unsigned __int128 root = 0;
    unsigned __int128 bit = static_cast<unsigned __int128>(1) << 126;
    while (bit > v) bit >>= 2;
    while (bit != 0) {
        if (v >= root + bit) {
            v -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    // v now holds value - root^2; round up when value > root^2 + root.
    if (v > root) root += 1;
    return static_cast<uint64_t>(root);
}

}  // namespace

int32_t fixedMul30(int32_t a, int32_t b) {
    int64_t p = static_cast<int64_t>(a) * b;
    return saturate32((p + (int64_t(1) << 29)) >> 30);
}

int32_t fixedDiv30(int32_t a, int32_t b) {
    if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
    return roundedShiftDiv(static_cast<int64_t>(a) * kFixed30One, b);
}

int32_t divWide(int64_t n, int32_t b) {
    if (b == 0) return n >= 0 ? INT32_MAX : INT32_MIN;
    bool negative = (n < 0) != (b < 0);
    // With |b| at most 2^31, such a numerator gives a quotient of at least 2^31, so the result is
    // saturated without dividing.
    if (magnitude64(n) >= (uint64_t(1) << 62)) return negative ? INT32_MIN : INT32_MAX;
    return roundedShiftDiv(n, b);
}

// The product equals high * 2^32 + low, with the sign in high alone: -1 splits into high -1 and
// low 0xFFFFFFFF.
WideProduct mulWide(int32_t a, int32_t b) {
    int64_t p = static_cast<int64_t>(a) * b;
    return {static_cast<int32_t>(p >> 32), static_cast<uint32_t>(p)};
}

int32_t mulDivWide(int32_t a, int32_t b, int32_t c) {
    int64_t p = static_cast<int64_t>(a) * b;
    bool negative = (p < 0) != (c < 0);
    if (c == 0) return p >= 0 ? INT32_MAX : INT32_MIN;
    uint64_t d = magnitude64(c);
    // Half the divisor is added to the magnitude whatever the sign, so halves go away from zero:
    // -1 * 1 / 2 gives -1, where roundedShiftDiv gives 0.
    unsigned __int128 n = static_cast<unsigned __int128>(magnitude64(p)) + d / 2;
    return signedSaturated(negative, n / d);
}

// Halves go up, and the result keeps its low 32 bits instead of saturating.
int32_t mulF2Dot14(int32_t a, int32_t b) {
    int64_t p = static_cast<int64_t>(a) * b;
    return static_cast<int32_t>(static_cast<uint32_t>((p + 0x2000) >> 14));
}

// Here the product itself is cut to 32 bits before the shift, so large operands give other results
// than mulF2Dot14 does.
int16_t mulF2Dot14Short(int32_t a, int32_t b) {
    uint32_t p = static_cast<uint32_t>(a) * static_cast<uint32_t>(b) + 0x2000u;
    return static_cast<int16_t>(static_cast<int32_t>(p) >> 14);
}

int32_t mulF26Dot6(int32_t a, int32_t b) {
    // 46340 squared plus 32 still fits in 32 bits. This path rounds halves up, the wide one below
    // away from zero: -32 * 1 gives 0, but -46368 * 1, which is -724.5, gives -725.
    if (a >= -46340 && a <= 46340 && b >= -46340 && b <= 46340) return (a * b + 32) >> 6;
    bool negative = (a < 0) != (b < 0);
    uint64_t p = magnitude64(a) * magnitude64(b);
    uint32_t q = static_cast<uint32_t>((p + 32) >> 6);
    return negative ? static_cast<int32_t>(0u - q) : static_cast<int32_t>(q);
}

int32_t divF26Dot6(int32_t a, int32_t b) {
    bool negative = (a < 0) != (b < 0);
    uint32_t ua = static_cast<uint32_t>(magnitude64(a));
    uint32_t ub = static_cast<uint32_t>(magnitude64(b));
    // Also catches b == 0, since the shifted value is never below 0; the division after it can't
    // have a zero divisor.
    if ((ua >> 26) >= ub) return negative ? INT32_MIN : INT32_MAX;
    uint64_t q = (static_cast<uint64_t>(ua) << 6) / ub;
    return negative ? -static_cast<int32_t>(q) : static_cast<int32_t>(q);
}

// A zero divisor gives 0 here, not a saturated value. The quotient is truncated: 1 / 2 gives 16384
// / 2 = 8192, or 0.5.
int16_t divF2Dot14(int32_t a, int32_t b) {
    if (b == 0) return 0;
    int32_t n = static_cast<int32_t>(static_cast<uint32_t>(a) << 14);
    return static_cast<int16_t>(n / b);
}

int32_t sqrt2Dot30(int32_t a) {
    if (a < 0) return INT32_MIN;
    // The extra 30 bits keep the root in 2.30: 0.25 is 2^28, which becomes 2^58, whose root 2^29
    // is 0.5.
    uint64_t r = roundedSqrt(static_cast<unsigned __int128>(static_cast<uint64_t>(a)) << 30);
    return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

int32_t sqrtWide(int64_t n) {
    if (n < 0) return INT32_MIN;
    uint64_t r = roundedSqrt(static_cast<unsigned __int128>(static_cast<uint64_t>(n)));
    return r > INT32_MAX ? INT32_MAX : static_cast<int32_t>(r);
}

// C++ remainders take the dividend's sign, so a negative one is lifted into 0..2: -4 has remainder
// -1, then 2, and gives -6.
int32_t floorToMultipleOf3(int32_t a) {
    int32_t r = a % 3;
    if (r < 0) r += 3;
    return a - r;
}

int32_t ceilToMultipleOf3(int32_t a) {
    int32_t f = floorToMultipleOf3(a);
    return f == a ? a : f + 3;
}

int32_t log2Exact(uint32_t a) {
    if (a == 0 || (a & (a - 1)) != 0) return -1;
    return __builtin_ctz(a);
}

// __builtin_ctz is undefined for 0, hence the separate answer of 32.
int32_t trailingZeros(uint32_t a) { return a ? __builtin_ctz(a) : 32; }

int32_t maxAbs(int32_t a, int32_t b) {
    // Widening first lets INT32_MIN have a magnitude, 2^31, which then saturates to INT32_MAX.
    int64_t x = std::llabs(a), y = std::llabs(b);
    return saturate32(x > y ? x : y);
}

void normalizeToUnit2Dot14(int32_t x, int32_t y, int32_t* ux, int32_t* uy) {
    // The zero vector becomes the x axis. It must be handled first, because the scaling loops
    // below would never end on it.
    if (x == 0 && y == 0) {
        *ux = 0x4000;
        *uy = 0;
        return;
    }
    int32_t s;
    if (x >= -32767 && x <= 32766 && y >= -32767 && y <= 32766) {
        // Each step multiplies the squared length by 4 and adds one to k, which doubles the
        // vector, so sum stays the squared length in 2.30. For (3, 4), 25 grows to 25 * 4^13 with
        // k = 28, which is 1.5625; the vector is (0.75, 1.0), its length 1.25, and the result 0.6
        // and 0.8, or 9830 and 13107.
        uint32_t sum = static_cast<uint32_t>(x * x + y * y);
        int k = 15;
        while (sum < (1u << 29)) {
            sum *= 4;
            k++;
        }
        x = static_cast<int32_t>(static_cast<uint32_t>(x) << k);
        y = static_cast<int32_t>(static_cast<uint32_t>(y) << k);
        s = static_cast<int32_t>(sum);
    } else {
        const int32_t limit = (1 << 29) - 1;
        while (std::llabs(int64_t(x) * 2) <= limit && std::llabs(int64_t(y) * 2) <= limit) {
            x *= 2;
            y *= 2;
        }
        s = fixedMul30(x, x) + fixedMul30(y, y);
    }
    int32_t r = sqrt2Dot30(s);
    *ux = (fixedDiv30(x, r) + 0x8000) >> 16;
    *uy = (fixedDiv30(y, r) + 0x8000) >> 16;
}

// Applies m first, then k. The result is gathered in r so that dst may be m or k itself; k's own
// m20 and m21 do not enter.
void composeMatrix30(Matrix2x3* dst, const Matrix2x3& m, const Matrix2x3& k) {
    Matrix2x3 r;
    r.m00 = fixedMul30(m.m00, k.m00) + fixedMul30(m.m01, k.m10);
    r.m01 = fixedMul30(m.m00, k.m01) + fixedMul30(m.m01, k.m11);
    r.m10 = fixedMul30(m.m10, k.m00) + fixedMul30(m.m11, k.m10);
    r.m11 = fixedMul30(m.m10, k.m01) + fixedMul30(m.m11, k.m11);
    r.m20 = fixedMul30(m.m20, k.m00) + fixedMul30(m.m21, k.m10);
    r.m21 = fixedMul30(m.m20, k.m01) + fixedMul30(m.m21, k.m11);
    *dst = r;
}

// Only the upper left 2x2 of v takes part, and m20 and m21 pass through unchanged.
void premultiply2x3(const Matrix3x3& v, Matrix2x3* m) {
    Matrix2x3 r = *m;
    r.m00 = fixedMul(v.m[0][0], m->m00) + fixedMul(v.m[0][1], m->m10);
    r.m01 = fixedMul(v.m[0][0], m->m01) + fixedMul(v.m[0][1], m->m11);
    r.m10 = fixedMul(v.m[1][0], m->m00) + fixedMul(v.m[1][1], m->m10);
    r.m11 = fixedMul(v.m[1][0], m->m01) + fixedMul(v.m[1][1], m->m11);
    *m = r;
}

// Subtracts from the first two rows their share of the third: with a[0][2] = 65536, a[2][0] = 2^28
// and a[2][2] = 2^30, a[0][0] loses 16384. The third row is read throughout, so it may be cleared
// only afterwards. A second call would shift a[2][2] again.
void foldPerspective(Matrix3x3* m) {
    int32_t(&a)[3][3] = m->m;
    if (a[2][2] == 0) return;
    if (a[0][2] != 0) {
        a[0][0] -= mulDivWide(a[0][2], a[2][0], a[2][2]);
        a[0][1] -= mulDivWide(a[0][2], a[2][1], a[2][2]);
    }
    if (a[1][2] != 0) {
        a[1][0] -= mulDivWide(a[1][2], a[2][0], a[2][2]);
        a[1][1] -= mulDivWide(a[1][2], a[2][1], a[2][2]);
    }
    a[2][0] = a[2][1] = 0;
    a[2][2] = (a[2][2] + 2) >> 14;
}

void transformPointArrays(int n, int32_t* xs, int32_t* ys, const Matrix3x3& m, int32_t sx, int32_t sy, int32_t kx,
                          int32_t ky) {
    // Collapses the points to the origin, and keeps zero away from the divisions below.
    if (sx == 0 || sy == 0) {
        for (int i = 0; i < n; i++) xs[i] = ys[i] = 0;
        return;
    }
    // The scales are divided out of the coefficients once, not out of each point; dividing by 1.0
    // would change nothing and is skipped.
    int32_t l = m.m[0][0], p = m.m[0][1], o = m.m[1][0], r = m.m[1][1];
    if (sx != kFixedOne) {
        l = fixedDiv(l, sx);
        p = fixedDiv(p, sx);
    }
    if (sy != kFixedOne) {
        o = fixedDiv(o, sy);
        r = fixedDiv(r, sy);
    }
    for (int i = 0; i < n; i++) {
        int32_t x = xs[i], y = ys[i];
        xs[i] = fixedMul(fixedMul(o, y) + fixedMul(l, x), kx);
        ys[i] = fixedMul(fixedMul(r, y) + fixedMul(p, x), ky);
    }
}

// A size in 72nds of an inch becomes pixels: 12.0 at 96 gives 16.0. kx scales the x column and ky
// the y column, offsets included.
void scaleMatrixForSize(int32_t size, int32_t resX, int32_t resY, Matrix2x3* m) {
    int32_t kx = mulDivWide(size, resX, 72);
    int32_t ky = mulDivWide(size, resY, 72);
    m->m00 = fixedMul(m->m00, kx);
    m->m10 = fixedMul(m->m10, kx);
    m->m20 = fixedMul(m->m20, kx);
    m->m01 = fixedMul(m->m01, ky);
    m->m11 = fixedMul(m->m11, ky);
    m->m21 = fixedMul(m->m21, ky);
}

bool isUniformScale(const Matrix2x3& m) { return m.m00 == m.m11 && m.m01 == 0 && m.m10 == 0 && m.m00 >= 0; }
bool isIdentity2x2(const Matrix2x3& m) {
    return m.m00 == kFixedOne && m.m11 == kFixedOne && m.m01 == 0 && m.m10 == 0;
}
// Zero scales pass as well, as they do in isUniformScale.
bool isPositiveAxisScale(const Matrix2x3& m) { return m.m01 == 0 && m.m10 == 0 && m.m00 >= 0 && m.m11 >= 0; }
bool isUnitAxisFlip(const Matrix2x3& m) {
    return m.m01 == 0 && m.m10 == 0 && std::llabs(m.m00) == kFixedOne && std::llabs(m.m11) == kFixedOne;
}
// An exact quarter turn, with both diagonal entries 0, answers false although its other entries
// are set.
bool hasOffDiagonal(const Matrix2x3& m) {
    if (m.m00 == 0 && m.m11 == 0) return false;
    return m.m10 != 0 || m.m01 != 0;
}
// True when the two magnitudes in either row differ by at most 33 units, about 0.0005 in 16.16, as
// in a 45 degree turn. A row of zeros also counts.
bool hasNearDiagonalRow(const Matrix2x3& m) {
    auto near = [](int32_t a, int32_t b) { return std::llabs(std::llabs(a) - std::llabs(b)) < 34; };
    return near(m.m00, m.m01) || near(m.m10, m.m11);
}
// Signs alone decide, so unequal scales still count as a turn. A mirror, such as m00 > 0 with m11
// < 0, and a skew both give 4.
int quarterTurnOf(const Matrix2x3& m) {
    if (m.m01 == 0 && m.m10 == 0) {
        if (m.m00 > 0 && m.m11 > 0) return 0;
        if (m.m00 < 0 && m.m11 < 0) return 2;
    }
    if (m.m00 == 0 && m.m11 == 0) {
        if (m.m10 < 0 && m.m01 > 0) return 1;
        if (m.m10 > 0 && m.m01 < 0) return 3;
    }
    return 4;
}

}  // namespace tuvo
