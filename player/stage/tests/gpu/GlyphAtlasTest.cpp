// Glyph atlases: the packer's shelves and best fit, glyphs that cannot be
// placed, and on llvmpipe (ES 3.2 and ES 2.0) glyph quads drawn from the
// atlases against the software glyph blend of the same coverage, atlases
// closed while drawn from, merged at a frame start, re-uploaded after the
// GL objects were lost, and batches split before their indices overflow.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/render/gpu/GlyphAtlasManager.h"
#include "player/render/gpu/RectPacker.h"
#include "player/render/gpu/tests/GpuTestSupport.h"
#include "player/text/GlyphBlitter.h"
#include "player/text/GlyphDataCache.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {
namespace {

TEST(RectPacker, GlyphsOfOneSizeFillShelvesAcrossTheAtlas) {
    RectPacker packer;
    for (int32_t i = 0; i < 200; ++i) {
        PackedRect r;
        ASSERT_TRUE(packer.allocate(10, 12, r)) << i;
        // 51 to a shelf of height 12: the last 2 texels of each are too
        // narrow to keep.
        EXPECT_EQ(r.x, 10 * (i % 51)) << i;
        EXPECT_EQ(r.y, 12 * (i / 51)) << i;
        EXPECT_EQ(r.width, 10);
        EXPECT_EQ(r.height, 12);
    }
    EXPECT_EQ(packer.usedWidth(), 510);
    EXPECT_EQ(packer.usedHeight(), 48);
}

TEST(RectPacker, TheSmallestFreeRectangleThatHoldsARequestIsUsed) {
    RectPacker packer;
    PackedRect tall, small, wide;
    ASSERT_TRUE(packer.allocate(20, 100, tall));
    // The shelf's strip right of the first glyph (492 x 100) is smaller
    // than the space below (512 x 412) and holds the request.
    ASSERT_TRUE(packer.allocate(30, 40, small));
    EXPECT_EQ(small.x, 20);
    EXPECT_EQ(small.y, 0);
    // Too tall for the shelf: below it.
    ASSERT_TRUE(packer.allocate(100, 150, wide));
    EXPECT_EQ(wide.y, 100);
    PackedRect none;
    EXPECT_FALSE(packer.allocate(513, 10, none));
    // After pruning, only free space strictly inside the used extent stays.
    packer.pruneOutsideExtent();
    for (const PackedRect& r : packer.freeRects()) {
        EXPECT_LT(r.x + r.width, packer.extentRight());
        EXPECT_LT(r.y + r.height, packer.extentBottom());
    }
}

// A coverage image whose texels are a pattern of its size and a seed.
GlyphImage* makeGlyph(uint16_t width, uint16_t height, uint32_t seed) {
    GlyphImage* image = GlyphImage::create(0, width, height, 0).release();
    for (size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = static_cast<uint8_t>((i * 37 + seed * 91) % 256);
    image->references = 1;
    return image;
}

class GlyphAtlasDraw : public RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        if (IsSkipped())
            return;
        atlases = std::make_unique<GlyphAtlasManager>(renderer);
    }
    void TearDown() override {
        atlases.reset();
        for (GlyphImage* g : glyphs)
            releaseGlyphImage(g);
    }

    GlyphImage* glyph(uint16_t width, uint16_t height) {
        glyphs.push_back(makeGlyph(width, height, static_cast<uint32_t>(glyphs.size())));
        return glyphs.back();
    }

    // What the software path paints for a glyph at (left, top): its
    // coverage blended in the colour over the background, the image's
    // last row at the top.
    static void paintGlyph(std::vector<uint32_t>& picture, const GlyphImage& g, int32_t left, int32_t top,
                           uint32_t color) {
        for (int32_t y = 0; y < g.height; ++y)
            for (int32_t x = 0; x < g.width; ++x) {
                int32_t px = left + x, py = top + y;
                if (px < 0 || py < 0 || px >= kWidth || py >= kHeight)
                    continue;
                blendCoverage(picture[size_t(py) * kWidth + size_t(px)], color,
                              g.pixels[size_t(g.height - 1 - y) * g.width + size_t(x)]);
            }
    }


    static void expectPicture(const std::vector<uint32_t>& want, const std::vector<uint32_t>& got) {
        int wrong = 0;
        for (size_t i = 0; i < want.size(); ++i) {
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int(want[i] >> shift & 0xff) - int(got[i] >> shift & 0xff)));
            // The GPU blends in 8 bits with its own rounding.
            if (worst > 2 && ++wrong < 4)
                ADD_FAILURE() << "pixel " << i % kWidth << "," << i / kWidth << ": want " << std::hex << want[i]
                              << " got " << got[i];
        }
        EXPECT_EQ(wrong, 0);
    }

    std::unique_ptr<GlyphAtlasManager> atlases;
    std::vector<GlyphImage*> glyphs;
};

TEST_F(GlyphAtlasDraw, GlyphsDrawAsTheSoftwareBlendPaintsThem) {
    std::vector<uint32_t> want(size_t(kWidth) * kHeight, 0xffffffffu);
    GlyphImage* a = glyph(9, 13);
    GlyphImage* b = glyph(14, 7);
    struct Use {
        GlyphImage* g;
        int32_t x, y;
        uint32_t color;
    } uses[] = {{a, 2, 3, 0xff102080u}, {b, 20, 5, 0xffc02000u}, {a, 40, 20, 0x80008000u}, {b, 30, 34, 0xff000000u}};
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    atlases->beginFrame();
    for (const Use& u : uses) {
        atlases->addGlyph(u.g, GlyphQuad{u.x, u.x + u.g->width, u.y, u.y + u.g->height}, u.color);
        paintGlyph(want, *u.g, u.x, u.y, u.color);
    }
    atlases->flush();
    renderer->endFrame();
    EXPECT_EQ(atlases->atlasCount(), 1u);
    EXPECT_EQ(atlases->glyphCount(), 2u);
    expectPicture(want, drawn());
}

TEST_F(GlyphAtlasDraw, AGlyphTallerThanAnAtlasIsNeverDrawn) {
    GlyphImage* tall = glyph(4, 513);
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    atlases->addGlyph(tall, GlyphQuad{0, 4, 0, 513}, 0xff000000u);
    atlases->flush();
    renderer->endFrame();
    EXPECT_EQ(atlases->glyphCount(), 0u);
    EXPECT_EQ(atlases->atlasCount(), 0u);
    EXPECT_EQ(tall->references, 1);
}

// An atlas drawn from this frame takes no new glyph (it goes to a new
// atlas), but draws the glyphs it holds; at the next frame start the two
// small atlases are merged into one, whose glyphs draw again.
TEST_F(GlyphAtlasDraw, AnAtlasDrawnFromIsClosedUntilTheNextFrameThenMerged) {
    std::vector<uint32_t> want(size_t(kWidth) * kHeight, 0xffffffffu);
    GlyphImage* a = glyph(10, 10);
    GlyphImage* b = glyph(12, 8);
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    atlases->beginFrame();
    atlases->addGlyph(a, GlyphQuad{1, 11, 1, 11}, 0xff0000ffu);
    atlases->flush();
    atlases->addGlyph(b, GlyphQuad{20, 32, 1, 9}, 0xffff0000u);
    atlases->addGlyph(a, GlyphQuad{40, 50, 1, 11}, 0xff00ff00u);
    atlases->flush();
    renderer->endFrame();
    EXPECT_EQ(atlases->atlasCount(), 2u);
    paintGlyph(want, *a, 1, 1, 0xff0000ffu);
    paintGlyph(want, *b, 20, 1, 0xffff0000u);
    paintGlyph(want, *a, 40, 1, 0xff00ff00u);
    expectPicture(want, drawn());

    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    atlases->beginFrame();
    EXPECT_EQ(atlases->atlasCount(), 1u);
    atlases->addGlyph(a, GlyphQuad{1, 11, 20, 30}, 0xff000000u);
    atlases->addGlyph(b, GlyphQuad{20, 32, 20, 28}, 0xff000000u);
    atlases->flush();
    renderer->endFrame();
    std::vector<uint32_t> second(size_t(kWidth) * kHeight, 0xffffffffu);
    paintGlyph(second, *a, 1, 20, 0xff000000u);
    paintGlyph(second, *b, 20, 20, 0xff000000u);
    expectPicture(second, drawn());
}

TEST_F(GlyphAtlasDraw, AfterTheGlObjectsAreLostEveryGlyphIsUploadedAgain) {
    GlyphImage* a = glyph(10, 10);
    std::vector<uint32_t> want(size_t(kWidth) * kHeight, 0xffffffffu);
    paintGlyph(want, *a, 5, 5, 0xff204060u);
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(beginWholeFrame(0xffffffffu));
        atlases->beginFrame();
        atlases->addGlyph(a, GlyphQuad{5, 15, 5, 15}, 0xff204060u);
        atlases->flush();
        renderer->endFrame();
        EXPECT_TRUE(atlases->atlas(0).hasTexture());
        expectPicture(want, drawn());
        renderer->releaseResources();
        EXPECT_FALSE(atlases->atlas(0).hasTexture());
    }
}

// 16-bit indices reach 16383 quads; more in one flush are drawn in two
// batches, and every quad shows.
TEST_F(GlyphAtlasDraw, ABatchPastSixteenThousandQuadsIsSplit) {
    GlyphImage* dot = glyph(1, 1);
    dot->pixels[0] = 255;
    ASSERT_TRUE(beginWholeFrame(0xffffffffu));
    atlases->beginFrame();
    constexpr int32_t kQuads = 20000;
    for (int32_t i = 0; i < kQuads; ++i) {
        int32_t x = i % kWidth, y = (i / kWidth) % kHeight;
        // Each pixel's last quad is black; the earlier ones red.
        bool last = i + kWidth * kHeight >= kQuads;
        atlases->addGlyph(dot, GlyphQuad{x, x + 1, y, y + 1}, last ? 0xff000000u : 0xffff0000u);
    }
    uint64_t before = renderer->drawCalls();
    atlases->flush();
    EXPECT_EQ(renderer->drawCalls() - before, 2u);
    renderer->endFrame();
    std::vector<uint32_t> want(size_t(kWidth) * kHeight, 0xff000000u);
    expectPicture(want, drawn());
}

}  // namespace
}  // namespace tuvo
