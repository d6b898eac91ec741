#include "vm/core/DigitGenerator.h"

#include <cmath>
#include <cstring>

#include "vm/core/PowersOfTen.h"

namespace tuvo {

namespace {

// A limb pass per factor of 10^9: cheaper than a full product for the
// powers a conversion needs.
void multiplyByPowerOfTen(BigInteger& value, int power) {
    if (power > 0) value.multiplyByPow10(power);
}

}  // namespace

int DigitGenerator::start(Digits digits, int digitCount, double value) {
    bool precisionMode = digits == Digits::Precision;
    value_ = value;
    done_ = false;
    exact_ = false;
    int exponent = 0;
    double fraction = std::frexp(value, &exponent);
    mantissa_ = static_cast<uint64_t>(std::ldexp(fraction, 53));
    binaryExponent_ = exponent - 53;
    mantissaBits_ = mantissa_ ? 64 - __builtin_clzll(mantissa_) : 0;
    bool even = (mantissa_ & 1) == 0;
    lowInclusive_ = highInclusive_ = even ? true : precisionMode;

    // At the boundary mantissa the next lower double is twice as close as
    // the next higher one, so the margins differ.
    bool boundary = mantissa_ == (uint64_t(1) << 52);
    int e = binaryExponent_;
    if (e >= 0) {
        r_.setUint64(mantissa_);
        if (!boundary) {
            r_.shiftLeft(e + 1);
            s_.setUint64(2);
            mPlus_.setUint64(1);
            mPlus_.shiftLeft(e);
            sameMargins_ = true;
        } else {
            r_.shiftLeft(e + 2);
            s_.setUint64(4);
            mPlus_.setUint64(1);
            mPlus_.shiftLeft(e + 1);
            mMinus_.setUint64(1);
            mMinus_.shiftLeft(e);
            sameMargins_ = false;
        }
    } else {
        if (!boundary) {
            r_.setUint64(mantissa_ * 2);
            s_.setUint64(1);
            s_.shiftLeft(1 - e);
            mPlus_.setUint64(1);
            sameMargins_ = true;
        } else {
            r_.setUint64(mantissa_ * 4);
            s_.setUint64(1);
            s_.shiftLeft(2 - e);
            mPlus_.setUint64(2);
            mMinus_.setUint64(1);
            sameMargins_ = false;
        }
    }
    if (precisionMode && digitCount > 0) {
        multiplyByPowerOfTen(r_, digitCount);
        multiplyByPowerOfTen(s_, digitCount);
    }

    int k = static_cast<int>(std::ceil(std::fma(e + mantissaBits_ - 1, 0.3010299956639812, -1e-10)));
    if (k >= 0) {
        multiplyByPowerOfTen(s_, k);
    } else {
        multiplyByPowerOfTen(r_, -k);
        multiplyByPowerOfTen(mPlus_, -k);
        if (!sameMargins_) multiplyByPowerOfTen(mMinus_, -k);
    }

    int c = BigInteger::compareSum(r_, mPlus_, s_);
    if (highInclusive_ ? c >= 0 : c > 0) {
        k++;
    } else {
        r_.multiplyAdd(10, 0);
        mPlus_.multiplyAdd(10, 0);
        if (!sameMargins_) mMinus_.multiplyAdd(10, 0);
    }
    k_ = k;
    return k;
}

int DigitGenerator::startExact(double value) {
    value_ = value;
    done_ = false;
    exact_ = true;
    int exponent = 0;
    double fraction = std::frexp(value, &exponent);
    mantissa_ = static_cast<uint64_t>(std::ldexp(fraction, 53));
    binaryExponent_ = exponent - 53;
    mantissaBits_ = mantissa_ ? 64 - __builtin_clzll(mantissa_) : 0;
    // value = R / S exactly.
    r_.setUint64(mantissa_);
    s_.setUint64(1);
    if (binaryExponent_ >= 0) {
        r_.shiftLeft(binaryExponent_);
    } else {
        s_.shiftLeft(-binaryExponent_);
    }
    int k = static_cast<int>(std::ceil(std::fma(binaryExponent_ + mantissaBits_ - 1, 0.3010299956639812, -1e-10)));
    if (k >= 0) {
        multiplyByPowerOfTen(s_, k);
    } else {
        multiplyByPowerOfTen(r_, -k);
    }
    if (BigInteger::compare(r_, s_) >= 0) {
        k++;
    } else {
        r_.multiplyAdd(10, 0);
    }
    if (mantissa_ == 0) done_ = true;
    k_ = k;
    return k;
}

int DigitGenerator::nextDigit() {
    if (done_) return -1;
    int digit = static_cast<int>(r_.divideSmallQuotient(s_));
    if (exact_) {
        if (r_.isZero()) {
            done_ = true;
        } else {
            r_.multiplyAdd(10, 0);
        }
        return digit;
    }
    const BigInteger& lowMargin = sameMargins_ ? mPlus_ : mMinus_;
    int lowCompare = BigInteger::compare(r_, lowMargin);
    bool low = lowInclusive_ ? lowCompare <= 0 : lowCompare < 0;
    int highCompare = BigInteger::compareSum(r_, mPlus_, s_);
    bool high = highInclusive_ ? highCompare >= 0 : highCompare > 0;
    if (!low && !high) {
        r_.multiplyAdd(10, 0);
        mPlus_.multiplyAdd(10, 0);
        if (!sameMargins_) mMinus_.multiplyAdd(10, 0);
        return digit;
    }
    done_ = true;
    if (high && !low) return digit + 1;
    if (low && !high) return digit;
    // Both digits would identify the value: take the nearer, ties up.
    return BigInteger::compareSum(r_, r_, s_) >= 0 ? digit + 1 : digit;
}

namespace {

using Wide = unsigned __int128;

// A fixed-point mantissa of 64 or 128 bits with a binary exponent: f * 2^e.
template <class U>
struct Fp {
    U f;
    int e;
};

// Product rounded to the top bits of the word; the error is at most half a
// unit.
inline Fp<uint64_t> multiply(Fp<uint64_t> a, Fp<uint64_t> b) {
    Wide p = static_cast<Wide>(a.f) * b.f;
    uint64_t high = static_cast<uint64_t>(p >> 64);
    uint64_t roundBit = static_cast<uint64_t>(p >> 63) & 1;
    return {high + roundBit, a.e + b.e + 64};
}

inline Fp<Wide> multiply(Fp<Wide> a, Fp<Wide> b) {
    const uint64_t a1 = static_cast<uint64_t>(a.f >> 64), a0 = static_cast<uint64_t>(a.f);
    const uint64_t b1 = static_cast<uint64_t>(b.f >> 64), b0 = static_cast<uint64_t>(b.f);
    const Wide hh = static_cast<Wide>(a1) * b1, hl = static_cast<Wide>(a1) * b0;
    const Wide lh = static_cast<Wide>(a0) * b1, ll = static_cast<Wide>(a0) * b0;
    // Bits 64 to 191 of the product, three 64-bit terms (no overflow).
    const Wide middle = (ll >> 64) + static_cast<uint64_t>(hl) + static_cast<uint64_t>(lh);
    const Wide high = hh + (hl >> 64) + (lh >> 64) + (middle >> 64);
    const uint64_t roundBit = static_cast<uint64_t>(middle >> 63) & 1;
    return {high + roundBit, a.e + b.e + 128};
}

inline Fp<uint64_t> powerFor(int q, uint64_t*) {
    const PowerOfTen& p = powerOfTen(q);
    return {p.mantissa, p.exponent};
}

inline Fp<Wide> powerFor(int q, Wide*) {
    const WidePowerOfTen& p = widePowerOfTen(q);
    return {(static_cast<Wide>(p.high) << 64) | p.low, p.exponent};
}

// The candidate digits lie in the unsafe interval (the margins widened by
// the arithmetic's error); weeding moves the last digit toward the value
// and then checks that the result is the closest shortest one and provably
// inside the real margins. False when the arithmetic cannot tell.
template <class U>
[[gnu::always_inline]] inline bool roundWeed(uint8_t* digits, int length, U distanceTooHighW, U unsafeInterval,
                                             U rest, U tenKappa, U unit) {
    U smallDistance = distanceTooHighW - unit;
    U bigDistance = distanceTooHighW + unit;
    while (rest < smallDistance && unsafeInterval - rest >= tenKappa &&
           (rest + tenKappa < smallDistance || smallDistance - rest >= rest + tenKappa - smallDistance)) {
        digits[length - 1]--;
        rest += tenKappa;
    }
    if (rest < bigDistance && unsafeInterval - rest >= tenKappa &&
        (rest + tenKappa < bigDistance || bigDistance - rest > rest + tenKappa - bigDistance)) {
        return false;
    }
    return 2 * unit <= rest && rest <= unsafeInterval - 4 * unit;
}

// The shortest digits of f * 2^e (f a 53-bit mantissa with its top bit set)
// in fixed-point words of type U, or 0 when their precision cannot prove
// them. The scaled value's exponent is brought into [4 - bits, 32 - bits],
// so that its integral part fits 32 bits and ten times a fraction fits the
// word.
template <class U>
int shortestInWords(uint64_t f, int e, uint8_t* digits, int* k) {
    constexpr int kBits = static_cast<int>(sizeof(U) * 8);
    constexpr int kAlpha = 4 - kBits;
    constexpr int kGamma = 32 - kBits;

    // The value and its margins, normalised to one exponent.
    Fp<U> w = {static_cast<U>(f) << (kBits - 53), e - (kBits - 53)};
    Fp<U> plus = {static_cast<U>((f << 1) + 1) << (kBits - 54), e - 1 - (kBits - 54)};
    Fp<U> minus;
    if (f == (uint64_t(1) << 52)) {
        minus = {static_cast<U>((f << 2) - 1), e - 2};
    } else {
        minus = {static_cast<U>((f << 1) - 1), e - 1};
    }
    minus.f <<= minus.e - plus.e;
    minus.e = plus.e;

    // q = ceil((kAlpha - w.e - 1) * log10(2)) in integer arithmetic
    // (1262611 / 2^22 is log10(2) to 3.6e-9); an estimate one too low is
    // mended by the loop below, one too high only declines the value.
    int q = -((-(kAlpha - w.e - 1) * 1262611) >> 22);
    Fp<U> c = powerFor(q, static_cast<U*>(nullptr));
    while (w.e + c.e + kBits < kAlpha) c = powerFor(++q, static_cast<U*>(nullptr));
    if (w.e + c.e + kBits > kGamma) return 0;
    Fp<U> scaledW = multiply(w, c);
    Fp<U> scaledMinus = multiply(minus, c);
    Fp<U> scaledPlus = multiply(plus, c);

    // Digit generation over the widened interval.
    U unit = 1;
    Fp<U> tooLow = {scaledMinus.f - unit, scaledMinus.e};
    Fp<U> tooHigh = {scaledPlus.f + unit, scaledPlus.e};
    U unsafeInterval = tooHigh.f - tooLow.f;
    int shift = -scaledW.e;
    U one = U(1) << shift;
    uint32_t integrals = static_cast<uint32_t>(tooHigh.f >> shift);
    U fractionals = tooHigh.f & (one - 1);

    static constexpr uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                           100000, 1000000, 10000000, 100000000, 1000000000};
    // v / 10^i for every 32-bit v as the high half of v * kReciprocals[i]
    // (floor(2^64 / 10^i) + 1: its excess times v stays below 2^-32 of a
    // unit, less than the 10^-9 that separates v / 10^i from the next integer),
    // which spares a division per digit. Index 0 is unused.
    static constexpr uint64_t kReciprocals[] = {
        0,
        UINT64_MAX / 10 + 1,
        UINT64_MAX / 100 + 1,
        UINT64_MAX / 1000 + 1,
        UINT64_MAX / 10000 + 1,
        UINT64_MAX / 100000 + 1,
        UINT64_MAX / 1000000 + 1,
        UINT64_MAX / 10000000 + 1,
        UINT64_MAX / 100000000 + 1,
        UINT64_MAX / 1000000000 + 1,
    };
    // kappa: the decimal digit count of integrals (>= 1, as the top bits of
    // a normalised product), from its bit length.
    int kappa = ((32 - __builtin_clz(integrals)) * 1233 >> 12) + 1;
    if (kappa > 10 || (kappa > 1 && integrals < kPowers[kappa - 1])) kappa--;
    int length = 0;
    while (kappa > 0) {
        const int power = kappa - 1;
        uint32_t digit = power == 0 ? integrals
                                    : static_cast<uint32_t>((static_cast<Wide>(integrals) * kReciprocals[power]) >> 64);
        digits[length++] = static_cast<uint8_t>(digit);
        integrals -= digit * kPowers[power];
        kappa--;
        U rest = (static_cast<U>(integrals) << shift) + fractionals;
        if (rest < unsafeInterval) {
            if (!roundWeed<U>(digits, length, tooHigh.f - scaledW.f, unsafeInterval, rest,
                              static_cast<U>(kPowers[power]) << shift, unit)) {
                return 0;
            }
            break;
        }
        if (kappa == 0) {
            for (;;) {
                fractionals *= 10;
                unit *= 10;
                unsafeInterval *= 10;
                digits[length++] = static_cast<uint8_t>(fractionals >> shift);
                fractionals &= one - 1;
                kappa--;
                if (fractionals < unsafeInterval) {
                    if (!roundWeed<U>(digits, length, (tooHigh.f - scaledW.f) * unit, unsafeInterval, fractionals,
                                      one, unit)) {
                        return 0;
                    }
                    break;
                }
                if (length >= 20) return 0;
            }
            break;
        }
    }
    // Leading zero digits cannot occur (the top integral digit is non-zero);
    // trailing zeros are dropped as the big-integer path never makes them.
    while (length > 1 && digits[length - 1] == 0) {
        length--;
        kappa++;
    }
    // value ~= digits * 10^(kappa - q), so 0.d1d2... * 10^(length + kappa - q).
    *k = length + kappa - q;
    return length;
}

}  // namespace

int DigitGenerator::fastShortest(double value, uint8_t* digits, int* k) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    int biased = static_cast<int>(bits >> 52) & 0x7FF;
    // Subnormals and the smallest normal exponent keep the big-integer path,
    // whose margins there follow the frexp split.
    if (biased <= 1 || biased == 0x7FF) return 0;
    uint64_t f = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    int e = biased - 1075;
    // 64-bit words answer all but about one value in 200; 128-bit words all
    // but exact ties, which need the exact arithmetic of the big integers.
    if (int count = shortestInWords<uint64_t>(f, e, digits, k)) return count;
    return shortestInWords<Wide>(f, e, digits, k);
}

}  // namespace tuvo
