// The sampler's open-addressing maps: growth before the insert that would
// fill three quarters of the slots, tombstones reused on a key's own probe
// path, shrinking, and stack keys compared by their entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/telemetry/TlmHashMaps.h"

namespace tuvo {
namespace {

// Keys as method identities are: aligned addresses.
uint64_t key(uint64_t i) { return 0x10000 + i * 16; }

TEST(TlmWordMap, AnInsertAtThreeQuartersGrowsTheMapFirst) {
    TlmWordMap map;
    map.preset(16);
    for (uint64_t i = 0; i < 12; ++i)
        map.set(key(i), int32_t(i + 1));
    EXPECT_EQ(map.slotCount(), 16u);
    EXPECT_EQ(map.occupied(), 12u);
    map.set(key(12), 13);
    EXPECT_EQ(map.slotCount(), 32u);
    for (uint64_t i = 0; i <= 12; ++i)
        EXPECT_EQ(map.find(key(i), 0), int32_t(i + 1)) << i;
    EXPECT_EQ(map.find(key(99), -7), -7);
    // An update does not grow it.
    map.set(key(3), 40);
    EXPECT_EQ(map.find(key(3), 0), 40);
    EXPECT_EQ(map.size(), 13u);
}

TEST(TlmPointerMap, ARemovedKeyInsertedAgainReusesItsTombstone) {
    TlmPointerMap map;
    map.preset(1024);
    std::vector<int> objects(50);
    for (int& o : objects)
        map.set(&o, reinterpret_cast<uintptr_t>(&o));
    ASSERT_TRUE(map.remove(&objects[7]));
    EXPECT_FALSE(map.contains(&objects[7]));
    EXPECT_EQ(map.tombstones(), 1u);
    uint32_t occupied = map.occupied();
    map.set(&objects[7], 5);
    EXPECT_EQ(map.tombstones(), 0u);
    EXPECT_EQ(map.occupied(), occupied);
    EXPECT_EQ(map.find(&objects[7], 0), 5u);
    EXPECT_FALSE(map.remove(&objects[0] + 1000));
}

TEST(TlmPointerMap, RemovingMostEntriesShrinksTheMapWhenAsked) {
    TlmPointerMap map;
    std::vector<int> objects(40);
    for (int& o : objects)
        map.set(&o, 1);
    EXPECT_EQ(map.slotCount(), 64u);
    // Without asking nothing shrinks, tombstones or not.
    for (size_t i = 0; i < 30; ++i)
        map.remove(&objects[i]);
    EXPECT_EQ(map.slotCount(), 64u);
    EXPECT_EQ(map.tombstones(), 30u);
    // Asked, fewer than a fifth in use halves it (9 of 64, then 6 of 32).
    for (size_t i = 30; i < 36; ++i)
        map.removeAndShrink(&objects[i]);
    EXPECT_EQ(map.slotCount(), 16u);
    EXPECT_EQ(map.size(), 4u);
    for (size_t i = 36; i < 40; ++i)
        EXPECT_TRUE(map.contains(&objects[i]));
}

TEST(TlmStackMap, StacksWithTheSameEntriesInAnotherOrderAreDifferentKeys) {
    TlmStackMap map;
    map.preset(1024);
    // Equal length and sum: the same hash.
    const uint32_t a[] = {3, 1, 2, 3};
    const uint32_t b[] = {3, 3, 2, 1};
    const uint32_t aAgain[] = {3, 1, 2, 3};
    const uint32_t shorter[] = {2, 1, 2};
    map.set(a, 1);
    map.set(b, 2);
    map.set(shorter, 3);
    EXPECT_EQ(map.size(), 3u);
    EXPECT_EQ(map.find(aAgain, 0), 1);
    EXPECT_EQ(map.find(b, 0), 2);
    EXPECT_EQ(map.find(shorter, 0), 3);
    const uint32_t none[] = {3, 2, 1, 3};
    EXPECT_EQ(map.find(none, 0), 0);
}

}  // namespace
}  // namespace tuvo
