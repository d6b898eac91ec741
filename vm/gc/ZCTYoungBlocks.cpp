// The reap's walk over the young blocks (ZCT.h): the dead young objects are
// reclaimed in their blocks or listed for the table's loop, and a block that
// is mostly survivors becomes an ordinary counted block.
#include <cstring>

#include "vm/gc/GC.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/ZCT.h"

namespace tuvo {

namespace {
constexpr uint32_t kYoungOffTable = kRCYoung | kRCInZCT;
// The wholly free blocks a young allocator keeps through a reap for its
// bump ranges (a MiB of blocks): counted blocks that empty while young
// objects are made are given to it, and all it kept beyond this would be
// walked by every later reap (a program that drops large graphs in turn
// gathered thousands, the walk a cache miss each) and hold their pages
// until a collection's sweep.
constexpr uint32_t kSpareYoungBlocks = 256;
}  // namespace

void ZCT::reapYoungBlocks(uint32_t& objects, uint64_t& bytes) {
    YoungReap r{this, nullptr};
    for (GCObserver* o = gc->observers; o && !r.watchers; o = o->next)
        if (o->watchesReapedObjects)
            r.watchers = o;
    for (GCSizeClassAllocator* a : gc->allocators[GC::RowYoung])
        if (a->firstBlock)
            a->reapYoung(r);
    objects += r.objects;
    bytes += r.bytes;
}

void ZCT::scanYoungBlocksForPendingPromotions() {
    if (!gc->youngBlocks)
        return;
    for (GCSizeClassAllocator* a : gc->allocators[GC::RowYoung]) {
        for (GCBlock* b = a->firstBlock; b; b = b->next) {
            bool awaiting = a->awaitsSweep(b);
            for (char* p = b->firstItem; p < gcBlockEnd(b); p += a->size) {
                if (!a->holdsObject(b, p, awaiting))
                    continue;
                uint32_t w = countWordOf(p);
                if ((w & kYoungOffTable) != kRCYoung)
                    continue;
                if (!stackIfPending(reinterpret_cast<RefCountedObject*>(p), w))
                    return;
            }
        }
    }
}

void GCSizeClassAllocator::reapYoung(YoungReap& r) {
    // In place only when a free needs nothing but its item back: no sampler
    // (it hears of every free). The quick list goes back to the blocks
    // first, so that every free item of a block is on its own list and a
    // block can change hands.
    bool inPlace = !gc->samplerHook_.load();
    if (inPlace)
        flush();
    // Nothing this walk calls makes a young block; it releases only the
    // wholly free ones past the spares, which hold no item a mark stack or
    // a sweep could name (none runs then).
    bool releaseSpares = inPlace && !gc->marking_ && !gc->collecting_;
    uint32_t spares = 0;
    for (GCBlock *b = firstBlock, *next; b; b = next) {
        next = b->next;
        // An empty block (all its items on its list after the flush) holds
        // nothing to walk.
        if (inPlace && b->freeCount == itemsPerBlock) {
            if (releaseSpares && ++spares > kSpareYoungBlocks && !b->flags && !awaitsSweep(b))
                releaseBlock(b);
            continue;
        }
        bool blockInPlace = inPlace && !b->flags && !awaitsSweep(b);
        // Without marking (a queued item may be on a mark stack) and without
        // anyone to tell of each object, a block of dead plain objects is
        // freed whole.
        if (blockInPlace && !r.watchers && !gc->marking_ && reapDeadYoungBlock(b, r))
            continue;
        reapYoungBlock(b, r, blockInPlace);
    }
}

void GCSizeClassAllocator::countYoungFreed(YoungReap& r, uint32_t objects) {
    uint64_t bytes = uint64_t(objects) * size;
    liveBytes -= bytes;
    gc->smallBytesInUse -= bytes;
    gc->policy.giveBack(bytes);
    r.objects += objects;
    r.bytes += bytes;
}

bool GCSizeClassAllocator::reapDeadYoungBlock(GCBlock* b, YoungReap& r) {
    // Read only, up to the first object that lives (counted, pinned,
    // listed) or needs its destructor: such a block takes the walk that
    // frees its dead one by one (as does one that ever held a weakly
    // referenced object: its flags say so). The pin scan and the
    // promotions have run.
    for (char* p = b->firstItem; p < gcBlockEnd(b); p += size) {
        if ((bitsOfItem(b, p) & GCBitsFree) == GCBitsFree)
            continue;
        if ((countWordOf(p) & (kYoungOffTable | kRCYoungReleases)) != kRCYoung)
            return false;
    }
    // Every item not on the block's list (the quick list was flushed) held
    // a dead young object. The block is cleared at once, its bits made free
    // as a new block's, and its list left empty: a wholly free young block
    // is taken only whole, as a young allocator's bump range, which needs
    // no list.
    bool wasOnFreeList = onFreeList(b);
    uint32_t dead = itemsPerBlock - b->freeCount;
    gcClearItems(b->firstItem, size_t(itemsPerBlock) * size);
    std::memset(b->bits, GCBitsFree, bitsLength);
    b->freeList = nullptr;
    b->freeCount = static_cast<uint16_t>(itemsPerBlock);
    countYoungFreed(r, dead);
    if (!wasOnFreeList)
        linkFree(b);
    return true;
}

void GCSizeClassAllocator::reapYoungBlock(GCBlock* b, YoungReap& r, bool inPlace) {
    bool wasOnFreeList = onFreeList(b);
    bool awaiting = awaitsSweep(b);
    bool marking = gc->marking_;
    void* freeList = b->freeList;
    uint32_t freed = 0, kept = 0;
    for (char* p = b->firstItem; p < gcBlockEnd(b); p += size) {
        uint8_t& bits = bitsOfItem(b, p);
        uint8_t m = bits & GCBitsFree;
        if (m == GCBitsFree || (awaiting && m == 0))
            continue;  // free, or destroyed by the sweep (holdsObject)
        uint32_t& w = countWordOf(p);
        // The pin scan and the promotions have run: what is still young and
        // off the table is dead.
        if ((w & kYoungOffTable) != kRCYoung) {
            kept += 1;
            continue;
        }
        auto* object = reinterpret_cast<RefCountedObject*>(p);
        // While marking, a queued item may be on a mark stack: it must not
        // be handed out again before the sweep (the general free clears it
        // in place).
        if (!inPlace || (w & kRCYoungReleases) || (bits & GCBitWeakRef) || (marking && m == GCBitQueued)) {
            // Destroyed and freed by the table's loop, young (its slots
            // release nothing). Left as it is when the table cannot grow:
            // the next reap finds it again.
            r.zct->add(object, &w);
            if (!(w & kRCInZCT))
                r.zct->youngUnreaped = 1;
            continue;
        }
        for (GCObserver* o = r.watchers; o; o = o->next)
            if (o->watchesReapedObjects)
                o->reapedObject(object);
        // A plain young object's destructor has nothing to do: its slots
        // and its prototype were never counted and it has no dynamic table
        // to empty. A marked one leaves the marked count (as a free does).
        if (m == GCBitMarked && marking)
            gc->uncountMarked(p, size);
        bits = GCBitsFree | GCBitFreed;
        gcClearFreedItem(p, size);
        *reinterpret_cast<void**>(p) = freeList;
        freeList = p;
        freed += 1;
    }
    if (freed) {
        b->freeList = freeList;
        b->freeCount = static_cast<uint16_t>(b->freeCount + freed);
        countYoungFreed(r, freed);
    }
    if (!inPlace)
        return;
    // The listed ones die in this reap: only the survivors count.
    if (kept * 2 > itemsPerBlock)
        giveBlock(b, gc->allocators[GC::RowRefCounted][sizeClassIndex], wasOnFreeList);
    else if (!wasOnFreeList && b->freeCount > 0)
        linkFree(b);
}

void GCSizeClassAllocator::giveBlock(GCBlock* b, GCSizeClassAllocator* to, bool onFreeItemsList) {
    if (onFreeItemsList)
        unlinkList(b, freeBlocks);
    unlinkAll(b);
    // The items in use go with it: the new owner frees them.
    uint64_t bytes = uint64_t(itemsPerBlock - b->freeCount) * size;
    liveBytes -= bytes;
    to->liveBytes += bytes;
    b->kind = to->blockKind;
    b->allocator = to;
    gc->pageMap.infoOf(b)->allocator = to;
    b->next = nullptr;
    b->prev = to->lastBlock;
    if (to->lastBlock)
        to->lastBlock->next = b;
    else
        to->firstBlock = b;
    to->lastBlock = b;
    if (b->freeCount > 0)
        to->linkFree(b);
}

}  // namespace tuvo
