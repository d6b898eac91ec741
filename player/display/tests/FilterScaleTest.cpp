// Filters on a scaled stage: a zoomed view shows blur sizes and shadow
// offsets grown with the content, as the GPU renderer draws them; a node's
// own scale leaves them as they are.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/FilterPixels.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {
namespace filter_scale {

using test::MoviePlayer;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr int32_t kFactor = 4;

// The stage painted once with the view scaled by `scale` (device pixels
// per pixel).
std::vector<uint32_t> paintAtScale(MoviePlayer& p, float scale) {
    test::StageCanvas canvas(p, kWidth, kHeight, kFactor);
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        SMATRIX stage{};
        stage.setFloats(scale * kFactor / 20.0f, 0, 0, scale * kFactor / 20.0f);
        stage.mode = kMatrixFloat;
        list->stageMatrix = stage;
        list->setStageSize(kWidth, kHeight);
        list->root->markDirty(DisplayNode::kDirty);
    });
    return canvas.paint();
}

FilterRecord dropShadow(double distance, double angle, double blur) {
    FilterRecord f;
    f.kind = FilterKind::DropShadow;
    double v[] = {distance, angle, 0xff0000, 1, blur, blur, 1, 1, 0, 0, 0};
    for (size_t i = 0; i < sizeof v / sizeof v[0]; ++i)
        f.values[i] = v[i];
    return f;
}

FilterRecord blurOf(double x, double y) {
    FilterRecord f;
    f.kind = FilterKind::Blur;
    f.values[0] = x;
    f.values[1] = y;
    f.values[2] = 2;
    return f;
}

DisplayNode* filteredBox(MoviePlayer& p, const FilterList& filters) {
    p.load(test::compileDescription("movie version=10 width=80 height=60\nframe\n"));
    DisplayNode* node = nullptr;
    p.enter([&] {
        node = test::addNode(p, p.stage());
        test::drawBox(node, 0x000000, 20, 20, 10, 10);
        node->ensureOwnExtras().filters = new FilterList(filters);
    });
    return node;
}

uint32_t at(const std::vector<uint32_t>& px, int x, int y) { return px[size_t(y) * kWidth + size_t(x)]; }

// A sharp shadow 10 pixels to the right of a 10-pixel box: on a stage
// scaled by 2 the box covers device pixels 40 to 60 and its shadow 60 to
// 80, not 50 to 70.
TEST(FilterScale, AZoomedStageMovesAShadowByTheScaledDistance) {
    MoviePlayer p;
    DisplayNode* node = filteredBox(p, {dropShadow(10, 0, 0)});
    std::vector<uint32_t> px = paintAtScale(p, 2);
    p.enter([&] {
        ASSERT_NE(node->bitmapCache, nullptr);
        EXPECT_DOUBLE_EQ(node->bitmapCache->filterScaleX, 2);
        EXPECT_DOUBLE_EQ(node->bitmapCache->filterScaleY, 2);
    });
    EXPECT_EQ(at(px, 50, 50), 0xff000000u);  // the box
    EXPECT_EQ(at(px, 65, 50), 0xffff0000u);  // the shadow beside it
    EXPECT_EQ(at(px, 75, 50), 0xffff0000u);  // still the shadow: 20 device pixels
    EXPECT_EQ(at(px, 82, 50), 0xffffffffu);  // the stage beyond it
    EXPECT_EQ(at(px, 75, 35), 0xffffffffu);  // above the shadow
}

// The same blurred box seen through a stage scaled by 2, and drawn at
// scale 2 by its own matrix with the blur the stage's scale gives: the
// same pixels. Its own matrix leaves the blur alone, so without the
// stage's scale the two differ.
TEST(FilterScale, AStageScaleGrowsTheBlurAsTheSameContentDrawnLarger) {
    std::vector<uint32_t> zoomed, large, plain;
    {
        MoviePlayer p;
        filteredBox(p, {blurOf(5, 3)});
        zoomed = paintAtScale(p, 2);
    }
    {
        MoviePlayer p;
        DisplayNode* node = filteredBox(p, {blurOf((5 - 1) * 2 + 1, (3 - 1) * 2 + 1)});
        p.enter([&] { node->matrix = SMATRIX{2 << 16, 0, 0, 2 << 16, 0, 0, kMatrixFixed}; });
        large = paintAtScale(p, 1);
    }
    {
        MoviePlayer p;
        DisplayNode* node = filteredBox(p, {blurOf(5, 3)});
        p.enter([&] { node->matrix = SMATRIX{2 << 16, 0, 0, 2 << 16, 0, 0, kMatrixFixed}; });
        plain = paintAtScale(p, 1);
    }
    int worst = 0, differs = 0;
    for (size_t i = 0; i < zoomed.size(); ++i) {
        for (int s = 0; s < 32; s += 8) {
            int d = std::abs(int((zoomed[i] >> s) & 0xff) - int((large[i] >> s) & 0xff));
            worst = std::max(worst, d);
        }
        differs += zoomed[i] != plain[i];
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(differs, 100);
    // The blur reaches past the box's edge by more than its unscaled reach.
    EXPECT_LT(at(zoomed, 36, 50) & 0xff, 0xffu);
}

// A change of the stage's scale paints the picture again at the new one.
TEST(FilterScale, ANewStageScaleRepaintsTheFilteredPicture) {
    MoviePlayer p;
    DisplayNode* node = filteredBox(p, {dropShadow(10, 0, 0)});
    paintAtScale(p, 1);
    int32_t width1 = 0;
    p.enter([&] { width1 = node->bitmapCache->width; });
    std::vector<uint32_t> px = paintAtScale(p, 2);
    p.enter([&] {
        ASSERT_NE(node->bitmapCache, nullptr);
        // The box and its shadow, 10 + 10 pixels at scale 1, 20 + 20 at
        // scale 2 (the shadow's edge pixel is the same at both).
        EXPECT_EQ(node->bitmapCache->width - width1, 20);
    });
    EXPECT_EQ(at(px, 75, 50), 0xffff0000u);
}

// Stripes of 2 pixels moved one pixel right where a uniform map lies over
// them: on a stage scaled by 2 the map covers twice the area at twice its
// point and moves them two pixels, so the picture is the unscaled one with
// every pixel doubled (the stripes' edges lie on whole pixels at both
// scales). A map read at its own size covers a quarter of it.
TEST(FilterScale, AZoomedStageReadsTheDisplacementMapAtItsScale) {
    auto stripes = [](MoviePlayer& p) {
        p.load(test::compileDescription("movie version=10 width=80 height=60\nframe\n"));
        BitmapDataCore* map = new BitmapDataCore();
        EXPECT_TRUE(map->construct(6, 5, false, 0xC08080));  // red 192: 64 to the right
        FilterRecord f;
        f.kind = FilterKind::DisplacementMap;
        f.setMap(map);
        map->release();
        double v[] = {0, 5, 1, 4, 4, 4, 1, 0, 0};  // point x 5, red across, blue down, scale 4, clamp
        std::copy(std::begin(v), std::end(v), f.values);
        f.pointY = 6;
        p.enter([&] {
            DisplayNode* node = test::addNode(p, p.stage());
            for (int i = 0; i < 10; ++i)
                test::drawBox(node, i % 2 ? 0xff0000 : 0x0000ff, 20 + 2 * i, 20, 2, 20);
            node->ensureOwnExtras().filters = new FilterList{f};
        });
    };
    std::vector<uint32_t> plain, zoomed;
    {
        MoviePlayer p;
        stripes(p);
        plain = paintAtScale(p, 1);
    }
    {
        MoviePlayer p;
        stripes(p);
        zoomed = paintAtScale(p, 2);
    }
    // The map moved something at scale 1.
    EXPECT_EQ(at(plain, 25, 30), 0xffff0000u);  // blue stripe 2's last column shows red stripe 3
    EXPECT_EQ(at(plain, 24, 30), 0xff0000ffu);  // left of the map: as drawn
    EXPECT_EQ(at(plain, 25, 25), 0xff0000ffu);  // above it
    int differs = 0;
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x)
            if (at(zoomed, x, y) != at(plain, x / 2, y / 2) && ++differs <= 3)
                ADD_FAILURE() << "at " << x << "," << y << ": " << std::hex << at(zoomed, x, y) << " expected "
                              << at(plain, x / 2, y / 2);
    EXPECT_EQ(differs, 0);
}

// What the scale does to each kind's values: offsets keep their direction
// in content space (numbers from the rule written out by hand).
TEST(FilterScale, TheValuesOfEachKindAtAScale) {
    FilterRecord glow;
    glow.kind = FilterKind::Glow;
    glow.values[2] = 6, glow.values[3] = 0.5;
    FilterRecord bevel;
    bevel.kind = FilterKind::Bevel;
    bevel.values[0] = 4, bevel.values[1] = 90, bevel.values[6] = 3, bevel.values[7] = 3;
    FilterRecord gradient;
    gradient.kind = FilterKind::GradientGlow;
    gradient.values[0] = 10, gradient.values[1] = 45, gradient.values[5] = 2, gradient.values[6] = NAN;
    FilterRecord map;
    map.kind = FilterKind::DisplacementMap;
    map.values[4] = 8, map.values[5] = -4;
    FilterRecord matrix;
    matrix.kind = FilterKind::ColorMatrix;
    matrix.values[0] = 7;
    FilterList out = filtersAtScale({glow, bevel, gradient, map, matrix}, 3, 2);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_DOUBLE_EQ(out[0].values[2], 16);  // (6 - 1) * 3 + 1
    EXPECT_DOUBLE_EQ(out[0].values[3], 0.5);  // no blur stays no blur
    EXPECT_NEAR(out[1].values[0], 8, 1e-9);  // straight down: 4 * 2
    EXPECT_NEAR(out[1].values[1], 90, 1e-9);
    EXPECT_DOUBLE_EQ(out[1].values[6], 7);
    EXPECT_DOUBLE_EQ(out[1].values[7], 5);
    // (10 cos 45 * 3, 10 sin 45 * 2) = (21.213, 14.142).
    EXPECT_NEAR(out[2].values[0], std::hypot(21.2132034, 14.1421356), 1e-6);
    EXPECT_NEAR(out[2].values[1], std::atan2(2.0, 3.0) * 180 / 3.14159265358979, 1e-6);
    EXPECT_DOUBLE_EQ(out[2].values[5], 4);
    EXPECT_TRUE(std::isnan(out[2].values[6]));
    EXPECT_DOUBLE_EQ(out[3].values[4], 24);
    EXPECT_DOUBLE_EQ(out[3].values[5], -8);
    EXPECT_DOUBLE_EQ(out[4].values[0], 7);
    // Scale 1 changes nothing.
    FilterList same = filtersAtScale({bevel}, 1, 1);
    EXPECT_TRUE(sameFilters(same, {bevel}));
}

}  // namespace filter_scale
}  // namespace
}  // namespace tuvo
