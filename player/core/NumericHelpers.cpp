/*
 * Floating-point tests, rounding, integer noise, fixed-point trigonometry in degrees and
 * saturating conversions. Sine and cosine fold an angle into the first quarter turn and
 * interpolate in one shared table; the arctangent folds its ratio into 0 to 1 and evaluates a
 * polynomial. Apart from that table, state lives in the NoiseRandom object, whose next() advances
 * a register and seeds it when it is 0.
 */
#include "player/core/NumericHelpers.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "platform/linux/port/PlatformClock.h"

namespace tuvo {

double getNaN() {
    uint64_t bits = 0x7FFFFFFFFFFFFFFFull;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

double getInfinity() { return HUGE_VAL; }

int32_t infiniteSign(double x) {
    if (!std::isinf(x))
        return 0;
    return x > 0 ? 1 : -1;
}

bool doubleIsNaN(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // All exponent bits set means NaN or infinity; a nonzero fraction tells NaN apart.
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull) != 0;
}

bool doublesEqual(double a, double b) {
    if (doubleIsNaN(a) || doubleIsNaN(b))
        return false;
    return a == b;
}

double doubleRemainder(double x, double y) {
    // The result otherwise takes the sign of x, as fmod does: -7 and 3 give -1.
    if (y == 0)
        return getNaN();
    return std::fmod(x, y);
}

double truncateToward0(double x) { return std::trunc(x); }
// Halves go towards positive infinity: 2.5 gives 3, -2.5 gives -2.
double roundHalfUp(double x) { return std::floor(x + 0.5); }

int32_t integerNoise(int32_t x) {
    uint32_t u = uint32_t(x);
    // The mixing multiplies and subtracts unsigned so that overflow wraps; just the shift by 21 is
    // signed, to copy the sign bit down.
    int32_t v = int32_t((u ^ (u << 13)) - uint32_t(int32_t(u) >> 21));
    uint32_t w = uint32_t(v);
    w = w + ((w * (w * w * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    return int32_t((w ^ (w * 8192u)) - uint32_t(int32_t(w) >> 21));
}

void NoiseRandom::seed(uint32_t value) {
    // A register of 0 would stay 0 under shift and xor, and next() reads it as unseeded.
    reg = value ? value : 1;
    mask = 0x48000000u;
    limit = 0x7FFFFFFFu;
}

int32_t NoiseRandom::next() {
    // Without a seed the sequence depends on the clock at the first call; the low bit set keeps
    // the seed from being 0.
    if (reg == 0)
        seed(uint32_t(platformClock()->monotonicMillis()) | 1u);
    // One shift-register step: the bit shifted out decides whether the mask is mixed in. 6 becomes
    // 3; 1 becomes 0x48000000.
    uint32_t out = reg & 1u;
    reg >>= 1;
    if (out)
        reg ^= mask;
    uint32_t b = reg;
    // 0x8E000 is 71 * 8192, so this is integerNoise's mixing applied to b * 71. The result is not
    // fed back into reg, and the last mask keeps it non-negative.
    uint32_t c = ((b * 71u) ^ (b * 0x8E000u)) - uint32_t(int32_t(b * 71u) >> 21);
    c = c + ((c * (c * c * 15731u + 789221u) + 1376312589u) & 0x7FFFFFFFu);
    return int32_t(((c ^ (c << 13)) - uint32_t(int32_t(c) >> 21)) & 0x7FFFFFFFu);
}

namespace {

// sin(k / 4 degrees) x 2^31 for k = 0..360, then the mirror values past 90
// degrees so that interpolation can read one entry beyond any index.
struct SineTable {
    // 64-bit because the entry for 90 degrees is 2^31, one more than an int32_t holds.
    int64_t v[362];
    SineTable() {
        for (int k = 0; k <= 360; ++k)
            v[k] = int64_t(std::llround(std::sin(double(k) * M_PI / 720.0) * 2147483648.0));
        v[361] = v[359];
    }
};

const SineTable& sineTable() {
    static const SineTable table;
    return table;
}

// sin of a in [0, quarter] (a in 2^-bits degrees) as a 1.31 value.
int64_t sineOfQuarter(int64_t a, int32_t bits) {
    const SineTable& t = sineTable();
    int64_t quarterUnits = a << 2;  // quarter degrees, bits fraction bits
    int64_t index = quarterUnits >> bits;
    // The fraction is the way to the next entry: with 3 bits, a = 1 (0.125 degrees) gives index 0
    // and frac 4 of 8, halfway between entries 0 and 1.
    int64_t frac = bits > 0 ? quarterUnits & ((int64_t(1) << bits) - 1) : 0;
    if (index > 360)
        index = 360;
    int64_t v = t.v[index];
    if (frac) {
        int64_t delta = t.v[index + 1] - v;
        v += (delta * frac + (int64_t(1) << (bits - 1))) >> bits;
    }
    return v;
}

int32_t roundToBits(int64_t v131, int32_t resultBits) {
    if (resultBits >= 31)
        return int32_t(v131);
    if (resultBits < 0)
        resultBits = 0;
    // Adds half a unit before the shift: 1073741824 (0.5) at 16 bits becomes 32768.
    return int32_t((v131 + (int64_t(1) << (30 - resultBits))) >> (31 - resultBits));
}

int32_t clampBits(int32_t bits) { return bits < 0 ? 0 : bits > 24 ? 24 : bits; }

}  // namespace

int32_t fixedSin(int32_t angle, int32_t angleBits, int32_t resultBits) {
    angleBits = clampBits(angleBits);
    int64_t full = int64_t(360) << angleBits, half = full / 2, quarter = full / 4;
    int64_t a = int64_t(angle) % full;
    // The remainder keeps the angle's sign, so -30 degrees becomes 330 here.
    if (a < 0)
        a += full;
    bool negate = false;
    // The second half turn is the first one negated: 210 degrees is read as 30 and gives -0.5.
    if (a >= half) {
        a -= half;
        negate = true;
    }
    if (a > quarter)
        a = half - a;
    int64_t v = sineOfQuarter(a, angleBits);
    int32_t r = roundToBits(v, resultBits);
    return negate ? -r : r;
}

int32_t fixedCos(int32_t angle, int32_t angleBits, int32_t resultBits) {
    angleBits = clampBits(angleBits);
    int64_t full = int64_t(360) << angleBits, half = full / 2, quarter = full / 4;
    int64_t a = int64_t(angle) % full;
    if (a < 0)
        a += full;
    if (a < quarter)
        return roundToBits(sineOfQuarter(quarter - a, angleBits), resultBits);
    // Between 90 and 270 degrees the cosine is minus the sine of a - 90: for 240, b is 150, folds
    // to 30, and the result is -0.5.
    if (a < 3 * quarter) {
        int64_t b = a - quarter;
        if (b > quarter)
            b = half - b;
        return -roundToBits(sineOfQuarter(b, angleBits), resultBits);
    }
    return roundToBits(sineOfQuarter(a - 3 * quarter, angleBits), resultBits);
}

namespace {

// Newton form of the arctangent on [0, 1]: nodes and coefficients in 2^-25
// units; the value is degrees with 25 fraction bits.
const int64_t kAtanNodes[10] = {0, 3355, 16777, 33554, 335544, 3355443, 10066329, 16777216, 23488102, 30198988};
// The last coefficient starts the nested evaluation, and each earlier one pairs with the node of
// its index. The leading 0 makes a ratio of 0 give exactly 0 degrees.
const int64_t kAtanCoefficients[11] = {0,          1922527331, -384492,    -640841711, 4459892,  381432251,
                                       -104783335, -174281885, 172290461, -51671014, -30088283};

int64_t atanOfRatio25(int64_t t) {
    int64_t d = kAtanCoefficients[10];
    // Each product has 50 fraction bits; adding 2^24 and shifting by 25 rounds it back to 25.
    for (int i = 9; i >= 0; --i)
        d = kAtanCoefficients[i] + (((t - kAtanNodes[i]) * d + (int64_t(1) << 24)) >> 25);
    return d;
}

int64_t degreesToBits(int64_t d25, int32_t resultBits) {
    if (resultBits >= 25)
        return d25 << (resultBits - 25);
    return (d25 + (int64_t(1) << (24 - resultBits))) >> (25 - resultBits);
}

// A ratio with ratioBits fraction bits in 25 fraction bits.
int64_t toRatio25(int64_t g, int32_t ratioBits) {
    if (ratioBits >= 25)
        return g >> (ratioBits - 25);
    return g << (25 - ratioBits);
}

// (numerator << (bits + 1)) / denominator halved, rounding away from 0,
// clamped to 32 bits.
int64_t halvedRatio(__int128 numerator, int64_t denominator, int32_t bits) {
    // The extra bit decides the rounding after a division that truncates: 1 / 2 at 0 bits gives 1,
    // and -1 / 2 gives -1. The shifted numerator can exceed 64 bits, and the denominator must not
    // be 0.
    __int128 r = (numerator << (bits + 1)) / denominator;
    r = r >= 0 ? (r + 1) / 2 : (r - 1) / 2;
    if (r > INT32_MAX)
        r = INT32_MAX;
    if (r < INT32_MIN)
        r = INT32_MIN;
    return int64_t(r);
}

}  // namespace

int32_t fixedAtan2(int32_t y, int32_t x, int32_t ratioBits, int32_t resultBits) {
    if (ratioBits < 0)
        ratioBits = 0;
    if (ratioBits > 62)
        ratioBits = 62;
    if (resultBits < 0)
        resultBits = 0;
    // At 22 bits the largest result, 180 degrees, is 754974720 and still fits an int32_t.
    if (resultBits > 22)
        resultBits = 22;
    // Keeps the division below from a zero denominator; y = 0 counts as upwards and gives 90
    // degrees.
    if (x == 0)
        return int32_t((y < 0 ? -90 : 90) * (int64_t(1) << resultBits));
    int64_t r = halvedRatio(y, x, ratioBits);
    bool negative = r < 0;
    int64_t g = r == INT32_MIN ? INT32_MAX : (r < 0 ? -r : r);
    int64_t one = int64_t(1) << ratioBits;
    int64_t d25;
    // The polynomial covers ratios up to 1, so a steeper one uses atan(g) = 90 - atan(1 / g).
    if (g > one) {
        int64_t inverse = ratioBits >= 32 ? 0 : halvedRatio(one, g, ratioBits);
        d25 = (int64_t(90) << 25) - atanOfRatio25(toRatio25(inverse, ratioBits));
    } else {
        d25 = atanOfRatio25(toRatio25(g, ratioBits));
    }
    int64_t result = degreesToBits(d25, resultBits);
    if (negative)
        result = -result;
    // The ratio alone can't tell opposite quadrants apart. For y = 1, x = -1 it gives -45, and
    // adding 180 makes 135; for y = -1, x = -1 it gives 45, and the result is -135.
    if (x < 0)
        result += (y >= 0 ? 180 : -180) * (int64_t(1) << resultBits);
    return int32_t(result);
}

int32_t saturatingToInt32(double x) {
    if (std::isnan(x))
        return 0;
    // The limits are tested before the cast because converting an out-of-range double is
    // undefined.
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return int32_t(x);
}

int64_t saturatingToInt64(double x) {
    if (std::isnan(x))
        return 0;
    // This constant rounds to 2^63 as a double, the first value that doesn't fit.
    if (x >= 9223372036854775807.0)
        return INT64_MAX;
    if (x <= -9223372036854775808.0)
        return INT64_MIN;
    return int64_t(x);
}

uint8_t saturatingToUint8(double x) {
    if (std::isnan(x) || x <= 0)
        return 0;
    if (x >= 255)
        return 255;
    // The fraction is dropped: 254.9 gives 254.
    return uint8_t(x);
}

// Scales as a double, so overflow saturates instead of wrapping; the fraction is cut towards 0,
// and 1.26 pixels give 25 twips.
int32_t saturatingScale(double x, double factor) { return saturatingToInt32(x * factor); }
int32_t pixelsToTwips(double pixels) { return saturatingScale(pixels, 20.0); }
int32_t toFixed8(double multiplier) { return saturatingScale(multiplier, 256.0); }

}  // namespace tuvo
