// The software pixel surface as the store of a BitmapData, and the pixel
// cache's accounting of surface memory: read back through the cache's own
// counters, across a purge and across the end of the cache.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/linux/port/ProcessorCount.h"
#include "player/base/PixelCache.h"
#include "player/image/BitmapDataCore.h"
#include "player/image/PixelBuffer.h"
#include "player/image/SoftwarePixelSurface.h"

namespace tuvo {
namespace {

// Records the sizes asked for and hands out system memory (or nothing).
class RecordingMemory final : public BitmapMemory {
public:
    explicit RecordingMemory(bool give) : give_(give) {}
    void* allocate(size_t bytes) override {
        requests.push_back(bytes);
        return give_ ? systemBitmapMemory()->allocate(bytes) : nullptr;
    }
    void release(void* block, size_t bytes) override {
        released.push_back(bytes);
        systemBitmapMemory()->release(block, bytes);
    }
    std::vector<size_t> requests, released;

private:
    bool give_;
};

TEST(SoftwarePixelSurface, SizesFormatsAndValidity) {
    struct Case {
        int32_t width, height, format;
        bool valid;
        size_t byteSize;
        size_t requested;  // 0: no memory asked for
    } cases[] = {
        {100, 50, kPixels32Alpha, true, 20000, 20000},
        {100, 50, kPixels32, true, 20000, 20000},
        // 5-5-5 surfaces get no memory here.
        {100, 50, kPixels555, false, 0, 0},
        {0, 5, kPixels32Alpha, false, 0, 0},
        {5, -1, kPixels32, false, 0, 0},
        // 46,341^2 x 4 bytes is past 2^31 - 1: refused before asking.
        {46341, 46341, kPixels32Alpha, false, 0, 0},
    };
    for (const Case& c : cases) {
        RecordingMemory memory(true);
        auto surface = SoftwarePixelSurface::construct(&memory, c.width, c.height, c.format, kSurfaceCreatable);
        ASSERT_NE(surface, nullptr);
        EXPECT_EQ(surface->isValid(), c.valid) << c.width << "x" << c.height << " format " << c.format;
        EXPECT_EQ(surface->byteSize(), c.byteSize) << c.width << "x" << c.height;
        EXPECT_EQ(memory.requests.empty() ? 0 : memory.requests[0], c.requested);
        EXPECT_FALSE(surface->isBottomUp());
        if (c.valid) {
            EXPECT_EQ(surface->rowBytes(), c.width * 4);
            // Unlocked, the pixels are not published.
            EXPECT_EQ(surface->pixels(), nullptr);
            ASSERT_TRUE(surface->lock(nullptr, 0));
            EXPECT_NE(surface->pixels(), nullptr);
            surface->unlock(0);
        }
        surface.reset();
        EXPECT_EQ(memory.released.size(), c.valid ? 1u : 0u);
    }
}

TEST(SoftwarePixelSurface, RefusedMemoryLeavesAnInvalidSurface) {
    RecordingMemory memory(false);
    auto surface = SoftwarePixelSurface::construct(&memory, 64, 64, kPixels32Alpha, 0);
    EXPECT_FALSE(surface->isValid());
    EXPECT_EQ(memory.requests, std::vector<size_t>{16384});
    // An invalid surface is counted nowhere.
    PixelCache cache;
    registerSurfaceInCache(&cache, surface.get(), kPixelCacheBitmapData);
    EXPECT_EQ(surface->cacheEntry(), nullptr);
    EXPECT_EQ(cache.totalBytes(), 0u);
}

TEST(BitmapMemoryAccounting, BitmapSurfacesAreCountedByKindAndSurviveEveryPurge) {
    PixelCache cache;
    auto* core = new BitmapDataCore();
    // Counted from the moment it has pixels, when accountIn came first.
    core->accountIn(&cache);
    ASSERT_TRUE(core->construct(30, 20, true, 0x80FF0000u));
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheBitmapData), 2400u);
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheBitmapData), 1);
    ASSERT_NE(core->surface(), nullptr);
    EXPECT_NE(core->surface()->cacheEntry(), nullptr);

    // A clone made without a cache and counted afterwards counts as a
    // clone's pixels.
    auto* clone = new BitmapDataCore();
    ASSERT_TRUE(clone->initClone(*core));
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheClonedBitmapData), 0);
    clone->accountIn(&cache);
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheClonedBitmapData), 2400u);
    EXPECT_EQ(cache.totalBytes(), 4800u);
    clone->accountIn(&cache);
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheClonedBitmapData), 1);

    // A decoded image beside them, which the purge may take.
    PixelBuffer image;
    struct Source final : PixelSource {
        using PixelSource::PixelSource;
        void restorePixels(PixelBuffer& b) override { b.allocate(PixelFormat::Argb32, 4, 4); }
    };
    image.setSource(std::make_unique<Source>(&cache, kPixelCacheImage, &image));
    image.ensurePixels();
    EXPECT_EQ(cache.totalBytes(), 4864u);

    // The release-memory path frees only what can be made again; the
    // bitmaps keep their pixels and their counts.
    EXPECT_EQ(cache.purgeOlderThan(PixelCache::kEveryTick), 64u);
    EXPECT_EQ(image.bits(), nullptr);
    EXPECT_EQ(cache.totalBytes(), 4800u);
    for (int frame = 0; frame < 2 * PixelCache::kAgeLimit; ++frame)
        cache.tick();
    EXPECT_EQ(cache.totalBytes(), 4800u);
    EXPECT_EQ(core->getPixel32(29, 19), 0x80FF0000u);
    EXPECT_EQ(clone->getPixel32(0, 0), 0x80FF0000u);

    core->dispose();
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheBitmapData), 0u);
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheBitmapData), 0);
    // New pixels of a disposed core's holder count again.
    ASSERT_TRUE(core->construct(2, 2, false, 0));
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheBitmapData), 16u);
    core->release();
    clone->release();
    EXPECT_EQ(cache.totalBytes(), 0u);
}

TEST(BitmapMemoryAccounting, ACoreOutlivesItsCache) {
    auto cache = std::make_unique<PixelCache>();
    auto* core = new BitmapDataCore();
    core->accountIn(cache.get());
    ASSERT_TRUE(core->construct(8, 8, false, 0xFF00FF00u));
    EXPECT_EQ(cache->bytesOfKind(kPixelCacheBitmapData), 256u);
    cache.reset();
    // Nothing is counted any more and nothing reaches the cache that went.
    ASSERT_TRUE(core->construct(4, 4, true, 0));
    EXPECT_EQ(core->surface()->cacheEntry(), nullptr);
    core->release();
}

// The processor count read when a cache is made decides whether a buffer
// without pixels may be purged; a locked buffer never is (its holder reads
// the published pixels).
TEST(PixelCache, PurgeRulesFollowTheProcessorCount) {
    struct Source final : PixelSource {
        using PixelSource::PixelSource;
        void restorePixels(PixelBuffer& b) override { b.allocate(PixelFormat::Argb32, 2, 2); }
    };
    for (int32_t cpus : {1, 4}) {
        setProcessorCountOverride(cpus);
        PixelCache cache;
        EXPECT_EQ(PixelCache::processorsForPurge(), cpus);
        PixelBuffer empty, held, idle;
        for (PixelBuffer* b : {&empty, &held, &idle})
            b->setSource(std::make_unique<Source>(&cache, kPixelCacheImage, b));
        held.ensurePixels();
        idle.ensurePixels();
        held.lockBits(PixelAccess::Read);
        EXPECT_EQ(empty.source()->canPurge(), cpus > 1) << cpus;
        EXPECT_FALSE(held.source()->canPurge()) << cpus;
        EXPECT_TRUE(idle.source()->canPurge()) << cpus;
        EXPECT_EQ(cache.purgeOlderThan(PixelCache::kEveryTick), 16u);
        EXPECT_NE(held.bits(), nullptr);
        held.unlockBits();
    }
    setProcessorCountOverride(0);
}

TEST(PixelCache, TheAgeLimitIsTheCachesOwn) {
    struct Source final : PixelSource {
        using PixelSource::PixelSource;
        void restorePixels(PixelBuffer& b) override { b.allocate(PixelFormat::Argb32, 2, 2); }
    };
    PixelCache cache;
    EXPECT_EQ(cache.ageLimit, 300);
    cache.ageLimit = 5;
    PixelBuffer b;
    b.setSource(std::make_unique<Source>(&cache, kPixelCacheImage, &b));
    b.ensurePixels();
    for (int frame = 0; frame < 5; ++frame)
        cache.tick();
    EXPECT_NE(b.bits(), nullptr);
    cache.tick();
    EXPECT_EQ(b.bits(), nullptr);
}

}  // namespace
}  // namespace tuvo
