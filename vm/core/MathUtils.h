// Power, numeric predicates and small integer helpers of the VM core.
#pragma once

#include <cmath>
#include <cstdint>

namespace tuvo {

// x to the power y with the script language's rules (NaN exponent gives NaN,
// a zero exponent 1, |x| = 1 with an infinite exponent NaN). Integral
// exponents that fit 32 bits are computed by squaring in doubles, so
// mathPow(10, 23) need not be the correctly rounded 1e23.
double mathPow(double x, double y);

// +1 for +Infinity, -1 for -Infinity, else 0.
int infinitySign(double x);
int floatInfinitySign(float x);
// True for every NaN bit pattern.
bool isNaNDouble(double x);
bool isNaNFloat(float x);
// True only for the bits 0x8000000000000000.
bool isNegativeZero(double x);

// The smallest power of two that is at least n, and at least 2. Values of n
// above 2^31 give 0 (no 32-bit power of two is that large).
uint32_t nextPowerOfTwo(uint32_t n);

// NaN gives +0; infinities and zeros keep their sign; other values are cut
// toward zero.
double toIntegerValue(double x);

// The remainder of the script language's %: fmod's, with the dividend's
// sign. Integral operands below 2^53 in magnitude (a product of two ints
// taken modulo an int, say) take an integer division instead of the library
// call; the remainder of such operands is exact either way, so the result is
// fmod's. Shared by the interpreter and compiled code, so both give the same.
inline double numberModulo(double a, double b) {
    constexpr double kExact = 9007199254740992.0;  // 2^53
    if (a > -kExact && a < kExact && b > -kExact && b < kExact) {
        int64_t x = int64_t(a), y = int64_t(b);
        if (double(x) == a && double(y) == b && y != 0) {
            int64_t r = x % y;
            if (r == 0)
                return __builtin_signbit(a) ? -0.0 : 0.0;
            return double(r);
        }
    }
    return std::fmod(a, b);
}

}  // namespace tuvo
