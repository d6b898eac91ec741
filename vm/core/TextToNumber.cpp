#include "vm/core/TextToNumber.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "vm/core/BigInteger.h"
#include "vm/core/PowersOfTen.h"

namespace tuvo {

namespace {

constexpr double kExactPowersOfTen[23] = {
    1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11,
    1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Significant decimal digits kept exactly. Every decimal halfway point
// between two doubles has at most 767 significant digits, so keeping 780 and
// standing in a final 1 for any non-zero digits dropped beyond them rounds
// exactly like the whole text. 781 digits times the largest power of five
// needed stay within BigInteger's 130 limbs (see compareWithBinary).
constexpr int kMaxSignificantDigits = 780;

uint64_t doubleBits(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    return bits;
}

double bitsDouble(uint64_t bits) {
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// The decimal mantissa of one number: significant digits (values 0-9, no
// leading zeros, no trailing zeros) and the power of ten of the last one.
struct DecimalDigits {
    uint8_t digits[kMaxSignificantDigits + 1];
    int count = 0;
    int64_t exponent = 0;  // value = digits as an integer * 10^exponent
};

// Compares digits * 10^E with h * 2^b exactly: -1, 0 or 1.
int compareWithBinary(const DecimalDigits& d, const BigInteger& digitsValue, uint64_t h, int64_t b) {
    int64_t e = d.exponent;
    BigInteger left = digitsValue;
    BigInteger right(h);
    // D * 5^E * 2^E against h * 2^b.
    if (e >= 0) {
        left.multiplyByPow5(static_cast<int>(e));
    } else {
        right.multiplyByPow5(static_cast<int>(-e));
    }
    int64_t shift = b - e;
    if (shift >= 0) {
        right.shiftLeft(static_cast<int>(shift));
    } else {
        left.shiftLeft(static_cast<int>(-shift));
    }
    return BigInteger::compare(left, right);
}

// The double nearest to the decimal, ties to even, starting from an
// approximation within a few units in the last place.
double correctlyRound(const DecimalDigits& d, double approximation) {
    BigInteger digitsValue(0);
    int i = 0;
    // Nine digits per limb multiplication.
    while (i < d.count) {
        uint32_t chunk = 0;
        uint32_t scale = 1;
        for (int j = 0; j < 9 && i < d.count; j++, i++) {
            chunk = chunk * 10 + d.digits[i];
            scale *= 10;
        }
        digitsValue.multiplyAdd(scale, chunk);
    }
    uint64_t bits = doubleBits(approximation);
    if (bits >= 0x7FF0000000000000ull) bits = 0x7FEFFFFFFFFFFFFFull;  // start from the largest double
    for (int guard = 0; guard < 4096; guard++) {
        int biased = static_cast<int>(bits >> 52);
        uint64_t m = bits & ((uint64_t(1) << 52) - 1);
        int64_t e2;
        if (biased == 0) {
            e2 = -1074;
        } else {
            m |= uint64_t(1) << 52;
            e2 = biased - 1075;
        }
        // Above the halfway point to the next double: move up.
        int up = compareWithBinary(d, digitsValue, 2 * m + 1, e2 - 1);
        if (up > 0 || (up == 0 && (m & 1))) {
            bits++;
            if (bits >= 0x7FF0000000000000ull) return HUGE_VAL;
            continue;
        }
        if (bits == 0) return 0;
        // Below the halfway point to the previous double: move down. At a
        // power of two (above the smallest exponent) the previous double is
        // half as far away.
        int down;
        if (m == (uint64_t(1) << 52) && biased > 1) {
            down = compareWithBinary(d, digitsValue, 4 * m - 1, e2 - 2);
        } else {
            down = compareWithBinary(d, digitsValue, 2 * m - 1, e2 - 1);
        }
        if (down < 0 || (down == 0 && (m & 1))) {
            bits--;
            continue;
        }
        return bitsDouble(bits);
    }
    return bitsDouble(bits);
}

double decimalToDouble(const DecimalDigits& d) {
    if (d.count == 0) return 0;
    int64_t e = d.exponent;
    int n = d.count;
    // The value lies in [10^(n+e-1), 10^(n+e)).
    if (n + e - 1 > 309) return HUGE_VAL;
    if (n + e < -324) return 0;

    // Exact: a mantissa of at most 15 digits and a power of ten that doubles
    // hold exactly meet in one correctly rounded operation.
    if (n <= 15 && e >= -22 && e <= 22 + (15 - n)) {
        double m = 0;
        for (int i = 0; i < n; i++) m = m * 10 + d.digits[i];
        if (e < 0) return m / kExactPowersOfTen[-e];
        if (e > 22) {
            m *= kExactPowersOfTen[e - 22];
            e = 22;
        }
        return m * kExactPowersOfTen[e];
    }

    // 64-bit product with a rounded power of ten: within 2 units of the
    // 64-bit result's last place, which decides the 53-bit rounding unless
    // the 11 bits below it are within that distance of a halfway point.
    int used = n < 19 ? n : 19;
    uint64_t mantissa = 0;
    for (int i = 0; i < used; i++) mantissa = mantissa * 10 + d.digits[i];
    int64_t q = e + (n - used);
    const PowerOfTen& p = powerOfTen(static_cast<int>(q));
    int lz = __builtin_clzll(mantissa);
    unsigned __int128 product = static_cast<unsigned __int128>(mantissa << lz) * p.mantissa;
    uint64_t top = static_cast<uint64_t>(product >> 64);
    int64_t exponent = p.exponent - lz + 64;  // value ~= top * 2^exponent
    if (!(top >> 63)) {
        top = (top << 1) | static_cast<uint64_t>((product >> 63) & 1);
        exponent--;
    }
    uint64_t low = top & 0x7FF;
    int64_t resultExponent = exponent + 11;  // of the 53-bit mantissa
    bool normal = resultExponent + 52 >= -1022 && resultExponent + 52 <= 1023;
    bool clear = low < 0x400 - 3 || low > 0x400 + 3;
    if (n == used && normal && clear) {
        uint64_t m53 = (top >> 11) + (low > 0x400 ? 1 : 0);
        return std::ldexp(static_cast<double>(m53), static_cast<int>(resultExponent));
    }
    double approximation = std::ldexp(static_cast<double>(top >> 11), static_cast<int>(resultExponent));
    return correctlyRound(d, approximation);
}

// The bits of the double nearest to mantissa * 10^q (mantissa > 0, any
// 64-bit value) when one correctly rounded operation or the 64-bit product
// decides it; false leaves the value to decimalToDouble.
[[gnu::always_inline]] inline bool fastDecimalToBits(uint64_t mantissa, int64_t q, uint64_t& out) {
    if (mantissa <= (uint64_t(1) << 53) && q >= -22 && q <= 22) {
        double m = static_cast<double>(mantissa);
        out = doubleBits(q < 0 ? m / kExactPowersOfTen[-q] : m * kExactPowersOfTen[q]);
        return true;
    }
    if (q < kMinPowerOfTen || q > kMaxPowerOfTen)
        return false;
    // As in decimalToDouble: the 64-bit product is within 2 units of its
    // last place, which decides the rounding unless the 11 bits below the
    // 53 kept are that close to a halfway point.
    // The table's address is kept: one guarded load per conversion.
    static const PowerOfTen* const powers = powersOfTen();
    const PowerOfTen& p = powers[q - kMinPowerOfTen];
    int lz = __builtin_clzll(mantissa);
    unsigned __int128 product = static_cast<unsigned __int128>(mantissa << lz) * p.mantissa;
    uint64_t top = static_cast<uint64_t>(product >> 64);
    // The product of two numbers with their top bits set has its top bit
    // at 127 or 126: normalised by a shift of 0 or 1, without a branch.
    const int normalise = int(1 - (top >> 63));
    top = (top << normalise) | ((static_cast<uint64_t>(product) >> 63) & normalise);
    int64_t exponent = p.exponent - lz + 64 - normalise;
    uint64_t low = top & 0x7FF;
    uint64_t m53;
    int64_t resultExponent;
    if (low < 0x400 - 3 || low > 0x400 + 3) {
        // Clear of the halfway point, so its bit (bit 10) rounds.
        m53 = (top >> 11) + ((top >> 10) & 1);
        resultExponent = exponent + 11;
    } else {
        // Too close to call in 64 bits: the product with the 128-bit power
        // (rounded to nearest) keeps 128 bits, within 3 units of their
        // last place once normalised; the 75 bits below the 53 kept decide
        // unless they too lie that close to a halfway point (an exact tie
        // among them, which the exact path settles).
        const WidePowerOfTen& w = widePowerOfTen(static_cast<int>(q));
        using Wide = unsigned __int128;
        uint64_t a = mantissa << lz;
        Wide lower = Wide(a) * w.low;
        Wide wide = Wide(a) * w.high + (lower >> 64);
        int64_t wideExponent = w.exponent - lz + 64;  // value ~= wide * 2^wideExponent
        if (!(wide >> 127)) {
            wide = (wide << 1) | Wide((static_cast<uint64_t>(lower) >> 63) & 1);
            wideExponent--;
        }
        constexpr int kBelow = 128 - 53;
        Wide rest = wide & ((Wide(1) << kBelow) - 1);
        Wide half = Wide(1) << (kBelow - 1);
        if (rest + 4 >= half && rest <= half + 4)
            return false;
        m53 = static_cast<uint64_t>(wide >> kBelow) + (rest > half ? 1 : 0);
        resultExponent = wideExponent + kBelow;
    }
    if (m53 >> 53) {
        m53 >>= 1;
        resultExponent++;
    }
    int64_t biased = resultExponent + 52 + 1023;
    if (biased < 1 || biased > 2046)
        return false;
    out = uint64_t(biased) << 52 | (m53 & ((uint64_t(1) << 52) - 1));
    return true;
}

// The value of eight digit bytes (0 to 9 each, the first the lowest byte:
// little-endian), by pairs, then quadruples, then the whole.
inline uint64_t eightDigitValue(uint64_t v) {
    v = v * 10 + (v >> 8);
    return (((v & 0x000000FF000000FFull) * (100 + (1000000ull << 32))) +
            (((v >> 16) & 0x000000FF000000FFull) * (1 + (10000ull << 32)))) >>
           32;
}

// Zero in each byte of v that is an ASCII digit, non-zero elsewhere: a byte
// is 0x30..0x39 exactly when its high nibble is 3 and adding 6 does not
// carry into the high nibble. (A carry out of a non-digit byte can spoil
// the bytes above it, which callers never read past the first non-digit.)
inline uint64_t nonDigitBytes(uint64_t v) {
    return ((v & 0xF0F0F0F0F0F0F0F0ull) | (((v + 0x0606060606060606ull) & 0xF0F0F0F0F0F0F0F0ull) >> 4)) ^
           0x3333333333333333ull;
}

// Eight digit characters at p, as a number (8-bit text): all eight must
// be ASCII digits, else false.
inline bool eightDigits(const uint8_t* p, uint64_t& value) {
    uint64_t v;
    std::memcpy(&v, p, sizeof v);
    if (nonDigitBytes(v) != 0)
        return false;
    value = eightDigitValue(v - 0x3030303030303030ull);
    return true;
}

// 10^n for the digit counts of one run: a run of more than 19 digits is
// refused by its caller, so the entries past 10^19 only need to exist.
constexpr uint64_t kDigitScales[25] = {1,
                                       10,
                                       100,
                                       1000,
                                       10000,
                                       100000,
                                       1000000,
                                       10000000,
                                       100000000,
                                       1000000000,
                                       10000000000,
                                       100000000000,
                                       1000000000000,
                                       10000000000000,
                                       100000000000000,
                                       1000000000000000,
                                       10000000000000000,
                                       100000000000000000,
                                       1000000000000000000,
                                       10000000000000000000u};

// The eight bytes of w less "0" each: the digit characters become their
// values (0 to 9). The subtraction's borrows run upward from bytes below
// "0", which are not digits: every byte up to the first that is not a
// digit is exact, and no caller reads past that one.
[[gnu::always_inline]] inline uint64_t lessZeros(uint64_t w) { return w - 0x3030303030303030ull; }

// The high bit set in each byte of d (a word less "0" each) that is not a
// digit: its value is 10 or more, or it wrapped below zero. (The carries of
// the addition, like the borrows above, only run upward from such a byte.)
[[gnu::always_inline]] inline uint64_t nonDigitMarks(uint64_t d) {
    return ((d + 0x7676767676767676ull) | d) & 0x8080808080808080ull;
}

// How many of the eight bytes of d (a word less "0" each), from the lowest,
// are digits before the first that is not (0 to 8).
[[gnu::always_inline]] inline unsigned leadingDigits(uint64_t d) {
    const uint64_t marks = nonDigitMarks(d);
    return marks ? unsigned(__builtin_ctzll(marks)) >> 3 : 8;
}

// The value of the first n bytes of d (digit values, the lowest byte the
// first digit), n from 0 to 8: shifted to the top bytes, with zeros (leading
// zero digits) below them and the bytes past the digits dropped.
[[gnu::always_inline]] inline uint64_t leadingDigitsValue(uint64_t d, unsigned n) {
    return n ? eightDigitValue(d << (64 - 8 * n)) : 0;
}

// The same for the short runs of an exponent or of the integer digits
// before a point: up to four digits in 32 bits, by pairs and then the
// whole (half the work of eight).
[[gnu::always_inline]] inline uint64_t shortDigitsValue(uint64_t d, unsigned n) {
    if (n > 4)
        return leadingDigitsValue(d, n);
    if (n == 0)
        return 0;
    uint32_t v = uint32_t(d) << (32 - 8 * n);
    v = v * 10 + (v >> 8);
    return ((v & 0x00FF00FFu) * (1 + (100u << 16))) >> 16;
}

// Bytes n and above of w cleared (n from 0 to 8), by a table: whether the
// run fills its word is the text's to say, and no branch should ask.
constexpr uint64_t kLowBytes[9] = {0,
                                   0xFF,
                                   0xFFFF,
                                   0xFFFFFF,
                                   0xFFFFFFFF,
                                   0xFFFFFFFFFF,
                                   0xFFFFFFFFFFFF,
                                   0xFFFFFFFFFFFFFF,
                                   0xFFFFFFFFFFFFFFFF};
[[gnu::always_inline]] inline uint64_t lowBytes(uint64_t w, unsigned n) { return w & kLowBytes[n]; }

// Zero in each byte of w that is "e" or "E"; the lowest of them is found
// exactly by firstZeroByte.
[[gnu::always_inline]] inline uint64_t exponentMarks(uint64_t w) {
    return (w | 0x2020202020202020ull) ^ 0x6565656565656565ull;
}

// The index of the lowest zero byte of w, 8 when there is none. (The
// borrows of the subtraction can mark bytes above the lowest zero byte
// too, never one below it.)
[[gnu::always_inline]] inline unsigned firstZeroByte(uint64_t w) {
    const uint64_t zeros = (w - 0x0101010101010101ull) & ~w & 0x8080808080808080ull;
    return zeros ? unsigned(__builtin_ctzll(zeros)) >> 3 : 8;
}

// A text of 8-bit units read eight bytes at a time: word(at) is the eight
// bytes from offset at, the lowest byte first, with zero bytes (which are
// not digits, nor any character a number is made of) in place of those
// past the text's end; head() is word(0) and tail() the last eight bytes
// (or all of a shorter text), tailStart() the offset of its first byte.
// Every load stays inside the text.
class LongText {
public:
    // length at least 8.
    LongText(const uint8_t* s, size_t length) : s_(s), last_(length - 8) {}
    uint64_t word(size_t at) const {
        const size_t from = at < last_ ? at : last_;
        uint64_t w;
        std::memcpy(&w, s_ + from, sizeof w);
        const size_t skipped = at - from;
        return skipped < 8 ? w >> (8 * skipped) : 0;
    }
    // The same where only the bytes before the text's end are looked at
    // (at up to the length): past it they are unspecified, not zero.
    uint64_t wordWithin(size_t at) const {
        const size_t from = at < last_ ? at : last_;
        uint64_t w;
        std::memcpy(&w, s_ + from, sizeof w);
        return w >> ((8 * (at - from)) & 63);
    }
    uint64_t head() const {
        uint64_t w;
        std::memcpy(&w, s_, sizeof w);
        return w;
    }
    uint64_t tail() const {
        uint64_t w;
        std::memcpy(&w, s_ + last_, sizeof w);
        return w;
    }
    size_t tailStart() const { return last_; }

private:
    const uint8_t* s_;
    size_t last_;
};

// The same for a text shorter than eight bytes, held in one register.
class ShortText {
public:
    // length from 1 to 7: two overlapping loads of four bytes, or the
    // first, middle and last byte, give every byte once (overlapping
    // bytes are equal, so or-ing them is exact).
    ShortText(const uint8_t* s, size_t length) {
        if (length >= 4) {
            uint32_t low, high;
            std::memcpy(&low, s, sizeof low);
            std::memcpy(&high, s + length - 4, sizeof high);
            bytes_ = uint64_t(low) | (uint64_t(high) << (8 * (length - 4)));
        } else {
            bytes_ = uint64_t(s[0]) | (uint64_t(s[length >> 1]) << (8 * (length >> 1))) |
                     (uint64_t(s[length - 1]) << (8 * (length - 1)));
        }
    }
    uint64_t word(size_t at) const { return at < 8 ? bytes_ >> (8 * at) : 0; }
    uint64_t wordWithin(size_t at) const { return word(at); }
    uint64_t head() const { return bytes_; }
    uint64_t tail() const { return bytes_; }
    size_t tailStart() const { return 0; }

private:
    uint64_t bytes_;
};

// A run of digit characters: its length (up to 24 counted; a longer run is
// counted as 24) and, for at most 19 digits, its value.
struct DigitRun {
    uint64_t value;
    unsigned count;
};

// The run of digits at offset start, three words at most.
template <typename Text>
inline DigitRun digitRunAt(const Text& text, size_t start) {
    const uint64_t w0 = lessZeros(text.word(start));
    const unsigned n0 = leadingDigits(w0);
    const uint64_t v0 = leadingDigitsValue(w0, n0);
    if (n0 < 8)
        return {v0, n0};
    const uint64_t w1 = lessZeros(text.word(start + 8));
    const uint64_t w2 = lessZeros(text.word(start + 16));
    const unsigned n1 = leadingDigits(w1);
    const unsigned n2 = n1 == 8 ? leadingDigits(w2) : 0;
    const uint64_t value = (v0 * kDigitScales[n1] + leadingDigitsValue(w1, n1)) * kDigitScales[n2] +
                           leadingDigitsValue(w2, n2);
    return {value, 8 + n1 + n2};
}

// Takes eight significant digits at once while they fit the 19 kept.
template <typename Unit>
inline bool takeEightDigits(const Unit* s, size_t length, size_t& i, uint64_t& mantissa, int& digits) {
    if constexpr (sizeof(Unit) != 1) {
        return false;
    } else {
        uint64_t eight;
        if (digits > 19 - 8 || length - i < 8 || !eightDigits(reinterpret_cast<const uint8_t*>(s + i), eight))
            return false;
        mantissa = mantissa * 100000000 + eight;
        digits += 8;
        i += 8;
        return true;
    }
}

template <typename Unit>
bool isDigit(Unit c) {
    return c >= '0' && c <= '9';
}

template <typename Unit>
int digitValue(Unit c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    return 99;
}

template <typename Unit>
size_t skipBlanks(const Unit* s, size_t length, size_t i) {
    while (i < length && isNumberWhitespace(s[i])) i++;
    return i;
}

template <typename Unit>
bool matchesInfinity(const Unit* s, size_t length, size_t i) {
    static const char kWord[] = "Infinity";
    if (length - i < 8) return false;
    for (int j = 0; j < 8; j++) {
        if (s[i + j] != static_cast<Unit>(kWord[j])) return false;
    }
    return true;
}

// The common text: an optional sign, digits with an optional point among
// them (19 at most, at least one), an optional exponent (an "e" or "E" in
// the text's last eight bytes, an optional sign, digits to the end), and
// nothing else (no blanks). The parts are found from both ends at once:
// the integer digits and the point in the first eight bytes, the exponent
// in the last eight, so that the fraction's length is known before its
// digits are read, and none of the three waits on another's scan. Whatever
// the 64-bit product cannot decide, and every other text, is left to the
// general parse (false).
template <typename Text>
[[gnu::always_inline]] inline bool parsePlainDecimal(const Text& text, size_t length, double& out) {
    // The exponent, from the tail.
    const uint64_t tail = text.tail();
    const unsigned mark = firstZeroByte(exponentMarks(tail));
    const size_t tailLength = length - text.tailStart();
    size_t mantissaEnd = length;
    int64_t exponent = 0;
    if (mark < 8) {
        const uint64_t after = (tail >> (8 * mark)) >> 8;
        const unsigned sign = unsigned(after & 0xFF);
        const unsigned signLength = (sign == '-') | (sign == '+');
        const uint64_t digits = lessZeros(after >> (8 * signLength));
        const unsigned count = leadingDigits(digits);
        if (count == 0 || mark + 1 + signLength + count != tailLength)
            return false;
        const int64_t magnitude = int64_t(shortDigitsValue(digits, count));
        const int64_t negative = sign == '-';
        exponent = (magnitude ^ -negative) + negative;
        mantissaEnd = text.tailStart() + mark;
    }

    // The sign and the integer digits, from the head.
    const uint64_t head = text.head();
    const unsigned first = unsigned(head & 0xFF);
    const uint64_t negative = first == '-';
    const unsigned signLength = (first == '-') | (first == '+');
    const uint64_t integerWord = head >> (8 * signLength);
    const uint64_t integerDigits = lessZeros(integerWord);
    unsigned integerCount = leadingDigits(integerDigits);
    uint64_t mantissa;
    unsigned next;  // the unit after the integer digits
    if (signLength + integerCount < 8) {
        mantissa = shortDigitsValue(integerDigits, integerCount);
        next = unsigned(integerWord >> (8 * integerCount)) & 0xFF;
    } else {
        // More integer digits than the head holds.
        const DigitRun run = digitRunAt(text, signLength);
        integerCount = run.count;
        mantissa = run.value;
        next = unsigned(text.word(signLength + integerCount)) & 0xFF;
    }
    const size_t integerEnd = signLength + integerCount;

    // The fraction: every unit up to the exponent must be a digit.
    int64_t fraction = 0;
    if (next == '.') {
        const size_t start = integerEnd + 1;
        fraction = int64_t(mantissaEnd) - int64_t(start);
        if (fraction < 0 || integerCount + fraction > 19)
            return false;
        const unsigned count = unsigned(fraction);
        const unsigned firstCount = count < 8 ? count : 8;
        const uint64_t w0 = lessZeros(text.wordWithin(start));
        uint64_t others = lowBytes(nonDigitMarks(w0), firstCount);
        uint64_t part = leadingDigitsValue(w0, firstCount);
        if (count > 8) {
            const unsigned secondCount = count < 16 ? count - 8 : 8;
            const uint64_t w1 = lessZeros(text.wordWithin(start + 8));
            others |= lowBytes(nonDigitMarks(w1), secondCount);
            part = part * kDigitScales[secondCount] + leadingDigitsValue(w1, secondCount);
            if (count > 16) {
                const unsigned thirdCount = count - 16;
                const uint64_t w2 = lessZeros(text.wordWithin(start + 16));
                others |= lowBytes(nonDigitMarks(w2), thirdCount);
                part = part * kDigitScales[thirdCount] + leadingDigitsValue(w2, thirdCount);
            }
        }
        if (others)
            return false;
        mantissa = mantissa * kDigitScales[count] + part;
    } else if (integerEnd != mantissaEnd) {
        return false;
    }
    if (integerCount + fraction == 0 || integerCount + fraction > 19)
        return false;

    if (mantissa == 0) {
        out = bitsDouble(negative << 63);
        return true;
    }
    uint64_t bits;
    if (!fastDecimalToBits(mantissa, exponent - fraction, bits))
        return false;
    out = bitsDouble(bits | (negative << 63));
    return true;
}

// Out of line: its frame holds the digits of the exact path, which the
// common texts above never need.
template <typename Unit>
[[gnu::noinline]] bool parseDecimalUnits(const Unit* s, size_t length, double& out, bool strict,
                                         bool stopAtNumberEnd) {
    size_t i = skipBlanks(s, length, 0);
    if (i == length) {
        out = 0;
        return strict;
    }
    // Past the leading blanks, a unit with code 0 ends the text.
    if constexpr (sizeof(Unit) == 1) {
        if (const void* zero = std::memchr(s + i, 0, length - i))
            length = size_t(static_cast<const Unit*>(zero) - s);
    } else {
        for (size_t j = i; j < length; j++) {
            if (s[j] == 0) {
                length = j;
                break;
            }
        }
    }
    bool negative = false;
    if (s[i] == '-' || s[i] == '+') {
        negative = s[i] == '-';
        i++;
    }
    const size_t mantissaStart = i;
    size_t digitCount = 0;
    // The first 19 significant digits as an integer, with the power of ten
    // that scales them: enough for most texts, which then skip the reread
    // below (exact: no non-zero digit was left out).
    uint64_t fastMantissa = 0;
    int fastDigits = 0;
    int64_t fastScale = 0;
    bool fastExact = true;
    while (i < length && s[i] == '0') {
        i++;
        digitCount++;
    }
    while (takeEightDigits(s, length, i, fastMantissa, fastDigits))
        digitCount += 8;
    while (i < length && isDigit(s[i])) {
        if (fastDigits < 19) {
            fastMantissa = fastMantissa * 10 + uint64_t(s[i] - '0');
            fastDigits++;
        } else {
            fastScale++;
            fastExact &= s[i] == '0';
        }
        i++;
        digitCount++;
    }
    if (i < length && s[i] == '.') {
        i++;
        if (fastDigits == 0) {
            while (i < length && s[i] == '0') {
                i++;
                digitCount++;
                fastScale--;
            }
        }
        while (takeEightDigits(s, length, i, fastMantissa, fastDigits)) {
            digitCount += 8;
            fastScale -= 8;
        }
        while (i < length && isDigit(s[i])) {
            if (fastDigits < 19) {
                fastMantissa = fastMantissa * 10 + uint64_t(s[i] - '0');
                fastDigits++;
                fastScale--;
            } else {
                fastExact &= s[i] == '0';
            }
            i++;
            digitCount++;
        }
    }
    const size_t mantissaEnd = i;

    if (digitCount == 0) {
        i = mantissaStart;
        if (!matchesInfinity(s, length, i)) return false;
        i += 8;
        // "Infinity" ends the text or is followed by white space; in strict
        // mode only white space may follow.
        if (i < length && !isNumberWhitespace(s[i])) return false;
        if (strict && skipBlanks(s, length, i) != length) return false;
        out = negative ? -HUGE_VAL : HUGE_VAL;
        return true;
    }

    // Exponent digits saturate: anything beyond a billion is infinity or
    // zero whatever the mantissa, and 32-bit accumulation would wrap.
    constexpr int64_t kExponentCap = 1000000000;
    int64_t exponentPart = 0;
    if (i < length && (s[i] == 'e' || s[i] == 'E')) {
        size_t j = i + 1;
        if (j == length) {
            i = j;  // "e" at the very end: no exponent
        } else {
            bool exponentNegative = false;
            bool signed_ = s[j] == '+' || s[j] == '-';
            if (signed_) {
                exponentNegative = s[j] == '-';
                j++;
            }
            if (j == length) {
                if (exponentNegative) return false;  // "e-" at the very end
                i = j;                               // "e+" at the very end
            } else if (isDigit(s[j])) {
                while (j < length && isDigit(s[j])) {
                    if (exponentPart < kExponentCap) exponentPart = exponentPart * 10 + (s[j] - '0');
                    j++;
                }
                if (exponentNegative) exponentPart = -exponentPart;
                i = j;
            }
            // Otherwise the number ends before the "e".
        }
    }
    if (strict && skipBlanks(s, length, i) != length) return false;

    if (stopAtNumberEnd && fastExact) {
        if (fastMantissa == 0) {
            out = negative ? -0.0 : 0.0;
            return true;
        }
        uint64_t bits;
        if (fastDecimalToBits(fastMantissa, exponentPart + fastScale, bits)) {
            out = bitsDouble(bits | (uint64_t(negative) << 63));
            return true;
        }
    } else if (stopAtNumberEnd) {
        // More than 19 significant digits, some of those left out not zero:
        // the value lies strictly between the first 19 as an integer and
        // that integer plus one (each times the same power of ten). Rounding
        // keeps order, so where both ends round to the same double so does
        // the value, and the exact path is not needed.
        uint64_t low, high;
        if (fastDecimalToBits(fastMantissa, exponentPart + fastScale, low) &&
            fastDecimalToBits(fastMantissa + 1, exponentPart + fastScale, high) && low == high) {
            out = bitsDouble(low | (uint64_t(negative) << 63));
            return true;
        }
    }

    // Reread the mantissa, keeping its significant digits.
    DecimalDigits d;
    int64_t fractionDigits = 0;
    int64_t dropped = 0;
    bool inFraction = false;
    bool sticky = false;
    size_t end = stopAtNumberEnd ? mantissaEnd : length;
    for (size_t j = mantissaStart; j < end; j++) {
        Unit c = s[j];
        if (c == '.') {
            inFraction = true;
            fractionDigits = 0;
            continue;
        }
        if (!isDigit(c)) break;
        int digit = c - '0';
        if (inFraction) fractionDigits++;
        if (d.count == 0 && digit == 0) continue;
        if (d.count < kMaxSignificantDigits) {
            d.digits[d.count++] = static_cast<uint8_t>(digit);
        } else {
            dropped++;
            sticky |= digit != 0;
        }
    }
    int64_t exponent = exponentPart - fractionDigits + dropped;
    if (sticky) {
        d.digits[d.count++] = 1;
        exponent--;
    } else {
        while (d.count > 0 && d.digits[d.count - 1] == 0) {
            d.count--;
            exponent++;
        }
    }
    // Far outside the double range either way; keeps the arithmetic small.
    if (exponent > 100000) exponent = 100000;
    if (exponent < -100000) exponent = -100000;
    d.exponent = exponent;
    double value = decimalToDouble(d);
    out = negative ? -value : value;
    return true;
}

template <typename Unit>
double parseIntegerUnits(const Unit* s, size_t length, int radix, bool strict) {
    size_t i = skipBlanks(s, length, 0);
    bool negative = false;
    if (i < length && (s[i] == '-' || s[i] == '+')) {
        negative = s[i] == '-';
        i++;
    }
    if (length - i >= 2 && s[i] == '0' && (s[i + 1] == 'x' || s[i + 1] == 'X') && (radix == 0 || radix == 16)) {
        i += 2;
        radix = 16;
    } else if (radix == 0) {
        radix = 10;
    }
    if (radix < 2 || radix > 36) return canonicalNaN();
    const size_t start = i;
    double value = 0;
    while (i < length) {
        int digit = digitValue(s[i]);
        if (digit >= radix) break;
        value = std::fma(value, radix, digit);
        i++;
    }
    if (i == start) return canonicalNaN();
    if (strict && skipBlanks(s, length, i) != length) return canonicalNaN();

    if (value >= 9007199254740992.0 && (radix & (radix - 1)) == 0) {
        // Power-of-two radixes: exact bits, rounded once to nearest even.
        int bitsPerDigit = __builtin_ctz(static_cast<unsigned>(radix));
        size_t j = start;
        while (j < i && s[j] == '0') j++;
        uint64_t accumulated = 0;
        int accumulatedBits = 0;
        int64_t extraBits = 0;
        bool sticky = false;
        for (; j < i; j++) {
            int digit = digitValue(s[j]);
            if (accumulatedBits <= 64 - bitsPerDigit) {
                accumulated = (accumulated << bitsPerDigit) | static_cast<uint64_t>(digit);
                accumulatedBits = accumulated ? 64 - __builtin_clzll(accumulated) : 0;
            } else {
                sticky |= digit != 0;
                extraBits += bitsPerDigit;
            }
        }
        if (extraBits > 2000) extraBits = 2000;  // infinity already
        int drop = accumulatedBits - 53;
        double result;
        if (drop <= 0) {
            result = std::ldexp(static_cast<double>(accumulated), static_cast<int>(extraBits));
        } else {
            uint64_t m = accumulated >> drop;
            uint64_t rest = accumulated & ((uint64_t(1) << drop) - 1);
            uint64_t half = uint64_t(1) << (drop - 1);
            if (rest > half || (rest == half && (sticky || (m & 1)))) m++;
            result = std::ldexp(static_cast<double>(m), static_cast<int>(drop + extraBits));
        }
        value = result;
    }
    return negative ? -value : value;
}

}  // namespace

double canonicalNaN() { return bitsDouble(0x7FFFFFFFE0000000ull); }

bool isNumberWhitespace(uint32_t c) {
    if (c <= 0x20) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x2000) return false;
    return c <= 0x200B || c == 0x2028 || c == 0x2029 || c == 0x205F || c == 0x3000;
}

size_t skipWhitespace(TextSpan text, size_t start) {
    size_t i = start;
    while (i < text.length && isNumberWhitespace(text.at(i))) i++;
    return i;
}

bool parseDecimalNarrow(const uint8_t* units, size_t length, double& out, ParseExtent extent, MantissaEnd mantissa) {
    const bool stopAtNumberEnd = mantissa == MantissaEnd::AtNumberEnd;
    if (stopAtNumberEnd && (length >= 8 ? parsePlainDecimal(LongText(units, length), length, out)
                                        : length != 0 && parsePlainDecimal(ShortText(units, length), length, out)))
        return true;
    return parseDecimalUnits(units, length, out, extent == ParseExtent::WholeText, stopAtNumberEnd);
}

bool parseDecimalWide(const char16_t* units, size_t length, double& out, ParseExtent extent, MantissaEnd mantissa) {
    return parseDecimalUnits(units, length, out, extent == ParseExtent::WholeText,
                             mantissa == MantissaEnd::AtNumberEnd);
}

double parseInteger(TextSpan text, int radix, ParseExtent extent) {
    bool strict = extent == ParseExtent::WholeText;
    if (text.wide) return parseIntegerUnits(static_cast<const char16_t*>(text.units), text.length, radix, strict);
    return parseIntegerUnits(static_cast<const uint8_t*>(text.units), text.length, radix, strict);
}

double toNumber(TextSpan text) {
    if (text.length == 0) return 0;
    double value;
    if (parseDecimal(text, value, ParseExtent::WholeText)) return value;
    return parseInteger(text, 0, ParseExtent::WholeText);
}

}  // namespace tuvo
