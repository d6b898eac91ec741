// The platform's text services that the player core calls: code pages,
// the system text encoding and UTF helpers. The platform layer defines them
// (platform/linux/player: ICU's converters; the system code page is UTF-8).
// New texts come from systemMalloc; null means the conversion failed.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Code-page numbers the player uses for UTF-16 and UTF-8.
enum CodePage : int32_t {
    kCodePageUtf16LE = 1200,
    kCodePageUtf16BE = 1201,
    kCodePageUtf8 = 65001,
    // The system code page of the platform (encoding 6 of the converters).
    kCodePageSystem = 6,
};

// The system text encoding number (1 Japanese, 2 traditional Chinese, 3
// Korean, 25 simplified Chinese; 0 for others, UTF-8 included).
int32_t systemTextEncoding();

// The code-page number of a character-set name (UTF-8, case ignored), or -1
// when unknown.
int32_t codePageOfCharsetName(const char* name);

// bytes in a code page to new UTF-16 text (NUL-terminated; *unitsOut gets
// the unit count); null on failure.
char16_t* convertCodePageToUtf16(const uint8_t* bytes, size_t length, int32_t codePage, size_t* unitsOut);
// UTF-16 text to new bytes in a code page (NUL-terminated, one NUL unit for
// 1200 and 1201 written as two bytes; *lengthOut gets the byte count).
uint8_t* convertUtf16ToCodePage(const char16_t* units, size_t count, int32_t codePage, size_t* lengthOut);

// A new UTF-8 copy of text given as UTF-8, as UTF-16 of either byte order
// (1200, 1201), or in the system code page (6).
char* convertToUtf8(const uint8_t* bytes, size_t length, int32_t encoding);
// UTF-8 to the system code page.
char* convertUtf8ToNative(const char* text);

// Writes a code point as UTF-8 (up to four bytes; the player's text is not
// limited to the basic plane) and returns the byte count.
int32_t codePointToUtf8(uint32_t codePoint, uint8_t* out);
// The length of a UTF-8 sequence from its lead byte: 0 for a continuation
// or invalid byte, 1 for ASCII.
int32_t utf8SequenceLength(uint8_t lead);
// UTF-16 units before the NUL.
size_t utf16TextLength(const char16_t* text);

}  // namespace tuvo
