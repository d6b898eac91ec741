/*
 * Checks the plain value lists for their contents, their capacities and the memory they charge to
 * the collector. The tests build lists on the fixture's gc, edit them, and compare the elements up
 * to the length through contents(). They also read data() past the length, because dropped slots
 * have to be zero there. checkWordOf() leads from the elements back to the allocated block, whose
 * size FixedMalloc reports. The expected capacities rest on the block sizes of FixedMalloc and on
 * growth by a quarter, so a change to either means working the numbers out again.
 */
#include "vm/lists/PlainValueList.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "vm/gc/FixedMalloc.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/tests/GCTestSupport.h"

namespace tuvo {
namespace {

using test::GCTest;
using PlainValueListTest = GCTest;

// Copies the elements up to the length only. Tests that care about the slots behind it read data()
// themselves.
template <class T>
std::vector<T> contents(const PlainValueList<T>& list) {
    return std::vector<T>(list.data(), list.data() + list.length());
}

// The elements start kHeaderBytes into the block, so stepping back by that many bytes gives the
// address FixedMalloc handed out. The cast to char* makes the subtraction count bytes and not
// elements.
template <class T>
uint32_t* checkWordOf(PlainValueList<T>& list) {
    return reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(list.data()) - PlainValueList<T>::kHeaderBytes);
}

// Capacity follows from the FixedMalloc block: its size / element size - 1.
TEST_F(PlainValueListTest, CapacitiesFollowTheBlockSizes) {
    IntValueList ints(gc);
    EXPECT_EQ(ints.capacity(), 5u);  // asks for 4: 20 bytes, the 24-byte class
    for (int i = 0; i < 5; ++i)
        ints.add(i);
    EXPECT_EQ(ints.capacity(), 5u);
    ints.add(5);                     // sixth: grows for 6 + 1 = 7, 32 bytes
    EXPECT_EQ(ints.capacity(), 7u);
    EXPECT_EQ(contents(ints), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));

    PointerValueList pointers(gc);
    // Four elements and one more for the header make 5 * 8 = 40 bytes, and 40 / 8 - 1 = 4.
    EXPECT_EQ(pointers.capacity(), 4u);  // the 40-byte class
    EXPECT_EQ(gFixedMalloc->sizeOf(checkWordOf(pointers)), 40u);

    // (251 + 1) * 8 = 2016 bytes fill the block exactly. One element more needs 2024 bytes, which
    // no longer fits, and the list gets a page: 4096 / 8 - 1 = 511.
    DoubleValueList small(gc, 251);
    EXPECT_EQ(gFixedMalloc->sizeOf(checkWordOf(small)), 2016u);
    EXPECT_EQ(small.capacity(), 251u);
    DoubleValueList large(gc, 252);  // a whole page
    EXPECT_EQ(gFixedMalloc->sizeOf(checkWordOf(large)), 4096u);
    EXPECT_EQ(large.capacity(), 511u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(checkWordOf(large)) & 0xFFF, 0u);
}

TEST_F(PlainValueListTest, GrowthAsksForAQuarterMore) {
    // A request n becomes n + n / 4 elements plus one for the header, rounded up to a block. For
    // 200 that is 250 + 1 = 251 elements or 2008 bytes; the block has 2016, so the capacity is
    // 2016 / 8 - 1 = 251.
    struct Case {
        uint32_t request;
        uint32_t capacity;  // of a DoubleValueList after grow(request)
    } cases[] = {
        {5, 6},       // 6 + 1 elements: 56 bytes
        {100, 125},   // 126 * 8 = 1008, a class of its own
        {200, 251},   // 250 + 1 elements: 2008 bytes, the 2016-byte class
        {1000, 1535}, // 1251 * 8 bytes: three pages
    };
    for (const Case& c : cases) {
        DoubleValueList list(gc);
        // One element has to survive the move to the new block, and grow() must leave the length
        // at 1.
        list.add(1.5);
        list.grow(c.request);
        EXPECT_EQ(list.capacity(), c.capacity) << c.request;
        EXPECT_EQ(list.length(), 1u);
        EXPECT_EQ(list.get(0), 1.5);
    }
}

TEST_F(PlainValueListTest, SetCapacityIsExact) {
    IntValueList list(gc);
    for (int i = 0; i < 10; ++i)
        list.add(i);
    list.setCapacity(40);  // 41 * 4 = 164: the 168-byte class
    EXPECT_EQ(list.capacity(), 41u);
    EXPECT_EQ(list.length(), 10u);
    // 42 * 4 = 168 bytes is what the block already has, so the data pointer must not change.
    list.setCapacity(41);  // already that size: the same block
    const int32_t* before = list.data();
    list.setCapacity(41);
    EXPECT_EQ(list.data(), before);
    // Going below the length drops elements, but the cut is at the capacity obtained and not at
    // the one asked for: 7 of the 10 elements stay, although 6 were requested.
    list.setCapacity(6);  // 28 bytes, the 32-byte class keeps 7
    EXPECT_EQ(list.capacity(), 7u);
    EXPECT_EQ(contents(list), (std::vector<int32_t>{0, 1, 2, 3, 4, 5, 6}));
    // Raised to 4, which needs 20 bytes and gets 24, so there are 5 slots and 5 elements remain.
    list.setCapacity(0);  // at least 4
    EXPECT_EQ(list.capacity(), 5u);
    EXPECT_EQ(list.length(), 5u);
}

TEST_F(PlainValueListTest, SetLengthZeroesBothWays) {
    IntValueList list(gc);
    for (int v : {7, 8, 9})
        list.add(v);
    list.setLength(6);
    EXPECT_EQ(contents(list), (std::vector<int32_t>{7, 8, 9, 0, 0, 0}));
    // Puts something other than zero into a slot that the next setLength drops. Without it the
    // check of slot 4 would pass even if nothing were cleared.
    list.set(4, 44);
    list.setLength(2);
    EXPECT_EQ(contents(list), (std::vector<int32_t>{7, 8}));
    // The dropped slots were zeroed, so a longer length shows zeros again.
    EXPECT_EQ(list.data()[2], 0);
    EXPECT_EQ(list.data()[4], 0);
    // Grows for 100 + 25 = 125 elements; both the slots dropped before and the new ones read as
    // zero.
    list.setLength(100);
    EXPECT_EQ(list.capacity(), 125u);
    EXPECT_EQ(list.get(99), 0);
    EXPECT_EQ(list.get(1), 8);
}

TEST_F(PlainValueListTest, Insert) {
    // An index past the end counts as the length, so index 5 in an empty list inserts at 0. A
    // count of 0 leaves the list alone.
    struct Case {
        std::vector<int32_t> start;
        uint32_t index;
        int32_t value;
        uint32_t count;
        std::vector<int32_t> result;
    } cases[] = {
        {{1, 2, 3}, 0, 9, 1, {9, 1, 2, 3}},
        {{1, 2, 3}, 1, 9, 2, {1, 9, 9, 2, 3}},
        {{1, 2, 3}, 3, 9, 1, {1, 2, 3, 9}},
        {{1, 2, 3}, 10, 9, 1, {1, 2, 3, 9}},  // past the end: appended
        {{}, 5, 4, 7, {4, 4, 4, 4, 4, 4, 4}},
        {{1, 2}, 1, 9, 0, {1, 2}},
    };
    for (const Case& c : cases) {
        IntValueList list(gc, static_cast<uint32_t>(c.start.size()), c.start.data());
        list.insert(c.index, c.value, c.count);
        EXPECT_EQ(contents(list), c.result) << c.index << " " << c.count;
    }
}

TEST_F(PlainValueListTest, Splice) {
    // The insert count comes before the delete count. In the first row two elements go at index 1
    // and one comes in, giving 4 - 2 + 1 = 3 elements. The last row ends at 3 - 1 + 8 = 10.
    struct Case {
        std::vector<int32_t> start;
        uint32_t at, insertCount, deleteCount;
        bool withValues;
        std::vector<int32_t> result;
    } cases[] = {
        {{1, 2, 3, 4}, 1, 1, 2, true, {1, 9, 4}},
        {{1, 2, 3, 4}, 1, 3, 1, true, {1, 9, 10, 11, 3, 4}},
        {{1, 2, 3, 4}, 0, 0, 4, true, {}},
        {{1, 2, 3, 4}, 4, 2, 0, true, {1, 2, 3, 4, 9, 10}},
        {{1, 2, 3, 4}, 2, 2, 2, true, {1, 2, 9, 10}},
        {{1, 2, 3, 4}, 1, 2, 0, false, {1, 0, 0, 2, 3, 4}},
        {{1, 2, 3}, 0, 8, 1, true, {9, 10, 11, 12, 13, 14, 15, 16, 2, 3}},
    };
    const int32_t values[] = {9, 10, 11, 12, 13, 14, 15, 16};
    for (const Case& c : cases) {
        IntValueList list(gc, static_cast<uint32_t>(c.start.size()), c.start.data());
        // Without values the inserted slots are filled with zeros.
        list.splice(c.at, c.insertCount, c.deleteCount, c.withValues ? values : nullptr);
        EXPECT_EQ(contents(list), c.result) << c.at << " " << c.insertCount << " " << c.deleteCount;
        // What lies past the new length is zero.
        for (uint32_t i = list.length(); i < list.capacity(); ++i)
            EXPECT_EQ(list.data()[i], 0) << i;
    }
}

TEST_F(PlainValueListTest, SpliceFromList) {
    const int32_t a[] = {1, 2, 3, 4};
    const int32_t b[] = {7, 8, 9};
    IntValueList list(gc, 4, a);
    IntValueList other(gc, 3, b);
    // Arguments are position, insert count, delete count, source and offset in the source. Here
    // the 2 at index 1 goes, and 8 and 9 come in from offset 1 of other.
    list.spliceFromList(1, 2, 1, other, 1);
    EXPECT_EQ(contents(list), (std::vector<int32_t>{1, 8, 9, 3, 4}));
    // From itself: the values are read before anything moves.
    list.spliceFromList(0, 3, 0, list, 2);
    EXPECT_EQ(contents(list), (std::vector<int32_t>{9, 3, 4, 1, 8, 9, 3, 4}));
    // Position 8 is the length, so this appends the list's own first two elements, 9 and 3.
    EXPECT_TRUE(list.trySpliceFromList(8, 2, 0, list, 0));
    EXPECT_EQ(contents(list), (std::vector<int32_t>{9, 3, 4, 1, 8, 9, 3, 4, 9, 3}));
}

TEST_F(PlainValueListTest, RemoveReverseIndexOf) {
    const int32_t start[] = {5, 6, 7, 5};
    IntValueList list(gc, 4, start);
    // The value 5 is there twice; the first index counts.
    EXPECT_EQ(list.indexOf(5), 0);
    EXPECT_EQ(list.indexOf(7), 2);
    EXPECT_EQ(list.indexOf(1), -1);
    EXPECT_EQ(list.removeAt(1), 6);
    EXPECT_EQ(contents(list), (std::vector<int32_t>{5, 7, 5}));
    EXPECT_EQ(list.data()[3], 0);  // the emptied slot
    // Three elements that read the same both ways keep their order. The 1 added next makes the
    // count even and the order visible.
    list.reverse();
    EXPECT_EQ(contents(list), (std::vector<int32_t>{5, 7, 5}));
    list.add(1);
    list.reverse();
    EXPECT_EQ(contents(list), (std::vector<int32_t>{1, 5, 7, 5}));
    EXPECT_EQ(list.removeLast(), 5);
    EXPECT_EQ(list.data()[3], 0);
    EXPECT_EQ(list.removeAt(0), 1);
    EXPECT_EQ(contents(list), (std::vector<int32_t>{5, 7}));

    UintValueList empty(gc);
    empty.reverse();
    EXPECT_EQ(empty.length(), 0u);
}

// A comparison of bit patterns would fail here twice: it would find the NaN, which equals nothing
// as a number, and it would miss -0.0 when asked for 0.0.
TEST_F(PlainValueListTest, FloatIndexOfComparesAsNumbers) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {1.5f, nan, -0.0f};
    FloatValueList floats(gc, 3, values);
    EXPECT_EQ(floats.indexOf(nan), -1);
    EXPECT_EQ(floats.indexOf(0.0f), 2);
    EXPECT_EQ(floats.indexOf(1.5f), 0);
    const double dvalues[] = {std::nan(""), 0.0};
    DoubleValueList doubles(gc, 2, dvalues);
    EXPECT_EQ(doubles.indexOf(std::nan("")), -1);
    EXPECT_EQ(doubles.indexOf(-0.0), 1);
}

TEST_F(PlainValueListTest, ClearShrinksOnTheOwningThread) {
    PointerValueList small(gc);
    small.add(&small);
    uint32_t* before = checkWordOf(small);
    small.clear();
    EXPECT_EQ(small.length(), 0u);
    EXPECT_EQ(checkWordOf(small), before);  // capacity 4: kept

    PointerValueList big(gc);
    for (int i = 0; i < 5; ++i)
        big.add(&big);
    ASSERT_GE(big.capacity(), 5u);
    // Five pointers went beyond the first block, so clear() swaps the larger one for the 40-byte
    // minimum. The list stays usable and does not count as destroyed.
    big.clear();
    EXPECT_EQ(big.capacity(), 4u);
    EXPECT_EQ(gFixedMalloc->sizeOf(checkWordOf(big)), 40u);
    EXPECT_FALSE(big.isDestroyed());

    // A list charged to no collector, used on a thread that has one, keeps
    // its block.
    PointerValueList foreign(nullptr);
    for (int i = 0; i < 8; ++i)
        foreign.add(&foreign);
    // Eight pointers need more than the minimum of 4 slots, so an unchanged capacity shows that
    // clear() did not shrink.
    uint32_t capacity = foreign.capacity();
    foreign.clear();
    EXPECT_EQ(foreign.capacity(), capacity);
}

TEST_F(PlainValueListTest, ChargesItsCollector) {
    uint64_t base = gc->externalBytes(GC::kExternalDataBuffers);
    {
        DoubleValueList list(gc);
        // The whole block is charged, not the elements in use: (4 + 1) * 8 = 40 bytes for an empty
        // list.
        EXPECT_EQ(gc->externalBytes(GC::kExternalDataBuffers), base + 40);
        // 300 + 75 + 1 = 376 elements are 3008 bytes, which takes a page. Its 4096 bytes replace
        // the 40 charged before and do not add to them.
        list.grow(300);  // 376 elements: a page
        EXPECT_EQ(gc->externalBytes(GC::kExternalDataBuffers), base + 4096);
        list.destroy();
        EXPECT_TRUE(list.isDestroyed());
        EXPECT_EQ(gc->externalBytes(GC::kExternalDataBuffers), base);
        list.destroy();  // twice: nothing more
    }
    // The destructor ran on a list already destroyed and must not take the charge off again.
    EXPECT_EQ(gc->externalBytes(GC::kExternalDataBuffers), base);
    uint64_t inUse = gFixedMalloc->bytesInUse();
    {
        // No destroy() here: the destructor alone has to give the block back.
        IntValueList list(gc, 1000);
        EXPECT_GT(gFixedMalloc->bytesInUse(), inUse);
    }
    EXPECT_EQ(gFixedMalloc->bytesInUse(), inUse);
}

// The largest length is accepted, and one more element is then refused.
TEST_F(PlainValueListTest, AcceptsTheLargestLength) {
    IntValueList list(gc);
    // The limit is 134217728, or 2 to the 27th. With the header element this list needs at least
    // 512 MiB, so the test depends on that much memory being available.
    ASSERT_TRUE(list.trySetLength(kListLengthLimit - 1));
    EXPECT_EQ(list.length(), 134217727u);
    EXPECT_EQ(list.get(134217726u), 0);
    EXPECT_FALSE(list.tryAdd(4));
    // The refused add must leave the list in working order: it shrinks to 2 and then accepts an
    // element again.
    EXPECT_TRUE(list.trySetLength(2));
    EXPECT_TRUE(list.tryAdd(4));
    EXPECT_EQ(list.length(), 3u);
}

}  // namespace
}  // namespace tuvo
