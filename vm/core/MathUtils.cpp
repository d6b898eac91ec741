/*
 * Classifies floating-point values and computes powers. mathPow settles NaN, zero and infinite
 * exponents first, so its later steps see only finite ones; integral exponents that fit 32 bits
 * are then multiplied out, and the remaining cases go to std::pow or return a fixed value.
 */
#include "vm/core/MathUtils.h"

#include <cmath>
#include <cstring>

namespace tuvo {

int infinitySign(double x) {
    if (x == HUGE_VAL) return 1;
    if (x == -HUGE_VAL) return -1;
    return 0;
}

int floatInfinitySign(float x) {
    if (x == HUGE_VALF) return 1;
    if (x == -HUGE_VALF) return -1;
    return 0;
}

bool isNaNDouble(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    // Without the sign bit, infinity is exactly 0x7FF0000000000000; a larger pattern has fraction
    // bits set and so is a NaN.
    return (bits & 0x7FFFFFFFFFFFFFFFull) > 0x7FF0000000000000ull;
}

bool isNaNFloat(float x) {
    uint32_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return (bits & 0x7FFFFFFFu) > 0x7F800000u;
}

bool isNegativeZero(double x) {
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    return bits == 0x8000000000000000ull;
}

uint32_t nextPowerOfTwo(uint32_t n) {
    if (n <= 2) return 2;
    if (n > 0x80000000u) return 0;
    // Subtracting 1 keeps exact powers: 8 gives 7, 29 leading zeros and 1 << 3 = 8, while 9 gives
    // 16. The return for n <= 2 keeps a zero away from clz, whose result would be undefined.
    return uint32_t(1) << (32 - __builtin_clz(n - 1));
}

double toIntegerValue(double x) {
    if (isNaNDouble(x)) return 0;
    if (x >= -2147483648.0 && x <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(x)) == x) return x;
    return std::trunc(x);  // keeps infinities and the sign of zero
}

double mathPow(double x, double y) {
    if (isNaNDouble(y)) return std::nan("");
    if (y == 0) return 1;
    if (int s = infinitySign(y)) {
        double ax = std::fabs(x);
        if (ax == 1) return std::nan("");
        if (ax < 1) s = -s;  // NaN is not below 1
        return s > 0 ? HUGE_VAL : 0.0;
    }
    // The range test must come before the cast, since converting an out-of-range double to int32_t
    // is undefined.
    if (y >= -2147483648.0 && y <= 2147483647.0 && static_cast<double>(static_cast<int32_t>(y)) == y) {
        int32_t n = static_cast<int32_t>(y);
        if (x == HUGE_VAL) return n > 0 ? HUGE_VAL : 0.0;
        if (x == -HUGE_VAL) {
            if (n > 0) return (n & 1) ? -HUGE_VAL : HUGE_VAL;
            return -0.0;
        }
        double r = 1;
        double b = x;
        if (n > 0) {
            // b runs through x, x^2, x^4 and so on, and the set bits of n pick the factors: n = 5
            // (binary 101) multiplies x by x^4.
            for (uint32_t bits = static_cast<uint32_t>(n); bits; bits >>= 1) {
                if (bits & 1) r *= b;
                b *= b;
            }
            return r;
        }
        // The magnitude as unsigned, so -2^31 has one.
        for (uint32_t bits = uint32_t(0) - static_cast<uint32_t>(n); bits; bits >>= 1) {
            if (bits & 1) {
                r /= b;
                // For 2 to the power -1074, r is 2^-50 when b overflows to infinity at 2^1024, so
                // the division gives 0 although the true result is the smallest subnormal.
                if (r == 0 && b != 0) return std::pow(x, y);  // underflowed on the way
            }
            b *= b;
        }
        return r;
    }
    if (x == HUGE_VAL) return y < 0 ? 0.0 : HUGE_VAL;
    if (x == -HUGE_VAL) {
        if (y < 0) return std::pow(x, y);
        if (y < 1) return HUGE_VAL;
        return std::pow(x, y);  // the sign follows the parity of an odd integral y
    }
    if (x < 0) {
        if (y != std::floor(y)) return std::nan("");
        double r = std::pow(-x, y);
        return std::fmod(y, 2) != 0 ? -r : r;
    }
    if (x == 0) {
        if (y < 0) return std::pow(x, y);  // +Infinity, or -Infinity for -0 and an odd y
        return 0.0;
    }
    return std::pow(x, y);
}

}  // namespace tuvo
