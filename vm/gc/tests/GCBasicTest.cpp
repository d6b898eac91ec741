/*
 * Covers the collector's basic behaviour on the fixture's gc: the size class tables, small and big
 * allocation, reachability from roots and stack, and the count of bytes in use. Destructors add to
 * gDestroyed, so a test resets that counter, makes objects, collects and reads how many died.
 * Objects are kept through a RootArray or a pointer on the stack, and most collections skip the
 * stack so that stale words there cannot keep garbage alive. The last test runs a whole
 * incremental cycle and compares the running byte count with a walk over the blocks at each stage.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "vm/gc/GCAllocators.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo::test {
namespace {

int gDestroyed = 0;

class Finalized : public GCFinalizedObject {
public:
    ~Finalized() override { gDestroyed += 1; }
    uint64_t payload[3] = {1, 2, 3};
};

// An exactly traced node with two references.
class Node : public GCTraceableObject {
public:
    explicit Node(uint64_t id) : id(id) {}
    ~Node() override { gDestroyed += 1; }
    // Both references are reported in one call, and returning false tells the collector that there
    // is nothing left to trace.
    bool gcTrace(GC* g, size_t) override {
        g->markObject(left);
        g->markObject(right);
        return false;
    }
    uint64_t id;
    Node* left = nullptr;   // stored through barriers in tests
    Node* right = nullptr;
};

// Array of root words in FixedMalloc memory, scanned conservatively.
struct RootArray {
    // The region is registered with the address of the vector's buffer, so words must not be
    // resized while it exists. The destructor deletes the region in its body, before the vector
    // member frees that buffer.
    explicit RootArray(GC* gc, size_t n) : words(n) {
        root = new RootRegion(gc, words.data(), n * sizeof(void*));
    }
    ~RootArray() { delete root; }
    std::vector<void*> words;
    RootRegion* root;
};

__attribute__((noinline)) void makeGarbage(GC* gc, int n) {
    for (int i = 0; i < n; ++i)
        new (gc) Finalized;
}

TEST_F(GCTest, SizeClassTableGivesTheSmallestFittingClass) {
    for (size_t n = 1; n <= 1968; ++n) {
        int expected = 0;
        while (GC::kSizeClassSizes[expected] < n)
            ++expected;
        // Sizes are looked up in groups of eight: 1 to 8 share entry 0, 9 to 16 entry 1, and 1968
        // uses entry 245. One entry can serve a whole group only because no class size falls
        // inside one.
        ASSERT_EQ(GC::kSizeClassIndex[(n - 1) >> 3], expected) << n;
    }
}

// An item's index is found by multiplying and shifting instead of dividing. For 24-byte items the
// multiplier is 5462 and the shift 17: offset 47 gives 256,714 >> 17 = 1, and offset 48 gives
// 262,176 >> 17 = 2. The product is rounded, so every offset in a block is tried.
TEST_F(GCTest, ItemDivisionIsExactForEveryClassAndOffset) {
    for (int row = 0; row < GC::kRows; ++row) {
        for (int c = 0; c < GC::kSizeClasses; ++c) {
            GCSizeClassAllocator* a = gc->allocatorOf(row, c);
            for (uint64_t off = 0; off < uint64_t(a->itemsPerBlock) * a->size; ++off)
                ASSERT_EQ((off * a->divMultiplier) >> a->divShift, off / a->size) << a->size << " " << off;
        }
    }
    EXPECT_EQ(gc->allocatorOf(GC::RowLeaf, 2)->divShift, 17);
    EXPECT_EQ(gc->allocatorOf(GC::RowLeaf, 2)->divMultiplier, 5462);
}

TEST_F(GCTest, LargestSmallSizeAndSmallestBigSize) {
    void* a = gc->alloc(1968, 0);
    EXPECT_EQ(gcBlockOf(a)->size, 1968u);
    EXPECT_EQ(gc->allocatorOf(GC::RowLeaf, 39)->itemsPerBlock, 2u);
    void* b = gc->alloc(1969, 0);
    ASSERT_TRUE(gcIsBig(b));
    // One byte past the largest small class takes a page of its own. Its 48-byte header comes
    // first, which leaves 4096 - 48 = 4048 usable bytes and puts the payload at offset 48 in the
    // page.
    EXPECT_EQ(gcBigHeaderOf(b)->size, 4048u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) & 0xFFF, 48u);
}

TEST_F(GCTest, ZeroByteAllocationGetsTheSmallestItem) {
    void* p = gc->alloc(0, 0);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(gcBlockOf(p)->size, 8u);
}

TEST_F(GCTest, SmallObjectsArriveZeroedAndRowsFollowFlags) {
    // In these cases 0x02 decides whether the block holds pointers and 0x08 whether it is counted.
    // Of the flags only those in 0x14 stay in the item's bits: 0x17 leaves 0x14, and 0x0F leaves
    // 0x04.
    struct Case {
        uint32_t flags;
        bool pointers, counted;
    } cases[] = {{0x00, false, false}, {0x01, false, false}, {0x02, true, false}, {0x03, true, false},
                 {0x07, true, false},  {0x0F, true, true},   {0x13, true, false}, {0x17, true, false}};
    for (const Case& c : cases) {
        auto* p = static_cast<unsigned char*>(gc->alloc(100, c.flags));
        for (int i = 0; i < 100; ++i)
            ASSERT_EQ(p[i], 0);
        EXPECT_EQ(gcBlockOf(p)->holdsPointers, c.pointers) << c.flags;
        EXPECT_EQ(gcBlockOf(p)->refCounted, c.counted) << c.flags;
        EXPECT_EQ(gcBitsOf(p), c.flags & 0x14) << c.flags;
    }
}

TEST_F(GCTest, UnreachableObjectsAreFinalizedExactlyOnce) {
    gDestroyed = 0;
    makeGarbage(gc, 1000);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 1000);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 1000);
}

TEST_F(GCTest, ObjectsReachableFromRootsAndObjectsSurvive) {
    gDestroyed = 0;
    RootArray roots(gc, 4);
    Node* head = new (gc) Node(0);
    roots.words[0] = head;
    Node* n = head;
    for (int i = 1; i < 500; ++i) {
        Node* next = new (gc) Node(i);
        n->left = next;  // n is white or the cycle restarts below
        n = next;
    }
    // Drops the local copies, so the chain hangs from the root word alone: one rooted node has to
    // keep the other 499 alive through left.
    head = n = nullptr;
    clearStackBelow();
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 0);
    int count = 0;
    for (Node* p = static_cast<Node*>(roots.words[0]); p; p = p->left)
        EXPECT_EQ(p->id, uint64_t(count++));
    EXPECT_EQ(count, 500);
    roots.words[0] = nullptr;
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 500);
}

__attribute__((noinline)) void* allocOne(GC* gc) {
    return new (gc) Finalized;
}

TEST_F(GCTest, ObjectsReachableFromTheStackSurvive) {
    gDestroyed = 0;
    // volatile forces the pointer into this frame, where the conservative scan can find it;
    // otherwise it could be optimized away before the collection.
    void* volatile local = allocOne(gc);
    gc->collect(StackScan::Conservative, HeapShrink::Allowed);
    EXPECT_EQ(gDestroyed, 0);
    EXPECT_TRUE(gc->isLiveObject(local));
    local = nullptr;
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

TEST_F(GCTest, BytesInUseCountsLiveItemsOnly) {
    uint64_t before = gc->bytesInUse();
    std::vector<void*> items;
    for (int i = 0; i < 10; ++i)
        items.push_back(gc->alloc(64, 0));
    // Ten items are 640 bytes, three frees bring that to 448 at once without a collection, and one
    // more allocation makes it 512.
    EXPECT_EQ(gc->bytesInUse() - before, 640u);
    for (int i = 0; i < 3; ++i)
        GC::freeObject(items[size_t(i)]);
    EXPECT_EQ(gc->bytesInUse() - before, 7u * 64);
    gc->alloc(64, 0);
    EXPECT_EQ(gc->bytesInUse() - before, 8u * 64);
    EXPECT_EQ(gc->allocatedBytes() - before, 8u * 64);
}

}  // namespace
}  // namespace tuvo::test

namespace tuvo::test {
namespace {

// The running count of bytes in use against a walk of every block's bits,
// at each stage of a cycle in which objects are made and freed explicitly.
TEST_F(GCTest, BytesInUseRunningCountMatchesAWalkThroughACycle) {
    RootArray roots(gc, 64);
    auto expectSame = [&](const char* stage) {
        EXPECT_EQ(gc->bytesInUse(), gc->walkBytesInUse()) << stage;
    };
    for (int i = 0; i < 64; ++i)
        roots.words[size_t(i)] = gc->alloc(16 + 24 * size_t(i % 9), i % 2 ? uint32_t(AllocWithPointers) : 0u);
    makeGarbage(gc, 500);
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    expectSame("after a collection");
    makeGarbage(gc, 300);
    expectSame("between cycles");
    gc->startIncrementalMark();
    std::vector<void*> made;
    for (int i = 0; i < 200; ++i)
        made.push_back(gc->alloc(8 + 8 * size_t(i % 30), i % 3 ? 0u : uint32_t(AllocWithPointers)));
    expectSame("marking, objects made");
    gc->incrementalMarkStep();
    // Free a black root object, a white one and some made while marking.
    GC::freeObject(roots.words[0]);
    GC::freeObject(roots.words[1]);
    roots.words[0] = roots.words[1] = nullptr;
    // Half of the 200 items are freed here. Of the other hundred, every second one (1, 5, 9 up to
    // 197) goes into root words 2 to 51, so the sweep meets freed, dead and live items together.
    for (size_t i = 0; i < made.size(); i += 2)
        GC::freeObject(made[i]);
    expectSame("marking, objects freed");
    for (size_t i = 1; i < made.size(); i += 4)
        roots.words[2 + i / 4] = made[i];
    made.clear();
    clearStackBelow();
    gc->finishCollection(StackScan::Skip, HeapShrink::Allowed);
    expectSame("after the final pause");
    gc->alloc(64, 0);
    expectSame("after a lazy sweep");
    gc->collect(StackScan::Skip, HeapShrink::Allowed);
    expectSame("after a second collection");
}

}  // namespace
}  // namespace tuvo::test
