#include "vm/core/DigitGenerator.h"

#include <cmath>
#include <cstring>

#include "vm/core/PowersOfTen.h"

namespace tuvo {

namespace {

// Exact powers of ten that a double holds: 10^0 to 10^22.
constexpr double kExactPowersOfTen[23] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

void multiplyByPowerOfTen(BigInteger& value, int power) {
    if (power <= 0) return;
    if (power <= 19) {
        // 10^19 < 2^64: one or two limb multiplications.
        uint64_t p = static_cast<uint64_t>(kExactPowersOfTen[power]);
        if (p <= 0xFFFFFFFFu) {
            value.multiplyAdd(static_cast<uint32_t>(p), 0);
        } else {
            BigInteger factor(p);
            BigInteger product;
            BigInteger::multiply(value, factor, product);
            value = product;
        }
        return;
    }
    value.multiplyByPow10(power);
}

}  // namespace

int DigitGenerator::start(bool precisionMode, int digitCount, double value) {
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

// A 64-bit mantissa with a binary exponent: f * 2^e.
struct Fp {
    uint64_t f;
    int e;
};

// Product rounded to the top 64 bits; the error is at most half a unit.
Fp multiply(Fp a, Fp b) {
    unsigned __int128 p = static_cast<unsigned __int128>(a.f) * b.f;
    uint64_t high = static_cast<uint64_t>(p >> 64);
    uint64_t roundBit = static_cast<uint64_t>(p >> 63) & 1;
    return {high + roundBit, a.e + b.e + 64};
}

// The candidate digits lie in the unsafe interval (the margins widened by
// the arithmetic's error); weeding moves the last digit toward the value
// and then checks that the result is the closest shortest one and provably
// inside the real margins. False when the arithmetic cannot tell.
bool roundWeed(uint8_t* digits, int length, uint64_t distanceTooHighW, uint64_t unsafeInterval, uint64_t rest,
               uint64_t tenKappa, uint64_t unit) {
    uint64_t smallDistance = distanceTooHighW - unit;
    uint64_t bigDistance = distanceTooHighW + unit;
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

    // The value and its margins, normalised to one exponent.
    Fp w = {f << 11, e - 11};
    Fp plus = {((f << 1) + 1) << 10, e - 1 - 10};
    Fp minus;
    if (f == (uint64_t(1) << 52)) {
        minus = {(f << 2) - 1, e - 2};
    } else {
        minus = {(f << 1) - 1, e - 1};
    }
    minus.f <<= minus.e - plus.e;
    minus.e = plus.e;

    // A power of ten that brings the exponent of the products into
    // [-60, -32], so that the integral part fits 32 bits.
    constexpr int kAlpha = -60;
    int q = static_cast<int>(std::ceil((kAlpha - w.e - 1) * 0.30102999566398114));
    const PowerOfTen* power = &powerOfTen(q);
    while (w.e + power->exponent + 64 < kAlpha) power = &powerOfTen(++q);
    if (w.e + power->exponent + 64 > -32) return 0;
    Fp c = {power->mantissa, power->exponent};
    Fp scaledW = multiply(w, c);
    Fp scaledMinus = multiply(minus, c);
    Fp scaledPlus = multiply(plus, c);

    // Digit generation over the widened interval.
    uint64_t unit = 1;
    Fp tooLow = {scaledMinus.f - unit, scaledMinus.e};
    Fp tooHigh = {scaledPlus.f + unit, scaledPlus.e};
    uint64_t unsafeInterval = tooHigh.f - tooLow.f;
    int shift = -scaledW.e;
    uint64_t one = uint64_t(1) << shift;
    uint32_t integrals = static_cast<uint32_t>(tooHigh.f >> shift);
    uint64_t fractionals = tooHigh.f & (one - 1);

    static const uint32_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};
    int kappa = 1;
    while (kappa < 10 && integrals >= kPowers[kappa]) kappa++;
    uint32_t divisor = kPowers[kappa - 1];
    int length = 0;
    while (kappa > 0) {
        digits[length++] = static_cast<uint8_t>(integrals / divisor);
        integrals %= divisor;
        kappa--;
        uint64_t rest = (static_cast<uint64_t>(integrals) << shift) + fractionals;
        if (rest < unsafeInterval) {
            if (!roundWeed(digits, length, tooHigh.f - scaledW.f, unsafeInterval, rest,
                           static_cast<uint64_t>(divisor) << shift, unit)) {
                return 0;
            }
            break;
        }
        divisor /= 10;
        if (kappa == 0) {
            for (;;) {
                fractionals *= 10;
                unit *= 10;
                unsafeInterval *= 10;
                digits[length++] = static_cast<uint8_t>(fractionals >> shift);
                fractionals &= one - 1;
                kappa--;
                if (fractionals < unsafeInterval) {
                    if (!roundWeed(digits, length, (tooHigh.f - scaledW.f) * unit, unsafeInterval, fractionals, one,
                                   unit)) {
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

}  // namespace tuvo
