// Edge cases of marking, sweeping, barriers, reference counting, weak
// references, the policy, entry and scratch memory.
#include <gtest/gtest.h>

#include "vm/gc/tests/GCTestAccess.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "vm/gc/GCAllocators.h"
#include "vm/gc/GCObserver.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/WriteBarrier.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo::test {
namespace {

// Counts the destructors run by the classes below. It is shared by all tests here, so a test that
// reads it sets it to 0 first.
int gDestroyed = 0;
bool gFinalizeBitSeen = false;

class Counted : public RefCountedObject {
public:
    ~Counted() override { gDestroyed += 1; }
    bool gcTrace(GC* gc, size_t) override {
        gc->markObject(child.get());
        return false;
    }
    RCMember<Counted> child;
    // Read back after a reap: 42 shows that the object was neither destroyed nor handed out again.
    uint64_t value = 42;
};

class Final : public GCFinalizedObject {
public:
    ~Final() override {
        gDestroyed += 1;
        // Looks at the object's own bits while it is being destroyed, so a test can tell whether
        // the finalize bit was cleared before or after this call.
        if (gcBitsOf(this) & GCBitFinalize)
            gFinalizeBitSeen = true;
    }
    uint64_t data[4] = {};
};

// Root words in plain memory, scanned conservatively (no interior pointers).
struct Roots {
    // The region names the vector's buffer by address, so words keeps the size it is given here.
    // The destructor removes the region first, while the buffer still exists.
    Roots(GC* gc, size_t n) : words(n, 0) { root = new RootRegion(gc, words.data(), n * sizeof(uintptr_t)); }
    ~Roots() { delete root; }
    std::vector<uintptr_t> words;
    RootRegion* root;
};

// Hides a pointer from conservative scans.
constexpr uintptr_t kHide = 0xA5A5A5A5A5A5A5A5ull;

// Kept out of line so that the raw pointer lives in a frame that has ended when the caller goes
// on. The caller holds the masked word, which no scan takes for an address.
__attribute__((noinline)) uintptr_t hiddenCounted(GC* gc) {
    return reinterpret_cast<uintptr_t>(new (gc) Counted) ^ kHide;
}
__attribute__((noinline)) uintptr_t hiddenFinal(GC* gc) {
    return reinterpret_cast<uintptr_t>(new (gc) Final) ^ kHide;
}
// A finalized object of 5,000 bytes (a big object: its own pages).
__attribute__((noinline)) uintptr_t hiddenBigFinal(GC* gc) {
    // The size is given to the collector by hand because Final itself is small. 5000 bytes is
    // above the 1968-byte limit of small items, so the object gets a header and pages of its own.
    auto* p = static_cast<char*>(gc->alloc(5000, AllocFinalized));
    ::new (p) Final;
    return reinterpret_cast<uintptr_t>(p) ^ kHide;
}
template <class T>
T* unhide(uintptr_t h) {
    // Applying the same mask twice gives the original pointer back.
    return reinterpret_cast<T*>(h ^ kHide);
}

// ---------------------------------------------------------------------------
// Conservative marking

TEST_F(GCTest, RootWordsKeepAnObjectOnlyAtItsStartOrStartPlusEight) {
    // The low three bits of a root word do not matter: offset 3 counts as 0 and offset 13 as 8, so
    // both keep the object. Offsets 16 and 24 are plain interior pointers, which root words do not
    // follow, whether the object is small or big.
    struct Case {
        bool big;
        size_t offset;
        bool survives;
    } cases[] = {{false, 0, true}, {false, 8, true}, {false, 3, true}, {false, 16, false}, {false, 24, false},
                 {true, 0, true},  {true, 8, true},  {true, 13, true}, {true, 16, false},  {true, 24, false}};
    for (const Case& c : cases) {
        gDestroyed = 0;
        Roots roots(gc, 1);
        uintptr_t h = c.big ? hiddenBigFinal(gc) : hiddenFinal(gc);
        roots.words[0] = (h ^ kHide) + c.offset;
        h = 0;
        gc->collect(StackScan::Skip, HeapShrink::Allowed);
        EXPECT_EQ(gDestroyed, c.survives ? 0 : 1) << (c.big ? "big, " : "small, ") << c.offset;
        roots.words[0] = 0;
        // Reclaims the case's survivor now that its root word is cleared, so it cannot add to the
        // next case's count.
        gc->collect(StackScan::Skip, HeapShrink::Allowed);
    }
}

__attribute__((noinline)) bool survivesWithStackWord(GC* gc, size_t offset, size_t size) {
    auto* p = static_cast<char*>(gc->alloc(size, AllocWithPointers));
    uintptr_t hidden = reinterpret_cast<uintptr_t>(p) ^ kHide;
    // The one usable reference during the collection: volatile keeps it in the frame, p is
    // cleared, and the other copy is masked. It is reset after the liveness query, so the object
    // is still held when the question is asked.
    volatile uintptr_t word = reinterpret_cast<uintptr_t>(p) + offset;
    p = nullptr;
    gc->collect(StackScan::Conservative, HeapShrink::Allowed);
    bool alive = gc->isLiveObject(unhide<void>(hidden));
    word = 0;
    (void)word;
    return alive;
}

TEST_F(GCTest, StackWordsMayPointInsideObjects) {
    EXPECT_TRUE(survivesWithStackWord(gc, 40, 64));     // inside a small object
    EXPECT_TRUE(survivesWithStackWord(gc, 5000, 9000));  // a later page of a big object
}

TEST_F(GCTest, AWordInABigObjectsHeaderDoesNotKeepIt) {
    gDestroyed = 0;
    Roots roots(gc, 1);
    auto* p = static_cast<char*>(gc->alloc(5000, AllocFinalized));
    ::new (p) Final;
    // The payload starts 48 bytes into its first page, so 16 bytes before it is offset 32, inside
    // the header. Such a word must not count as a reference, although it points into the object's
    // pages.
    roots.words[0] = reinterpret_cast<uintptr_t>(p) - 16;
    p = nullptr;
    clearStackBelow();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 1);
}

TEST_F(GCTest, ALongConservativeObjectIsScannedInChunksToTheEnd) {
    gDestroyed = 0;
    Roots roots(gc, 1);
    auto* big = static_cast<uintptr_t*>(gc->alloc(10000, AllocWithPointers));
    roots.words[0] = reinterpret_cast<uintptr_t>(big);
    // Index 1248 is byte 9984, beyond the first five chunks of 1968 bytes (9840). The Final object
    // survives only if the scan goes on past them, as this word is its sole reference.
    big[9990 / 8] = hiddenFinal(gc) ^ kHide;  // only in the last chunk
    big = nullptr;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(gcBigHeaderOf(reinterpret_cast<void*>(roots.words[0]))->scanInProgress, 0);
}

TEST_F(GCTest, ABigConservativeObjectIsScannedInChunksOf1968Bytes) {
    // A 10,000-byte request gets three pages: 12,240 usable bytes, scanned
    // as six chunks of 1968 bytes and one of 432.
    auto* big = gc->alloc(10000, AllocWithPointers);
    // Three pages less the 48-byte header: 12,288 - 48 = 12,240, and 6 * 1968 + 432 gives the same
    // total.
    ASSERT_EQ(gcBigHeaderOf(big)->size, 12240u);
    gc->startIncrementalMark();
    gc->drainMarkStack();
    // Read after the drain, so that whatever the start of marking queued is already counted and
    // the differences below belong to big alone.
    uint64_t regions = gc->collectionPolicy().conservativeObjects;
    uint64_t bytes = gc->collectionPolicy().conservativeBytes;
    gc->traceObject(big);
    // The first trace scans one chunk and leaves the rest on the mark stack with scanInProgress
    // set. Each chunk counts as one conservative region, hence 1 now and 7 after the drain, when
    // the flag must be clear again.
    EXPECT_EQ(gcBigHeaderOf(big)->scanInProgress, 1);
    EXPECT_EQ(gc->collectionPolicy().conservativeObjects - regions, 1u);
    gc->drainMarkStack();
    EXPECT_EQ(gcBigHeaderOf(big)->scanInProgress, 0);
    EXPECT_EQ(gc->collectionPolicy().conservativeObjects - regions, 7u);
    EXPECT_EQ(gc->collectionPolicy().conservativeBytes - bytes, 12240u);
    gc->abortMarking();
}

// A fan-out of 1500 references reported by a single gcTrace call, which puts far more on the mark
// stack at once than a chain does.
class Wide : public GCTraceableObject {
public:
    bool gcTrace(GC* gc, size_t) override {
        for (void* c : children)
            gc->markObject(c);
        return false;
    }
    void* children[1500] = {};  // stored before the object is reachable
};

TEST_F(GCTest, MarkingCompletesThroughOverflowRecoveryWhenTheStackCannotGrow) {
    gDestroyed = 0;
    Roots roots(gc, 2);
    auto* wide = new (gc) Wide;
    roots.words[0] = reinterpret_cast<uintptr_t>(wide);
    for (void*& c : wide->children)
        c = new (gc, AllocWithPointers) GCObject;  // 8-byte pointer objects
    // A linked list of pointer objects as well.
    uintptr_t* head = nullptr;
    for (int i = 0; i < 3000; ++i) {
        auto* n = static_cast<uintptr_t*>(gc->alloc(16, AllocWithPointers));
        n[0] = reinterpret_cast<uintptr_t>(head);
        head = n;
    }
    roots.words[1] = reinterpret_cast<uintptr_t>(head);
    wide = nullptr;
    head = nullptr;
    // Makes the mark stack unable to take another segment, so objects that do not fit must be
    // found again by the recovery. The flag is static and would affect later tests too, so it is
    // reset right after the collection.
    MarkStack::failSegmentAllocations = true;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    MarkStack::failSegmentAllocations = false;
    auto* w = reinterpret_cast<Wide*>(roots.words[0]);
    for (void* c : w->children)
        ASSERT_TRUE(gc->isLiveObject(c));
    int n = 0;
    // Walks the list from the root word and checks each node before following its link: a node
    // lost in the overflow would show up here, either as not live or as a count short of 3000.
    for (auto* p = reinterpret_cast<uintptr_t*>(roots.words[1]); p; p = reinterpret_cast<uintptr_t*>(p[0])) {
        ASSERT_TRUE(gc->isLiveObject(p));
        ++n;
    }
    EXPECT_EQ(n, 3000);
}

TEST_F(GCTest, AnIncrementWithNothingToDoOnlySignals) {
    gc->startIncrementalMark();
    gc->drainMarkStack();
    uint64_t before = gc->collectionPolicy().phases[1].count;
    uint64_t increments = gc->markIncrements();
    // The mark stack is already empty. The step still reports itself to the policy (phase 1 goes
    // up by one), but it does not count as a mark increment.
    gc->incrementalMarkStep();
    EXPECT_EQ(gc->collectionPolicy().phases[1].count, before + 1);
    EXPECT_EQ(gc->markIncrements(), increments);
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
}

// ---------------------------------------------------------------------------
// Sweeping

TEST_F(GCTest, FinalizeBitIsClearedBeforeTheDestructorRuns) {
    gDestroyed = 0;
    gFinalizeBitSeen = false;
    // The returned word is dropped, so the object is garbage from the start.
    hiddenFinal(gc);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_FALSE(gFinalizeBitSeen);
}

TEST_F(GCTest, DeadPlainBlocksAreReleasedAndPartlyLiveOnesWaitForLazySweep) {
    GCSizeClassAllocator* a = gc->allocatorOf(GC::RowLeaf, 7);  // 64-byte leaf items
    // The test needs one block it fills completely. A block left from earlier would take some of
    // the items, and hidden[5] might then not be the only survivor's neighbour in the block looked
    // at below.
    ASSERT_EQ(a->firstBlock, nullptr);
    Roots roots(gc, 1);
    std::vector<uintptr_t> hidden;
    for (uint32_t i = 0; i < a->itemsPerBlock; ++i) {
        auto* p = static_cast<uint64_t*>(gc->alloc(64, 0));
        for (int j = 0; j < 8; ++j)
            p[j] = 0xABCDABCDull;
        hidden.push_back(reinterpret_cast<uintptr_t>(p) ^ kHide);
    }
    GCBlock* block = a->firstBlock;
    ASSERT_EQ(block->next, nullptr);
    // One survivor is enough to keep the block. The pause then leaves it on the awaiting list with
    // its dead items unswept, which is why item 6 still has its pattern.
    roots.words[0] = hidden[5] ^ kHide;
    gc->startIncrementalMark();
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(a->firstAwaitingSweep(), block);
    EXPECT_EQ(unhide<uint64_t>(hidden[6])[3], 0xABCDABCDull);  // dead, untouched
    // The next allocation sweeps it lazily.
    gc->alloc(64, 0);
    EXPECT_EQ(a->firstAwaitingSweep(), nullptr);
    EXPECT_EQ(unhide<uint64_t>(hidden[5])[3], 0xABCDABCDull);
    // With no survivor the block goes back at once.
    roots.words[0] = 0;
    // With the root cleared nothing in the block is marked, so it is released in the collection
    // and must be gone from the allocator's list.
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    for (GCBlock* b = a->firstBlock; b; b = b->next)
        EXPECT_NE(b, block);
}

// Each block keeps a count of its grey and black items beside the page map;
// the sweep finds wholly dead blocks from these counts alone.
TEST_F(GCTest, EachBlockCountsItsMarkedItemsAsMarkingTurnsThemGreyOrBlack) {
    GCSizeClassAllocator* a = gc->allocatorOf(GC::RowPointers, 7);  // 64-byte items with pointers
    Roots roots(gc, 1);
    std::vector<uintptr_t*> items;
    for (int i = 0; i < 6; ++i)
        items.push_back(static_cast<uintptr_t*>(gc->alloc(64, AllocWithPointers)));
    GCBlock* block = a->firstBlock;
    ASSERT_EQ(block->next, nullptr);
    // A chain of three items from the root; the other three are garbage.
    items[0][0] = reinterpret_cast<uintptr_t>(items[1]);
    items[1][0] = reinterpret_cast<uintptr_t>(items[2]);
    roots.words[0] = reinterpret_cast<uintptr_t>(items[0]);
    EXPECT_EQ(gc->markedItemsOf(block), 0u);
    gc->startIncrementalMark();
    gc->drainMarkStack();
    // Marked items are the root's item and the two behind it. The three garbage items share the
    // block but do not count.
    EXPECT_EQ(gc->markedItemsOf(block), 3u);
    // An explicit free of a black item takes it out of the count.
    items[1][0] = 0;
    // The link to this item is cut first, so that no live item refers to freed memory. Freeing a
    // black item lowers the count from 3 to 2 right away.
    GC::freeObject(items[2]);
    EXPECT_EQ(gc->markedItemsOf(block), 2u);
    gc->verifyMarkedCounts();
    EXPECT_EQ(gc->verificationFailures(), 0u);
    // A mark the count did not see is a verification failure.
    gcBitsOf(items[4]) = GCBitMarked;
    // Item 4 was marked by writing its bits, which bypasses the count: the block's bits now show
    // three marks against a count of 2. The bits are reset afterwards, since the sweep relies on
    // the two agreeing.
    gc->verifyMarkedCounts();
    EXPECT_EQ(gc->verificationFailures(), 1u);
    gcBitsOf(items[4]) = 0;
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
    // The block lives on and awaits its lazy sweep, its count kept; the lazy
    // sweep clears marks and count.
    EXPECT_EQ(a->firstAwaitingSweep(), block);
    // Blocks keep their marks and counts through the pause, because the lazy sweep still needs
    // them to tell live from dead. Once it has run, both are back to nothing and item 3 is gone.
    EXPECT_EQ(gc->markedItemsOf(block), 2u);
    gc->finishLazySweeps();
    EXPECT_EQ(a->firstAwaitingSweep(), nullptr);
    EXPECT_EQ(gc->markedItemsOf(block), 0u);
    EXPECT_TRUE(gc->isLiveObject(items[1]));
    EXPECT_FALSE(gc->isLiveObject(items[3]));
}

// While an incremental mark runs, a new item that may hold pointers is
// white (the barrier of the store that keeps it greys its container) and a
// new leaf item black; freed, either is the next item of its size made, and
// each block's marked count drops only for the black one.
TEST_F(GCTest, ItemsMadeAndFreedWhileMarkingKeepTheirRowsMarkingRules) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t mark;  // the new item's mark bits
    };
    const Case cases[] = {{"pointers", AllocWithPointers, 0},
                          {"pointers, finalized", AllocWithPointers | AllocFinalized, 0},
                          {"leaf", 0, GCBitMarked},
                          {"leaf, finalized", AllocFinalized, GCBitMarked}};
    gc->startIncrementalMark();
    ASSERT_TRUE(gc->isMarking());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first from a block, the second from the quick list the free
        // left it on, as most of a running program's items are.
        void* item = gc->alloc(48, c.flags);
        EXPECT_EQ(gcBitsOf(item) & GCBitsFree, c.mark);
        for (int again = 0; again < 2; ++again) {
            GCBlock* block = gcBlockOf(item);
            uint32_t marked = gc->markedItemsOf(block);
            GC::freeObject(item);
            // Freeing a black leaf lowers the block's count by one, while a white item was never
            // in the count and leaves it unchanged. Either way the next allocation of that size
            // must return the same address with the mark its row asks for.
            EXPECT_EQ(gc->markedItemsOf(block), marked - (c.mark ? 1u : 0u));
            EXPECT_EQ(gc->alloc(48, c.flags), item);
            EXPECT_EQ(gcBitsOf(item) & GCBitsFree, c.mark);
            EXPECT_EQ(gc->bytesInUse(), gc->walkBytesInUse());
        }
    }
    gc->verifyMarkedCounts();
    EXPECT_EQ(gc->verificationFailures(), 0u);
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gc->bytesInUse(), gc->walkBytesInUse());
}

TEST_F(GCTest, AfterASweepTheSweptFlagsAreClearAndTheEpochHasFlipped) {
    uint8_t epoch = gc->sweepEpoch();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    // A block counts as swept when the low bit of its epoch agrees with the collector's. Flipping
    // the collector's epoch therefore turns all blocks into unswept ones for the next cycle
    // without touching them.
    EXPECT_NE(gc->sweepEpoch(), epoch);
    for (int row = 0; row < GC::kRows; ++row)
        for (int c = 0; c < GC::kSizeClasses; ++c)
            ASSERT_EQ(gc->allocatorOf(row, c)->sweptThisCycle, 0);
}

// The same fixture with eagerSweep set, which the heap gets through the overridden heapConfig.
class EagerSweep : public GCTest {
    HeapConfig heapConfig() override {
        HeapConfig c = HeapScope::defaults();
        c.eagerSweep = 1;
        return c;
    }
};

TEST_F(EagerSweep, NoBlockAwaitsLazySweepAfterACollection) {
    Roots roots(gc, 1);
    for (int i = 0; i < 200; ++i) {
        void* p = gc->alloc(64, 0);
        // Keeps one item of the 200, so its block is partly live. That is the kind of block which
        // otherwise waits for a lazy sweep.
        if (i == 100)
            roots.words[0] = reinterpret_cast<uintptr_t>(p);
    }
    gc->startIncrementalMark();
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
    for (int row = 0; row < GC::kRows; ++row)
        for (int c = 0; c < GC::kSizeClasses; ++c)
            ASSERT_EQ(gc->allocatorOf(row, c)->firstAwaitingSweep(), nullptr);
}

TEST_F(GCTest, AnItemFreedWhileQueuedIsClearedInPlaceAndReclaimedNextSweep) {
    Roots roots(gc, 1);
    auto* p = static_cast<uint64_t*>(gc->alloc(48, AllocWithPointers));
    p[0] = p[1] = p[5] = 0x1111;
    roots.words[0] = reinterpret_cast<uintptr_t>(p);
    gc->startIncrementalMark();
    // The queued bit and the stack entry go together: while the stack names the item, its memory
    // must not be handed out again. Both are set by hand here so that the free meets exactly this
    // state.
    gcBitsOf(p) = GCBitQueued;  // grey, as if waiting on a mark stack
    ASSERT_TRUE(GCTestAccess::markStack(gc).push(p));
    GC::freeObject(p);
    // The item keeps its queued bit and gains the freed bit. Its contents are zeroed in place, so
    // that a later scan of the queued item finds no old pointers in it.
    EXPECT_EQ(gcBitsOf(p) & (GCBitQueued | GCBitFreed), GCBitQueued | GCBitFreed);
    EXPECT_EQ(p[1], 0u);
    EXPECT_EQ(p[5], 0u);
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_TRUE(gcBitsOf(p) & GCBitFreed);
    // The item is still occupied after this sweep, as its queue entry was processed in the cycle.
    // With the root cleared and no entry left, the next collection takes it back.
    EXPECT_TRUE(gc->isLiveObject(p));
    roots.words[0] = 0;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_FALSE(gc->isLiveObject(p));
}

// Counts traces of objects whose destructor has run: gcTrace must never be
// called on a destroyed object (its virtual table is no longer its own).
int gTracedAfterDestruction = 0;
class TracedOnce : public GCTraceableObject {
public:
    static constexpr uint64_t kAlive = 0x600DF00D;
    // Clears the marker, so that a trace which reaches the memory after destruction finds
    // something other than kAlive and is counted.
    ~TracedOnce() override { alive = 0; }
    bool gcTrace(GC* gc, size_t cursor) override {
        if (alive != kAlive)
            gTracedAfterDestruction += 1;
        // Asks for another step while the cursor is below 3, so the trace of a big object stays
        // queued between steps and can be interrupted by a delete.
        return cursor < 3;
    }
    uint64_t alive = kAlive;
};

// An exact object deleted while it waits on the mark stack, either before
// its first trace (small and big) or between two steps of a big object's
// trace, is never traced again; the next sweep reclaims it.
TEST_F(GCTest, AnExactObjectDeletedWhileQueuedIsNotTraced) {
    struct Case {
        size_t extra;
        bool afterFirstStep;
    };
    // Extra bytes select the kind of object: 0 gives a small item, 3000 exceeds the 1968-byte
    // limit and gives a big one. The third case also runs one step of the trace before the delete.
    for (Case c : {Case{0, false}, Case{3000, false}, Case{3000, true}}) {
        SCOPED_TRACE(c.extra + c.afterFirstStep);
        gTracedAfterDestruction = 0;
        auto* t = ::new (gc->alloc(sizeof(TracedOnce) + c.extra, AllocFinalized | AllocExactTrace |
                                                                  AllocWithPointers)) TracedOnce;
        Roots roots(gc, 1);
        roots.words[0] = reinterpret_cast<uintptr_t>(t);
        gc->startIncrementalMark();
        // This assignment replaces all the bits, so the finalize and exact bits have to be named
        // again next to the queued one; without them the object would no longer be traced or
        // finalized as its class needs.
        gcBitsOf(t) = GCBitQueued | GCBitFinalize | GCBitExact;  // grey, waiting on the stack
        ASSERT_TRUE(GCTestAccess::markStack(gc).push(t));
        if (c.afterFirstStep) {
            // The first step leaves the rest of the big object's trace queued.
            ASSERT_TRUE(gc->markIncrementally(1));
            // Confirms that the trace really is unfinished; with an empty stack the delete below
            // would not meet a queued object.
            ASSERT_TRUE(GCTestAccess::markStack(gc).hasItems());
        }
        delete t;
        gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
        EXPECT_EQ(gTracedAfterDestruction, 0);
        roots.words[0] = 0;
        gc->collect(StackScan::Skip, HeapShrink::Allowed);
        EXPECT_FALSE(gc->isLiveObject(t));
    }
}

uintptr_t gMadeDuringSweep = 0;
class MakesOnDeath : public GCFinalizedObject {
public:
    ~MakesOnDeath() override {
        // A finalizing allocator of the 1312-byte class: swept after every
        // smaller class (plain allocators, which run no destructor, are all
        // swept before the first destructor runs).
        gMadeDuringSweep =
            reinterpret_cast<uintptr_t>(gcOf(this)->alloc(1300, AllocWithPointers | AllocFinalized)) ^ kHide;
    }
};

TEST_F(GCTest, AnObjectMadeDuringTheSweepInAnUnsweptBlockSurvivesIt) {
    Roots roots(gc, 1);
    // A block of the 1312-byte class exists and has room.
    roots.words[0] = reinterpret_cast<uintptr_t>(gc->alloc(1300, AllocWithPointers | AllocFinalized));
    // The object is made in a frame of its own and its address is not stored, so it is garbage
    // when the collection starts.
    [&]() __attribute__((noinline)) { new (gc) MakesOnDeath; }();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    void* made = unhide<void>(gMadeDuringSweep);
    // The new object was made after marking had ended, in a block whose turn in the sweep was
    // still to come. Nothing ever marked it, so it must be protected when it is made, or the sweep
    // would reclaim it moments later. Sharing a block with the rooted item shows that it did land
    // in an unswept block.
    EXPECT_TRUE(gc->isLiveObject(made));
    EXPECT_EQ(gcBlockOf(made), gcBlockOf(reinterpret_cast<void*>(roots.words[0])));
}

// ---------------------------------------------------------------------------
// Barriers

struct Holder : GCObject {
    // One slot of each kind: this one changes reference counts, plain does not count, and value
    // decides by the tag in its low three bits. Each store also has to grey a black holder when
    // marking demands it.
    RCMember<Counted> counted;
    GCMember<Final> plain;
    ValueMember value;
};

TEST_F(GCTest, StoringNullThroughTheSlotBarrierDecrementsWithoutGreying) {
    auto* h = new (gc, AllocWithPointers) Holder;
    auto* c = new (gc) Counted;
    h->counted = c;
    EXPECT_EQ(c->refCount(), 1u);
    // Marking is switched on through the flag alone, with no cycle behind it, and the holder is
    // made black by hand. The barrier then sees the one state it must react to, and abortMarking
    // clears it all at the end.
    GCTestAccess::marking(gc) = 1;
    gcBitsOf(h) = GCBitMarked;
    h->counted = nullptr;
    EXPECT_EQ(c->refCount(), 0u);
    // The count fell to zero, so the object is listed for the next reap. The holder stays black,
    // because a null store cannot hide an unmarked object from the marker.
    EXPECT_TRUE(c->inZCT());
    EXPECT_EQ(gcBitsOf(h), GCBitMarked);
    EXPECT_FALSE(gc->barrierItems().hasItems());
    h->counted = c;
    // A real pointer stored into a black container might be its target's only reference, so the
    // container turns grey and is queued to be scanned again.
    EXPECT_EQ(gcBitsOf(h), GCBitQueued);
    EXPECT_TRUE(gc->barrierItems().hasItems());
    gc->abortMarking();
}

TEST_F(GCTest, DuringTheSweepABarrierLeavesTheContainerMarked) {
    auto* h = new (gc, AllocWithPointers) Holder;
    auto* f = new (gc) Final;
    GCTestAccess::marking(gc) = 1;
    // With both flags set the collector is past marking. Greying a container now would leave it on
    // a queue that this cycle no longer drains, so it has to stay black.
    GCTestAccess::collecting(gc) = 1;
    gcBitsOf(h) = GCBitMarked;
    h->plain.set(h, f);
    EXPECT_EQ(gcBitsOf(h), GCBitMarked);
    EXPECT_FALSE(gc->barrierItems().hasItems());
    gc->abortMarking();
}

TEST_F(GCTest, ValueStoresFollowTheTagRules) {
    auto* h = new (gc, AllocWithPointers) Holder;
    auto* c = new (gc) Counted;
    // Tag 1 marks an object pointer. Tags 1 to 3 refer to counted things, which is why storing
    // this word raises the count to 1.
    uint64_t object = reinterpret_cast<uint64_t>(c) | 1;
    h->value.set(h, object);
    EXPECT_EQ(c->refCount(), 1u);
    // Tag 4 appears twice: the bare word 4 holds no pointer and needs no barrier, while the same
    // tag on an address does. The tag by itself is therefore not enough to decide.
    struct Case {
        uint64_t word;
        bool barrier;
    } cases[] = {{4, false},                                    // undefined
                 {13, false},                                   // true
                 {uint64_t(7) << 3 | 6, false},                 // integer 7
                 {reinterpret_cast<uint64_t>(c) | 2, true},     // counted (string tag)
                 {reinterpret_cast<uint64_t>(h) | 7, true},     // uncounted pointer
                 {reinterpret_cast<uint64_t>(h) | 4, true}};    // boxed float pointer
    for (const Case& k : cases) {
        h->value.set(h, object);
        GCTestAccess::marking(gc) = 1;
        gcBitsOf(h) = GCBitMarked;
        uint32_t before = c->refCount();
        h->value.set(h, k.word);
        EXPECT_EQ(gcBitsOf(h) == GCBitQueued, k.barrier) << k.word;
        bool countsNew = (k.word & 7) >= 1 && (k.word & 7) <= 3;
        // Replacing the object word drops one reference, and a word with tag 1 to 3 adds one. The
        // string-tagged word names the same object, so its count ends where it was, while the
        // other cases leave it one lower.
        EXPECT_EQ(c->refCount(), before - 1 + (countsNew ? 1 : 0)) << k.word;
        gc->abortMarking();
    }
}

TEST_F(GCTest, MovingSlotsGreysOnlyBigBlackContainers) {
    auto* small = static_cast<uintptr_t*>(gc->alloc(100, AllocWithPointers));
    auto* big = static_cast<uintptr_t*>(gc->alloc(4000, AllocWithPointers));
    for (int i = 0; i < 10; ++i)
        small[i] = big[i] = uintptr_t(i + 1);
    GCTestAccess::marking(gc) = 1;
    gcBitsOf(small) = GCBitMarked;
    gcBigHeaderOf(big)->bits = GCBitMarked;
    // Moves five slots from index 2 to index 0: 1 to 10 becomes 3 4 5 6 7 0 0 8 9 10, with the two
    // vacated slots zeroed. The ranges overlap, so the copy must not overwrite slots it still has
    // to read.
    GC::moveSlots(gc, small, 0, 2, 5, VacatedSlots::Zeroed);  // down by two
    EXPECT_EQ(gcBitsOf(small), GCBitMarked);
    uintptr_t expectedSmall[] = {3, 4, 5, 6, 7, 0, 0, 8, 9, 10};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(small[i], expectedSmall[i]) << i;
    GC::moveSlots(gc, big, 3, 0, 4, VacatedSlots::Zeroed);  // up by three
    // A big object is scanned in chunks, so a move can carry a pointer from a part still to be
    // scanned into one already done. It is greyed and scanned again as a whole, whereas the small
    // item above stays black.
    EXPECT_EQ(gcBigHeaderOf(big)->bits, GCBitQueued);
    EXPECT_TRUE(gc->barrierItems().hasItems());
    uintptr_t expectedBig[] = {0, 0, 0, 1, 2, 3, 4, 8, 9, 10};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(big[i], expectedBig[i]) << i;
    // Reverses the first five slots left by the move, 3 4 5 6 7, in place.
    GC::reverseSlots(gc, small, 0, 5);
    uintptr_t reversed[] = {7, 6, 5, 4, 3};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(small[i], reversed[i]);
    gc->abortMarking();
}

// ---------------------------------------------------------------------------
// Reference counting and the ZCT

TEST_F(GCTest, ACountedObjectStoredNowhereIsDestroyedByTheNextReap) {
    gDestroyed = 0;
    hiddenCounted(gc);
    gc->zct().reap(StackScan::Skip);
    EXPECT_EQ(gDestroyed, 1);
}

__attribute__((noinline)) void pinnedThree(GC* gc, uint32_t* positions) {
    // volatile keeps all three addresses in this frame, where the conservative reap finds them and
    // pins the objects instead of destroying them.
    Counted* volatile a = new (gc) Counted;
    Counted* volatile b = new (gc) Counted;
    Counted* volatile c = new (gc) Counted;
    gc->zct().reap(StackScan::Conservative);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(gc->zct().count, 4u);
    // The position in the table is stored in the 20 bits from bit 8 of the count word. After the
    // reap the three objects have new positions, and the pin flag, needed only during the reap, is
    // off again.
    positions[0] = (a->countWord() >> 8) & 0xFFFFF;
    positions[1] = (b->countWord() >> 8) & 0xFFFFF;
    positions[2] = (c->countWord() >> 8) & 0xFFFFF;
    EXPECT_TRUE(a->inZCT() && b->inZCT() && c->inZCT());
    EXPECT_FALSE(a->isPinned());
}

TEST_F(GCTest, StackReferencesPinCountedObjectsIntoAFreshTable) {
    gDestroyed = 0;
    uint32_t positions[3];
    pinnedThree(gc, positions);
    // The order in which the pinned objects enter the new table is not fixed, so the positions are
    // sorted and only the set 1, 2, 3 is required.
    std::sort(positions, positions + 3);
    EXPECT_EQ(positions[0], 1u);
    EXPECT_EQ(positions[1], 2u);
    EXPECT_EQ(positions[2], 3u);
    gc->zct().reap(StackScan::Skip);
    EXPECT_EQ(gDestroyed, 3);
}

TEST_F(GCTest, AReapThatPinsNothingKeepsTheTableBlocks) {
    // Remembers the table's first block: a reap that leaves nothing pinned must empty the table in
    // place and not exchange its blocks.
    void** first = gc->zct().index[0];
    hiddenCounted(gc);
    gc->zct().reap(StackScan::Skip);
    EXPECT_EQ(gc->zct().index[0], first);
    EXPECT_EQ(gc->zct().count, 0u);
}

TEST_F(GCTest, IncrementingAListedObjectNullsItsEntry) {
    gDestroyed = 0;
    auto* h = new (gc, AllocWithPointers) Holder;
    Roots roots(gc, 1);
    roots.words[0] = reinterpret_cast<uintptr_t>(h);
    Counted* c = new (gc) Counted;
    // The word is copied before the store, since counting the object takes it off the table and
    // its position can no longer be read from it.
    uint32_t word = c->countWord();
    ASSERT_TRUE(word & kRCInZCT);
    h->counted = c;
    EXPECT_FALSE(c->inZCT());
    // The position splits into a block number (upper 11 bits) and a slot among 512 (lower 9 bits).
    // Position 600, for example, is slot 88 of block 1. Nulling the slot lets the reap skip it
    // without moving the entries behind it.
    EXPECT_EQ(gc->zct().index[(word >> 17) & 0x7FF][(word >> 8) & 0x1FF], nullptr);
    c = nullptr;
    gc->zct().reap(StackScan::Skip);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_EQ(h->counted->value, 42u);
}

// Stores into a rooted holder when it dies.
Holder* gRescueHolder = nullptr;
Counted* gRescued = nullptr;

class Rescuer : public RefCountedObject {
public:
    // Runs in the middle of a reap and stores the other object into a rooted holder, which raises
    // that object's count from zero while it sits on the pinned list.
    ~Rescuer() override {
        gDestroyed += 1;
        gRescueHolder->counted = gRescued;
    }
};

// Counting an object nulls the entry at its recorded position. The rescued object has already
// moved to the pinned list by then, so the position must be looked up there: the same slot of the
// old table belongs to an unreferenced object, which would lose its entry and outlive the reap.
TEST_F(GCTest, AnObjectPinnedEarlierInAReapAndCountedByAFinalizerLeavesTheOthersListed) {
    gDestroyed = 0;
    auto* h = new (gc, AllocWithPointers) Holder;
    Roots roots(gc, 1);
    roots.words[0] = reinterpret_cast<uintptr_t>(h);
    ScratchScope scope(gc, 64);
    auto* pins = static_cast<uintptr_t*>(scope.memory());
    hiddenCounted(gc);  // table position 0
    hiddenCounted(gc);  // table position 1: the pinned list's first position too
    uintptr_t rescuer = reinterpret_cast<uintptr_t>(new (gc) Rescuer) ^ kHide;
    (void)rescuer;
    auto* a = new (gc) Counted;  // reaped first: pinned by the scratch word
    pins[0] = reinterpret_cast<uintptr_t>(a);
    gRescueHolder = h;
    gRescued = a;
    a = nullptr;
    gc->zct().reap(StackScan::Skip);
    // Both unreferenced objects and the rescuer die; the rescued one lives.
    EXPECT_EQ(gDestroyed, 3);
    // Clears the scratch word that pinned the object. From here on the count held by the holder is
    // all that keeps it through the second reap.
    pins[0] = 0;
    gRescued = nullptr;
    clearStackBelow();
    gc->zct().reap(StackScan::Skip);
    EXPECT_EQ(gDestroyed, 3);  // counted by the holder now
    EXPECT_EQ(h->counted->refCount(), 1u);
    EXPECT_EQ(h->counted->value, 42u);
}

TEST_F(GCTest, CountsSaturateIntoTheStickyState) {
    auto* c = new (gc) Counted;
    for (int i = 0; i < 253; ++i)
        c->incrementRef();
    // The count byte starts at 1 for an unreferenced object, so 253 increments bring it to 254
    // (0xFE). The next one reaches 0xFF, the sticky state, from which neither direction leaves:
    // the true count is lost, so the 300 decrements must not change the word.
    EXPECT_EQ(c->countWord() & 0xFF, 0xFEu);
    EXPECT_FALSE(c->isSticky());
    c->incrementRef();
    EXPECT_EQ(c->countWord() & 0xFF, 0xFFu);
    EXPECT_TRUE(c->isSticky());
    uint32_t w = c->countWord();
    for (int i = 0; i < 300; ++i)
        c->decrementRef();
    EXPECT_EQ(c->countWord(), w);
}

struct ZeroDuringSweep : GCObserver {
    using GCObserver::GCObserver;
    void presweep() override {
        // Takes an unmarked object from zero to one and back. Falling to zero normally lists an
        // object, but this one is about to be swept, and an entry for it would soon name freed
        // memory.
        dead->incrementRef();
        dead->decrementRef();
        deadListed = dead->inZCT();
        live->decrementRef();
        liveListed = live->inZCT();
    }
    Counted* dead = nullptr;
    Counted* live = nullptr;
    // Both start as the opposite of what is expected, so the test fails if presweep does not run.
    bool deadListed = true, liveListed = false;
};

TEST_F(GCTest, WhileCollectingOnlyMarkedObjectsJoinTheTable) {
    Roots roots(gc, 1);
    auto* observer = new ZeroDuringSweep(gc);
    // The object is known to the observer through ordinary memory that is not a root, so the
    // marker does not find it and it is unmarked when presweep runs.
    observer->dead = unhide<Counted>(hiddenCounted(gc));
    observer->live = new (gc) Counted;
    // Stands for the reference in the root word, which is written as a plain integer and so does
    // not count by itself. Presweep drops it again, and the marked object may then join the table.
    observer->live->incrementRef();  // the root's counted reference
    roots.words[0] = reinterpret_cast<uintptr_t>(observer->live);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_FALSE(observer->deadListed);
    EXPECT_TRUE(observer->liveListed);
    delete observer;
}

// ---------------------------------------------------------------------------
// Weak references

TEST_F(GCTest, OneWeakReferencePerObject) {
    auto* f = new (gc) Final;
    GCWeakRef* w = gc->getWeakRef(f);
    EXPECT_EQ(gc->getWeakRef(f), w);
    EXPECT_EQ(w->get(), f);
    // The bit tells whoever frees the object that a weak reference must be cleared. The reap of
    // young blocks, for one, leaves objects with this bit to the table's loop instead of freeing
    // them in place.
    EXPECT_TRUE(gcBitsOf(f) & GCBitWeakRef);
}

TEST_F(GCTest, AWeakReferenceClearsWhenItsTargetDies) {
    Roots roots(gc, 1);
    uintptr_t target = hiddenFinal(gc);
    auto* w = gc->getWeakRef(unhide<void>(target));
    // Roots the weak reference and not its target. The collection must reclaim the target, clear
    // the reference and keep the reference object itself.
    roots.words[0] = reinterpret_cast<uintptr_t>(w);
    w = nullptr;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    auto* weak = reinterpret_cast<GCWeakRef*>(roots.words[0]);
    EXPECT_EQ(weak->get(), nullptr);
    EXPECT_TRUE(gc->isLiveObject(weak));
}

// A finalizer that asks for a weak reference to a live object.
GCWeakRef* gAskedWeakRef = nullptr;
void* gLiveTarget = nullptr;
// The number of words sets the object's size, and with it the size class or the big object list,
// which decides when the sweep reaches it.
template <size_t Words>
class AsksForWeakRefOnDeath : public GCFinalizedObject {
public:
    ~AsksForWeakRefOnDeath() override { gAskedWeakRef = gcOf(this)->getWeakRef(gLiveTarget); }
    uint64_t data[Words] = {};
};
template <size_t Words>
class LiveFinal : public GCFinalizedObject {
public:
    uint64_t data[Words] = {};
};

// The live object's block (or the big object itself) is swept before the
// finalizer runs: the sweep has already cleared its mark by then.
TEST_F(GCTest, AWeakReferenceAskedForDuringTheSweepFollowsALiveTarget) {
    // Each case pairs a live object with a dying one that the sweep reaches later. Small classes
    // are swept in order of size, so the dying object has 12 words against 4. The big pair, with
    // 300 and 600 words, depends on age instead.
    struct Case {
        const char* name;
        void* (*live)(GC*);
        uintptr_t (*dying)(GC*);
    };
    const Case cases[] = {
        {"small", [](GC* g) -> void* { return new (g) LiveFinal<4>; },
         [](GC* g) { return reinterpret_cast<uintptr_t>(new (g) AsksForWeakRefOnDeath<12>) ^ kHide; }},
        {"big", [](GC* g) -> void* { return new (g) LiveFinal<300>; },
         [](GC* g) { return reinterpret_cast<uintptr_t>(new (g) AsksForWeakRefOnDeath<600>) ^ kHide; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Roots roots(gc, 1);
        c.dying(gc);  // older: the big sweep reaches it after the live one
        void* live = c.live(gc);
        roots.words[0] = reinterpret_cast<uintptr_t>(live);
        gLiveTarget = live;
        gAskedWeakRef = nullptr;
        clearStackBelow();
        gc->collect(StackScan::Skip, HeapShrink::Allowed);
        ASSERT_NE(gAskedWeakRef, nullptr);
        // The live object's mark is already gone when the finalizer asks, so a missing mark must
        // not be read as death. The reference has to name the object, and a later request has to
        // return the same one.
        EXPECT_EQ(gAskedWeakRef->get(), live);
        EXPECT_EQ(gc->getWeakRef(live), gAskedWeakRef);
        EXPECT_TRUE(gc->isLiveObject(live));
    }
}

TEST_F(GCTest, ExplicitFreeClearsTheWeakReferenceAndTheAddressGetsAFreshOne) {
    auto* f = new (gc) Final;
    GCWeakRef* w = gc->getWeakRef(f);
    void* address = f;
    delete f;
    // An explicit delete clears the reference at once, without a collection. w is still used
    // below, after its old target's address has been given to another object.
    EXPECT_EQ(w->get(), nullptr);
    auto* again = new (gc) Final;
    ASSERT_EQ(static_cast<void*>(again), address);  // the quick list is last-in, first-out
    // The new object must not inherit the reference of the one that lived here before: whoever
    // still holds w would otherwise see an unrelated object come back to life.
    GCWeakRef* fresh = gc->getWeakRef(again);
    EXPECT_NE(fresh, w);
    EXPECT_EQ(fresh->get(), again);
}

TEST_F(GCTest, AnUnreferencedWeakReferenceLivesAsLongAsItsTarget) {
    Roots roots(gc, 1);
    auto* f = new (gc) Final;
    roots.words[0] = reinterpret_cast<uintptr_t>(f);
    // The address of the reference is kept in masked form, so no root leads to it. It can live on
    // only through its target, which is rooted, and that must hold across repeated collections.
    uintptr_t hidden = reinterpret_cast<uintptr_t>(gc->getWeakRef(f)) ^ kHide;
    f = nullptr;
    clearStackBelow();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    auto* w = unhide<GCWeakRef>(hidden);
    EXPECT_TRUE(gc->isLiveObject(w));
    EXPECT_EQ(gc->getWeakRef(reinterpret_cast<void*>(roots.words[0])), w);
}

struct ReadsWeakly : GCObserver {
    using GCObserver::GCObserver;
    void presweep() override {
        if (read)
            seen = weak->get();
    }
    GCWeakRef* weak = nullptr;
    bool read = true;
    void* seen = nullptr;
};

TEST_F(GCTest, ReadingAWeakReferenceDuringPresweepKeepsItsTarget) {
    gDestroyed = 0;
    Roots roots(gc, 1);
    auto* observer = new ReadsWeakly(gc);
    observer->weak = gc->getWeakRef(unhide<void>(hiddenFinal(gc)));
    roots.words[0] = reinterpret_cast<uintptr_t>(observer->weak);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_NE(observer->seen, nullptr);
    // peek looks at the target without keeping it alive, unlike get. That is why this check does
    // not disturb the second collection, in which the unread target must die.
    EXPECT_NE(observer->weak->peek(), nullptr);
    observer->read = false;
    observer->seen = nullptr;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_EQ(observer->weak->peek(), nullptr);
    delete observer;
}

// ---------------------------------------------------------------------------
// Policy

TEST_F(GCTest, TheFirstCycleStartsWhenTheFirstBudgetIsSpent) {
    CollectionPolicy fresh;
    fresh.init(gc, heapScope->heap, &heapScope->heap->config, 256, true, false);
    // The two budgets add up to 1,048,576, which is 256 times 4096: 629,145 bytes may be allocated
    // before marking starts, and 419,431 are left for the rest of the cycle.
    EXPECT_EQ(fresh.allocationBudget, 629145);
    EXPECT_EQ(fresh.remainingCycleBudget, 419431.0);
    // The collector's own first object (its null weak reference) was charged.
    EXPECT_EQ(gc->collectionPolicy().allocationBudget, 629145 - 8);
    // 629,137 bytes are left, which is 78,642 items of 8 bytes with one byte over. The loop must
    // therefore not start a cycle, and the single allocation after it overdraws the budget by 7
    // and does.
    int64_t items = gc->collectionPolicy().allocationBudget / 8;
    for (int64_t i = 0; i < items; ++i)
        gc->alloc(8, 0);
    EXPECT_FALSE(gc->isMarking());
    gc->alloc(8, 0);
    EXPECT_TRUE(gc->isMarking());
    // Byte totals count completed cycles only: the rate is the minimum.
    EXPECT_EQ(gc->collectionPolicy().R, CollectionPolicy::kMinimumMarkRate);
}

TEST_F(GCTest, ConfiguredLoadFactorsFollowTheLiveSize) {
    struct Case {
        double mb, factor;
    } cases[] = {{1, 2.5}, {10, 2.0}, {30, 1.75}, {74.9, 1.5}, {299, 1.2}, {5000, 1.125}};
    // The larger the live heap, the smaller the factor: 2.5 at 1 MB falls to 1.125 at 5000 MB.
    // Sizes are given in units of 1,048,576 bytes and scaled here.
    for (const Case& c : cases)
        EXPECT_EQ(gc->collectionPolicy().configuredLoadFactor(c.mb * 1048576.0), c.factor) << c.mb;
}

TEST_F(GCTest, TheLoadFactorRisesWhenCollectionTakesTooMuchTime) {
    CollectionPolicy& p = gc->collectionPolicy();
    struct Case {
        double L, liveMb;
        uint64_t elapsed, collection;
        double expected;
    } cases[] = {
        {2.5, 1, 1000, 300, 2.875},    // raised by 1, capped at 2.5 * 1.15
        {1.5, 30, 1000, 300, 2.0},     // raised by 0.5 (cap 2.0125 not reached)
        {2.0, 30, 1000, 100, 1.875},   // little collection: halfway to 1.75
        {1.2, 30, 1000, 2500, 1.8},    // collection longer than the cycle: (0.2 * 3)
    };
    for (const Case& c : cases) {
        p.L = c.L;
        p.cycleElapsedTicks = c.elapsed;
        p.cycleCollectionTicks = c.collection;
        // Works from the current factor, the two tick counts and the configured factor for the
        // live size. That factor is 1.75 in the 30 MB rows, so their cap is 1.75 * 1.15 = 2.0125,
        // and the last row's 1.2 + 0.6 = 1.8 stays below it.
        p.adjustLoadFactor(c.liveMb * 1048576.0);
        EXPECT_NEAR(p.L, c.expected, 1e-9) << c.L << " " << c.liveMb;
    }
}

TEST_F(GCTest, AnIncrementOverdrawnByAFullStepLastsTenMilliseconds) {
    // The length grows with the overdraft measured against one step: nothing overdrawn gives 5 ms,
    // and an overdraft as large as the step budget gives 10.
    gc->collectionPolicy().stepBudget = 1000;
    gc->collectionPolicy().allocationBudget = -1000;
    EXPECT_EQ(gc->collectionPolicy().incrementMilliseconds(), 10u);
    gc->collectionPolicy().allocationBudget = 0;
    EXPECT_EQ(gc->collectionPolicy().incrementMilliseconds(), 5u);
}

TEST_F(GCTest, TheMarkingRateStaysFiniteWhenNoTimeWasMeasured) {
    CollectionPolicy& p = gc->collectionPolicy();
    p.accumulatedMarkingTicks = 0;
    p.totalBytes = 123456789;
    p.markingPeriodStart = 77;
    p.R = 20000000.0;
    // The period starts and ends at tick 77 and no ticks were accumulated, so the rate would be a
    // division by zero. The previous rate is kept in that case; with no bytes marked either, the
    // rate falls back to the minimum.
    p.updateMarkRate(77);
    EXPECT_TRUE(std::isfinite(p.R));
    EXPECT_EQ(p.R, 20000000.0);
    p.totalBytes = 0;
    p.updateMarkRate(77);
    EXPECT_EQ(p.R, CollectionPolicy::kMinimumMarkRate);
}

TEST_F(GCTest, ChargesOfTwoGigabytesOrMoreDoNotWrapTheBudget) {
    struct Case {
        uint64_t bytes;
    } cases[] = {{uint64_t(2) << 30}, {uint64_t(3) << 30}, {uint64_t(1) << 40}, {~uint64_t(0)}};
    for (const Case& c : cases) {
        CollectionPolicy p;
        p.allocationBudget = 629145;
        // Each amount would go wrong in narrower or signed arithmetic. Cut to 32 bits, 1 << 40 is
        // 0 and charges nothing; read as a signed 64-bit number, the last is -1 and would raise
        // the budget. All of them must overdraw it.
        EXPECT_TRUE(p.charge(c.bytes)) << c.bytes;
        EXPECT_LT(p.allocationBudget, 0) << c.bytes;
    }
    gc->noteExternalAllocation(uint64_t(3) << 30, GC::kExternalObjectBuffers);
    EXPECT_TRUE(gc->isMarking());  // the overdraft started a cycle
    EXPECT_EQ(gc->externalBytes(GC::kExternalObjectBuffers), uint64_t(3) << 30);
    // The release must take off exactly what was noted, so the external total returns to zero.
    gc->noteExternalRelease(uint64_t(3) << 30, GC::kExternalObjectBuffers);
    EXPECT_EQ(gc->externalBytes(GC::kExternalObjectBuffers), 0u);
}

struct ModeCase {
    // Passed to the collector's configuration unchanged. The two flags beside it say what to
    // expect: a sweep at every allocation, or at least one over a long run of them.
    uint32_t mode;
    bool workOnEveryAllocation;
    bool anyWork;
};

class GCModes : public GCTest, public ::testing::WithParamInterface<ModeCase> {
    GCConfig gcConfig() override {
        GCConfig c;
        c.mode = GetParam().mode;
        return c;
    }
};

TEST_P(GCModes, ModesDecideWhenWorkRuns) {
    if (GetParam().workOnEveryAllocation) {
        // Greedy collection is not incremental: every allocation collects.
        for (uint64_t i = 1; i <= 3; ++i) {
            // Read anew in each round, because each single allocation has to add exactly one
            // sweep.
            uint64_t before = gc->sweeps();
            gc->alloc(16, 0);
            EXPECT_EQ(gc->sweeps(), before + 1);
        }
        return;
    }
    // 200,000 items of 64 bytes are 12.8 million bytes, about twenty times the first budget of
    // 629,145. Modes that collect at all must have completed a sweep by then.
    for (int i = 0; i < 200000; ++i)
        gc->alloc(64, 0);
    EXPECT_EQ(gc->sweeps() > 0, GetParam().anyWork);
}

INSTANTIATE_TEST_SUITE_P(Modes, GCModes,
                         ::testing::Values(ModeCase{2, true, true}, ModeCase{1, false, false},
                                           ModeCase{3, false, true}, ModeCase{4, false, true}),
                         [](const ::testing::TestParamInfo<ModeCase>& info) {
                             // Names the cases mode1 to mode4 in the test output instead of by
                             // their index.
                             return "mode" + std::to_string(info.param.mode);
                         });

// ---------------------------------------------------------------------------
// Entry, exit, observers, scratch memory, life cycle

TEST_F(GCTest, AGuardForTheCurrentCollectorNeitherLocksNorCounts) {
    EXPECT_EQ(GC::current(), gc);
    uint32_t count = gc->enterDepth();
    {
        // The fixture has already entered this collector on this thread, so the inner guard has
        // nothing to take and must leave nothing to undo: the depth is the same inside and after
        // it.
        GCEntryGuard inner(gc);
        EXPECT_FALSE(inner.entered());
        EXPECT_EQ(gc->enterDepth(), count);
    }
    EXPECT_EQ(gc->enterDepth(), count);
    EXPECT_TRUE(gc->ownedByCurrentThread());
}

__attribute__((noinline)) void useLocalCounted(GC* other) {
    GCEntryGuard g(other);
    // volatile leaves the address in this frame while the guard's destructor runs. A reap that
    // scanned the stack would find it and pin the object, so its destruction shows that the
    // outermost leave skips the scan.
    Counted* volatile local = new (other) Counted;
    (void)local;
}

TEST_F(GCTest, TheOutermostLeaveReapsWithoutScanningTheStack) {
    GC* other = new GC(heapScope->heap, GCConfig());
    gDestroyed = 0;
    useLocalCounted(other);
    EXPECT_EQ(gDestroyed, 1);
    EXPECT_FALSE(other->ownedByCurrentThread());
    delete other;
}

TEST_F(GCTest, MemoryRequestsCollectOnlyOnTheOwnerThread) {
    uint64_t sweeps = gc->sweeps();
    // The request comes from a thread that does not own the collector and must be ignored, since a
    // collection there would run against the owner's back. The join makes the sweep count readable
    // without a race.
    std::thread([&] { gc->memoryStatusChange(0, 0); }).join();
    EXPECT_EQ(gc->sweeps(), sweeps);
    gc->memoryStatusChange(1, 2);
    EXPECT_EQ(gc->sweeps(), sweeps);
    gc->memoryStatusChange(0, 0);
    EXPECT_EQ(gc->sweeps(), sweeps + 1);
}

TEST_F(GCTest, ScratchMemoryGrowsBySegmentsAndShrinksOnRelease) {
    const ScratchSegment* first = gc->scratchSegment();
    ScratchMark m1, m2;
    // 900 bytes fit into the first segment. The next 2000 do not, so a second segment of just that
    // size is added and the memory starts at its base.
    gc->pushScratch(900, &m1);
    EXPECT_EQ(gc->scratchSegment(), first);
    void* p = gc->pushScratch(2000, &m2);
    ASSERT_NE(gc->scratchSegment(), first);
    EXPECT_EQ(gc->scratchSegment()->limit - gc->scratchSegment()->base, 2000);
    EXPECT_EQ(p, gc->scratchSegment()->base);
    // Marks are popped in reverse order of pushing. Releasing the second returns to the first
    // segment and to the top recorded before the push; releasing the first then leaves that
    // segment empty.
    gc->popScratch(m2);
    EXPECT_EQ(gc->scratchSegment(), first);
    EXPECT_EQ(gc->scratchTop(), m2.top);
    gc->popScratch(m1);
    EXPECT_EQ(gc->scratchTop(), first->base);
}

TEST_F(GCTest, ScratchMemoryIsARootAndPinsCountedObjects) {
    gDestroyed = 0;
    ScratchScope scope(gc, 64);
    auto* words = static_cast<uintptr_t*>(scope.memory());
    // The real addresses are written into scratch memory and nowhere else. The reap must treat it
    // as a root to pin the counted object, and marking must do the same for the finalized one,
    // although both skip the stack.
    words[0] = hiddenCounted(gc) ^ kHide;
    words[1] = hiddenFinal(gc) ^ kHide;
    gc->zct().reap(StackScan::Skip);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 0);
    words[0] = words[1] = 0;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 2);
}

TEST_F(GCTest, DestroyingACollectorFinalizesEverything) {
    GC* other = new GC(heapScope->heap, GCConfig());
    gDestroyed = 0;
    // Declared outside the guard's block because it outlives the collector. The destructor has to
    // detach the region by nulling its gc, or deleting the region afterwards would reach into a
    // collector that is gone.
    Roots* roots;
    {
        GCEntryGuard g(other);
        roots = new Roots(other, 64);
        for (int i = 0; i < 64; ++i)
            roots->words[size_t(i)] = reinterpret_cast<uintptr_t>(new (other) Final);
        for (int i = 0; i < 10; ++i) {
            auto* c = new (other) Counted;
            // Without a count the objects would be destroyed by the reap when the guard leaves,
            // and the collector's destructor would have nothing counted left to finalize.
            c->incrementRef();  // held by something outside the heap
        }
        auto* big = static_cast<char*>(other->alloc(9000, AllocFinalized));
        ::new (big) Final;
    }
    delete other;
    // 64 rooted objects, 10 counted ones and the big one: neither a root nor a reference count may
    // hold anything back when the collector itself goes.
    EXPECT_EQ(gDestroyed, 64 + 10 + 1);
    EXPECT_EQ(roots->root->gc, nullptr);  // detached, not freed
    delete roots;
}

TEST_F(GCTest, ObserversHearSweepsAndReapsInOrder) {
    struct Recorder : GCObserver {
        using GCObserver::GCObserver;
        void presweep() override { log += "s"; }
        void postsweep() override { log += "S"; }
        void prereap() override { log += "r"; }
        void postreap() override { log += "R"; }
        void reapedObject(void*) override { log += "o"; }
        std::string log;
    };
    auto* rec = new Recorder(gc);
    hiddenCounted(gc);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    // A collection reaps before it sweeps. The letters read: reap begins, one object reaped, reap
    // ends, sweep begins, sweep ends.
    EXPECT_EQ(rec->log, "roRsS");
    // After unlinking, the observer hears nothing more, so the log must not grow in the second
    // collection.
    rec->unlink();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(rec->log, "roRsS");
    delete rec;
}

// Runs out of memory when it dies.
class AbortsOnDeath : public RefCountedObject {
public:
    ~AbortsOnDeath() override { abortOnTooLargeAllocation(); }
};

__attribute__((noinline)) void leaveWithAnAbortingReap(GC* gc) {
    GCEntryGuard guard(gc);
    AbortsOnDeath* volatile unreferenced = new (gc) AbortsOnDeath;  // reaped by the outermost leave
    (void)unreferenced;
}

// Stands in for a script error that unwinds past a collector's outermost
// guard: the reap of that leave aborts while the error is in flight.
struct ErrorInFlight {};

__attribute__((noinline)) void leaveWithAnAbortingReapAndThrow(GC* gc) {
    // The guard's destructor does the work here: it is the outermost leave, so it reaps the object
    // below, whose destructor aborts inside the guard's own.
    GCEntryGuard guard(gc);
    AbortsOnDeath* volatile unreferenced = new (gc) AbortsOnDeath;
    (void)unreferenced;
    throw ErrorInFlight{};
}

TEST(GCAbortTest, AnAbortInTheReapOfTheOutermostLeaveReachesItsFrame) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    // enterHeap returns false when an abort ended the function it ran. The collector must be
    // usable afterwards: depth back to zero, the lock released and the reaping flag off, although
    // the reap was cut short.
    bool completed = enterHeap([&] { leaveWithAnAbortingReap(gc); });
    EXPECT_FALSE(completed);
    EXPECT_EQ(gc->enterDepth(), 0u);
    EXPECT_FALSE(gc->entryLocked());
    EXPECT_EQ(gc->zct().reaping, 0);
}

TEST(GCAbortTest, AnAbortInTheReapWhileAnotherExceptionUnwindsReachesItsFrame) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    bool caught = false;
    bool completed = enterHeap([&] {
        try {
            leaveWithAnAbortingReapAndThrow(gc);
        } catch (const ErrorInFlight&) {
            caught = true;
            // The abort happened while ErrorInFlight was unwinding and could not pass through it,
            // so it was held back until the handler ran. This call lets it go on to its frame and
            // must not return, which the next line reports as a failure if it does.
            EnterFrame::raisePendingAbort();
            ADD_FAILURE() << "no abort was pending";
        }
    });
    EXPECT_TRUE(caught);
    EXPECT_FALSE(completed);
    EXPECT_EQ(gc->enterDepth(), 0u);
    EXPECT_FALSE(gc->entryLocked());
    EXPECT_EQ(gc->zct().reaping, 0);
}

__attribute__((noinline)) void makeSmallAborter(GC* gc);

// The collector's destructor finalizes everything; an abort out of a
// finalizer still lets it give every page back, then reaches the frame.
TEST(GCAbortTest, AnAbortInTheCollectorsDestructorGivesItsPagesBackAndReachesItsFrame) {
    HeapScope scope;
    // Set by hand for the length of the test and put back to 0 before the scope ends.
    scope.heap->clientCount = 1;
    uint64_t before = scope.heap->pagesInUse;
    GC* gc = nullptr;
    ASSERT_TRUE(enterHeap([&] {
        gc = new GC(scope.heap, GCConfig());
        // The object is finalized but not counted, so the reap on leaving the guard does not touch
        // it and this first entry completes. Its abort comes only when the collector is deleted.
        makeSmallAborter(gc);
    }));
    EXPECT_FALSE(enterHeap([&] { delete gc; }));
    // The collector's FixedMalloc items wait in this thread's cache, whose
    // blocks are FixedMalloc's pages, not the collector's.
    scope.heap->fixedMalloc()->flushThreadCache();
    EXPECT_EQ(scope.heap->pagesInUse, before);
    scope.heap->clientCount = 0;
}

// A big object that runs out of memory when it dies.
class BigAbortsOnDeath : public GCFinalizedObject {
public:
    ~BigAbortsOnDeath() override { abortOnTooLargeAllocation(); }
    // 600 words are 4800 bytes, enough to make this a big object with pages of its own.
    uint64_t data[600] = {};
};
class BigFinal : public GCFinalizedObject {
public:
    ~BigFinal() override { gDestroyed += 1; }
    uint64_t data[600] = {};
};

// An abort out of a big object's finalizer leaves every big object on the
// allocator's list, unmarked, and the dying one freed.
TEST(GCAbortTest, AnAbortInTheBigObjectSweepKeepsTheOtherBigObjects) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    Roots* roots = nullptr;
    void* live[2] = {};
    bool completed = enterHeap([&] {
        GCEntryGuard guard(gc);
        roots = new Roots(gc, 2);
        live[0] = new (gc) BigFinal;  // oldest: swept after the abort
        new (gc) BigAbortsOnDeath;
        live[1] = new (gc) BigFinal;  // newest: swept first
        roots->words[0] = reinterpret_cast<uintptr_t>(live[0]);
        roots->words[1] = reinterpret_cast<uintptr_t>(live[1]);
        clearStackBelow();
        gc->collect(StackScan::Skip, HeapShrink::Allowed);
    });
    EXPECT_FALSE(completed);
    // The abort left the sweep in the middle, so the flag that says a big object is being swept
    // must be reset or later frees would find the sweep still running.
    EXPECT_EQ(gc->bigObjects()->sweepingNow, 0);
    int listed = 0, objects = 0;
    for (GCBigHeader* h = gc->bigObjects()->objects; h; h = h->next) {
        objects += 1;
        // The list links headers, while live holds payload addresses, so the header's size is
        // added before the two are compared.
        void* payload = reinterpret_cast<char*>(h) + kBigHeaderBytes;
        if (payload == live[0] || payload == live[1]) {
            listed += 1;
            EXPECT_EQ(h->bits & GCBitsFree, 0);
        }
    }
    EXPECT_EQ(listed, 2);
    EXPECT_EQ(objects, 2);  // the dying one is gone
    // Both survivors have the same size. The dying object's bytes must be gone from the total even
    // though its finalizer did not finish.
    EXPECT_EQ(gc->bigObjects()->liveBytes, 2 * gcBigHeaderOf(live[0])->size);
    delete roots;
}

class SmallAbortsOnDeath : public GCFinalizedObject {
public:
    ~SmallAbortsOnDeath() override { abortOnTooLargeAllocation(); }
    // 12 words put the object in a larger class than Final with its 4, so Final's block has
    // already been swept when this destructor aborts.
    uint64_t data[12] = {};
};

void makeSmallAborter(GC* gc) {
    GCEntryGuard guard(gc);
    new (gc) SmallAbortsOnDeath;
}

// Blocks the abandoned sweep had passed must count as unswept again, or an
// object made in them during the next sweep, before their allocator's turn,
// would be taken for dead.
TEST(GCAbortTest, AfterAnAbortInTheSweepEveryBlockAwaitsTheNextSweep) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    Roots* roots = nullptr;
    bool completed = enterHeap([&] {
        GCEntryGuard guard(gc);
        roots = new Roots(gc, 1);
        roots->words[0] = reinterpret_cast<uintptr_t>(new (gc) Final);  // swept before the abort
        new (gc) SmallAbortsOnDeath;
        clearStackBelow();
        gc->collect(StackScan::Skip, HeapShrink::Allowed);
    });
    EXPECT_FALSE(completed);
    int blocks = 0;
    for (int row = 0; row < GC::kRows; ++row)
        for (int c = 0; c < GC::kSizeClasses; ++c)
            for (GCBlock* b = gc->allocatorOf(row, c)->firstBlock; b; b = b->next) {
                blocks += 1;
                // Equal low bits mean that a block was swept in the current epoch, and no block
                // may claim that after an abandoned sweep.
                EXPECT_NE(b->epoch & 1, gc->sweepEpoch() & 1) << "block of size " << b->size;
            }
    // Keeps the loop from passing without having looked at a single block.
    EXPECT_GT(blocks, 0);
    delete roots;
}

TEST(GCAbortTest, AnAbortReleasesTheCollectorAndItsScratchMemory) {
    HeapScope scope;
    AbortTestCollector collector(scope.heap);
    GC* gc = collector.gc;
    const ScratchSegment* first = gc->scratchSegment();
    bool completed = enterHeap([&] {
        GCEntryGuard guard(gc);
        Roots roots(gc, 1);
        roots.words[0] = reinterpret_cast<uintptr_t>(gc->alloc(64, AllocWithPointers));
        gc->startIncrementalMark();
        // 5000 bytes do not fit into the first segment, so the abort has a second one to release.
        // It also finds marking under way, an entered guard and a registered region, and each must
        // be undone.
        ScratchScope s(gc, 5000);
        EXPECT_NE(gc->scratchSegment(), first);
        abortOnTooLargeAllocation();
    });
    EXPECT_FALSE(completed);
    EXPECT_EQ(gc->scratchSegment(), first);
    EXPECT_FALSE(gc->isMarking());
    EXPECT_EQ(gc->enterDepth(), 0u);
    EXPECT_FALSE(gc->entryLocked());
    EXPECT_TRUE(gc->markStackEmpty());
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// A final pause run by collection work leaves the pages of wholly dead
// blocks and the partly dead blocks for steps before the next cycle; the
// next overdraft sweeps instead of starting to mark, the one after starts.
TEST_F(GCTest, CollectionWorkSweepsLeftoversInStepsBeforeTheNextCycle) {
    gc->setVerification(true);
    GCSizeClassAllocator* a = gc->allocatorOf(GC::RowLeaf, 7);  // 64-byte leaf items
    Roots roots(gc, 1);
    std::vector<uintptr_t> hidden;
    // Fills twelve blocks. One item in the first is rooted, so that block survives partly dead
    // while the other eleven die whole, which gives the pause both kinds of leftover.
    for (uint32_t i = 0; i < a->itemsPerBlock * 12; ++i)
        hidden.push_back(reinterpret_cast<uintptr_t>(gc->alloc(64, 0)) ^ kHide);
    roots.words[0] = hidden[3] ^ kHide;  // the first block lives on, partly
    gc->startIncrementalMark();
    gc->collectionPolicy().remainingCycleBudget = 0;  // the final pause is due
    uint64_t sweeps = gc->sweeps();
    uint64_t pages = heapScope->heap->pagesInUse;
    gc->collectionWork();
    ASSERT_EQ(gc->sweeps(), sweeps + 1);
    EXPECT_TRUE(gc->lazySweepPending());
    EXPECT_FALSE(gc->releaseListsEmpty());
    // An address in the last block must already be unknown to the page map, so that no
    // conservative word can find an object there while the page waits to be released.
    EXPECT_EQ(gc->findObjectStart(unhide<void>(hidden.back())), nullptr)
        << "a dead block leaves the page map in the pause";
    EXPECT_EQ(heapScope->heap->pagesInUse, pages) << "its page goes back later";
    EXPECT_NE(a->firstAwaitingSweep(), nullptr);

    // The second call finds leftovers and works through them instead of starting a cycle: the
    // waiting block is swept and the dead blocks' pages go back, so the page count drops at last.
    gc->collectionWork();
    EXPECT_FALSE(gc->isMarking()) << "a step of sweeping comes first";
    EXPECT_FALSE(gc->lazySweepPending());
    EXPECT_TRUE(gc->releaseListsEmpty());
    EXPECT_EQ(a->firstAwaitingSweep(), nullptr);
    EXPECT_LT(heapScope->heap->pagesInUse, pages);
    EXPECT_TRUE(gc->isLiveObject(unhide<void>(hidden[3])));
    EXPECT_EQ(gc->bytesInUse(), gc->walkBytesInUse());

    // Overdraws the budget again. With no leftovers to sweep, the same call now starts marking,
    // and the collection below finishes that cycle with verification still on.
    gc->collectionPolicy().allocationBudget = -1;
    gc->collectionWork();
    EXPECT_TRUE(gc->isMarking()) << "then the cycle starts";
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gc->verificationFailures(), 0u);
}

}  // namespace
}  // namespace tuvo::test
