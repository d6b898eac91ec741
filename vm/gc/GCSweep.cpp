// Sweeping: finalization of dead objects in the pause, release of wholly
// dead blocks and big objects, lazy reclamation of partly dead blocks.
#include <cstring>

#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {
constexpr int kSweepOrder[GC::kRows] = {GC::RowRefCounted, GC::RowPointers, GC::RowPointersFinalize, GC::RowLeaf,
                                        GC::RowLeafFinalize};

inline char* blockEnd(GCBlock* b) {
    return reinterpret_cast<char*>(b) + kGCPageSize;
}

}  // namespace

// ---------------------------------------------------------------------------
// GCSizeClassAllocator

void GCSizeClassAllocator::sweep() {
    if (finalizes)
        sweepFinalizing();
    else
        sweepPlain();
}

// Both sweeps visit only the blocks that existed when they began: a block made
// by a destructor meanwhile belongs to an allocator already swept.
void GCSizeClassAllocator::sweepFinalizing() {
    GCBlock* last = lastBlock;
    for (GCBlock *b = firstBlock, *next; b; b = next) {
        next = b == last ? nullptr : b->next;
        if (next) {
            __builtin_prefetch(next);
            __builtin_prefetch(reinterpret_cast<char*>(next) + 64);
            __builtin_prefetch(next->bits);
        }
        bool wasOnFree = onFreeList(b);
        if (wasOnFree)
            unlinkList(b, freeBlocks);
        uint32_t live = 0, nonFree = 0;
        for (char* p = b->firstItem; p < blockEnd(b); p += size) {
            uint8_t m = bitsOfItem(b, p) & GCBitsFree;
            if (m == GCBitsFree)
                continue;
            nonFree += 1;
            if (m != 0) {
                live += 1;
                continue;
            }
            if (refCounted)
                gc->zct.removeIfListed(p);
            uint8_t& bits = bitsOfItem(b, p);
            if (bits & GCBitFinalize) {
                bits &= static_cast<uint8_t>(~GCBitFinalize);
                if (*reinterpret_cast<void**>(p))
                    reinterpret_cast<GCFinalizedObject*>(p)->~GCFinalizedObject();
            }
            if (gc->samplerHook.load())
                gc->recordDeallocationSample(p, size);
        }
        if (b != last)
            next = b->next;
        if (live == 0) {
            unlinkAll(b);
            gc->retireBlock(b);
            continue;
        }
        if (live == nonFree) {
            for (char* p = b->firstItem; p < blockEnd(b); p += size) {
                uint8_t& bits = bitsOfItem(b, p);
                if ((bits & GCBitsFree) != GCBitsFree)
                    bits &= static_cast<uint8_t>(~GCBitsFree);
            }
            if (wasOnFree)
                linkFree(b);
        } else {
            linkToSweep(b);
        }
        b->epoch = gc->epoch;
    }
}

void GCSizeClassAllocator::sweepPlain() {
    GCBlock* last = lastBlock;
    for (GCBlock *b = firstBlock, *next; b; b = next) {
        next = b == last ? nullptr : b->next;
        // The walk chases one header to the next: start loading the next
        // header and its bit array while this block is handled.
        if (next) {
            __builtin_prefetch(next);
            __builtin_prefetch(reinterpret_cast<char*>(next) + 64);
            __builtin_prefetch(next->bits);
        }
        bool anyMarked = false;
        for (char* p = b->firstItem; p < blockEnd(b); p += size) {
            uint8_t m = bitsOfItem(b, p) & GCBitsFree;
            if (m == GCBitMarked || m == GCBitQueued) {
                anyMarked = true;
                break;
            }
        }
        if (!anyMarked) {
            if (onFreeList(b))
                unlinkList(b, freeBlocks);
            unlinkAll(b);
            gc->retireBlock(b);
            continue;
        }
        if (onFreeList(b))
            unlinkList(b, freeBlocks);
        linkToSweep(b);
        b->epoch = gc->epoch;
    }
}

void GCSizeClassAllocator::linkToSweep(GCBlock* b) {
    if (b->flags & GCBlockToSweep)
        return;
    b->flags |= GCBlockToSweep;
    gc->blocksAwaitingSweep += 1;
    b->prevList = nullptr;
    b->nextList = toSweep;
    if (toSweep)
        toSweep->prevList = b;
    toSweep = b;
}

bool GCSizeClassAllocator::sweepBlock(GCBlock* b) {
    unlinkList(b, toSweep);
    b->flags &= static_cast<uint8_t>(~GCBlockToSweep);
    gc->blocksAwaitingSweep -= 1;
    uint32_t reclaimed = 0;
    bool hook = gc->samplerHook.load();
    for (char* p = b->firstItem; p < blockEnd(b); p += size) {
        uint8_t& bits = bitsOfItem(b, p);
        uint8_t m = bits & GCBitsFree;
        if (m == GCBitsFree)
            continue;
        if (m != 0) {
            bits &= static_cast<uint8_t>(~GCBitsFree);
            continue;
        }
        if (hook)
            gc->recordDeallocationSample(p, size);
        bits = GCBitsFree;
        std::memset(p, 0, size);
        *reinterpret_cast<void**>(p) = b->freeList;
        b->freeList = p;
        b->freeCount += 1;
        reclaimed += 1;
    }
    liveBytes -= uint64_t(reclaimed) * size;
    if (b->freeCount == itemsPerBlock) {
        unlinkAll(b);
        b->freeCount = 0;
        releaseBlock(b);
        return true;
    }
    if (b->freeCount > 0)
        linkFree(b);
    return false;
}

void GCSizeClassAllocator::reclaimDeadItems(GCBlock* b) {
    bool hook = gc->samplerHook.load();
    if (!hook) {
        // Every item of a wholly dead block that is not on its free list is
        // dead (the quick lists were flushed when the sweep began).
        liveBytes -= uint64_t(itemsPerBlock - b->freeCount) * size;
        return;
    }
    uint32_t dead = 0;
    for (char* p = b->firstItem; p < blockEnd(b); p += size) {
        if ((bitsOfItem(b, p) & GCBitsFree) == 0) {
            dead += 1;
            if (hook)
                gc->recordDeallocationSample(p, size);
        }
    }
    liveBytes -= uint64_t(dead) * size;
}

void GCSizeClassAllocator::finishLazySweeps() {
    while (toSweep)
        sweepBlock(toSweep);
}

void GCSizeClassAllocator::clearMarks() {
    while (toSweep)
        sweepBlock(toSweep);
    for (GCBlock* b = firstBlock; b; b = b->next) {
        // Unswept for the next sweep, also when an abandoned one had passed it.
        b->epoch = static_cast<uint8_t>(gc->epoch ^ 1);
        for (char* p = b->firstItem; p < blockEnd(b); p += size) {
            uint8_t& bits = bitsOfItem(b, p);
            if ((bits & GCBitsFree) != GCBitsFree)
                bits &= static_cast<uint8_t>(~GCBitsFree);
        }
    }
}

// ---------------------------------------------------------------------------
// GCBigObjectAllocator

void GCBigObjectAllocator::sweep() {
    sweepingNow = 1;
    // Detach the list: objects made by destructors meanwhile go to the new
    // list and are not visited by this sweep.
    sweepPending = objects;
    objects = nullptr;
    sweepSurvivors = sweepSurvivorsTail = nullptr;
    while (GCBigHeader* h = sweepPending) {
        sweepPending = h->next;
        if (h->bits & GCBitsFree) {
            h->next = nullptr;
            if (sweepSurvivorsTail)
                sweepSurvivorsTail->next = h;
            else
                sweepSurvivors = h;
            sweepSurvivorsTail = h;
            continue;
        }
        void* payload = reinterpret_cast<char*>(h) + kBigHeaderBytes;
        if (h->refCounted)
            gc->zct.removeIfListed(payload);
        // On the release list before the destructor runs: an abort out of it
        // still frees the object.
        liveBytes -= h->size;
        h->next = gc->deadBigObjects;
        gc->deadBigObjects = h;
        if (h->bits & GCBitFinalize) {
            h->bits &= static_cast<uint8_t>(~GCBitFinalize);
            if (*static_cast<void**>(payload))
                static_cast<GCFinalizedObject*>(payload)->~GCFinalizedObject();
        }
        if (gc->samplerHook.load())
            gc->recordDeallocationSample(payload, h->size);
    }
    restoreDetachedObjects();
    // Only now: finalizers above must still see the survivors, and the
    // objects they made, as live.
    for (GCBigHeader* h = objects; h; h = h->next)
        h->bits &= static_cast<uint8_t>(~GCBitsFree);
    sweepingNow = 0;
}

void GCBigObjectAllocator::restoreDetachedObjects() {
    if (sweepSurvivorsTail) {
        sweepSurvivorsTail->next = objects;
        objects = sweepSurvivors;
    }
    sweepSurvivors = sweepSurvivorsTail = nullptr;
    while (GCBigHeader* h = sweepPending) {
        sweepPending = h->next;
        h->next = objects;
        objects = h;
    }
}

void GCBigObjectAllocator::clearMarks() {
    // An abort out of a finalizer in sweep() left objects detached.
    restoreDetachedObjects();
    sweepingNow = 0;
    for (GCBigHeader* h = objects; h; h = h->next) {
        h->bits &= static_cast<uint8_t>(~GCBitsFree);
        h->scanInProgress = 0;
    }
}

// ---------------------------------------------------------------------------
// GC

void GC::retireBlock(GCBlock* b) {
    if (!deferPageReturn) {
        b->next = releaseList;
        releaseList = b;
        return;
    }
    // Counted out and off the page map at once, so that no word can reach
    // its items; the page goes back with the lazy sweeps.
    b->allocator->reclaimDeadItems(b);
    b->freeCount = 0;
    b->flags = 0;
    pageMap.clearKinds(b, 1);
    b->prev = nullptr;
    b->next = blocksToReturn;
    blocksToReturn = b;
    pagesRetired += 1;
}

void GC::releaseSweptBlocks(bool returnPagesNow) {
    uint64_t pages = pagesRetired;
    pagesRetired = 0;
    while (GCBlock* b = releaseList) {
        releaseList = b->next;
        b->next = b->prev = nullptr;
        GCSizeClassAllocator* a = b->allocator;
        a->reclaimDeadItems(b);
        b->freeCount = 0;
        b->flags = 0;
        if (returnPagesNow) {
            a->releaseBlock(b);
        } else {
            // Off the page map at once, so that no word can reach its items;
            // the page itself goes back with the lazy sweeps.
            pageMap.clearKinds(b, 1);
            b->next = blocksToReturn;
            blocksToReturn = b;
        }
        pages += 1;
    }
    while (GCBigHeader* h = deadBigObjects) {
        deadBigObjects = h->next;
        size_t n = GCBigObjectAllocator::pagesOf(h);
        pageMap.clearKinds(h, n);
        freeBlock(h, n);
        pages += n;
    }
    lastSweepPagesReleased = pages;
}

void GC::returnWaitingBlocks() {
    while (GCBlock* b = blocksToReturn) {
        blocksToReturn = b->next;
        b->next = nullptr;
        b->allocator->releaseBlock(b);
    }
}

bool GC::sweepLazilyUntil(uint64_t deadline) {
    constexpr int kBatch = 16;  // blocks between two looks at the clock
    while (blocksToReturn) {
        for (int i = 0; i < kBatch && blocksToReturn; ++i) {
            GCBlock* b = blocksToReturn;
            blocksToReturn = b->next;
            b->next = nullptr;
            b->allocator->releaseBlock(b);
        }
        if (monotonicTicks() >= deadline)
            return !lazySweepPending();
    }
    constexpr int kAllocators = kSizeClasses * kRows + 1;  // the box allocator last
    for (int visited = 0; blocksAwaitingSweep != 0 && visited <= kAllocators;) {
        uint32_t c = lazySweepCursor;
        GCSizeClassAllocator* a = c < uint32_t(kSizeClasses * kRows)
                                      ? allocators[kSweepOrder[c % kRows]][c / kRows]
                                      : box8;
        if (!a->toSweep) {
            lazySweepCursor = (c + 1) % kAllocators;
            visited += 1;
            continue;
        }
        for (int i = 0; i < kBatch && a->toSweep; ++i)
            a->sweepBlock(a->toSweep);
        if (monotonicTicks() >= deadline)
            break;
    }
    return !lazySweepPending();
}

void GC::sweep(bool shrink) {
    if (heap->config.gcStats)
        printStatistics("[mem] sweep-start\n");
    TelemetrySpan span(".gc.Sweep", telemetry);
    policy.signal(START_FinalizeAndSweep);
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            a->flush();
    box8->flush();

    collecting = 1;
    zct.enterSweepMode();
    sweepCount += 1;
    uint64_t pagesBefore = heap->pagesInUse;

    presweep = 1;
    for (GCObserver *o = observers, *next; o; o = next) {
        next = o->next;
        o->presweep();
    }
    presweep = 0;
    drainMarkStack();
    while (overflow) {
        overflow = 0;
        rescanMarkedObjects();
        drainMarkStack();
    }

    fixWeakReferences();

    for (int c = 0; c < kSizeClasses; ++c) {
        for (int row : kSweepOrder) {
            GCSizeClassAllocator* a = allocators[row][c];
            a->sweptThisCycle = 1;
            a->sweep();
        }
    }
    box8->sweptThisCycle = 1;
    box8->sweep();
    bigAllocator->sweep();

    epoch ^= 1;
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            a->sweptThisCycle = 0;
    box8->sweptThisCycle = 0;

    releaseSweptBlocks(!deferPageReturn);
    uint64_t released = lastSweepPagesReleased;

    if (heap->config.eagerSweep)
        finishLazySweeps();
    heap->decommitFreeMemory();

    // What this cycle marked (or made while it swept) is what lives now.
    smallBytesInUse = smallBytesMarked;
    smallBytesMarked = 0;
    marking = 0;
    collecting = 0;
    zct.leaveSweepMode();
    for (GCObserver *o = observers, *next; o; o = next) {
        next = o->next;
        o->postsweep();
    }
    policy.signal(shrink ? END_FinalizeAndSweep : END_FinalizeAndSweepNoShrink);

    if (heap->config.gcStats) {
        uint64_t now = monotonicTicks();
        uint64_t pagesNow = heap->pagesInUse;
        uint64_t total = released + (pagesBefore > pagesNow ? pagesBefore - pagesNow : 0);
        printStatistics("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n",
                        static_cast<int>(sweepCount), static_cast<int>(total),
                        static_cast<int>((total % (uint64_t(1) << 20)) * 4),
                        double(now - finalMarkStart) * 1000.0 / double(ticksPerSecond()),
                        double(now - createdTicks) / double(ticksPerSecond()));
    }
    if (verify)
        verifyAfterSweep();
}

void GC::finishLazySweeps() {
    TelemetrySpan span(".gc.Sweep", telemetry);
    returnWaitingBlocks();
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            a->flush();
    box8->flush();
    for (int c = 0; c < kSizeClasses; ++c)
        for (int row : kSweepOrder)
            allocators[row][c]->finishLazySweeps();
    box8->finishLazySweeps();
}

void GC::abortMarking() {
    rootsLock.lock();
    for (RootRegion* r = roots; r; r = r->next)
        r->pendingSentinel = nullptr;
    rootsLock.unlock();
    markStack.clear();
    barrierStack.clear();
    // An abort inside a sweep may leave wholly dead blocks and big objects
    // on the release lists, already unlinked from their allocators.
    releaseSweptBlocks();
    returnWaitingBlocks();
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row) {
            a->clearMarks();
            a->sweptThisCycle = 0;
        }
    box8->sweptThisCycle = 0;
    box8->clearMarks();
    bigAllocator->clearMarks();
    overflow = 0;
    marking = 0;
    collecting = 0;
    presweep = 0;
    markDepth = 0;
    smallBytesMarked = 0;
    deferPageReturn = 0;
}

void GC::sweepEverything() {
    abortMarking();
    marking = 1;
    sweep(true);
    marking = 0;
    finishLazySweeps();
}

}  // namespace tuvo
