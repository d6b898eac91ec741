/*
 * Turns bytes into Base64 or hex text and back, without allocating. A caller first asks a length
 * function how much room is needed, then passes a buffer of that size, as the coders themselves
 * check no output bound. Base64 works in groups of three bytes to four characters, with the tail
 * handled apart. Both decoders look characters up in tables built at compile time and may leave
 * earlier bytes in the output when they fail.
 */
#include "vm/builtins/ByteTextCodecs.h"

namespace tuvo {

namespace {

constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kHexDigits[] = "0123456789ABCDEF";

// Both marks lie above 63, so one test for 64 or more rejects an invalid character and a misplaced
// pad alike.
constexpr uint8_t kInvalid = 0xFF;
constexpr uint8_t kPad = 0xFE;

struct DecodeTables {
    uint8_t base64[256];
    uint8_t hex[256];
    constexpr DecodeTables() : base64(), hex() {
        // Everything starts invalid, so blanks, line breaks and bytes above 127 are refused. With
        // 256 entries no byte can index outside a table.
        for (int i = 0; i < 256; ++i)
            base64[i] = hex[i] = kInvalid;
        for (int i = 0; i < 64; ++i)
            base64[uint8_t(kBase64Alphabet[i])] = uint8_t(i);
        base64[uint8_t('-')] = 62;
        base64[uint8_t('_')] = 63;
        base64[uint8_t('=')] = kPad;
        for (int i = 0; i < 10; ++i)
            hex['0' + i] = uint8_t(i);
        for (int i = 0; i < 6; ++i)
            hex['A' + i] = hex['a' + i] = uint8_t(10 + i);
    }
};
constexpr DecodeTables kTables;

}  // namespace

// A tail of one or two bytes needs two or three characters, or four with padding: 4 bytes take 4 +
// 4 = 8 characters padded, 4 + 2 = 6 unpadded.
uint64_t base64EncodedLength(uint64_t n, Base64Padding padding) {
    uint64_t full = n / 3 * 4;
    uint64_t rest = n % 3;
    if (rest == 0)
        return full;
    return full + (padding == Base64Padding::Padded ? 4 : rest + 1);
}

void base64Encode(const uint8_t* bytes, size_t n, Base64Padding padding, char* out) {
    size_t i = 0;
    for (; i + 3 <= n; i += 3) {
        uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
        *out++ = kBase64Alphabet[v >> 18];
        *out++ = kBase64Alphabet[(v >> 12) & 63];
        *out++ = kBase64Alphabet[(v >> 6) & 63];
        *out++ = kBase64Alphabet[v & 63];
    }
    size_t rest = n - i;
    if (rest == 0)
        return;
    // Missing tail bytes count as zero bits. The single byte 0x4D gives the six-bit values 19 and
    // 16, so "TQ", then "==" when padded.
    uint32_t v = uint32_t(bytes[i]) << 16 | (rest == 2 ? uint32_t(bytes[i + 1]) << 8 : 0);
    *out++ = kBase64Alphabet[v >> 18];
    *out++ = kBase64Alphabet[(v >> 12) & 63];
    if (rest == 2)
        *out++ = kBase64Alphabet[(v >> 6) & 63];
    if (padding == Base64Padding::Padded) {
        if (rest == 1)
            *out++ = '=';
        *out++ = '=';
    }
}

// Looks only at the length and the last two characters: "TWE=" gives 3 - 1 = 2 bytes. A pad
// further forward passes here and is caught by base64Decode.
bool base64DecodedLength(const uint8_t* text, size_t n, size_t* byteCount) {
    if (n % 4 == 1)
        return false;
    size_t count = n / 4 * 3;
    if (n % 4 == 0 && n >= 4) {
        if (text[n - 1] == '=')
            --count;
        if (text[n - 2] == '=') {
            // A = may only be followed by =.
            if (text[n - 1] != '=')
                return false;
            --count;
        }
    } else {
        // Two left-over characters hold 12 bits, enough for one byte; three hold 18, enough for
        // two. Seven characters thus give 3 + 2 = 5 bytes.
        count += n % 4 == 2 ? 1 : n % 4 == 3 ? 2 : 0;
    }
    *byteCount = count;
    return true;
}

bool base64Decode(const uint8_t* text, size_t n, uint8_t* out) {
    size_t full = n / 4;
    for (size_t g = 0; g < full; ++g) {
        const uint8_t* p = text + 4 * g;
        uint8_t a = kTables.base64[p[0]], b = kTables.base64[p[1]], c = kTables.base64[p[2]],
                d = kTables.base64[p[3]];
        // Pads count only in the final group of a text without a remainder, so "TQ==TQ==" fails in
        // its first group.
        bool last = g + 1 == full && n % 4 == 0;
        if (a >= 64 || b >= 64)
            return false;
        uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12;
        if (c == kPad) {
            // Two pads end the text: one byte.
            if (!last || d != kPad)
                return false;
            *out++ = uint8_t(v >> 16);
            return true;
        }
        if (c >= 64)
            return false;
        v |= uint32_t(c) << 6;
        if (d == kPad) {
            if (!last)
                return false;
            *out++ = uint8_t(v >> 16);
            *out++ = uint8_t(v >> 8);
            return true;
        }
        if (d >= 64)
            return false;
        v |= d;
        *out++ = uint8_t(v >> 16);
        *out++ = uint8_t(v >> 8);
        *out++ = uint8_t(v);
    }
    size_t rest = n % 4;
    if (rest == 0)
        return true;
    if (rest == 1)
        return false;
    // The unpadded tail: a pad here is 64 or more and fails like any other bad character.
    const uint8_t* p = text + 4 * full;
    uint8_t a = kTables.base64[p[0]], b = kTables.base64[p[1]];
    if (a >= 64 || b >= 64)
        return false;
    uint32_t v = uint32_t(a) << 18 | uint32_t(b) << 12;
    *out++ = uint8_t(v >> 16);
    if (rest == 3) {
        uint8_t c = kTables.base64[p[2]];
        if (c >= 64)
            return false;
        v |= uint32_t(c) << 6;
        *out++ = uint8_t(v >> 8);
    }
    return true;
}

void hexEncode(const uint8_t* bytes, size_t n, char* out) {
    for (size_t i = 0; i < n; ++i) {
        *out++ = kHexDigits[bytes[i] >> 4];
        *out++ = kHexDigits[bytes[i] & 15];
    }
}

bool hexDecode(const uint8_t* text, size_t n, uint8_t* out) {
    if (n % 2)
        return false;
    for (size_t i = 0; i < n; i += 2) {
        uint8_t hi = kTables.hex[text[i]], lo = kTables.hex[text[i + 1]];
        if (hi == kInvalid || lo == kInvalid)
            return false;
        *out++ = uint8_t(hi << 4 | lo);
    }
    return true;
}

}  // namespace tuvo
