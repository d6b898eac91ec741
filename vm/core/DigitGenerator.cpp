#include "vm/core/DigitGenerator.h"

#include <cmath>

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

}  // namespace tuvo
