#include "vm/gc/MemProtect.h"

#include <vector>

#include <gtest/gtest.h>

#include "vm/gc/FixedMalloc.h"
#include "vm/gc/tests/HeapTestSupport.h"

namespace tuvo {
namespace {

using test::HeapScope;

uint64_t inUse() { return gFixedMalloc->bytesInUse(); }

TEST(MemProtect, WithoutAScopeFreesAreImmediate) {
    HeapScope scope;
    void* p = gFixedMalloc->alloc(40);
    EXPECT_EQ(inUse(), 40u);
    gFixedMalloc->free(p);
    EXPECT_EQ(inUse(), 0u);
    EXPECT_EQ(MemProtectList::forCurrentThread(), nullptr);
}

TEST(MemProtect, FreesInsideAScopeWaitForItsEnd) {
    HeapScope scope;
    {
        MemProtectScope outer;
        {
            MemProtectScope inner;
            void* p = gFixedMalloc->alloc(40);
            gFixedMalloc->free(p);
            EXPECT_EQ(inUse(), 40u) << "the allocator is not touched";
            EXPECT_EQ(MemProtectList::forCurrentThread()->count, 1u);
        }
        EXPECT_EQ(inUse(), 40u) << "a nested scope's end frees nothing";
    }
    EXPECT_EQ(inUse(), 0u);
    EXPECT_EQ(MemProtectList::forCurrentThread(), nullptr);
}

TEST(MemProtect, ABlockFreedTwiceIsFreedOnce) {
    HeapScope scope;
    void* keep = gFixedMalloc->alloc(40);  // keeps the block alive
    {
        MemProtectScope protect;
        void* p = gFixedMalloc->alloc(40);
        gFixedMalloc->free(p);
        gFixedMalloc->free(p);
        EXPECT_EQ(MemProtectList::forCurrentThread()->count, 2u);
    }
    // Freed once: one item in use, and the free list does not hold p twice.
    EXPECT_EQ(inUse(), 40u);
    void* a = gFixedMalloc->alloc(40);
    void* b = gFixedMalloc->alloc(40);
    EXPECT_NE(a, b);
    gFixedMalloc->free(a);
    gFixedMalloc->free(b);
    gFixedMalloc->free(keep);
    EXPECT_EQ(inUse(), 0u);
}

bool listed(const MemProtectList* list, const void* block) {
    for (uint32_t i = 0; i < list->count; ++i)
        if (list->entries[i].pointer == block)
            return true;
    return false;
}

// Holds a pointer in a stack slot the scan will see, frees a batch and
// sweeps: the held block (and one held by an interior pointer) survive, and
// the others are freed. A stale copy of one of the others' addresses left on
// the stack by the calls above (in any build) keeps that one too, so the
// others are only required to be freed for the most part.
[[gnu::noinline]] void sweepWithHeldPointers(std::vector<void*>* freedOthers) {
    void* volatile held = gFixedMalloc->alloc(200);
    char* volatile interior = static_cast<char*>(gFixedMalloc->alloc(300)) + 150;
    for (int i = 0; i < 20; ++i)
        freedOthers->push_back(gFixedMalloc->alloc(200));
    gFixedMalloc->free(held);
    gFixedMalloc->free(interior - 150);
    for (void* p : *freedOthers)
        gFixedMalloc->free(p);
    MemProtectList* list = MemProtectList::forCurrentThread();
    ASSERT_EQ(list->count, 22u);
    list->sweep();
    EXPECT_TRUE(listed(list, held));
    EXPECT_TRUE(listed(list, interior - 150));
    EXPECT_LE(list->count, 2u + 5u) << "the unreferenced blocks were freed";
    EXPECT_EQ(inUse(), 208u + 304u + 208u * (list->count - 2));
    asm volatile("" ::"r"(held), "r"(interior) : "memory");
}

TEST(MemProtect, SweepKeepsBlocksTheStackPointsInto) {
    HeapScope scope;
    std::vector<void*> others;
    {
        MemProtectScope protect;
        sweepWithHeldPointers(&others);
    }
    EXPECT_EQ(inUse(), 0u) << "the outermost scope's end frees the kept blocks";
}

TEST(MemProtect, LargeBlocksAndAutomaticSweeps) {
    HeapScope scope;
    {
        MemProtectScope protect;
        // 100000 bytes trigger a sweep at the next free.
        for (int i = 0; i < 40; ++i)
            gFixedMalloc->free(gFixedMalloc->alloc(3 * 4096));
        EXPECT_LT(MemProtectList::forCurrentThread()->count, 40u);
        // More than the initial capacity of small frees.
        for (int i = 0; i < 3000; ++i)
            gFixedMalloc->free(gFixedMalloc->alloc(8));
    }
    EXPECT_EQ(inUse(), 0u);
}

TEST(MemProtect, SuspendMakesFreesImmediate) {
    HeapScope scope;
    MemProtectScope protect;
    MemProtectList* saved;
    MemProtectList::suspend(&saved);
    ASSERT_NE(saved, nullptr);
    gFixedMalloc->free(gFixedMalloc->alloc(64));
    EXPECT_EQ(inUse(), 0u);
    MemProtectList::resume(saved);
    EXPECT_EQ(MemProtectList::forCurrentThread(), saved);
}

}  // namespace
}  // namespace tuvo
