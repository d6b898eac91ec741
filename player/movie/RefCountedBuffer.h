// A counted byte block shared by the readers of one movie's data (the
// timeline's reader, stream sound on the audio thread, definitions that
// point into the bytes). A holder is a RefCountedBuffer* field that counts as
// one reference.
#pragma once

#include <cstdint>

namespace tuvo {

class GC;

struct RefCountedBuffer {
    // Length values with a meaning of their own.
    static constexpr int32_t kLengthUnknown = 0x7fffffff;
    static constexpr int32_t kUnbounded = -1;  // readers skip every length test

    uint8_t* data;
    int32_t length;
    uint8_t owned;      // the block frees `data` (a systemMalloc block) at the end of its life
    GC* collector;      // the collector owned data is reported to as outside memory
    int32_t refCount;

    bool isBounded() const { return length != kUnbounded; }

    // A new block over `data` (not owned) with the collector of the block the
    // holder held before; the old block is released. A negative length does
    // nothing.
    static void wrap(RefCountedBuffer*& holder, uint8_t* data, int32_t length);
    // wrap, then the block owns `data` (a systemMalloc block) and reports its
    // length to its collector. A negative length does nothing.
    static void adopt(RefCountedBuffer*& holder, uint8_t* data, int32_t length);
    // Drops the holder's reference and clears the holder. At zero the block
    // frees owned data, reports the freed length to its collector, and frees
    // itself.
    static void release(RefCountedBuffer*& holder);
    // The holder refers to `other` (which may be null); nothing when it
    // already does.
    static void assignRef(RefCountedBuffer*& holder, RefCountedBuffer* other);
    // Makes an empty block in an empty holder; then gives the block
    // `collector` when it has none (reporting owned data to it).
    static void ensure(RefCountedBuffer*& holder, GC* collector);
};

}  // namespace tuvo
