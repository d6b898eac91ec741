// A node turned in 3D is drawn from a picture painted under a pure scale
// and projected onto the stage. A change inside it repaints only the areas
// of the picture its changed descendants covered, and the stage only where
// the projection shows them: the stage painted frame after frame (only its
// dirty part) equals a whole paint of the stage with the picture painted
// whole, and the picture equals a whole repaint of it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/Transform3DRecord.h"
#include "player/display/tests/CacheRepaintCheck.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr int32_t kTurnedStageWidth = 200, kTurnedStageHeight = 150, kTurnedStageFactor = 4;

// Turns the node about its y axis, `degrees`, and places it at (x, y, z)
// pixels; its 2D matrix follows the 4 x 4 one as script's setters keep it.
void turnAboutY(DisplayNode* node, double degrees, double x, double y, double z) {
    auto* r = new Transform3DRecord();
    double c = std::cos(degrees * M_PI / 180), s = std::sin(degrees * M_PI / 180);
    r->matrix.m[0] = float(c);
    r->matrix.m[2] = float(-s);
    r->matrix.m[8] = float(s);
    r->matrix.m[10] = float(c);
    r->matrix.m[12] = float(x * 20);
    r->matrix.m[13] = float(y * 20);
    r->matrix.m[14] = float(z * 20);
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    delete extras.transform3D;
    extras.transform3D = r;
    SMATRIX flat{0, 0, 0, 0, 0, 0, kMatrixFloat};
    flat.setFloats(r->matrix.m[0], r->matrix.m[1], r->matrix.m[4], r->matrix.m[5]);
    flat.tx = int32_t(std::lround(x * 20));
    flat.ty = int32_t(std::lround(y * 20));
    node->matrix = flat;
    node->markDirty(DisplayNode::kDirty);
}

struct Turn {
    const char* name;
    double degrees, z;
};

class Picture3DRepaint : public ::testing::TestWithParam<Turn> {};

TEST_P(Picture3DRepaint, EqualsAWholeRepaint) {
    const Turn& turn = GetParam();
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=200 height=150\nframe\n"));
    test::BoxTree tree{};
    p.enter([&] {
        tree = test::addBoxTree(p);
        turnAboutY(tree.top, turn.degrees, 40, 25, turn.z);
    });
    DisplayNode* turned = tree.top;
    test::StageCanvas canvas(p, kTurnedStageWidth, kTurnedStageHeight, kTurnedStageFactor);
    canvas.paint();
    p.enter([&] {
        ASSERT_NE(turned->bitmapCache, nullptr);
        ASSERT_TRUE(turned->bitmapCache->settings.flags & PaintTarget::kIn3D);
        EXPECT_EQ(turned->bitmapCache->lastRepaintArea,
                  int64_t(turned->bitmapCache->width) * turned->bitmapCache->height);
    });
    std::vector<test::CacheChange> changes = test::childChanges(p, turned, tree.a, tree.b);
    test::expectRepaintsLikeAWholePaint(p, canvas, turned, changes, test::RepaintExpected::InPart, kTurnedStageWidth,
                                        kTurnedStageHeight);
}

// Turned away and pushed back, turned towards the eye and brought nearer.
INSTANTIATE_TEST_SUITE_P(Turns, Picture3DRepaint,
                         ::testing::Values(Turn{"AwayAndBack", 35, 60}, Turn{"TowardsAndNear", -25, -40}),
                         [](const ::testing::TestParamInfo<Turn>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
