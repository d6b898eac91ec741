/*
 * Converts script strings to and from percent-escaped text, and puts the number parsers and value
 * tests behind the global functions. The four URI functions share two workers, encode and decode,
 * told apart by a UriPart and by the function name that goes into an error. escape and unescape
 * work on single UTF-16 units instead and raise no URIError. The string conversions first turn a
 * null argument into text, build their output in a std::u16string and leave through result, which
 * checks the size before it makes a script string. Nothing is kept between calls, since the
 * character sets and tables are constant.
 */
#include "vm/exec/GlobalFunctions.h"

#include "BuiltinClassNumbers.h"

#include <cmath>
#include <string>

#include "vm/core/String.h"
#include "vm/core/TextToNumber.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/Toplevel.h"

namespace tuvo::globals {

namespace {

// 128-bit ASCII sets: bit c is character c.
struct CharSet {
    uint64_t bits[2] = {0, 0};
    explicit constexpr CharSet(const char* chars) {
        // The upper bits of the character pick the word and the low six pick the bit: 'A' is 65,
        // so it sets bit 1 of word 1.
        for (; *chars; ++chars)
            bits[uint8_t(*chars) >> 6] |= uint64_t(1) << (uint8_t(*chars) & 63);
    }
    constexpr CharSet(const char* a, const char* b) : CharSet(a) {
        CharSet other(b);
        bits[0] |= other.bits[0];
        bits[1] |= other.bits[1];
    }
    // The range test comes first, because a unit of 128 or more would index past the two words.
    // Non-ASCII characters therefore count as outside the set and get escaped.
    bool has(uint32_t c) const { return c < 128 && (bits[c >> 6] >> (c & 63)) & 1; }
};

constexpr const char* kAlnum = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
const CharSet kUnreserved(kAlnum, "-_.!~*'()");
const CharSet kReserved(";/?:@&=+$,#");
// '%' is not in the set, so a percent sign in the input becomes %25 and unescape can bring it
// back.
const CharSet kEscapeSafe(kAlnum, "@*_+-./");
const char kHex[] = "0123456789ABCDEF";

// A null argument reads as "null".
String* argument(Toplevel* toplevel, String* s) { return s ? s : toplevel->core()->constant(VMCore::kStrNull); }

String* result(Toplevel* toplevel, const std::u16string& out) {
    // The text grows at most sixfold over its input; a result beyond the
    // longest string is a script-controlled size, not heap exhaustion.
    if (out.size() > size_t(String::kMaxLength) / 2)
        toplevel->raiseError(kErrorOutOfMemory);
    // The length is passed as a signed 32-bit value, so the size test has to come before this
    // narrowing.
    return toplevel->core()->newStringUTF16(out.data(), int32_t(out.size()));
}

void appendPercent(std::u16string& out, uint32_t byte) {
    out += u'%';
    out += char16_t(kHex[byte >> 4]);
    out += char16_t(kHex[byte & 15]);
}

// Takes both letter cases and returns -1 for anything but a hex digit. Callers test for that
// before they use a combined value.
int hexValue(uint32_t c) {
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Does not return, and encode and decode depend on that: after a failed check they have no return
// of their own.
[[noreturn]] void uriError(Toplevel* toplevel, const char* function) {
    toplevel->throwErrorOf(kClassURIError, kErrorInvalidUri, toplevel->core()->newStringLatin1(function));
}

// What a URI function treats as a whole: a complete URI keeps its reserved
// characters (they delimit its parts); a component escapes them too.
enum class UriPart : uint8_t { Whole, Component };

// Writes each character that may not stay as it is as the escapes of its UTF-8 bytes. U+20AC takes
// the three-byte branch and becomes %E2%82%AC.
String* encode(Toplevel* toplevel, String* input, UriPart part, const char* function) {
    String* s = argument(toplevel, input);
    int32_t n = s->length();
    std::u16string out;
    out.reserve(size_t(n));
    for (int32_t i = 0; i < n; ++i) {
        uint32_t u = s->charAt(i);
        if (kUnreserved.has(u) || (part == UriPart::Whole && kReserved.has(u))) {
            out += char16_t(u);
            continue;
        }
        uint32_t cp = u;
        // A low surrogate seen here has no high one before it, because a proper pair is consumed
        // together below.
        if (u >= 0xDC00 && u <= 0xDFFF)
            uriError(toplevel, function);
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= n)
                uriError(toplevel, function);
            uint32_t low = s->charAt(i + 1);
            if (low < 0xDC00 || low > 0xDFFF)
                uriError(toplevel, function);
            // Each half carries ten bits: D83D DE00 gives 0x3D * 0x400 + 0x200 + 0x10000 =
            // 0x1F600. The extra step of i then skips the low half.
            cp = (u - 0xD800) * 0x400 + (low - 0xDC00) + 0x10000;
            ++i;
        }
        if (cp < 0x80) {
            appendPercent(out, cp);
        } else if (cp < 0x800) {
            appendPercent(out, 0xC0 | (cp >> 6));
            appendPercent(out, 0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            appendPercent(out, 0xE0 | (cp >> 12));
            appendPercent(out, 0x80 | ((cp >> 6) & 0x3F));
            appendPercent(out, 0x80 | (cp & 0x3F));
        } else {
            appendPercent(out, 0xF0 | (cp >> 18));
            appendPercent(out, 0x80 | ((cp >> 12) & 0x3F));
            appendPercent(out, 0x80 | ((cp >> 6) & 0x3F));
            appendPercent(out, 0x80 | (cp & 0x3F));
        }
    }
    return result(toplevel, out);
}

// Copies units other than '%' unchanged. Each escape must begin a complete and valid UTF-8
// sequence, otherwise the whole call ends in a URIError.
String* decode(Toplevel* toplevel, String* input, UriPart part, const char* function) {
    String* s = argument(toplevel, input);
    int32_t n = s->length();
    ExecCore* core = toplevel->core();
    CompatibilityFlags* flags = core->currentCompatibilityFlags();
    // Without compatibility flags four-byte sequences are accepted. With them flag 15 decides, and
    // when it is clear a lead byte of F0 or above is an error.
    bool fourByte = !flags || flags->isSet(15);
    std::u16string out;
    out.reserve(size_t(n));
    // The byte of an escape at i ("%" and two digits), or -1.
    auto escapedByte = [&](int32_t i) -> int {
        if (i + 2 >= n || s->charAt(i) != '%')
            return -1;
        int hi = hexValue(s->charAt(i + 1));
        int lo = hexValue(s->charAt(i + 2));
        return hi < 0 || lo < 0 ? -1 : hi * 16 + lo;
    };
    for (int32_t i = 0; i < n; ++i) {
        uint32_t u = s->charAt(i);
        if (u != '%') {
            out += char16_t(u);
            continue;
        }
        int b = escapedByte(i);
        if (b < 0)
            uriError(toplevel, function);
        int32_t start = i;
        // Leaves i on the last digit of the escape: the loop's own step moves past it, and the
        // continuation bytes are looked for at i + 1.
        i += 2;
        if (b < 0x80) {
            // A reserved character stays escaped in a whole URI, or it would turn into a
            // delimiter. Copying the source keeps the case of its digits, so "%2f" stays "%2f".
            if (part == UriPart::Whole && kReserved.has(uint32_t(b))) {
                for (int32_t k = start; k <= i; ++k)
                    out += char16_t(s->charAt(k));
            } else {
                out += char16_t(b);
            }
            continue;
        }
        // The number of leading one bits is the length of the sequence: E2 is 1110 0010, which
        // gives 3.
        int length = 0;
        while (length < 8 && (b << length) & 0x80)
            ++length;
        // A single leading one bit marks a continuation byte, which cannot begin a sequence.
        if (length == 1 || length > 4 || (length == 4 && !fourByte))
            uriError(toplevel, function);
        // Keeps the payload bits of the lead byte. For E2 82 AC the mask 0x0F leaves 2, and the
        // next two bytes raise it to 0x82 and then 0x20AC.
        uint32_t cp = uint32_t(b) & (0xFF >> (length + 1));
        for (int k = 1; k < length; ++k) {
            int next = escapedByte(i + 1);
            if (next < 0 || (next & 0xC0) != 0x80)
                uriError(toplevel, function);
            cp = (cp << 6) | uint32_t(next & 0x3F);
            i += 3;
        }
        static const uint32_t kMinimum[5] = {0, 0, 0x80, 0x800, 0x10000};
        // Rejects overlong forms such as C0 80, whose value 0 is below the 0x80 that two bytes
        // must reach, as well as encoded surrogates and values beyond the Unicode range.
        if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            uriError(toplevel, function);
        if (cp >= 0x10000) {
            cp -= 0x10000;
            out += char16_t(0xD800 + (cp >> 10));
            out += char16_t(0xDC00 + (cp & 0x3FF));
        } else {
            out += char16_t(cp);
        }
    }
    return result(toplevel, out);
}

}  // namespace

String* encodeURI(Toplevel* toplevel, String* s) { return encode(toplevel, s, UriPart::Whole, "encodeURI"); }
String* encodeURIComponent(Toplevel* toplevel, String* s) {
    return encode(toplevel, s, UriPart::Component, "encodeURIComponent");
}
String* decodeURI(Toplevel* toplevel, String* s) { return decode(toplevel, s, UriPart::Whole, "decodeURI"); }
String* decodeURIComponent(Toplevel* toplevel, String* s) {
    return decode(toplevel, s, UriPart::Component, "decodeURIComponent");
}

// Works on one UTF-16 unit at a time, so a surrogate pair becomes two %u escapes and a lone
// surrogate is no error. E9 gives %E9 and 20AC gives %u20AC.
String* escape(Toplevel* toplevel, String* input) {
    String* s = argument(toplevel, input);
    std::u16string out;
    for (int32_t i = 0; i < s->length(); ++i) {
        uint32_t u = s->charAt(i);
        if (u > 0xFF) {
            out += u"%u";
            for (int shift = 12; shift >= 0; shift -= 4)
                out += char16_t(kHex[(u >> shift) & 15]);
        } else if (kEscapeSafe.has(u)) {
            out += char16_t(u);
        } else {
            appendPercent(out, u);
        }
    }
    return result(toplevel, out);
}

// A malformed escape is no error: its '%' is copied like any other character and scanning goes on
// with the next unit, so "%zz" comes back unchanged.
String* unescape(Toplevel* toplevel, String* input) {
    String* s = argument(toplevel, input);
    int32_t n = s->length();
    std::u16string out;
    for (int32_t i = 0; i < n; ++i) {
        uint32_t u = s->charAt(i);
        if (u == '%') {
            // The last of the four digits stands at i + 5, so that position must still lie inside
            // the string.
            if (i + 5 < n && s->charAt(i + 1) == 'u') {
                int v = 0;
                bool ok = true;
                for (int k = 2; k <= 5 && ok; ++k) {
                    int h = hexValue(s->charAt(i + k));
                    ok = h >= 0;
                    // A bad digit adds -1 here, but ok is then false and v goes unused.
                    v = v * 16 + h;
                }
                if (ok) {
                    out += char16_t(v);
                    i += 5;
                    continue;
                }
            } else if (i + 2 < n) {
                int hi = hexValue(s->charAt(i + 1));
                int lo = hexValue(s->charAt(i + 2));
                if (hi >= 0 && lo >= 0) {
                    out += char16_t(hi * 16 + lo);
                    i += 2;
                    continue;
                }
            }
        }
        out += char16_t(u);
    }
    return result(toplevel, out);
}

double parseInt(Toplevel* toplevel, String* s, int32_t radix) {
    return parseInteger(argument(toplevel, s)->span(), radix, ParseExtent::Prefix);
}

double parseFloat(Toplevel* toplevel, String* s) {
    double d;
    CompatibilityFlags* flags = toplevel->core()->currentCompatibilityFlags();
    MantissaEnd mantissa = !flags || flags->isSet(4) ? MantissaEnd::AtNumberEnd : MantissaEnd::PastNumberEnd;
    // d holds no value until the parse succeeds, so the failure path returns NaN without reading
    // it.
    if (!parseDecimal(argument(toplevel, s)->span(), d, ParseExtent::Prefix, mantissa))
        return canonicalNaN();
    return d;
}

bool isNaN(double d) { return std::isnan(d); }
bool isFinite(double d) { return std::isfinite(d); }

// Null and undefined are answered with false here and do not reach the core's name test.
bool isXMLName(Toplevel* toplevel, ScriptValue v) {
    return !isNullOrUndefined(v) && toplevel->core()->isXmlName(v);
}

}  // namespace tuvo::globals
