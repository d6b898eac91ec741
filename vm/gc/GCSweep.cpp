// Sweeping: finalization of dead objects in the pause, release of wholly
// dead blocks and big objects, lazy reclamation of partly dead blocks.
#include <algorithm>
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
constexpr int kSweepOrder[GC::kRows] = {GC::RowRefCounted,       GC::RowYoung, GC::RowPointers,
                                        GC::RowPointersFinalize, GC::RowLeaf,  GC::RowLeafFinalize};
}  // namespace

// ---------------------------------------------------------------------------
// GCSizeClassAllocator

void GCSizeClassAllocator::sweep() {
    // The blocks of plain allocators are swept together, through their page
    // infos (GC::sweepPlainBlocks).
    if (finalizes)
        sweepFinalizing();
}

// The sweep visits only the blocks that existed when it began: a block made by
// a destructor meanwhile belongs to an allocator already swept.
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
        for (char* p = b->firstItem; p < gcBlockEnd(b); p += size) {
            uint8_t m = bitsOfItem(b, p) & GCBitsFree;
            if (m == GCBitsFree)
                continue;
            nonFree += 1;
            if (m != 0) {
                live += 1;
                continue;
            }
            if (refCounted)
                gc->zct_.removeIfListed(p);
            uint8_t& bits = bitsOfItem(b, p);
            if (bits & GCBitFinalize) {
                bits &= static_cast<uint8_t>(~GCBitFinalize);
                if (*reinterpret_cast<void**>(p))
                    reinterpret_cast<GCFinalizedObject*>(p)->~GCFinalizedObject();
            }
            if (gc->samplerHook_.load())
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
            for (char* p = b->firstItem; p < gcBlockEnd(b); p += size) {
                uint8_t& bits = bitsOfItem(b, p);
                if ((bits & GCBitsFree) != GCBitsFree)
                    bits &= static_cast<uint8_t>(~GCBitsFree);
            }
            gc->pageMap.infoOf(b)->marked = 0;
            if (wasOnFree)
                linkFree(b);
        } else {
            linkToSweep(b);
        }
        b->epoch = gc->epoch;
    }
    sweepCursor = firstBlock;
}

void GCSizeClassAllocator::linkToSweep(GCBlock* b) {
    PageInfo* info = gc->pageMap.infoOf(b);
    if (info->state & kPageAwaitingSweep)
        return;
    info->state |= kPageAwaitingSweep;
    awaitingSweep += 1;
    gc->blocksAwaitingSweep += 1;
}

GCBlock* GCSizeClassAllocator::nextAwaitingSweep() {
    // The cursor only moves forward and every flagged block lies at or after
    // it; a second walk from the first block is a safety net.
    for (int pass = 0; pass < 2; ++pass) {
        for (; sweepCursor; sweepCursor = sweepCursor->next) {
            if (awaitsSweep(sweepCursor))
                return sweepCursor;
        }
        sweepCursor = firstBlock;
    }
    abortOnInconsistentHeap("a block awaiting its sweep is not in its allocator's list");
}

GCBlock* GCSizeClassAllocator::firstAwaitingSweep() const {
    for (GCBlock* b = firstBlock; b; b = b->next)
        if (awaitsSweep(b))
            return b;
    return nullptr;
}

bool GCSizeClassAllocator::sweepBlock(GCBlock* b) {
    PageInfo* info = gc->pageMap.infoOf(b);
    info->state &= static_cast<uint8_t>(~kPageAwaitingSweep);
    info->marked = 0;
    awaitingSweep -= 1;
    gc->blocksAwaitingSweep -= 1;
    // Outside a sweep every block is unswept for the next one.
    b->epoch = static_cast<uint8_t>(gc->epoch ^ 1);
    uint32_t reclaimed = 0;
    bool hook = gc->samplerHook_.load();
    for (char* p = b->firstItem; p < gcBlockEnd(b); p += size) {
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
    bool hook = gc->samplerHook_.load();
    if (!hook) {
        // Every item of a wholly dead block that is not on its free list is
        // dead (the quick lists were flushed when the sweep began).
        liveBytes -= uint64_t(itemsPerBlock - b->freeCount) * size;
        return;
    }
    uint32_t dead = 0;
    for (char* p = b->firstItem; p < gcBlockEnd(b); p += size) {
        if ((bitsOfItem(b, p) & GCBitsFree) == 0) {
            dead += 1;
            if (hook)
                gc->recordDeallocationSample(p, size);
        }
    }
    liveBytes -= uint64_t(dead) * size;
}

void GCSizeClassAllocator::finishLazySweeps() {
    while (awaitingSweep)
        sweepBlock(nextAwaitingSweep());
}

void GCSizeClassAllocator::clearMarks() {
    finishLazySweeps();
    for (GCBlock* b = firstBlock; b; b = b->next) {
        // Unswept for the next sweep, also when an abandoned one had passed it.
        b->epoch = static_cast<uint8_t>(gc->epoch ^ 1);
        gc->pageMap.infoOf(b)->marked = 0;
        for (char* p = b->firstItem; p < gcBlockEnd(b); p += size) {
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
            gc->zct_.removeIfListed(payload);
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
        if (gc->samplerHook_.load())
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
    pageMap.clearInfo(b);
    b->prev = nullptr;
    b->next = blocksToReturn;
    blocksToReturn = b;
    pagesRetired += 1;
}

void GC::releaseSweptBlocks(PageReturn pageReturn) {
    uint64_t pages = pagesRetired;
    pagesRetired = 0;
    while (GCBlock* b = releaseList) {
        releaseList = b->next;
        b->next = b->prev = nullptr;
        GCSizeClassAllocator* a = b->allocator;
        a->reclaimDeadItems(b);
        b->freeCount = 0;
        b->flags = 0;
        if (pageReturn == PageReturn::Now) {
            a->releaseBlock(b);
        } else {
            // Off the page map at once, so that no word can reach its items;
            // the page itself goes back with the lazy sweeps.
            pageMap.clearKinds(b, 1);
            pageMap.clearInfo(b);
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

void GC::discardFreePages() {
    // In the sweep the cycle now ending is what the next one repeats; once
    // it has ended, that cycle's pages are still what the running one takes
    // again.
    uint64_t keep = 0;
    if (!givingMemoryBack)
        keep = collecting_ ? policy.pagesTakenThisCycle
                           : std::max(policy.pagesTakenLastCycle, policy.pagesTakenThisCycle);
    heap->discardFreePages(keep);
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
        // The last cycle's pages are all back: what they held goes too.
        if (!blocksToReturn)
            discardFreePages();
        if (monotonicTicks() >= deadline)
            return !lazySweepPending();
    }
    constexpr int kAllocators = kSizeClasses * kRows + 1;  // the box allocator last
    for (int visited = 0; blocksAwaitingSweep != 0 && visited <= kAllocators;) {
        uint32_t c = lazySweepCursor;
        GCSizeClassAllocator* a = c < uint32_t(kSizeClasses * kRows)
                                      ? allocators[kSweepOrder[c % kRows]][c / kRows]
                                      : box8;
        if (!a->awaitingSweep) {
            lazySweepCursor = (c + 1) % kAllocators;
            visited += 1;
            continue;
        }
        for (int i = 0; i < kBatch && a->awaitingSweep; ++i)
            a->sweepBlock(a->nextAwaitingSweep());
        if (monotonicTicks() >= deadline)
            break;
    }
    return !lazySweepPending();
}

void GC::sweep(HeapShrink shrink) {
    if (heap->config.gcStats)
        printStatistics("[mem] sweep-start\n");
    TelemetrySpan span(".gc.Sweep", telemetry);
    policy.signal(START_FinalizeAndSweep);
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            a->flush();
    box8->flush();

    collecting_ = 1;
    zct_.enterSweepMode();
    sweepCount_ += 1;
    // Other collectors change the heap's page count under its lock at any
    // time: it is read (under the lock) only for the statistics.
    auto pagesInUseNow = [this] {
        if (heap->lock.heldByCurrentThread())
            return heap->pagesInUse;
        heap->lock.lock();
        uint64_t pages = heap->pagesInUse;
        heap->lock.unlock();
        return pages;
    };
    uint64_t pagesBefore = heap->config.gcStats ? pagesInUseNow() : 0;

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

    // The plain allocators first: they run no destructor, so that their
    // place in the order is not seen; then the finalizing ones in order.
    sweepPlainBlocks();
    for (int c = 0; c < kSizeClasses; ++c) {
        for (int row : kSweepOrder) {
            GCSizeClassAllocator* a = allocators[row][c];
            if (!a->finalizes)
                continue;
            a->sweptThisCycle = 1;
            a->sweep();
        }
    }
    bigAllocator->sweep();

    epoch ^= 1;
    for (auto& row : allocators)
        for (GCSizeClassAllocator* a : row)
            a->sweptThisCycle = 0;
    box8->sweptThisCycle = 0;

    releaseSweptBlocks(deferPageReturn ? PageReturn::WithLazySweeps : PageReturn::Now);
    uint64_t released = lastSweepPagesReleased;

    if (heap->config.eagerSweep)
        finishLazySweeps();
    heap->decommitFreeMemory();
    discardFreePages();

    // What this cycle marked (or made while it swept) is what lives now.
    smallBytesInUse = smallBytesMarked;
    smallBytesMarked = 0;
    setMarking(0);
    collecting_ = 0;
    zct_.leaveSweepMode();
    for (GCObserver *o = observers, *next; o; o = next) {
        next = o->next;
        o->postsweep();
    }
    policy.signal(shrink == HeapShrink::Allowed ? END_FinalizeAndSweep : END_FinalizeAndSweepNoShrink);

    if (heap->config.gcStats) {
        uint64_t now = monotonicTicks();
        uint64_t pagesNow = pagesInUseNow();
        uint64_t total = released + (pagesBefore > pagesNow ? pagesBefore - pagesNow : 0);
        printStatistics("[mem] sweep(%d) reclaimed %d whole pages (%d kb) in %.2f millis (%.4f s)\n",
                        static_cast<int>(sweepCount_), static_cast<int>(total),
                        static_cast<int>((total % (uint64_t(1) << 20)) * 4),
                        double(now - finalMarkStart) * 1000.0 / double(ticksPerSecond()),
                        double(now - createdTicks) / double(ticksPerSecond()));
    }
    if (verify)
        verifyAfterSweep();
}

void GC::sweepPlainBlocks() {
    GCSizeClassAllocator* plain[2 * kSizeClasses + 1];
    size_t plainCount = 0;
    for (int row : {RowPointers, RowLeaf})
        for (GCSizeClassAllocator* a : allocators[row])
            plain[plainCount++] = a;
    plain[plainCount++] = box8;
    // Every block of these allocators leaves the free-items list: it dies now
    // or awaits its lazy sweep, which links it again. The list's links in the
    // headers are left as they are and not read again.
    for (size_t i = 0; i < plainCount; ++i) {
        plain[i]->sweptThisCycle = 1;
        plain[i]->freeBlocks = nullptr;
    }
    // Wholly dead blocks are gathered in batches, their headers loaded ahead
    // of their release.
    constexpr size_t kBatch = 64;
    GCBlock* dead[kBatch];
    size_t deadCount = 0;
    for (PageInfo* infos = pageMap.firstInfoArray(); infos; infos = PageMap::nextInfoArray(infos)) {
        uintptr_t base = PageMap::infoArrayBase(infos);
        size_t first, end;
        PageMap::infoArrayRange(infos, &first, &end);
        for (size_t i = first; i < end; ++i) {
            PageInfo& info = infos[i];
            GCSizeClassAllocator* a = info.allocator;
            if (!a || a->finalizes)
                continue;
            if (info.marked) {
                if (!(info.state & kPageAwaitingSweep)) {
                    info.state |= kPageAwaitingSweep;
                    a->awaitingSweep += 1;
                    blocksAwaitingSweep += 1;
                }
                continue;
            }
            auto* b = reinterpret_cast<GCBlock*>(base + i * kGCPageSize);
            __builtin_prefetch(b, 1);
            dead[deadCount++] = b;
            if (deadCount == kBatch) {
                releaseDeadPlainBlocks(dead, deadCount);
                deadCount = 0;
            }
        }
    }
    releaseDeadPlainBlocks(dead, deadCount);
    for (size_t i = 0; i < plainCount; ++i)
        plain[i]->sweepCursor = plain[i]->firstBlock;
}

void GC::releaseDeadPlainBlocks(GCBlock** blocks, size_t count) {
    constexpr size_t kAhead = 8;
    for (size_t j = 0; j < count; ++j) {
        // Unlinking touches the neighbours in the all-blocks list: load them
        // a few blocks ahead (their headers are loaded already).
        if (j + kAhead < count) {
            GCBlock* ahead = blocks[j + kAhead];
            if (ahead->prev)
                __builtin_prefetch(ahead->prev, 1);
            if (ahead->next)
                __builtin_prefetch(ahead->next, 1);
        }
        GCBlock* b = blocks[j];
        GCSizeClassAllocator* a = b->allocator;
        PageInfo* info = pageMap.infoOf(b);
        if (info->state & kPageAwaitingSweep) {
            a->awaitingSweep -= 1;
            blocksAwaitingSweep -= 1;
        }
        info->state = 0;
        a->unlinkAll(b);
        b->prevList = b->nextList = nullptr;
        retireBlock(b);
    }
}

void GC::finishLazySweeps() {
    TelemetrySpan span(".gc.Sweep", telemetry);
    if (blocksToReturn) {
        returnWaitingBlocks();
        discardFreePages();
    }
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
    markStack_.clear();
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
    setMarking(0);
    collecting_ = 0;
    presweep = 0;
    markDepth = 0;
    smallBytesMarked = 0;
    deferPageReturn = 0;
    givingMemoryBack = 0;
}

void GC::sweepEverything() {
    abortMarking();
    setMarking(1);
    sweep(HeapShrink::Allowed);
    setMarking(0);
    finishLazySweeps();
}

}  // namespace tuvo
