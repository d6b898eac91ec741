/*
 * Appends SWF fields to a growing heap buffer that the writer owns and frees. Byte puts go
 * straight to the buffer, while bit puts gather in partialByte until eight are there, so flushBits
 * must come before the next byte put or endTag. A tag is written as beginTag, body, endTag: the
 * header starts as zeros and is patched once the body's length is known. The record methods choose
 * their field widths from the values and finish on a byte boundary, except putStraightEdge, which
 * leaves the bit stream open.
 */
#include "player/movie/swf/SwfWriter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Significant bits of a magnitude: 0 for 0.
int significantBits(uint64_t magnitude) {
    int n = 0;
    while (magnitude) {
        ++n;
        magnitude >>= 1;
    }
    return n;
}

// Widening before the negation matters for INT32_MIN, whose magnitude does not fit in 32 signed
// bits.
uint64_t magnitudeOf(int32_t v) { return v < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(v)) : static_cast<uint64_t>(v); }

}  // namespace

SwfWriter::~SwfWriter() { systemFree(buffer); }

// Capacity doubles up to 64 KB and then grows by 64 KB a time, with 256 bytes as the least; a
// request beyond that gets its need plus 1024. Growing moves the data to a new block, so keep
// offsets into the buffer, not pointers, across any put.
bool SwfWriter::ensure(int32_t n) {
    int64_t need = static_cast<int64_t>(length) + n;
    if (need <= capacity)
        return true;
    int64_t grown = capacity <= 65536 ? static_cast<int64_t>(capacity) * 2 : static_cast<int64_t>(capacity) + 65536;
    grown = std::max<int64_t>(grown, 256);
    if (grown < need)
        grown = need + 1024;
    if (grown > INT32_MAX)
        abortOnTooLargeAllocation();
    auto* bigger = static_cast<uint8_t*>(systemMalloc(static_cast<size_t>(grown)));
    if (length)
        std::memcpy(bigger, buffer, static_cast<size_t>(length));
    systemFree(buffer);
    buffer = bigger;
    capacity = static_cast<int32_t>(grown);
    return true;
}

void SwfWriter::putBytes(const void* bytes, int32_t n) {
    if (n <= 0)
        return;
    // This may free the old buffer, so `bytes` must not point into the writer's own data.
    ensure(n);
    std::memcpy(buffer + length, bytes, static_cast<size_t>(n));
    length += n;
}

void SwfWriter::putString(const char* text) { putBytes(text, static_cast<int32_t>(std::strlen(text)) + 1); }

void SwfWriter::putEncodedU32(uint32_t v) {
    // The test comes last so that 0 still writes one byte. 300 writes AC 02 (hex).
    do {
        uint32_t byte = v & 0x7f;
        v >>= 7;
        putU8(v ? byte | 0x80 : byte);
    } while (v);
}

void SwfWriter::putColor(uint32_t argb, Alpha alpha) {
    putU8(argb >> 16);
    putU8(argb >> 8);
    putU8(argb);
    if (alpha == Alpha::With)
        putU8(argb >> 24);
}

// Makes no room and leaves `length` alone, so all four bytes at `offset` must have been written
// already.
void SwfWriter::patchU32(int32_t offset, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        buffer[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

void SwfWriter::patchU16(int32_t offset, uint32_t v) {
    buffer[offset] = static_cast<uint8_t>(v);
    buffer[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void SwfWriter::putBits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; --i) {
        partialByte = partialByte << 1 | ((value >> i) & 1);
        if (--freeBits == 0) {
            putU8(static_cast<uint32_t>(partialByte));
            partialByte = 0;
            freeBits = 8;
        }
    }
}

void SwfWriter::flushBits() {
    // Moves the bits to the top of the byte and pads with zeros: after 101 five bits are free, and
    // 0xa0 is written.
    if (freeBits < 8)
        putU8(static_cast<uint32_t>(partialByte << freeBits));
    partialByte = 0;
    freeBits = 8;
}

// The open tag lives in single fields, so a second beginTag before endTag would lose the first.
void SwfWriter::beginTag(int code, TagHeader header) {
    tagCode = code;
    tagStart = length;
    longForm = header == TagHeader::Long;
    ensure(longForm ? 6 : 2);
    std::memset(buffer + length, 0, longForm ? 6 : 2);
    length += longForm ? 6 : 2;
}

void SwfWriter::endTag() {
    int32_t bodyLength = length - tagStart - (longForm ? 6 : 2);
    // 63 in the short length field marks the long form, so a body of 63 bytes already needs it. A
    // 70-byte body at offsets 2 to 71 moves to 6 to 75. Offsets noted inside the body are then 4
    // too low; TagHeader::Long avoids the move.
    if (!longForm && bodyLength >= 63) {
        // The short form holds lengths up to 62: the body moves up to make
        // room for the long form's length word.
        ensure(4);
        std::memmove(buffer + tagStart + 6, buffer + tagStart + 2, static_cast<size_t>(bodyLength));
        length += 4;
        longForm = 1;
    }
    if (longForm) {
        patchU16(tagStart, static_cast<uint32_t>(tagCode) << 6 | 63);
        patchU32(tagStart + 2, static_cast<uint32_t>(bodyLength));
    } else {
        patchU16(tagStart, static_cast<uint32_t>(tagCode) << 6 | static_cast<uint32_t>(bodyLength));
    }
}

// One bit is added for the sign: 5 needs 3 + 1 = 4, and 0 gives 1. -4 also gives 4, although three
// bits could hold it.
int SwfWriter::signedBits(int32_t v) { return significantBits(magnitudeOf(v)) + 1; }

int SwfWriter::unsignedBits(uint32_t v) { return std::max(1, significantBits(v)); }

void SwfWriter::putRect(const SRECT& rect) {
    uint64_t largest = std::max({magnitudeOf(rect.xmin), magnitudeOf(rect.xmax), magnitudeOf(rect.ymin),
                                 magnitudeOf(rect.ymax)});
    // The width itself is stored in five bits, so coordinates must stay below 2^30 in magnitude to
    // keep it at 31 or less.
    int width = std::max(15, 1 + significantBits(largest));
    putBits(static_cast<uint32_t>(width), 5);
    putSignedBits(rect.xmin, width);
    putSignedBits(rect.xmax, width);
    putSignedBits(rect.ymin, width);
    putSignedBits(rect.ymax, width);
    flushBits();
}

void SwfWriter::putMatrix(const SMATRIX& m) {
    // Parts left out here are the ones readMatrix fills in with 1.0 and 0. An identity matrix
    // shrinks to seven zero bits, padded to one zero byte.
    bool hasScale = m.a != 0x10000 || m.d != 0x10000;
    putBits(hasScale, 1);
    if (hasScale) {
        int n = std::max(signedBits(m.a), signedBits(m.d));
        putBits(static_cast<uint32_t>(n), 5);
        putSignedBits(m.a, n);
        putSignedBits(m.d, n);
    }
    bool hasRotate = m.b != 0 || m.c != 0;
    putBits(hasRotate, 1);
    if (hasRotate) {
        int n = std::max(signedBits(m.b), signedBits(m.c));
        putBits(static_cast<uint32_t>(n), 5);
        putSignedBits(m.b, n);
        putSignedBits(m.c, n);
    }
    // Width 0 writes no translation bits at all, and getSignedBits(0) reads that back as 0.
    int n = m.tx == 0 && m.ty == 0 ? 0 : std::max(signedBits(m.tx), signedBits(m.ty));
    putBits(static_cast<uint32_t>(n), 5);
    putSignedBits(m.tx, n);
    putSignedBits(m.ty, n);
    flushBits();
}

void SwfWriter::putColorTransform(const SCXFORM& x, Alpha alpha) {
    bool withAlpha = alpha == Alpha::With;
    bool mul = x.flags & SCXFORM::kMultipliers;
    bool add = x.flags & SCXFORM::kOffsets;
    // One width serves all the fields, so it is the largest any of them needs. A multiplier of 256
    // has 9 significant bits and takes 10.
    int n = 1;
    if (mul) {
        n = std::max({n, signedBits(x.redMultiplier), signedBits(x.greenMultiplier), signedBits(x.blueMultiplier)});
        if (withAlpha)
            n = std::max(n, signedBits(x.alphaMultiplier));
    }
    if (add) {
        n = std::max({n, signedBits(x.redOffset), signedBits(x.greenOffset), signedBits(x.blueOffset)});
        if (withAlpha)
            n = std::max(n, signedBits(x.alphaOffset));
    }
    n = std::min(n, 15);  // the field width has four bits
    // The offsets flag goes first, yet the multipliers come first in the data below;
    // readColorTransform relies on the same order.
    putBits(add, 1);
    putBits(mul, 1);
    putBits(static_cast<uint32_t>(n), 4);
    if (mul) {
        putSignedBits(x.redMultiplier, n);
        putSignedBits(x.greenMultiplier, n);
        putSignedBits(x.blueMultiplier, n);
        if (withAlpha)
            putSignedBits(x.alphaMultiplier, n);
    }
    if (add) {
        putSignedBits(x.redOffset, n);
        putSignedBits(x.greenOffset, n);
        putSignedBits(x.blueOffset, n);
        if (withAlpha)
            putSignedBits(x.alphaOffset, n);
    }
    flushBits();
}

void SwfWriter::putStraightEdge(int32_t delta, EdgeAxis axis) {
    int64_t rest = delta;
    while (rest >= 0x8000 || rest <= -0x8000) {
        int32_t step = rest > 0 ? 0x7fff : -0x7fff;
        // A step's magnitude is below 0x8000, so this call writes one record and does not split
        // again. A delta of 0x10000 becomes edges of 0x7fff, 0x7fff and 2.
        putStraightEdge(step, axis);
        rest -= step;
    }
    // At most 15 after the split, so b - 1 fits the four bits below. The delta then takes b + 1
    // bits, one of them for the sign.
    int b = std::max(1, significantBits(magnitudeOf(static_cast<int32_t>(rest))));
    putBits(1, 1);  // edge
    putBits(1, 1);  // straight
    putBits(static_cast<uint32_t>(b - 1), 4);
    putBits(0, 1);  // not a general line
    putBits(axis == EdgeAxis::Vertical ? 1 : 0, 1);
    putSignedBits(static_cast<int32_t>(rest), b + 1);
}

}  // namespace tuvo
