// BitmapData over surfaces that store their rows bottom-up (a display's own
// surface factory): copyPixels, getPixels/setPixels, draw of a bitmap and of
// a Bitmap node, clone and getPixels again give the same bytes as over
// ordinary top-down memory, and both equal pixman's composite of the same
// pixels.
#include <gtest/gtest.h>
#include <pixman.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/image/tests/BottomUpSurface.h"
#include "player/image/tests/XorshiftWords.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

using test::BottomUpFactory;

constexpr int32_t kSourceWidth = 37, kSourceHeight = 23, kWidth = 41, kHeight = 29;
constexpr uint32_t kBackground = 0xFF336699;

// The script's generator (xorshift32), opaque colours.
std::vector<uint32_t> sourcePixels() {
    std::vector<uint32_t> pixels = test::xorshiftWords(size_t(kSourceWidth) * kSourceHeight);
    for (uint32_t& p : pixels)
        p |= 0xFF000000u;
    return pixels;
}

const char* kScript =
    "import zarvel.display.*; import zarvel.geom.*; import zarvel.utils.ByteArray;\n"
    "var seed:uint = 2463534242;\n"
    "var src:BitmapData = new BitmapData(37, 23, false, 0);\n"
    "for (var y:int = 0; y < 23; ++y) for (var x:int = 0; x < 37; ++x) {\n"
    "  seed ^= seed << 13; seed ^= seed >>> 17; seed ^= seed << 5;\n"
    "  src.setPixel32(x, y, seed | 0xFF000000);\n"
    "}\n"
    "var dst:BitmapData = new BitmapData(41, 29, false, 0xFF336699);\n"
    "dst.copyPixels(src, new Rectangle(3, 2, 30, 18), new Point(5, 4));\n"
    "var strip:ByteArray = src.getPixels(new Rectangle(0, 20, 12, 3)); strip.position = 0;\n"
    "dst.setPixels(new Rectangle(28, 1, 12, 3), strip);\n"
    "dst.draw(src, new Matrix(2, 0, 0, 2, 1, 13), null, null, new Rectangle(0, 12, 20, 17));\n"
    "var holder:Sprite = new Sprite(), shown:Bitmap = new Bitmap(src); holder.addChild(shown);\n"
    "shown.x = 22; shown.y = 18;\n"
    "dst.draw(holder, null, null, null, new Rectangle(22, 18, 19, 11));\n"
    "var copy:BitmapData = dst.clone();\n"
    "var out:ByteArray = copy.getPixels(copy.rect); out.position = 0;\n"
    "var hex:String = '';\n"
    "while (out.bytesAvailable) hex += ('0000000' + out.readUnsignedInt().toString(16)).substr(-8);\n"
    "trace(hex + ' ' + src.getPixel32(36, 0).toString(16) + ' ' + copy.getPixel32(5, 4).toString(16));\n";

// pixman's picture of the script's operations, 0xAARRGGBB words.
std::vector<uint32_t> pixmanPicture() {
    std::vector<uint32_t> source = sourcePixels();
    std::vector<uint32_t> dest(size_t(kWidth) * kHeight, kBackground);
    pixman_image_t* s = pixman_image_create_bits(PIXMAN_a8r8g8b8, kSourceWidth, kSourceHeight, source.data(),
                                                 kSourceWidth * 4);
    pixman_image_t* d = pixman_image_create_bits(PIXMAN_a8r8g8b8, kWidth, kHeight, dest.data(), kWidth * 4);
    // copyPixels and setPixels: plain copies of rectangles.
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 3, 2, 0, 0, 5, 4, 30, 18);
    pixman_image_composite32(PIXMAN_OP_SRC, s, nullptr, d, 0, 20, 0, 0, 28, 1, 12, 3);
    // draw at twice the size from (1, 13), clipped to (0, 12, 20, 17):
    // destination pixel p reads source (p - offset) / 2.
    pixman_transform_t half;
    pixman_transform_init_scale(&half, pixman_double_to_fixed(0.5), pixman_double_to_fixed(0.5));
    pixman_image_set_transform(s, &half);
    pixman_image_set_filter(s, PIXMAN_FILTER_NEAREST, nullptr, 0);
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, -1, 12 - 13, 0, 0, 0, 12, 20, 17);
    pixman_image_set_transform(s, nullptr);
    // The Bitmap node at (22, 18), clipped to the bitmap's right and bottom.
    pixman_image_composite32(PIXMAN_OP_OVER, s, nullptr, d, 0, 0, 0, 0, 22, 18, 19, 11);
    pixman_image_unref(s);
    pixman_image_unref(d);
    return dest;
}

class BottomUpBitmap : public testing::LaunchedHost {
protected:
    // Outlives the bitmaps made with it (they go with the host).
    BottomUpFactory factory;
    void TearDown() override {
        host->player()->setBitmapSurfaceFactory(nullptr);
        LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
};

TEST_F(BottomUpBitmap, PixelsReadAndWrittenEqualThoseOfTopDownRowsAndPixmans) {
    host->player()->setBitmapSurfaceFactory(&factory);
    Lines bottomUp = run(kScript);
    // The source, the destination and the clone at least.
    EXPECT_GE(factory.made, 3);
    const int32_t made = factory.made;
    host->player()->setBitmapSurfaceFactory(nullptr);
    Lines topDown = run(kScript);
    EXPECT_EQ(factory.made, made);
    ASSERT_EQ(bottomUp.size(), 1u);
    ASSERT_EQ(topDown.size(), 1u);
    EXPECT_TRUE(bottomUp[0] == topDown[0]) << "the bitmaps over bottom-up rows differ from those over top-down ones";

    std::vector<uint32_t> expected = pixmanPicture();
    const std::string& line = bottomUp[0];
    ASSERT_GE(line.size(), expected.size() * 8);
    int32_t wrong = 0, worst = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        uint32_t got = uint32_t(std::stoul(line.substr(i * 8, 8), nullptr, 16));
        int32_t far = 0;
        for (int shift = 0; shift < 32; shift += 8)
            far = std::max(far, std::abs(int32_t((got >> shift) & 0xFF) - int32_t((expected[i] >> shift) & 0xFF)));
        wrong += far > 0;
        worst = std::max(worst, far);
        if (far > 0 && wrong <= 3)
            ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": " << std::hex << got << " pixman "
                          << expected[i];
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(worst, 0);
    // The display reads the clone's rows bottom-up: the same picture.
    ASSERT_TRUE(factory.last);
    ASSERT_EQ(factory.lastWidth, kWidth);
    ASSERT_EQ(factory.last->size(), expected.size());
    int32_t flipped = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x)
            flipped += (*factory.last)[size_t(kHeight - 1 - y) * kWidth + x] != expected[size_t(y) * kWidth + x];
    EXPECT_EQ(flipped, 0);
    std::vector<uint32_t> source = sourcePixels();
    char tail[64];
    std::snprintf(tail, sizeof tail, " %x %x", source[36], source[size_t(2) * kSourceWidth + 3]);
    EXPECT_EQ(line.substr(expected.size() * 8), tail);
}

}  // namespace
}  // namespace tuvo
