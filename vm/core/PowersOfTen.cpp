#include "vm/core/PowersOfTen.h"

#include "vm/core/BigInteger.h"

namespace tuvo {

namespace {

using Wide = unsigned __int128;

// 10^q rounded to a mantissa of `bits` bits (64 or 128) with its top bit set.
struct Rounded {
    Wide mantissa;
    int exponent;
};

// How the bits below a mantissa are dropped.
enum class Rounding { Nearest, Down };

// The top `bits` bits of a big integer, rounded to nearest, ties to even (a
// carry out of the top bit becomes 2^(bits-1) with the exponent one higher),
// or cut.
Rounded roundTop(const BigInteger& value, int bits, int extraExponent, bool stickyBelow, Rounding rounding) {
    int length = value.bitLength();
    int shift = length - bits;
    BigInteger top;
    top.copyRange(value, 0, value.limbCount());
    bool roundBit = false;
    bool sticky = stickyBelow;
    if (shift > 0) {
        // Round bit and sticky bits below the top ones.
        for (int b = 0; b < shift - 1 && !sticky; b++) {
            sticky = (value.limb(b >> 5) >> (b & 31)) & 1;
        }
        roundBit = (value.limb((shift - 1) >> 5) >> ((shift - 1) & 31)) & 1;
        top.shiftRight(shift);
    }
    Wide m = 0;
    for (int i = 0; i < bits / 32 && i < top.limbCount(); i++) m |= Wide(top.limb(i)) << (32 * i);
    int exponent = extraExponent + (shift > 0 ? shift : 0);
    if (shift < 0) {
        m <<= -shift;
        exponent += shift;
    }
    const Wide limit = bits == 128 ? Wide(0) : Wide(1) << bits;  // the carry out, modulo the width
    if (rounding == Rounding::Nearest && roundBit && (sticky || (m & 1))) {
        m++;
        if (m == limit) {
            m = Wide(1) << (bits - 1);
            exponent++;
        }
    }
    return {m, exponent};
}

Rounded compute(int q, int bits, Rounding rounding = Rounding::Nearest) {
    if (q >= 0) {
        BigInteger p(1);
        p.multiplyByPow10(q);
        return roundTop(p, bits, 0, false, rounding);
    }
    // 10^q = 2^(length + 32 (chunks - 1)) / 10^-q * 2^-(length + 32 (chunks - 1)):
    // long division by 32-bit quotient chunks, each below 2^32 because the
    // running remainder is below the divisor before each shift. The quotient
    // gets 32 (chunks - 1) + 1 bits, more than the mantissa and its round bit.
    const int chunks = bits / 32 + 2;
    BigInteger divisor(1);
    divisor.multiplyByPow10(-q);
    int length = divisor.bitLength();
    BigInteger remainder(1);
    remainder.shiftLeft(length);
    BigInteger quotient(0);
    for (int chunk = 0; chunk < chunks; chunk++) {
        if (chunk) {
            remainder.shiftLeft(32);
            quotient.shiftLeft(32);
        }
        uint32_t part = remainder.divideSmallQuotient(divisor);
        quotient.multiplyAdd(1, part);
    }
    return roundTop(quotient, bits, -(length + 32 * (chunks - 1)), !remainder.isZero(), rounding);
}

constexpr int kPowerCount = kMaxPowerOfTen - kMinPowerOfTen + 1;

struct Pow10Table {
    PowerOfTen entries[kPowerCount];
    Pow10Table() {
        for (int q = kMinPowerOfTen; q <= kMaxPowerOfTen; q++) {
            Rounded r = compute(q, 64);
            entries[q - kMinPowerOfTen] = {static_cast<uint64_t>(r.mantissa), r.exponent};
        }
    }
};

struct WidePow10Table {
    WidePowerOfTen entries[kPowerCount];
    WidePow10Table() {
        for (int q = kMinPowerOfTen; q <= kMaxPowerOfTen; q++) {
            Rounded r = compute(q, 128);
            entries[q - kMinPowerOfTen] = {static_cast<uint64_t>(r.mantissa >> 64),
                                           static_cast<uint64_t>(r.mantissa), r.exponent};
        }
    }
};

struct UpperPow10Table {
    UpperPowerOfTen entries[kPowerCount];
    UpperPow10Table() {
        for (int q = kMinPowerOfTen; q <= kMaxPowerOfTen; q++) {
            // The floor at 128 bits cut to 126 is the floor at 126 bits.
            Wide g = (compute(q, 128, Rounding::Down).mantissa >> 2) + 1;
            entries[q - kMinPowerOfTen] = {static_cast<uint64_t>(g >> 63),
                                           static_cast<uint64_t>(g) & ((uint64_t(1) << 63) - 1)};
        }
    }
};

}  // namespace

const PowerOfTen* powersOfTen() {
    // Built once, on first use (under a thread-safe static initializer).
    static const Pow10Table table;
    return table.entries;
}

const WidePowerOfTen& widePowerOfTen(int q) {
    static const WidePow10Table table;
    return table.entries[q - kMinPowerOfTen];
}

const UpperPowerOfTen* upperPowersOfTen() {
    static const UpperPow10Table table;
    return table.entries;
}

}  // namespace tuvo
