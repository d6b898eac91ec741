// A node turned in 3D is drawn from a picture painted under a pure scale
// and projected onto the stage. A change inside it repaints only the areas
// of the picture its changed descendants covered, and the stage only where
// the projection shows them: the stage painted frame after frame (only its
// dirty part) equals a whole paint of the stage with the picture painted
// whole, and the picture equals a whole repaint of it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PaintTarget.h"
#include "player/display/Transform3DRecord.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::addNode;
using test::drawBox;
using test::MoviePlayer;

constexpr int32_t kStageWidth = 200, kStageHeight = 150, kStageFactor = 4;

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
    DisplayNode *turned = nullptr, *a = nullptr, *b = nullptr;
    p.enter([&] {
        turned = addNode(p, p.stage());
        drawBox(turned, 0x336699, 0, 0, 130, 100);
        a = addNode(p, turned);
        drawBox(a, 0xffcc00, 10, 10, 14, 12);
        b = addNode(p, turned);
        drawBox(b, 0x00ff00, 80, 60, 12, 8);
        turnAboutY(turned, turn.degrees, 40, 25, turn.z);
    });
    test::StageCanvas canvas(p, kStageWidth, kStageHeight, kStageFactor);
    canvas.paint();
    int64_t whole = 0;
    p.enter([&] {
        ASSERT_NE(turned->bitmapCache, nullptr);
        ASSERT_TRUE(turned->bitmapCache->requestedFlags & PaintTarget::kIn3D);
        whole = int64_t(turned->bitmapCache->width) * turned->bitmapCache->height;
        EXPECT_EQ(turned->bitmapCache->lastRepaintArea, whole);
    });
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    DisplayNode* d = nullptr;
    std::vector<Change> changes = {
        {"a child moves", [&] { a->matrix.tx += 4 * 20; a->markDirty(DisplayNode::kDirty); }},
        {"a child is hidden", [&] { b->flags &= ~DisplayNode::kVisible; b->markDirty(DisplayNode::kDirty); }},
        {"a child is added", [&] { d = addNode(p, turned); drawBox(d, 0xff00ff, 50, 70, 6, 6); }},
        {"a child is removed", [&] { removeDisplayObject(p.player, a, TreeEvents::Skip); }},
    };
    for (const Change& change : changes) {
        p.enter(change.apply);
        std::vector<uint32_t> frame = canvas.paint();
        std::vector<uint32_t> partialPicture;
        p.enter([&] {
            PaintTarget* cache = turned->bitmapCache;
            ASSERT_NE(cache, nullptr);
            EXPECT_GT(cache->lastRepaintArea, 0) << change.what;
            EXPECT_LT(cache->lastRepaintArea * 100, whole * 15) << change.what;
            partialPicture = cache->pixels;
            cache->stale = true;
        });
        std::vector<uint32_t> reference = test::paintStagePixels(p, kStageWidth, kStageHeight, kStageFactor);
        p.enter([&] {
            EXPECT_EQ(turned->bitmapCache->lastRepaintArea, whole);
            EXPECT_TRUE(turned->bitmapCache->pixels == partialPicture)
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

// Turned away and pushed back, turned towards the eye and brought nearer.
INSTANTIATE_TEST_SUITE_P(Turns, Picture3DRepaint,
                         ::testing::Values(Turn{"AwayAndBack", 35, 60}, Turn{"TowardsAndNear", -25, -40}),
                         [](const ::testing::TestParamInfo<Turn>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
