// A picture's repaint of its changed areas leaves out the nodes that draw
// nothing there, and keeps every node whose drawing reaches in although its
// outline lies outside: a stroke, a filter's reach (a glow around it, a
// shadow thrown off it), a filtered node deeper in a container, a piece a
// scale-9 grid moves. The picture after the change must equal a whole
// repaint of it, and the stage a whole paint.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/base/DrawingPathSink.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/CacheRepaintCheck.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace culling {
namespace {

using test::MoviePlayer;

constexpr int32_t kStageWidth = 200, kStageHeight = 150, kStageFactor = 4;

void setFilters(DisplayNode* node, const FilterRecord& f) { node->ensureOwnExtras().filters = new FilterList{f}; }

// The moving child `a` covers x 10..28, y 10..22 of the picture over the
// change; each case places a neighbour whose outline keeps clear of that
// but whose drawing does not. `reach` is made inside the player.
struct ReachCase {
    const char* name;
    void (*reach)(MoviePlayer& p, DisplayNode* top);
};

std::vector<ReachCase> reachCases() {
    return {
        {"AStroke",
         [](MoviePlayer& p, DisplayNode* top) {
             DisplayNode* n = test::addNode(p, top);
             GraphicsRecorder& g = n->ensureGraphics();
             g.lineStyle(n, 20, 0x802080, kLineJoinMiter, 3, 100);
             test::drawBox(n, 0x20c0c0, 36, 8, 10, 16);
         }},
        {"AGlow",
         [](MoviePlayer& p, DisplayNode* top) {
             DisplayNode* n = test::addNode(p, top);
             test::drawBox(n, 0xff2020, 33, 8, 10, 16);
             setFilters(n, test::filterOf(FilterKind::Glow, {0x00ff00, 1, 16, 16, 4, 1, 0, 0}));
         }},
        {"AShadowThrownOntoTheArea",
         [](MoviePlayer& p, DisplayNode* top) {
             DisplayNode* n = test::addNode(p, top);
             test::drawBox(n, 0x2040ff, 12, 40, 14, 10);
             // Angle 270: thrown 18 pixels up, onto the moving child.
             setFilters(n, test::filterOf(FilterKind::DropShadow, {18, 270, 0x000000, 0.9, 4, 4, 1, 1, 0, 0, 0}));
         }},
        {"AGlowInsideAContainer",
         [](MoviePlayer& p, DisplayNode* top) {
             DisplayNode* holder = test::addNode(p, top);
             holder->matrix.tx = 20 * 20;
             DisplayNode* n = test::addNode(p, holder);
             test::drawBox(n, 0xffff20, 13, 8, 10, 16);
             setFilters(n, test::filterOf(FilterKind::Glow, {0xff00ff, 1, 16, 16, 4, 1, 0, 0}));
         }},
        {"APieceMovedByAScale9Grid",
         [](MoviePlayer& p, DisplayNode* top) {
             // Stretched three times across, the grid keeps its 4-pixel
             // corners: the piece just inside the left one lands 7 pixels
             // left of where the matrix alone puts it, into the area.
             DisplayNode* holder = test::addNode(p, top);
             test::drawBox(holder, 0x8080ff, 0, 0, 20, 16, 40);
             holder->matrix.a = 3 * 0x10000;
             holder->matrix.tx = 20 * 20;
             holder->matrix.ty = 8 * 20;
             holder->setScale9Grid(SRECT{4 * 20, 16 * 20, 4 * 20, 12 * 20});
             test::drawBox(test::addNode(p, holder), 0xff8000, 4.5, 4.5, 1.5, 7);
         }},
    };
}

class CulledCacheRepaint : public ::testing::TestWithParam<ReachCase> {};

TEST_P(CulledCacheRepaint, ADrawingThatReachesIntoTheAreaIsRepainted) {
    const ReachCase& c = GetParam();
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
    test::BoxTree tree{};
    p.enter([&] {
        tree = test::addCachedBoxTree(p);
        c.reach(p, tree.top);
    });
    test::StageCanvas canvas(p, kStageWidth, kStageHeight, kStageFactor);
    canvas.paint();
    DisplayNode* a = tree.a;
    std::vector<test::CacheChange> changes = {
        {"a child moves into the reach", [a] { a->matrix.tx += 4 * 20; a->markDirty(DisplayNode::kDirty); }},
        {"it moves back", [a] { a->matrix.tx -= 4 * 20; a->markDirty(DisplayNode::kDirty); }},
    };
    test::expectRepaintsLikeAWholePaint(p, canvas, tree.top, changes, test::RepaintExpected::InPart, kStageWidth,
                                        kStageHeight);
}

INSTANTIATE_TEST_SUITE_P(Reaches, CulledCacheRepaint, ::testing::ValuesIn(reachCases()),
                         [](const ::testing::TestParamInfo<ReachCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace culling
}  // namespace tuvo
