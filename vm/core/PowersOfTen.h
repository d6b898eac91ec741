// Powers of ten as 64-bit mantissas, for the fast paths of the number
// conversions (internal to vm/core).
#pragma once

#include <cstdint>

namespace tuvo {

constexpr int kMinPowerOfTen = -348;
constexpr int kMaxPowerOfTen = 347;

// 10^q ~= mantissa * 2^exponent, the mantissa's top bit set, rounded to
// nearest (so within half a unit of its last place).
struct PowerOfTen {
    uint64_t mantissa;
    int32_t exponent;
};

// The same to 128 bits: 10^q ~= (high * 2^64 + low) * 2^exponent, the top
// bit of high set, rounded to nearest.
struct WidePowerOfTen {
    uint64_t high;
    uint64_t low;
    int32_t exponent;
};

// 10^q ~= g * 2^exponent from above: g = floor(beta) + 1 for the beta in
// [2^125, 2^126) with 10^q = beta * 2^exponent, in two 63-bit halves
// (g = high * 2^63 + low). Never below 10^q and above it by less than one
// unit of g: the bound the shortest-digit conversion's rounding to odd needs.
struct UpperPowerOfTen {
    uint64_t high;
    uint64_t low;
};

// The table of powerOfTen, from kMinPowerOfTen, for callers that keep its
// address (a guarded local static spares them a call per lookup).
const PowerOfTen* powersOfTen();

// q in [kMinPowerOfTen, kMaxPowerOfTen].
inline const PowerOfTen& powerOfTen(int q) { return powersOfTen()[q - kMinPowerOfTen]; }
const WidePowerOfTen& widePowerOfTen(int q);
// The whole table of upperPowerOfTen, from kMinPowerOfTen, for callers
// that keep its address.
const UpperPowerOfTen* upperPowersOfTen();
inline const UpperPowerOfTen& upperPowerOfTen(int q) { return upperPowersOfTen()[q - kMinPowerOfTen]; }

}  // namespace tuvo
