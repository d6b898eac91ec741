// The chain of nodes drawn in 3D and what script reads of 3D objects'
// bounds: a 2D node between two 3D ones is drawn in 3D, the children of a
// 3D node with a 3D child keep their paint order on both paths, and the
// stage bounds of a turned object are the box of its corners as numpy
// projects them (the same pinhole camera the stage uses: the eye at the
// focal length of a 55 degree view in front of the stage's centre).
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/display/DisplayGeometry3D.h"
#include "player/api/display/NodeGeometry.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/Node3D.h"
#include "player/display/PaintTarget.h"
#include "player/display/Perspective3D.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

const char* kEmptyStage =
    "movie version=10 width=160 height=120\n"
    "frame\n"
    "  background #ffffff\n";

struct Pose3D {
    double translation[3];
    double rotation[3];
};

void pose3D(DisplayNode* node, const Pose3D& pose) {
    const Property3D names[6] = {Property3D::X,         Property3D::Y,         Property3D::Z,
                                 Property3D::RotationX, Property3D::RotationY, Property3D::RotationZ};
    for (int i = 0; i < 3; ++i) {
        set3DProperty(node, names[i], pose.translation[i]);
        set3DProperty(node, names[3 + i], pose.rotation[i]);
    }
}

// Input: the stage's width and height, then poses (six numbers each:
// translation in pixels, rotations in degrees applied x, then y, then z),
// the innermost first, each applied after the one before; then the corners
// of a rectangle in the innermost space (x0 y0 x1 y1, pixels). Output: the
// box of the projected corners in twips (xmin xmax ymin ymax).
constexpr const char* kCornerOracle = R"PY(
import sys
import numpy as np
v = [float(x) for x in sys.stdin.read().split()]
w, h, n = v[0], v[1], int(v[2])
poses = [v[3 + 6 * i: 9 + 6 * i] for i in range(n)]
x0, y0, x1, y1 = v[3 + 6 * n: 7 + 6 * n]
def rotation(deg):
    ax, ay, az = np.radians(deg)
    rx = np.array([[1, 0, 0], [0, np.cos(ax), -np.sin(ax)], [0, np.sin(ax), np.cos(ax)]])
    ry = np.array([[np.cos(ay), 0, np.sin(ay)], [0, 1, 0], [-np.sin(ay), 0, np.cos(ay)]])
    rz = np.array([[np.cos(az), -np.sin(az), 0], [np.sin(az), np.cos(az), 0], [0, 0, 1]])
    return rz @ ry @ rx
focal = (w / 2) / np.tan(np.radians(55) / 2)
pts = []
for cx, cy in ((x0, y0), (x1, y0), (x1, y1), (x0, y1)):
    p = np.array([cx, cy, 0.0])
    for pose in poses:
        p = rotation(pose[3:6]) @ p + np.array(pose[0:3])
    s = focal / (focal + p[2])
    pts.append((w / 2 + (p[0] - w / 2) * s, h / 2 + (p[1] - h / 2) * s))
pts = np.array(pts) * 20
print(pts[:, 0].min(), pts[:, 0].max(), pts[:, 1].min(), pts[:, 1].max())
)PY";

std::vector<double> projectedBox(const std::vector<Pose3D>& poses, const double rect[4]) {
    std::ostringstream ordered;
    ordered << "160 120 " << poses.size();
    for (const Pose3D& p : poses)
        ordered << ' ' << p.translation[0] << ' ' << p.translation[1] << ' ' << p.translation[2] << ' '
                << p.rotation[0] << ' ' << p.rotation[1] << ' ' << p.rotation[2];
    for (int i = 0; i < 4; ++i)
        ordered << ' ' << rect[i];
    std::string text = ordered.str();
    bool ok = false;
    std::vector<uint8_t> answer =
        test::runPython(kCornerOracle, std::vector<uint8_t>(text.begin(), text.end()), &ok, test::kSystemPython);
    EXPECT_TRUE(ok) << "python3 with numpy must run the oracle";
    std::vector<double> box;
    std::istringstream in(std::string(answer.begin(), answer.end()));
    for (double d; in >> d;)
        box.push_back(d);
    return box;
}

void expectBox(const SRECT& ours, const std::vector<double>& numpy, const char* what) {
    ASSERT_EQ(numpy.size(), 4u) << what;
    ASSERT_FALSE(ours.isEmpty()) << what;
    // Float matrices and the rounding out to whole twips.
    const double tolerance = 2;
    EXPECT_NEAR(ours.xmin, numpy[0], tolerance) << what;
    EXPECT_NEAR(ours.xmax, numpy[1], tolerance) << what;
    EXPECT_NEAR(ours.ymin, numpy[2], tolerance) << what;
    EXPECT_NEAR(ours.ymax, numpy[3], tolerance) << what;
}

// A 60 x 60 box turned in 3D, alone under the stage's clip or inside a
// turned parent: its bounds in the stage's space and in its 2D parent's
// space (the parent at (10, 5)) are the box of its projected corners.
TEST(Perspective3DBounds, AProjectedObjectsBoundsAreTheBoxOfItsCornersAsNumpyProjectsThem) {
    const double square[4] = {0, 0, 60, 60};
    const Pose3D poses[] = {{{50, 30, 40}, {0, 50, 0}}, {{40, 25, -30}, {35, -25, 10}}, {{60, 20, 0}, {-40, 0, 0}}};
    for (const Pose3D& at : poses) {
        SCOPED_TRACE(std::to_string(at.rotation[0]) + " " + std::to_string(at.rotation[1]));
        MoviePlayer p;
        p.load(test::compileDescription(kEmptyStage));
        p.enter([&] {
            DisplayNode* holder = test::addNode(p, p.stage());
            DisplayNode* box = test::addNode(p, holder);
            test::drawBox(box, 0x2040c0, 0, 0, 60, 60);
            pose3D(box, at);
            std::vector<double> numpy = projectedBox({at}, square);
            expectBox(boundsInSpaceOf(box, p.stage(), StrokeBounds::Exclude), numpy, "in the stage's space");
            expectBox(globalBounds(box), numpy, "global bounds");
            // A 2D parent's bounds in the stage's space hold the projection.
            expectBox(boundsInSpaceOf(holder, p.stage(), StrokeBounds::Exclude), numpy, "the parent's");
            holder->matrix.tx = 200;  // 10 pixels
            holder->matrix.ty = 100;
            std::vector<double> moved = projectedBox({at, {{10, 5, 0}, {0, 0, 0}}}, square);
            expectBox(boundsInSpaceOf(box, p.stage(), StrokeBounds::Exclude), moved, "under a moved parent");
            // In the parent's own space: the stage box moved back.
            SRECT inParent = boundsInSpaceOf(box, holder, StrokeBounds::Exclude);
            expectBox(inParent, {moved[0] - 200, moved[1] - 200, moved[2] - 100, moved[3] - 100}, "in the parent's");
            // Its own space is its plane: no projection.
            SRECT own = boundsInSpaceOf(box, box, StrokeBounds::Exclude);
            EXPECT_EQ(own.xmin, 0);
            EXPECT_EQ(own.xmax, 1200);
        });
    }
}

TEST(Perspective3DBounds, AnObjectInsideATurnedParentIsProjectedThroughBoth) {
    const double square[4] = {0, 0, 60, 60};
    const Pose3D parentPose{{40, 20, 30}, {0, 35, 0}}, childPose{{10, 5, 0}, {-30, 0, 0}};
    MoviePlayer p;
    p.load(test::compileDescription(kEmptyStage));
    p.enter([&] {
        DisplayNode* parent = test::addNode(p, p.stage());
        DisplayNode* box = test::addNode(p, parent);
        test::drawBox(box, 0x2040c0, 0, 0, 60, 60);
        pose3D(parent, parentPose);
        pose3D(box, childPose);
        expectBox(boundsInSpaceOf(box, p.stage(), StrokeBounds::Exclude), projectedBox({childPose, parentPose}, square),
                  "the child");
    });
}

// The parts the Part names: a 2D container between a 3D parent and a 3D
// grandchild is drawn in 3D, whichever is linked last; the siblings of a
// 3D child follow; a 3D object in a 2D tree leaves its siblings 2D.
TEST(Perspective3DChain, TheChainOf3DNodesStaysUnbroken) {
    MoviePlayer p;
    p.load(test::compileDescription(kEmptyStage));
    p.enter([&] {
        DisplayNode* parent = test::addNode(p, p.stage());
        DisplayNode* plain = test::addNode(p, parent);
        pose3D(parent, {{10, 0, 20}, {0, 30, 0}});
        EXPECT_TRUE(drawnIn3D(parent));
        EXPECT_FALSE(drawnIn3D(plain)) << "a 2D child of a 3D node with no 3D child";
        EXPECT_FALSE(drawnIn3D(p.stage()));

        // A container with a 3D grandchild added under the 3D parent.
        auto* container = new (p.player->collector(), AllocWithPointers) DisplayNode();
        container->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        DisplayNode* grandchild = test::addNode(p, container);
        pose3D(grandchild, {{0, 0, 10}, {20, 0, 0}});
        EXPECT_FALSE(drawnIn3D(container)) << "no 3D node above it yet";
        ASSERT_EQ(insertChild(p.player, container, parent, 1, TreeEvents::Skip), ChildListResult::Done);
        EXPECT_TRUE(drawnIn3D(container));
        EXPECT_EQ(find3DAncestor(grandchild), container);
        EXPECT_EQ(find3DAncestor(container), parent);
        EXPECT_TRUE(drawnIn3D(plain)) << "a sibling of a 3D child";
        // Script sees the container as 2D still.
        EXPECT_FALSE(container->hasMatrix3D());

        // The other way: a 3D node given to a 2D node already under a 3D one.
        DisplayNode* middle = test::addNode(p, plain);
        DisplayNode* leaf = test::addNode(p, middle);
        EXPECT_FALSE(drawnIn3D(middle));
        pose3D(leaf, {{0, 0, 5}, {0, 10, 0}});
        EXPECT_TRUE(drawnIn3D(middle));

        // A 3D node in a 2D tree needs no chain.
        DisplayNode* a = test::addNode(p, p.stage());
        DisplayNode* b = test::addNode(p, p.stage());
        pose3D(a, {{0, 0, 5}, {0, 10, 0}});
        EXPECT_FALSE(drawnIn3D(b));
    });
}

// A 3D parent holds a 3D child (a box turned in depth) and, above it in
// paint order, a flat cover: the cover is drawn over the child where they
// meet, on both paths, as painting each child through its own projection
// keeps their order.
using Perspective3DChainPaint = StageCompareTest;

TEST_F(Perspective3DChainPaint, ChildrenOfA3DNodeKeepTheirPaintOrder) {
    MoviePlayer p;
    p.load(test::compileDescription(kEmptyStage));
    DisplayNode* cover = nullptr;
    p.enter([&] {
        DisplayNode* parent = test::addNode(p, p.stage());
        DisplayNode* box = test::addNode(p, parent);
        test::drawBox(box, 0x2040c0, 0, 0, 60, 60);
        cover = test::addNode(p, parent);
        test::drawBox(cover, 0xe02010, 20, 10, 40, 30);
        pose3D(parent, {{40, 20, 10}, {0, 25, 0}});
        pose3D(box, {{10, 10, -10}, {30, 0, 0}});
        EXPECT_TRUE(drawnIn3D(cover));
    });
    std::vector<uint32_t> software = softwarePicture(p);
    std::vector<uint32_t> gpu = gpuPicture(p);
    // The cover alone, where the stage shows it.
    p.enter([&] { cover->parent->firstChild->flags &= ~uint32_t(DisplayNode::kVisible); });
    std::vector<uint32_t> alone = softwarePicture(p);
    int covered = 0, wrongSoftware = 0, wrongGpu = 0;
    for (size_t i = 0; i < alone.size(); ++i) {
        if (alone[i] != 0xFFE02010u)
            continue;
        ++covered;
        wrongSoftware += software[i] != 0xFFE02010u;
        wrongGpu += channelDifference(gpu[i], 0xFFE02010u) > 4;
    }
    EXPECT_GT(covered, 400);
    EXPECT_EQ(wrongSoftware, 0);
    EXPECT_EQ(wrongGpu, 0);
    expectSameStage(software, gpu);
}

// The matrix to the root as a test of a device point: inside the device
// bounds of the object's projected picture or not.
TEST_F(Perspective3DChainPaint, TheMatrixToTheRootTestsAPointAgainstTheProjectedPicture) {
    MoviePlayer p;
    p.load(test::compileDescription(kEmptyStage));
    DisplayNode* box = nullptr;
    p.enter([&] {
        box = test::addNode(p, p.stage());
        test::drawBox(box, 0x2040c0, 0, 0, 60, 60);
        pose3D(box, {{50, 30, 40}, {0, 50, 0}});
    });
    softwarePicture(p);
    p.enter([&] {
        ASSERT_NE(box->bitmapCache, nullptr);
        const SRECT& b = box->bitmapCache->deviceBounds;
        ASSERT_FALSE(b.isEmpty());
        Matrix3DValues m;
        SPOINT inside{(b.xmin + b.xmax) / 2, (b.ymin + b.ymax) / 2}, outside{b.xmax + 4, b.ymin};
        EXPECT_TRUE(computeMatrix3DToRoot(box, m, &inside));
        EXPECT_FALSE(computeMatrix3DToRoot(box, m, &outside));
        EXPECT_TRUE(computeMatrix3DToRoot(box, m, nullptr));
        Matrix3DValues plain = computeMatrix3DToRoot(box);
        for (int i = 0; i < 16; ++i)
            EXPECT_EQ(m.m[i], plain.m[i]);
        // A 2D node without parent has no way to the root.
        auto* lone = new (p.player->collector(), AllocWithPointers) DisplayNode();
        EXPECT_FALSE(computeMatrix3DToRoot(lone, m, nullptr));
    });
}

}  // namespace
}  // namespace tuvo
