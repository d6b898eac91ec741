/*
 * Checks the mark stack's last-in, first-out order, its segment growth and its in-place erasure,
 * then compares the pointer hash table with a standard map. The stack tests push made-up addresses
 * and read the stack's own fields and words, so they depend on the item layout as well as on the
 * results. A plain item takes one word, a sentinel two and a region four, with the kind in the
 * topmost word. Segment counts are written in terms of kItemWords, the number of plain items that
 * fill one segment.
 */
#include <gtest/gtest.h>

#include <unordered_map>
#include <random>

#include "vm/gc/MarkStack.h"
#include "vm/gc/PointerHashtable.h"
#include "vm/gc/tests/HeapTestSupport.h"

namespace tuvo::test {
namespace {

class MarkStackTest : public ::testing::Test {
protected:
    // Declared before the frame: members are built in order and destroyed in reverse, so the heap
    // exists for the frame's whole life.
    HeapScope scope;
    EnterFrame frame;
};

// Multiples of 16 keep the low four bits clear, so a fake address cannot be mistaken for a kind
// word, which has bit 1 set. The tests compare these pointers but do not dereference them.
const void* fake(uintptr_t n) {
    return reinterpret_cast<const void*>(n * 16);
}

TEST_F(MarkStackTest, ItemsComeBackInReverseOrderWithTheirFields) {
    MarkStack s;
    ASSERT_TRUE(s.push(fake(1)));
    ASSERT_TRUE(s.pushExactContinuation(fake(2), 77));
    ASSERT_TRUE(s.pushStackRegion(fake(3), 4096, fake(4)));
    ASSERT_TRUE(s.pushObjectRegion(fake(5), 2000, fake(6)));
    ASSERT_TRUE(s.pushRootRegion(fake(7), 1976, fake(8)));
    ASSERT_TRUE(s.pushRootSentinel(fake(9)));
    ASSERT_TRUE(s.pushLargeObjectGuard(fake(10)));
    void *a, *b;
    size_t n;
    ASSERT_EQ(s.peekKind(), MarkItemLargeGuard);
    EXPECT_EQ(s.popSingle(), fake(10));
    ASSERT_EQ(s.peekKind(), MarkItemRootSentinel);
    EXPECT_EQ(s.popSingle(), fake(9));
    // Listed in reverse of the pushes. The three kinds share popRegion, which does not report the
    // kind, so each is peeked before its pop.
    struct Region {
        MarkItemKind kind;
        const void* start;
        size_t size;
        const void* owner;
    } regions[] = {{MarkItemRootRegion, fake(7), 1976, fake(8)},
                   {MarkItemObjectRegion, fake(5), 2000, fake(6)},
                   {MarkItemStackRegion, fake(3), 4096, fake(4)}};
    for (const Region& r : regions) {
        ASSERT_EQ(s.peekKind(), r.kind);
        s.popRegion(&a, &n, &b);
        EXPECT_EQ(a, r.start);
        EXPECT_EQ(n, r.size);
        EXPECT_EQ(b, r.owner);
    }
    ASSERT_EQ(s.peekKind(), MarkItemExact);
    s.popExact(&a, &n);
    EXPECT_EQ(a, fake(2));
    EXPECT_EQ(n, 77u);
    ASSERT_EQ(s.peekKind(), MarkItemPlain);
    EXPECT_EQ(s.popPlain(), fake(1));
    EXPECT_TRUE(s.isEmpty());
}

TEST_F(MarkStackTest, AFourWordItemThatDoesNotFitStartsANewSegment) {
    MarkStack s;
    for (size_t i = 0; i < MarkStack::kItemWords - 3; ++i)
        ASSERT_TRUE(s.push(fake(i + 1)));
    uintptr_t* firstSegment = s.segment;
    // Three words remain and a region item needs four. The item is not split: it goes whole into a
    // new segment.
    ASSERT_EQ(s.limit - s.top, 3);
    ASSERT_TRUE(s.pushStackRegion(fake(1), 8, fake(1)));
    EXPECT_NE(s.segment, firstSegment);
    EXPECT_EQ(s.savedSegments, 1u);
    // The saved count is what the old segment holds, not its capacity: the three unused words are
    // left out.
    EXPECT_EQ(s.savedItems, MarkStack::kItemWords - 3);
    EXPECT_EQ(s.top - s.base, 4);
    // Popping the item returns to the older segment with its top restored.
    void *a, *b;
    size_t n;
    s.popRegion(&a, &n, &b);
    EXPECT_EQ(s.segment, firstSegment);
    EXPECT_EQ(s.top - s.base, static_cast<ptrdiff_t>(MarkStack::kItemWords - 3));
    EXPECT_EQ(s.popPlain(), fake(MarkStack::kItemWords - 3));
}

TEST_F(MarkStackTest, ErasingARootSentinelErasesOnlyThatRootsContinuation) {
    MarkStack s;
    s.erasedValue = 0x1000;
    ASSERT_TRUE(s.pushRootSentinel(fake(1)));
    // Word addresses are taken right after each push, while topWord still points at that item.
    uintptr_t* sentinel = s.topWord();
    ASSERT_TRUE(s.push(fake(50)));
    ASSERT_TRUE(s.pushRootRegion(fake(60), 64, fake(2)));  // another root
    uintptr_t* other = s.topWord();
    ASSERT_TRUE(s.pushRootRegion(fake(70), 64, fake(1)));
    uintptr_t* mine = s.topWord();
    EXPECT_EQ(s.eraseRootItems(sentinel, fake(1)), mine);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(mine[-i], 0x1000u);
    // Erasure overwrites both sentinel words and all four of the matching region, but removes
    // nothing, so the top stays where it was.
    EXPECT_EQ(sentinel[0], 0x1000u);
    EXPECT_EQ(sentinel[-1], 0x1000u);
    EXPECT_EQ(*other, (uintptr_t(MarkItemRootRegion) << 2) | 2);
    EXPECT_EQ(s.topWord()[0], 0x1000u);
}

TEST_F(MarkStackTest, NextItemCrossesSegments) {
    MarkStack s;
    ASSERT_TRUE(s.push(fake(1)));
    uintptr_t* first = s.topWord();
    for (size_t i = 0; i < MarkStack::kItemWords; ++i)
        ASSERT_TRUE(s.push(fake(100 + i)));
    ASSERT_TRUE(s.pushRootSentinel(fake(3)));
    // The first segment holds fake(1) and kItemWords - 1 of the loop's items. The last one spills
    // into a second segment, where the sentinel follows it.
    EXPECT_EQ(*s.nextItem(first), reinterpret_cast<uintptr_t>(fake(100)));
    uintptr_t* w = first;
    int count = 0;
    while ((w = s.nextItem(w)) != nullptr)
        ++count;
    // The walk counts items, not words: kItemWords plain ones after the first, plus one for the
    // two-word sentinel.
    EXPECT_EQ(count, static_cast<int>(MarkStack::kItemWords) + 1);
}

TEST_F(MarkStackTest, TakeAllFromAnEmptyStackChangesNothing) {
    MarkStack a, b;
    ASSERT_TRUE(a.push(fake(1)));
    EXPECT_TRUE(a.takeAll(b));
    EXPECT_EQ(a.depth(), 1u);
    EXPECT_TRUE(b.isEmpty());
}

TEST_F(MarkStackTest, TakeAllAndTakeOneSegmentMoveWholeSegments) {
    MarkStack a, b;
    for (size_t i = 0; i < 3 * MarkStack::kItemWords + 5; ++i)
        ASSERT_TRUE(b.push(fake(i + 1)));
    ASSERT_EQ(b.savedSegments, 3u);
    // Three full segments are saved and five items sit in the current one. This call moves a full
    // segment, and takeAll then brings the other 2 * kItemWords + 5.
    a.takeOneSegment(b);
    EXPECT_EQ(b.savedSegments, 2u);
    EXPECT_EQ(a.depth(), MarkStack::kItemWords);
    ASSERT_TRUE(a.takeAll(b));
    EXPECT_TRUE(b.isEmpty());
    EXPECT_EQ(a.depth(), 3 * MarkStack::kItemWords + 5);
    size_t popped = 0;
    while (a.hasItems()) {
        a.popPlain();
        ++popped;
    }
    EXPECT_EQ(popped, 3 * MarkStack::kItemWords + 5);
}

TEST_F(MarkStackTest, PushFailsCleanlyWhenNoSegmentCanBeHad) {
    MarkStack s;
    // The flag is static and so shared by every stack. It is cleared before the expectations, and
    // the final push shows that a refused one leaves the stack usable.
    MarkStack::failSegmentAllocations = true;
    size_t pushed = 0;
    while (s.push(fake(pushed + 1)))
        ++pushed;
    MarkStack::failSegmentAllocations = false;
    EXPECT_EQ(pushed, MarkStack::kItemWords);
    EXPECT_TRUE(s.push(fake(1)));
}

TEST(PointerHashtableTest, BehavesLikeAMapUnderRandomOperations) {
    HeapScope scope;
    PointerHashtable table;
    std::unordered_map<const void*, void*> oracle;
    // A fixed seed repeats the same sequence on each run. With 500 keys over 20000 steps,
    // overwrites and removals of absent keys both occur.
    std::mt19937 rng(7);
    for (int i = 0; i < 20000; ++i) {
        const void* key = fake(1 + rng() % 500);
        void* value = reinterpret_cast<void*>(uintptr_t(rng()) * 8);
        switch (rng() % 4) {
        case 0:
        case 1:
            table.put(key, value);
            oracle[key] = value;
            break;
        case 2: {
            // Looked up before the removal; an absent key must yield null.
            void* expected = oracle.count(key) ? oracle[key] : nullptr;
            EXPECT_EQ(table.remove(key), expected);
            oracle.erase(key);
            break;
        }
        default:
            if (rng() % 50 == 0)
                table.rehash(NoMemory::Fail);
            break;
        }
        ASSERT_EQ(table.liveCount(), oracle.size());
    }
    for (auto& [k, v] : oracle)
        EXPECT_EQ(table.get(k), v);
}

TEST(PointerHashtableTest, RehashDoublesHalvesOrKeepsTheCapacity) {
    HeapScope scope;
    PointerHashtable table(64);
    ASSERT_EQ(table.capacity(), 64u);
    for (int i = 1; i <= 10; ++i)
        table.put(fake(i), nullptr);
    table.rehash(NoMemory::Fail);  // 10 * 5 < 64: halves
    EXPECT_EQ(table.capacity(), 32u);
    for (int i = 11; i <= 20; ++i)
        table.put(fake(i), nullptr);
    table.rehash(NoMemory::Fail);  // 20 * 2 > 32: doubles
    EXPECT_EQ(table.capacity(), 64u);
    // 20 * 2 = 40 does not exceed 64 and 20 * 5 = 100 is not below it, so the capacity stays.
    table.rehash(NoMemory::Fail);  // neither
    EXPECT_EQ(table.capacity(), 64u);
    // Entries whose value is null still count as live.
    EXPECT_EQ(table.liveCount(), 20u);
}

}  // namespace
}  // namespace tuvo::test
