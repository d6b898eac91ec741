/*
 * Runs a PageHeap through allocation, freeing, growth, limits, dumps and teardown, and compares
 * the results with page counts worked out by hand. A typical test builds a HeapScope from
 * configWith, takes runs with alloc or allocPages, gives them back with freePages and then has
 * checkHeap look over the heap. Runs and records belong to that heap, so they are used only while
 * it exists. Sizes are counted in pages of 4096 bytes. Where growth may move the page table, tests
 * compare clientPages, because pagesInUse also changes with the size of the table's own run.
 */
#include "vm/gc/PageHeap.h"

#include <atomic>
#include <cstdio>
#include <random>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vm/gc/HeapInstance.h"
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

// The size is a number of pages, not bytes. One more page than this is committed, so 64 gives a
// committed total of 65.
HeapConfig configWith(int64_t initialPages) {
    HeapConfig c = HeapScope::defaults();
    c.initialSize = initialPages;
    return c;
}

// Takes every free page of the table so that the next request must grow.
void takeAllFree(PageHeap* heap, std::vector<char*>* keep) {
    // Asks for exactly the size of the front run, so each request uses up a whole run and puts no
    // remainder back into a class already emptied. The flags are 0, without PageExpand, so the
    // heap cannot grow while it is being drained.
    for (int c = kFreeListCount - 1; c >= 0; --c) {
        while (!freeList(heap, c).empty())
            keep->push_back(alloc(heap, freeList(heap, c).front()->size, 0));
    }
}

// Pages handed out to callers: in use minus the table and region records.
uint64_t clientPages(PageHeap* heap) {
    HeapPartition& p = heap->partition;
    // The table's record is looked up on each call because growth can move the table to a larger
    // run. In a new 64-page heap the result is 2 - 1 - 1 = 0.
    return heap->pagesInUse - heap->recordOf(0, p.table)->size - p.bookkeepingPages;
}

// Runs of 1 to 15 pages have a class each, pages - 1. From 16 pages on a class spans 8 sizes, so
// 16 to 23 share class 15 and 120 to 127 share class 28. Everything from 128 pages up falls into
// the last class, 29. The cases sit on both sides of these borders.
TEST(PageHeap, FreeListClasses) {
    struct Case {
        uint64_t pages;
        int cls;
    } cases[] = {{1, 0},    {2, 1},    {15, 14},  {16, 15},  {17, 15},   {23, 15},
                 {24, 16},  {31, 16},  {32, 17},  {119, 27}, {120, 28},  {127, 28},
                 {128, 29}, {255, 29}, {256, 29}, {4096, 29}, {1ull << 40, 29}};
    for (const Case& c : cases)
        EXPECT_EQ(freeListClass(c.pages), c.cls) << c.pages;
}

TEST(PageHeap, InitialHeapHoldsTableRegionRecordsAndOneFreeRun) {
    HeapScope scope(configWith(64));
    PageHeap* heap = scope.heap;
    HeapPartition& p = heap->partition;
    checkHeap(heap);
    EXPECT_EQ(heap->tablePages, 65u);  // 64 pages and the closing record
    EXPECT_EQ(heap->committedTotal(), 65u);
    EXPECT_EQ(p.pagesInUse, 2u);       // the table and the region-record page
    EXPECT_EQ(p.bookkeepingPages, 1u);
    EXPECT_EQ(heap->recordOf(0, p.table)->size, 1u);
    ASSERT_EQ(regionCount(heap), 1u);
    HeapRegion* g = p.regions;
    EXPECT_EQ(g->reserveEnd - g->base, 16 << 20);
    EXPECT_EQ(g->commitEnd - g->base, 64 * 4096);
    EXPECT_EQ(g->firstIndex, 0u);
    // Of the 64 usable pages the table and the region records take the first two, which leaves one
    // run of 62 that starts two pages above the base.
    auto rest = freeList(heap, freeListClass(62));
    ASSERT_EQ(rest.size(), 1u);
    EXPECT_EQ(rest[0]->size, 62u);
    EXPECT_EQ(rest[0]->base, g->base + 2 * 4096);
    EXPECT_EQ(heap->peakBytes, 65u * 4096);
}

TEST(PageHeap, ExactClassesGiveTheLastFreedHeldRunFirstAndSortedClassesKeepSizeOrder) {
    HeapScope scope(configWith(512));
    PageHeap* heap = scope.heap;
    // Runs separated by one-page spacers so that they never join.
    const size_t sizes[] = {3, 3, 3, 20, 18, 16, 23};
    // Holds the runs in the order of sizes: 0 to 2 are the 3-page runs, 3 to 6 the runs of 20, 18,
    // 16 and 23 pages.
    std::vector<char*> runs;
    for (size_t n : sizes) {
        runs.push_back(alloc(heap, n));
        alloc(heap, 1);
    }
    // Freed in an order that is neither ascending nor descending by address, so a list sorted by
    // address could not pass for one that puts the last freed run first.
    for (int i : {1, 0, 2})
        heap->freePages(0, runs[i], PageHeap::Callbacks::Allowed);
    // All four sizes fall into class 15, and they are freed out of size order, so the sorted
    // result must come from the insertion.
    for (int i : {3, 4, 5, 6})
        heap->freePages(0, runs[i], PageHeap::Callbacks::Allowed);
    checkHeap(heap);

    // Freed runs hold (zeroed) bytes: the last freed, the one most likely
    // still in the caches, is taken first.
    auto three = freeList(heap, 2);
    ASSERT_EQ(three.size(), 3u);
    EXPECT_EQ(three[0]->base, runs[2]);
    EXPECT_EQ(three[1]->base, runs[0]);
    EXPECT_EQ(three[2]->base, runs[1]);

    auto sorted = freeList(heap, 15);
    ASSERT_EQ(sorted.size(), 4u);
    EXPECT_EQ(sorted[0]->size, 16u);
    EXPECT_EQ(sorted[1]->size, 18u);
    EXPECT_EQ(sorted[2]->size, 20u);
    EXPECT_EQ(sorted[3]->size, 23u);

    // A 3-page request takes the head of its exact class.
    EXPECT_EQ(alloc(heap, 3), runs[2]);
    // A 17-page request takes the smallest run that fits (18) and leaves one
    // page, holding bytes as the run did, at the head of class 0.
    size_t onePageRunsBefore = freeList(heap, 0).size();
    // The run of 16 pages at the head of class 15 is too small and has to be passed over.
    EXPECT_EQ(alloc(heap, 17), runs[4]);
    auto ones = freeList(heap, 0);
    ASSERT_EQ(ones.size(), onePageRunsBefore + 1);
    EXPECT_EQ(ones.front()->base, runs[4] + 17 * 4096);
    checkHeap(heap);
}

TEST(PageHeap, FreeingBetweenFreeNeighboursJoinsAllThree) {
    // Each order reaches the join another way: with 1 last, both neighbours are already free and
    // join in one step; with 1 first, the run grows once upwards and once downwards; the other two
    // grow it from one end.
    const int orders[][3] = {{0, 2, 1}, {1, 0, 2}, {2, 1, 0}, {0, 1, 2}};
    for (const auto& order : orders) {
        // A new heap for each order keeps the free runs of one round from affecting the next.
        HeapScope scope(configWith(256));
        PageHeap* heap = scope.heap;
        char* run[3] = {alloc(heap, 5), alloc(heap, 7), alloc(heap, 9)};
        alloc(heap, 1);  // keeps the three apart from the rest of the heap
        for (int i : order)
            heap->freePages(0, run[i], PageHeap::Callbacks::Allowed);
        checkHeap(heap);
        PageRecord* r = heap->recordOf(0, run[0]);
        // 5 + 7 + 9 = 21 pages, all held by the record of the lowest run.
        EXPECT_EQ(r->size, 21u);
        EXPECT_TRUE(r->isFree());
        // Records of absorbed runs must drop to size 0, or their addresses would still look like
        // the start of a run.
        EXPECT_EQ(heap->recordOf(0, run[1])->size, 0u);
        EXPECT_EQ(heap->recordOf(0, run[2])->size, 0u);
        // An address in the middle of the joined run has to lead back to its first record, not to
        // the record of the former third run.
        EXPECT_EQ(heap->runContaining(0, run[2] + 4096), r);
        auto list = freeList(heap, freeListClass(21));
        EXPECT_NE(std::find(list.begin(), list.end(), r), list.end());
    }
}

TEST(PageHeap, RequestForZeroPagesFindsNothing) {
    HeapScope scope(configWith(64));
    PageHeap* heap = scope.heap;
    bool zero = false;
    // Asks the free lists directly first, then goes through allocPages with PageExpand set, where
    // a miss in the lists could otherwise lead to growth.
    EXPECT_EQ(heap->allocFromFreeLists(heap->partition, 0, &zero), nullptr);
    uint64_t used = heap->pagesInUse, committed = heap->committedTotal();
    EXPECT_EQ(heap->allocPages(0, 0, PageExpand | PageMayFail), nullptr);
    EXPECT_EQ(heap->pagesInUse, used);
    EXPECT_EQ(heap->committedTotal(), committed) << "a request for nothing does not grow the heap";
}

TEST(PageHeap, GrowthByOnePageGrowsBy32InsideTheReservation) {
    HeapScope scope(configWith(512));
    PageHeap* heap = scope.heap;
    std::vector<char*> keep;
    takeAllFree(heap, &keep);
    PageRecord* table = heap->partition.table;
    HeapRegion* g = heap->partition.regions;
    // Copied before the request, because growth moves commitEnd in this same region record.
    char* oldCommitEnd = g->commitEnd;
    uint64_t tablePages = heap->tablePages;

    char* page = alloc(heap, 1);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page, oldCommitEnd) << "the new pages continue the region";
    EXPECT_EQ(heap->tablePages, tablePages + 32);
    EXPECT_EQ(g->commitEnd, oldCommitEnd + 32 * 4096);
    EXPECT_EQ(regionCount(heap), 1u);
    // The initial table has 513 records. At about 85 records a page that takes 7 pages, with room
    // for about 595, so the 545 records after growth need no move.
    EXPECT_EQ(heap->partition.table, table) << "the table still fits its run";
    // The request takes one of the 32 new pages, and the other 31 stay together as one free run.
    EXPECT_EQ(heap->recordOf(0, page + 4096)->size, 31u);
    checkHeap(heap);
}

TEST(PageHeap, TableMovesIntoNewMemoryAndItsOldRunIsFreed) {
    HeapScope scope(configWith(64));
    PageHeap* heap = scope.heap;
    std::vector<char*> keep;
    takeAllFree(heap, &keep);
    auto* oldTable = reinterpret_cast<char*>(heap->partition.table);
    char* oldCommitEnd = heap->partition.regions->commitEnd;

    // Starts at a value that must be overwritten, so the check below shows that expand really
    // reports its status.
    int st = -1;
    // Calls expand directly, so that no client request takes pages from the new memory before it
    // is looked at. The one-page table holds about 85 records, too few for the 97 needed after
    // growing by 32 pages, so the table must move.
    ASSERT_TRUE(heap->expand(0, 1, &st));
    EXPECT_EQ(st, ExpandOk);
    auto* newTable = reinterpret_cast<char*>(heap->partition.table);
    EXPECT_EQ(newTable, oldCommitEnd) << "the table starts the new memory";
    PageRecord* newRun = heap->recordOf(0, newTable);
    EXPECT_FALSE(newRun->isFree());
    // Rounds the bytes of all records up to whole pages.
    EXPECT_EQ(newRun->size, (heap->partition.recordCount * sizeof(PageRecord) + 4095) / 4096);
    PageRecord* oldRun = heap->recordOf(0, oldTable);
    EXPECT_TRUE(oldRun->isFree());
    // Stays a single page, because the runs next to it are in use and there is nothing to join
    // with.
    EXPECT_EQ(oldRun->size, 1u);
    EXPECT_EQ(heap->tablePages, 65u + 32u);
    checkHeap(heap);
    // The freed table run is a one-page run like any other.
    EXPECT_EQ(alloc(heap, 1), oldTable);
    checkHeap(heap);
    // The heap keeps working on the moved table.
    for (char* p : keep)
        heap->freePages(0, p, PageHeap::Callbacks::Allowed);
    checkHeap(heap);
}

// Each move copies the whole table: a heap that grows in small steps must
// move it a logarithmic number of times, not every few steps.
TEST(PageHeap, ATableGrowingInSmallStepsMovesRarely) {
    HeapScope scope(configWith(64));
    PageHeap* heap = scope.heap;
    std::vector<char*> keep;
    int moves = 0;
    for (int step = 0; step < 400; ++step) {
        // Takes up what the previous step added, including the runs that table moves left behind,
        // so each growth starts from a heap with no free pages.
        takeAllFree(heap, &keep);
        PageRecord* before = heap->partition.table;
        int st = -1;
        ASSERT_TRUE(heap->expand(0, 1, &st)) << st;
        // The address of the table changes only when it moves, so comparing it before and after
        // counts the moves.
        if (heap->partition.table != before)
            moves += 1;
    }
    // 64 + 400 * 32 = 12864 pages at least. It is a lower bound because a growth may add more than
    // 32 pages.
    EXPECT_GE(heap->tablePages, 64u + 400u * 32u);
    // 400 growths of 32 pages with about 85 records a table page would move
    // an exactly sized table about 150 times; growing it by half when it
    // moves takes about a dozen moves.
    EXPECT_LE(moves, 16);
    checkHeap(heap);
    for (char* p : keep)
        heap->freePages(0, p, PageHeap::Callbacks::Allowed);
    checkHeap(heap);
}

// The border is at 256 pages: 255 still come from the table, while 256 and 300 get a region of
// their own.
TEST(PageHeap, LargeRunsGetADedicatedRegion) {
    struct Case {
        size_t pages;
        bool dedicated;
    } cases[] = {{255, false}, {256, true}, {300, true}};
    for (const Case& c : cases) {
        HeapScope scope(configWith(64));
        PageHeap* heap = scope.heap;
        // Serving 255 pages from a 64-page heap makes it grow, which can enlarge the table.
        // Counting client pages keeps that out of the comparison.
        uint64_t used = clientPages(heap);
        char* a = alloc(heap, c.pages);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(clientPages(heap), used + c.pages);
        // Writes the first and the last byte, which would fault if either end of the run were not
        // committed.
        a[0] = 1;
        a[c.pages * 4096 - 1] = 2;
        if (c.dedicated) {
            // A dedicated region has no records in the page table, so lookups through the table
            // find nothing and the run is reached through its region instead.
            EXPECT_EQ(heap->recordOf(0, a), nullptr);
            EXPECT_EQ(heap->runContaining(0, a + 4096), nullptr);
            HeapRegion* g = heap->regionOf(0, a);
            ASSERT_NE(g, nullptr);
            EXPECT_EQ(g->firstIndex, kDedicatedRegion);
            EXPECT_EQ(heap->runBytes(a), c.pages * 4096);
            // Inside a dedicated run the result is the distance to the end of the committed
            // memory. For 300 pages, an address 10 pages in gives 290 * 4096 bytes. A table run
            // answers 0 for such an address.
            EXPECT_EQ(heap->runBytes(a + 10 * 4096), size_t(g->commitEnd - (a + 10 * 4096)));
            EXPECT_EQ(heap->dedicatedPages, c.pages);
        } else {
            EXPECT_NE(heap->recordOf(0, a), nullptr);
            EXPECT_EQ(heap->runBytes(a), c.pages * 4096);
            EXPECT_EQ(heap->runBytes(a + 4096), 0u) << "a page inside a run";
            EXPECT_EQ(heap->dedicatedPages, 0u);
        }
        checkHeap(heap);
        heap->freePages(0, a, PageHeap::Callbacks::Allowed);
        EXPECT_EQ(clientPages(heap), used);
        EXPECT_EQ(heap->dedicatedPages, 0u);
        if (c.dedicated) {
            // Freeing a dedicated run drops its region and unmaps the memory at once, unlike a
            // table run, whose pages stay in the heap as a free run. The first and the last page
            // are both probed, so a partial unmap would be noticed.
            EXPECT_EQ(heap->regionOf(0, a), nullptr);
            EXPECT_FALSE(pageIsMapped(a));
            EXPECT_FALSE(pageIsMapped(a + (c.pages - 1) * 4096));
        }
        checkHeap(heap);
    }
}

TEST(PageHeap, RunBytesOutsideTheHeapIsZero) {
    HeapScope scope(configWith(64));
    // A variable on the stack serves as an address that no region contains.
    int local = 0;
    EXPECT_EQ(scope.heap->runBytes(&local), 0u);
    EXPECT_EQ(scope.heap->recordOf(0, &local), nullptr);
    EXPECT_EQ(scope.heap->regionOf(0, &local), nullptr);
}

TEST(PageHeap, WithoutVirtualMemoryLargeRunsComeFromTheTable) {
    HeapConfig c = configWith(64);
    c.useVirtualMemory = 0;
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    char* a = alloc(heap, 300);
    ASSERT_NE(a, nullptr);
    EXPECT_NE(heap->recordOf(0, a), nullptr);
    EXPECT_EQ(heap->dedicatedPages, 0u);
    EXPECT_EQ(heap->runBytes(a), 300u * 4096);
    // Writes every byte of the run, so all 300 pages must be usable and the heap's own records,
    // checked next, must lie outside them.
    std::memset(a, 0x5A, 300 * 4096);
    checkHeap(heap);
    heap->freePages(0, a, PageHeap::Callbacks::Allowed);
    checkHeap(heap);
    // valloc memory is not known to be zero: a zeroed request is filled.
    char* b = alloc(heap, 20, PageExpand | PageZero);
    for (size_t i = 0; i < 20 * 4096; ++i)
        ASSERT_EQ(b[i], 0);
}

TEST(PageHeap, ZeroedRequestsAreFilledOnlyWhenTheRunIsDirty) {
    HeapScope scope(configWith(256));
    PageHeap* heap = scope.heap;
    char* a = alloc(heap, 4);
    std::memset(a, 0xAB, 4 * 4096);
    // Keeps the run from joining the free memory behind it when it is freed. Joined, it would
    // leave the 4-page class and the later requests might not return the same address.
    alloc(heap, 1);
    heap->freePages(0, a, PageHeap::Callbacks::Allowed);
    for (int i = 0; i < 4 * 4096; ++i)
        ASSERT_EQ(a[i], 0) << "freed runs are cleared";
    // The mark stays set even though the bytes now read zero. It tells a later zeroed request that
    // this run has to be filled.
    EXPECT_TRUE(heap->recordOf(0, a)->dirty);

    // Scribble over the free run: only a zeroed request must clear it.
    std::memset(a, 0xAB, 4 * 4096);
    char* b = alloc(heap, 4, PageExpand | PageZero);
    ASSERT_EQ(b, a);
    for (int i = 0; i < 4 * 4096; ++i)
        ASSERT_EQ(b[i], 0);
    heap->freePages(0, b, PageHeap::Callbacks::Allowed);
    // Must come after freePages, which clears the run and would wipe the pattern.
    std::memset(a, 0xAB, 4 * 4096);
    char* c = alloc(heap, 4, PageExpand);
    ASSERT_EQ(c, a);
    // The cast matters where char is signed: the byte 0xAB would read as -85 there and never equal
    // 171.
    EXPECT_EQ(static_cast<unsigned char>(c[100]), 0xABu) << "a plain request is not filled";
}

TEST(PageHeap, HardLimitAtTheCommittedTotalRefusesGrowth) {
    HeapConfig c = configWith(64);
    c.heapLimit = 65;  // exactly what the initial heap commits
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    ASSERT_EQ(heap->committedTotal(), 65u);
    std::vector<char*> keep;
    takeAllFree(heap, &keep);  // served without growth
    uint64_t used = heap->pagesInUse;
    // A may-fail request gets null and leaves the status normal. The same request without that
    // flag, below, aborts the heap.
    EXPECT_EQ(heap->allocPages(0, 1, PageExpand | PageMayFail), nullptr);
    EXPECT_EQ(heap->pagesInUse, used);
    EXPECT_EQ(heap->status, MemoryNormal);

    LogCapture capture;
    bool finished = false;
    scope.heap->clientCount = 1;  // keep the heap through the abort
    // The abort leaves the lambda from inside allocPages, so enterHeap returns false and the
    // assignment after the call is never reached.
    EXPECT_FALSE(enterHeap([&] {
        heap->allocPages(0, 1, PageExpand);
        finished = true;
    }));
    EXPECT_FALSE(finished);
    EXPECT_EQ(heap->status, MemoryAbort);
    EXPECT_NE(capture.text().find("error: out of memory"), std::string::npos);
    scope.heap->clientCount = 0;
}

TEST(PageHeap, MayFailRequestOverTheSoftLimitReturnsNull) {
    HeapConfig c = configWith(64);
    // The initial heap commits 65 pages, under the limit. The smallest growth adds 32 and gives
    // 97, which is over it.
    c.heapSoftLimit = 75;
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    std::vector<char*> keep;
    takeAllFree(heap, &keep);
    uint64_t used = clientPages(heap);
    // Needs growth by 32 pages, which passes the soft limit.
    EXPECT_EQ(heap->allocPages(0, 4, PageExpand | PageMayFail), nullptr);
    EXPECT_EQ(clientPages(heap), used);
    // The request is refused but the growth is kept. That is why client pages are compared: the
    // table has to move for the added records, which changes the raw in-use count.
    EXPECT_GT(heap->committedTotal(), 75u);
    checkHeap(heap);
    // Without may-fail the same request is served and the status changes.
    EXPECT_NE(heap->allocPages(0, 4, PageExpand), nullptr);
    EXPECT_EQ(heap->status, MemorySoftLimit);
    // In the soft-limit state every may-fail request fails.
    EXPECT_EQ(heap->allocPages(0, 1, PageMayFail), nullptr);
}

TEST(PageHeap, WithoutExpandOnlyFreeRunsServe) {
    HeapScope scope(configWith(64));
    PageHeap* heap = scope.heap;
    uint64_t committed = heap->committedTotal();
    // The only free run has 62 pages, so 100 cannot be served and the heap must not grow for it.
    // The request for 62 further down fits that run exactly.
    EXPECT_EQ(heap->allocPages(0, 100, PageMayFail), nullptr);
    EXPECT_EQ(heap->committedTotal(), committed);
    EXPECT_NE(heap->allocPages(0, 62, PageMayFail), nullptr);
}

TEST(PageHeap, FreeingAnAddressThatStartsNoRunChangesNothing) {
    HeapScope scope(configWith(64));
    PageHeap* heap = scope.heap;
    LogCapture capture;
    char* a = alloc(heap, 4);
    uint64_t used = heap->pagesInUse;
    // Of the five calls only the first one with the run's own start address may count, so the
    // in-use total falls by 4 once. The others must be refused without touching the heap.
    heap->freePages(0, a + 4096, PageHeap::Callbacks::Allowed);  // inside the run
    int local = 0;
    heap->freePages(0, &local, PageHeap::Callbacks::Allowed);    // not heap memory
    heap->freePages(0, nullptr, PageHeap::Callbacks::Allowed);
    heap->freePages(0, a, PageHeap::Callbacks::Allowed);
    heap->freePages(0, a, PageHeap::Callbacks::Allowed);         // twice
    EXPECT_EQ(heap->pagesInUse, used - 4);
    EXPECT_NE(capture.text().find("starts no page run in use"), std::string::npos);
    checkHeap(heap);
}

TEST(PageHeap, RegionMapShowsUsedFreeAndUncommittedPages) {
    HeapConfig c = configWith(64);
    c.verbose = 1;
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    char* big = alloc(heap, 256);
    // Created after the large allocation, so messages from growing the heap do not mix with the
    // dump, which is compared as a whole.
    LogCapture capture;
    uint64_t total = heap->dumpRegions(0);
    // One 16 MiB reservation plus the 256-page region: 16777216 + 1048576 = 17825792 bytes.
    EXPECT_EQ(total, (16u << 20) + 256u * 4096);

    HeapRegion* table = heap->regionOf(0, heap->partition.table);
    HeapRegion* dedicated = heap->regionOf(0, big);
    // Rebuilds the first line of a region's entry. The number in brackets is the reserved size in
    // bytes, not the committed one.
    auto header = [](HeapRegion* g) {
        char line[200];
        std::snprintf(line, sizeof line, "0x%p -  0x%p/0x%p [%llu]\n", static_cast<void*>(g->base),
                      static_cast<void*>(g->commitEnd), static_cast<void*>(g->reserveEnd),
                      static_cast<unsigned long long>(g->reserveEnd - g->base));
        return std::string(line);
    };
    // One character a page: two pages in use, 62 free, and 4096 - 64 = 4032 reserved but not
    // committed. The dedicated region has no such tail, since it reserves only what it commits.
    std::string tableLine = header(table) + "11" + std::string(62, '0') + std::string(4096 - 64, '-') + "\n";
    std::string bigLine = header(dedicated) + std::string(256, '1') + "\n";
    // Regions are listed by ascending base address, and which of the two lies lower depends on
    // where the system mapped them.
    std::string expected = table->base < dedicated->base ? tableLine + bigLine : bigLine + tableLine;
    expected += std::to_string(total) + " bytes reserved\n";
    EXPECT_EQ(capture.text(), expected);

    capture.text().clear();
    heap->printHeapRepresentation();
    // With a search position of 0, rfind can match only at the very start, so this tests the
    // beginning of the text.
    EXPECT_EQ(capture.text().rfind("Heap representation format: \n"
                                   "region base address - commitTop/reserveTop\n"
                                   "[0 == free, 1 == committed, - = uncommitted]*\n"
                                   "PARTITION 0\n",
                                   0),
              0u);
    EXPECT_NE(capture.text().find("Total heap reservation: " + std::to_string(total) + " bytes\n"),
              std::string::npos);
}

TEST(PageHeap, VerboseGrowthAndReleaseMessages) {
    HeapConfig c = configWith(64);
    c.verbose = 1;
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    LogCapture capture;
    std::vector<char*> keep;
    takeAllFree(heap, &keep);
    // With every free run taken, even a single page makes the heap grow and log it.
    alloc(heap, 1);
    EXPECT_NE(capture.text().find("heap expanded by 32 pages\n"), std::string::npos);
    // 300 pages get a dedicated region, so freeing them gives the region back and logs that.
    char* big = alloc(heap, 300);
    heap->freePages(0, big, PageHeap::Callbacks::Allowed);
    EXPECT_NE(capture.text().find("unreserved region 0x"), std::string::npos);
}

TEST(PageHeap, UnfreedRunsAreReportedAtTeardown) {
    HeapConfig c = configWith(64);
    c.verbose = 1;
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    LogCapture capture;
    // The table and the region records are in use too, yet they must not be reported as leaks.
    heap->reportUnfreedRuns(0);
    EXPECT_EQ(capture.text(), "") << "a clean heap reports nothing";

    char* a = alloc(heap, 3);
    heap->reportUnfreedRuns(0);
    char expected[64];
    std::snprintf(expected, sizeof expected, "[0] Block 0x%llx not freed\n",
                  static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(a)));
    // Compares the whole text, so exactly one line is allowed for the run, however many pages it
    // has.
    EXPECT_EQ(capture.text(), expected);
    heap->freePages(0, a, PageHeap::Callbacks::Allowed);
}

TEST(PageHeap, TeardownReleasesEveryRegion) {
    // Sets up the lock and the heap by hand instead of through HeapScope, because the memory has
    // to be examined after teardown. The lock comes first and is reset only after the heap is
    // gone.
    initHeapInstanceLock();
    PageHeap* heap = createPageHeap(configWith(64));
    // The addresses are saved now, since the heap cannot be asked for them after it is destroyed.
    char* table = reinterpret_cast<char*>(heap->partition.table);
    char* big = alloc(heap, 300);
    // Shows that the probe sees both pages while the heap exists. Without this, the checks at the
    // end could pass for the wrong reason.
    ASSERT_TRUE(pageIsMapped(table));
    ASSERT_TRUE(pageIsMapped(big));
    destroyPageHeap();
    resetHeapInstanceLock(0);
    EXPECT_FALSE(pageIsMapped(table));
    EXPECT_FALSE(pageIsMapped(big));
}

TEST(PageHeap, InitialHeapThatCannotBeCreatedAborts) {
    HeapConfig c = configWith(64);
    // Far below the 64 pages the initial heap asks for, so creation itself runs out of memory.
    c.heapLimit = 10;
    c.oomExitStatus = 3;
    initHeapInstanceLock();
    // Runs the block in a child process, so the exit ends only the child. Its exit code must be
    // the configured oomExitStatus.
    EXPECT_EXIT(
        {
            LogCapture capture;
            setHeapLogSink(nullptr);
            createPageHeap(c);
        },
        ::testing::ExitedWithCode(3), "");
}

TEST(PageHeap, TooLargeRequestAbortsAsTooLarge) {
    HeapScope scope(configWith(64));
    LogCapture capture;
    scope.heap->clientCount = 1;
    // So many pages of 4096 bytes exceed what size_t can count in bytes. PageMayFail does not help
    // here: the request aborts instead of returning null.
    EXPECT_FALSE(enterHeap([&] { scope.heap->allocPages(0, SIZE_MAX / 2, PageExpand | PageMayFail); }));
    EXPECT_NE(capture.text().find("too-large object"), std::string::npos);
    scope.heap->clientCount = 0;
}

TEST(PageHeap, RandomWorkoutKeepsTheHeapConsistent) {
    for (unsigned seed : {1u, 2u, 3u})
        randomWorkout(configWith(64), seed, 3000);
}

TEST(PageHeap, RandomWorkoutWithoutVirtualMemory) {
    HeapConfig c = configWith(64);
    // In this mode runs of 256 pages and more live in the table as well.
    c.useVirtualMemory = 0;
    for (unsigned seed : {4u, 5u})
        randomWorkout(c, seed, 2000);
}

TEST(PageHeap, GrowthPastTheFirstReservation) {
    HeapScope scope(configWith(64));
    PageHeap* heap = scope.heap;
    std::vector<char*> runs;
    // 5000 pages in table runs: more than one 16 MiB reservation holds.
    for (int i = 0; i < 25; ++i) {
        // 200 pages is under the 256-page border, so the runs come from the table and must fill
        // its regions. 25 * 200 = 5000 pages, while a 16 MiB reservation holds 4096.
        runs.push_back(alloc(heap, 200));
        ASSERT_NE(runs.back(), nullptr);
    }
    EXPECT_GE(regionCount(heap), 2u);
    checkHeap(heap);
    // Frees every second run first, so no two of these runs can join directly. The second pass
    // then frees the runs in between, where the neighbours on both sides may already be free.
    for (size_t i = 0; i < runs.size(); i += 2)
        heap->freePages(0, runs[i], PageHeap::Callbacks::Allowed);
    checkHeap(heap);
    for (size_t i = 1; i < runs.size(); i += 2)
        heap->freePages(0, runs[i], PageHeap::Callbacks::Allowed);
    checkHeap(heap);
    // Only the table and the region records stay in use; the check above
    // found every pair of free neighbours joined.
    EXPECT_EQ(clientPages(heap), 0u);
}

// Threads allocating and freeing at once, with an observer that allocates
// from inside its notifications: the heap stays consistent and nobody waits
// forever on the lock.
TEST(PageHeap, AllocationAndFreeingOnFourThreadsAtOnce) {
    HeapConfig c = configWith(64);
    HeapScope scope(c);
    PageHeap* heap = scope.heap;
    struct Busy : MemoryStatusObserver {
        PageHeap* heap;
        // Atomic because notifications can arrive on several of the threads at once.
        std::atomic<int> calls{0};
        void memoryStatusChange(uint32_t, uint32_t) override {
            calls++;
            heap->freePages(0, heap->allocPages(0, 2, PageExpand), PageHeap::Callbacks::Allowed);
        }
    } observer;
    observer.heap = heap;
    heap->addStatusObserver(&observer);
    std::vector<std::thread> threads;
    for (unsigned t = 0; t < 4; ++t) {
        threads.emplace_back([heap, t] {
            // Seeded with the thread number, so each thread repeats its own sequence of draws,
            // although the way the threads interleave still varies.
            std::mt19937 rng(t);
            std::vector<std::pair<char*, size_t>> mine;
            for (int i = 0; i < 3000; ++i) {
                // The test for an empty list comes first, which also keeps the modulo by
                // mine.size() in the other branch from dividing by zero.
                if (mine.empty() || rng() % 2) {
                    // About one request in 16 is drawn from 1 to 300 pages, the rest from 1 to 12.
                    // A few therefore reach 256 pages and use dedicated regions.
                    size_t n = 1 + rng() % (rng() % 16 == 0 ? 300 : 12);
                    char* p = static_cast<char*>(heap->allocPages(0, n, PageExpand));
                    // Marks the run with its owner. The mark is never 0, so a run cleared by a
                    // free elsewhere cannot pass for an owned one, and a run given to two threads
                    // shows up as a wrong mark.
                    p[0] = static_cast<char>(t + 1);
                    mine.emplace_back(p, n);
                } else {
                    size_t k = rng() % mine.size();
                    EXPECT_EQ(mine[k].first[0], static_cast<char>(t + 1));
                    heap->freePages(0, mine[k].first, PageHeap::Callbacks::Allowed);
                    // Fills the gap with the last entry, which avoids shifting the list; the order
                    // of the entries does not matter.
                    mine[k] = mine.back();
                    mine.pop_back();
                }
                // True for i = 0, 500 and so on up to 2500, so each thread asks for a release six
                // times while the others keep working.
                if (i % 500 == 0)
                    heap->releaseMemory(64 * 4096);
            }
            // Returns what the thread still holds, or the client page count could not reach 0 at
            // the end.
            for (auto& [p, n] : mine)
                heap->freePages(0, p, PageHeap::Callbacks::Allowed);
        });
    }
    for (auto& t : threads)
        t.join();
    EXPECT_GT(observer.calls.load(), 0);
    // The heap holds the address of a local object that is destroyed before the scope, so it must
    // be taken off the list first.
    heap->removeStatusObserver(&observer);
    checkHeap(heap);
    EXPECT_EQ(clientPages(heap), 0u);
}

}  // namespace
}  // namespace tuvo
