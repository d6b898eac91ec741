/*
 * Converts numbers to text and back, and tells which bytes lead a two-byte character in the
 * system's encoding. Both public number formatters run formatLegacyNumberInto, which scales the
 * value to one leading digit and peels off 15 decimal digits; parseLegacyDecimal goes the other
 * way, summing each digit times its power of ten. Both directions share scaleByPowerOf10. The
 * encoding is asked for once and cached in gSystemEncoding, the only state kept between calls.
 */
#include "player/base/LegacyNumberFormat.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/PlatformText.h"

namespace tuvo {

namespace {

// A sign, a guard digit, 15 digits, a point, "e", a sign and three digits,
// with room to spare.
constexpr size_t kBufferSize = 40;

// Writes the terminated text of x to `out`, which needs kBufferSize bytes, and returns its length.
// Negative zero takes the integer path and prints "0".
int32_t formatLegacyNumberInto(char* out, double x) {
    if (std::isnan(x)) {
        std::strcpy(out, "NaN");
        return 3;
    }
    if (std::isinf(x)) {
        std::strcpy(out, x > 0 ? "Infinity" : "-Infinity");
        return x > 0 ? 8 : 9;
    }
    // Integers of the 32-bit range print exactly; the 32-bit minimum takes
    // the general path (which prints it the same way).
    if (x > double(INT32_MIN) && x <= double(INT32_MAX) && std::nearbyint(x) == x) {
        OwnedCString text(formatIntegerRadix(int64_t(x), 10));
        std::strcpy(out, text.get());
        return int32_t(std::strlen(out));
    }
    int32_t n = 0;
    if (x < 0) {
        out[n++] = '-';
        x = -x;
    }
    // p marks the first place after the sign; rounding, trimming and guard removal stop there.
    const int32_t p = n;
    int e = 0;
    std::frexp(x, &e);
    // The binary exponent times log10(2) gives a first guess of the decimal exponent k, corrected
    // below until 1 <= m < 10. For 9.5 the guess is 1 and m is 0.95, so k drops to 0 and m becomes
    // 9.5.
    double estimate = (e - 1) * 0.301029995663981;
    int32_t k = int32_t(estimate + (estimate < 0 ? -0.5 : 0.5));
    double m = scaleByPowerOf10(-k, x);
    if (std::floor(m) == 0) {
        --k;
        m = scaleByPowerOf10(-k, x);
    }
    if (m >= 10) {
        ++k;
        m = scaleByPowerOf10(-k, x);
    }
    auto nextDigit = [&]() {
        double d = std::floor(m);
        // Caps the digit at 9, so that an m rounded up to 10 cannot yield a character past '9'.
        if (d > 9)
            d = 9;
        m = (m - d) * 10;
        return char('0' + int(d));
    };
    bool exponent = false;
    if (k >= -5 && k <= -1) {
        // The first '0' is a guard for a rounding carry, the second the digit before the point.
        // With k = -3, two more zeros follow the point, as in 0.00123.
        out[n++] = '0';
        out[n++] = '0';
        out[n++] = '.';
        for (int32_t i = 0; i < -1 - k; ++i)
            out[n++] = '0';
        for (int i = 0; i < 15; ++i)
            out[n++] = nextDigit();
    } else if (k >= 0 && k <= 14) {
        // The guard digit takes a carry out of the top digit and is dropped at the end if unused.
        // 1234.5 has k = 3 and is built as "01234.50000000000".
        out[n++] = '0';
        char first = nextDigit();
        if (first != '0')
            out[n++] = first;
        for (int32_t i = 0; i < k; ++i)
            out[n++] = nextDigit();
        out[n++] = '.';
        for (int32_t i = k + 1; i < 15; ++i)
            out[n++] = nextDigit();
    } else if (k < -5) {
        exponent = true;
        out[n++] = '0';
        char first = nextDigit();
        if (first != '0')
            out[n++] = first;
        out[n++] = '.';
        for (int i = 0; i < 14; ++i)
            out[n++] = nextDigit();
    } else {
        exponent = true;
        out[n++] = nextDigit();
        out[n++] = '.';
        for (int i = 0; i < 14; ++i)
            out[n++] = nextDigit();
    }
    // Round at the 15th digit, carrying over nines and past the point.
    if (std::floor(m) >= 5) {
        // After 15 digits m holds the 16th. The carry turns nines to 0 and skips the point:
        // 0.9999999999999999 goes from "00.999999999999999" to "01.000000000000000" and prints
        // "1".
        for (int32_t i = n - 1; i >= p; --i) {
            if (out[i] < '0' || out[i] > '9')
                continue;
            if (out[i] == '9') {
                out[i] = '0';
                continue;
            }
            ++out[i];
            break;
        }
    }
    // The point is still in place, so only zeros of the fraction go; those of the integer part
    // stay.
    while (n > p && out[n - 1] == '0')
        --n;
    if (n > p && out[n - 1] == '.')
        --n;
    if (exponent) {
        bool allZero = true;
        for (int32_t i = p; i < n; ++i)
            if (out[i] >= '1' && out[i] <= '9')
                allZero = false;
        // For large exponents there is no guard digit, so a carry through all nines leaves only
        // zeros: 9.999999999999999e20 becomes "1e+21" here.
        if (allZero) {
            n = p;
            out[n++] = '1';
            ++k;
        }
        out[n++] = 'e';
        if (k > 0)
            out[n++] = '+';
        char digits[16];
        int32_t d = 0;
        int32_t v = k < 0 ? -k : k;
        do {
            digits[d++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (k < 0)
            out[n++] = '-';
        while (d)
            out[n++] = digits[--d];
    }
    out[n] = 0;
    if (out[p] == '0' && out[p + 1] != '.') {
        // Moves n - p bytes, which includes the terminator.
        std::memmove(out + p, out + p + 1, size_t(n - p));
        --n;
    }
    return n;
}

// Returns false without writing `out` when there is no digit. Text after the digits fails in
// strict form, even a space; otherwise it is ignored, so "12px" gives 12.
template <class Char>
bool parseIntegerRadixImpl(const Char* text, int32_t* out, int32_t radix, bool strict) {
    if (!text || radix < 2 || radix > 36)
        return false;
    while (*text == '\t' || *text == '\n' || *text == '\r' || *text == ' ')
        ++text;
    bool negative = false;
    if (*text == '+' || *text == '-') {
        negative = *text == '-';
        ++text;
    }
    if (!*text)
        return false;
    uint32_t v = 0;
    int32_t digits = 0;
    for (;; ++text) {
        int32_t d = *text < 128 ? digitValue36(int32_t(*text)) : -1;
        if (d < 0 || d >= radix)
            break;
        // Unsigned arithmetic wraps modulo 2^32 instead of failing: decimal "4294967297" gives 1.
        v = v * uint32_t(radix) + uint32_t(d);
        ++digits;
    }
    if (*text) {
        if (strict || digits == 0)
            return false;
    }
    if (out)
        *out = int32_t(negative ? 0u - v : v);
    return true;
}

std::atomic<int32_t> gSystemEncoding{-1};

}  // namespace

char* formatLegacyNumber(double x) {
    char buffer[kBufferSize];
    int32_t n = formatLegacyNumberInto(buffer, x);
    return copyBytesToCString(buffer, size_t(n));
}

// Writes n + 1 units, terminator included, without a bounds check; `mode` and `precision` have no
// effect.
int32_t formatLegacyNumberUtf16(char16_t* buffer, int32_t mode, int32_t precision, double x) {
    (void)mode;
    (void)precision;
    char text[kBufferSize];
    int32_t n = formatLegacyNumberInto(text, x);
    for (int32_t i = 0; i <= n; ++i)
        buffer[i] = char16_t(uint8_t(text[i]));
    return n;
}

char* formatIntegerRadix(int64_t value, int32_t radix) {
    if (radix < 2 || radix > 36)
        return nullptr;
    // Radix 2 needs the most room: 64 digits and a sign.
    char digits[72];
    int n = 0;
    // Negating as unsigned also covers the 64-bit minimum, whose magnitude has no signed form.
    uint64_t u = value < 0 ? uint64_t(0) - uint64_t(value) : uint64_t(value);
    do {
        uint32_t d = uint32_t(u % uint64_t(radix));
        digits[n++] = char(d < 10 ? '0' + d : 'a' + d - 10);
        u /= uint64_t(radix);
    } while (u);
    if (value < 0)
        digits[n++] = '-';
    char out[72];
    for (int i = 0; i < n; ++i)
        out[i] = digits[n - 1 - i];
    return copyBytesToCString(out, size_t(n));
}

bool formatIntegerRadixUtf16(int32_t value, char16_t* buffer, int32_t radix) {
    OwnedCString text(formatIntegerRadix(value, radix));
    if (!text)
        return false;
    size_t i = 0;
    for (; text.get()[i]; ++i)
        buffer[i] = char16_t(uint8_t(text.get()[i]));
    buffer[i] = 0;
    return true;
}

// Returns x times 10 to the k by repeated squaring: k = 13 applies 10, 10^4 and 10^8. A negative k
// divides, since small powers of ten are exact in a double and their reciprocals are not.
double scaleByPowerOf10(int32_t k, double x) {
    double power = 10;
    uint32_t bits = k < 0 ? 0u - uint32_t(k) : uint32_t(k);
    while (bits) {
        if (bits & 1)
            x = k < 0 ? x / power : x * power;
        power *= power;
        bits >>= 1;
    }
    return x;
}

bool parseIntegerRadix(const char* text, int32_t* out, int32_t radix, NumberText form) {
    return parseIntegerRadixImpl(text, out, radix, form == NumberText::Strict);
}

bool parseIntegerRadixUtf16(const char16_t* text, int32_t* out, int32_t radix, NumberText form) {
    return parseIntegerRadixImpl(text, out, radix, form == NumberText::Strict);
}

// Digits on either side of the point suffice, so "5." and ".5" both parse but "." fails. An "e"
// with no digits counts as exponent 0, even in strict form.
bool parseLegacyDecimal(const char* text, double* out, NumberText form) {
    bool strict = form == NumberText::Strict;
    if (!text)
        return false;
    bool negative = false;
    const char* p = takeLegacySign(skipLegacyWhitespace(text), &negative);
    const char* intStart = p;
    while (*p >= '0' && *p <= '9')
        ++p;
    const char* intEnd = p;
    const char* fracStart = p;
    const char* fracEnd = p;
    if (*p == '.') {
        fracStart = ++p;
        while (*p >= '0' && *p <= '9')
            ++p;
        fracEnd = p;
    }
    if (intEnd == intStart && fracEnd == fracStart)
        return false;
    int32_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        ++p;
        bool expNegative = false;
        if (*p == '+' || *p == '-')
            expNegative = *p++ == '-';
        int64_t v = 0;
        while (*p >= '0' && *p <= '9') {
            // Stops the exponent growing past six digits, so it cannot overflow, while the
            // remaining digits are still consumed.
            if (v < 100000)
                v = v * 10 + (*p - '0');
            ++p;
        }
        exponent = int32_t(expNegative ? -v : v);
    }
    if (strict && *p)
        return false;
    // Power of ten of the first digit; it falls by one per digit, straight across the point.
    // "12.5e2" starts at 3 and sums 1000 + 200 + 50.
    int32_t power = int32_t(intEnd - intStart) - 1 + exponent;
    double sum = 0;
    for (const char* d = intStart; d < intEnd; ++d, --power)
        sum += scaleByPowerOf10(power, double(*d - '0'));
    for (const char* d = fracStart; d < fracEnd; ++d, --power)
        sum += scaleByPowerOf10(power, double(*d - '0'));
    if (out)
        *out = negative ? -sum : sum;
    return true;
}

const char* skipLegacyWhitespace(const char* text) {
    if (!text)
        return nullptr;
    while (*text == '\t' || *text == '\n' || *text == '\r' || *text == ' ')
        ++text;
    return text;
}

// Takes at most one sign, and sets `negative` even when the text is null.
const char* takeLegacySign(const char* text, bool* negative) {
    if (negative)
        *negative = false;
    if (!text)
        return nullptr;
    if (*text == '+' || *text == '-') {
        if (negative)
            *negative = *text == '-';
        ++text;
    }
    return text;
}

int32_t digitValue36(int32_t c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return -1;
}

int32_t hexDigitValue(int32_t c) {
    int32_t v = digitValue36(c);
    // Letters past 'f' give 16 or more and become -1; a -1 passes through.
    return v < 16 ? v : -1;
}

bool systemUsesDoubleByteText() {
    // Threads may race to fill the cache; each stores the answer it got, and no other data depends
    // on the store, so relaxed order is enough.
    int32_t e = gSystemEncoding.load(std::memory_order_relaxed);
    if (e < 0) {
        e = systemTextEncoding();
        gSystemEncoding.store(e, std::memory_order_relaxed);
    }
    return e == 1 || e == 2 || e == 3 || e == 25;
}

// The encodings named here must match the list in systemUsesDoubleByteText, which is tested first.
// Under encoding 1, bytes 0xA0 to 0xDF stand alone.
bool leadByteRangeFor(uint8_t byte, int32_t encoding) {
    switch (encoding) {
    case 1:
        return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC);
    case 2:
        return byte >= 0xA1 && byte <= 0xF9;
    case 3:
    case 25:
        return byte >= 0xA1 && byte <= 0xFE;
    default:
        return false;
    }
}

bool isDoubleByteLeadByte(uint8_t byte) {
    // This call also fills gSystemEncoding, so it must come before the load below.
    if (!systemUsesDoubleByteText())
        return false;
    return leadByteRangeFor(byte, gSystemEncoding.load(std::memory_order_relaxed));
}

}  // namespace tuvo
