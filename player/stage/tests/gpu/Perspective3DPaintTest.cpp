// A display object turned and pushed back in 3D is drawn in perspective
// and hit where it is drawn: the software pass, the GPU display and the hit
// test against a python program that
// casts a ray from the eye through every pixel onto the object's plane
// (numpy solving the ray-plane system, independently of the renderer's
// projection matrices) and says which of the object's four coloured
// quarters, or the background, the pixel shows.
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/display/DisplayGeometry3D.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/PaintTarget.h"
#include "player/display/PixelDraw.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Four 30 x 30 quarters of a 60 x 60 square at the object's origin.
const char* kQuarters =
    "movie version=10 width=160 height=120\n"
    "shape Quarters\n"
    "  fill r solid #e02010\n  fill g solid #10a030\n  fill b solid #2040c0\n  fill y solid #f0c000\n"
    "  path fill=r \"M 0 0 H 30 V 30 H 0 Z\"\n  path fill=g \"M 30 0 H 60 V 30 H 30 Z\"\n"
    "  path fill=b \"M 0 30 H 30 V 60 H 0 Z\"\n  path fill=y \"M 30 30 H 60 V 60 H 30 Z\"\n"
    "end\n"
    "frame\n"
    "  background #ffffff\n"
    "  place Quarters depth=1 matrix=1,0,0,1,50,30\n";

// Input: "tx ty tz rx ry rz width height fov": the object's translation
// (pixels), rotations (degrees, applied x, then y, then z) and the stage
// (whose projection looks at its centre from the focal length of the field
// of view); then, for an object inside a 3D parent, the parent's six
// numbers, applied after the object's. Output: one word a pixel, row by row: the quarter's colour
// "rrggbb", "ffffff" for the background, "-" where the pixel's centre and
// the corners of its square grown by three quarters of a pixel (the reach
// of smooth sampling) do not all fall in one of them.
constexpr const char* kRayOracle = R"PY(
import sys
import numpy as np
v = [float(x) for x in sys.stdin.read().split()]
t, deg, w, h, fov = v[0:3], v[3:6], int(v[6]), int(v[7]), v[8]
def rotation(deg):
    ax, ay, az = np.radians(deg)
    rx = np.array([[1, 0, 0], [0, np.cos(ax), -np.sin(ax)], [0, np.sin(ax), np.cos(ax)]])
    ry = np.array([[np.cos(ay), 0, np.sin(ay)], [0, 1, 0], [-np.sin(ay), 0, np.cos(ay)]])
    rz = np.array([[np.cos(az), -np.sin(az), 0], [np.sin(az), np.cos(az), 0], [0, 0, 1]])
    return rz @ ry @ rx
r = rotation(deg)
origin, ex, ey = np.array(t), r[:, 0], r[:, 1]
if len(v) > 9:
    rp = rotation(v[12:15])
    origin, ex, ey = rp @ origin + np.array(v[9:12]), rp @ ex, rp @ ey
focal = (w / 2) / np.tan(np.radians(fov) / 2)
eye = np.array([w / 2, h / 2, -focal])
colours = [['e02010', '10a030'], ['2040c0', 'f0c000']]
def classify(sx, sy):
    d = np.array([sx, sy, 0.0]) - eye
    # eye + s d = origin + lx ex + ly ey
    s, lx, ly = np.linalg.solve(np.column_stack([d, -ex, -ey]), origin - eye)
    if s <= 0 or lx < 0 or ly < 0 or lx >= 60 or ly >= 60:
        return 'ffffff'
    return colours[int(ly // 30)][int(lx // 30)]
out = []
for y in range(h):
    row = []
    for x in range(w):
        names = {classify(x + dx, y + dy) for dx, dy in ((0.5, 0.5), (-0.75, -0.75), (1.75, -0.75), (-0.75, 1.75), (1.75, 1.75))}
        row.append(names.pop() if len(names) == 1 else '-')
    out.append(' '.join(row))
print('\n'.join(out))
)PY";

struct Pose {
    double translation[3];
    double rotation[3];
};

std::vector<std::string> rayPicture(const Pose& pose, int32_t width, int32_t height, const Pose* parent = nullptr) {
    char request[512];
    int n = std::snprintf(request, sizeof request, "%g %g %g %g %g %g %d %d 55", pose.translation[0],
                          pose.translation[1], pose.translation[2], pose.rotation[0], pose.rotation[1],
                          pose.rotation[2], width, height);
    if (parent)
        std::snprintf(request + n, sizeof request - size_t(n), " %g %g %g %g %g %g", parent->translation[0],
                      parent->translation[1], parent->translation[2], parent->rotation[0], parent->rotation[1],
                      parent->rotation[2]);
    bool ok = false;
    std::string text(request);
    std::vector<uint8_t> answer = test::runPython(kRayOracle, std::vector<uint8_t>(text.begin(), text.end()), &ok,
                                                 test::kSystemPython);
    EXPECT_TRUE(ok) << "python3 with numpy must run the oracle";
    std::vector<std::string> words;
    std::istringstream in(std::string(answer.begin(), answer.end()));
    for (std::string w; in >> w;)
        words.push_back(w);
    return words;
}

// The placed shape: the root clip's only child.
DisplayNode* quarters(MoviePlayer& p) {
    DisplayNode* clip = p.stage()->firstChild;
    return clip ? static_cast<DisplayNode*>(clip->firstChild) : nullptr;
}

void poseNode(DisplayNode* node, const Pose& pose) {
    set3DProperty(node, Property3D::X, pose.translation[0]);
    set3DProperty(node, Property3D::Y, pose.translation[1]);
    set3DProperty(node, Property3D::Z, pose.translation[2]);
    set3DProperty(node, Property3D::RotationX, pose.rotation[0]);
    set3DProperty(node, Property3D::RotationY, pose.rotation[1]);
    set3DProperty(node, Property3D::RotationZ, pose.rotation[2]);
}

void pose(MoviePlayer& p, const Pose& pose) {
    p.enter([&] {
        DisplayNode* node = quarters(p);
        ASSERT_NE(node, nullptr);
        poseNode(node, pose);
    });
}

// Every pixel the rays decide must show its colour; each quarter must be
// seen in some of them.
void expectRayPicture(const std::vector<uint32_t>& ours, const std::vector<std::string>& rays, int32_t width,
                      const char* what) {
    ASSERT_EQ(ours.size(), rays.size()) << what;
    int compared = 0, wrong = 0, quarters[4] = {};
    const char* names[4] = {"e02010", "10a030", "2040c0", "f0c000"};
    std::string first;
    for (size_t i = 0; i < rays.size(); ++i) {
        if (rays[i] == "-")
            continue;
        uint32_t want = 0xFF000000u | uint32_t(std::stoul(rays[i], nullptr, 16));
        for (int q = 0; q < 4; ++q)
            quarters[q] += rays[i] == names[q];
        ++compared;
        if (channelDifference(ours[i], want) > 4 && ++wrong == 1) {
            char at[96];
            std::snprintf(at, sizeof at, "%zu,%zu: %08x, rays %08x", i % size_t(width), i / size_t(width),
                          ours[i], want);
            first = at;
        }
    }
    EXPECT_GT(compared, int(rays.size()) / 2) << what;
    for (int q = 0; q < 4; ++q)
        EXPECT_GT(quarters[q], 200) << what << " quarter " << names[q];
    EXPECT_EQ(wrong, 0) << what << ": " << compared << " pixels compared, first wrong " << first;
}

// The object is hit where the rays meet it, and only there.
// The object is `quarters(p)`, or the first child of that for one inside a
// 3D parent.
void expectHitsWhereTheRaysMeet(MoviePlayer& p, const std::vector<std::string>& rays, int32_t width, int32_t height,
                                bool nested = false) {
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        DisplayNode* node = quarters(p);
        if (nested)
            node = node->firstChild;
        int missed = 0, extra = 0;
        for (int32_t y = 0; y < height; y += 2)
            for (int32_t x = 0; x < width; x += 2) {
                const std::string& ray = rays[size_t(y) * size_t(width) + size_t(x)];
                if (ray == "-")
                    continue;
                bool hit = findNodeUnderPoint(list, {x, y}) == node;
                missed += ray != "ffffff" && !hit;
                extra += ray == "ffffff" && hit;
            }
        EXPECT_EQ(missed, 0);
        EXPECT_EQ(extra, 0);
    });
}

using Perspective3DPaint = StageCompareTest;

TEST_F(Perspective3DPaint, ATurnedObjectIsDrawnInPerspectiveOnBothPaths) {
    const Pose poses[] = {
        {{50, 30, 40}, {0, 50, 0}},
        {{40, 25, -30}, {35, -25, 10}},
        {{60, 20, 0}, {-40, 0, 0}},
    };
    for (const Pose& at : poses) {
        SCOPED_TRACE(std::to_string(at.rotation[0]) + " " + std::to_string(at.rotation[1]));
        MoviePlayer p;
        p.load(test::compileDescription(kQuarters));
        pose(p, at);
        std::vector<std::string> rays = rayPicture(at, kStageWidth, kStageHeight);
        std::vector<uint32_t> software = softwarePicture(p);
        expectRayPicture(software, rays, kStageWidth, "software");
        p.enter([&] {
            DisplayNode* node = quarters(p);
            ASSERT_NE(node->bitmapCache, nullptr);
            EXPECT_TRUE(node->bitmapCache->settings.flags & PaintTarget::kIn3D);
        });
        expectHitsWhereTheRaysMeet(p, rays, kStageWidth, kStageHeight);
        std::vector<uint32_t> gpu = gpuPicture(p);
        expectRayPicture(gpu, rays, kStageWidth, "gpu");
        expectSameStage(software, gpu);
    }
}

// An object turned in 3D inside a parent turned in 3D is drawn through
// both transforms (the parent's applied after its own) and one perspective
// divide, above the parent's picture, which leaves it out: on both paths
// against the rays cast onto its plane.
TEST_F(Perspective3DPaint, ANestedObjectIsProjectedThroughBothTransforms) {
    struct Nested {
        Pose parent, child;
    };
    const Nested cases[] = {
        {{{40, 20, 30}, {0, 35, 0}}, {{10, 5, 0}, {-30, 0, 0}}},
        {{{60, 30, 10}, {20, -30, 5}}, {{-5, 10, 15}, {0, 40, -10}}},
    };
    for (const Nested& at : cases) {
        SCOPED_TRACE(std::to_string(at.parent.rotation[1]) + " " + std::to_string(at.child.rotation[0]));
        MoviePlayer p;
        p.load(test::compileDescription(kQuarters));
        DisplayNode* parent = nullptr;
        p.enter([&] {
            DisplayNode* node = quarters(p);
            ASSERT_NE(node, nullptr);
            DisplayNode* clip = node->parent;
            parent = test::addNode(p, clip);
            ASSERT_EQ(removeDisplayObject(p.player, node, TreeEvents::Skip), ChildListResult::Done);
            ASSERT_EQ(insertChild(p.player, node, parent, 0, TreeEvents::Skip), ChildListResult::Done);
            poseNode(parent, at.parent);
            poseNode(node, at.child);
        });
        std::vector<std::string> rays = rayPicture(at.child, kStageWidth, kStageHeight, &at.parent);
        std::vector<uint32_t> software = softwarePicture(p);
        expectRayPicture(software, rays, kStageWidth, "software");
        expectHitsWhereTheRaysMeet(p, rays, kStageWidth, kStageHeight, true);
        std::vector<uint32_t> gpu = gpuPicture(p);
        expectRayPicture(gpu, rays, kStageWidth, "gpu");
        expectSameStage(software, gpu);
    }
}

// A node with a scale-9 grid, stretched twice as wide, keeps its corners
// when it is drawn in 3D: given a 3D transform that leaves it in the stage
// plane (z 0, no turn), both paths show it as its 2D self with the grid
// applied, a picture the 2D node's own tests check against cairo.
TEST_F(Perspective3DPaint, AScale9GridStretchesTheNodeDrawnIn3D) {
    const char* movie = "movie version=10 width=160 height=120\nframe\n  background #ffffff\n";
    MoviePlayer flat;
    flat.load(test::compileDescription(movie));
    flat.enter([&] { test::placeStretchedGrid(flat); });
    std::vector<uint32_t> expected = softwarePicture(flat);
    MoviePlayer p;
    p.load(test::compileDescription(movie));
    DisplayNode* grid = nullptr;
    p.enter([&] {
        grid = test::placeStretchedGrid(p);
        set3DProperty(grid, Property3D::Z, 0);
        double sx = 0;
        ASSERT_TRUE(get3DProperty(grid, Property3D::ScaleX, sx));
        EXPECT_NEAR(sx, 2, 1e-6);
    });
    std::vector<uint32_t> software = softwarePicture(p);
    p.enter([&] {
        ASSERT_NE(grid->bitmapCache, nullptr);
        EXPECT_TRUE(grid->bitmapCache->settings.flags & PaintTarget::kIn3D);
    });
    expectSameStage(expected, software, "software");
    std::vector<uint32_t> gpu = gpuPicture(p);
    expectSameStage(expected, gpu, "gpu");
}

// The quarters turned to `at`, drawn into a white width x height bitmap
// after a paint of the stage: their parent (which, off the stage, is a
// node of its own with no parent) or the turned node itself (off the
// stage, without a parent); the node's turn afterwards in `turnAfter`.
std::vector<uint32_t> drawnPixels(const Pose& at, bool onStage, bool itself, int32_t width, int32_t height,
                                  double& turnAfter) {
    MoviePlayer p;
    p.load(test::compileDescription(kQuarters));
    pose(p, at);
    test::paintStagePixels(p, 160, 120, 4);
    std::vector<uint32_t> pixels(size_t(width) * size_t(height), 0xFFFFFFFFu);
    p.enter([&] {
        DisplayNode* node = quarters(p);
        DisplayNode* source = itself ? node : node->parent;
        if (!onStage) {
            ASSERT_EQ(removeDisplayObject(p.player, node, TreeEvents::Skip), ChildListResult::Done);
            if (!itself) {
                source = new (p.player->collector(), AllocWithPointers) DisplayNode();
                source->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
                ASSERT_EQ(insertChild(p.player, node, source, 0, TreeEvents::Skip), ChildListResult::Done);
            }
        }
        PixelDrawTarget target{reinterpret_cast<uint8_t*>(pixels.data()), width, height, width * 4};
        PixelDrawState state;
        EXPECT_TRUE(drawDisplayObject(source, target, state));
        EXPECT_TRUE(get3DProperty(node, Property3D::RotationY, turnAfter));
    });
    return pixels;
}

// A turned object drawn into a bitmap (BitmapData.draw of its parent) is
// projected onto the bitmap: through the stage's projection while its
// parent is on the stage, else through one looking at the middle of the
// bitmap; against the rays cast through the bitmap's pixels.
TEST(Perspective3DDraw, ATurnedObjectIsDrawnIntoPixelsInPerspective) {
    const Pose at{{50, 30, 40}, {0, 50, 0}};
    for (bool onStage : {true, false}) {
        SCOPED_TRACE(onStage ? "on the stage" : "off the stage");
        const int32_t width = onStage ? 160 : 200, height = onStage ? 120 : 100;
        double turn = 0;
        std::vector<uint32_t> pixels = drawnPixels(at, onStage, false, width, height, turn);
        expectRayPicture(pixels, rayPicture(at, width, height), width, "drawn into pixels");
    }
}

// A turned object drawn into a bitmap itself is drawn in its own space: its
// transform, 3D turn included, is left out (as a 2D object's matrix is), so
// on the stage or off it the bitmap shows its four quarters flat from the
// corner; the object stays turned.
TEST(Perspective3DDraw, ATurnedObjectDrawnItselfIsDrawnFlat) {
    const Pose at{{50, 30, 40}, {0, 50, 0}};
    for (bool onStage : {true, false}) {
        SCOPED_TRACE(onStage ? "on the stage" : "off the stage");
        constexpr int32_t kSide = 80;
        double turn = 0;
        std::vector<uint32_t> pixels = drawnPixels(at, onStage, true, kSide, kSide, turn);
        EXPECT_NEAR(turn, 50, 1e-9);
        const uint32_t colours[2][2] = {{0xFFE02010u, 0xFF10A030u}, {0xFF2040C0u, 0xFFF0C000u}};
        int wrong = 0;
        std::string first;
        for (int32_t y = 0; y < kSide; ++y)
            for (int32_t x = 0; x < kSide; ++x) {
                if (x == 30 || y == 30 || x == 60 || y == 60)
                    continue;  // an edge of a quarter
                uint32_t want = x < 60 && y < 60 ? colours[y / 30][x / 30] : 0xFFFFFFFFu;
                uint32_t got = pixels[size_t(y) * kSide + size_t(x)];
                if (channelDifference(got, want) > 2 && ++wrong == 1)
                    first = std::to_string(x) + "," + std::to_string(y);
            }
        EXPECT_EQ(wrong, 0) << "first at " << first;
    }
}

}  // namespace
}  // namespace tuvo
