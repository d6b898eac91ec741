// The collector's allocators: one GCSizeClassAllocator per (row, size class)
// hands out small items from one-page blocks through a quick list; the
// GCBigObjectAllocator hands out page runs with a 48-byte header.
// Only the collector's own translation units include this header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "vm/gc/GC.h"
#include "vm/gc/GCBlock.h"

namespace tuvo {

// Zeroes a freed item (a multiple of 8 bytes): the short ones, which most
// frees are, with as many stores as they have words in place of a call.
inline void gcClearFreedItem(void* item, size_t size) {
    auto* w = static_cast<uint64_t*>(item);
    switch (size >> 3) {
    case 8: w[7] = 0; [[fallthrough]];
    case 7: w[6] = 0; [[fallthrough]];
    case 6: w[5] = 0; [[fallthrough]];
    case 5: w[4] = 0; [[fallthrough]];
    case 4: w[3] = 0; [[fallthrough]];
    case 3: w[2] = 0; [[fallthrough]];
    case 2: w[1] = 0; [[fallthrough]];
    case 1: w[0] = 0; return;
    default: std::memset(item, 0, size);
    }
}

// Zeroes a run of whole items (a multiple of 8 bytes, a block's payload at
// most) with 16-byte stores: the same work as a memset, whose string store
// a profiler counts byte by byte.
inline void gcClearItems(char* p, size_t bytes) {
    using Pair = uint64_t __attribute__((vector_size(16)));
    const Pair zero = {0, 0};
    char* end = p + (bytes & ~size_t(15));
    for (; p < end; p += 16) {
        std::memcpy(p, &zero, 16);
        // Kept a loop of stores: recognised as a memset, it would be one.
        __asm__("" : "+r"(p));
    }
    if (bytes & 8)
        *reinterpret_cast<uint64_t*>(p) = 0;
}

class ZCT;

// What a reap's walk over the young blocks reclaims, and whom it tells.
struct YoungReap {
    ZCT* zct;
    GCObserver* watchers;  // the first observer that watches reaped objects, or null
    uint32_t objects = 0;
    uint64_t bytes = 0;
};

class GCSizeClassAllocator {
public:
    // kinds: the row's AllocWithPointers, AllocRefCounted and AllocFinalized bits.
    GCSizeClassAllocator(GC* gc, uint32_t sizeClassIndex, uint32_t itemSize, uint32_t kinds, uint8_t blockKind);
    virtual ~GCSizeClassAllocator();
    virtual void free(void* item);
    // Every case of a free: marking, sampling, weak references, listed
    // items, blocks awaiting their sweep, double frees.
    void freeGeneral(void* item);

    // Allocation fast path: budget, quick-list pop, bits store, sampler test.
    inline void* alloc(uint32_t flags);
    // Whether marking may give a new item other bits than its flags' (a
    // leaf item while marking, and during the sweep an item of a block the
    // sweep has yet to reach): the fast paths then leave it to allocTaken.
    inline bool newItemsMarked() const;
    // A young allocator's fast path: the next item of its bump range, else
    // alloc's.
    inline void* allocYoung(uint32_t flags);
    // The bump range's next item when no sampler listens and the budget
    // covers it, else null (GC::allocYoungQuiet, which tested for a
    // sampler hook already: HookTest::Done).
    enum class HookTest : uint8_t { Needed, Done };
    inline void* bumpQuiet(uint32_t flags, HookTest hook = HookTest::Needed);
    void* allocTaken(uint32_t flags);
    void* allocSlow(uint32_t flags);

    void flush();
    bool sweepBlock(GCBlock* block);
    void sweep();
    void finishLazySweeps();
    // Ends marking without a sweep: lazily sweeps flagged blocks and clears
    // the marks of all others.
    void clearMarks();
    uint64_t walkBytesInUse() const;
    // The bits of an item made while marking: black for leaf items; during
    // the sweep, marked in a block the sweep has yet to visit.
    uint8_t bitsWhileMarking(uint8_t bits, const GCBlock* b, const void* item);
    void releaseBlock(GCBlock* block);    // page and bit array back
    void unlinkAll(GCBlock* b);           // off the all-blocks list
    void reclaimDeadItems(GCBlock* block);  // release-list step
    // The reap's walk over a young allocator's blocks (ZCTYoungBlocks.cpp).
    void reapYoung(YoungReap& reap);
    void reapYoungBlock(GCBlock* b, YoungReap& reap, bool inPlace);
    // Whether every object of a young block is a dead plain young one (the
    // reap may then free the block whole), and frees it whole if so.
    bool reapDeadYoungBlock(GCBlock* b, YoungReap& reap);
    // A reap's byte counts for objects of a young block it freed in place.
    void countYoungFreed(YoungReap& reap, uint32_t objects);
    // Whether an item of a block holds a live object: not free, and in a
    // block that awaits its lazy sweep, marked (the unmarked ones there were
    // destroyed by the sweep and keep whatever their words held).
    bool holdsObject(GCBlock* b, const void* item, bool awaiting) {
        uint8_t m = bitsOfItem(b, item) & GCBitsFree;
        return m != GCBitsFree && (!awaiting || m != 0);
    }
    // Moves a block to another allocator of its size class and kinds (a
    // young block mostly of survivors to the counted row, an empty counted
    // block to the young row): none of its free items is on a quick list and
    // it does not await its sweep. onFreeItemsList: it is on this
    // allocator's free-items list.
    void giveBlock(GCBlock* b, GCSizeClassAllocator* to, bool onFreeItemsList);

    // Whether a block awaits its lazy sweep (kept in its dense page info).
    bool awaitsSweep(const GCBlock* b) const;
    // A block is on the free-items list when it is not awaiting sweep and
    // has items on its own free list.
    bool onFreeList(const GCBlock* b) const { return b->freeCount > 0 && !awaitsSweep(b); }
    // The block the lazy sweep takes next (awaitingSweep must be non-zero).
    GCBlock* nextAwaitingSweep();
    // The same without moving the cursor, or null (tests).
    GCBlock* firstAwaitingSweep() const;
    // Flags a block for the lazy sweep (once).
    void linkToSweep(GCBlock* b);

    // Item of a block that holds address (address >= block->firstItem).
    char* itemContaining(GCBlock* block, uintptr_t address) const {
        uintptr_t offset = address - reinterpret_cast<uintptr_t>(block->firstItem);
        uint32_t index = static_cast<uint32_t>((offset * divMultiplier) >> divShift);
        return block->firstItem + static_cast<size_t>(index) * size;
    }
    uint8_t& bitsOfItem(GCBlock* block, const void* item) const {
        return block->bits[(reinterpret_cast<uintptr_t>(item) & (kGCPageSize - 1)) >> bitsShift];
    }

    // Fields.
    GCBlock* firstBlock = nullptr;   // all-blocks list
    GCBlock* lastBlock = nullptr;
    GCBlock* freeBlocks = nullptr;   // blocks with free items
    // Blocks awaiting lazy sweep: their number, and where in the all-blocks
    // list the lazy sweep looks for the next one (every such block lies at
    // or after it: blocks are flagged only by a sweep, which sets the cursor
    // to the first block).
    uint32_t awaitingSweep = 0;
    GCBlock* sweepCursor = nullptr;
    void* quickList = nullptr;
    // A young allocator's bump range: the items from bumpCursor to
    // bumpLimit of one block it took while the block was wholly free. They
    // are the allocator's as the quick list's items are (counted in
    // quickCount, off their block's free list, bits free, zero but for a
    // stale first word), handed out in address order without a list; flush
    // puts them back on their block's list.
    char* bumpCursor = nullptr;
    char* bumpLimit = nullptr;
    uint64_t quickCount = 0;         // items on the quick list and in the bump range
    int64_t quickRemaining = 0;      // quick-list capacity, in items
    int64_t quickCharged = 0;
    uint32_t size;
    uint32_t itemsPerBlock;
    uint64_t liveBytes = 0;
    uint32_t bitsShift;
    uint32_t bitsLength;
    uint32_t sizeClassIndex;
    uint8_t bitsInHeader;
    uint8_t blockKind;
    uint16_t divMultiplier;
    uint8_t divShift;
    uint8_t holdsPointers;
    uint8_t refCounted;
    uint8_t finalizes;
    uint8_t sweptThisCycle = 0;
    GC* gc;

private:
    GCBlock* newBlock(NoMemory noMemory);
    void linkFree(GCBlock* b);
    void unlinkList(GCBlock* b, GCBlock*& head);
    void sweepFinalizing();
    void takeFromQuickListSlow();
    void pushQuick(void* item);
    // Takes a wholly free young block as the bump range.
    void takeBumpBlock(GCBlock* b);
};

class GCBigObjectAllocator {
public:
    explicit GCBigObjectAllocator(GC* gc) : gc(gc) {}
    virtual ~GCBigObjectAllocator();
    virtual void free(void* payload);

    void* alloc(size_t size, uint32_t flags);
    void sweep();
    void clearMarks();
    // Puts the objects a sweep has detached back on the list.
    void restoreDetachedObjects();
    // Unlinks, unmaps and frees one object's pages.
    void release(GCBigHeader* header);
    static size_t pagesOf(const GCBigHeader* h) { return (h->size + kBigHeaderBytes) / kGCPageSize; }

    GCBigHeader* objects = nullptr;
    // While sweep() runs: the objects it has yet to visit and the survivors
    // so far. Fields, so that an abort out of a finalizer loses neither.
    GCBigHeader* sweepPending = nullptr;
    GCBigHeader* sweepSurvivors = nullptr;
    GCBigHeader* sweepSurvivorsTail = nullptr;
    uint8_t sweepingNow = 0;
    uint64_t liveBytes = 0;
    GC* gc;
};

inline bool GCSizeClassAllocator::awaitsSweep(const GCBlock* b) const {
    return gc->pageMap.infoOf(b)->state & kPageAwaitingSweep;
}

}  // namespace tuvo
