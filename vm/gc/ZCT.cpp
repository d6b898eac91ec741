// The zero count table: storage, adding, reaping and stack pinning.
#include "vm/gc/ZCT.h"

#include <cstdio>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {
constexpr uint32_t kMustFlags = PageExpand | PageZero;
constexpr uint32_t kMayFailFlags = PageExpand | PageZero | PageMayFail | PageNoCallbacks;
// Blocks the table may grow by after a reap before a full block reaps
// again. Every reap scans the whole stack and the stack-like roots, so a
// reap per block made programs that allocate many short-lived objects spend
// a tenth of their time scanning; eight blocks (4,096 entries, 32 KiB) keep
// the dead objects a reap frees few enough to be still in the caches.
constexpr uint32_t kGrowthAllowance = 8;
// With young objects every new script object stays listed until it dies or
// escapes, so the table fills with each construction, not only with the
// objects nothing stored: four times the blocks (16,384 entries) let a
// structure built and dropped within that many constructions die young
// rather than be promoted by a reap that finds it on the stack. Much more
// (64 or 128 blocks) frees more dead objects at once than the allocators'
// quick lists keep, and their flushes and the clearing of blocks cost more
// than the promotions saved (binary trees, instruction counts).
constexpr uint32_t kYoungGrowthAllowance = 32;
// Pages of the promotion stack (512 objects a page). A promotion walks the
// young objects depth first, so the stack holds about the depth of the
// young graph times its fan-out; a deeper one takes the table scan.
constexpr uint32_t kPromotePages = 4;
constexpr uint32_t kYoungListed = kRCYoung | kRCInZCT;
// Young blocks taken between two reaps: the nursery's size (4 MiB). A
// structure built and dropped within that many blocks of constructions dies
// young rather than be promoted by a reap that finds it on the stack; binary
// trees by instruction counts: 256 blocks 10.41 G, 512 9.73 G, 1024 9.29 G,
// 2048 9.54 G (more blocks than the caches hold).
constexpr uint32_t kYoungBlockWindow = 1024;
}  // namespace

void ZCT::init(GC* owner) {
    gc = owner;
    index = static_cast<void***>(gc->allocBlock(4, kMustFlags));
    for (uint32_t i = 0; i < kIndexEntries; ++i)
        index[i] = nullptr;
    auto** block = static_cast<void**>(gc->allocBlock(1, kMustFlags));
    index[0] = block;
    indexTop = index + 1;
    blockStart = cursor = block;
    limit = block + kBlockEntries;
    count = 0;
    growthCredit = 0;
    if (!gc->zctEnabled)
        limit = cursor;
    if (gc->youngObjects) {
        promoteBase = promoteTop = static_cast<RefCountedObject**>(gc->allocBlock(kPromotePages, kMustFlags));
        promoteLimit = promoteBase + kPromotePages * (kGCPageSize / sizeof(void*));
    }
}

void** ZCT::takeBlock() {
    if (void** b = freeBlocks) {
        freeBlocks = static_cast<void**>(b[0]);
        b[0] = nullptr;
        return b;
    }
    return static_cast<void**>(gc->allocBlock(1, kMayFailFlags));
}

void ZCT::setReaping(uint8_t on) {
    reaping = on;
    if (gc)
        gc->setQuietStop(GC::kQuietReaping, on != 0);
}

void ZCT::putFreeBlock(void** block) {
    block[0] = freeBlocks;
    freeBlocks = block;
}

bool ZCT::growTable() {
    if (indexTop >= index + kIndexEntries)
        return false;
    void** b = takeBlock();
    if (!b)
        return false;
    *indexTop++ = b;
    return true;
}

bool ZCT::newPinnedBlock() {
    void** b = takeBlock();
    if (!b)
        return false;
    b[0] = nullptr;
    if (pinnedTail)
        pinnedTail[0] = b;
    else
        pinnedHead = b;
    pinnedTail = b;
    pinnedCount += 1;  // the link word is slot 0 of the block
    pinnedCursor = b + 1;
    pinnedLimit = b + kBlockEntries;
    return true;
}

void ZCT::adoptPinnedList() {
    if (!pinnedCursor)
        return;
    for (void*** s = indexTop; s > index;) {
        --s;
        if (*s)
            putFreeBlock(*s);
        *s = nullptr;
    }
    indexTop = index;
    void** last = nullptr;
    for (void** b = pinnedHead; b;) {
        auto** next = static_cast<void**>(b[0]);
        b[0] = nullptr;
        *indexTop++ = b;
        last = b;
        b = next;
    }
    pinnedHead = pinnedTail = nullptr;
    blockStart = last;
    cursor = pinnedCursor;
    limit = pinnedLimit;
    count = pinnedCount;
    pinnedCursor = pinnedLimit = nullptr;
    pinnedCount = 0;
}

void ZCT::enterSweepMode() {
    sweepMode = 1;
    savedBlockStart = blockStart;
    savedCursor = cursor;
    savedLimit = limit;
    savedCount = count;
    cursor = limit;
}

void ZCT::leaveSweepMode() {
    blockStart = savedBlockStart;
    cursor = savedCursor;
    limit = savedLimit;
    count = savedCount;
    sweepMode = 0;
}

void ZCT::resetAfterAbort() {
    if (sweepMode)
        leaveSweepMode();
    if (sweepMode || reaping) {
        // A half-built pinned list goes back to the free blocks.
        for (void** b = pinnedHead; b;) {
            auto** next = static_cast<void**>(b[0]);
            putFreeBlock(b);
            b = next;
        }
        pinnedHead = pinnedTail = nullptr;
        pinnedCursor = pinnedLimit = nullptr;
        pinnedCount = 0;
    }
    setReaping(0);
    promoteTop = promoteBase;
    promoting = 0;
    promoteOverflow = 0;
    youngBlocksTaken = 0;
    youngBlocksBefore = 0;
    // The abort may have cut a walk short, or come before one.
    youngUnreaped = gc->youngBlocks;
}

void ZCT::releaseSpareBlocks() {
    while (void** b = freeBlocks) {
        freeBlocks = static_cast<void**>(b[0]);
        gc->freeBlock(b, 1);
    }
}

void ZCT::destroy() {
    if (!index)
        return;
    for (void*** s = index; s < indexTop; ++s) {
        if (*s)
            putFreeBlock(*s);
        *s = nullptr;
    }
    for (void** b = pinnedHead; b;) {
        auto** next = static_cast<void**>(b[0]);
        putFreeBlock(b);
        b = next;
    }
    pinnedHead = pinnedTail = nullptr;
    releaseSpareBlocks();
    gc->freeBlock(index, 4);
    index = indexTop = nullptr;
    if (promoteBase)
        gc->freeBlock(promoteBase, kPromotePages);
    promoteBase = promoteTop = promoteLimit = nullptr;
    blockStart = cursor = limit = nullptr;
}

void ZCT::addSlow(RefCountedObject* object, uint32_t* countWord) {
    if (!gc->zctEnabled)
        return;
    // An object that dies in the running sweep must not stay listed.
    if (gc->diesInRunningSweep(object))
        return;
    void**& cur = sweepMode ? savedCursor : cursor;
    void**& lim = sweepMode ? savedLimit : limit;
    void**& start = sweepMode ? savedBlockStart : blockStart;
    uint32_t& cnt = sweepMode ? savedCount : count;
    auto append = [&]() {
        *cur++ = object;
        *countWord = listedCountWord(*countWord, cnt++, listedPin());
    };
    if (sweepMode && cur < lim) {
        append();
        return;
    }
    if (!reaping && (growthCredit == 0 || cnt + kBlockEntries > kMaxEntries)) {
        reap(StackScan::Conservative);
        growthCredit = gc->youngObjects ? kYoungGrowthAllowance : kGrowthAllowance;
        if (cur < lim) {
            append();
            return;
        }
    }
    if (cnt + kBlockEntries > kMaxEntries)
        return;
    if (!growTable())
        return;
    if (growthCredit)
        growthCredit -= 1;
    start = indexTop[-1];
    cur = start;
    lim = start + kBlockEntries;
    append();
}

bool ZCT::removePinned(const void* object, uint32_t block, uint32_t slot) {
    void** b = pinnedHead;
    for (uint32_t i = 0; b && i < block; ++i)
        b = static_cast<void**>(b[0]);
    // Slot 0 of a pinned block is its link word.
    if (!b || slot == 0 || b[slot] != object)
        return false;
    b[slot] = nullptr;
    return true;
}

void ZCT::pinWord(uintptr_t word) {
    uintptr_t v = word & ~uintptr_t(7);
    if (v < gc->pageMap.lowest || v >= gc->pageMap.highest)
        return;
    void* object = gc->findObjectStart(reinterpret_cast<void*>(v), InteriorPointers::Allowed);
    if (!object || !gcBlockOf(object)->refCounted)
        return;
    // An unmarked item of a block that awaits its lazy sweep is an object
    // the last sweep destroyed: nothing to pin, and never to be listed (the
    // lazy sweep frees its item without looking at the table).
    if (!gcIsBig(object)) {
        GCBlock* b = gcBlockOf(object);
        if (!b->allocator->holdsObject(b, object, b->allocator->awaitsSweep(b)))
            return;
    }
    uint32_t& w = countWordOf(object);
    if (w == 0)
        return;
    // A pinned young object is promoted before the reap frees anything
    // (reap() counts the stacked objects' slots after the scan).
    if (w & kRCYoung)
        stackForPromotion(static_cast<RefCountedObject*>(object), w | kRCPinned);
    else
        w |= kRCPinned;
}

void ZCT::escape(RefCountedObject* object, uint32_t word) {
    stackForPromotion(object, word);
    if (!promoting)
        promoteStacked();
}

void ZCT::stackForPromotion(RefCountedObject* object, uint32_t word) {
    object->composite = word;
    if (promoteTop == promoteLimit) {
        // Stays listed and young with its count or pin: the scan finds it.
        promoteOverflow = 1;
        return;
    }
    if ((word & kRCCountMask) > 1 || (word & kRCSticky)) {
        // Counted now: off the table like any counted object.
        if (word & kRCInZCT)
            remove(object, word);
        word &= kRCKeptOffTable;
    } else if (!(word & kRCInZCT)) {
        // Pinned in a young block: an old object with no count from here
        // on, and so listed (the reap running keeps its pin). A table that
        // cannot grow leaves it unlisted, as a full table leaves any new
        // object: the mark-sweep collector reclaims it.
        object->composite = word & (kRCKeptOffTable & ~kRCYoung);
        add(object, &object->composite);
        *promoteTop++ = object;
        return;
    }
    object->composite = word & ~kRCYoung;
    *promoteTop++ = object;
}

bool ZCT::takeYoungBlock() {
    if (++youngBlocksTaken < kYoungBlockWindow || reaping || gc->collecting_)
        return false;
    reap(StackScan::Conservative);
    return true;
}

void ZCT::promoteStacked() {
    promoting = 1;
    for (;;) {
        // Counting a young object's slots may stack more young objects
        // (their escape); none is counted twice, for the bit goes first.
        while (promoteTop > promoteBase) {
            RefCountedObject* object = *--promoteTop;
            object->countYoungReferences();
        }
        if (!promoteOverflow)
            break;
        promoteOverflow = 0;
        scanForPendingPromotions();
    }
    promoting = 0;
}

void ZCT::scanForPendingPromotions() {
    // Listed young objects with a count or a pin are the ones a full stack
    // left behind. Every entry below the count is in a live block (a reap
    // in progress has freed only the blocks above its position).
    uint32_t n = sweepMode ? savedCount : count;
    for (uint32_t p = 0; p < n; ++p) {
        auto* object = static_cast<RefCountedObject*>(index[p / kBlockEntries][p % kBlockEntries]);
        if (!object)
            continue;
        uint32_t w = object->composite;
        if ((w & kYoungListed) != kYoungListed || tablePositionOf(w) != p)
            continue;
        if (!stackIfPending(object, w))
            return;
    }
    scanYoungBlocksForPendingPromotions();
}

bool ZCT::stackIfPending(RefCountedObject* object, uint32_t word) {
    if ((word & kRCCountMask) <= 1 && !(word & (kRCSticky | kRCPinned)))
        return true;
    if (promoteTop == promoteLimit) {
        promoteOverflow = 1;
        return false;
    }
    stackForPromotion(object, word);
    return true;
}

__attribute__((no_sanitize("address", "thread"))) void ZCT::pinRange(const void* start, size_t bytes) {
    auto s = reinterpret_cast<uintptr_t>(start);
    uintptr_t aligned = (s + 7) & ~uintptr_t(7);
    if (bytes <= aligned - s)
        return;
    size_t n = (bytes - (aligned - s)) & ~size_t(7);
    auto* p = reinterpret_cast<const uintptr_t*>(aligned);
    for (auto* end = p + n / 8; p < end; ++p)
        pinWord(*p);
}

void ZCT::pinStack(void* stackPosition) {
    auto top = reinterpret_cast<uintptr_t>(threadStackTop());
    auto pos = reinterpret_cast<uintptr_t>(stackPosition);
    if (top > pos)
        pinRange(stackPosition, top - pos);
}

void ZCT::pinRoots() {
    for (StackLikeRoot* r = gc->stackLikeRoots; r; r = r->nextLike)
        if (r->start)
            pinRange(r->start, r->regionSize());
}

namespace {
void pinStackWithRegisters(void* stackPosition, void* argument) {
    static_cast<ZCT*>(argument)->pinStack(stackPosition);
}
}  // namespace

// The "[mem]" line of a reap. Out of line: the reap's conservative scan
// covers the reap's own frame, and a text buffer there, never written on a
// reap that prints nothing, would hold whatever deeper calls left on the
// stack (words of dead objects, which it would pin).
[[gnu::noinline, gnu::cold]] void ZCT::printReapStats(uint64_t start, uint64_t blocksBefore) {
    uint64_t now = monotonicTicks();
    uint64_t blocksAfter = gc->policy.blocksOwned;
    uint64_t freed = blocksBefore > blocksAfter ? blocksBefore - blocksAfter : 0;
    char buffer[4096];
    snprintf(buffer, sizeof buffer,
             "[mem] DRC reaped %u objects (%u kb) freeing %u pages (%u kb) in %.2f millis (%.4f s)\n",
             lastReapedObjects, static_cast<unsigned>(lastReapedBytes >> 10), static_cast<unsigned>(freed),
             static_cast<unsigned>(freed * 4), double(now - start) * 1000.0 / double(ticksPerSecond()),
             double(now - gc->createdTicks) / double(ticksPerSecond()));
    vmPrint(buffer);
}

void ZCT::reap(StackScan stack) {
    if (gc->collecting_ || reaping)
        return;
    // A reap runs on every entry to the player and every exit from it: with
    // no entry on the table, no young object unwalked and no promotion
    // pending it would free nothing, and costs nothing.
    bool walkYoung = gc->youngBlocks && youngUnreaped;
    youngBlocksBefore = youngBlocksTaken;
    youngBlocksTaken = 0;
    if (count == 0 && !walkYoung && promoteTop == promoteBase && !promoteOverflow) {
        lastReapedObjects = 0;
        lastReapedBytes = 0;
        return;
    }
    setReaping(1);
    TelemetrySpan span(".gc.Reap", gc->telemetry);
    gc->policy.signal(START_ReapZCT);
    uint64_t start = monotonicTicks();
    uint64_t blocksBefore = gc->policy.blocksOwned;
    if (stack == StackScan::Conservative)
        runWithSavedRegisters(&pinStackWithRegisters, this);
    pinRoots();
    for (GCObserver *o = gc->observers, *next; o; o = next) {
        next = o->next;
        o->prereap();
    }
    if (promoteTop != promoteBase || promoteOverflow)
        promoteStacked();
    uint32_t objects = 0;
    uint64_t bytes = 0;
    // Before the table's loop: the dead young objects it must destroy are
    // listed by this walk.
    if (walkYoung) {
        youngUnreaped = 0;
        reapYoungBlocks(objects, bytes);
    }
    pinnedCursor = pinnedLimit = nullptr;
    pinnedCount = 0;
    pinnedHead = pinnedTail = nullptr;
    bool sampling = gc->sampling.load();
    while (count > 0) {
        uint32_t p = count - 1;
        void** block = index[p >> 9];
        uint32_t slot = p & 511;
        // Most entries of a table of new objects were removed when the
        // objects were stored: a run of them within the block is passed in
        // one step (nothing but the position changes for a removed entry).
        while (slot > 0 && !block[slot])
            --slot;
        p = (p & ~511u) | slot;
        count = p;
        void* entry = block[slot];
        blockStart = block;
        cursor = block + slot;
        limit = block + kBlockEntries;
        if (slot == 0 && p != 0) {
            // The block ran empty: it goes to the free blocks and the
            // previous (full) block becomes current.
            index[p >> 9] = nullptr;
            --indexTop;
            putFreeBlock(block);
            blockStart = index[(p >> 9) - 1];
            cursor = limit = blockStart + kBlockEntries;
        }
        if (!entry)
            continue;
        auto* object = static_cast<RefCountedObject*>(entry);
        uint32_t& w = object->composite;
        if (w & kRCPinned) {
            if (pinnedCursor == pinnedLimit && !newPinnedBlock()) {
                w &= kRCKeptOffTable;
                continue;
            }
            *pinnedCursor++ = object;
            w = listedCountWord(w, pinnedCount++, ListedPin::Dropped);
            continue;
        }
        w &= kRCKeptOffTable;
        for (GCObserver *o = gc->observers, *next; o; o = next) {
            next = o->next;
            o->reapedObject(object);
        }
        GCBlock* b = gcBlockOf(object);
        objects += 1;
        bytes += b->bitsShift == 12 ? reinterpret_cast<GCBigHeader*>(b)->size : b->size;
        // As in the sweep, the finalize bit goes first: an abort out of the
        // destructor must not let a later sweep run it again.
        gcBitsOf(object) &= static_cast<uint8_t>(~GCBitFinalize);
        object->~RefCountedObject();
        GC::freeObject(object);
        if (sampling)
            gc->takeDueSamples();
    }
    adoptPinnedList();
    for (GCObserver *o = gc->observers, *next; o; o = next) {
        next = o->next;
        o->postreap();
    }
    lastReapedObjects = objects;
    lastReapedBytes = bytes;
    if (gc->heap->config.gcStats && objects > 0)
        printReapStats(start, blocksBefore);
    setReaping(0);
    gc->policy.signal(END_ReapZCT);
}

}  // namespace tuvo
