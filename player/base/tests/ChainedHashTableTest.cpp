// The chained hash table: growth at half load, replacement and release of
// entries, string keys with and without case.
#include <gtest/gtest.h>

#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/ChainedHashTable.h"

namespace tuvo {
namespace {

TEST(ChainedHashTable, GrowsAtHalfLoad) {
    // Growth comes when the count reaches half the buckets, rounded down: 15 / 2 = 7, so six
    // inserts leave 15 buckets and the seventh makes 30.
    const struct {
        uint32_t buckets;
        uint32_t growsAt;  // the insert that doubles the buckets
    } kCases[] = {{16, 8}, {15, 7}, {2, 1}};
    for (const auto& c : kCases) {
        ChainedHashTable t(c.buckets);
        for (uint32_t i = 1; i < c.growsAt; ++i)
            ASSERT_TRUE(t.insert(i * 7919, i));
        EXPECT_EQ(t.bucketCount(), c.buckets);
        // This key must differ from those in the loop, since replacing an entry would not raise
        // the count.
        ASSERT_TRUE(t.insert(0xABCDEF, 1));
        EXPECT_EQ(t.bucketCount(), c.buckets * 2) << c.buckets;
        // Doubling changes which bucket a key belongs to, so the earlier entries must still be
        // found.
        for (uint32_t i = 1; i < c.growsAt; ++i) {
            uintptr_t v = 0;
            EXPECT_TRUE(t.lookup(i * 7919, &v));
            EXPECT_EQ(v, i);
        }
    }
    // Two doublings: the 8th insert takes 16 buckets to 32, and the 16th, at half of 32, takes
    // them to 64.
    ChainedHashTable t(16);
    for (uint32_t i = 0; i < 16; ++i)
        t.insert(i, i);
    EXPECT_EQ(t.bucketCount(), 64u);
}

TEST(ChainedHashTable, ZeroBucketsRefuse) {
    ChainedHashTable t(0);
    uintptr_t v;
    EXPECT_FALSE(t.insert(1, 2));
    EXPECT_FALSE(t.lookup(1, &v));
}

// Replacing keeps the count and releases the old pair; removeAll keeps the
// buckets.
class CountingTable : public ChainedHashTable {
public:
    CountingTable() : ChainedHashTable(16) {}
    // Entries are released here because a virtual call from the base destructor would no longer
    // reach this class's releaseEntry.
    ~CountingTable() override { destroyEntries(); }
    int released = 0;
    uintptr_t lastValue = 0;

protected:
    void releaseEntry(uintptr_t, uintptr_t value) override {
        ++released;
        lastValue = value;
    }
};

TEST(ChainedHashTable, ReplaceReleasesTheOldPair) {
    CountingTable t;
    t.insert(5, 50);
    t.insert(5, 51);
    EXPECT_EQ(t.count(), 1u);
    EXPECT_EQ(t.released, 1);
    EXPECT_EQ(t.lastValue, 50u);
    EXPECT_TRUE(t.remove(5));
    EXPECT_FALSE(t.remove(5));
    t.insert(1, 1);
    t.insert(2, 2);
    t.removeAll();
    EXPECT_EQ(t.count(), 0u);
    EXPECT_EQ(t.bucketCount(), 16u);
    EXPECT_FALSE(t.lookup(1, nullptr));
}

TEST(ChainedHashTable, StringKeys) {
    // Spellings that count as equal must hash alike, or a lookup would search the wrong chain.
    EXPECT_EQ(hashStringNoCase("abc"), hashStringNoCase("ABC"));
    EXPECT_EQ(hashStringNoCase(""), 0u);
    StringKeyedHashTable noCase(15, StringKeyedHashTable::kOwnsKeys);
    // With kOwnsKeys the table frees its keys, so each one is a heap copy.
    noCase.insert(copyCString("Content-Type"), 1);
    noCase.insert(copyCString("CONTENT-TYPE"), 2);  // the old key is freed
    uintptr_t v = 0;
    EXPECT_EQ(noCase.count(), 1u);
    EXPECT_TRUE(noCase.lookup("content-type", &v));
    EXPECT_EQ(v, 2u);
    StringKeyedHashTable exact(15, StringKeyedHashTable::kCaseSensitive);
    // Literals can be keys here because kOwnsKeys is not set.
    exact.insert("Key", 1);
    EXPECT_FALSE(exact.lookup("key", &v));
    EXPECT_TRUE(exact.lookup("Key", &v));
    int seen = 0;
    // The callback is captureless, so the counter travels through the user pointer.
    noCase.forEachEntry([](uintptr_t, uintptr_t, void* user) { ++*static_cast<int*>(user); }, &seen);
    EXPECT_EQ(seen, 1);
}

}  // namespace
}  // namespace tuvo
