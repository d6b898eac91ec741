// Fixed-capacity unsigned big integer for exact decimal conversions.
#pragma once

#include <cstdint>

namespace tuvo {

// An unsigned integer of up to kMaxLimbs 32-bit limbs, least significant limb
// first. Zero is one limb holding 0; the limb count is always at least 1 and
// the top limb is non-zero unless the value is zero.
//
// Nothing here allocates, and nothing grows past kMaxLimbs: callers bound
// their operands (an operation whose exact result would not fit stops the
// process, because a truncated result would silently corrupt a conversion).
class BigInteger {
public:
    static constexpr int kMaxLimbs = 130;

    BigInteger() : count_(1) { limbs_[0] = 0; }
    explicit BigInteger(uint64_t value) { setUint64(value); }

    void setUint64(uint64_t value);
    // The integer part of the exact value of a finite, non-negative double.
    void setDouble(double value);
    // Copies `count` limbs of `from` starting at limb `first` (the value
    // floor(from / 2^(32 first)) mod 2^(32 count)).
    void copyRange(const BigInteger& from, int first, int count);

    // Rounded to nearest, ties to even; +Infinity when too large.
    double toDouble() const;

    bool isZero() const { return count_ == 1 && limbs_[0] == 0; }
    int limbCount() const { return count_; }
    uint32_t limb(int i) const { return limbs_[i]; }
    // Position of the highest set bit plus one (0 for zero).
    int bitLength() const;

    // -1, 0 or 1 as a < b, a == b, a > b.
    static int compare(const BigInteger& a, const BigInteger& b);
    // Three-way comparison of a + b with c, without materialising the sum.
    static int compareSum(const BigInteger& a, const BigInteger& b, const BigInteger& c);

    // this = this * factor + addend.
    void multiplyAdd(uint32_t factor, uint32_t addend);
    // this = this * 10^power.
    void multiplyByPow10(int power);
    // this = this * 5^power (with multiplyByPow10 and shifts, 10^p = 5^p 2^p).
    void multiplyByPow5(int power);
    // result = a * b. result may not alias a or b.
    static void multiply(const BigInteger& a, const BigInteger& b, BigInteger& result);

    // Divides this by divisor, leaving the remainder in this and returning
    // the quotient. The quotient must fit 32 bits (the digit generator's is
    // at most 9).
    uint32_t divideSmallQuotient(const BigInteger& divisor);
    // Divides this by a 32-bit divisor in place and returns the remainder.
    uint32_t divideBySmall(uint32_t divisor);

    void shiftLeft(int bits);
    void shiftRight(int bits);

    // this = this + other.
    void add(const BigInteger& other);
    // result = |a - b|.
    static void difference(const BigInteger& a, const BigInteger& b, BigInteger& result);
    // this = this - other; other must not exceed this.
    void subtract(const BigInteger& other);

private:
    void trim() {
        while (count_ > 1 && limbs_[count_ - 1] == 0) count_--;
    }
    [[noreturn]] static void overflow();

    int count_;
    uint32_t limbs_[kMaxLimbs];
};

}  // namespace tuvo
