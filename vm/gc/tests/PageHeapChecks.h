// Consistency checks over a page heap's table, free lists and regions, shared
// by the page-heap tests. They read the heap's fields directly and report the
// first broken invariant as a test failure.
#pragma once

#include <sys/mman.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/tests/HeapTestSupport.h"

namespace tuvo::test {

inline char* alloc(PageHeap* heap, size_t pages, uint32_t flags = PageExpand) {
    return static_cast<char*>(heap->allocPages(0, pages, flags));
}

inline uint64_t regionCount(PageHeap* heap) {
    uint64_t n = 0;
    for (HeapRegion* g = heap->partition.regions; g; g = g->next)
        ++n;
    return n;
}

// True when the page at `address` is mapped in this process at all.
inline bool pageIsMapped(const void* address) {
    unsigned char v;
    void* page = reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(address) & ~uintptr_t(4095));
    return mincore(page, 4096, &v) == 0 || errno != ENOMEM;
}

// The runs of the table in order, as seen by walking it.
struct RunView {
    PageRecord* record;
    bool free;
    bool committed;
};

inline void checkHeap(PageHeap* heap) {
    HeapPartition& p = heap->partition;
    ASSERT_EQ(heap->tablePages, p.recordCount);
    ASSERT_GT(p.recordCount, 0u);

    // Free lists: every member is a run start with back links that match,
    // in the class of its size (decommitted runs may wait in the last class),
    // sorted where the class is sorted.
    std::set<const PageRecord*> listed;
    for (int c = 0; c < kFreeListCount; ++c) {
        PageRecord* s = &p.freeLists[c];
        bool nonEmpty = s->next != s;
        ASSERT_EQ(nonEmpty, (p.nonEmptyLists >> c & 1u) != 0) << "class " << c;
        uint64_t lastCommittedSize = 0;
        for (PageRecord* r = s->next; r != s; r = r->next) {
            ASSERT_EQ(r->next->prev, r);
            ASSERT_NE(r->base, nullptr);
            ASSERT_GT(r->size, 0u);
            ASSERT_TRUE(listed.insert(r).second) << "run listed twice";
            if (r->committed) {
                ASSERT_EQ(freeListClass(r->size), c);
                if (c >= 15) {
                    ASSERT_GE(r->size, lastCommittedSize) << "class " << c << " not sorted";
                    lastCommittedSize = r->size;
                }
            } else {
                ASSERT_TRUE(freeListClass(r->size) == c || c == kFreeListCount - 1);
            }
        }
    }

    // Table walk.
    uint64_t inUse = 0, uncommitted = 0, freeRuns = 0;
    PageRecord* previous = nullptr;
    uint64_t i = 0;
    while (i + 1 < p.recordCount) {
        PageRecord* r = &p.table[i];
        if (r->base == nullptr) {  // separator between memory that is not contiguous
            ASSERT_EQ(r->size, 0u);
            ASSERT_EQ(previous ? previous->size : 0u, r->sizePrev) << "separator at " << i;
            previous = nullptr;
            ++i;
            continue;
        }
        ASSERT_GT(r->size, 0u) << "record " << i;
        ASSERT_EQ(r->sizePrev, previous ? previous->size : 0u) << "record " << i;
        ASSERT_EQ(heap->recordOf(0, r->base), r) << "record " << i;
        ASSERT_EQ(heap->recordOf(0, r->base + (r->size - 1) * 4096), r + r->size - 1);
        for (uint64_t k = 1; k < r->size; ++k)
            ASSERT_TRUE(r[k].base == nullptr && r[k].size == 0 && r[k].prev == nullptr) << "inside run " << i;
        if (r->isFree()) {
            ++freeRuns;
            ASSERT_EQ(listed.count(r), 1u);
            if (!r->committed)
                uncommitted += r->size;
            // Committed free neighbours are always joined.
            if (previous && previous->isFree() && previous->committed && r->committed)
                ADD_FAILURE() << "adjacent free committed runs at " << i;
        } else {
            ASSERT_EQ(r->committed, 1);
            inUse += r->size;
        }
        if (previous) {
            ASSERT_EQ(previous->base + previous->size * 4096, r->base) << "neighbours not contiguous at " << i;
        }
        previous = r;
        i += r->size;
    }
    ASSERT_EQ(i, p.recordCount - 1) << "runs overrun the closing record";
    ASSERT_EQ(p.table[i].base, nullptr);
    ASSERT_EQ(p.table[i].sizePrev, previous ? previous->size : 0u);
    ASSERT_EQ(freeRuns, listed.size());
    ASSERT_EQ(uncommitted, p.decommittedPages);
    ASSERT_EQ(p.decommittedPages, heap->decommittedPages);

    uint64_t dedicated = 0;
    for (HeapRegion* g = p.regions; g; g = g->next) {
        ASSERT_LE(g->base, g->commitEnd);
        ASSERT_LE(g->commitEnd, g->reserveEnd);
        if (g->firstIndex == kDedicatedRegion)
            dedicated += static_cast<uint64_t>(g->commitEnd - g->base) / 4096;
    }
    ASSERT_EQ(dedicated, p.dedicatedPages);
    ASSERT_EQ(p.dedicatedPages, heap->dedicatedPages);
    ASSERT_EQ(inUse + dedicated, p.pagesInUse);
    ASSERT_EQ(p.pagesInUse, heap->pagesInUse);
}

// Free runs of one class, head first: their sizes and bases.
inline std::vector<PageRecord*> freeList(PageHeap* heap, int c) {
    std::vector<PageRecord*> out;
    PageRecord* s = &heap->partition.freeLists[c];
    for (PageRecord* r = s->next; r != s; r = r->next)
        out.push_back(r);
    return out;
}

// Random allocation and freeing against a model of what is allocated: runs
// never overlap, keep their contents, and the heap's records stay
// consistent. Large requests produce dedicated regions, and the heap grows
// beyond its first reservation.
inline void randomWorkout(HeapConfig config, unsigned seed, int steps, int decommitEvery = 0) {
    HeapScope scope(config);
    PageHeap* heap = scope.heap;
    std::mt19937 rng(seed);
    struct Live {
        size_t pages;
        uint32_t stamp;
    };
    std::map<char*, Live> live;
    uint32_t nextStamp = 1;
    auto stampRun = [](char* p, size_t pages, uint32_t stamp) {
        for (size_t i = 0; i < pages; ++i)
            std::memcpy(p + i * 4096 + 8, &stamp, 4);
    };
    auto verifyRun = [](char* p, size_t pages, uint32_t stamp) {
        for (size_t i = 0; i < pages; ++i) {
            uint32_t v;
            std::memcpy(&v, p + i * 4096 + 8, 4);
            if (v != stamp)
                return false;
        }
        return true;
    };
    for (int step = 0; step < steps; ++step) {
        bool doAlloc = live.empty() || rng() % 100 < 55;
        if (doAlloc) {
            uint32_t kind = rng() % 100;
            size_t pages = kind < 60 ? 1 + rng() % 8 : kind < 90 ? 9 + rng() % 120 : 200 + rng() % 200;
            bool zero = rng() % 2;
            char* p = static_cast<char*>(heap->allocPages(0, pages, zero ? PageExpand | PageZero : uint32_t(PageExpand)));
            ASSERT_NE(p, nullptr);
            ASSERT_EQ(reinterpret_cast<uintptr_t>(p) & 4095, 0u);
            auto after = live.upper_bound(p);
            if (after != live.end()) {
                ASSERT_LE(p + pages * 4096, after->first) << "overlaps a live run";
            }
            if (after != live.begin()) {
                auto before = std::prev(after);
                ASSERT_LE(before->first + before->second.pages * 4096, p) << "overlaps a live run";
            }
            if (zero) {
                for (size_t i = 0; i < pages * 4096; i += 512)
                    ASSERT_EQ(p[i], 0);
            }
            ASSERT_EQ(heap->runBytes(p), pages * 4096);
            stampRun(p, pages, nextStamp);
            live[p] = Live{pages, nextStamp++};
        } else {
            auto it = live.begin();
            std::advance(it, rng() % live.size());
            ASSERT_TRUE(verifyRun(it->first, it->second.pages, it->second.stamp));
            heap->freePages(0, it->first, PageHeap::Callbacks::Allowed);
            live.erase(it);
        }
        if (decommitEvery && step % decommitEvery == 0)
            heap->decommitFreeMemory();
        if (step % 64 == 0) {
            checkHeap(heap);
            if (::testing::Test::HasFatalFailure())
                return;
        }
    }
    for (auto& [p, l] : live) {
        ASSERT_TRUE(verifyRun(p, l.pages, l.stamp));
        heap->freePages(0, p, PageHeap::Callbacks::Allowed);
    }
    checkHeap(heap);
    HeapPartition& part = heap->partition;
    EXPECT_EQ(part.pagesInUse, heap->recordOf(0, part.table)->size + part.bookkeepingPages);
    EXPECT_EQ(heap->dedicatedPages, 0u);
}

}  // namespace tuvo::test
