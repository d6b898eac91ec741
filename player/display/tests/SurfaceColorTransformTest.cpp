// The colour transform of a picture in memory: the alpha fade's clamps, a
// transform that clears alpha, the lookup of an opaque picture against the
// channel formula, the rectangle cut to the picture, and rows split across
// background threads giving the one-thread pixels.
#include "player/display/SurfaceColorTransform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "player/base/BackgroundThreadPool.h"
#include "player/base/ColorTransform.h"
#include "player/display/tests/ColorTransformOf.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

using test::transformOf;

// Random premultiplied pixels (opaque ones keep alpha 255).
std::vector<uint32_t> randomPicture(int32_t w, int32_t h, bool opaque, uint32_t seed) {
    // The same seed and size give the same picture again within one build, so a failure can be
    // repeated.
    std::mt19937 random(seed);
    std::vector<uint32_t> px(size_t(w) * size_t(h));
    for (uint32_t& p : px) {
        uint32_t a = opaque ? 255 : random() % 256;
        // Taking each colour modulo a + 1 keeps it at or below alpha, as premultiplied pixels
        // require. With a = 0 the whole pixel is 0.
        p = a << 24 | (random() % (a + 1)) << 16 | (random() % (a + 1)) << 8 | random() % (a + 1);
    }
    return px;
}

TEST(SurfaceColorTransform, TheAlphaFadeClampsItsMultiplier) {
    std::vector<uint32_t> px = randomPicture(20, 10, false, 1), original = px;
    FilterSurface s{px.data(), 20, 10, PictureAlpha::Transparent};
    // A multiplier of 256 stands for 1, so 300 is held to 256 and changes nothing. That leaves the
    // picture equal to the original for the next step, which compares against it.
    applyColorTransformRows(&s, SRECT{0, 20, 0, 10}, transformOf(300, 0));
    EXPECT_EQ(px, original);
    applyColorTransformRows(&s, SRECT{0, 20, 0, 10}, transformOf(128, 0));
    // The fade scales the four bytes alike, alpha included, because the colours are premultiplied.
    // The result is rounded down: 255 * 128 >> 8 is 127.
    for (size_t i = 0; i < px.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            ASSERT_EQ(px[i] >> shift & 0xFF, (original[i] >> shift & 0xFF) * 128 >> 8) << i;
    applyColorTransformRows(&s, SRECT{0, 20, 0, 10}, transformOf(-20, 0));
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0; }));
}

TEST(SurfaceColorTransform, AnAlphaOffsetOfMinus255ClearsEveryPixel) {
    std::vector<uint32_t> px = randomPicture(17, 9, false, 2);
    FilterSurface s{px.data(), 17, 9, PictureAlpha::Transparent};
    // Even alpha 255 falls to 0 here. The red offset of 30 must not leave colour behind, since a
    // premultiplied pixel with no alpha has none.
    applyColorTransformRows(&s, SRECT{0, 17, 0, 9}, transformOf(256, -255, 200, 30));
    EXPECT_TRUE(std::all_of(px.begin(), px.end(), [](uint32_t p) { return p == 0; }));
}

// An opaque picture whose alpha cannot fall is looked up channel by
// channel: clamp((offset * 256 + multiplier * c) >> 8, 0, 255).
TEST(SurfaceColorTransform, AnOpaquePictureTakesTheChannelFormula) {
    std::vector<uint32_t> px = randomPicture(31, 7, true, 3), original = px;
    FilterSurface s{px.data(), 31, 7, PictureAlpha::Opaque};
    // The arguments go in pairs of multiplier and offset for alpha, red, green and blue. Alpha's
    // 256 and 0 leave it at 255.
    SCXFORM t = transformOf(256, 0, 300, -40, 128, 25, -100, 255);
    applyColorTransformRows(&s, SRECT{0, 31, 0, 7}, t);
    // Red 100 gives (-10240 + 30000) >> 8 = 77, red 255 gives 258 and is held to 255, and red 20
    // gives -17 and is held to 0.
    auto channel = [](uint32_t c, int32_t m, int32_t o) { return uint32_t(std::clamp((o * 256 + m * int32_t(c)) >> 8, 0, 255)); };
    for (size_t i = 0; i < px.size(); ++i) {
        uint32_t p = original[i];
        uint32_t expected = 0xFF000000u | channel(p >> 16 & 0xFF, 300, -40) << 16 |
                            channel(p >> 8 & 0xFF, 128, 25) << 8 | channel(p & 0xFF, -100, 255);
        ASSERT_EQ(px[i], expected) << i;
    }
}

TEST(SurfaceColorTransform, TheRectangleIsCutToThePicture) {
    std::vector<uint32_t> px(8 * 6, 0xFF808080u);
    FilterSurface s{px.data(), 8, 6, PictureAlpha::Opaque};
    // The order is xmin, xmax, ymin, ymax. Columns 5 to 40 are cut to 5 to 8 and rows -3 to 2 to 0
    // to 2, so six pixels change. Their red goes from 0x80 to 0x80 + 100 = 0xE4.
    applyColorTransformToSurface(&s, SRECT{5, 40, -3, 2}, transformOf(256, 0, 256, 100), nullptr);
    for (int32_t y = 0; y < 6; ++y)
        for (int32_t x = 0; x < 8; ++x)
            EXPECT_EQ(px[size_t(y * 8 + x)], x >= 5 && y < 2 ? 0xFFE48080u : 0xFF808080u) << x << ", " << y;
    // A null surface is accepted. There is no result to compare, so the check is that the call
    // returns.
    applyColorTransformToSurface(nullptr, SRECT{0, 8, 0, 6}, transformOf(128, 0), nullptr);
}

TEST(SurfaceColorTransform, BandsOnBackgroundThreadsGiveTheOneThreadPixels) {
    // Declared before the pool that gets its address, so it is destroyed after it.
    SpinLock claims;
    BackgroundThreadPool pool(&claims, false);
    ASSERT_GE(pool.workerCount(), 2);
    // A pure alpha fade, a transform with offsets on each channel, and one whose alpha multiplier
    // and offset both raise alpha. Each runs on a transparent and an opaque picture.
    const SCXFORM transforms[] = {transformOf(100, 0), transformOf(256, -30, 180, 20, 300, -10, 90, 5),
                                  transformOf(400, 40, 256, 0, 256, 0, 256, 1)};
    for (bool opaque : {false, true})
        for (const SCXFORM& t : transforms) {
            const int32_t w = 130, h = 97;
            std::vector<uint32_t> alone = randomPicture(w, h, opaque, 4), banded = alone;
            PictureAlpha alpha = opaque ? PictureAlpha::Opaque : PictureAlpha::Transparent;
            FilterSurface a{alone.data(), w, h, alpha}, b{banded.data(), w, h, alpha};
            // The rectangle holds 124 x 95 = 11780 pixels, enough to be split, while the 4000 of
            // the last case are not. It stops short of every edge, so comparing whole pictures
            // also covers the pixels around it.
            const SRECT rect{3, 127, 1, 96};
            int32_t bands = 0;
            // Without a pool the work is done in one band on the calling thread, which gives the
            // reference pixels.
            applyColorTransformToSurface(&a, rect, t, nullptr, &bands);
            EXPECT_EQ(bands, 1);
            applyColorTransformToSurface(&b, rect, t, &pool, &bands);
            EXPECT_GT(bands, 1);
            EXPECT_EQ(banded, alone);
        }
    // A small rectangle stays on the calling thread.
    std::vector<uint32_t> small = randomPicture(40, 100, false, 5);
    FilterSurface s{small.data(), 40, 100, PictureAlpha::Transparent};
    int32_t bands = 0;
    applyColorTransformToSurface(&s, SRECT{0, 40, 0, 100}, transformOf(100, 0), &pool, &bands);
    EXPECT_EQ(bands, 1);
}

}  // namespace
}  // namespace tuvo
