// The character and number-text helpers of the locale services: the
// characters parsing folds to ASCII, white space and bidirectional
// controls, the plain decimal text the scanners build, and case mapping
// under a service's locale.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

class ServiceLocale;

// Spaces, minus and plus signs of other forms, the full-width forms and the
// digits of 31 scripts as their ASCII counterparts; everything else as it
// is.
uint32_t foldForMatching(uint32_t c);
// The white space of locale texts (18 code points).
bool isLocaleWhiteSpace(uint32_t c);
// The explicit embedding and override controls U+202A to U+202E.
bool isBidiControl(uint32_t c);
// One leading bidirectional mark that texts may carry (U+202A to U+202D).
bool isBidiMark(uint32_t c);
// The marks that only steer the direction of the text around them (the
// left-to-right, right-to-left and Arabic letter marks, and the embedding,
// override and pop controls): a formatted amount may carry them anywhere.
bool isDirectionalMark(uint32_t c);
std::u16string withoutDirectionalMarks(const std::u16string& text);
// The code point at i of text (a surrogate pair as one, only when both
// halves lie within length); *units gets how many units it took.
uint32_t codePointAt(const char16_t* text, int32_t length, int32_t i, int32_t* units);
// Appends a code point (a pair above U+FFFF).
void appendCodePoint(std::u16string& out, uint32_t c);
// Below 0x110000 and neither a surrogate, U+FFFE nor U+FFFF.
bool isValidCodePoint(uint32_t c);

// An optional "-", digits, an optional "." and digits, with at least one
// digit; strict: nothing may follow. False when the text is none.
bool parseDecimalText(const char* text, double* out, bool strict);

// The text (up to its first U+0000) upper- or lower-cased by the actual
// locale of the pair (the rules of no locale for a current-locale
// fallback of collation); the status gets the platform's refusal.
std::u16string caseConvertLocale(const ServiceLocale& pair, const char16_t* text, int32_t length, bool toLower,
                                 int32_t& status);

}  // namespace tuvo
