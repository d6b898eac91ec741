// A counted byte block shared by the readers of one movie's data (the
// timeline's reader, stream sound on the audio thread, definitions that
// point into the bytes). A holder is a RefCountedBuffer* field that counts as
// one reference.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class GC;

struct RefCountedBuffer {
    // Length values with a meaning of their own.
    static constexpr int32_t kLengthUnknown = 0x7fffffff;
    static constexpr int32_t kUnbounded = -1;  // readers skip every length test

    // How the block frees owned data at the end of its life.
    enum Owned : uint8_t {
        kNotOwned = 0,
        kOwnedMalloc = 1,  // a systemMalloc block
        kOwnedPages = 2,   // reserved address space of `reservedBytes` (committed as data arrives)
    };

    uint8_t* data;
    int32_t length;
    uint8_t owned;
    GC* collector;      // the collector owned data is reported to as outside memory
    int32_t refCount;
    size_t reservedBytes;

    bool isBounded() const { return length != kUnbounded; }

    // A new block over `data` (not owned) with the collector of the block the
    // holder held before; the old block is released. A negative length does
    // nothing.
    static void wrap(RefCountedBuffer*& holder, uint8_t* data, int32_t length);
    // wrap, then the block owns `data` (a systemMalloc block) and reports its
    // length to its collector. A negative length does nothing.
    static void adopt(RefCountedBuffer*& holder, uint8_t* data, int32_t length);
    // wrap, then the block owns reserved pages of `reservedBytes` at `data`,
    // of which `length` are readable; setLength grows that as more are
    // committed, reporting the growth to the collector.
    static void adoptPages(RefCountedBuffer*& holder, uint8_t* data, int32_t length, size_t reservedBytes);
    void setLength(int32_t newLength);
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
