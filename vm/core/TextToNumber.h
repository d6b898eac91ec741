// Text to number: the strict conversion of a whole text, the lenient prefix
// parse of parseFloat and the integer parse with a radix of parseInt.
//
// The String layer calls these with its character buffer: 8-bit strings
// (Latin-1 units) or 16-bit strings (UTF-16 units). Nothing here allocates.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// A read-only run of string units, 8 or 16 bits wide.
struct TextSpan {
    const void* units;
    size_t length;
    bool wide;

    static TextSpan narrow(const char* text, size_t length) { return {text, length, false}; }
    static TextSpan narrow(const uint8_t* text, size_t length) { return {text, length, false}; }
    static TextSpan utf16(const char16_t* text, size_t length) { return {text, length, true}; }

    uint32_t at(size_t i) const {
        return wide ? static_cast<const char16_t*>(units)[i] : static_cast<const uint8_t*>(units)[i];
    }
};

// The VM's one NaN (bits 0x7FFFFFFFE0000000), returned by every failed parse.
double canonicalNaN();

// White space of every parse: U+0009 to U+000D, U+0020, U+2000 to U+200B,
// U+2028, U+2029, U+205F and U+3000 (not U+00A0, not U+FEFF).
bool isNumberWhitespace(uint32_t unit);

// First position at or after start that is not white space (the length when
// none).
size_t skipWhitespace(TextSpan text, size_t start);

// How much of the text a parse takes: WholeText, the whole text must be
// the number and optional white space; Prefix, a valid prefix suffices.
enum class ParseExtent { Prefix, WholeText };

// Where the mantissa of a decimal parse ends: at the number's end, or (the
// calling code's compatibility switch 4 off, before version 2) reread past
// it over further digits and points, so that the prefix parse of 1.2.3
// gives 12.3.
enum class MantissaEnd { AtNumberEnd, PastNumberEnd };

// parseDecimal for each width of units.
bool parseDecimalNarrow(const uint8_t* units, size_t length, double& out, ParseExtent extent, MantissaEnd mantissa);
bool parseDecimalWide(const char16_t* units, size_t length, double& out, ParseExtent extent, MantissaEnd mantissa);

// Parses a decimal number (sign, digits, point, exponent, or "Infinity").
// WholeText: an all-blank text is 0; Prefix: an all-blank text fails. On
// success out holds the correctly rounded value. (Inline, so that the span
// reaches the parse in registers.)
inline bool parseDecimal(TextSpan text, double& out, ParseExtent extent,
                         MantissaEnd mantissa = MantissaEnd::AtNumberEnd) {
    if (text.wide)
        return parseDecimalWide(static_cast<const char16_t*>(text.units), text.length, out, extent, mantissa);
    return parseDecimalNarrow(static_cast<const uint8_t*>(text.units), text.length, out, extent, mantissa);
}

// Parses an integer in radix 2 to 36 (0: "0x"/"0X" selects 16, else 10).
// Returns NaN (the canonical one) on failure.
double parseInteger(TextSpan text, int radix, ParseExtent extent);

// The strict conversion of a whole text: empty gives +0, then parseDecimal,
// then parseInteger with radix 0 (so "0x1A" is 26), else NaN.
double toNumber(TextSpan text);

}  // namespace tuvo
