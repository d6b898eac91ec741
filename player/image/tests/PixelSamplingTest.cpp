// Filtered reads of pixel buffers, against the same filters computed in
// double precision over the pixels' true coverage: bilinear between pixel
// centres, and the box average of the area one destination pixel covers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <random>

#include "player/image/PixelBuffer.h"

namespace tuvo {
namespace {

constexpr int32_t kW = 23, kH = 17;

uint32_t pixelWord(const PixelBuffer& b, int32_t x, int32_t y) {
    uint32_t c;
    std::memcpy(&c, b.rowAt(y) + 4 * x, 4);
    return c;
}

double channel(uint32_t c, int shift) { return double((c >> shift) & 0xff); }

// Premultiplied random pixels (a few transparent ones among them).
void fillRandom(PixelBuffer& b, uint32_t seed) {
    std::mt19937 rng(seed);
    PixelLock lock(b, PixelAccess::Write);
    for (int32_t y = 0; y < b.height(); ++y)
        for (int32_t x = 0; x < b.width(); ++x) {
            uint32_t a = rng() % 5 == 0 ? 0 : rng() % 256;
            uint32_t r = rng() % (a + 1), g = rng() % (a + 1), bl = rng() % (a + 1);
            uint32_t c = a << 24 | r << 16 | g << 8 | bl;
            std::memcpy(b.rowAt(y) + 4 * x, &c, 4);
        }
}

TEST(PixelSampling, AnAreaAverageMatchesTheBoxFilterOfTheCoveredArea) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(PixelFormat::Argb32, kW, kH));
    fillRandom(b, 7);
    PixelLock lock(b, PixelAccess::Read);
    std::mt19937 rng(11);
    for (int i = 0; i < 400; ++i) {
        // Areas of 1.25 to 4 pixels a side inside the image.
        int32_t step = 0x14000 + int32_t(rng() % 0x2C000);
        int32_t stepY = 0x14000 + int32_t(rng() % 0x2C000);
        int32_t x = int32_t(rng() % uint32_t((kW - 5) << 16));
        int32_t y = int32_t(rng() % uint32_t((kH - 5) << 16));
        SampleFillState fill{step, 0, 0, stepY, false};
        ExpandedPixel got = b.samplePixel(x, y, fill);
        double x0 = x / 65536.0, x1 = (x + step) / 65536.0, y0 = y / 65536.0, y1 = (y + stepY) / 65536.0;
        double sums[4] = {}, total = 0;
        for (int32_t row = int32_t(y0); row <= int32_t(y1) && row < kH; ++row)
            for (int32_t column = int32_t(x0); column <= int32_t(x1) && column < kW; ++column) {
                double cover = (std::min(x1, column + 1.0) - std::max(x0, double(column))) *
                               (std::min(y1, row + 1.0) - std::max(y0, double(row)));
                uint32_t c = pixelWord(b, column, row);
                for (int k = 0; k < 4; ++k)
                    sums[k] += cover * channel(c, 8 * k);
                total += cover;
            }
        if (sums[3] == 0)
            continue;
        const uint16_t channels[4] = {got.blue, got.green, got.red, got.alpha};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(channels[k], sums[k] / total, 2.5) << "sample " << i << " channel " << k;
    }
}

TEST(PixelSampling, BilinearMatchesTheDoubleInterpolationBetweenPixels) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(PixelFormat::Argb32, kW, kH));
    fillRandom(b, 3);
    PixelLock lock(b, PixelAccess::Read);
    std::mt19937 rng(5);
    SampleFillState oneToOne;
    for (int i = 0; i < 400; ++i) {
        int32_t x = int32_t(rng() % uint32_t((kW - 1) << 16)), y = int32_t(rng() % uint32_t((kH - 1) << 16));
        ExpandedPixel got = b.samplePixel(x, y, oneToOne);
        int32_t cx = x >> 16, cy = y >> 16;
        double fx = ((x >> 8) & 0xff) / 256.0, fy = ((y >> 8) & 0xff) / 256.0;
        const uint16_t channels[4] = {got.blue, got.green, got.red, got.alpha};
        for (int k = 0; k < 4; ++k) {
            double top = channel(pixelWord(b, cx, cy), 8 * k) * (1 - fx) + channel(pixelWord(b, cx + 1, cy), 8 * k) * fx;
            double bottom =
                channel(pixelWord(b, cx, cy + 1), 8 * k) * (1 - fx) + channel(pixelWord(b, cx + 1, cy + 1), 8 * k) * fx;
            // Each of three weights is cut to whole 1/256ths and the sum
            // truncated: at most four levels below the exact value.
            EXPECT_NEAR(channels[k], top * (1 - fy) + bottom * fy, 4.0) << "sample " << i << " channel " << k;
        }
    }
}

TEST(PixelSampling, TransparentAreasFormatsAndEmptyBuffers) {
    PixelBuffer b;
    ASSERT_TRUE(b.allocate(PixelFormat::Argb32, 4, 4));
    {
        PixelLock lock(b, PixelAccess::Write);
        // Row 0: one opaque red pixel at (1, 0), the rest transparent.
        uint32_t red = 0xFFFF0000u;
        std::memcpy(b.rowAt(0) + 4, &red, 4);
    }
    PixelLock lock(b, PixelAccess::Read);
    SampleFillState reduce{0x20000, 0, 0, 0x20000, false};
    // Areas of transparent pixels only: transparent 0 when they count; the
    // nearest pixel when they are skipped.
    EXPECT_EQ(b.samplePixel(2 << 16, 2 << 16, reduce), ExpandedPixel{});
    reduce.skipTransparent = true;
    EXPECT_EQ(b.samplePixel(2 << 16, 2 << 16, reduce), ExpandedPixel{});
    // Skipping transparent pixels keeps the red one whole (less the level
    // the reciprocal's truncation costs), counting them thins it.
    EXPECT_EQ(b.samplePixel(0, 0, reduce), (ExpandedPixel{0, 0, 254, 254}));
    reduce.skipTransparent = false;
    ExpandedPixel thinned = b.samplePixel(0, 0, reduce);
    EXPECT_LT(thinned.alpha, 100);
    EXPECT_EQ(thinned.red, thinned.alpha);

    // 5-5-5 pixels widen as reads do; 4-bit palette buffers are not sampled;
    // an empty buffer answers opaque black.
    PixelBuffer rgb;
    ASSERT_TRUE(rgb.allocate(PixelFormat::Rgb555, 2, 2));
    {
        PixelLock write(rgb, PixelAccess::Write);
        for (int32_t y = 0; y < 2; ++y) {
            uint16_t v = uint16_t(12 << 10);
            std::memcpy(rgb.rowAt(y), &v, 2);
            std::memcpy(rgb.rowAt(y) + 2, &v, 2);
        }
    }
    EXPECT_EQ(rgb.samplePixel(0x8000, 0x8000, SampleFillState{}), (ExpandedPixel{0, 0, 103, 255}));
    uint32_t palette[3] = {2, 0xFF0000FFu, 0xFF00FF00u};
    PixelBuffer indexed;
    ASSERT_TRUE(indexed.allocate(PixelFormat::Indexed4, 2, 2, palette));
    EXPECT_EQ(indexed.samplePixel(0, 0, SampleFillState{}), ExpandedPixel{});
    PixelBuffer empty;
    EXPECT_EQ(empty.samplePixel(0, 0, SampleFillState{}), (ExpandedPixel{0, 0, 0, 255}));
}

}  // namespace
}  // namespace tuvo
