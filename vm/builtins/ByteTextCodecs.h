// Base64 (RFC 4648) and hex text of bytes, on plain buffers so that the
// player can use them as well as ByteArray.
//
// Lengths are 64-bit: callers compare them with their own limits (the
// string length limit) before they allocate, so an output never ends up
// shorter than its input needs.
//
// The Base64 decoder accepts the standard and the URL-safe alphabet at once
// (+ and - are 62, / and _ are 63), padded or unpadded text; = is allowed
// only as the last one or two characters of a text whose length is a
// multiple of 4. The hex decoder takes digits of either case; the encoder
// writes upper case.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Whether Base64 text ends with "=" up to a multiple of 4 characters.
enum class Base64Padding : uint8_t { Padded, Unpadded };

uint64_t base64EncodedLength(uint64_t byteCount, Base64Padding padding);
// Writes exactly base64EncodedLength(n, padding) characters.
void base64Encode(const uint8_t* bytes, size_t n, Base64Padding padding, char* out);
// The byte count of a text, or false when its length or padding is invalid
// (the characters themselves are checked by base64Decode).
bool base64DecodedLength(const uint8_t* text, size_t n, size_t* byteCount);
// Decodes into out (room for base64DecodedLength bytes); false at the
// first invalid character, with out partly written.
bool base64Decode(const uint8_t* text, size_t n, uint8_t* out);

inline uint64_t hexEncodedLength(uint64_t byteCount) { return byteCount * 2; }
void hexEncode(const uint8_t* bytes, size_t n, char* out);
// Odd lengths are invalid.
inline bool hexDecodedLength(size_t n, size_t* byteCount) {
    *byteCount = n / 2;
    return n % 2 == 0;
}
bool hexDecode(const uint8_t* text, size_t n, uint8_t* out);

}  // namespace tuvo
