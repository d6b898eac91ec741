// A bitmap cache's stores in the player's pixel cache: counted by kind
// while they hold memory, given up when the cache purges them (every store
// at a request to free memory, the unused ones past the age limit), never
// from another thread; a picture given up is painted whole again the next
// time it is drawn and the stage shows what a whole paint shows.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "player/base/PixelCache.h"
#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/CacheRepaintCheck.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace surface_cache_entry {
namespace {

using test::MoviePlayer;

constexpr int32_t kWidth = 200, kHeight = 150, kFactor = 4;

struct Stores {
    size_t pictureBytes, filterBytes;
    int32_t pictureEntries, filterEntries;
    size_t pictureCapacity, filterCapacity;
};

Stores storesOf(MoviePlayer& p, DisplayNode* node) {
    Stores s{};
    p.enter([&] {
        PixelCache& cache = p.player->caches().pixelCache();
        s.pictureBytes = cache.bytesOfKind(kPixelCacheBitmapCache);
        s.filterBytes = cache.bytesOfKind(kPixelCacheFilter);
        s.pictureEntries = cache.entriesOfKind(kPixelCacheBitmapCache);
        s.filterEntries = cache.entriesOfKind(kPixelCacheFilter);
        ASSERT_NE(node->bitmapCache, nullptr);
        s.pictureCapacity = node->bitmapCache->pixels.capacity() * 4;
        s.filterCapacity = node->bitmapCache->unfiltered.capacity() * 4;
    });
    return s;
}

// A cached box tree (with a blur, whose picture keeps its unfiltered copy)
// painted once.
class CachedTree {
public:
    explicit CachedTree(bool blurred) {
        p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
        p.enter([&] {
            tree = test::addCachedBoxTree(p);
            if (blurred)
                tree.top->ensureOwnExtras().filters =
                    new FilterList{test::filterOf(FilterKind::Blur, {6, 6, 2})};
        });
        canvas = std::make_unique<test::StageCanvas>(p, kWidth, kHeight, kFactor);
        canvas->paint();
    }
    MoviePlayer p;
    test::BoxTree tree{};
    std::unique_ptr<test::StageCanvas> canvas;
};

// After a change inside the tree: the frame equals a whole paint of the
// stage, and the picture was painted whole.
void expectWholeRepaintAfterAChange(CachedTree& t) {
    t.p.enter([&] {
        t.tree.a->matrix.tx += 4 * 20;
        t.tree.a->markDirty(DisplayNode::kDirty);
    });
    std::vector<uint32_t> frame = t.canvas->paint();
    t.p.enter([&] {
        PaintTarget* cache = t.tree.top->bitmapCache;
        EXPECT_FALSE(cache->pixels.empty());
        EXPECT_EQ(cache->lastRepaintArea, int64_t(cache->width) * cache->height) << "painted whole";
    });
    EXPECT_TRUE(frame == test::paintStagePixels(t.p, kWidth, kHeight, kFactor));
}

TEST(SurfaceCacheEntry, ThePicturesStoresAreCountedByKind) {
    CachedTree t(true);
    Stores s = storesOf(t.p, t.tree.top);
    EXPECT_EQ(s.pictureEntries, 1);
    EXPECT_EQ(s.filterEntries, 1);
    EXPECT_GT(s.pictureCapacity, 0u);
    EXPECT_EQ(s.pictureBytes, s.pictureCapacity);
    EXPECT_EQ(s.filterBytes, s.filterCapacity);
    // Without filters the unfiltered copy goes, and so does its count.
    t.p.enter([&] {
        delete t.tree.top->extras().filters;
        t.tree.top->ensureOwnExtras().filters = nullptr;
        t.tree.top->markDirty(DisplayNode::kDirty);
    });
    t.canvas->paint();
    s = storesOf(t.p, t.tree.top);
    EXPECT_EQ(s.filterEntries, 0);
    EXPECT_EQ(s.filterBytes, 0u);
    EXPECT_EQ(s.pictureBytes, s.pictureCapacity);
}

// The player's request to free memory takes every store; the picture comes
// back, painted whole, the next time a change draws it.
TEST(SurfaceCacheEntry, AReleaseOfCachesTakesThePictures) {
    for (bool blurred : {false, true}) {
        SCOPED_TRACE(blurred ? "blurred" : "plain");
        CachedTree t(blurred);
        t.p.enter([&] { t.p.player->caches().release(); });
        Stores s = storesOf(t.p, t.tree.top);
        EXPECT_EQ(s.pictureCapacity, 0u);
        EXPECT_EQ(s.filterCapacity, 0u);
        EXPECT_EQ(s.pictureBytes + s.filterBytes, 0u);
        EXPECT_EQ(s.pictureEntries + s.filterEntries, 0);
        expectWholeRepaintAfterAChange(t);
        s = storesOf(t.p, t.tree.top);
        EXPECT_EQ(s.pictureEntries, 1);
        EXPECT_EQ(s.pictureBytes, s.pictureCapacity);
    }
}

// The unfiltered copy alone given up: the next change inside cannot
// refilter part of the picture and paints it whole, as a whole paint does.
TEST(SurfaceCacheEntry, APictureWithoutItsUnfilteredCopyRepaintsWhole) {
    CachedTree t(true);
    t.p.enter([&] {
        PixelCache& cache = t.p.player->caches().pixelCache();
        // The picture used since the copy was: the copy is older.
        const_cast<SurfaceCacheEntry*>(t.tree.top->bitmapCache->pictureEntry())->touch();
        cache.purgeBytes(1);
    });
    Stores s = storesOf(t.p, t.tree.top);
    EXPECT_EQ(s.filterCapacity, 0u) << "the oldest store goes first";
    EXPECT_GT(s.pictureCapacity, 0u);
    EXPECT_EQ(s.filterBytes, 0u);
    expectWholeRepaintAfterAChange(t);
}

// Past the age limit a picture that was not drawn goes; one drawn every
// frame stays.
TEST(SurfaceCacheEntry, APictureNotDrawnForTheAgeLimitGoes) {
    CachedTree t(false);
    t.p.enter([&] { t.p.player->caches().pixelCache().ageLimit = 3; });
    for (int frame = 0; frame < 6; ++frame) {
        t.p.enter([&] {
            t.tree.b->matrix.ty += (frame % 2 ? 20 : -20);
            t.tree.b->markDirty(DisplayNode::kDirty);
        });
        t.canvas->paint();
        t.p.enter([&] { t.p.player->caches().pixelCache().tick(); });
    }
    EXPECT_GT(storesOf(t.p, t.tree.top).pictureCapacity, 0u) << "drawn every frame";
    for (int frame = 0; frame < 4; ++frame)
        t.p.enter([&] { t.p.player->caches().pixelCache().tick(); });
    EXPECT_EQ(storesOf(t.p, t.tree.top).pictureCapacity, 0u) << "not drawn for four ticks";
    expectWholeRepaintAfterAChange(t);
}

// A purge on another thread (a decode short of memory on a rendering
// thread) leaves the stores: the paint reads them on the display's thread.
TEST(SurfaceCacheEntry, APurgeOnAnotherThreadLeavesThePicture) {
    CachedTree t(true);
    Stores before = storesOf(t.p, t.tree.top);
    size_t freed = 1;
    PixelCache* cache = nullptr;
    t.p.enter([&] { cache = &t.p.player->caches().pixelCache(); });
    std::thread other([&] { freed = cache->purgeOlderThan(PixelCache::kEveryTick); });
    other.join();
    EXPECT_EQ(freed, 0u);
    Stores after = storesOf(t.p, t.tree.top);
    EXPECT_EQ(after.pictureCapacity, before.pictureCapacity);
    EXPECT_EQ(after.filterCapacity, before.filterCapacity);
    EXPECT_EQ(after.pictureBytes, before.pictureBytes);
}

}  // namespace
}  // namespace surface_cache_entry
}  // namespace tuvo
