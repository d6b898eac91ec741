// The counted UTF-16 buffer that text fields, keyboard input, the clipboard
// and windows exchange, and the conversions between it and the other text
// forms of the player (VM strings, UTF-8, NUL-terminated UTF-16, the legacy
// double-byte text of content before SWF 6).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class String;
class VMCore;

// Owns its code units (allocated with malloc); copying is not allowed, the
// owner calls release. Units allocated by assign and fromString carry a
// terminating 0 that length does not count.
struct Utf16Buffer {
    int64_t length = 0;
    char16_t* units = nullptr;

    Utf16Buffer() = default;
    Utf16Buffer(const Utf16Buffer&) = delete;
    Utf16Buffer& operator=(const Utf16Buffer&) = delete;
    ~Utf16Buffer() { release(); }

    // Frees the units; length and pointer become 0.
    void release();
    // Copies count units and a terminator (count 0: no array). The old units
    // are freed first. A count whose byte size does not fit 32 bits aborts
    // as a too-large allocation.
    void assign(const char16_t* from, int64_t count);
    // The String's units and a terminator.
    void fromString(const String* string);
    // UTF-8 decoded (malformed bytes read as Latin-1); no terminator.
    void fromUtf8(const uint8_t* bytes, size_t byteLength);
};

// A VM string of the buffer's units (the empty string for none).
String* utf16BufferToString(const Utf16Buffer& buffer, VMCore* core);

// (Code units before the first 0: utf16Length of vm/core/String.h.)

// Legacy multibyte text to a new NUL-terminated UTF-16 array (free with
// free): each byte is one unit, except that a lead byte of the system's
// double-byte encoding and the byte after it form one unit (lead byte
// high). A lead byte that is the last byte ends the conversion.
char16_t* legacyBytesToUtf16(const uint8_t* text, int64_t start, int64_t count);

// UTF-16 units to a new NUL-terminated legacy byte string (free with free):
// a unit below 256 is one byte, any other unit its high then its low byte.
// Null when the allocation fails.
uint8_t* utf16ToLegacyBytes(const char16_t* units, int64_t start, int64_t count);

}  // namespace tuvo
