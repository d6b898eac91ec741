// A BitmapData shown by Bitmaps repaints, when some of its pixels change,
// only where those pixels show in each of them: one pixel beyond the
// changed rectangle of the bitmap (smoothing reads neighbours) where each
// Bitmap draws it, and the stage painted so equals a whole paint of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "player/display/BitmapNode.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"

namespace tuvo {
namespace {
namespace bitmap_pixel_repaint {

using test::MoviePlayer;

constexpr int32_t kWidth = 200, kHeight = 150, kFactor = 4;
constexpr int32_t kBitmapWidth = 20, kBitmapHeight = 15;

struct Shown {
    double x, y, scale;
    bool smoothing;
    DisplayNode* node = nullptr;
    CharacterDef* wrapper = nullptr;
};

// The device rectangle (supersampled pixels) bitmap pixels [x0, x1) x
// [y0, y1) cover in a Bitmap placed at (x, y) and scaled by `scale`.
SRECT deviceArea(const Shown& s, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
    auto at = [&](double origin, int32_t v) { return int32_t((origin + v * s.scale) * kFactor); };
    return {at(s.x, x0), at(s.x, x1), at(s.y, y0), at(s.y, y1)};
}

bool overlaps(const SRECT& a, const SRECT& b) {
    return a.xmin < b.xmax && b.xmin < a.xmax && a.ymin < b.ymax && b.ymin < a.ymax;
}

bool inside(const SRECT& r, const SRECT& area) {
    return r.xmin >= area.xmin && r.xmax <= area.xmax && r.ymin >= area.ymin && r.ymax <= area.ymax;
}

SRECT grown(const SRECT& r, int32_t by) { return {r.xmin - by, r.xmax + by, r.ymin - by, r.ymax + by}; }

// Two Bitmaps show one BitmapData over a box, one at its size and one
// enlarged six times and smoothed (a pixel then shows three device pixels
// beyond its own area, more than the dirty region adds); a rectangle of its pixels changes. The dirty
// region covers that rectangle, grown by a bitmap pixel, in each of the
// two, and nothing far from them; the frame painted over the one before
// equals the stage painted whole.
TEST(BitmapPixelRepaint, AChangeRepaintsTheChangedRectangleInEveryBitmapShowingIt) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
    BitmapDataCore* core = new BitmapDataCore();
    ASSERT_TRUE(core->construct(kBitmapWidth, kBitmapHeight, true, 0));
    for (int32_t y = 0; y < kBitmapHeight; ++y)
        for (int32_t x = 0; x < kBitmapWidth; ++x)
            core->setPixel32(x, y, uint32_t(0x80 + x * 3) << 24 | uint32_t(x * 6) << 16 | uint32_t(y * 8) << 8 | 0x5a);
    Shown shown[] = {{2, 2, 1, false}, {45, 40, 6, true}};
    p.enter([&] {
        test::drawBox(test::addNode(p, p.stage()), 0xcc2222, 0, 20, 200, 60);
        for (Shown& s : shown) {
            s.node = test::addNode(p, p.stage());
            auto* source = new BitmapDataRef(core, s.node);
            source->flag = s.smoothing;
            s.wrapper = makeBitmapWrapper(nullptr, source);
            s.node->setDefinition(s.wrapper);
            s.node->matrix = SMATRIX{int32_t(s.scale * 65536), 0, 0, int32_t(s.scale * 65536), int32_t(s.x * 20),
                                     int32_t(s.y * 20), kMatrixFixed};
            s.node->markDirty(DisplayNode::kDirty);
        }
    });
    test::StageCanvas canvas(p, kWidth, kHeight, kFactor);
    canvas.paint();

    struct Change {
        const char* what;
        int32_t x0, x1, y0, y1;
    } changes[] = {
        {"inside", 9, 13, 5, 9},
        {"at the corner", 0, 3, 0, 2},
        {"one pixel", 15, 16, 11, 12},
        {"two rectangles before a frame", 5, 8, 10, 14},
    };
    uint32_t color = 0x40ff00ffu;
    for (const Change& c : changes) {
        SRECT changed{c.x0, c.x1, c.y0, c.y1};
        p.enter([&] {
            for (int32_t y = c.y0; y < c.y1; ++y)
                for (int32_t x = c.x0; x < c.x1; ++x)
                    core->setPixel32(x, y, color);
            core->invalidateRect(changed);
            if (c.what[0] == 't') {
                core->setPixel32(18, 3, color);
                core->invalidateRect({18, 19, 3, 4});
                changed = {5, 19, 3, 14};
            }
            color = color * 7 + 0x01234567u;
            DisplayList* list = p.player->displayList();
            list->calculate();
            ASSERT_GT(list->dirty.count, 0) << c.what;
            // One bitmap pixel around the change, and the device pixels
            // the dirty region adds for the rasterizer's reach and for
            // snapping.
            const int32_t slack = 4 * kFactor;
            std::vector<SRECT> areas;
            for (const Shown& s : shown)
                areas.push_back(deviceArea(s, changed.xmin - 1, changed.xmax + 1, changed.ymin - 1, changed.ymax + 1));
            for (const SRECT& area : areas) {
                bool covered = false;
                for (int32_t i = 0; i < list->dirty.count; ++i)
                    covered = covered || overlaps(list->dirty.rects[i], area);
                EXPECT_TRUE(covered) << c.what;
            }
            SRECT both = SRECT::empty();
            for (const SRECT& area : areas)
                both = both.isEmpty() ? area
                                      : SRECT{std::min(both.xmin, area.xmin), std::max(both.xmax, area.xmax),
                                              std::min(both.ymin, area.ymin), std::max(both.ymax, area.ymax)};
            for (int32_t i = 0; i < list->dirty.count; ++i) {
                const SRECT& r = list->dirty.rects[i];
                bool near = false;
                for (const SRECT& area : areas)
                    near = near || inside(r, grown(area, slack));
                // Merged rectangles stay inside the two areas' union.
                EXPECT_TRUE(near || inside(r, grown(both, slack))) << c.what;
            }
            // Much less than the bitmaps when the change is small.
            int64_t dirtyArea = 0;
            for (int32_t i = 0; i < list->dirty.count; ++i)
                dirtyArea += DirtyRegion::rectArea(list->dirty.rects[i]);
            int64_t bitmaps = DirtyRegion::rectArea(deviceArea(shown[0], 0, kBitmapWidth, 0, kBitmapHeight)) +
                              DirtyRegion::rectArea(deviceArea(shown[1], 0, kBitmapWidth, 0, kBitmapHeight));
            if (c.what[0] != 't') {
                EXPECT_LT(dirtyArea * 4, bitmaps) << c.what;
            }
        });
        std::vector<uint32_t> painted = canvas.paint();
        std::vector<uint32_t> whole = test::paintStagePixels(p, kWidth, kHeight, kFactor);
        int mismatches = 0;
        for (size_t i = 0; i < painted.size(); ++i)
            if (painted[i] != whole[i] && ++mismatches <= 3)
                ADD_FAILURE() << c.what << " at " << i % kWidth << "," << i / kWidth << ": " << std::hex << painted[i]
                              << " whole " << whole[i];
        EXPECT_EQ(mismatches, 0) << c.what;
    }

    p.enter([&] {
        for (Shown& s : shown) {
            s.node->setDefinition(nullptr);
            s.node->freeRenderCache();
            destroyBitmapWrapper(s.wrapper);
        }
    });
    core->release();
}

}  // namespace bitmap_pixel_repaint
}  // namespace
}  // namespace tuvo
