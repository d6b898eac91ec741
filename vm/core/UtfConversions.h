// Conversions between the VM's UTF-16 strings and UTF-8 text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// How a decoder of outside text meets malformed input: Lenient reads it as
// far as it goes (what each decoder below says it becomes), Strict fails
// the whole decoding.
enum class TextDecoding { Lenient, Strict };

// Whether decodeUtf8Sequence takes the 4-, 5- and 6-byte forms.
enum class Utf8LongForms { Refuse, Allow };

// Encodes UTF-16 units as UTF-8. Paired surrogates become one 4-byte
// sequence; unpaired ones become U+FFFD (EF BF BD). With out null, returns
// the bytes needed; otherwise the bytes written, or -1 when the next
// sequence does not fit capacity. Counting and writing give the same count.
int64_t utf16ToUtf8(const char16_t* units, size_t count, uint8_t* out, size_t capacity);

// Decodes UTF-8 into UTF-16 units. With out null, returns the units needed;
// otherwise the units written, or -1 when they do not fit capacity.
// Strict: any malformed input gives -1: stray or missing continuation bytes,
// overlong forms, lead bytes 0xF8 to 0xFF, encoded surrogates (U+D800 to
// U+DFFF) and values above U+10FFFF. Lenient: each byte of a malformed
// sequence becomes one unit of its Latin-1 value, and 4-byte values beyond
// U+10FFFF are folded into a surrogate pair by masking.
int64_t utf8ToUtf16(const uint8_t* bytes, size_t count, char16_t* out, size_t capacity, TextDecoding decoding);

// What one pass over UTF-8 bytes finds, read as utf8ToUtf16 reads them.
// Units of a 16-bit decoding: asciiUnits + narrowUnits + wideUnits +
// 2 * supplementary.
struct Utf8Scan {
    uint64_t asciiUnits = 0;     // bytes below 0x80
    uint64_t narrowUnits = 0;    // 2-byte sequences for U+0080 to U+00FE, and (lenient) malformed bytes
    uint64_t wideUnits = 0;      // 2-byte sequences for U+00FF and above, and 3-byte sequences
    uint64_t supplementary = 0;  // 4-byte sequences (two units each)
    uint64_t invalidBytes = 0;   // lenient: malformed bytes, each read as its Latin-1 character

    uint64_t units() const { return asciiUnits + narrowUnits + wideUnits + 2 * supplementary; }
    bool needsWide() const { return wideUnits != 0 || supplementary != 0; }
    bool allAscii() const { return narrowUnits == 0 && wideUnits == 0 && supplementary == 0; }
};

// Scans bytes with utf8ToUtf16's decoding. Returns false (Strict only) when
// the input is malformed in the sense of utf8ToUtf16.
bool scanUtf8(const uint8_t* bytes, size_t count, TextDecoding decoding, Utf8Scan* scan);

// Decodes one sequence at bytes exactly as utf8ToUtf16 does: returns its
// length (1 to 4) and the code point, or 0 when it is malformed.
int decodeUtf8ForUtf16(const uint8_t* bytes, size_t available, TextDecoding decoding, uint32_t* codePoint);

// Decodes one sequence at bytes (available bytes given). Returns its length
// (1 to 6) and the code point, or 0 when invalid (a stray continuation
// byte, too few bytes, a bad continuation, an overlong form). The 4-, 5- and
// 6-byte forms (leads 0xF0 to 0xFF) are taken only with Utf8LongForms::Allow.
int decodeUtf8Sequence(const uint8_t* bytes, size_t available, uint32_t* codePoint, Utf8LongForms longForms);

// Encodes one code point (not checked against surrogates or U+10FFFF) into
// out (6 bytes of room). Returns the bytes written, 0 for 2^31 and above.
int encodeUtf8(uint32_t codePoint, uint8_t* out);

}  // namespace tuvo
