#include "vm/core/NumberToText.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vm/core/BigInteger.h"
#include "vm/core/DigitGenerator.h"

namespace tuvo {

namespace {

const char kDigitChars[] = "0123456789abcdefghijklmnopqrstuvwxyz";

// Appends to a fixed buffer; running past it is a broken invariant of the
// layouts (their lengths are bounded by the legal digit ranges), so it stops
// the process instead of writing on.
class TextOut {
public:
    TextOut(char* out, int capacity) : out_(out), capacity_(capacity) {}
    void put(char c) {
        if (length_ + 1 >= capacity_) fail();
        out_[length_++] = c;
    }
    void put(const char* text) {
        while (*text) put(*text++);
    }
    void repeat(char c, int count) {
        for (int i = 0; i < count; i++) put(c);
    }
    void putInt(int value) {
        char buffer[kIntTextCapacity];
        int length = kIntTextCapacity;
        const char* digits = intToDigits(value, buffer, length, 10, IntegerSign::Signed);
        for (int i = 0; i < length; i++) put(digits[i]);
    }
    int finish() {
        out_[length_] = 0;
        return length_;
    }

private:
    [[noreturn]] static void fail() {
        std::fputs("tuvo: number text exceeds its buffer\n", stderr);
        std::abort();
    }
    char* out_;
    int capacity_;
    int length_ = 0;
};

// Decimal digits of one conversion, as values 0 to 9.
constexpr int kMaxDigits = 360;

void putExponent(TextOut& out, int exponent) {
    out.put('e');
    if (exponent >= 0) out.put('+');
    out.putInt(exponent);
}

int writeSpecial(double x, char* out) {
    TextOut text(out, kNumberTextCapacity);
    if (std::isnan(x)) {
        text.put("NaN");
    } else {
        text.put(x < 0 ? "-Infinity" : "Infinity");
    }
    return text.finish();
}

// Zero in the precision layouts: as many zeros as the layout asks for.
int writeZero(int mode, int n, char* out) {
    TextOut text(out, kNumberTextCapacity);
    text.put('0');
    int decimals = mode == kDoublePrecision ? n - 1 : n;
    if (decimals > 0) {
        text.put('.');
        text.repeat('0', decimals);
    }
    if (mode == kDoubleExponential) text.put("e+0");
    return text.finish();
}

// Drops the zeros that end a decimal significand, raising its exponent:
// eight at a time, then at most one step each of four, two and one.
inline void dropTrailingZeros(uint64_t& d, int& e) {
    if (d % 10 != 0) return;
    while (d % 100000000 == 0) {
        d /= 100000000;
        e += 8;
    }
    if (d % 10000 == 0) {
        d /= 10000;
        e += 4;
    }
    if (d % 100 == 0) {
        d /= 100;
        e += 2;
    }
    if (d % 10 == 0) {
        d /= 10;
        e += 1;
    }
}

constexpr uint64_t kPowersOfTen64[] = {1ULL,
                                       10ULL,
                                       100ULL,
                                       1000ULL,
                                       10000ULL,
                                       100000ULL,
                                       1000000ULL,
                                       10000000ULL,
                                       100000000ULL,
                                       1000000000ULL,
                                       10000000000ULL,
                                       100000000000ULL,
                                       1000000000000ULL,
                                       10000000000000ULL,
                                       100000000000000ULL,
                                       1000000000000000ULL,
                                       10000000000000000ULL,
                                       100000000000000000ULL,
                                       1000000000000000000ULL,
                                       10000000000000000000ULL};

// The eight decimal digits of v (below 10^8, leading zeros kept) into p, by
// lanes of one 64-bit word: two of 32 bits (v / 10^4, v % 10^4), then four
// of 16 (a hundredth each), then eight bytes (a tenth each); the quotients
// come from products by rounded-up reciprocals, exact for these ranges
// (x * 10486 >> 20 is x / 100 below 10^4, x * 103 >> 10 is x / 10 below 100)
// and narrow enough that no lane carries into the next.
inline void putEightDigits(char* p, uint32_t v) {
    uint64_t y = (v / 10000) | (static_cast<uint64_t>(v % 10000) << 32);
    const uint64_t hundreds = ((y * 10486) >> 20) & 0x0000007F0000007FULL;
    y = hundreds | ((y - 100 * hundreds) << 16);
    const uint64_t tens = ((y * 103) >> 10) & 0x000F000F000F000FULL;
    y = tens | ((y - 10 * tens) << 8);
    y += 0x3030303030303030ULL;
    // Byte order: the first digit is the lowest byte.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "digit lanes are laid out little-endian");
    std::memcpy(p, &y, 8);
}

// The decimal digits of d (non-zero, below 10^18) as characters in buffer
// (at least 24 bytes); returns the first and sets count.
inline const char* putDecimal(uint64_t d, char* buffer, int& count) {
    count = ((64 - __builtin_clzll(d)) * 1233 >> 12) + 1;
    if (d < kPowersOfTen64[count - 1]) count--;
    const uint64_t high = d / 10000000000000000ULL;
    const uint64_t rest = d % 10000000000000000ULL;
    if (count > 16) putEightDigits(buffer, static_cast<uint32_t>(high));
    putEightDigits(buffer + 8, static_cast<uint32_t>(rest / 100000000));
    putEightDigits(buffer + 16, static_cast<uint32_t>(rest % 100000000));
    return buffer + 24 - count;
}

// The shortest digits as characters: the fixed-product path when it
// applies, else the big-integer generator (the same digits either way).
// Writes them into buffer (kMaxDigits) and returns the first; at least 32
// bytes from there are readable.
const char* collectShortest(double magnitude, char* buffer, int* count, int* k) {
    uint64_t significand;
    int exponent;
    if (DigitGenerator::shortestDecimal(magnitude, &significand, &exponent)) {
        dropTrailingZeros(significand, exponent);
        const char* first = putDecimal(significand, buffer, *count);
        *k = *count + exponent;
        return first;
    }
    DigitGenerator generator;
    *k = generator.start(DigitGenerator::Digits::Shortest, 0, magnitude);
    int n = 0;
    for (int d; (d = generator.nextDigit()) >= 0;) {
        if (n == kMaxDigits) break;
        buffer[n++] = static_cast<char>('0' + d);
    }
    while (n > 1 && buffer[n - 1] == '0') n--;
    *count = n;
    return buffer;
}

// Copies count digit characters; returns the end. Runs of up to 32 (all
// but the longest big-integer digit strings) copy a fixed 32 bytes: the
// digits start within the first 24 bytes of a buffer of kMaxDigits, and the
// layouts place such a run within the first 30 bytes of out, whose capacity
// covers the excess (it is written over or lies past the terminating NUL).
inline char* putDigits(char* p, const char* digits, int count) {
    if (count <= 32) {
        std::memcpy(p, digits, 32);
    } else {
        std::memcpy(p, digits, static_cast<size_t>(count));
    }
    return p + count;
}

// The default layout, written straight into out: every form's length is
// bounded by the digit count (at most kMaxDigits) plus 30.
static_assert(kMaxDigits + 30 <= kNumberTextCapacity, "the default layout fits the buffer");
static_assert(30 + 32 <= kNumberTextCapacity && kMaxDigits >= 24 + 32, "short digit runs copy 32 bytes");

int writeShortest(bool negative, int n, double magnitude, char* out) {
    char buffer[kMaxDigits];
    int k, count;
    const char* digits = collectShortest(magnitude, buffer, &count, &k);

    char* p = out;
    if (negative) *p++ = '-';
    if (k >= 1 && k <= 21) {
        if (count <= k) {
            p = putDigits(p, digits, count);
            std::memset(p, '0', static_cast<size_t>(k - count));
            p += k - count;
        } else {
            p = putDigits(p, digits, k);
            *p++ = '.';
            p = putDigits(p, digits + k, count - k);
        }
    } else if (k <= 0 && k >= -5) {
        *p++ = '0';
        *p++ = '.';
        std::memset(p, '0', static_cast<size_t>(-k));
        p += -k;
        p = putDigits(p, digits, count);
    } else {
        // Large values keep at most n significant digits, cut without
        // rounding; small ones keep them all.
        int shown = (k > 21 && count > n && n >= 1) ? n : count;
        *p++ = digits[0];
        if (shown > 1) {
            *p++ = '.';
            p = putDigits(p, digits + 1, shown - 1);
        }
        // The exponent: at most three digits (|k - 1| <= 324).
        int exponent = k - 1;
        *p++ = 'e';
        *p++ = exponent < 0 ? '-' : '+';
        unsigned magnitudeOfExponent = static_cast<unsigned>(exponent < 0 ? -exponent : exponent);
        if (magnitudeOfExponent >= 100) {
            *p++ = static_cast<char>('0' + magnitudeOfExponent / 100);
            magnitudeOfExponent %= 100;
            *p++ = static_cast<char>('0' + magnitudeOfExponent / 10);
        } else if (magnitudeOfExponent >= 10) {
            *p++ = static_cast<char>('0' + magnitudeOfExponent / 10);
        }
        *p++ = static_cast<char>('0' + magnitudeOfExponent % 10);
    }
    *p = 0;
    return static_cast<int>(p - out);
}

int writePrecise(int mode, int n, bool negative, double magnitude, char* out, bool legacyFixedPoint) {
    // Exact digits, rounded once below. (The precision-mode digits are not
    // enough: their last digit is itself rounded, so rounding again on it
    // would turn 0.15, stored as 0.1499..., into 2e-1 with no decimals.)
    DigitGenerator generator;
    int k = generator.startExact(magnitude);
    const int kBefore = k;

    int count = mode == kDoubleFixed ? k + n : mode == kDoublePrecision ? n : n + 1;
    if (count >= kMaxDigits) count = kMaxDigits - 1;
    int digits[kMaxDigits];
    auto pull = [&generator]() {
        int d = generator.nextDigit();
        return d < 0 ? 0 : d;
    };
    for (int i = 0; i < count; i++) digits[i] = pull();
    // One more digit decides the rounding, half up: a 5 followed by zeros is
    // an exact tie, which goes up; a 5 followed by anything is above half.
    // With count < 0 the value lies below half a unit of the last decimal
    // place and rounds to zero.
    bool roundUp = count >= 0 && pull() >= 5;
    if (roundUp) {
        int i = count - 1;
        while (i >= 0 && digits[i] == 9) digits[i--] = 0;
        if (i >= 0) {
            digits[i]++;
        } else {
            // The carry left the digits: 0.99.. x 10^k became 0.1 x 10^(k+1).
            k++;
            if (mode == kDoubleFixed) {
                count++;
                if (count >= kMaxDigits) count = kMaxDigits - 1;
            }
            digits[0] = 1;
            for (int j = 1; j < count; j++) digits[j] = 0;
            if (count <= 0) count = 1;
        }
    }
    auto digitAt = [&](int i) { return static_cast<char>('0' + (i >= 0 && i < count ? digits[i] : 0)); };

    TextOut text(out, kNumberTextCapacity);
    if (negative) text.put('-');
    if (mode == kDoubleExponential || (mode == kDoublePrecision && kBefore > n)) {
        int shown = mode == kDoubleExponential ? n + 1 : n;
        text.put(digitAt(0));
        if (shown > 1) {
            text.put('.');
            for (int i = 1; i < shown; i++) text.put(digitAt(i));
        }
        putExponent(text, k - 1);
    } else if (mode == kDoubleFixed) {
        if (k >= 1) {
            for (int i = 0; i < k; i++) text.put(digitAt(i));
        } else {
            text.put('0');
        }
        if (n > 0) {
            text.put('.');
            // Decimal j (from 1) is digit k + j - 1; negative indices are the
            // leading zeros of a value below 1.
            for (int j = 1; j <= n; j++) text.put(digitAt(k + j - 1));
        } else if (legacyFixedPoint && kBefore < 1) {
            text.put('.');
        }
    } else if (k >= 1) {
        // Precision, fixed form. A carry that added an integer digit keeps
        // the integer digits (9.6 with 1 digit gives 10).
        for (int i = 0; i < k; i++) text.put(digitAt(i));
        if (count > k) {
            text.put('.');
            for (int i = k; i < count; i++) text.put(digitAt(i));
        }
    } else {
        text.put("0.");
        text.repeat('0', -k);
        for (int i = 0; i < count; i++) text.put(digitAt(i));
    }
    return text.finish();
}

}  // namespace

char* intToDigits(int64_t value, char* buffer, int& length, int radix, IntegerSign sign) {
    bool isUnsigned = sign == IntegerSign::Unsigned;
    if (radix < 2 || radix > 36) return nullptr;
    char* end = buffer + length;
    char* p = end;
    bool negative = !isUnsigned && value < 0;
    // The magnitude of the most negative value fits the unsigned type.
    uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
    // Radix 10, by far the most common, divides by a constant (a multiplication).
    const auto base = static_cast<uint64_t>(radix);
    do {
        if (p == buffer) return nullptr;
        if (radix == 10) {
            *--p = static_cast<char>('0' + magnitude % 10);
            magnitude /= 10;
        } else {
            *--p = kDigitChars[magnitude % base];
            magnitude /= base;
        }
    } while (magnitude);
    if (negative) {
        if (p == buffer) return nullptr;
        *--p = '-';
    }
    length = static_cast<int>(end - p);
    return p;
}

namespace {

// "00" to "99": two decimal digits per division.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

int decimalLength(uint64_t m) {
    int n = 1;
    for (uint64_t bound = 10; n < 20 && m >= bound; bound *= 10)
        n++;
    return n;
}

}  // namespace

int writeDecimal(uint64_t magnitude, bool negative, char* out) {
    if (negative)
        *out = '-';
    int length = decimalLength(magnitude) + (negative ? 1 : 0);
    char* p = out + length;
    while (magnitude >= 100) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * (magnitude % 100), 2);
        magnitude /= 100;
    }
    if (magnitude >= 10) {
        p -= 2;
        std::memcpy(p, kDigitPairs + 2 * magnitude, 2);
    } else {
        *--p = static_cast<char>('0' + magnitude);
    }
    return length;
}

int int64ToString(int64_t value, int radix, IntegerSign sign, char* out) {
    if (radix == 10) {
        bool negative = sign == IntegerSign::Signed && value < 0;
        // The magnitude of the most negative value fits the unsigned type.
        uint64_t magnitude = negative ? uint64_t(0) - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
        int length = writeDecimal(magnitude, negative, out);
        out[length] = 0;
        return length;
    }
    char buffer[kIntTextCapacity];
    int length = kIntTextCapacity;
    const char* digits = intToDigits(value, buffer, length, radix, sign);
    if (!digits) length = 0;
    if (length) std::memcpy(out, digits, length);
    out[length] = 0;
    return length;
}

int int32ToString(int32_t value, IntegerSign sign, char* out) {
    int64_t wide = sign == IntegerSign::Unsigned ? static_cast<int64_t>(static_cast<uint32_t>(value)) : value;
    return int64ToString(wide, 10, IntegerSign::Signed, out);
}

int doubleToString(int mode, int digits, double x, char* out, FixedPointForm form) {
    bool legacyFixedPoint = form == FixedPointForm::Legacy;
    if (!std::isfinite(x)) return writeSpecial(x, out);
    bool ok = (mode == kDoubleShortest) || (mode == kDoubleFixed && digits >= 0 && digits <= 20) ||
              (mode == kDoublePrecision && digits >= 1 && digits <= 21) ||
              (mode == kDoubleExponential && digits >= 0 && digits <= 20);
    if (!ok) {
        std::fputs("tuvo: doubleToString digits out of range\n", stderr);
        std::abort();
    }
    if (mode == kDoubleShortest) {
        if (x >= -2147483648.0 && x <= 2147483647.0) {
            int32_t i = static_cast<int32_t>(x);
            if (static_cast<double>(i) == x && i != INT32_MIN) return int32ToString(i, IntegerSign::Signed, out);
        }
        return writeShortest(x < 0, digits, std::fabs(x), out);
    }
    if (x == 0) {
        int length = writeZero(mode, digits, out);
        if (legacyFixedPoint && mode == kDoubleFixed && digits == 0) {
            out[length++] = '.';
            out[length] = 0;
        }
        return length;
    }
    return writePrecise(mode, digits, x < 0, std::fabs(x), out, legacyFixedPoint);
}

int doubleToStringRadix(int radix, double x, char* out) {
    if (radix < 2 || radix > 36) {
        out[0] = 0;
        return -1;
    }
    if (!std::isfinite(x)) return writeSpecial(x, out);
    double magnitude = std::fabs(x);
    if (magnitude < 1) {
        out[0] = '0';
        out[1] = 0;
        return 1;
    }
    // Digits from the last, with exact integer division: a double division
    // goes wrong as soon as the value exceeds 2^53.
    char buffer[kRadixTextCapacity];
    char* end = buffer + kRadixTextCapacity;
    char* p = end;
    double whole = std::floor(magnitude);
    if (whole < 18446744073709551616.0) {
        uint64_t v = static_cast<uint64_t>(whole);
        do {
            *--p = kDigitChars[v % radix];
            v /= radix;
        } while (v);
    } else {
        BigInteger v;
        v.setDouble(whole);
        do {
            *--p = kDigitChars[v.divideBySmall(static_cast<uint32_t>(radix))];
        } while (!v.isZero());
    }
    if (x < 0) *--p = '-';
    int length = static_cast<int>(end - p);
    std::memcpy(out, p, length);
    out[length] = 0;
    return length;
}

int shortestDigits(double x, char* digits, int* decimalExponent) {
    char buffer[kMaxDigits];
    int count;
    const char* all = collectShortest(x, buffer, &count, decimalExponent);
    if (count > 32) count = 32;
    std::memcpy(digits, all, static_cast<size_t>(count));
    return count;
}

}  // namespace tuvo
