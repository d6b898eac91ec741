// The player core's length-sized pointer lists: the growth rule, removal and
// search, and the 2^29-entry limit.
#include <gtest/gtest.h>

#include <cstdio>

#include "platform/linux/port/HeapPlatform.h"
#include "player/base/ResizablePointerList.h"

namespace tuvo {
namespace {

TEST(ResizablePointerList, GrowthRule) {
    const struct {
        uint32_t capacity;
        uint32_t length;
        uint32_t grown;
    } kCases[] = {
        {0, 5, 5},     // from nothing: the length asked for
        {8, 9, 16},    // 2 x 8 x (1 + 9 / 16)
        {8, 16, 32},   // 2 x 8 x (1 + 16 / 16)
        {8, 40, 48},   // 2 x 8 x (1 + 40 / 16)
        {8, 8, 8},     // fits: unchanged
        {8, 3, 8},     // shrinking never frees
        {3, 100, 102}, // 2 x 3 x (1 + 100 / 6)
    };
    for (const auto& c : kCases) {
        ResizablePointerList list(c.capacity);
        EXPECT_EQ(list.capacity(), c.capacity);
        list.resize(c.length);
        EXPECT_EQ(list.capacity(), c.grown) << c.capacity << " -> " << c.length;
        EXPECT_EQ(list.length(), c.length);
    }
}

TEST(ResizablePointerList, EntriesSurviveGrowthAndRemovalMovesTheRestDown) {
    LockedPointerList list(8);  // the player's locked list starts at capacity 8
    EXPECT_EQ(list.length(), 0u);
    int items[20];
    {
        TMutex hold(list.lock());
        for (int& item : items)
            list.append(&item);
    }
    EXPECT_EQ(list.length(), 20u);
    EXPECT_EQ(list.capacity(), 32u);  // 8 -> 16 at the 9th, 16 -> 32 at the 17th
    for (uint32_t i = 0; i < 20; ++i)
        EXPECT_EQ(list.at(i), &items[i]);
    EXPECT_EQ(list.at(20), nullptr);
    EXPECT_EQ(list.removeAt(3), &items[3]);
    EXPECT_EQ(list.at(3), &items[4]);
    EXPECT_EQ(list.length(), 19u);
    EXPECT_EQ(list.removeAt(19), nullptr);
    EXPECT_EQ(list.indexOf(&items[3]), -1);
    list.replaceAt(0, &items[5]);
    EXPECT_EQ(list.indexOf(&items[5]), 0);  // the first of two
    list.replaceAt(40, &items[0]);          // out of range: nothing stored
    EXPECT_EQ(list.indexOf(&items[0]), -1);
}

void logToStandardError(const char* text) { std::fputs(text, stderr); }

TEST(ResizablePointerListDeathTest, TwoToThe29EntriesAreTooLarge) {
    // The heap's log goes to standard error, where the death test reads it.
    setHeapLogSink(logToStandardError);
    EXPECT_DEATH({ ResizablePointerList list(1u << 29); }, "too-large");
    // From capacity 1, a length of 2^29 - 1 asks for 2 x (1 + (2^29 - 1) / 2)
    // = 2^29 entries.
    EXPECT_DEATH(
        {
            ResizablePointerList list(1);
            list.resize((1u << 29) - 1);
        },
        "too-large");
    setHeapLogSink(nullptr);
}

}  // namespace
}  // namespace tuvo
