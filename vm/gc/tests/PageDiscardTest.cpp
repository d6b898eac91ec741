// Free runs whose pages held bytes are given back to the system (beyond a
// reserve) while they stay committed: the kernel's own residency record
// (mincore) says whether a page takes memory.
#include <sys/mman.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "vm/gc/GC.h"
#include "vm/gc/GCAllocators.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/tests/GCTestSupport.h"
#include "vm/gc/tests/HeapTestSupport.h"
#include "vm/gc/tests/PageHeapChecks.h"

namespace tuvo {
namespace {

using test::alloc;
using test::checkHeap;
using test::GCTest;
using test::HeapScope;

// How many of `pages` pages from `base` take memory now.
size_t residentPages(const void* base, size_t pages) {
    std::vector<unsigned char> v(pages);
    EXPECT_EQ(mincore(const_cast<void*>(base), pages * kPageSize, v.data()), 0);
    size_t n = 0;
    for (unsigned char c : v)
        n += c & 1;
    return n;
}

size_t residentPages(const std::set<uintptr_t>& pages) {
    size_t n = 0;
    for (uintptr_t p : pages)
        n += residentPages(reinterpret_cast<const void*>(p), 1);
    return n;
}

// Takes every free run of the heap, so that a run freed next has no free
// neighbour to join; the runs are given back at the end.
struct AllFreeTaken {
    explicit AllFreeTaken(PageHeap* heap) : heap(heap) {
        for (int c = kFreeListCount - 1; c >= 0; --c)
            while (!test::freeList(heap, c).empty())
                runs.push_back(alloc(heap, test::freeList(heap, c).front()->size, 0));
    }
    ~AllFreeTaken() {
        for (char* r : runs)
            heap->freePages(0, r, PageHeap::Callbacks::Allowed);
    }
    PageHeap* heap;
    std::vector<char*> runs;
};

bool allBytesAre(const char* p, size_t bytes, char value) {
    for (size_t i = 0; i < bytes; ++i)
        if (p[i] != value)
            return false;
    return true;
}

// A run written and freed goes back unless the reserve (a page for every
// 32 in use) covers it; a discarded run reads as zero when taken with
// PageZero (no clearing needed: it is clean) and can be written again.
TEST(PageDiscard, AFreedRunBeyondTheReserveIsGivenBackAndReadsAsZeroWhenTakenAgain) {
    struct Case {
        size_t inUse, freed;
        bool discarded;
    } cases[] = {{160, 64, true}, {160, 3, false}, {240, 6, false}, {240, 100, true}};
    for (const Case& c : cases) {
        HeapScope scope;
        PageHeap* heap = scope.heap;
        char* kept = alloc(heap, c.inUse);
        std::memset(kept, 1, c.inUse * kPageSize);
        char* run = alloc(heap, c.freed);
        AllFreeTaken rest(heap);
        std::memset(run, 0xAB, c.freed * kPageSize);
        heap->freePages(0, run, PageHeap::Callbacks::Allowed);
        ASSERT_EQ(heap->runContaining(0, run)->size, c.freed);
        ASSERT_EQ(residentPages(run, c.freed), c.freed);
        heap->discardFreePages();
        PageRecord* r = heap->runContaining(0, run);
        ASSERT_NE(r, nullptr);
        EXPECT_TRUE(r->isFree());
        EXPECT_EQ(r->committed, 1) << "the run stays committed";
        EXPECT_EQ(residentPages(run, c.freed), c.discarded ? 0u : c.freed) << c.inUse << " " << c.freed;
        EXPECT_EQ(r->dirty, c.discarded ? 0 : 1);
        EXPECT_EQ(residentPages(kept, c.inUse), c.inUse) << "pages in use keep their bytes";
        EXPECT_TRUE(allBytesAre(kept, c.inUse * kPageSize, 1));
        checkHeap(heap);

        char* again = alloc(heap, c.freed, PageExpand | PageZero);
        ASSERT_EQ(again, run) << "the freed run is the one taken";
        EXPECT_TRUE(allBytesAre(again, c.freed * kPageSize, 0));
        std::memset(again, 0x5C, c.freed * kPageSize);
        EXPECT_TRUE(allBytesAre(again, c.freed * kPageSize, 0x5C));
        heap->freePages(0, again, PageHeap::Callbacks::Allowed);
        heap->freePages(0, kept, PageHeap::Callbacks::Allowed);
    }
}

// The pages of a run freed without bytes of its own (never written) are
// not touched: nothing becomes resident.
TEST(PageDiscard, ACleanFreeRunIsLeftAlone) {
    HeapScope scope;
    PageHeap* heap = scope.heap;
    char* kept = alloc(heap, 160);
    std::memset(kept, 1, 160 * kPageSize);
    char* run = alloc(heap, 64, PageExpand | PageZero);
    AllFreeTaken rest(heap);
    heap->freePages(0, run, PageHeap::Callbacks::Allowed);
    heap->discardFreePages();
    EXPECT_EQ(residentPages(run, 64), 0u);
    EXPECT_EQ(heap->runContaining(0, run)->dirty, 0);
    checkHeap(heap);
    heap->freePages(0, kept, PageHeap::Callbacks::Allowed);
}

// A discarded run goes behind the runs of its size that hold bytes: those
// are taken first, without a page fault each.
TEST(PageDiscard, RunsHoldingBytesAreTakenBeforeDiscardedOnes) {
    struct Case {
        size_t pages;  // an exact class, and a sorted one
    } cases[] = {{3}, {64}};
    for (const Case& c : cases) {
        HeapScope scope;
        PageHeap* heap = scope.heap;
        char* kept = alloc(heap, 16);
        std::memset(kept, 1, 16 * kPageSize);
        AllFreeTaken rest(heap);
        // Five runs from the heap's growth, one after another: the second
        // and the fourth, freed, have runs in use on both sides.
        char* runs[5];
        for (char*& r : runs) {
            r = alloc(heap, c.pages, PageExpand);
            std::memset(r, 0xAB, c.pages * kPageSize);
        }
        char* discarded = runs[1];
        char* held = runs[3];
        heap->freePages(0, discarded, PageHeap::Callbacks::Allowed);
        heap->discardFreePages();
        ASSERT_EQ(heap->runContaining(0, discarded)->dirty, 0) << c.pages;
        heap->freePages(0, held, PageHeap::Callbacks::Allowed);
        ASSERT_EQ(heap->runContaining(0, held)->size, c.pages);
        EXPECT_EQ(heap->runContaining(0, held)->dirty, 1);
        char* first = alloc(heap, c.pages, PageZero);
        EXPECT_EQ(first, held) << c.pages;
        EXPECT_TRUE(allBytesAre(first, c.pages * kPageSize, 0));
        char* second = alloc(heap, c.pages, PageZero);
        EXPECT_EQ(second, discarded) << c.pages;
        EXPECT_TRUE(allBytesAre(second, c.pages * kPageSize, 0));
        checkHeap(heap);
        for (char* r : runs)
            heap->freePages(0, r, PageHeap::Callbacks::Allowed);
        heap->freePages(0, kept, PageHeap::Callbacks::Allowed);
    }
}

class CollectorPageDiscard : public GCTest {
protected:
    static constexpr int kLeafClass = 7;  // 64-byte leaf items
    static constexpr uint32_t kBlocks = 64;

    // Makes kBlocks blocks of dead 64-byte objects, each written whole, and
    // returns their pages.
    std::set<uintptr_t> makeDeadBlocks() {
        GCSizeClassAllocator* a = gc->allocatorOf(GC::RowLeaf, kLeafClass);
        std::set<uintptr_t> pages;
        for (uint32_t i = 0; i < a->itemsPerBlock * kBlocks; ++i) {
            auto* p = static_cast<char*>(gc->alloc(64, 0));
            std::memset(p, 0x77, 64);
            pages.insert(reinterpret_cast<uintptr_t>(p) & ~uintptr_t(kPageSize - 1));
        }
        test::clearStackBelow();
        return pages;
    }
};

// A full collection gives the dead blocks' pages to the page heap and their
// memory to the system at once.
TEST_F(CollectorPageDiscard, AFullCollectionGivesTheDeadBlocksMemoryBack) {
    std::set<uintptr_t> pages = makeDeadBlocks();
    ASSERT_EQ(residentPages(pages), pages.size());
    gc->collect();
    // The reserve and the few pages a conservative stack scan may keep.
    EXPECT_LT(residentPages(pages), pages.size() / 4) << "of " << pages.size();
    checkHeap(heapScope->heap);
}

// Minor page faults of this process so far: the kernel's count of pages it
// had to supply (and zero) on first touch.
long minorFaults() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// A cycle the allocation budget ran, through its final pause and the lazy
// sweeps that return the dead blocks' pages.
void budgetCycle(GC* gc) {
    gc->startIncrementalMark();
    gc->collectionPolicy().remainingCycleBudget = 0;  // the final pause is due
    gc->collectionWork();
    ASSERT_TRUE(gc->lazySweepPending());
    gc->collectionWork();
    ASSERT_FALSE(gc->lazySweepPending());
}

// The pages of a budget's cycle wait for the lazy sweeps, and stay with their
// bytes when back: the next cycle takes about as many again (the cycle took
// as many from the page heap). A full collection gives them back.
TEST_F(CollectorPageDiscard, TheLazySweepsKeepTheDeadBlocksPagesForTheNextCycle) {
    std::set<uintptr_t> pages = makeDeadBlocks();
    gc->startIncrementalMark();
    gc->collectionPolicy().remainingCycleBudget = 0;
    gc->collectionWork();
    ASSERT_TRUE(gc->lazySweepPending());
    EXPECT_EQ(residentPages(pages), pages.size()) << "the pages wait for the lazy sweeps";
    gc->collectionWork();
    ASSERT_FALSE(gc->lazySweepPending());
    // The few pages a conservative stack scan may keep aside, all resident.
    EXPECT_GT(residentPages(pages), pages.size() * 3 / 4) << "of " << pages.size();
    checkHeap(heapScope->heap);
    // A kept page still holds the dead objects' bytes: an item made in it
    // reads as zero all the same.
    auto* item = static_cast<char*>(gc->alloc(64, 0));
    EXPECT_EQ(pages.count(reinterpret_cast<uintptr_t>(item) & ~uintptr_t(kPageSize - 1)), 1u);
    EXPECT_TRUE(allBytesAre(item, 64, 0));
    item = nullptr;
    gc->collect();
    EXPECT_LT(residentPages(pages), pages.size() / 4) << "of " << pages.size();
    checkHeap(heapScope->heap);
}

// The pages kept serve the next cycle's blocks without a page fault each;
// pages given back are faulted in (and zeroed by the kernel) again, as are
// those of a budget's cycle that was followed by one that took none.
TEST_F(CollectorPageDiscard, TheNextCycleTakesTheKeptPagesWithoutFaults) {
    enum Between { BudgetCycle, TwoBudgetCycles, FullCollection };
    struct Case {
        Between between;
        bool faults;
    } cases[] = {{BudgetCycle, false}, {TwoBudgetCycles, true}, {FullCollection, true}};
    for (const Case& c : cases) {
        std::set<uintptr_t> pages = makeDeadBlocks();
        if (c.between == FullCollection) {
            gc->collect();
        } else {
            budgetCycle(gc);
            if (c.between == TwoBudgetCycles)
                budgetCycle(gc);
        }
        long before = minorFaults();
        std::set<uintptr_t> again = makeDeadBlocks();
        long faults = minorFaults() - before;
        if (c.faults)
            EXPECT_GE(faults, long(again.size()) * 3 / 4) << c.between;
        else
            EXPECT_LT(faults, long(again.size()) / 4) << c.between;
        gc->collect();
        checkHeap(heapScope->heap);
    }
}

}  // namespace
}  // namespace tuvo
