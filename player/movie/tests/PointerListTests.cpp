/*
 * Drives a pointer list through its public calls and checks its capacity steps, its order and its
 * answers to bad indexes. The second test repeats the accepted edits on a std::vector and compares
 * the two before its last lookups, so an edit added to one above that point needs its twin in the
 * other. Only the addresses of the array's slots matter, not their values.
 */
#include "player/movie/PointerList.h"

#include <gtest/gtest.h>

#include <vector>

namespace tuvo {
namespace {

int gItems[64];

TEST(PointerList, GrowsBySevenQuartersInGranulesOfEight) {
    PointerList list;
    EXPECT_EQ(list.capacity(), 24);  // (16 rounded down to 8) + 8
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(list.append(&gItems[i]), i);
    EXPECT_EQ(list.capacity(), 24);
    list.append(&gItems[24]);
    EXPECT_EQ(list.capacity(), 48);  // (max(25, 42) & ~7) + 8
    EXPECT_EQ(list.count(), 25);
    EXPECT_EQ(list.at(24), &gItems[24]);
}

TEST(PointerList, EditsKeepOrderAndRefuseBadIndexes) {
    PointerList list;
    std::vector<int*> model;
    for (int i = 0; i < 5; ++i) {
        list.append(&gItems[i]);
        model.push_back(&gItems[i]);
    }
    EXPECT_TRUE(list.insertAt(2, &gItems[10]));
    model.insert(model.begin() + 2, &gItems[10]);
    EXPECT_TRUE(list.insertAt(list.count(), &gItems[11]));  // appends
    model.push_back(&gItems[11]);
    EXPECT_FALSE(list.insertAt(-1, &gItems[12]));
    EXPECT_FALSE(list.insertAt(list.count() + 1, &gItems[12]));
    EXPECT_EQ(list.removeAt(list.count()), nullptr);  // out of range: unchanged
    EXPECT_EQ(list.removeAt(0), &gItems[0]);
    model.erase(model.begin());
    // replaceAt hands back the pointer it displaced: after the insert and the removal of index 0
    // the list starts 1, 10, 2, so index 1 gives item 10.
    EXPECT_EQ(list.replaceAt(1, &gItems[13]), &gItems[10]);
    model[1] = &gItems[13];
    EXPECT_EQ(list.replaceAt(99, &gItems[14]), nullptr);
    ASSERT_EQ(list.count(), static_cast<int32_t>(model.size()));
    for (int32_t i = 0; i < list.count(); ++i)
        EXPECT_EQ(list.at(i), model[static_cast<size_t>(i)]);
    EXPECT_EQ(list.at(-1), nullptr);
    // A pointer stored twice: the first index.
    list.append(&gItems[13]);
    EXPECT_EQ(list.indexOf(&gItems[13]), 1);
    EXPECT_EQ(list.indexOf(&gItems[40]), -1);
}

}  // namespace
}  // namespace tuvo
