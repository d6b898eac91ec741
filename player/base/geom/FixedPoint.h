// The arithmetic rules of the fixed-point geometry: 16.16 products and
// quotients, and the conversions between floats and integers.
//
// Every result here is exact to the bit: the display list, hit tests and both
// renderers compute with these, and two roundings that differ by one unit
// give different pixels and different hit-test answers.
#pragma once

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace tuvo {

constexpr int32_t kFixedOne = 0x10000;  // 1.0 in 16.16

// ((int64)p * q + 0x8000) >> 16, the low 32 bits: the 16.16 product rounded
// half up.
inline int32_t fixedMul(int32_t p, int32_t q) {
    return static_cast<int32_t>(static_cast<uint32_t>(
        static_cast<uint64_t>((static_cast<int64_t>(p) * q + 0x8000) >> 16)));
}

// A quotient formed with one extra fraction bit, then rounded half away from
// zero: q = n * 2^17 / d (truncated), result = q / 2 with the dropped half
// added in the direction of q's sign. Results beyond 32 bits saturate. A
// zero divisor gives 0 (callers that care test it first). n / d in 16.16 when
// n and d are in the same unit.
inline int32_t fixedDivWide(int64_t n, int64_t d) {
    if (d == 0)
        return 0;
    // n is a 32-bit value or a difference of two: n * 2^17 stays far inside
    // 64 bits, and so does the quotient.
    int64_t q = (n * (int64_t(1) << 17)) / d;
    int64_t h = q / 2;  // toward zero
    int64_t odd = q & 1;
    if (h > INT32_MAX)
        return INT32_MAX;
    if (h < INT32_MIN)
        return INT32_MIN;
    int64_t r = q < 0 ? h - odd : h + odd;
    if (r > INT32_MAX)
        return INT32_MAX;
    if (r < INT32_MIN)
        return INT32_MIN;
    return static_cast<int32_t>(r);
}

inline int32_t fixedDiv(int32_t n, int32_t d) { return fixedDivWide(n, d); }

// Float to integer: round to nearest with ties to even, through a 64-bit
// integer, the low 32 bits kept. Values a script can hand in (matrix
// elements, widths) may be NaN, infinite or far beyond 64 bits, where a plain
// conversion is undefined: NaN gives 0 and values outside the 64-bit range
// saturate to the 32-bit limit of their sign. Finite values inside the range
// keep the wrapping result.
inline int32_t rintToInt32(double x) {
#if defined(__x86_64__)
    // Inside the 32-bit range the conversion instruction rounds by the
    // current mode (ties to even by default), as nearbyint does.
    if (x >= -2147483648.0 && x < 2147483648.0) {
        int32_t r;
        asm("cvtsd2si %1, %0" : "=r"(r) : "x"(x));
        return r;
    }
#endif
    if (x != x)
        return 0;
    if (x >= 9223372036854775808.0)
        return INT32_MAX;
    if (x < -9223372036854775808.0)
        return INT32_MIN;
    double r = std::nearbyint(x);  // the default rounding: ties to even
    if (r >= 9223372036854775808.0)
        return INT32_MAX;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r))));
}

inline int32_t rintToInt32(float x) {
#if defined(__x86_64__)
    if (x >= -2147483648.0f && x < 2147483648.0f) {
        int32_t r;
        asm("cvtss2si %1, %0" : "=r"(r) : "x"(x));
        return r;
    }
#endif
    if (x != x)
        return 0;
    if (x >= 9223372036854775808.0f)
        return INT32_MAX;
    if (x < -9223372036854775808.0f)
        return INT32_MIN;
    float r = std::nearbyint(x);
    if (r >= 9223372036854775808.0f)
        return INT32_MAX;
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(static_cast<int64_t>(r))));
}

// A 64-bit integer clamped to the 32-bit range.
inline int32_t saturateToInt32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// A double truncated toward zero, saturating to the 32-bit range; NaN gives 0.
inline int32_t truncToInt32Saturating(double x) {
    if (x != x)
        return 0;
    if (x >= 2147483647.0)
        return INT32_MAX;
    if (x <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(x);
}

// 16.16 to float: (float)value * 2^-16.
inline float fixedToFloat(int32_t v) { return static_cast<float>(v) * (1.0f / 65536.0f); }

// Float to 16.16: rint(value * 65536) with the product in single precision.
inline int32_t floatToFixed(float v) { return rintToInt32(v * 65536.0f); }

inline float floatOfBits(int32_t bits) { return std::bit_cast<float>(bits); }
inline int32_t bitsOfFloat(float v) { return std::bit_cast<int32_t>(v); }

// Two's-complement negation without the undefined case of INT32_MIN.
inline int32_t wrapNeg(int32_t v) { return static_cast<int32_t>(0u - static_cast<uint32_t>(v)); }
inline int32_t wrapAdd(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b));
}
inline int32_t wrapSub(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b));
}
inline int32_t wrapMul(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<uint32_t>(a) * static_cast<uint32_t>(b));
}

}  // namespace tuvo
