// The colour transform of a filtered cached node goes into its picture after
// the filters: the stage shows the filtered picture with each pixel's
// straight colour transformed (worked out here in double precision) laid
// over white, the picture is copied onto the stage as it is, a change of
// the transform paints the picture again while a fade is applied where the
// picture is drawn, and repaints of part of the picture equal a whole
// repaint.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/CacheRepaintCheck.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace cached_color_transform {
namespace {

using test::MoviePlayer;

constexpr int32_t kWidth = 200, kHeight = 150, kFactor = 4;

SCXFORM transformOf(int16_t am, int16_t ao, int16_t rm, int16_t ro, int16_t gm, int16_t go, int16_t bm, int16_t bo) {
    SCXFORM t;
    t.alphaMultiplier = am;
    t.alphaOffset = ao;
    t.redMultiplier = rm;
    t.redOffset = ro;
    t.greenMultiplier = gm;
    t.greenOffset = go;
    t.blueMultiplier = bm;
    t.blueOffset = bo;
    t.updateFlags();
    return t;
}

void setTransform(DisplayNode* node, const SCXFORM& t) {
    node->ensureOwnExtras().colorTransform = t;
    node->markDirty(DisplayNode::kDirty);
}

// A blurred, cached box tree on a white stage, painted once.
struct BlurredTree {
    explicit BlurredTree(const FilterRecord& filter) {
        p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
        p.enter([&] {
            tree = test::addBoxTree(p);
            tree.top->cacheAsBitmap = 1;
            tree.top->matrix.tx = 30 * 20;
            tree.top->matrix.ty = 20 * 20;
            tree.top->ensureOwnExtras().filters = new FilterList{filter};
        });
        canvas = std::make_unique<test::StageCanvas>(p, kWidth, kHeight, kFactor);
        canvas->paint();
    }
    MoviePlayer p;
    test::BoxTree tree{};
    std::unique_ptr<test::StageCanvas> canvas;
};

// The stage a picture (premultiplied, at its offset) under `t` laid over
// white shows, each channel of the straight colour offset + channel *
// multiplier / 256 clamped to 0..255; transparent pixels stay so.
std::vector<uint32_t> expectedStage(const std::vector<uint32_t>& picture, int32_t w, int32_t h, int32_t ox,
                                    int32_t oy, const SCXFORM& t) {
    std::vector<uint32_t> out(size_t(kWidth) * kHeight, 0xffffffffu);
    auto channel = [](double c, int16_t m, int16_t o) { return std::clamp(c * m / 256.0 + o, 0.0, 255.0); };
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            int32_t sx = x + ox, sy = y + oy;
            if (sx < 0 || sy < 0 || sx >= kWidth || sy >= kHeight)
                continue;
            uint32_t px = picture[size_t(y) * w + x];
            double a = px >> 24;
            // A transform never makes a transparent pixel show.
            if (a == 0)
                continue;
            double rgb[3] = {0, 0, 0};
            double na = channel(a, t.alphaMultiplier, t.alphaOffset);
            const int16_t m[3] = {t.redMultiplier, t.greenMultiplier, t.blueMultiplier};
            const int16_t o[3] = {t.redOffset, t.greenOffset, t.blueOffset};
            uint32_t word = 0xff000000u;
            for (int i = 0; i < 3; ++i) {
                double premultiplied = (px >> (16 - 8 * i)) & 0xff;
                double straight = a > 0 ? premultiplied * 255.0 / a : 0;
                rgb[i] = channel(straight, m[i], o[i]);
                double over = rgb[i] * na / 255.0 + 255.0 * (1 - na / 255.0);
                word |= uint32_t(std::lround(over)) << (16 - 8 * i);
            }
            out[size_t(sy) * kWidth + sx] = word;
        }
    return out;
}

// The largest difference of a channel between two stages.
int32_t largestDifference(const std::vector<uint32_t>& a, const std::vector<uint32_t>& b) {
    int32_t worst = 0;
    for (size_t i = 0; i < a.size(); ++i)
        for (int shift = 0; shift < 32; shift += 8)
            worst = std::max(worst, std::abs(int32_t((a[i] >> shift) & 0xff) - int32_t((b[i] >> shift) & 0xff)));
    return worst;
}

struct Picture {
    std::vector<uint32_t> pixels;
    int32_t width, height, x, y;
};

Picture pictureOf(MoviePlayer& p, DisplayNode* node) {
    Picture pic{};
    p.enter([&] {
        PaintTarget* cache = node->bitmapCache;
        ASSERT_NE(cache, nullptr);
        pic = Picture{cache->pixels, cache->width, cache->height, cache->offsetX, cache->offsetY};
    });
    return pic;
}

TEST(CachedColorTransform, AFilteredPictureTakesItsTransformAfterItsFilters) {
    BlurredTree t(test::filterOf(FilterKind::Blur, {6, 6, 2}));
    // The filtered picture without a transform.
    Picture plain = pictureOf(t.p, t.tree.top);
    struct Case {
        const char* what;
        SCXFORM transform;
    };
    const Case cases[] = {
        {"multipliers and offsets", transformOf(256, 0, 128, 40, 256, -30, 192, 10)},
        {"alpha raised", transformOf(300, 20, 256, 0, 200, 0, 256, 0)},
        {"alpha lowered with colour", transformOf(128, -10, 256, 60, 256, 0, 256, -60)},
    };
    for (const Case& c : cases) {
        t.p.enter([&] { setTransform(t.tree.top, c.transform); });
        uint32_t copiesBefore = t.canvas->pictureBlits();
        std::vector<uint32_t> frame = t.canvas->paint();
        t.p.enter([&] {
            PaintTarget* cache = t.tree.top->bitmapCache;
            EXPECT_FALSE(cache->cacheCxform.isIdentity()) << c.what;
            EXPECT_EQ(cache->lastRepaintArea, int64_t(cache->width) * cache->height) << c.what << ": painted whole";
        });
        EXPECT_GT(t.canvas->pictureBlits(), copiesBefore) << c.what << ": the picture is copied as it is";
        EXPECT_LE(largestDifference(frame, expectedStage(plain.pixels, plain.width, plain.height, plain.x, plain.y,
                                                         c.transform)),
                  2)
            << c.what;
        // A whole paint of the stage shows the same.
        EXPECT_TRUE(frame == test::paintStagePixels(t.p, kWidth, kHeight, kFactor)) << c.what;
    }
}

// A fade is applied where the picture is drawn: the picture stays as it
// was, unpainted; a colour change paints it again.
TEST(CachedColorTransform, AFadeLeavesThePictureAColourChangeRepaintsIt) {
    BlurredTree t(test::filterOf(FilterKind::Glow, {0xff0000, 1, 10, 10, 2, 1, 0, 0}));
    Picture plain = pictureOf(t.p, t.tree.top);
    auto revision = [&] {
        uint32_t r = 0;
        t.p.enter([&] { r = t.tree.top->bitmapCache->revision; });
        return r;
    };
    uint32_t before = revision();
    SCXFORM fade = transformOf(128, 0, 256, 0, 256, 0, 256, 0);
    t.p.enter([&] { setTransform(t.tree.top, fade); });
    std::vector<uint32_t> frame = t.canvas->paint();
    EXPECT_EQ(revision(), before) << "a fade does not repaint the picture";
    t.p.enter([&] { EXPECT_TRUE(t.tree.top->bitmapCache->cacheCxform.isIdentity()); });
    EXPECT_LE(largestDifference(frame, expectedStage(plain.pixels, plain.width, plain.height, plain.x, plain.y, fade)),
              2);
    SCXFORM tint = transformOf(128, 0, 256, 0, 100, 0, 256, 0);
    t.p.enter([&] { setTransform(t.tree.top, tint); });
    frame = t.canvas->paint();
    EXPECT_NE(revision(), before) << "a colour change repaints the picture";
    EXPECT_LE(largestDifference(frame, expectedStage(plain.pixels, plain.width, plain.height, plain.x, plain.y, tint)),
              2);
    // Back to none: the picture is painted without it.
    t.p.enter([&] { setTransform(t.tree.top, SCXFORM{}); });
    t.canvas->paint();
    Picture again = pictureOf(t.p, t.tree.top);
    EXPECT_TRUE(again.pixels == plain.pixels);
}

// Changes inside a filtered tree under a colour transform repaint and
// refilter part of the picture, which equals a whole repaint of it.
TEST(CachedColorTransform, PartialRepaintsUnderATransformEqualAWholeRepaint) {
    BlurredTree t(test::filterOf(FilterKind::Blur, {6, 6, 2}));
    t.p.enter([&] { setTransform(t.tree.top, transformOf(256, 0, 128, 40, 256, -30, 192, 10)); });
    t.canvas->paint();
    std::vector<test::CacheChange> changes = test::childChanges(t.p, t.tree.top, t.tree.a, t.tree.b);
    test::expectRepaintsLikeAWholePaint(t.p, *t.canvas, t.tree.top, changes, test::RepaintExpected::InPart, kWidth,
                                        kHeight);
}

}  // namespace
}  // namespace cached_color_transform
}  // namespace tuvo
