#include "vm/core/PowersOfTen.h"

#include "vm/core/BigInteger.h"

namespace tuvo {

namespace {

struct Pow10Table {
    PowerOfTen entries[kMaxPowerOfTen - kMinPowerOfTen + 1];

    Pow10Table() {
        for (int q = kMinPowerOfTen; q <= kMaxPowerOfTen; q++) entries[q - kMinPowerOfTen] = compute(q);
    }

    // The top 64 bits of a big integer, rounded to nearest (a carry out of
    // the top bit becomes 2^63 with the exponent one higher).
    static PowerOfTen roundTop(const BigInteger& value, int extraExponent, bool stickyBelow) {
        int length = value.bitLength();
        int shift = length - 64;
        BigInteger top;
        top.copyRange(value, 0, value.limbCount());
        bool roundBit = false;
        bool sticky = stickyBelow;
        if (shift > 0) {
            // Round bit and sticky bits below the top 64.
            for (int b = 0; b < shift - 1 && !sticky; b++) {
                sticky = (value.limb(b >> 5) >> (b & 31)) & 1;
            }
            roundBit = (value.limb((shift - 1) >> 5) >> ((shift - 1) & 31)) & 1;
            top.shiftRight(shift);
        }
        uint64_t m = top.limb(0) | (top.limbCount() > 1 ? uint64_t(top.limb(1)) << 32 : 0);
        int exponent = extraExponent + (shift > 0 ? shift : 0);
        if (shift < 0) {
            m <<= -shift;
            exponent += shift;
        }
        if (roundBit && (sticky || (m & 1))) {
            m++;
            if (m == 0) {
                m = uint64_t(1) << 63;
                exponent++;
            }
        }
        return {m, exponent};
    }

    static PowerOfTen compute(int q) {
        if (q >= 0) {
            BigInteger p(1);
            p.multiplyByPow10(q);
            return roundTop(p, 0, false);
        }
        // 10^q = 2^(length + 96) / 10^-q * 2^-(length + 96): long division
        // by 32-bit quotient chunks, each below 2^32 because the running
        // remainder is below the divisor before each shift.
        BigInteger divisor(1);
        divisor.multiplyByPow10(-q);
        int length = divisor.bitLength();
        BigInteger remainder(1);
        remainder.shiftLeft(length);
        BigInteger quotient(0);
        for (int chunk = 0; chunk < 4; chunk++) {
            if (chunk) {
                remainder.shiftLeft(32);
                quotient.shiftLeft(32);
            }
            uint32_t part = remainder.divideSmallQuotient(divisor);
            quotient.multiplyAdd(1, part);
        }
        return roundTop(quotient, -(length + 96), !remainder.isZero());
    }
};

}  // namespace

const PowerOfTen& powerOfTen(int q) {
    // Built once, on first use (under a thread-safe static initializer).
    static const Pow10Table table;
    return table.entries[q - kMinPowerOfTen];
}

}  // namespace tuvo
