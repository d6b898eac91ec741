// Masks that work through alpha: a cached node under a cached mask shows
// its pixels times the mask's alpha (half-transparent fills and blurred
// edges of the mask count), against cairo's mask of the same pictures; in
// every other case the mask clips with its outlines.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/tests/CairoPictures.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {
namespace bitmap_mask {

using test::MoviePlayer;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;

struct MaskCase {
    const char* name;
    bool nodeCached;
    bool maskCached;
    bool opaqueBackground;
    bool throughAlpha;  // the mask's half alpha shows
};

// A red box (20, 20)-(80, 80) masked by a box (50, 50)-(110, 110) of half
// alpha.
std::vector<uint32_t> paintMasked(const MaskCase& c, double maskBlur = 0) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    p.enter([&] {
        DisplayNode* box = test::addNode(p, p.stage());
        test::drawBox(box, 0xff0000, 20, 20, 60, 60);
        DisplayNode* mask = test::addNode(p, p.stage());
        auto tw = [](double px) { return static_cast<int32_t>(px * 20); };
        GraphicsRecorder& g = mask->ensureGraphics();
        g.beginFill(mask, 0x000000, 50);
        g.moveTo(mask, tw(50), tw(50));
        g.lineTo(mask, tw(110), tw(50));
        g.lineTo(mask, tw(110), tw(110));
        g.lineTo(mask, tw(50), tw(110));
        g.endFill(mask);
        box->cacheAsBitmap = c.nodeCached;
        mask->cacheAsBitmap = c.maskCached;
        if (c.opaqueBackground) {
            box->ensureOwnExtras().appearanceFlags |= DisplayNodeExtras::kOpaqueBackground;
            box->ensureOwnExtras().opaqueBackground = 0x0000ff;
        }
        if (maskBlur > 0) {
            FilterRecord blur;
            blur.kind = FilterKind::Blur;
            blur.values[0] = maskBlur;
            blur.values[1] = maskBlur;
            blur.values[2] = 1;
            mask->ensureOwnExtras().filters = new FilterList{blur};
        }
        ASSERT_TRUE(box->assignMask(mask));
    });
    return test::paintStagePixels(p, kWidth, kHeight, 4);
}

class BitmapMask : public ::testing::TestWithParam<MaskCase> {};

TEST_P(BitmapMask, ShowsTheNodeAsCairoMasksIt) {
    const MaskCase& c = GetParam();
    std::vector<uint32_t> ours = paintMasked(c);
    std::vector<uint32_t> expected = test::cairoPicture(kWidth, kHeight, 0xffffffffu, [&](cairo_t* cr) {
        cairo_rectangle(cr, 50, 50, 60, 60);
        cairo_clip(cr);
        if (c.opaqueBackground) {
            cairo_set_source_rgb(cr, 0, 0, 1);
            cairo_rectangle(cr, 20, 20, 60, 60);
            cairo_fill(cr);
        }
        // The mask's fill alpha: 50 % of 255, as the fill stores it.
        cairo_set_source_rgba(cr, 1, 0, 0, c.throughAlpha ? 128 / 255.0 : 1);
        cairo_rectangle(cr, 20, 20, 60, 60);
        cairo_fill(cr);
    });
    test::expectSamePicture(ours, expected, kWidth, kHeight, c.name, 2);
}

INSTANTIATE_TEST_SUITE_P(
    Masks, BitmapMask,
    ::testing::Values(MaskCase{"BothCached", true, true, false, true},
                      MaskCase{"MaskNotCached", true, false, false, false},
                      MaskCase{"NodeNotCached", false, true, false, false},
                      MaskCase{"NodeWithOpaqueBackground", true, true, true, false}),
    [](const ::testing::TestParamInfo<MaskCase>& info) { return std::string(info.param.name); });

// A blurred mask fades the node out across its edge: along the row through
// the overlap the red falls from the mask's inside to nothing outside it,
// step by step, where an outline would cut it off.
TEST(BitmapMaskEdges, ABlurredMaskFadesTheNodeAcrossItsEdge) {
    std::vector<uint32_t> px = paintMasked(MaskCase{"Blurred", true, true, false, true}, 12);
    auto greenAt = [&](int x) { return int((px[size_t(65) * kWidth + size_t(x)] >> 8) & 0xff); };
    // Across the mask's left edge at x = 50: from white (outside) to the
    // half-masked red inside.
    int distinct = 0, last = greenAt(40);
    for (int x = 41; x <= 60; ++x) {
        int g = greenAt(x);
        EXPECT_LE(g, last) << x;
        distinct += g != last;
        last = g;
    }
    EXPECT_GE(distinct, 6);
    EXPECT_GT(greenAt(46), greenAt(54));
    EXPECT_LT(greenAt(46), 0xff);
    EXPECT_GT(greenAt(54), 0x70);
}

}  // namespace bitmap_mask
}  // namespace
}  // namespace tuvo
