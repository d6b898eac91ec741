#include "vm/core/BigInteger.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace tuvo {

namespace {

// 64 bits of v starting at bit `shift` (bits beyond the value read as 0).
uint64_t bitsAt(const uint32_t* limbs, int count, int shift) {
    int limb = shift >> 5;
    int bit = shift & 31;
    uint64_t result = 0;
    // Three limbs cover 64 bits at any bit offset.
    for (int i = 2; i >= 0; i--) {
        int index = limb + i;
        uint64_t word = index < count ? limbs[index] : 0;
        if (i == 2) {
            // Shifting a 64-bit word by 64 is undefined, so a whole-limb offset is handled apart:
            // two limbs then supply all 64 bits and the third adds none.
            result = bit ? (word << (64 - bit)) : 0;
        } else if (i == 1) {
            result |= bit ? (word << (32 - bit)) : (word << 32);
        } else {
            result |= word >> bit;
        }
    }
    return result;
}

}  // namespace

void BigInteger::overflow() {
    std::fputs("tuvo: BigInteger capacity exceeded\n", stderr);
    std::abort();
}

void BigInteger::setUint64(uint64_t value) {
    limbs_[0] = static_cast<uint32_t>(value);
    limbs_[1] = static_cast<uint32_t>(value >> 32);
    count_ = limbs_[1] ? 2 : 1;
}

void BigInteger::setDouble(double value) {
    if (!(value >= 1)) {  // also NaN
        setUint64(0);
        return;
    }
    if (std::isinf(value)) overflow();
    int exponent;
    double fraction = std::frexp(value, &exponent);  // value = fraction * 2^exponent
    // The 53-bit mantissa holds the double exactly. For 5.5, frexp gives 0.6875 and exponent 3, so
    // shift is -50 and the right shift drops the fraction, leaving 5. As value is at least 1, that
    // shift is at most 52 bits.
    uint64_t mantissa = static_cast<uint64_t>(std::ldexp(fraction, 53));
    int shift = exponent - 53;
    if (shift <= 0) {
        setUint64(mantissa >> -shift);
    } else {
        setUint64(mantissa);
        shiftLeft(shift);
    }
}

void BigInteger::copyRange(const BigInteger& from, int first, int count) {
    // The count is cleared before from is read, so from must be a different object. A range wholly
    // past its end yields zero.
    count_ = 0;
    for (int i = 0; i < count && first + i < from.count_; i++) limbs_[count_++] = from.limbs_[first + i];
    if (count_ == 0) limbs_[count_++] = 0;
    trim();
}

int BigInteger::bitLength() const {
    uint32_t top = limbs_[count_ - 1];
    // __builtin_clz is undefined for 0. For 2^32 the top limb is 1 with 31 leading zeros, which
    // gives 32 + 1 = 33.
    if (top == 0) return 0;
    return (count_ - 1) * 32 + (32 - __builtin_clz(top));
}

double BigInteger::toDouble() const {
    int length = bitLength();
    if (length <= 64) {
        uint64_t v = limbs_[0] | (count_ > 1 ? static_cast<uint64_t>(limbs_[1]) << 32 : 0);
        return static_cast<double>(v);  // the conversion rounds to nearest even
    }
    if (length > 1025) return HUGE_VAL;
    int shift = length - 64;
    uint64_t top = bitsAt(limbs_, count_, shift);
    // A sticky bit below the 11 rounding bits keeps ties honest.
    bool sticky = false;
    int fullLimbs = shift >> 5;
    for (int i = 0; i < fullLimbs && !sticky; i++) sticky = limbs_[i] != 0;
    if (!sticky && (shift & 31)) sticky = (limbs_[fullLimbs] & ((1u << (shift & 31)) - 1)) != 0;
    // Bit 63 of top is set, so the conversion drops its low 11 bits. If they are exactly half a
    // unit, a set bit further down must still round the value up, and the sticky bit carries that
    // news. ldexp then scales by a power of two, giving infinity past the double range.
    return std::ldexp(static_cast<double>(top | (sticky ? 1 : 0)), shift);
}

int BigInteger::compare(const BigInteger& a, const BigInteger& b) {
    // With no zero limbs on top, the longer number is the larger one.
    if (a.count_ != b.count_) return a.count_ < b.count_ ? -1 : 1;
    for (int i = a.count_ - 1; i >= 0; i--) {
        if (a.limbs_[i] != b.limbs_[i]) return a.limbs_[i] < b.limbs_[i] ? -1 : 1;
    }
    return 0;
}

int BigInteger::compareSum(const BigInteger& a, const BigInteger& b, const BigInteger& c) {
    int n = a.count_ > b.count_ ? a.count_ : b.count_;
    // A sum of two values of at most n limbs has at most n + 1 limbs, so c is larger.
    if (n + 1 < c.count_) return -1;
    if (n > c.count_) {
        // The sum has at least n limbs with a non-zero top one unless both
        // tops are below; fall through to the exact walk in that case.
        if (n > c.count_ + 1) return 1;
    }
    // Sum limb by limb from the bottom, then compare from the top.
    uint32_t sum[kMaxLimbs + 1];
    uint64_t carry = 0;
    for (int i = 0; i < n; i++) {
        uint64_t s = carry + (i < a.count_ ? a.limbs_[i] : 0) + (i < b.count_ ? b.limbs_[i] : 0);
        sum[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    int sumCount = n;
    if (carry) sum[sumCount++] = static_cast<uint32_t>(carry);
    while (sumCount > 1 && sum[sumCount - 1] == 0) sumCount--;
    if (sumCount != c.count_) return sumCount < c.count_ ? -1 : 1;
    for (int i = sumCount - 1; i >= 0; i--) {
        if (sum[i] != c.limbs_[i]) return sum[i] < c.limbs_[i] ? -1 : 1;
    }
    return 0;
}

void BigInteger::multiplyAdd(uint32_t factor, uint32_t addend) {
    uint64_t carry = addend;
    for (int i = 0; i < count_; i++) {
        // The product plus carry is at most (2^32 - 1)^2 + 2^32 - 1, which fits 64 bits.
        uint64_t p = static_cast<uint64_t>(limbs_[i]) * factor + carry;
        limbs_[i] = static_cast<uint32_t>(p);
        carry = p >> 32;
    }
    if (carry) {
        if (count_ == kMaxLimbs) overflow();
        limbs_[count_++] = static_cast<uint32_t>(carry);
    }
    trim();
}

void BigInteger::multiplyByPow10(int power) {
    static const uint32_t kSmall[10] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    while (power >= 9) {
        // 10^9 is the largest power of ten below 2^32, so each pass over the limbs takes in nine
        // powers.
        multiplyAdd(kSmall[9], 0);
        power -= 9;
    }
    if (power > 0) multiplyAdd(kSmall[power], 0);
}

void BigInteger::multiplyByPow5(int power) {
    static const uint32_t k5to13 = 1220703125u;
    uint32_t small = 1;
    while (power >= 13) {
        // 5^13 is the largest power of five below 2^32. A power of 30 takes two of these passes
        // and then one by 5^4 = 625.
        multiplyAdd(k5to13, 0);
        power -= 13;
    }
    for (int i = 0; i < power; i++) small *= 5;
    if (small != 1) multiplyAdd(small, 0);
}

void BigInteger::multiply(const BigInteger& a, const BigInteger& b, BigInteger& result) {
    if (a.count_ + b.count_ > kMaxLimbs) {
        // The product may still fit when the top limbs are small.
        if (a.bitLength() + b.bitLength() > kMaxLimbs * 32 + 1) overflow();
    }
    int n = a.count_ + b.count_;
    if (n > kMaxLimbs) n = kMaxLimbs + 1;
    uint32_t out[kMaxLimbs + 1];
    std::memset(out, 0, sizeof(uint32_t) * n);
    for (int i = 0; i < a.count_; i++) {
        uint64_t carry = 0;
        uint64_t ai = a.limbs_[i];
        if (ai == 0) continue;
        for (int j = 0; j < b.count_; j++) {
            int k = i + j;
            if (k >= n) {
                if (b.limbs_[j] || carry) overflow();
                continue;
            }
            // The largest possible value is (2^32 - 1)^2 + 2(2^32 - 1) = 2^64 - 1, so both
            // additions fit.
            uint64_t p = ai * b.limbs_[j] + out[k] + carry;
            out[k] = static_cast<uint32_t>(p);
            carry = p >> 32;
        }
        int k = i + b.count_;
        while (carry) {
            if (k >= n) overflow();
            uint64_t s = static_cast<uint64_t>(out[k]) + carry;
            out[k] = static_cast<uint32_t>(s);
            carry = s >> 32;
            k++;
        }
    }
    while (n > 1 && out[n - 1] == 0) n--;
    if (n > kMaxLimbs) overflow();
    std::memcpy(result.limbs_, out, sizeof(uint32_t) * n);
    result.count_ = n;
}

// The divisor must not be zero. What remains in this object is below the divisor, ready to be
// scaled for the next quotient.
uint32_t BigInteger::divideSmallQuotient(const BigInteger& divisor) {
    if (compare(*this, divisor) < 0) return 0;
    // Estimate from the top bits, aligned so that the divisor's top is a
    // 32-bit number of at least 2^31; the estimate never exceeds the true
    // quotient and falls short by at most 2.
    int shift = divisor.bitLength() - 32;
    if (shift <= 0) {
        // A divisor below 2^32 and a quotient below 2^32 keep this below
        // 2^64: divide exactly.
        uint64_t d = divisor.limbs_[0];
        uint64_t v = limbs_[0] | (count_ > 1 ? static_cast<uint64_t>(limbs_[1]) << 32 : 0);
        uint64_t q = v / d;
        if (q > 0xFFFFFFFFu || count_ > 2) overflow();
        setUint64(v - q * d);
        return static_cast<uint32_t>(q);
    }
    uint64_t topDivisor = bitsAt(divisor.limbs_, divisor.count_, shift);
    uint64_t topThis = bitsAt(limbs_, count_, shift);
    // Adding 1 covers the divisor bits cut off below the top 32, so the estimate errs low.
    // Dividing 9 * 2^33 by 2^33 gives 9 * 2^31 / (2^31 + 1) = 8, and the loop at the end raises it
    // to 9.
    uint64_t estimate = topThis / (topDivisor + 1);
    if (estimate > 0xFFFFFFFFu) estimate = 0xFFFFFFFFu;
    uint32_t q = static_cast<uint32_t>(estimate);
    if (q) {
        uint64_t carry = 0;
        int64_t borrow = 0;
        // Multiplies and subtracts in one pass, with carry for the product and borrow for the
        // difference. Since q is not above the true quotient, no borrow is left at the end.
        for (int i = 0; i < count_; i++) {
            uint64_t p = (i < divisor.count_ ? static_cast<uint64_t>(divisor.limbs_[i]) * q : 0) + carry;
            carry = p >> 32;
            int64_t d = static_cast<int64_t>(limbs_[i]) - static_cast<int64_t>(static_cast<uint32_t>(p)) - borrow;
            borrow = d < 0 ? 1 : 0;
            limbs_[i] = static_cast<uint32_t>(d);
        }
        trim();
    }
    while (compare(*this, divisor) >= 0) {
        subtract(divisor);
        q++;
    }
    return q;
}

uint32_t BigInteger::divideBySmall(uint32_t divisor) {
    uint64_t remainder = 0;
    for (int i = count_ - 1; i >= 0; i--) {
        uint64_t cur = (remainder << 32) | limbs_[i];
        // The remainder is below the divisor, so this quotient fits 32 bits. Dividing 2^32 by 10
        // gives limbs 0 and 429496729 from the top, remainder 6.
        limbs_[i] = static_cast<uint32_t>(cur / divisor);
        remainder = cur % divisor;
    }
    trim();
    return static_cast<uint32_t>(remainder);
}

void BigInteger::shiftLeft(int bits) {
    if (isZero() || bits <= 0) return;
    int limbShift = bits >> 5;
    int bitShift = bits & 31;
    int newCount = count_ + limbShift + (bitShift ? 1 : 0);
    if (newCount > kMaxLimbs) {
        // The limb count is an upper estimate; the bit length decides whether the result fits. If
        // it does, the limb cut off would have been zero.
        if (bitLength() + bits > kMaxLimbs * 32) overflow();
        newCount = kMaxLimbs;
    }
    // Runs from the top because each limb is built from limbs at the same or lower positions,
    // which must not be overwritten yet. Shifting 0x80000001 left by 33 gives limbs 0, 2, 1.
    for (int i = newCount - 1; i >= 0; i--) {
        int src = i - limbShift;
        uint32_t hi = (src >= 0 && src < count_) ? limbs_[src] : 0;
        uint32_t lo = (src - 1 >= 0 && src - 1 < count_) ? limbs_[src - 1] : 0;
        limbs_[i] = bitShift ? (hi << bitShift) | (lo >> (32 - bitShift)) : hi;
    }
    count_ = newCount;
    trim();
}

void BigInteger::shiftRight(int bits) {
    if (bits <= 0) return;
    int limbShift = bits >> 5;
    int bitShift = bits & 31;
    if (limbShift >= count_) {
        setUint64(0);
        return;
    }
    int newCount = count_ - limbShift;
    // Runs from the bottom, since the sources lie at the same or higher positions.
    for (int i = 0; i < newCount; i++) {
        uint32_t lo = limbs_[i + limbShift];
        uint32_t hi = (i + limbShift + 1 < count_) ? limbs_[i + limbShift + 1] : 0;
        limbs_[i] = bitShift ? (lo >> bitShift) | (hi << (32 - bitShift)) : lo;
    }
    count_ = newCount;
    trim();
}

void BigInteger::add(const BigInteger& other) {
    int n = count_ > other.count_ ? count_ : other.count_;
    uint64_t carry = 0;
    for (int i = 0; i < n; i++) {
        uint64_t s = carry + (i < count_ ? limbs_[i] : 0) + (i < other.count_ ? other.limbs_[i] : 0);
        limbs_[i] = static_cast<uint32_t>(s);
        carry = s >> 32;
    }
    // The count changes only after the loop, which still needs the old one to ignore leftover
    // limbs.
    count_ = n;
    if (carry) {
        if (count_ == kMaxLimbs) overflow();
        limbs_[count_++] = static_cast<uint32_t>(carry);
    }
}

void BigInteger::subtract(const BigInteger& other) {
    int64_t borrow = 0;
    for (int i = 0; i < count_; i++) {
        int64_t d = static_cast<int64_t>(limbs_[i]) - (i < other.count_ ? other.limbs_[i] : 0) - borrow;
        borrow = d < 0 ? 1 : 0;
        // The cast adds 2^32 to a negative d, and the borrow takes it back from the next limb.
        limbs_[i] = static_cast<uint32_t>(d);
    }
    trim();
}

void BigInteger::difference(const BigInteger& a, const BigInteger& b, BigInteger& result) {
    bool aFirst = compare(a, b) >= 0;
    const BigInteger& big = aFirst ? a : b;
    const BigInteger& small = aFirst ? b : a;
    // Copying big into result would destroy small when they are the same object, so small is saved
    // first.
    if (&result == &small) {
        BigInteger copy = small;
        result = big;
        result.subtract(copy);
        return;
    }
    if (&result != &big) result = big;
    result.subtract(small);
}

}  // namespace tuvo
