// The glyph caches: lookups by key, least-recently-used eviction within the
// byte budget and the entry limit, images held elsewhere that no eviction
// may take, and the ageing of entries unused for 30 s on the player's clock.
#include <gtest/gtest.h>

#include <memory>

#include "player/text/CsmGlyphCaches.h"
#include "player/text/GlyphDataCache.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {
namespace {

constexpr uint32_t kKeyWords = 3;

struct Key {
    uint32_t words[kKeyWords];
};

Key keyOf(uint32_t n) { return Key{{n, n * 7 + 1, 0xABCD0000u ^ n}}; }

// An image whose payload costs exactly `bytes` (at least 33).
GlyphImage* imageOf(uint32_t bytes) {
    auto image = GlyphImage::create(0, uint16_t(bytes - 32), 1, 0);
    return image.release();
}

std::unique_ptr<NormalizedOutline> outlineWith(size_t elements) {
    auto outline = std::make_unique<NormalizedOutline>();
    outline->elements.resize(elements);
    return outline;
}

TEST(GlyphDataCache, RefusesZeroSizes) {
    EXPECT_EQ(GlyphDataCache::create(0, 10, GlyphDataKind::Images, 4, 3), nullptr);
    EXPECT_EQ(GlyphDataCache::create(1000, 0, GlyphDataKind::Images, 4, 3), nullptr);
    EXPECT_EQ(GlyphDataCache::create(1000, 10, GlyphDataKind::Images, 4, 0), nullptr);
}

TEST(GlyphDataCache, FindsWhatItKeepsAndCountsUses) {
    // Two buckets: chains of several keys.
    auto cache = GlyphDataCache::create(100000, 100, GlyphDataKind::Outlines, 1, kKeyWords);
    ASSERT_TRUE(cache);
    for (uint32_t n = 0; n < 20; ++n) {
        auto outline = outlineWith(n);
        outline->characterCode = n;
        EXPECT_EQ(cache->insertOutline(keyOf(n).words, std::move(outline), n), nullptr);
    }
    EXPECT_EQ(cache->entryCount(), 20u);
    uint32_t expectedBytes = 0;
    for (uint32_t n = 0; n < 20; ++n)
        expectedBytes += cache->entryBytes() + 80 + 20 * n;
    EXPECT_EQ(cache->bytesUsed(), expectedBytes);
    for (uint32_t n = 0; n < 20; ++n) {
        const NormalizedOutline* found = cache->findOutline(keyOf(n).words, GlyphDataTouch::Use, 100);
        ASSERT_NE(found, nullptr) << n;
        EXPECT_EQ(found->characterCode, n);
    }
    EXPECT_EQ(cache->findOutline(keyOf(99).words, GlyphDataTouch::Use, 100), nullptr);
    EXPECT_EQ(cache->hits(), 20u);
    EXPECT_EQ(cache->misses(), 1u);
    // A peek counts nothing.
    EXPECT_NE(cache->findOutline(keyOf(3).words, GlyphDataTouch::Peek, 200), nullptr);
    EXPECT_EQ(cache->findOutline(keyOf(98).words, GlyphDataTouch::Peek, 200), nullptr);
    EXPECT_EQ(cache->hits(), 20u);
    EXPECT_EQ(cache->misses(), 1u);
}

TEST(GlyphDataCache, TheBudgetEvictsTheLeastRecentlyUsed) {
    auto cache = GlyphDataCache::create(3 * (48 + 12) + 3 * 100, 100, GlyphDataKind::Images, 4, kKeyWords);
    ASSERT_TRUE(cache);
    for (uint32_t n = 0; n < 3; ++n)
        ASSERT_TRUE(cache->insertImage(keyOf(n).words, imageOf(100), n));
    // Using 0 makes 1 the oldest; a peek at 1 does not save it.
    cache->findImage(keyOf(0).words, GlyphDataTouch::Use, 10);
    cache->findImage(keyOf(1).words, GlyphDataTouch::Peek, 11);
    ASSERT_TRUE(cache->insertImage(keyOf(3).words, imageOf(100), 12));
    EXPECT_EQ(cache->entryCount(), 3u);
    EXPECT_EQ(cache->findImage(keyOf(1).words, GlyphDataTouch::Peek, 0), nullptr);
    for (uint32_t n : {0u, 2u, 3u})
        EXPECT_NE(cache->findImage(keyOf(n).words, GlyphDataTouch::Peek, 0), nullptr) << n;
    EXPECT_LE(cache->bytesUsed(), cache->capacity());

    // An image larger than the whole budget is refused; its owner keeps it.
    GlyphImage* huge = imageOf(cache->capacity() + 1);
    EXPECT_FALSE(cache->insertImage(keyOf(9).words, huge, 13));
    EXPECT_EQ(huge->references, 0);
    EXPECT_EQ(cache->entryCount(), 3u);
    delete huge;
}

TEST(GlyphDataCache, TheEntryLimitEvictsOnePerInsert) {
    auto cache = GlyphDataCache::create(1000000, 2, GlyphDataKind::Outlines, 4, kKeyWords);
    for (uint32_t n = 0; n < 5; ++n)
        cache->insertOutline(keyOf(n).words, outlineWith(1), n);
    EXPECT_EQ(cache->entryCount(), 2u);
    EXPECT_NE(cache->findOutline(keyOf(3).words, GlyphDataTouch::Peek, 0), nullptr);
    EXPECT_NE(cache->findOutline(keyOf(4).words, GlyphDataTouch::Peek, 0), nullptr);
}

TEST(GlyphDataCache, HeldImagesSurviveAndStopEviction) {
    auto cache = GlyphDataCache::create(4 * (48 + 12) + 4 * 100, 100, GlyphDataKind::Images, 4, kKeyWords);
    GlyphImage* held = imageOf(100);
    held->references = 1;  // a glyph list draws it
    ASSERT_TRUE(cache->insertImage(keyOf(0).words, held, 1));
    EXPECT_EQ(held->references, 2);
    ASSERT_TRUE(cache->insertImage(keyOf(1).words, imageOf(100), 2));
    ASSERT_TRUE(cache->insertImage(keyOf(2).words, imageOf(100), 3));

    // Ageing everything stops at the oldest entry, the held image: the free
    // ones after it stay too.
    cache->age(100);
    EXPECT_EQ(cache->entryCount(), 3u);
    // So does the budget.
    ASSERT_TRUE(cache->insertImage(keyOf(3).words, imageOf(100), 4));
    ASSERT_TRUE(cache->insertImage(keyOf(4).words, imageOf(100), 5));
    EXPECT_EQ(cache->entryCount(), 5u);
    EXPECT_GT(cache->bytesUsed(), cache->capacity());

    // Once the list lets go, ageing takes everything older than the stamp.
    releaseGlyphImage(held);
    EXPECT_EQ(held->references, 1);
    cache->age(3);
    EXPECT_EQ(cache->entryCount(), 2u);
    EXPECT_NE(cache->findImage(keyOf(4).words, GlyphDataTouch::Peek, 0), nullptr);
    // A stamp older than every entry ages nothing.
    cache->age(2);
    EXPECT_EQ(cache->entryCount(), 2u);
}

TEST(CsmGlyphCaches, EntriesGoThirtySecondsAfterTheirLastUse) {
    CsmGlyphCaches caches;
    caches.ageForFrame(1000);
    uint32_t key[CsmGlyphCaches::kImageKeyWords] = {1, 2, 3};
    {
        std::lock_guard<std::mutex> hold(caches.lock());
        ASSERT_TRUE(caches.images().insertImage(key, imageOf(64), caches.clock));
    }
    // (frame clock, still cached)
    const struct {
        double now;
        bool kept;
    } frames[] = {{1000, true}, {20000, true}, {30999, true}, {31000, false}};
    for (const auto& frame : frames) {
        caches.ageForFrame(frame.now);
        std::lock_guard<std::mutex> hold(caches.lock());
        EXPECT_EQ(caches.images().findImage(key, GlyphDataTouch::Peek, 0) != nullptr, frame.kept) << frame.now;
    }
}

TEST(CsmGlyphCaches, AUseRenewsAnEntry) {
    CsmGlyphCaches caches;
    caches.ageForFrame(1000);
    uint32_t key[CsmGlyphCaches::kOutlineKeyWords] = {7, 8, 9};
    caches.outlines().insertOutline(key, outlineWith(2), caches.clock);
    caches.ageForFrame(25000);
    EXPECT_NE(caches.outlines().findOutline(key, GlyphDataTouch::Use, caches.clock), nullptr);
    caches.ageForFrame(50000);
    EXPECT_NE(caches.outlines().findOutline(key, GlyphDataTouch::Peek, 0), nullptr);
    caches.ageForFrame(55000);
    EXPECT_EQ(caches.outlines().findOutline(key, GlyphDataTouch::Peek, 0), nullptr);
}

}  // namespace
}  // namespace tuvo
