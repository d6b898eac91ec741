#include "player/image/PixelBuffer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace tuvo {
namespace {

TEST(PixelBuffer, RowBytesByFormat) {
    struct Case {
        int32_t format, width;
        int64_t rowBytes;
        int32_t bits;
    };
    const Case cases[] = {
        {kPixelIndexed1, 1, 4, 1},   {kPixelIndexed1, 33, 8, 1}, {kPixelIndexed2, 17, 8, 2},
        {kPixelIndexed4, 9, 8, 4},   {kPixelIndexed8, 5, 8, 8},  {kPixelRgb555, 3, 8, 16},
        {kPixelArgb32, 3, 12, 32},   {kPixelVideoFrame, 2, 8, 32}, {7, 10, 0, 0},
        {kPixelArgb32, INT32_MAX, int64_t(INT32_MAX) * 4, 32},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(rowBytesFor(c.format, c.width), c.rowBytes) << c.format << " " << c.width;
        EXPECT_EQ(bitsPerPixel(c.format), c.bits) << c.format;
    }
}

TEST(PixelBuffer, ReadsClampToTheEdgesAndTheTransparentBorder) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(kPixelArgb32, 4, 3));
    {
        PixelLock lock(b, true);
        auto* p = reinterpret_cast<uint32_t*>(b.published());
        for (int i = 0; i < 12; ++i)
            p[i] = 0x10000000u * uint32_t(i) | uint32_t(i);
    }
    EXPECT_EQ(b.readPixel(-5, -5), expandedPixelOf(0));
    EXPECT_EQ(b.readPixel(7, 3), expandedPixelOf(0xB000000Bu));
    EXPECT_EQ(b.readPixel(1, 1).alpha, 0x50);
    // Alpha 0 all round the edge: reads there answer 0.
    {
        PixelLock lock(b, true);
        auto* p = reinterpret_cast<uint32_t*>(b.published());
        for (int i : {0, 1, 2, 3, 4, 7, 8, 9, 10, 11})
            p[i] = 0;
        p[5] = p[6] = 0xFF0000FFu;
    }
    b.checkTransparentBorder();
    EXPECT_TRUE(b.transparentBorder());
    EXPECT_EQ(b.readPixel(1, 1).alpha, 0xFF);
    // A write lock makes the next check scan again.
    {
        PixelLock lock(b, true);
        reinterpret_cast<uint32_t*>(b.published())[0] = 0xFF000000u;
    }
    b.checkTransparentBorder();
    EXPECT_FALSE(b.transparentBorder());
}

TEST(PixelBuffer, Rgb555ExpandsEachFieldAndIsOpaque) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(kPixelRgb555, 1, 1));
    {
        PixelLock lock(b, true);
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
    EXPECT_FALSE(b.allocate(kPixelArgb32, 0, 10));
    EXPECT_EQ(b.readPixel(0, 0), (ExpandedPixel{0, 0, 0, 255}));
    // 2^31 bytes: one more than 31 bits hold.
    EXPECT_FALSE(b.allocate(kPixelArgb32, 32768, 16384));
    EXPECT_EQ(b.bits(), nullptr);
}

TEST(PixelBuffer, AllocationWithAVisibleSizeKeepsTheWholeStorage) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocateWithSize(kPixelArgb32, 32, 32, 20, 18));
    EXPECT_EQ(b.width(), 20);
    EXPECT_EQ(b.height(), 18);
    EXPECT_EQ(b.rowBytes(), 128);
    // The storage past the visible edges is there to be written.
    PixelLock lock(b, true);
    auto* words = reinterpret_cast<uint32_t*>(b.published());
    words[31 * 32 + 31] = 0xff00ff00u;
    words[17 * 32 + 19] = 0xff0000ffu;
    // Reads clamp to the visible size, not the storage.
    EXPECT_EQ(b.readPixel(40, 40), (ExpandedPixel{255, 0, 0, 255}));

    PixelBuffer refused;
    EXPECT_FALSE(refused.allocateWithSize(kPixelArgb32, 16, 16, 17, 16));
    EXPECT_FALSE(refused.allocateWithSize(kPixelArgb32, 16, 16, 0, 16));
    EXPECT_EQ(refused.bits(), nullptr);
}

TEST(PixelBuffer, PaletteAlphaDecidesHasAlpha) {
    uint32_t palette[PixelBuffer::kPaletteWords] = {2, 0xFF102030u, 0xFF405060u};
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(kPixelIndexed2, 5, 1, palette));
    EXPECT_FALSE(b.hasAlpha());
    {
        PixelLock lock(b, true);
        b.published()[0] = 0x10;  // pixel 1 is index 1
    }
    EXPECT_EQ(b.readPixel(1, 0), expandedPixelOf(0xFF405060u));
    EXPECT_EQ(b.readPixel(0, 0), expandedPixelOf(0xFF102030u));
    palette[2] = 0;
    ASSERT_TRUE(b.allocate(kPixelIndexed8, 5, 1, palette));
    EXPECT_TRUE(b.hasAlpha());
}

class CountingSource : public PixelSource {
public:
    void restore(PixelBuffer& b) override {
        ++restores;
        if (restores > failures)
            b.allocate(kPixelArgb32, 2, 2);
    }
    size_t byteSize() const override { return 16; }
    void purgeFor(size_t bytes) override { purged += bytes; }
    int restores = 0, failures = 0;
    size_t purged = 0;
};

TEST(PixelBuffer, LockRestoresPixelsThroughTheSourceAndRetriesOnceAfterAPurge) {
    PixelBuffer b;
    auto owned = std::make_unique<CountingSource>();
    CountingSource* source = owned.get();
    source->failures = 1;
    b.setSource(std::move(owned));
    EXPECT_TRUE(b.hasDeferredSource());
    b.lockBits(false);
    EXPECT_NE(b.published(), nullptr);
    EXPECT_EQ(source->restores, 2);
    EXPECT_EQ(source->purged, 16u);
    b.unlockBits();
    EXPECT_EQ(b.published(), nullptr);
    b.releasePixels();
    EXPECT_TRUE(b.hasDeferredSource());
    EXPECT_EQ(b.readPixel(0, 0), ExpandedPixel{});
    EXPECT_EQ(source->restores, 3);
}

}  // namespace
}  // namespace tuvo
