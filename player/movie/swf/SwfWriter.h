// Writes SWF data: little-endian integers, bit-packed fields (most
// significant bit first), the bit-packed records, and tags with a short or
// long record header whose length is filled in when the tag ends. The
// player's wrappers of images and sound, and the movie compiler, write
// through it.
#pragma once

#include <cstdint>

#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/movie/swf/Alpha.h"

namespace tuvo {

// Which record header a tag gets.
enum class TagHeader { Short, Long };
// The axis a straight edge runs along.
enum class EdgeAxis { Horizontal, Vertical };

struct SwfWriter {
    int32_t freeBits = 8;     // free bits left in the partial byte
    int32_t partialByte = 0;  // bits written so far, most significant first
    uint8_t* buffer = nullptr;
    int32_t length = 0;
    int32_t capacity = 0;
    int32_t tagCode = 0;   // the open tag
    int32_t tagStart = 0;  // offset of the open tag's header
    uint8_t longForm = 0;

    SwfWriter() = default;
    SwfWriter(const SwfWriter&) = delete;
    SwfWriter& operator=(const SwfWriter&) = delete;
    ~SwfWriter();

    // Room for n more bytes (a failed allocation is the heap's abort).
    bool ensure(int32_t n);
    void putU8(uint32_t v) {
        ensure(1);
        buffer[length++] = static_cast<uint8_t>(v);
    }
    void putU16(uint32_t v) {
        ensure(2);
        buffer[length++] = static_cast<uint8_t>(v);
        buffer[length++] = static_cast<uint8_t>(v >> 8);
    }
    void putU32(uint32_t v) {
        ensure(4);
        for (int i = 0; i < 4; ++i)
            buffer[length++] = static_cast<uint8_t>(v >> (8 * i));
    }
    void putBytes(const void* bytes, int32_t n);
    // The text and its terminating NUL.
    void putString(const char* text);
    void putEncodedU32(uint32_t v);
    // RGB, or RGBA with alpha, of an 0xAARRGGBB colour.
    void putColor(uint32_t argb, Alpha alpha);
    // Overwrites four bytes already written at `offset`.
    void patchU32(int32_t offset, uint32_t v);
    void patchU16(int32_t offset, uint32_t v);

    // The low n bits of value, most significant first.
    void putBits(uint32_t value, int n);
    void putSignedBits(int32_t value, int n) { putBits(static_cast<uint32_t>(value), n); }
    // Writes the partial byte when bits are in it.
    void flushBits();

    void beginTag(int code, TagHeader header);
    void endTag();

    // RECT with a field width of 1 + the significant bits of the largest
    // magnitude, at least 15.
    void putRect(const SRECT& rect);
    // MATRIX in the smallest field widths (a 16.16 fixed matrix).
    void putMatrix(const SMATRIX& matrix);
    // CXFORM (without alpha) or CXFORMWITHALPHA in the smallest width;
    // multipliers and offsets are written as the flags announce.
    void putColorTransform(const SCXFORM& transform, Alpha alpha);
    // A straight edge shape record along one axis; magnitudes of 0x8000 and
    // more are first written as steps of 0x7fff.
    void putStraightEdge(int32_t delta, EdgeAxis axis);

    // Bits a signed field needs for v (at least 1), and for the largest of
    // several values.
    static int signedBits(int32_t v);
    static int unsignedBits(uint32_t v);
};

}  // namespace tuvo
