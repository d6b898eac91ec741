/*
 * Checks how PageHeap hands the memory of free pages back to the system and takes it up again on
 * demand. A typical test builds a heap with a free run of known length, sets a floor or a limit so
 * that the request has a known size, calls decommitFreeMemory and then reads page records,
 * counters and mapped pages. The config value initialSize plays two parts: it sizes the new heap,
 * and afterwards it is the floor of the committed total, which is why tests lower it only once the
 * heap exists. Pointers returned by the helpers are good only while the heap's scope lives.
 */
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/gc/tests/PageHeapChecks.h"

namespace tuvo {
namespace {

using test::checkHeap;
using test::freeList;
using test::HeapScope;
using test::LogCapture;
using test::pageIsMapped;
using test::alloc;
using test::randomWorkout;
using test::regionCount;

// Turns returnMemory on, without which a pass leaves the free runs as they are.
HeapConfig decommitConfig(int64_t initialPages) {
    HeapConfig c = HeapScope::defaults();
    c.initialSize = initialPages;
    c.returnMemory = 1;
    return c;
}

// Takes the heap's free pages as one run (a fresh heap has exactly one).
char* takeTheFreeRun(PageHeap* heap, size_t* pages) {
    // The first run found is taken whole, so a heap that had a single free run has none
    // afterwards. That is what forces a later allocation to grow the heap.
    for (int c = kFreeListCount - 1; c >= 0; --c) {
        auto list = freeList(heap, c);
        if (!list.empty()) {
            *pages = list.front()->size;
            // Flags 0 leave out PageExpand: the request is to be met from the run just found, not
            // by growth.
            return alloc(heap, *pages, 0);
        }
    }
    *pages = 0;
    return nullptr;
}

// A heap of 1000 committed pages of which 400 are free: one free run of 399
// pages, and the table's closing record, which the heap's page counts include.
struct ThousandPages {
    // The constructor depends on its order of steps. All free pages are taken first, so that the
    // dedicated allocation cannot be served from them and has to grow the heap; only then are they
    // freed again and cut down to 399.
    explicit ThousandPages(HeapConfig c) : scope(c) {
        PageHeap* heap = scope.heap;
        size_t n = 0;
        char* all = takeTheFreeRun(heap, &n);
        // Growth to a dedicated region brings the committed total to 1000.
        dedicated = alloc(heap, 1000 - heap->committedTotal());
        heap->freePages(0, all, PageHeap::Callbacks::Allowed);
        // An allocation takes the front of the free run, so holding n - 399 pages leaves the last
        // 399 free, starting right behind front.
        front = alloc(heap, n - 399, 0);
        freeRun = front + (n - 399) * 4096;
    }
    HeapScope scope;
    char* front;
    char* dedicated;
    char* freeRun;
};

// A quarter of 1000 committed pages is 250, so 400 - 250 = 150 pages go. The 250 that stay are 249
// pages of the run and the closing record.
TEST(PageHeapDecommit, KeepsAQuarterOfTheCommittedPagesFree) {
    ThousandPages h(decommitConfig(704));
    PageHeap* heap = h.scope.heap;
    ASSERT_EQ(heap->committedWithoutExternal(), 1000u);
    ASSERT_EQ(heap->freePagesCount(), 400u);
    // At 64 the floor is far away: 1000 - 150 = 850 pages stay committed, so the quarter rule
    // alone decides.
    heap->mutableConfig().initialSize = 64;
    heap->decommitFreeMemory();
    EXPECT_EQ(heap->decommittedPages, 150u);
    EXPECT_EQ(heap->freePagesCount(), 250u);
    // The run is split and its front part is decommitted, so the record at the old start now
    // describes 150 pages. They remain a free run, yet freePagesCount no longer includes them.
    PageRecord* r = heap->recordOf(0, h.freeRun);
    EXPECT_EQ(r->size, 150u);
    EXPECT_EQ(r->committed, 0);
    EXPECT_TRUE(r->isFree());
    checkHeap(heap);
}

// The quarter rule asks for 150 pages in all four cases and the floor cuts that down: with 900
// only 1000 - 900 = 100 may go, with 1000 none. At 2000 the floor lies above the committed total,
// where an unsigned difference would wrap; the expected 0 covers that.
TEST(PageHeapDecommit, NeverTakesTheCommittedTotalBelowTheInitialSize) {
    struct Case {
        int64_t initialSize;
        uint64_t decommitted;
    } cases[] = {{64, 150}, {900, 100}, {1000, 0}, {2000, 0}};
    for (const Case& c : cases) {
        ThousandPages h(decommitConfig(704));
        PageHeap* heap = h.scope.heap;
        heap->mutableConfig().initialSize = c.initialSize;
        heap->decommitFreeMemory();
        EXPECT_EQ(heap->decommittedPages, c.decommitted) << c.initialSize;
        checkHeap(heap);
    }
}

// With the switch on, this same heap gives up 150 pages, so an untouched run of 399 shows that the
// switch alone stopped the pass.
TEST(PageHeapDecommit, WithReturnMemoryOffNothingChanges) {
    HeapConfig c = decommitConfig(704);
    c.returnMemory = 0;
    ThousandPages h(c);
    PageHeap* heap = h.scope.heap;
    heap->mutableConfig().initialSize = 64;
    uint64_t tablePages = heap->tablePages;
    heap->decommitFreeMemory();
    EXPECT_EQ(heap->decommittedPages, 0u);
    EXPECT_EQ(heap->tablePages, tablePages);
    PageRecord* r = heap->recordOf(0, h.freeRun);
    EXPECT_EQ(r->size, 399u);
    EXPECT_EQ(r->committed, 1);
}

// Leaves exactly one free run of `pages` pages at the end of a fresh heap of
// `initial` pages; returns it.
char* oneFreeRunOf(PageHeap* heap, size_t pages) {
    // The run is taken and freed again just to learn its length n. With n = 1000 and pages = 100,
    // front then holds 900 pages and the result is front + 900 * 4096. The caller must ask for
    // fewer than n pages, or nothing is left for front.
    size_t n = 0;
    char* all = takeTheFreeRun(heap, &n);
    heap->freePages(0, all, PageHeap::Callbacks::Allowed);
    char* front = alloc(heap, n - pages, 0);
    return front + (n - pages) * 4096;
}

// With 100 pages free the request of 10 is raised to 32. With 20 free there are not that many to
// take, and the request stays at 10 instead of growing to the whole run.
TEST(PageHeapDecommit, SmallRequestsBecome32PagesWhenMoreAreFree) {
    struct Case {
        size_t freePages;
        uint64_t decommitted;
    } cases[] = {{100, 32}, {20, 10}};
    for (const Case& c : cases) {
        HeapScope scope(decommitConfig(1024));
        PageHeap* heap = scope.heap;
        // The floor set at creation, 1024 pages, would hold the pass back.
        heap->mutableConfig().initialSize = 0;
        oneFreeRunOf(heap, c.freePages);
        // Over the hard limit by 9 pages: the request is 10.
        heap->mutableConfig().heapLimit = heap->committedWithoutExternal() - 9;
        heap->decommitFreeMemory();
        EXPECT_EQ(heap->decommittedPages, c.decommitted) << c.freePages;
        checkHeap(heap);
    }
}

// Decommits the whole free run of `pages` pages (the only one) by asking for
// exactly that many through the soft limit.
char* decommittedRunOf(PageHeap* heap, size_t pages, unsigned char scribble) {
    char* run = oneFreeRunOf(heap, pages);
    // A free run's bytes belong to nobody; write them to prove that the
    // decommit throws them away.
    std::memset(run, scribble, pages * 4096);
    heap->mutableConfig().initialSize = 0;
    // The pass asks for the overshoot plus one page. With 1024 pages committed and a run of 40 the
    // limit becomes 985, the overshoot 39 and the request 40. Raising small requests to 32 does
    // not disturb this, since a shorter run is all there is to take.
    heap->mutableConfig().heapSoftLimit = heap->committedWithoutExternal() - pages + 1;
    heap->decommitFreeMemory();
    // Taken back so that later allocations are not measured against a limit meant only for this
    // pass.
    heap->mutableConfig().heapSoftLimit = 0;
    EXPECT_EQ(heap->decommittedPages, pages);
    return run;
}

// A split run leaves runPages - request pages decommitted, as in 150 - 10 = 140. A run recommitted
// whole leaves none: of the 30 pages taken up for a request of 10, the other 20 become committed
// free pages.
TEST(PageHeapDecommit, RecommitTakesOnlyThePagesNeeded) {
    struct Case {
        size_t runPages;
        size_t request;
        uint64_t stillDecommitted;
    } cases[] = {
        {150, 10, 140},  // much larger: only the request is recommitted
        {40, 10, 30},    // longer than 32 pages: split as well
        {30, 10, 0},     // within 32 pages of the request: recommitted whole
        {30, 30, 0},
    };
    for (const Case& c : cases) {
        HeapScope scope(decommitConfig(1024));
        PageHeap* heap = scope.heap;
        char* run = decommittedRunOf(heap, c.runPages, 0xAB);
        checkHeap(heap);
        // No committed free run is left: the request must recommit.
        char* p = alloc(heap, c.request, PageZero);
        // Getting the start of the run shows that recommitting begins at its front, which keeps
        // the uncommitted rest in one piece behind the block.
        ASSERT_EQ(p, run) << c.runPages << "/" << c.request;
        EXPECT_EQ(heap->decommittedPages, c.stillDecommitted) << c.runPages << "/" << c.request;
        EXPECT_FALSE(heap->recordOf(0, p)->dirty) << "recommitted pages are clean";
        // The run was filled with 0xAB, so a nonzero sample means that old contents survived the
        // decommit.
        for (size_t i = 0; i < c.request * 4096; i += 64)
            ASSERT_EQ(p[i], 0) << "decommitted pages read as zero after recommit";
        // Writing the whole block would crash the test if a page were counted as recommitted
        // without having memory behind it.
        std::memset(p, 1, c.request * 4096);
        checkHeap(heap);
        // In the split cases this puts a committed free run next to an uncommitted one, a state
        // the following check has to accept.
        heap->freePages(0, p, PageHeap::Callbacks::Allowed);
        checkHeap(heap);
    }
}

// The 85 pages fit neither the uncommitted 50 at a nor the committed 40 at b, only both together.
// All of a is needed, so no decommitted page is left in either mode of recommitWhole, and 90 - 85
// = 5 pages remain behind the block.
TEST(PageHeapDecommit, RecommitJoinsAnUncommittedRunWithItsFreeNeighbour) {
    for (uint8_t whole : {uint8_t(1), uint8_t(0)}) {
        HeapConfig c = decommitConfig(1024);
        c.recommitWhole = whole;
        HeapScope scope(c);
        PageHeap* heap = scope.heap;
        size_t n = 0;
        char* all = takeTheFreeRun(heap, &n);
        heap->freePages(0, all, PageHeap::Callbacks::Allowed);
        alloc(heap, n - 90, 0);
        char* a = alloc(heap, 50, 0);
        char* b = alloc(heap, 40, 0);
        ASSERT_EQ(b, a + 50 * 4096);
        heap->freePages(0, a, PageHeap::Callbacks::Allowed);
        // The scribble has to go in before the pass, while these pages still have memory.
        std::memset(a, 0xCD, 50 * 4096);
        heap->mutableConfig().initialSize = 0;
        heap->mutableConfig().heapSoftLimit = heap->committedWithoutExternal() - 50 + 1;
        heap->decommitFreeMemory();
        heap->mutableConfig().heapSoftLimit = 0;
        ASSERT_EQ(heap->decommittedPages, 50u);
        // Freed only after the pass; earlier it would have joined a, and the two runs would not
        // differ in being committed.
        heap->freePages(0, b, PageHeap::Callbacks::Allowed);
        checkHeap(heap);
        EXPECT_TRUE(heap->recordOf(0, b)->isFree());
        EXPECT_EQ(heap->recordOf(0, b)->committed, 1) << "not joined with the uncommitted run";

        char* p = alloc(heap, 85, PageZero);
        ASSERT_EQ(p, a) << "recommitWhole " << int(whole);
        EXPECT_EQ(heap->decommittedPages, 0u);
        for (size_t i = 0; i < 85 * 4096; i += 64)
            ASSERT_EQ(p[i], 0);
        checkHeap(heap);
        PageRecord* rest = heap->recordOf(0, p + 85 * 4096);
        EXPECT_EQ(rest->size, 5u);
        EXPECT_TRUE(rest->isFree());
    }
}

// Taking a and c before b puts b between two decommitted runs, so its own decommit has to join on
// both sides: 20 + 20 + 20 = 60 pages under a's record.
TEST(PageHeapDecommit, FreeNeighboursOfADecommittedRunJoinIt) {
    HeapScope scope(decommitConfig(1024));
    PageHeap* heap = scope.heap;
    heap->mutableConfig().initialSize = 0;
    size_t n = 0;
    char* all = takeTheFreeRun(heap, &n);
    heap->freePages(0, all, PageHeap::Callbacks::Allowed);
    alloc(heap, n - 60, 0);
    char* a = alloc(heap, 20, 0);
    char* b = alloc(heap, 20, 0);
    char* c = alloc(heap, 20, 0);
    // Decommit a and c separately, then b between them.
    for (char* x : {a, c, b}) {
        heap->freePages(0, x, PageHeap::Callbacks::Allowed);
        // Computed anew in each round, because the pass before it lowered the committed count by
        // 20.
        heap->mutableConfig().heapSoftLimit = heap->committedWithoutExternal() - 20 + 1;
        heap->decommitFreeMemory();
    }
    heap->mutableConfig().heapSoftLimit = 0;
    EXPECT_EQ(heap->decommittedPages, 60u);
    PageRecord* r = heap->recordOf(0, a);
    EXPECT_EQ(r->size, 60u);
    EXPECT_EQ(r->committed, 0);
    auto last = freeList(heap, kFreeListCount - 1);
    ASSERT_EQ(last.size(), 1u) << "decommitted runs wait in the last class";
    EXPECT_EQ(last[0], r);
    checkHeap(heap);
}

TEST(PageHeapDecommit, VerboseMessages) {
    HeapConfig c = decommitConfig(1024);
    c.verbose = 1;
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    // Set up before the helper runs, since the decommit message is written inside it.
    LogCapture capture;
    char* run = decommittedRunOf(heap, 40, 0);
    char line[100];
    std::snprintf(line, sizeof line, "decommitted %d page block from %p\n", 40, static_cast<void*>(run));
    EXPECT_NE(capture.text().find(line), std::string::npos);
    EXPECT_NE(capture.text().find("Heap representation format: \n"), std::string::npos);
    // The run of 40 is longer than 32 pages and is split, so the message has to name 10 pages and
    // not 40.
    alloc(heap, 10, 0);
    EXPECT_NE(capture.text().find("recommitted 10 pages\n"), std::string::npos);
}

// A run whose pages cannot be decommitted leaves the heap: its pages are
// released and its region is cut around it. The runs on either side are no
// neighbours any more.
TEST(PageHeapDecommit, RemovingAFailedRunCutsItsRegion) {
    for (bool atCommitEnd : {false, true}) {
        HeapScope scope(decommitConfig(256));
        PageHeap* heap = scope.heap;
        size_t n = 0;
        char* all = takeTheFreeRun(heap, &n);
        heap->freePages(0, all, PageHeap::Callbacks::Allowed);
        // At the commit end x is the last committed piece of the region; otherwise ten pages in
        // use follow it and the region has to be cut in two.
        char* front = alloc(heap, n - (atCommitEnd ? 10 : 20), 0);
        char* x = alloc(heap, 10, 0);
        char* back = atCommitEnd ? nullptr : alloc(heap, 10, 0);
        heap->freePages(0, x, PageHeap::Callbacks::Allowed);
        uint64_t tablePages = heap->tablePages;
        HeapRegion* g = heap->regionOf(0, front);
        // Saved now because the removal pulls g->reserveEnd down to x.
        char* reserveEnd = g->reserveEnd;

        // The internal steps are called directly, so the test takes the lock itself. The run
        // leaves its free list first: its pages are about to go, and an entry left behind would
        // offer them to a later allocation.
        heap->lock.lock();
        PageRecord* r = heap->recordOf(0, x);
        heap->unlinkRun(heap->partition, r);
        heap->removeFailedRun(0, r);
        heap->lock.unlock();

        EXPECT_FALSE(pageIsMapped(x));
        EXPECT_FALSE(pageIsMapped(x + 9 * 4096));
        EXPECT_EQ(heap->regionOf(0, x), nullptr);
        EXPECT_EQ(heap->recordOf(0, x), nullptr);
        EXPECT_EQ(g->commitEnd, x);
        EXPECT_EQ(g->reserveEnd, x);
        checkHeap(heap);
        if (atCommitEnd) {
            EXPECT_FALSE(pageIsMapped(reserveEnd - 4096)) << "the uncommitted tail went with the run";
            EXPECT_EQ(heap->tablePages, tablePages - 10);
        } else {
            // The part behind the gap becomes a region of its own, from back to the old reserve
            // end. Of x's ten records one is kept, which makes the difference 9 and not 10.
            HeapRegion* second = heap->regionOf(0, back);
            ASSERT_NE(second, nullptr);
            EXPECT_NE(second, g);
            EXPECT_EQ(second->base, back);
            EXPECT_EQ(second->reserveEnd, reserveEnd);
            EXPECT_EQ(heap->tablePages, tablePages - 9) << "one record stays between the parts";
            heap->freePages(0, back, PageHeap::Callbacks::Allowed);
        }
        heap->freePages(0, front, PageHeap::Callbacks::Allowed);
        checkHeap(heap);
        // The heap still grows and serves afterwards.
        std::vector<char*> more;
        // These 800 pages are more than the 256 the heap began with, so it has to grow although
        // its first region can no longer be extended in place.
        for (int i = 0; i < 8; ++i)
            more.push_back(alloc(heap, 100));
        checkHeap(heap);
        for (char* p : more)
            heap->freePages(0, p, PageHeap::Callbacks::Allowed);
        checkHeap(heap);
    }
}

TEST(PageHeapDecommit, WithoutVirtualMemoryWholeFreeRegionsAreReleased) {
    HeapConfig c = decommitConfig(1024);
    c.useVirtualMemory = 0;
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    heap->mutableConfig().initialSize = 0;
    size_t n = 0;
    // The initial run is taken and kept, so the next 32 pages must come from a new region and are
    // the only run the pass can find later.
    takeTheFreeRun(heap, &n);
    char* grown = alloc(heap, 32);
    ASSERT_EQ(regionCount(heap), 2u);
    HeapRegion* g = heap->regionOf(0, grown);
    ASSERT_EQ(g->base, grown) << "the run is its own region";
    heap->freePages(0, grown, PageHeap::Callbacks::Allowed);
    uint64_t tablePages = heap->tablePages;
    // The request comes to 32 pages, just the length of the new region. The region goes as a
    // whole, so nothing is counted as decommitted.
    heap->mutableConfig().heapSoftLimit = heap->committedWithoutExternal() - 32 + 1;
    heap->decommitFreeMemory();
    EXPECT_EQ(regionCount(heap), 1u);
    EXPECT_EQ(heap->regionOf(0, grown), nullptr);
    EXPECT_EQ(heap->tablePages, tablePages - 33) << "its pages and its closing record";
    EXPECT_EQ(heap->decommittedPages, 0u);
    checkHeap(heap);
}

TEST(PageHeapDecommit, MemoryRequestsRunTheDecommitPass) {
    HeapScope scope(decommitConfig(1024));
    PageHeap* heap = scope.heap;
    heap->mutableConfig().initialSize = 0;
    size_t n = 0;
    char* all = takeTheFreeRun(heap, &n);
    heap->freePages(0, all, PageHeap::Callbacks::Allowed);
    // The observer frees nothing itself, so the pages that go are the work of the pass. Nearly all
    // of the 1024 pages are free, far more than the quarter that is kept.
    struct Quiet : MemoryStatusObserver {
        void memoryStatusChange(uint32_t, uint32_t) override {}
    } observer;
    heap->addStatusObserver(&observer);
    heap->releaseMemory(0xFFFFFFFF);
    EXPECT_GT(heap->decommittedPages, 0u);
    checkHeap(heap);
    heap->removeStatusObserver(&observer);
}

// A free run that is exactly a whole, fully committed region gives the region
// back when more than half of the heap is free and trimming is on.
TEST(PageHeapDecommit, TrimmingReleasesAWholeFreeRegion) {
    HeapConfig c = decommitConfig(64);
    c.trimRegions = 1;
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    heap->mutableConfig().initialSize = 0;
    // Read before the growth, as the address at which an adjoining second region has to begin.
    char* firstEnd = heap->partition.regions->reserveEnd;
    // Growth beyond the first reservation by more than 4095 pages extends it
    // with a reservation of exactly the pages missing, all committed; the
    // table moves into the first reservation's tail.
    heap->lock.lock();
    int st = -1;
    bool grown = heap->expand(0, 8192, &st);
    heap->lock.unlock();
    ASSERT_TRUE(grown) << st;
    // The test needs the new region right behind the first, but placement is up to the system, so
    // another address is a reason to skip and not to fail.
    HeapRegion* second = heap->regionOf(0, firstEnd);
    if (!second || second->base != firstEnd)
        GTEST_SKIP() << "the system placed the second reservation elsewhere";
    ASSERT_EQ(second->commitEnd, second->reserveEnd);
    ASSERT_LT(reinterpret_cast<char*>(heap->partition.table), firstEnd);
    char* secondBase = second->base;
    const uint64_t secondPages = static_cast<uint64_t>(second->reserveEnd - second->base) / 4096;

    // Everything before the second region in use, except 100-page runs that
    // are freed later (kept apart by runs in use).
    for (int cls = 0; cls < kFreeListCount - 1; ++cls)
        while (!freeList(heap, cls).empty())
            alloc(heap, freeList(heap, cls).front()->size, 0);
    std::vector<char*> later;
    char* cursor = freeList(heap, kFreeListCount - 1).front()->base;
    while (cursor < secondBase) {
        uint64_t left = static_cast<uint64_t>(secondBase - cursor) / 4096;
        uint64_t keep = left <= 101 ? left : 50;
        // Landing on cursor shows that pages are handed out front to back without gaps, which the
        // address arithmetic here relies on.
        ASSERT_EQ(alloc(heap, keep, 0), cursor);
        cursor += keep * 4096;
        if (cursor == secondBase)
            break;
        ASSERT_EQ(alloc(heap, 100, 0), cursor);
        later.push_back(cursor);
        cursor += 100 * 4096;
    }
    for (char* p : later)
        heap->freePages(0, p, PageHeap::Callbacks::Allowed);
    checkHeap(heap);
    PageRecord* whole = heap->recordOf(0, secondBase);
    ASSERT_TRUE(whole->isFree());
    ASSERT_EQ(whole->size, secondPages);

    const uint64_t committed = heap->committedWithoutExternal();
    const uint64_t idle = heap->freePagesCount();
    // Preconditions of the release: more than half of the committed pages are idle, and the excess
    // over a quarter covers the region. With 1000 committed and 400 idle that excess would be
    // (40000 - 25000) / 100 = 150 pages.
    ASSERT_GT(100 * idle, 50 * committed);
    ASSERT_GE((100 * idle - 25 * committed) / 100, secondPages);
    uint64_t tablePages = heap->tablePages;
    heap->decommitFreeMemory();

    EXPECT_EQ(heap->regionOf(0, secondBase), nullptr);
    EXPECT_FALSE(pageIsMapped(secondBase));
    // Just the region's own pages leave the table. The separate region in the test without virtual
    // memory took a closing record along, 33 for 32 pages; this one adjoined the first.
    EXPECT_EQ(heap->tablePages, tablePages - secondPages);
    EXPECT_GT(heap->decommittedPages, 0u) << "the rest of the request decommits other runs";
    checkHeap(heap);
    std::vector<char*> more;
    for (int i = 0; i < 30; ++i)
        more.push_back(alloc(heap, 200));
    checkHeap(heap);
    for (char* p : more)
        heap->freePages(0, p, PageHeap::Callbacks::Allowed);
    checkHeap(heap);
}

// The settings add up because c is reused: recommitWhole is off from seed 9 on, and seed 10 has
// trimRegions on as well. Fixed seeds make a failure repeatable.
TEST(PageHeapDecommit, RandomWorkoutWithDecommitPasses) {
    HeapConfig c = decommitConfig(64);
    for (unsigned seed : {7u, 8u})
        randomWorkout(c, seed, 3000, 37);
    c.recommitWhole = 0;
    randomWorkout(c, 9u, 3000, 29);
    c.trimRegions = 1;
    randomWorkout(c, 10u, 3000, 17);
}

}  // namespace
}  // namespace tuvo
