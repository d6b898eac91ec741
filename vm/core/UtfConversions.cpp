/*
 * Converts text between UTF-16 units and UTF-8 bytes, as whole buffers or one sequence at a time.
 * The two whole-text converters double as sizing passes: with a null out they only count, so a
 * caller can allocate and call again with the same input. utf8ToUtf16, scanUtf8 and
 * decodeUtf8ForUtf16 share decodeForUtf16 and so agree on what is malformed. decodeUtf8Sequence
 * has a separate decoder with looser value rules, which accepts encoded surrogates. No state is
 * kept between calls.
 */
#include "vm/core/UtfConversions.h"

namespace tuvo {

namespace {

bool isContinuation(uint8_t b) { return (b & 0xC0) == 0x80; }

// Writes one UTF-8 sequence of at most 4 bytes for a code point that is not
// a lone surrogate; returns its length.
int utf8Length(uint32_t c) {
    if (c < 0x80) return 1;
    if (c < 0x800) return 2;
    if (c < 0x10000) return 3;
    return 4;
}

}  // namespace

int encodeUtf8(uint32_t c, uint8_t* out) {
    if (c < 0x80) {
        out[0] = static_cast<uint8_t>(c);
        return 1;
    }
    int length;
    uint8_t lead;
    if (c < 0x800) {
        length = 2;
        lead = 0xC0;
    } else if (c < 0x10000) {
        length = 3;
        lead = 0xE0;
    } else if (c < 0x200000) {
        length = 4;
        lead = 0xF0;
    } else if (c < 0x4000000) {
        length = 5;
        lead = 0xF8;
    } else if (c < 0x80000000u) {
        length = 6;
        lead = 0xFC;
    } else {
        return 0;
    }
    // Fills from the last byte backwards, six bits at a time, so what is left in c fits beside the
    // lead marker. U+20AC has length 3: it stores AC, then 82, and the remaining 2 makes the lead
    // E2.
    for (int i = length - 1; i > 0; i--) {
        out[i] = static_cast<uint8_t>(0x80 | (c & 0x3F));
        c >>= 6;
    }
    out[0] = static_cast<uint8_t>(lead | c);
    return length;
}

int64_t utf16ToUtf8(const char16_t* units, size_t count, uint8_t* out, size_t capacity) {
    // 64-bit throughout: a string of 2^31 units needs up to 3 * 2^31 bytes.
    uint64_t written = 0;
    for (size_t i = 0; i < count; i++) {
        uint32_t c = units[i];
        if (c >= 0xD800 && c <= 0xDFFF) {
            if (c <= 0xDBFF && i + 1 < count && units[i + 1] >= 0xDC00 && units[i + 1] <= 0xDFFF) {
                // Each half carries ten bits above the 0x10000 base: D83D DE00 gives 0x10000 +
                // 0xF400 + 0x200 = U+1F600. The extra i++ consumes the low half.
                c = 0x10000 + ((c - 0xD800) << 10) + (units[i + 1] - 0xDC00);
                i++;
            } else {
                // Only this one unit is replaced; the next is still read on its own, so a valid
                // pair after a stray high surrogate survives.
                c = 0xFFFD;
            }
        }
        int length = utf8Length(c);
        if (out) {
            // written never exceeds capacity, so the subtraction cannot wrap. On failure the
            // sequences already stored stay in out.
            if (capacity - written < static_cast<uint64_t>(length)) return -1;
            encodeUtf8(c, out + written);
        }
        written += length;
    }
    return static_cast<int64_t>(written);
}

namespace {

// Decodes the sequence at bytes[i] the way utf8ToUtf16 reads it. Returns its
// length in bytes, or 0 when it is malformed (strict: also encoded
// surrogates). Lead bytes 0xF8 and above and values beyond U+10FFFF are
// malformed in both modes: no surrogate pair can carry them, and masking
// them into one would turn the text into other characters; the lenient
// decoder keeps their bytes as Latin-1 units instead. One routine serves
// every pass, so counting, choosing a width and decoding agree.
int decodeForUtf16(const uint8_t* bytes, size_t left, bool strict, uint32_t* out) {
    uint8_t b = bytes[0];
    uint32_t value = 0;
    int length = 0;
    if (b < 0x80) {
        value = b;
        length = 1;
    } else if (b >= 0xC0 && b <= 0xDF) {
        if (left >= 2 && isContinuation(bytes[1])) {
            value = ((b & 0x1Fu) << 6) | (bytes[1] & 0x3Fu);
            // Length stays 0 for an overlong form: C1 BF decodes to 0x7F, which belongs in one
            // byte.
            if (value >= 0x80) length = 2;
        }
    } else if (b >= 0xE0 && b <= 0xEF) {
        if (left >= 3 && isContinuation(bytes[1]) && isContinuation(bytes[2])) {
            value = ((b & 0x0Fu) << 12) | ((bytes[1] & 0x3Fu) << 6) | (bytes[2] & 0x3Fu);
            bool surrogate = value >= 0xD800 && value <= 0xDFFF;
            // A lenient read lets an encoded surrogate through as one unit, so ED A0 80 becomes
            // D800.
            if (value >= 0x800 && !(strict && surrogate)) length = 3;
        }
    } else if (b >= 0xF0) {
        // The test of left must come first, since it keeps the continuation checks from reading
        // past the input.
        if (left >= 4 && isContinuation(bytes[1]) && isContinuation(bytes[2]) && isContinuation(bytes[3]) &&
            b <= 0xF7) {
            value = ((b & 0x07u) << 18) | ((bytes[1] & 0x3Fu) << 12) | ((bytes[2] & 0x3Fu) << 6) |
                    (bytes[3] & 0x3Fu);
            // Both ends matter: F0 80 80 80 is overlong, and F4 90 80 80 would be 0x110000.
            if (value >= 0x10000 && value <= 0x10FFFF) length = 4;
        }
    }
    *out = value;
    return length;
}

}  // namespace

int64_t utf8ToUtf16(const uint8_t* bytes, size_t count, char16_t* out, size_t capacity, TextDecoding decoding) {
    bool strict = decoding == TextDecoding::Strict;
    uint64_t written = 0;
    size_t i = 0;
    while (i < count) {
        uint32_t value;
        int length = decodeForUtf16(bytes + i, count - i, strict, &value);
        if (length == 0) {
            if (strict) return -1;
            // Only one byte is consumed, and decoding resumes at the next one. E2 82 41 therefore
            // yields the units 00E2, 0082 and 0041.
            value = bytes[i];  // the byte as its Latin-1 character
            length = 1;
        }
        if (length == 4) {
            if (out) {
                // Room for both halves is checked first, so a pair is never half written.
                if (capacity - written < 2) return -1;
                out[written] = static_cast<char16_t>(0xD800 | (((value - 0x10000) >> 10) & 0x3FF));
                // The low half needs no subtraction because 0x10000 has no bits in the low ten:
                // 1F600 gives DE00.
                out[written + 1] = static_cast<char16_t>(0xDC00 | (value & 0x3FF));
            }
            written += 2;
        } else {
            if (out) {
                if (capacity - written < 1) return -1;
                out[written] = static_cast<char16_t>(value);
            }
            written += 1;
        }
        i += length;
    }
    return static_cast<int64_t>(written);
}

bool scanUtf8(const uint8_t* bytes, size_t count, TextDecoding decoding, Utf8Scan* scan) {
    bool strict = decoding == TextDecoding::Strict;
    *scan = Utf8Scan{};
    size_t i = 0;
    while (i < count) {
        uint32_t value;
        int length = decodeForUtf16(bytes + i, count - i, strict, &value);
        if (length == 0) {
            // The counts gathered before the malformed sequence remain in scan.
            if (strict) return false;
            scan->invalidBytes++;
            scan->narrowUnits++;
            i++;
            continue;
        }
        if (length == 1) {
            scan->asciiUnits++;
        } else if (length == 4) {
            scan->supplementary++;
        } else if (value <= 0xFE) {
            scan->narrowUnits++;
        } else {
            scan->wideUnits++;
        }
        i += length;
    }
    return true;
}

int decodeUtf8ForUtf16(const uint8_t* bytes, size_t available, TextDecoding decoding, uint32_t* codePoint) {
    // decodeForUtf16 reads its first byte unconditionally, so empty input has to stop here.
    if (available == 0) return 0;
    return decodeForUtf16(bytes, available, decoding == TextDecoding::Strict, codePoint);
}

int decodeUtf8Sequence(const uint8_t* bytes, size_t available, uint32_t* codePoint, Utf8LongForms longForms) {
    // Indexed by sequence length: the smallest value that needs that many bytes. Anything lower is
    // an overlong form.
    static const uint32_t kMinimum[7] = {0, 0, 0x80, 0x800, 0x10000, 0x200000, 0x4000000};
    if (available == 0) return 0;
    uint8_t b = bytes[0];
    int length;
    uint32_t value;
    if (b < 0x80) {
        *codePoint = b;
        return 1;
    } else if (b < 0xC0) {
        return 0;
    } else if (b < 0xE0) {
        length = 2;
        value = b & 0x1F;
    } else if (b < 0xF0) {
        length = 3;
        value = b & 0x0F;
    } else if (longForms == Utf8LongForms::Refuse) {
        return 0;
    } else if (b < 0xF8) {
        length = 4;
        value = b & 0x07;
    } else if (b < 0xFC) {
        length = 5;
        value = b & 0x03;
    } else {
        length = 6;
        value = b & 0x01;
    }
    // Checked before the loop, which then reads continuation bytes without further bounds tests.
    // The caller's codePoint is written only on success.
    if (available < static_cast<size_t>(length)) return 0;
    for (int i = 1; i < length; i++) {
        if (!isContinuation(bytes[i])) return 0;
        value = (value << 6) | (bytes[i] & 0x3Fu);
    }
    if (value < kMinimum[length]) return 0;
    *codePoint = value;
    return length;
}

}  // namespace tuvo
