/*
 * Adds and removes entries in a RegistryList, before, during and after walks, and compares the
 * slots as text. A RegistryWalk starts at the list's cursor, wraps around and counts as running
 * until it is destroyed. Removal can leave a hole, which is closed only when no walk is running,
 * so entries do not shift under a walk. The tests control this through the scope of the walk
 * objects.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vm/gc/PageHeap.h"

namespace tuvo {
namespace {

// Entries are the addresses of these characters; names make failures readable.
char A = 'A', B = 'B', C = 'C', D = 'D', E = 'E';

std::string walkAll(RegistryList& list) {
    std::string out;
    RegistryWalk walk(list);
    // Ends at the first null. The walk object lives until the function returns, so any compaction
    // at the end of the walk is done when the caller looks at the list.
    while (void* e = walk.next())
        out += *static_cast<char*>(e);
    return out;
}

std::string slotsOf(const RegistryList& list) {
    std::string out;
    // Goes over the whole capacity, not the count, so holes and unused slots both show as dots.
    for (uint32_t i = 0; i < list.capacity; ++i)
        out += list.slots[i] ? *static_cast<char*>(list.slots[i]) : '.';
    return out;
}

// Frees the slots even when a failed assertion leaves the test early.
struct ListScope {
    RegistryList list;
    ~ListScope() { list.clear(); }
};

TEST(RegistryList, GrowsByFourSlotsAndKeepsOrder) {
    ListScope s;
    RegistryList& list = s.list;
    EXPECT_EQ(list.capacity, 0u);
    for (char* e : {&A, &B, &C, &D, &E})
        ASSERT_TRUE(list.add(e));
    EXPECT_EQ(list.count, 5u);
    // Four slots hold A to D, and the fifth entry adds four more.
    EXPECT_EQ(list.capacity, 8u);
    EXPECT_EQ(slotsOf(list), "ABCDE...");
    EXPECT_TRUE(list.contains(&C));
    char other = 'x';
    EXPECT_FALSE(list.contains(&other));
    EXPECT_EQ(walkAll(list), "ABCDE");
}

TEST(RegistryList, RemovingTheLastEntryLeavesNoHole) {
    ListScope s;
    RegistryList& list = s.list;
    for (char* e : {&A, &B, &C})
        list.add(e);
    // The last entry can simply be cut off, while removing A from the front leaves slot 0 empty
    // with B behind it.
    list.remove(&C);
    EXPECT_FALSE(list.holes);
    list.remove(&A);
    EXPECT_EQ(list.count, 1u);
    // Outside a walk the hole is compacted by the next change.
    list.add(&D);
    EXPECT_FALSE(list.holes);
    // B moves down to slot 0 before D is added, so the capacity of 4 is still enough.
    EXPECT_EQ(slotsOf(list), "BD..");
    char other = 'x';
    list.remove(&other);  // not registered: nothing happens
    EXPECT_EQ(list.count, 2u);
    EXPECT_EQ(slotsOf(list), "BD..");
}

TEST(RegistryList, RotatingWalkStartsAtTheCursorAndWraps) {
    struct Case {
        uint32_t cursor;
        const char* order;
    } cases[] = {{0, "ABC"}, {1, "BCA"}, {2, "CAB"}};
    for (const Case& c : cases) {
        ListScope s;
        for (char* e : {&A, &B, &C})
            s.list.add(e);
        s.list.cursor = c.cursor;
        EXPECT_EQ(walkAll(s.list), c.order) << c.cursor;
        // Each walk must be counted out again, or later removals would leave their holes open for
        // good.
        EXPECT_EQ(s.list.iterating, 0u);
    }
}

TEST(RegistryList, RemovingTheEntryAtTheCursorMovesTheCursorOn) {
    ListScope s;
    RegistryList& list = s.list;
    for (char* e : {&A, &B, &C})
        list.add(e);
    list.cursor = 1;
    list.remove(&B);
    EXPECT_EQ(list.cursor, 2u) << "the next set slot";
    EXPECT_TRUE(list.holes);
    // Starts at slot 2 with C, wraps to A in slot 0 and passes over the hole in slot 1.
    EXPECT_EQ(walkAll(list), "CA");
    // The walk ended with a hole: compacted, and the cursor followed C.
    EXPECT_FALSE(list.holes);
    EXPECT_EQ(slotsOf(list), "AC..");
    // C moved from slot 2 to slot 1, and the cursor moved with it, so the next walk would still
    // start at C.
    EXPECT_EQ(list.cursor, 1u);
    // The last set slot at the cursor: back to 0.
    list.remove(&C);
    EXPECT_EQ(list.cursor, 0u);
    EXPECT_EQ(walkAll(list), "A");
}

TEST(RegistryList, RemovalDuringAWalkLeavesAHoleUntilTheLastWalkEnds) {
    ListScope s;
    RegistryList& list = s.list;
    for (char* e : {&A, &B, &C, &D})
        list.add(e);
    std::string seen;
    {
        RegistryWalk outer(list);
        // Leaves the outer walk at slot 0, with B, C and D still ahead of it.
        seen += *static_cast<char*>(outer.next());  // A
        {
            RegistryWalk inner(list);
            EXPECT_EQ(list.iterating, 2u);
            // Removed before the outer walk reaches it, so B must not appear in what that walk
            // sees.
            list.remove(&B);  // ahead of the outer walk
            list.remove(&A);  // behind it
            EXPECT_EQ(slotsOf(list), "..CD");
            EXPECT_EQ(list.count, 2u);
            EXPECT_TRUE(list.contains(&D));
        }
        // The end of the inner walk lowers the count from 2 to 1, which is not enough: closing the
        // holes now would move C and D under the outer walk.
        EXPECT_TRUE(list.holes) << "a walk is still running";
        EXPECT_EQ(slotsOf(list), "..CD");
        // An entry added meanwhile fills the first hole after slot 0.
        list.add(&E);
        EXPECT_EQ(slotsOf(list), ".ECD");
        while (void* e = outer.next())
            seen += *static_cast<char*>(e);
    }
    // E went into slot 1, ahead of the outer walk, so it is seen in the same round. A was read
    // before its removal.
    EXPECT_EQ(seen, "AECD");
    EXPECT_FALSE(list.holes);
    EXPECT_EQ(slotsOf(list), "ECD.");
    EXPECT_EQ(list.count, 3u);
}

TEST(RegistryList, ClearFreesTheSlots) {
    // Used without ListScope, because the test calls clear itself and then looks at the emptied
    // list.
    RegistryList list;
    list.add(&A);
    list.clear();
    EXPECT_EQ(list.slots, nullptr);
    EXPECT_EQ(list.count, 0u);
    EXPECT_EQ(list.capacity, 0u);
    // A walk over a list with no slots has to end at once.
    EXPECT_EQ(walkAll(list), "");
}

}  // namespace
}  // namespace tuvo
