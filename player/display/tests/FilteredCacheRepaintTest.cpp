// A cached tree with filters repaints only what its changed descendants
// covered and runs its filters again around those areas alone: the stage
// painted frame after frame (only its dirty part) equals a whole paint of
// the stage with the picture painted whole, pixel for pixel, and the
// picture equals a whole repaint of it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/CacheRepaintCheck.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace filtered_cache_repaint {
namespace {

using test::MoviePlayer;

constexpr int32_t kStageWidth = 200, kStageHeight = 150, kStageFactor = 4;

struct FilterCase {
    const char* name;
    FilterList filters;
    bool background;
    // Whether the filters run again over part of the picture.
    bool inPart;
};

std::vector<FilterCase> filterCases() {
    FilterRecord blur = test::filterOf(FilterKind::Blur, {6, 6, 2});
    FilterRecord shadow = test::filterOf(FilterKind::DropShadow, {8, 45, 0x000000, 0.8, 6, 6, 1, 2, 0, 0, 0});
    FilterRecord glow = test::filterOf(FilterKind::Glow, {0xff0000, 1, 10, 10, 2, 1, 0, 0});
    FilterRecord displace = test::filterOf(FilterKind::DisplacementMap, {0, 0, 1, 2, 4, 4, 0, 0, 0});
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
    test::BoxTree tree{};
    p.enter([&] {
        tree = test::addBoxTree(p);
        DisplayNode* cached = tree.top;
        cached->matrix.tx = 30 * 20;
        cached->matrix.ty = 20 * 20;
        if (c.background) {
            DisplayNodeExtras& extras = cached->ensureOwnExtras();
            extras.opaqueBackground = 0x404080;
            extras.appearanceFlags |= DisplayNodeExtras::kOpaqueBackground;
        }
        cached->ensureOwnExtras().filters = new FilterList(c.filters);
    });
    test::StageCanvas canvas(p, kStageWidth, kStageHeight, kStageFactor);
    canvas.paint();
    std::vector<test::CacheChange> changes = test::childChanges(p, tree.top, tree.a, tree.b);
    test::expectRepaintsLikeAWholePaint(p, canvas, tree.top, changes,
                                        c.inPart ? test::RepaintExpected::InPart : test::RepaintExpected::Whole,
                                        kStageWidth, kStageHeight);
}

INSTANTIATE_TEST_SUITE_P(Filters, FilteredCacheRepaint, ::testing::ValuesIn(filterCases()),
                         [](const ::testing::TestParamInfo<FilterCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace filtered_cache_repaint
}  // namespace tuvo
