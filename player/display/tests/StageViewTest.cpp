// The stage view: scale modes, alignment, the empty window and the
// letterbox, against the scales and anchors worked out here.
#include <cmath>

#include <gtest/gtest.h>

#include "player/display/StageView.h"

namespace tuvo {
namespace {

StageViewInput viewOf(SRECT movie, SRECT window, int32_t shift, uint32_t flags, PlayerRules rules) {
    StageViewInput in;
    in.movieRect = movie;
    in.windowRect = window;
    in.aaShift = shift;
    in.viewFlags = flags;
    in.rules = rules;
    return in;
}

TEST(StageView, ScaleModesInFloatMode) {
    const SRECT movie{0, 8000, 0, 6000};  // 400 x 300 pixels
    struct Case {
        SRECT window;
        int32_t shift;
        uint32_t flags;
        double sx, sy;
    };
    const Case cases[] = {
        {{0, 800, 0, 600}, 2, kScaleShowAll, 3200.0 / 8000, 2400.0 / 6000},
        {{0, 800, 0, 400}, 2, kScaleShowAll, 1600.0 / 6000, 1600.0 / 6000},
        {{0, 800, 0, 400}, 2, kScaleNoBorder, 3200.0 / 8000, 3200.0 / 8000},
        {{0, 800, 0, 400}, 2, kScaleExactFit, 3200.0 / 8000, 1600.0 / 6000},
        // No scale ignores the window: 0.05 x zoom x factor x content scale.
        {{0, 800, 0, 400}, 1, kScaleNoScale, 0.1, 0.1},
        // An empty window is the movie in pixels: 20 twips to a pixel.
        {SRECT::empty(), 2, kScaleShowAll, 0.2, 0.2},
        {{5, 5, 0, 100}, 0, kScaleExactFit, 0.05, 0.05},
        // Within 2 pixels of the movie's aspect: both axes keep their own
        // scale (no one-pixel bars).
        {{0, 401, 0, 300}, 0, kScaleShowAll, 401.0 / 8000, 300.0 / 6000},
    };
    for (const Case& c : cases) {
        StageViewResult r = computeStageView(viewOf(movie, c.window, c.shift, c.flags, PlayerRules::Swf8));
        EXPECT_TRUE(r.matrix.isFloat());
        EXPECT_FLOAT_EQ(r.matrix.af(), static_cast<float>(c.sx)) << c.flags << " " << c.window.xmax;
        EXPECT_FLOAT_EQ(r.matrix.df(), static_cast<float>(c.sy)) << c.flags << " " << c.window.xmax;
        EXPECT_EQ(r.matrix.tx % r.factor, 0);
        EXPECT_EQ(r.matrix.ty % r.factor, 0);
    }
    // Centred: the movie's centre lands on the window's centre, rounded down
    // to whole pixels.
    StageViewResult r = computeStageView(viewOf(movie, {0, 800, 0, 400}, 2, kScaleShowAll, PlayerRules::Swf8));
    float s = r.matrix.af();
    int32_t tx = 1600 - static_cast<int32_t>(static_cast<double>(s) * 4000);
    EXPECT_EQ(r.matrix.tx, tx & ~3);
    EXPECT_EQ(r.matrix.ty, 0);
    EXPECT_EQ(r.factor, 4);
}

TEST(StageView, AlignmentAnchorsAnEdge) {
    const SRECT movie{2000, 10000, 0, 6000};
    StageViewInput in = viewOf(movie, {10, 810, 20, 620}, 0, kScaleNoScale | kAlignLeft | kAlignTop, PlayerRules::Swf8);
    StageViewResult r = computeStageView(in);
    EXPECT_EQ(r.matrix.tx, 10 - 100);  // window left meets movie left
    EXPECT_EQ(r.matrix.ty, 20);
    in.viewFlags = kScaleNoScale | kAlignRight | kAlignBottom;
    r = computeStageView(in);
    EXPECT_EQ(r.matrix.tx, 810 - 500);
    EXPECT_EQ(r.matrix.ty, 620 - 300);
    in.viewFlags = kScaleNoScale | kAnchorWindowOrigin;
    r = computeStageView(in);
    EXPECT_EQ(r.matrix.tx, -10 - 100);
    EXPECT_EQ(r.matrix.ty, -20);
    in.zoom = 2.0f;
    in.contentScale = 1.5f;
    r = computeStageView(in);
    EXPECT_FLOAT_EQ(r.matrix.af(), 0.15f);
}

TEST(StageView, FixedModeAndLetterbox) {
    const SRECT movie{0, 8000, 0, 6000};
    StageViewResult r = computeStageView(viewOf(movie, {0, 800, 0, 600}, 0, kScaleShowAll, PlayerRules::BeforeSwf8));
    EXPECT_FALSE(r.matrix.isFloat());
    EXPECT_EQ(r.matrix.a, 6554);  // 0.1 rounded to nearest in 16.16
    EXPECT_EQ(r.matrix.d, 6554);
    StageViewResult ns = computeStageView(viewOf(movie, {0, 800, 0, 600}, 2, kScaleNoScale, PlayerRules::BeforeSwf8));
    EXPECT_EQ(ns.matrix.a, 65536 * 4 / 20);

    StageViewInput in = viewOf(movie, {0, 1000, 0, 500}, 0, kScaleExactFit, PlayerRules::Swf8);
    in.letterbox = true;
    in.displayWidth = 2000;
    in.displayHeight = 1600;
    r = computeStageView(in);
    EXPECT_FLOAT_EQ(r.letterboxScale, 2.0f);
    EXPECT_EQ(r.letterboxX, 0);
    EXPECT_EQ(r.letterboxY, 300);
    EXPECT_FLOAT_EQ(r.matrix.af(), 2.0f * 1000 / 8000);
    EXPECT_EQ(r.matrix.ty, 300);

    EXPECT_EQ(fixedRatio(0, 0), 0);
    EXPECT_EQ(fixedRatio(5, 0), 0x7fffffff);
    EXPECT_EQ(fixedRatio(-5, 0), INT32_MIN);
    EXPECT_EQ(fixedRatio(1, 3), 21845);
    EXPECT_EQ(fixedRatio(2, 3), 43691);
}

}  // namespace
}  // namespace tuvo
