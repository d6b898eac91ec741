// A cached tree with filters repaints only what its changed descendants
// covered and runs its filters again around those areas alone: the stage
// painted frame after frame (only its dirty part) equals a whole paint of
// the stage with the picture painted whole, pixel for pixel, and the
// picture equals a whole repaint of it.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::addNode;
using test::drawBox;
using test::MoviePlayer;

constexpr int32_t kStageWidth = 200, kStageHeight = 150, kStageFactor = 4;

FilterRecord filter(FilterKind kind, std::initializer_list<double> values) {
    FilterRecord f;
    f.kind = kind;
    int i = 0;
    for (double v : values)
        f.values[i++] = v;
    return f;
}

struct FilterCase {
    const char* name;
    FilterList filters;
    bool background;
    // Whether the filters run again over part of the picture.
    bool inPart;
};

std::vector<FilterCase> filterCases() {
    FilterRecord blur = filter(FilterKind::Blur, {6, 6, 2});
    FilterRecord shadow = filter(FilterKind::DropShadow, {8, 45, 0x000000, 0.8, 6, 6, 1, 2, 0, 0, 0});
    FilterRecord glow = filter(FilterKind::Glow, {0xff0000, 1, 10, 10, 2, 1, 0, 0});
    FilterRecord displace = filter(FilterKind::DisplacementMap, {0, 0, 1, 2, 4, 4, 0, 0, 0});
    return {
        {"Blur", {blur}, false, true},
        {"ShadowOverABackground", {shadow}, true, true},
        {"GlowThenBlur", {glow, blur}, false, true},
        {"DisplacementMapRunsWhole", {displace}, false, false},
    };
}

class FilteredCacheRepaint : public ::testing::TestWithParam<FilterCase> {};

TEST_P(FilteredCacheRepaint, EqualsAWholeRepaint) {
    const FilterCase& c = GetParam();
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
    DisplayNode *cached = nullptr, *a = nullptr, *b = nullptr;
    p.enter([&] {
        cached = addNode(p, p.stage());
        cached->matrix.tx = 30 * 20;
        cached->matrix.ty = 20 * 20;
        if (c.background) {
            DisplayNodeExtras& extras = cached->ensureOwnExtras();
            extras.opaqueBackground = 0x404080;
            extras.appearanceFlags |= DisplayNodeExtras::kOpaqueBackground;
        }
        drawBox(cached, 0x336699, 0, 0, 130, 100);
        a = addNode(p, cached);
        drawBox(a, 0xffcc00, 10, 10, 14, 12);
        b = addNode(p, cached);
        drawBox(b, 0x00ff00, 80, 60, 12, 8);
        cached->ensureOwnExtras().filters = new FilterList(c.filters);
    });
    test::StageCanvas canvas(p, kStageWidth, kStageHeight, kStageFactor);
    canvas.paint();
    int64_t whole = 0;
    p.enter([&] {
        ASSERT_NE(cached->bitmapCache, nullptr);
        whole = int64_t(cached->bitmapCache->width) * cached->bitmapCache->height;
    });
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    DisplayNode* d = nullptr;
    std::vector<Change> changes = {
        {"a child moves", [&] { a->matrix.tx += 4 * 20; a->markDirty(DisplayNode::kDirty); }},
        {"a child is hidden", [&] { b->flags &= ~DisplayNode::kVisible; b->markDirty(DisplayNode::kDirty); }},
        {"a child is added", [&] { d = addNode(p, cached); drawBox(d, 0xff00ff, 50, 70, 6, 6); }},
        {"a child is removed", [&] { removeDisplayObject(p.player, a, TreeEvents::Skip); }},
    };
    for (const Change& change : changes) {
        p.enter(change.apply);
        std::vector<uint32_t> frame = canvas.paint();
        std::vector<uint32_t> partialPicture;
        p.enter([&] {
            PaintTarget* cache = cached->bitmapCache;
            ASSERT_NE(cache, nullptr);
            if (c.inPart) {
                EXPECT_GT(cache->lastRepaintArea, 0) << change.what;
                EXPECT_LT(cache->lastRepaintArea * 100, whole * 15) << change.what;
            } else {
                EXPECT_EQ(cache->lastRepaintArea, whole) << change.what;
            }
            partialPicture = cache->pixels;
            cache->stale = true;
        });
        std::vector<uint32_t> reference = test::paintStagePixels(p, kStageWidth, kStageHeight, kStageFactor);
        p.enter([&] {
            EXPECT_EQ(cached->bitmapCache->lastRepaintArea, whole);
            EXPECT_TRUE(cached->bitmapCache->pixels == partialPicture)
                << change.what << ": the picture differs from a whole repaint";
        });
        int64_t wrong = 0, first = -1;
        for (size_t i = 0; i < frame.size(); ++i)
            if (frame[i] != reference[i] && wrong++ == 0)
                first = int64_t(i);
        EXPECT_EQ(wrong, 0) << change.what << ": the stage differs from a whole paint, first at (" << first % kStageWidth
                            << ", " << first / kStageWidth << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Filters, FilteredCacheRepaint, ::testing::ValuesIn(filterCases()),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
