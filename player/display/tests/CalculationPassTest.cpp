// The calculation pass under a table of matrices (translations, scales,
// rotations, skews, mirrors, a transformed parent): each node's device
// bounds are its outline's corners carried through its matrices in double
// precision, and the dirty region covers the old and the new place of a
// node that moved, and nothing far beyond.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"
#include "player/display/tests/AffineBox.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr int32_t kFactor = 4;

using test::Affine;
using test::then;

// The box (0, 0)-(40, 30) pixels under m, in supersampled device pixels.
SRECT expectedBounds(const Affine& m) { return test::boxThrough(m, 0, 0, 40, 30, kFactor); }

bool near(const SRECT& a, const SRECT& b, int32_t tolerance) {
    return std::abs(a.xmin - b.xmin) <= tolerance && std::abs(a.xmax - b.xmax) <= tolerance &&
           std::abs(a.ymin - b.ymin) <= tolerance && std::abs(a.ymax - b.ymax) <= tolerance;
}

std::string text(const SRECT& r) {
    return std::to_string(r.xmin) + "," + std::to_string(r.xmax) + "," + std::to_string(r.ymin) + "," +
           std::to_string(r.ymax);
}

std::string matrixText(const Affine& m) {
    char out[128];
    std::snprintf(out, sizeof out, "%.6f,%.6f,%.6f,%.6f,%.2f,%.2f", m.a, m.b, m.c, m.d, m.tx, m.ty);
    return out;
}

TEST(CalculationPass, BoundsAndDirtyRegionsFollowTheMatrices) {
    const double r = std::sqrt(0.5);
    const Affine parent{0.5, 0, 0, 2, 100, 20};
    const Affine cases[] = {
        {1, 0, 0, 1, 10, 20},      {2, 0, 0, 0.5, 5, 5},       {0, 1, -1, 0, 120, 10},
        {r, r, -r, r, 200, 100},   {1, 0, 0.5, 1, 30, 150},    {-1, 0, 0, -1, 300, 200},
        {1.5, 0.25, 0.1, -2, 50, 230}, {0.05, 0, 0, 0.05, 7.5, 3.25},
    };
    std::string description = "movie version=10 width=400 height=300\n"
                              "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 30 H 0 Z\"\nend\n"
                              "sprite Holder\n  frame\n    place Box depth=1 matrix=1,0,0,2,0,0\nend\n"
                              "frame\n";
    int depth = 1;
    for (const Affine& m : cases)
        description += "  place Box depth=" + std::to_string(depth++) + " matrix=" + matrixText(m) + "\n";
    description += "  place Holder depth=" + std::to_string(depth) + " matrix=" + matrixText(parent) + "\n";
    MoviePlayer p;
    p.load(test::compileDescription(description));
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->aaFactor = kFactor;
        list->stageMatrix = {kFixedOne * kFactor / 20, 0, 0, kFixedOne * kFactor / 20, 0, 0, kMatrixFixed};
        list->setStageSize(400, 300);
        list->root->markDirty(DisplayNode::kDirty);
        list->calculate();
        DisplayNode* main = p.root()->node;
        for (int i = 0; i < int(std::size(cases)); ++i) {
            DisplayNode* n = main->childAtDepth(i + 1);
            ASSERT_NE(n, nullptr);
            // Fixed-point matrices round their coefficients to 1/65536.
            EXPECT_TRUE(near(n->bounds, expectedBounds(cases[i]), 2))
                << i << ": " << text(n->bounds) << " against " << text(expectedBounds(cases[i]));
        }
        DisplayNode* inner = main->childAtDepth(depth)->childAtDepth(1);
        ASSERT_NE(inner, nullptr);
        SRECT nested = expectedBounds(then(Affine{1, 0, 0, 2, 0, 0}, parent));
        EXPECT_TRUE(near(inner->bounds, nested, 2)) << text(inner->bounds) << " against " << text(nested);

        // One node moves: the region covers where it was and where it is,
        // grown by twice the factor, and no more than that.
        list->dirty.clear();
        DisplayNode* moving = main->childAtDepth(1);
        SRECT before = moving->bounds;
        moving->matrix.tx += 60 * 20;
        moving->markDirty(DisplayNode::kDirty);
        list->calculate();
        SRECT after = moving->bounds;
        EXPECT_EQ(after.xmin, before.xmin + 60 * kFactor);
        int32_t grow = 2 * kFactor;
        auto covered = [&](int32_t x, int32_t y) {
            for (int32_t i = 0; i < list->dirty.count; ++i) {
                const SRECT& d = list->dirty.rects[i];
                if (x >= d.xmin && x <= d.xmax && y >= d.ymin && y <= d.ymax)
                    return true;
            }
            return false;
        };
        for (const SRECT& b : {before, after})
            for (int32_t x : {b.xmin, (b.xmin + b.xmax) / 2, b.xmax})
                for (int32_t y : {b.ymin, (b.ymin + b.ymax) / 2, b.ymax})
                    EXPECT_TRUE(covered(x, y)) << x << "," << y;
        SRECT both = uniteBounds(before, after);
        const SRECT& dirty = list->dirty.bounds;
        EXPECT_GE(dirty.xmin, both.xmin - grow - 1);
        EXPECT_LE(dirty.xmax, both.xmax + grow + 1);
        EXPECT_GE(dirty.ymin, both.ymin - grow - 1);
        EXPECT_LE(dirty.ymax, both.ymax + grow + 1);
        // Between the two places, apart by more than the growth, nothing is
        // repainted: merging them would not save area.
        EXPECT_FALSE(covered((before.xmax + after.xmin) / 2, (before.ymin + before.ymax) / 2));
    });
}

// A clip layer, and a mask set by script, each letting a window of a red
// square through. The window moves: the frame painted over the last one
// (only its dirty rectangles) shows what a full paint of the new state
// shows, so the old window's red is gone and the new one's is there.
TEST(CalculationPass, AMovedClipLayerOrMaskRepaintsWhereItWasAndWhereItIs) {
    enum class Clip { Layer, ScriptMask };
    const struct {
        const char* name;
        Clip clip;
    } cases[] = {{"clip layer", Clip::Layer}, {"script mask", Clip::ScriptMask}};
    constexpr int32_t kWidth = 160, kHeight = 80, kPaintFactor = 4;
    for (const auto& c : cases) {
        std::string description = "movie version=10 width=160 height=80\n"
                                  "shape Square\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 160 V 80 H 0 Z\"\nend\n"
                                  "shape Window\n  fill f solid #0000ff\n  path fill=f \"M 0 0 H 30 V 30 H 0 Z\"\nend\n"
                                  "frame\n";
        description += c.clip == Clip::Layer ? "  place Window depth=1 clip=2 x=10 y=20\n"
                                             : "  place Window depth=1 x=10 y=20\n";
        description += "  place Square depth=2\n";
        MoviePlayer p;
        p.load(test::compileDescription(description));
        DisplayNode* window = nullptr;
        p.enter([&] {
            DisplayNode* main = p.root()->node;
            window = main->childAtDepth(1);
            ASSERT_NE(window, nullptr);
            if (c.clip == Clip::ScriptMask) {
                ASSERT_TRUE(main->childAtDepth(2)->assignMask(window));
            }
        });
        test::StageCanvas canvas(p, kWidth, kHeight, kPaintFactor);
        std::vector<uint32_t> before = canvas.paint();
        auto at = [&](const std::vector<uint32_t>& pixels, int32_t x, int32_t y) {
            return pixels[static_cast<size_t>(y) * kWidth + x];
        };
        EXPECT_EQ(at(before, 25, 35), 0xffff0000u) << c.name;
        EXPECT_EQ(at(before, 115, 35), 0xffffffffu) << c.name;
        p.enter([&] {
            window->matrix.tx += 90 * 20;
            window->markDirty(DisplayNode::kDirty);
        });
        std::vector<uint32_t> after = canvas.paint();
        std::vector<uint32_t> whole = test::paintStagePixels(p, kWidth, kHeight, kPaintFactor);
        EXPECT_EQ(at(after, 25, 35), 0xffffffffu) << c.name << ": the old window stays on screen";
        EXPECT_EQ(at(after, 115, 35), 0xffff0000u) << c.name << ": the new window is not painted";
        int32_t differing = 0;
        for (size_t i = 0; i < whole.size(); ++i)
            differing += after[i] != whole[i];
        EXPECT_EQ(differing, 0) << c.name;
    }
}

}  // namespace
}  // namespace tuvo
