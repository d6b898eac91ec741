// Power, numeric predicates and small integer helpers of the VM core.
#pragma once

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

}  // namespace tuvo
