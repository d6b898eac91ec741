// Exact decimal digits of a non-negative double, one at a time.
#pragma once

#include <cstdint>

#include "vm/core/BigInteger.h"

namespace tuvo {

// The free-format digit generator of Steele and White as refined by Burger
// and Dybvig, on fixed-size big integers: value = R / S scaled so that each
// step's integer quotient is the next digit, with margins M+ and M- around the
// value that say when the digits written so far already identify it.
//
// Shortest mode yields the shortest digit string that reads back as the same
// double (the last digit rounded half up). Precision mode shrinks the margins
// by 10^n relative to the value, so the digits run on far enough for n more
// correct digits; callers pad with zeros once it is finished.
//
// Subnormal values are split with frexp like normal ones (a full 53-bit
// mantissa and a lower exponent), so their margins are narrower than the
// real gap to the neighbouring doubles: their digits read back correctly but
// are not always the shortest (5e-324 gives 4.9406564584124654e-324).
//
// The object is about 2 KiB and allocates nothing; keep one on the stack for
// a conversion.
class DigitGenerator {
public:
    // Shortest: the fewest digits that read back as value; Precision:
    // digitCount digits (both margins inclusive).
    enum class Digits { Shortest, Precision };
    // Sets the generator up for value (finite, >= 0) and returns the decimal
    // point position k: value = 0.d1 d2 d3 ... x 10^k.
    int start(Digits digits, int digitCount, double value);
    // Sets the generator up for the exact digits of value (finite, >= 0):
    // no margins, so the digits run on until the remainder is zero and the
    // last one is never rounded. The formatter's fixed, precision and
    // exponential layouts round these once, half up. Returns k as start does.
    int startExact(double value);
    // The shortest digits of a normal double (value > 0) in a fixed few
    // 64-bit products with a power of ten bounded from above and rounded to
    // odd, which decide every comparison as exact arithmetic would: the same
    // digits and rounding as shortest mode (the nearest of the shortest, an
    // exact tie up). value = *significand x 10^*exponent, the significand
    // possibly ending in zeros. False when the value is subnormal, at the
    // smallest exponent (whose margins follow the frexp split) or not finite.
    static bool shortestDecimal(double value, uint64_t* significand, int* exponent);
    // The same digits as values 0 to 9 into digits (at least 20), without
    // trailing zeros; returns their count and sets *k as start does, or 0
    // where shortestDecimal declines.
    static int fastShortest(double value, uint8_t* digits, int* k);
    // The next digit 0 to 9, or -1 once finished.
    int nextDigit();
    bool finished() const { return done_; }
    int decimalExponent() const { return k_; }

private:
    double value_ = 0;
    int32_t binaryExponent_ = 0;   // value = mantissa * 2^binaryExponent_
    uint64_t mantissa_ = 0;        // in [2^52, 2^53) for every non-zero value
    int32_t mantissaBits_ = 0;
    int32_t k_ = 0;
    bool done_ = false;
    bool lowInclusive_ = false;
    bool highInclusive_ = false;
    bool sameMargins_ = false;     // M- equals M+ (only M+ is kept up to date)
    bool exact_ = false;           // no margins: digits of the exact value
    BigInteger r_;
    BigInteger s_;
    BigInteger mPlus_;
    BigInteger mMinus_;
};

}  // namespace tuvo
