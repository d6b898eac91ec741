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

// floor(e * log10(2)), floor(e * log10(3/4 * 2)) ... in integer arithmetic,
// exact for |e| up to a few thousand (the tests check the range doubles use).
inline int floorLog10Pow2(int e) {
    return static_cast<int>((static_cast<int64_t>(e) * 661971961083LL) >> 41);
}

// floor(log10(3/4 * 2^e)).
inline int floorLog10ThreeQuartersPow2(int e) {
    return static_cast<int>((static_cast<int64_t>(e) * 661971961083LL - 274743187321LL) >> 41);
}

// floor(e * log2(10)).
inline int floorLog2Pow10(int e) {
    return static_cast<int>((static_cast<int64_t>(e) * 913124641741LL) >> 38);
}

constexpr uint64_t kLow63 = (uint64_t(1) << 63) - 1;

// cp * g / 2^127 rounded to odd (g = high * 2^63 + low): its low bit is set
// whenever the product is not exact, so comparisons of the result with
// scaled candidates decide as the exact quotient would, ties included.
inline uint64_t roundToOdd(uint64_t high, uint64_t low, uint64_t cp) {
    const uint64_t x1 = static_cast<uint64_t>((static_cast<Wide>(low) * cp) >> 64);
    const Wide y = static_cast<Wide>(high) * cp;
    const uint64_t y0 = static_cast<uint64_t>(y);
    const uint64_t y1 = static_cast<uint64_t>(y >> 64);
    const uint64_t z = (y0 >> 1) + x1;
    const uint64_t vbp = y1 + (z >> 63);
    return vbp | (((z & kLow63) + kLow63) >> 63);
}

}  // namespace

bool DigitGenerator::shortestDecimal(double value, uint64_t* significand, int* exponent) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>(bits >> 52) & 0x7FF;
    // Subnormals and the smallest normal exponent keep the big-integer path,
    // whose margins there follow the frexp split.
    if (biased <= 1 || biased == 0x7FF) return false;
    const uint64_t c = (bits & ((uint64_t(1) << 52) - 1)) | (uint64_t(1) << 52);
    const int q = biased - 1075;  // value = c * 2^q

    // Integers below 2^53 are their own digits.
    if (q < 0 && q > -53) {
        const uint64_t f = c >> -q;
        if (f << -q == c) {
            *significand = f;
            *exponent = 0;
            return true;
        }
    }

    // The value and the ends of the interval that reads back as it, in
    // quarters of the unit: the lower end is half as far at the bottom of a
    // binade. Both ends belong to the interval when c is even (reading
    // rounds ties to even).
    const uint64_t outside = c & 1;
    const uint64_t cb = c << 2;
    const uint64_t cbr = cb + 2;
    uint64_t cbl;
    int k;
    if (c != (uint64_t(1) << 52)) {
        cbl = cb - 2;
        k = floorLog10Pow2(q);
    } else {
        cbl = cb - 1;
        k = floorLog10ThreeQuartersPow2(q);
    }
    // Scaled by 10^-k (the interval is then 1 to 10 units wide) and by 2^h
    // so that the products keep two bits below the unit.
    const int h = q + floorLog2Pow10(-k) + 2;
    // The table's address is kept here: one guarded load per conversion.
    static const UpperPowerOfTen* const powers = upperPowersOfTen();
    const UpperPowerOfTen& g = powers[-k - kMinPowerOfTen];
    const uint64_t vb = roundToOdd(g.high, g.low, cb << h);
    const uint64_t vbl = roundToOdd(g.high, g.low, cbl << h);
    const uint64_t vbr = roundToOdd(g.high, g.low, cbr << h);

    // At most one multiple of ten units lies in the interval (it is under
    // ten units wide); if it does, it is the shortest.
    const uint64_t s = vb >> 2;
    const uint64_t sp10 = 10 * (s / 10);
    const uint64_t tp10 = sp10 + 10;
    const bool upIn = vbl + outside <= sp10 << 2;
    const bool wpIn = (tp10 << 2) + outside <= vbr;
    if (upIn != wpIn) {
        *significand = upIn ? sp10 : tp10;
        *exponent = k;
        return true;
    }
    // Else one of the units next to the value, or the nearer of both (an
    // exact tie goes up).
    const uint64_t t = s + 1;
    const bool uIn = vbl + outside <= s << 2;
    const bool wIn = (t << 2) + outside <= vbr;
    if (uIn != wIn) {
        *significand = uIn ? s : t;
    } else {
        *significand = vb < ((s + t) << 1) ? s : t;
    }
    *exponent = k;
    return true;
}

int DigitGenerator::fastShortest(double value, uint8_t* digits, int* k) {
    uint64_t d;
    int e;
    if (!shortestDecimal(value, &d, &e)) return 0;
    while (d % 10 == 0) {
        d /= 10;
        e++;
    }
    uint8_t reversed[20];
    int length = 0;
    do {
        reversed[length++] = static_cast<uint8_t>(d % 10);
        d /= 10;
    } while (d);
    for (int i = 0; i < length; i++) digits[i] = reversed[length - 1 - i];
    *k = length + e;
    return length;
}

}  // namespace tuvo
