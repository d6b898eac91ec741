// The headers at the start of every collected page, and the per-object bits
// byte they lead to. Any collected pointer finds its page header by clearing
// the low 12 bits; both header kinds keep the bits shift in byte 1 and the
// bit-array pointer at offset 32, so the bits byte of an object is
// header->bits[(address & 0xFFF) >> header->bitsShift] for either kind (a big
// object's shift is 12, which selects the one bits byte in its header).
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

class GC;
class GCSizeClassAllocator;
class GCBigObjectAllocator;

enum GCAllocFlags : uint32_t {
    AllocZeroed = 0x01,
    AllocWithPointers = 0x02,
    AllocFinalized = 0x04,
    AllocRefCounted = 0x08,
    AllocExactTrace = 0x10,
    AllocMayFail = 0x20,
};

enum GCObjectBits : uint8_t {
    GCBitMarked = 0x01,
    GCBitQueued = 0x02,
    GCBitFinalize = 0x04,
    GCBitWeakRef = 0x08,
    GCBitExact = 0x10,
    GCBitFreed = 0x20,
};
// Marked and queued together: a free item of a small block.
constexpr uint8_t GCBitsFree = GCBitMarked | GCBitQueued;

enum GCBlockKind : uint8_t {
    GCBlockOrdinary = 0,
    GCBlockBox8 = 1,   // the 8-byte number-box allocator
    GCBlockBox16 = 2,
    // A young block: new plain script objects are made here off the zero
    // count table, and the reap reclaims the dead among them in bulk (ZCT.h).
    GCBlockYoung = 3,
};

constexpr size_t kGCPageSize = 4096;
constexpr size_t kLargestSmallItem = 1968;
constexpr size_t kBigHeaderBytes = 48;

// Header of one small-object block (one page). Items fill the end of the page.
struct GCBlock {
    uint8_t kind;
    uint8_t bitsShift;
    uint8_t holdsPointers;
    uint8_t refCounted;
    uint32_t size;                   // item size in bytes
    GC* gc;
    GCSizeClassAllocator* allocator;
    GCBlock* next;                   // all-blocks list
    uint8_t* bits;
    GCBlock* prev;
    void* freeList;                  // free items, linked through their first word
    GCBlock* prevList;               // free-items list
    GCBlock* nextList;
    uint16_t freeCount;
    uint8_t flags;                   // GCBlockHadWeakRef
    uint8_t epoch;
    char* firstItem;
};
constexpr size_t kGCBlockHeader = sizeof(GCBlock);
static_assert(kGCBlockHeader == 88, "the small block header leaves 4008 bytes");
constexpr size_t kGCBlockPayload = kGCPageSize - kGCBlockHeader;

// (Whether a block awaits its lazy sweep is kept in its dense page info.)
enum GCBlockFlags : uint8_t {
    GCBlockHadWeakRef = 0x02,
};

// Header of a big object's first page; the payload starts 48 bytes in.
struct GCBigHeader {
    uint8_t kind;         // 0
    uint8_t bitsShift;    // 12
    uint8_t holdsPointers;
    uint8_t refCounted;
    uint32_t size;        // usable bytes: pages * 4096 - 48
    GC* gc;
    GCBigObjectAllocator* allocator;
    GCBigHeader* next;
    uint8_t* bitsPointer; // points at `bits`
    uint8_t bits;
    uint8_t scanInProgress;
};
static_assert(sizeof(GCBigHeader) <= kBigHeaderBytes, "big header fits 48 bytes");
static_assert(offsetof(GCBigHeader, bitsPointer) == offsetof(GCBlock, bits), "shared bits offset");
static_assert(offsetof(GCBigHeader, gc) == offsetof(GCBlock, gc), "shared gc offset");

inline GCBlock* gcBlockOf(const void* p) {
    return reinterpret_cast<GCBlock*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kGCPageSize - 1));
}
// One past a small block's last item (the items fill the end of its page).
inline char* gcBlockEnd(GCBlock* b) {
    return reinterpret_cast<char*>(b) + kGCPageSize;
}
// The bits byte of an object (small item start or big payload).
inline uint8_t& gcBitsOf(const void* object) {
    GCBlock* b = gcBlockOf(object);
    return b->bits[(reinterpret_cast<uintptr_t>(object) & (kGCPageSize - 1)) >> b->bitsShift];
}
inline GC* gcOf(const void* object) {
    return gcBlockOf(object)->gc;
}
inline bool gcIsBig(const void* object) {
    return gcBlockOf(object)->bitsShift == 12;
}
inline GCBigHeader* gcBigHeaderOf(const void* object) {
    return reinterpret_cast<GCBigHeader*>(gcBlockOf(object));
}
// Usable bytes of a collected object: its size class, or a big object's
// payload size.
inline size_t gcUsableSize(const void* object) {
    return gcIsBig(object) ? gcBigHeaderOf(object)->size : gcBlockOf(object)->size;
}

}  // namespace tuvo
