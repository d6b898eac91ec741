// A filtered node inside a cached tree: when it moves, changes its colours
// or is hidden, what its filters add around it is repainted in the outer
// picture too, and the stage equals a whole paint with both pictures
// painted whole.
#include <gtest/gtest.h>

#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/CacheRepaintCheck.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace nested_filtered_cache {
namespace {

using test::MoviePlayer;

constexpr int32_t kWidth = 200, kHeight = 150, kFactor = 4;

TEST(NestedFilteredCache, AGlowingChildRepaintsItsGlowInTheOuterPicture) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
    test::BoxTree tree{};
    p.enter([&] {
        tree = test::addCachedBoxTree(p);
        // The glow reaches 10 pixels past the child's box.
        tree.a->ensureOwnExtras().filters =
            new FilterList{test::filterOf(FilterKind::Glow, {0xff0000, 1, 10, 10, 4, 1, 0, 0})};
        tree.a->matrix.tx = 30 * 20;
        tree.a->matrix.ty = 30 * 20;
    });
    test::StageCanvas canvas(p, kWidth, kHeight, kFactor);
    canvas.paint();
    DisplayNode* a = tree.a;
    SCXFORM tint;
    tint.greenMultiplier = 64;
    tint.updateFlags();
    std::vector<test::CacheChange> changes = {
        {"the glowing child moves", [a] { a->matrix.tx += 6 * 20; a->markDirty(DisplayNode::kDirty); }},
        {"the glowing child is tinted", [a, tint] { a->ensureOwnExtras().colorTransform = tint; a->markDirty(DisplayNode::kDirty); }},
        {"the glowing child is hidden", [a] { a->flags &= ~DisplayNode::kVisible; a->markDirty(DisplayNode::kDirty); }},
    };
    test::expectRepaintsLikeAWholePaint(p, canvas, tree.top, changes, test::RepaintExpected::InPart, kWidth,
                                        kHeight);
}

}  // namespace
}  // namespace nested_filtered_cache
}  // namespace tuvo
