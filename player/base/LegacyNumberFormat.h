// The legacy object model's number texts, which differ from the VM's: 15
// significant digits, plain notation for decimal exponents from -5 to 14,
// exponent notation outside, integers of the 32-bit range exactly; with the
// radix conversions and parsers they use, and the double-byte test of the
// system code page for pre-version-6 text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// New C strings (systemMalloc).
char* formatLegacyNumber(double x);
char* formatIntegerRadix(int64_t value, int32_t radix);  // null outside 2..36
// The same texts as UTF-16 into buffer (room for 32 units); mode 0 and
// precision 15 are the only form in use. Returns the unit count.
int32_t formatLegacyNumberUtf16(char16_t* buffer, int32_t mode, int32_t precision, double x);
// False (nothing written) outside 2..36.
bool formatIntegerRadixUtf16(int32_t value, char16_t* buffer, int32_t radix);

// x times 10 to the k, by squaring a running power of ten.
double scaleByPowerOf10(int32_t k, double x);

// Whether a number text must end where its digits do.
enum class NumberText : uint8_t { Lenient, Strict };

// Blanks (TAB LF CR SPACE), a sign, digits of the radix into a 32-bit value
// (modulo 2^32). Strict: the digits must end the text; lenient: at least one
// digit, the value read so far.
bool parseIntegerRadix(const char* text, int32_t* out, int32_t radix, NumberText form);
bool parseIntegerRadixUtf16(const char16_t* text, int32_t* out, int32_t radix, NumberText form);
// Digits, an optional fraction and exponent, summed term by term.
bool parseLegacyDecimal(const char* text, double* out, NumberText form);

const char* skipLegacyWhitespace(const char* text);
const char* takeLegacySign(const char* text, bool* negative);
int32_t digitValue36(int32_t c);
int32_t hexDigitValue(int32_t c);

// The system code page is double-byte (Japanese 1, traditional Chinese 2,
// Korean 3, simplified Chinese 25). The answer is cached on first use.
bool systemUsesDoubleByteText();
bool isDoubleByteLeadByte(uint8_t byte);
// Whether byte is a lead byte of the given encoding's double-byte set.
bool leadByteRangeFor(uint8_t byte, int32_t encoding);

}  // namespace tuvo
