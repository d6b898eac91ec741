/*
 * Exercises the fixed-size allocator against a fresh page heap, which each test builds with a
 * HeapScope declared first because gFixedMalloc is used only while one exists. Requests up to 2016
 * bytes come from size-classed blocks, larger ones from whole pages, and a freed item or single
 * page may wait in the calling thread's cache. A cached item already counts as free in bytesInUse,
 * yet its block or page is still held, so tests call flushThreadCache before they expect block
 * counts of zero. Later tests follow those caches through thread exit and heap teardown, and the
 * last one drives a single block allocator directly.
 */
#include "vm/gc/FixedMalloc.h"

#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "vm/gc/PageHeap.h"
#include "vm/gc/tests/HeapTestSupport.h"

namespace tuvo {
namespace {

using test::HeapScope;

// Two bounds pin one class for each size: its item must hold the request, and the item of the
// class below must not. Requests under 8 bytes are compared as 8, since the smallest item serves
// them all, 0 included.
TEST(FixedMalloc, EverySizeMapsToTheSmallestClassThatHoldsIt) {
    for (size_t size = 0; size <= FixedMalloc::kLargestItem; ++size) {
        int cls = FixedMalloc::sizeClassOf(size);
        ASSERT_GE(FixedMalloc::kItemSizes[cls], size) << size;
        if (cls > 0) {
            ASSERT_LT(FixedMalloc::kItemSizes[cls - 1], size < 8 ? 8 : size) << size;
        }
    }
}

TEST(FixedMalloc, ServesEverySizeClass) {
    HeapScope scope;
    FixedMalloc* fm = gFixedMalloc;
    for (int cls = 0; cls < FixedMalloc::kClassCount; ++cls) {
        uint32_t size = FixedMalloc::kItemSizes[cls];
        std::vector<void*> items;
        std::set<FixedBlock*> blocks;
        // One more than a block holds, to cross into a second page.
        size_t n = kFixedBlockPayload / size + 1;
        // Items of 1008 bytes fit four to a block, so n is 5 there and the fifth must open a
        // second block. The set of block addresses then has to hold exactly two entries.
        for (size_t i = 0; i < n; ++i) {
            auto* p = static_cast<unsigned char*>(fm->alloc(size, FixedZero));
            ASSERT_NE(p, nullptr);
            ASSERT_NE(reinterpret_cast<uintptr_t>(p) & 0xFFF, 0u) << "items are never page-aligned";
            for (uint32_t b = 0; b < size; ++b)
                ASSERT_EQ(p[b], 0);
            // Dirties the whole item, since pages given back after this class may serve the next
            // one, and its FixedZero check then runs over old 0xCD bytes instead of fresh memory.
            std::memset(p, 0xCD, size);
            EXPECT_EQ(fm->sizeOf(p), size);
            items.push_back(p);
            blocks.insert(fixedBlockOf(p));
        }
        EXPECT_EQ(blocks.size(), 2u) << size;
        EXPECT_EQ(fm->allocator(cls).blockCount(), 2u);
        for (void* p : items)
            fm->free(p);
        EXPECT_EQ(fm->bytesInUse(), 0u) << "items in the thread's cache count as free";
        // The frees above may have left items in this thread's cache, and a block with a cached
        // item is not empty. Without the flush the block count could not be expected to reach
        // zero.
        fm->flushThreadCache();
        EXPECT_EQ(fm->allocator(cls).blockCount(), 0u) << "empty blocks go back to the heap";
    }
    EXPECT_EQ(fm->bytesInUse(), 0u);
}

TEST(FixedMalloc, EdgeSizes) {
    HeapScope scope;
    FixedMalloc* fm = gFixedMalloc;
    // Sizes on both sides of each boundary. 2016 is the last request served from a block; 2017
    // takes a whole page and reports 4096. One byte over 256 pages (1,048,577) rounds up to 257
    // pages, 1,052,672 bytes. Page alignment tells the two kinds apart: whole-page allocations
    // start on a page and block items do not.
    struct Case {
        size_t request;
        size_t size;
        bool large;
    } cases[] = {{0, 8, false}, {2016, 2016, false}, {2017, 4096, true}, {4097, 8192, true},
                 {1u << 20, 1u << 20, true}, {(256u << 12) + 1, 257u << 12, true}};
    for (const Case& c : cases) {
        void* p = fm->alloc(c.request, 0);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ((reinterpret_cast<uintptr_t>(p) & 0xFFF) == 0, c.large) << c.request;
        EXPECT_EQ(fm->sizeOf(p), c.size) << c.request;
        EXPECT_EQ(fm->bytesInUse(), c.size);
        fm->free(p);
        EXPECT_EQ(fm->bytesInUse(), 0u);
    }
}

TEST(FixedMalloc, FreeingIntoAFullBlockMakesItTheNextCandidate) {
    HeapScope scope;
    FixedMalloc* fm = gFixedMalloc;
    const size_t size = 1008;  // 4 per block
    std::vector<void*> first, second;
    for (int i = 0; i < 4; ++i)
        first.push_back(fm->alloc(size));
    for (int i = 0; i < 2; ++i)
        second.push_back(fm->alloc(size));
    // Six items of 1008 bytes fill one block and put two in another, which still has two free
    // items. The next allocation therefore has a choice, and it must take the item just freed in
    // the full block.
    ASSERT_NE(fixedBlockOf(first[0]), fixedBlockOf(second[0]));
    fm->free(first[1]);
    void* again = fm->alloc(size);
    EXPECT_EQ(again, first[1]) << "the freed item of the once-full block comes first";
    for (void* p : first)
        if (p != first[1])
            fm->free(p);
    fm->free(again);
    for (void* p : second)
        fm->free(p);
    EXPECT_EQ(fm->bytesInUse(), 0u);
}

TEST(FixedMalloc, FindAllocationMapsInteriorPointers) {
    HeapScope scope;
    FixedMalloc* fm = gFixedMalloc;
    auto* item = static_cast<char*>(fm->alloc(100));
    const void* start = nullptr;
    size_t size = 0;
    // A request of 100 is served from the 104-byte class, so the lookup reports 104 and the item's
    // start for any address inside it, here 57 bytes in. The larger cases below use a later page
    // (5000 is in the second) and the very last page of the run.
    ASSERT_TRUE(fm->findAllocation(item + 57, &start, &size));
    EXPECT_EQ(start, item);
    EXPECT_EQ(size, 104u);

    auto* large = static_cast<char*>(fm->alloc(3 * 4096));
    ASSERT_TRUE(fm->findAllocation(large + 5000, &start, &size));
    EXPECT_EQ(start, large);
    EXPECT_EQ(size, 3u * 4096);

    auto* huge = static_cast<char*>(fm->alloc(300 * 4096));  // its own region
    ASSERT_TRUE(fm->findAllocation(huge + 299 * 4096, &start, &size));
    EXPECT_EQ(start, huge);
    EXPECT_EQ(size, 300u * 4096);

    // A free run of the page heap is no allocation.
    fm->free(large);
    EXPECT_FALSE(fm->findAllocation(large + 5000, &start, &size));

    // The construction record is found first.
    char buffer[64];
    // The buffer is on the stack, outside the heap, so the record alone can answer for it. Once
    // the record is cleared, the same address must be unknown again.
    fm->setConstruction(buffer, sizeof buffer);
    ASSERT_TRUE(fm->findAllocation(buffer + 10, &start, &size));
    EXPECT_EQ(start, buffer);
    fm->clearConstruction(buffer);
    EXPECT_FALSE(fm->findAllocation(buffer + 10, &start, &size));
    fm->free(item);
    fm->free(huge);
}

TEST(FixedMalloc, CompatEntryPoints) {
    HeapScope scope;
    auto* p = static_cast<char*>(fixedMallocCompatMalloc(0));
    ASSERT_NE(p, nullptr);
    fixedMallocCompatFree(p);

    // 10 times 30 is 300 bytes, rounded up to the 304-byte class. The whole 304 are filled below
    // because a growing realloc is expected to carry the item's full size, not the 300 asked for.
    auto* z = static_cast<unsigned char*>(fixedMallocCompatCalloc(10, 30));
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(z[i], 0);
    EXPECT_EQ(gFixedMalloc->sizeOf(z), 304u);

    // Growing copies the old item's class size; shrinking copies the new size.
    std::memset(z, 0x11, 304);
    auto* grown = static_cast<unsigned char*>(fixedMallocCompatRealloc(z, 1000));
    for (int i = 0; i < 304; ++i)
        ASSERT_EQ(grown[i], 0x11);
    std::memset(grown, 0x22, 1000);
    auto* small = static_cast<unsigned char*>(fixedMallocCompatRealloc(grown, 16));
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(small[i], 0x22);
    auto* fromNull = fixedMallocCompatRealloc(nullptr, 5);
    EXPECT_NE(fromNull, nullptr);
    fixedMallocCompatFree(small);
    fixedMallocCompatFree(fromNull);
    // Neither z nor grown is freed here by hand, so a zero total also shows that each realloc gave
    // back the item it replaced.
    EXPECT_EQ(gFixedMalloc->bytesInUse(), 0u);
}

// Under a limit of 100 a request of 200 pages must return null to its caller, and the refusal must
// leave the heap usable: four pages still fit afterwards.
TEST(FixedMalloc, MayFailReturnsNullUnderAHardLimit) {
    HeapConfig config = HeapScope::defaults();
    config.heapLimit = 100;
    HeapScope scope(config);
    EXPECT_EQ(gFixedMalloc->alloc(200 * 4096, FixedMayFail), nullptr);
    void* ok = gFixedMalloc->alloc(4 * 4096, FixedMayFail);
    EXPECT_NE(ok, nullptr);
    gFixedMalloc->free(ok);
}

TEST(FixedMalloc, ZeroesOnlyWhenAsked) {
    HeapScope scope;
    FixedMalloc* fm = gFixedMalloc;
    for (size_t size : {size_t(24), size_t(300), size_t(2016), size_t(3000)}) {
        auto* p = static_cast<unsigned char*>(fm->alloc(size));
        std::memset(p, 0xAB, size);
        fm->free(p);
        auto* again = static_cast<unsigned char*>(fm->alloc(size));
        ASSERT_EQ(again, p) << "the thread's cache hands the block out again, " << size;
        // While an item is free its first word can hold the list link, so the allocator clears
        // that word even when zeroing was not asked for. The last byte shows that the rest was
        // left alone.
        EXPECT_EQ(*reinterpret_cast<void**>(again), nullptr) << "no free-list link leaks out";
        EXPECT_EQ(again[size - 1], 0xAB) << "not zeroed unasked";
        fm->free(again);
        auto* zeroed = static_cast<unsigned char*>(fm->alloc(size, FixedZero));
        ASSERT_EQ(zeroed, p);
        // Runs to the item's full size, not the requested one: a request of 300 must be zero
        // through byte 303, and one of 3000 through the end of its page.
        for (size_t i = 0; i < fm->sizeOf(zeroed); ++i)
            ASSERT_EQ(zeroed[i], 0) << size << " at " << i;
        fm->free(zeroed);
    }
    EXPECT_EQ(fm->bytesInUse(), 0u);
}

TEST(FixedMalloc, SinglePagesAreCachedWithoutThePageHeap) {
    HeapScope scope;
    FixedMalloc* fm = gFixedMalloc;
    std::vector<void*> pages;
    // Each request must stay within one page for the page counts below to hold. Index 20 asks for
    // 4017 bytes and still fits, index 21 would ask for 4117 and take two, so this step of 100
    // suits a cache limit of up to 18.
    for (uint32_t i = 0; i < FixedMalloc::kCachedPagesLimit + 3; ++i)
        pages.push_back(fm->alloc(2017 + i * 100));
    const uint64_t heapPages = scope.heap->pagesInUse;
    for (void* p : pages)
        fm->free(p);
    EXPECT_EQ(scope.heap->pagesInUse, heapPages - 3) << "pages past the cache's limit go back";
    EXPECT_EQ(fm->bytesInUse(), 0u);
    void* again = fm->alloc(4000);
    EXPECT_EQ(scope.heap->pagesInUse, heapPages - 3) << "taken from the cache";
    EXPECT_EQ(fm->sizeOf(again), 4096u);
    EXPECT_EQ(fm->bytesInUse(), 4096u);
    fm->free(again);
    fm->flushThreadCache();
    // heapPages was read while every page was allocated. Three went back during the frees, and the
    // flush returns the cached remainder, so the drop now equals the number of pages made.
    EXPECT_EQ(scope.heap->pagesInUse, heapPages - pages.size());
}

TEST(FixedMalloc, ThreadExitGivesTheCacheBack) {
    HeapScope scope;
    FixedMalloc* fm = gFixedMalloc;
    void* keep = fm->alloc(8);  // the main thread's cache and block stay
    std::vector<void*> fromThread;
    std::thread worker([&] {
        std::vector<void*> items;
        for (int cls = 0; cls < FixedMalloc::kClassCount; ++cls)
            for (int i = 0; i < 20; ++i)
                items.push_back(fm->alloc(FixedMalloc::kItemSizes[cls]));
        for (void* p : items)
            fm->free(p);
        // Leaves a whole page in the worker's cache, next to the small items, so that its exit has
        // both kinds to give back.
        fm->free(fm->alloc(3000));
        fromThread.push_back(fm->alloc(64));  // freed by the main thread
    });
    worker.join();
    // What remains is the main thread's 8-byte item and the worker's 64-byte one, which outlives
    // its thread. It is then freed from the main thread, whose flush must empty that block too.
    EXPECT_EQ(fm->bytesInUse(), 8u + 64u);
    fm->free(fromThread[0]);
    fm->free(keep);
    fm->flushThreadCache();
    for (int cls = 0; cls < FixedMalloc::kClassCount; ++cls)
        EXPECT_EQ(fm->allocator(cls).blockCount(), 0u) << FixedMalloc::kItemSizes[cls];
    EXPECT_EQ(fm->bytesInUse(), 0u);
}

// What a thread's exit handlers free after its cache was given back (a
// thread-local object made before the thread's first allocation is destroyed
// after the cache) goes straight back to the blocks and the page heap: a
// cache attached again would be left in the instance's list when the thread's
// storage is gone, keeping what it holds and naming memory a later thread
// reuses.
struct FreedAtThreadExit {
    FixedMalloc* fm = nullptr;
    void* item = nullptr;
    void* page = nullptr;
    ~FreedAtThreadExit() {
        // fm is null until the worker fills the fields in, and nothing is freed in that case.
        if (fm) {
            fm->free(item);
            fm->free(page);
        }
    }
};

TEST(FixedMalloc, WhatAThreadFreesAfterGivingItsCacheBackIsNotCached) {
    HeapScope scope;
    FixedMalloc* fm = gFixedMalloc;
    void* keep = fm->alloc(8);
    const uint64_t heapPages = scope.heap->pagesInUse;
    for (int round = 0; round < 3; ++round) {  // later threads may reuse the storage
        std::thread worker([&] {
            // Thread-local objects are destroyed in reverse order of construction, so this one has
            // to be reached before the thread allocates: its destructor then runs after the
            // cache's.
            static thread_local FreedAtThreadExit atExit;
            atExit.fm = fm;  // made before the thread's cache is
            atExit.item = fm->alloc(64);
            atExit.page = fm->alloc(3000);
            // Puts a page into the cache first, so the exit has a cache with something in it to
            // give back before atExit frees its own item and page.
            fm->free(fm->alloc(3000));
        });
        worker.join();
        EXPECT_EQ(fm->bytesInUse(), 8u) << "round " << round;
    }
    fm->free(keep);
    fm->flushThreadCache();
    for (int cls = 0; cls < FixedMalloc::kClassCount; ++cls)
        EXPECT_EQ(fm->allocator(cls).blockCount(), 0u) << FixedMalloc::kItemSizes[cls];
    EXPECT_LE(scope.heap->pagesInUse, heapPages) << "no page kept by a thread that is gone";
}

TEST(FixedMalloc, TeardownTakesTheCachesBack) {
    {
        HeapConfig config = HeapScope::defaults();
        config.verbose = 1;
        HeapScope scope(config);
        gFixedMalloc->free(gFixedMalloc->alloc(100));
        gFixedMalloc->free(gFixedMalloc->alloc(3000));
        test::LogCapture capture;
        // Both items freed above sit in this thread's cache and not in their blocks. Teardown must
        // take them back before it counts leaks, or they would be reported as not freed.
        EXPECT_EQ(destroyPageHeap(), 0u);
        EXPECT_EQ(capture.text().find("not freed"), std::string::npos) << capture.text();
        EXPECT_NE(capture.text().find("Leaked 0 bytes in FixedMalloc"), std::string::npos);
    }
    // A new heap starts with an empty cache on this thread.
    HeapScope scope;
    void* p = gFixedMalloc->alloc(100);
    EXPECT_EQ(gFixedMalloc->bytesInUse(), 104u);
    gFixedMalloc->free(p);
    EXPECT_EQ(gFixedMalloc->bytesInUse(), 0u);
}

TEST(FixedBlockAllocator, StandaloneWithoutLock) {
    HeapScope scope;
    // A single allocator has no thread cache in front of it, so block counts follow at once, with
    // no flush. At 63 items to a block, 100 items take two blocks (63 and 37), and freeing the
    // last item of each gives it back.
    FixedBlockAllocator a(64, scope.heap, 0);
    EXPECT_EQ(a.itemsPerBlock(), 63u);
    std::vector<void*> items;
    for (int i = 0; i < 100; ++i)
        items.push_back(a.alloc(FixedZero));
    EXPECT_EQ(a.blockCount(), 2u);
    for (void* p : items)
        a.free(p);
    EXPECT_EQ(a.blockCount(), 0u);
    a.destroy();
}

}  // namespace
}  // namespace tuvo
