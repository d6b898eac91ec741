#include "player/image/PixelBuffer.h"
#include "player/render/raster/CoverageResolve.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace tuvo {
namespace {

TEST(PixelBuffer, RowBytesByFormat) {
    struct Case {
        int32_t format, width;
        int64_t rowBytes;
        int32_t bits;
    };
    const Case cases[] = {
        {PixelFormat::Indexed1, 1, 4, 1},   {PixelFormat::Indexed1, 33, 8, 1}, {PixelFormat::Indexed2, 17, 8, 2},
        {PixelFormat::Indexed4, 9, 8, 4},   {PixelFormat::Indexed8, 5, 8, 8},  {PixelFormat::Rgb555, 3, 8, 16},
        {PixelFormat::Argb32, 3, 12, 32},   {PixelFormat::VideoFrame, 2, 8, 32}, {7, 10, 0, 0},
        {PixelFormat::Argb32, INT32_MAX, int64_t(INT32_MAX) * 4, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowBytesFor(c.format, c.width), c.rowBytes) << c.format << " " << c.width;
        EXPECT_EQ(bitsPerPixel(c.format), c.bits) << c.format;
    }
}

TEST(PixelBuffer, ReadsClampToTheEdges) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(PixelFormat::Argb32, 4, 3));
    {
        PixelLock lock(b, PixelAccess::Write);
        auto* p = reinterpret_cast<uint32_t*>(b.published());
        for (int i = 0; i < 12; ++i)
            p[i] = 0x10000000u * uint32_t(i) | uint32_t(i);
    }
    EXPECT_EQ(b.readPixel(-5, -5), expandedPixelOf(0));
    EXPECT_EQ(b.readPixel(7, 3), expandedPixelOf(0xB000000Bu));
    EXPECT_EQ(b.readPixel(1, 1).alpha, 0x50);
}

TEST(PixelBuffer, Rgb555ExpandsEachFieldAndIsOpaque) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(PixelFormat::Rgb555, 1, 1));
    {
        PixelLock lock(b, PixelAccess::Write);
        uint16_t v = uint16_t(12 << 10 | 31 << 5 | 0);
        std::memcpy(b.published(), &v, 2);
    }
    ExpandedPixel p = b.readPixel(0, 0);
    EXPECT_EQ(p.red, 103);
    EXPECT_EQ(p.green, 255);
    EXPECT_EQ(p.blue, 0);
    EXPECT_EQ(p.alpha, 255);
}

TEST(PixelBuffer, EmptyAndOversizedAllocationsHaveNoPixels) {
    PixelBuffer b;
    EXPECT_FALSE(b.allocate(PixelFormat::Argb32, 0, 10));
    EXPECT_EQ(b.readPixel(0, 0), (ExpandedPixel{0, 0, 0, 255}));
    // 2^31 bytes: one more than 31 bits hold.
    EXPECT_FALSE(b.allocate(PixelFormat::Argb32, 32768, 16384));
    EXPECT_EQ(b.bits(), nullptr);
}

TEST(PixelBuffer, AllocationWithAVisibleSizeKeepsTheWholeStorage) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocateWithSize(PixelFormat::Argb32, 32, 32, 20, 18));
    EXPECT_EQ(b.width(), 20);
    EXPECT_EQ(b.height(), 18);
    EXPECT_EQ(b.rowBytes(), 128);
    // The storage past the visible edges is there to be written.
    PixelLock lock(b, PixelAccess::Write);
    auto* words = reinterpret_cast<uint32_t*>(b.published());
    words[31 * 32 + 31] = 0xff00ff00u;
    words[17 * 32 + 19] = 0xff0000ffu;
    // Reads clamp to the visible size, not the storage.
    EXPECT_EQ(b.readPixel(40, 40), (ExpandedPixel{255, 0, 0, 255}));

    PixelBuffer refused;
    EXPECT_FALSE(refused.allocateWithSize(PixelFormat::Argb32, 16, 16, 17, 16));
    EXPECT_FALSE(refused.allocateWithSize(PixelFormat::Argb32, 16, 16, 0, 16));
    EXPECT_EQ(refused.bits(), nullptr);
}

TEST(PixelBuffer, PaletteAlphaDecidesHasAlpha) {
    uint32_t palette[PixelBuffer::kPaletteWords] = {2, 0xFF102030u, 0xFF405060u};
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(PixelFormat::Indexed2, 5, 1, palette));
    EXPECT_FALSE(b.hasAlpha());
    {
        PixelLock lock(b, PixelAccess::Write);
        b.published()[0] = 0x10;  // pixel 1 is index 1
    }
    EXPECT_EQ(b.readPixel(1, 0), expandedPixelOf(0xFF405060u));
    EXPECT_EQ(b.readPixel(0, 0), expandedPixelOf(0xFF102030u));
    palette[2] = 0;
    ASSERT_TRUE(b.allocate(PixelFormat::Indexed8, 5, 1, palette));
    EXPECT_TRUE(b.hasAlpha());
}

TEST(PixelBuffer, EachFormatReadsThroughItsOwnProcedure) {
    // Palette colour i is 0xFF0000ii: the read names the index it found.
    uint32_t palette[PixelBuffer::kPaletteWords] = {256};
    for (uint32_t i = 0; i < 256; ++i)
        palette[i + 1] = 0xFF000000u | i;
    struct Case {
        int32_t format;
        ReadPixelProc proc;
        uint8_t firstBytes[2];  // the start of row 0
        int32_t x;
        uint16_t index;  // blue channel read at (x, 0)
    };
    const Case cases[] = {
        // 1 bit: pixel 6 is bit 1 of byte 0.
        {PixelFormat::Indexed1, PixelBuffer::readPixelIndexed1, {0x02, 0}, 6, 1},
        {PixelFormat::Indexed1, PixelBuffer::readPixelIndexed1, {0x02, 0}, 7, 0},
        // 2 bits: pixel 1 is bits 4-5 of byte 0, pixel 5 bits 4-5 of byte 1.
        {PixelFormat::Indexed2, PixelBuffer::readPixelIndexed2, {0x20, 0x30}, 1, 2},
        {PixelFormat::Indexed2, PixelBuffer::readPixelIndexed2, {0x20, 0x30}, 5, 3},
        // 4 bits: even pixels the high nibble, odd ones the low.
        {PixelFormat::Indexed4, PixelBuffer::readPixelIndexed4, {0xA5, 0}, 0, 10},
        {PixelFormat::Indexed4, PixelBuffer::readPixelIndexed4, {0xA5, 0}, 1, 5},
        {PixelFormat::Indexed8, PixelBuffer::readPixelIndexed8, {7, 200}, 1, 200},
        // Past the right edge: the last column.
        {PixelFormat::Indexed8, PixelBuffer::readPixelIndexed8, {7, 200}, 99, 0},
    };
    for (const Case& c : cases) {
        PixelBuffer b;
        ASSERT_TRUE(b.allocate(c.format, 8, 2, palette));
        EXPECT_EQ(b.readProc(), c.proc) << c.format;
        {
            PixelLock lock(b, PixelAccess::Write);
            std::memcpy(b.published(), c.firstBytes, 2);
        }
        EXPECT_EQ(b.readPixel(c.x, 0), expandedPixelOf(0xFF000000u | c.index)) << c.format << " x " << c.x;
    }

    // Without a palette an index reads 0 in every channel.
    PixelBuffer bare;
    ASSERT_TRUE(bare.allocate(PixelFormat::Indexed8, 4, 4));
    EXPECT_EQ(bare.readPixel(1, 1), ExpandedPixel{});
    // A new shape picks the procedure again.
    ASSERT_TRUE(bare.allocate(PixelFormat::Rgb555, 4, 4));
    EXPECT_EQ(bare.readProc(), PixelBuffer::readPixelRgb555);
    ASSERT_TRUE(bare.allocate(PixelFormat::Argb32, 4, 4));
    EXPECT_EQ(bare.readProc(), PixelBuffer::readPixelArgb32);
    EXPECT_FALSE(bare.allocate(PixelFormat::Argb32, 4, 0));
    EXPECT_EQ(bare.readProc(), PixelBuffer::readPixelEmpty);
    // A video frame's buffer reads its frame; without one it answers 0.
    ASSERT_TRUE(bare.allocate(PixelFormat::VideoFrame, 4, 4));
    EXPECT_EQ(bare.readProc(), PixelBuffer::readPixelVideo);
    EXPECT_EQ(bare.readPixel(0, 0), ExpandedPixel{});
}

TEST(PixelBuffer, ReadPixelsGoToLinearLightAndBack) {
    // sRGB 128 is 21.6 % of full light (55 of 255), 255 stays 255; a pixel
    // of alpha 0 stays as it is.
    struct Case {
        ExpandedPixel in, linear;
    };
    const Case cases[] = {
        {{128, 255, 0, 255}, {55, 255, 0, 255}},
        // Premultiplied: half alpha, colour 64 is 128 of the alpha's range.
        {{64, 0, 128, 128}, {27, 0, 128, 128}},
        {{7, 9, 11, 0}, {7, 9, 11, 0}},
    };
    for (const Case& c : cases) {
        ExpandedPixel linear = srgbToLinear(c.in);
        EXPECT_EQ(linear, c.linear) << c.in.blue << " " << c.in.alpha;
        // Four samples of the same pixel (shift 2) come back to it.
        const uint32_t sum[4] = {4u * linear.blue, 4u * linear.green, 4u * linear.red, 4u * linear.alpha};
        ExpandedPixel back = linearToSrgb(sum, 2);
        EXPECT_EQ(back.alpha, c.in.alpha);
        if (c.in.alpha) {
            EXPECT_NEAR(back.blue, c.in.blue, 1);
            EXPECT_NEAR(back.red, c.in.red, 1);
        }
    }
}

// Restores 2 x 2 pixels, failing the first `failures` times.
class CountingSource : public PixelSource {
public:
    CountingSource(PixelCache* cache, PixelBuffer* buffer) : PixelSource(cache, kPixelCacheImage, buffer) {}
    int restores = 0, failures = 0;

protected:
    void restorePixels(PixelBuffer& b) override {
        ++restores;
        if (restores > failures)
            b.allocate(PixelFormat::Argb32, 2, 2);
        // A read inside the decode does not restore again.
        b.readPixel(0, 0);
    }
};

TEST(PixelBuffer, LockRestoresPixelsThroughTheSourceAndRetriesOnceAfterAPurge) {
    PixelCache cache;
    PixelBuffer other;
    auto otherSource = std::make_unique<CountingSource>(&cache, &other);
    other.setSource(std::move(otherSource));
    other.ensurePixels();
    EXPECT_EQ(cache.totalBytes(), 16u);

    PixelBuffer b;
    auto owned = std::make_unique<CountingSource>(&cache, &b);
    CountingSource* source = owned.get();
    source->failures = 1;
    b.setSource(std::move(owned));
    // Its size is known (a header was read): a failed restore makes room
    // for that many bytes before it tries again.
    b.describe(PixelFormat::Argb32, 2, 2);
    EXPECT_TRUE(b.hasDeferredSource());
    b.lockBits(PixelAccess::Read);
    EXPECT_NE(b.published(), nullptr);
    EXPECT_EQ(source->restores, 2);
    // The failed first restore made room: the other buffer's pixels went.
    EXPECT_EQ(other.bits(), nullptr);
    EXPECT_EQ(cache.totalBytes(), 16u);
    b.unlockBits();
    EXPECT_EQ(b.published(), nullptr);
    b.releasePixels();
    EXPECT_EQ(cache.totalBytes(), 0u);
    EXPECT_TRUE(b.hasDeferredSource());
    EXPECT_EQ(b.readPixel(0, 0), ExpandedPixel{});
    EXPECT_EQ(source->restores, 3);
}

// A buffer that keeps its pixels and lets their source go (a bitmap
// definition's pixels, shared, when its movie goes) takes them out of the
// cache's counts.
TEST(PixelCache, ASourceLetGoWhileLinkedLeavesTheCounts) {
    PixelCache cache;
    PixelBuffer kept, other;
    kept.setSource(std::make_unique<CountingSource>(&cache, &kept));
    kept.ensurePixels();
    other.setSource(std::make_unique<CountingSource>(&cache, &other));
    other.ensurePixels();
    EXPECT_EQ(cache.totalBytes(), 32u);
    kept.setSource(nullptr);
    EXPECT_NE(kept.bits(), nullptr);
    EXPECT_EQ(cache.totalBytes(), 16u);
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheImage), 16u);
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheImage), 1);
}

TEST(PixelCache, PixelsUnusedForTheAgeLimitGoAndComeBackOnTheNextUse) {
    PixelCache cache;
    PixelBuffer drawn, idle, locked;
    for (PixelBuffer* b : {&drawn, &idle, &locked}) {
        b->setSource(std::make_unique<CountingSource>(&cache, b));
        b->ensurePixels();
    }
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheImage), 3);
    EXPECT_EQ(cache.bytesOfKind(kPixelCacheImage), 48u);
    locked.lockBits(PixelAccess::Read);
    for (int frame = 1; frame <= PixelCache::kAgeLimit; ++frame) {
        cache.tick();
        drawn.noteUsed();
    }
    // 300 ticks after its stamp an entry is still there; one more and it
    // is purged, unless it is locked.
    EXPECT_NE(idle.bits(), nullptr);
    cache.tick();
    drawn.noteUsed();
    EXPECT_EQ(idle.bits(), nullptr);
    EXPECT_NE(locked.bits(), nullptr);
    EXPECT_NE(drawn.bits(), nullptr);
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheImage), 2);
    // The next use decodes again, as the newest entry.
    EXPECT_EQ(idle.readPixel(0, 0), ExpandedPixel{});
    EXPECT_NE(idle.bits(), nullptr);
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheImage), 3);
    // Inserting a linked entry again moves it, counting it once.
    idle.source()->attach();
    EXPECT_EQ(cache.entriesOfKind(kPixelCacheImage), 3);
    // A request to free memory takes every purgeable entry, also those used
    // this frame; the locked one stays.
    EXPECT_EQ(cache.purgeOlderThan(PixelCache::kEveryTick), 32u);
    EXPECT_EQ(drawn.bits(), nullptr);
    EXPECT_EQ(idle.bits(), nullptr);
    EXPECT_NE(locked.bits(), nullptr);
    EXPECT_EQ(cache.totalBytes(), 16u);
    locked.unlockBits();
}

// Each level is the mean of four pixels of the level above, per channel,
// rounded down; 8-bit and 16-bit buffers reduce through their colours.
// Premultiplied words from a fixed seed: every colour byte at most its
// alpha.
std::vector<uint32_t> randomPremultiplied(size_t count, uint32_t seed) {
    std::vector<uint32_t> words(count);
    for (uint32_t& w : words) {
        seed = seed * 1664525u + 1013904223u;
        uint32_t a = seed >> 24;
        auto channel = [&](int shift) { return a ? ((seed >> shift) & 0xff) % (a + 1) : 0; };
        w = a << 24 | channel(16) << 16 | channel(8) << 8 | channel(0);
    }
    return words;
}

TEST(PixelBuffer, ASurfaceBackedBufferNeitherOwnsNorCountsLocksOnItsPixels) {
    std::vector<uint32_t> memory(6 * 4, 0x80402010u);
    auto* pixels = reinterpret_cast<uint8_t*>(memory.data());
    {
        PixelBuffer view;
        view.attachSurface(pixels, PixelFormat::Argb32, 6, 4, 24, true);
        EXPECT_TRUE(view.surfaceBacked());
        EXPECT_TRUE(view.hasAlpha());
        EXPECT_EQ(view.published(), pixels);
        view.lockBits(PixelAccess::Write);
        view.unlockBits();
        view.unlockBits();
        EXPECT_EQ(view.published(), pixels);
        view.releasePixels();
        EXPECT_EQ(view.bits(), pixels);
        EXPECT_EQ(view.readPixel(5, 3), expandedPixelOf(0x80402010u));
        // Made to own pixels again, it counts locks as any buffer.
        PixelBuffer other;
        EXPECT_FALSE(other.takePixelsFrom(view));
        ASSERT_TRUE(view.allocate(PixelFormat::Argb32, 2, 2));
        EXPECT_FALSE(view.surfaceBacked());
        EXPECT_EQ(view.published(), nullptr);
    }
    // The memory was never freed by the buffers.
    EXPECT_EQ(memory[0], 0x80402010u);
    PixelBuffer empty;
    empty.attachSurface(nullptr, PixelFormat::Argb32, 4, 4, 16, true);
    EXPECT_EQ(empty.bits(), nullptr);
    EXPECT_FALSE(empty.hasAlpha());
}

TEST(MipLevels, ARebuiltRectangleGivesTheLevelsOfTheWholeChangedImage) {
    // 64 x 40 halves to 32 x 20, 16 x 10, 8 x 5.
    constexpr int32_t kWidth = 64, kHeight = 40;
    std::vector<uint32_t> memory = randomPremultiplied(size_t(kWidth) * kHeight, 7);
    auto* pixels = reinterpret_cast<uint8_t*>(memory.data());
    PixelBuffer top;
    top.attachSurface(pixels, PixelFormat::Argb32, kWidth, kHeight, kWidth * 4, true);
    EXPECT_EQ(top.nextMipLevel(), nullptr);
    top.noMipLevels = false;
    // Every level is made before the pixels change.
    RasterBitmap* made = top.nextMipLevel();
    while (made)
        made = made->nextMipLevel();
    // Changes whose edges fall on odd and even columns and rows, one of a
    // single pixel, each followed by the update of its rectangle.
    const SRECT changes[] = {{5, 19, 7, 30}, {33, 34, 0, 1}, {62, 64, 38, 40}, {0, 64, 11, 12}};
    uint32_t seed = 100;
    for (const SRECT& r : changes) {
        std::vector<uint32_t> fresh = randomPremultiplied(size_t(r.xmax - r.xmin) * size_t(r.ymax - r.ymin), ++seed);
        size_t i = 0;
        for (int32_t y = r.ymin; y < r.ymax; ++y)
            for (int32_t x = r.xmin; x < r.xmax; ++x)
                memory[size_t(y) * kWidth + size_t(x)] = fresh[i++];
        top.updateMipLevels(r);
    }
    // Levels made afresh over the changed pixels.
    PixelBuffer reference;
    reference.attachSurface(pixels, PixelFormat::Argb32, kWidth, kHeight, kWidth * 4, true);
    reference.noMipLevels = false;
    int levels = 0;
    auto* level = static_cast<PixelBuffer*>(top.nextMipLevel());
    auto* expected = static_cast<PixelBuffer*>(reference.nextMipLevel());
    for (; level && expected; level = level->mipLevel(), expected = static_cast<PixelBuffer*>(expected->nextMipLevel())) {
        ++levels;
        ASSERT_EQ(level->width(), expected->width());
        ASSERT_EQ(level->height(), expected->height());
        for (int32_t y = 0; y < level->height(); ++y)
            for (int32_t x = 0; x < level->width(); ++x)
                ASSERT_EQ(reinterpret_cast<const uint32_t*>(level->rowAt(y))[x],
                          reinterpret_cast<const uint32_t*>(expected->rowAt(y))[x])
                    << "level " << levels << " at " << x << ", " << y;
    }
    EXPECT_EQ(levels, 3);
    EXPECT_EQ(level, nullptr);
    EXPECT_EQ(expected, nullptr);
}

TEST(MipLevels, HalveUntilASideIsOddAndReadThroughTheTop) {
    PixelCache cache;
    PixelBuffer top;
    top.setSource(std::make_unique<CountingSource>(&cache, &top));
    ASSERT_TRUE(top.allocate(PixelFormat::Argb32, 8, 4));
    std::vector<uint32_t> words(32);
    for (size_t i = 0; i < words.size(); ++i)
        words[i] = uint32_t(i * 8) << 24 | uint32_t(i * 7) << 16 | uint32_t(i * 5) << 8 | uint32_t(i * 3);
    std::memcpy(top.bits(), words.data(), words.size() * 4);
    auto mean = [&](const std::vector<uint32_t>& from, int32_t width, int32_t x, int32_t y) {
        uint32_t out = 0;
        for (int shift = 0; shift < 32; shift += 8) {
            uint32_t sum = 0;
            for (int32_t dy = 0; dy < 2; ++dy)
                for (int32_t dx = 0; dx < 2; ++dx)
                    sum += (from[size_t(2 * y + dy) * size_t(width) + size_t(2 * x + dx)] >> shift) & 0xff;
            out |= (sum / 4) << shift;
        }
        return out;
    };
    top.lockBits(PixelAccess::Read);
    auto* level = static_cast<PixelBuffer*>(top.nextMipLevel());
    ASSERT_NE(level, nullptr);
    EXPECT_EQ(level->width(), 4);
    EXPECT_EQ(level->height(), 2);
    std::vector<uint32_t> half(8);
    for (int32_t y = 0; y < 2; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            half[size_t(y) * 4 + size_t(x)] = mean(words, 8, x, y);
            EXPECT_EQ(reinterpret_cast<const uint32_t*>(level->rowAt(y))[x], half[size_t(y) * 4 + size_t(x)]);
        }
    auto* quarter = static_cast<PixelBuffer*>(level->nextMipLevel());
    ASSERT_NE(quarter, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(quarter->rowAt(0))[1], mean(half, 4, 1, 0));
    // 2 x 1: no level below an odd side.
    EXPECT_EQ(quarter->nextMipLevel(), nullptr);
    // Levels are not purged while the top is locked, and come back after.
    EXPECT_EQ(cache.purgeOlderThan(PixelCache::kEveryTick), 0u);
    top.unlockBits();
    cache.purgeOlderThan(PixelCache::kEveryTick);
    EXPECT_EQ(level->bits(), nullptr);
    EXPECT_EQ(top.nextMipLevel(), level);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(level->rowAt(1))[3], half[7]);

    // An 8-bit buffer reduces through its palette, a 16-bit one through its
    // widened channels.
    uint32_t palette[PixelBuffer::kPaletteWords] = {2, 0xFF000010u, 0x80402000u};
    PixelBuffer indexed;
    ASSERT_TRUE(indexed.allocate(PixelFormat::Indexed8, 2, 2, palette));
    indexed.bits()[0] = 1;
    auto* reduced = static_cast<PixelBuffer*>(indexed.nextMipLevel());
    ASSERT_NE(reduced, nullptr);
    EXPECT_EQ(reinterpret_cast<const uint32_t*>(reduced->rowAt(0))[0], 0xDF10080Cu);
    EXPECT_TRUE(reduced->hasAlpha());
    PixelBuffer odd;
    ASSERT_TRUE(odd.allocate(PixelFormat::Argb32, 3, 2));
    EXPECT_EQ(odd.nextMipLevel(), nullptr);
}

}  // namespace
}  // namespace tuvo
