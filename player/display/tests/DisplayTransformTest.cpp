// The legacy transform cache against the matrix both ways, the legacy size
// setters against the node's bounds, the mask link between two nodes and
// the blend-mode property of legacy script. Angles and scales are checked
// against libm's trigonometry, not the fixed-point tables the code uses.
#include <gtest/gtest.h>

#include <cmath>

#include "player/display/DisplayNode.h"
#include "player/display/LegacyDisplayProperties.h"
#include "player/display/NodeBounds.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr double kHalfTurnRadians = 3.141592653589793;

// Makes a node outside any tree and with no timeline, so the legacy setters use the fixed-point
// rules on it. It lives on the player's collector, so no test deletes it; call it inside
// `p.enter`, as the tests here do.
DisplayNode* looseNode(MoviePlayer& p) {
    auto* n = new (p.player->collector(), AllocWithPointers) DisplayNode();
    n->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    return n;
}

// Translation stays zero from the `{}`. The mode must be set as well, since it decides whether the
// four coefficients are read as floats or as 16.16 integers.
SMATRIX floatMatrix(float a, float b, float c, float d) {
    SMATRIX m{};
    m.setFloats(a, b, c, d);
    m.mode = kMatrixFloat;
    return m;
}

// The expected cache splits a matrix this way: x scale is the length of (a, b), rotation is the
// angle of (a, b), and y scale takes the sign of the determinant. For {-3, 0, 0, 2} the length is
// 3, the angle 180 and the determinant -6, which gives 300, -200 and 180. A mirror thus shows up
// in y, not as a negative x scale.
TEST(DisplayTransform, ScriptMatricesSetTheCache) {
    struct Case {
        float a, b, c, d;
        double xScale, yScale, rotation;
    };
    const Case cases[] = {
        {2, 0, 0, 1, 200, 100, 0},     // a plain horizontal scale stays exact
        {1, 0, 0, -1, 100, -100, 0},   // a vertical flip
        {0, 1, 1, 0, 100, -100, 90},   // a mirror with a quarter turn
        {0.5f, 0.5f, -0.5f, 0.5f, 100 * std::sqrt(0.5), 100 * std::sqrt(0.5), 45},
        {-3, 0, 0, 2, 300, -200, 180},  // a mirror: a half turn with y flipped
    };
    MoviePlayer p;
    p.enter([&] {
        for (const Case& c : cases) {
            // A new node for each case, so neither the cache nor kDirty can be left over from the
            // case before.
            DisplayNode* n = looseNode(p);
            n->setMatrixFromScript(floatMatrix(c.a, c.b, c.c, c.d));
            EXPECT_NEAR(n->xScalePercent, c.xScale, 1e-4) << c.a << " " << c.b << " " << c.c << " " << c.d;
            EXPECT_NEAR(n->yScalePercent, c.yScale, 1e-4) << c.a << " " << c.b << " " << c.c << " " << c.d;
            EXPECT_NEAR(n->rotationDegrees, c.rotation, 1e-4) << c.a << " " << c.b << " " << c.c << " " << c.d;
            // Compared exactly: the script's matrix is kept as given, not put together again from
            // the rounded cache.
            EXPECT_EQ(n->matrix.af(), c.a);
            EXPECT_TRUE(n->flags & DisplayNode::kDirty);
        }
    });
}

// Each setter call changes one cached value, and the matrix checked is the one standing after the
// third. For {200, 50, 30}, a is cos 30 * 2 * 65536, about 113512, b is 65536, c is -16384 and d
// is about 28378.
TEST(DisplayTransform, LegacyPropertiesRebuildTheMatrix) {
    // Fixed-point rules (a node without a player's timeline): rotation and
    // scales against libm; the fixed sine table is good to a few units in
    // 65536.
    struct Case {
        double xScale, yScale, rotation;
    };
    const Case cases[] = {{100, 100, 90}, {200, 50, 30}, {100, 100, -135}, {-100, 100, 10}, {0, 100, 45}};
    MoviePlayer p;
    p.enter([&] {
        for (const Case& c : cases) {
            DisplayNode* n = looseNode(p);
            n->setTransformProperty(DisplayNode::kPropXScale, c.xScale);
            n->setTransformProperty(DisplayNode::kPropYScale, c.yScale);
            n->setTransformProperty(DisplayNode::kPropRotation, c.rotation);
            // The checks below read a to d as 16.16 integers, which holds only while the matrix is
            // in fixed mode.
            ASSERT_FALSE(n->matrix.isFloat());
            double t = c.rotation * kHalfTurnRadians / 180;
            EXPECT_NEAR(n->matrix.a, std::cos(t) * c.xScale / 100 * 65536, 8) << c.rotation;
            EXPECT_NEAR(n->matrix.b, std::sin(t) * c.xScale / 100 * 65536, 8) << c.rotation;
            EXPECT_NEAR(n->matrix.c, -std::sin(t) * c.yScale / 100 * 65536, 8) << c.rotation;
            EXPECT_NEAR(n->matrix.d, std::cos(t) * c.yScale / 100 * 65536, 8) << c.rotation;
            // Back to the cache: the same rotation and scale magnitudes
            // (a mirrored x axis reads as a half turn).
            if (c.xScale > 0) {
                // Reads the cache back from the matrix alone. The cases with x scale -100 and 0
                // are left out: the first would come back as 100 with its 10 degrees turned to
                // -170, and a zero x axis has no direction to take an angle from.
                n->updateTransformCache();
                EXPECT_NEAR(n->rotationDegrees, c.rotation, 0.05) << c.rotation;
                EXPECT_NEAR(n->xScalePercent, c.xScale, 0.5) << c.rotation;
                EXPECT_NEAR(n->yScalePercent, c.yScale, 0.5) << c.rotation;
            }
        }
        DisplayNode* n = looseNode(p);
        // NaN must not reach the cache or the matrix: rotation ends at 0, and a is 65536, which is
        // 1.0 in 16.16.
        n->setTransformProperty(DisplayNode::kPropRotation, std::nan(""));
        EXPECT_EQ(n->rotationDegrees, 0);
        EXPECT_EQ(n->matrix.a, 65536);
    });
}

// Three equal boxes of 40 by 20 pixels without a stroke. The unequal sides let the size test tell
// which axis was measured; the mask test needs all three nodes.
constexpr const char* kBoxes =
    "movie version=10\n"
    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 20 H 0 Z\"\nend\n"
    "frame\n"
    "  place Box depth=1 name=a\n"
    "  place Box depth=2 name=b\n"
    "  place Box depth=3 name=c\n";

TEST(DisplayTransform, WidthAndHeightScaleToTheBounds) {
    MoviePlayer p;
    p.load(test::compileDescription(kBoxes));
    p.enter([&] {
        DisplayNode* box = p.root()->node->childAtDepth(1);
        ASSERT_NE(box, nullptr);
        // Cleared so that the kDirty check below can only be met by the width setter.
        box->flags &= ~static_cast<uint32_t>(DisplayNode::kDirty);
        box->setTransformProperty(DisplayNode::kPropWidth, 100);
        // 100 pixels over the unscaled 40 is 2.5, so 250 percent; y is left alone.
        EXPECT_NEAR(box->xScalePercent, 250, 1e-3);
        EXPECT_NEAR(box->yScalePercent, 100, 1e-3);
        SRECT r = boundsInParent(box, StrokeBounds::Include);
        // Bounds are in twips, 20 to the pixel, while the property is in pixels.
        EXPECT_NEAR(r.xmax - r.xmin, 100 * 20, 2);
        EXPECT_TRUE(box->flags & DisplayNode::kDirty);
        // Rotated a quarter turn, the parent's widths still scale the
        // node's own x axis: 60 over the unscaled 20 pixels.
        box->setTransformProperty(DisplayNode::kPropXScale, 100);
        box->setTransformProperty(DisplayNode::kPropRotation, 90);
        box->setTransformProperty(DisplayNode::kPropWidth, 60);
        EXPECT_NEAR(box->xScalePercent, 300, 0.5);
        EXPECT_NEAR(box->yScalePercent, 100, 0.5);
        EXPECT_NEAR(box->rotationDegrees, 90, 1e-9);
        r = boundsInParent(box, StrokeBounds::Include);
        // The node's x axis now runs along the parent's y: 40 pixels at 300 percent is 120.
        EXPECT_NEAR(r.ymax - r.ymin, 120 * 20, 8);
        box->setTransformProperty(DisplayNode::kPropHeight, 0);
        // The x scale falls from 300 back to 100, so setting the height of this turned node writes
        // both scales, not just y.
        EXPECT_NEAR(box->xScalePercent, 100, 0.5);
        EXPECT_EQ(box->yScalePercent, 0);
    });
}

// A link is held on both sides: `mask()` gives the partner whichever node is asked, and kIsMask
// tells which of the two is the mask. A node has one partner at a time, so a new link has to undo
// the old ones of both nodes.
TEST(DisplayTransform, MaskLinksReleaseTheirOldPartners) {
    MoviePlayer p;
    p.load(test::compileDescription(kBoxes));
    p.enter([&] {
        DisplayNode* root = p.root()->node;
        DisplayNode* a = root->childAtDepth(1);
        DisplayNode* b = root->childAtDepth(2);
        DisplayNode* c = root->childAtDepth(3);
        // A node can't mask itself: the call is refused and no link is made.
        EXPECT_FALSE(a->assignMask(a));
        EXPECT_EQ(a->mask(), nullptr);
        EXPECT_TRUE(a->assignMask(c));
        EXPECT_EQ(a->mask(), c);
        EXPECT_EQ(c->mask(), a);
        EXPECT_TRUE(c->flags & DisplayNode::kIsMask);
        EXPECT_FALSE(a->flags & DisplayNode::kIsMask);
        // c now masks b: a loses its mask.
        a->flags &= ~static_cast<uint32_t>(DisplayNode::kDirty | DisplayNode::kMaskChanged);
        EXPECT_TRUE(b->assignMask(c));
        EXPECT_EQ(a->mask(), nullptr);
        // a took no part in the call, yet it has to be drawn again without its mask, so both bits
        // must be raised on it.
        EXPECT_EQ(a->flags & (DisplayNode::kDirty | DisplayNode::kMaskChanged),
                  DisplayNode::kDirty | DisplayNode::kMaskChanged);
        EXPECT_EQ(b->mask(), c);
        EXPECT_EQ(c->mask(), b);
        // A clipping layer made a mask stops clipping.
        a->setClipDepth(5);
        // Two old ties end in this one call: a gives up its clip depth of 5, and c, until now b's
        // mask, loses both its link and kIsMask.
        EXPECT_TRUE(b->assignMask(a));
        EXPECT_EQ(a->clipDepth(), 0);
        EXPECT_EQ(c->mask(), nullptr);
        EXPECT_FALSE(c->flags & DisplayNode::kIsMask);
        // Null removes the link from both sides.
        EXPECT_TRUE(b->assignMask(nullptr));
        EXPECT_EQ(a->mask(), nullptr);
        EXPECT_EQ(b->mask(), nullptr);
    });
}

TEST(DisplayTransform, LegacyBlendModeByNameOrNumber) {
    MoviePlayer p;
    p.load(test::compileDescription(kBoxes));
    p.enter([&] {
        DisplayNode* box = p.root()->node->childAtDepth(1);
        // Calls the setter as script would, with one argument. `args` points at the lambda's own
        // parameter, which lives until the setter returns.
        auto call = [&](Raz1Value arg) {
            Raz1NativeCall c{};
            c.player = p.player;
            c.argc = 1;
            c.args = &arg;
            c.result = Raz1Value::undefined();
            legacySetBlendMode(box, c);
        };
        auto name = [&]() -> std::string {
            Raz1NativeCall c{};
            c.player = p.player;
            c.result = Raz1Value::undefined();
            legacyGetBlendMode(box, c);
            WideString* s = c.result.string();
            if (!s)
                return "(none)";
            // The UTF-8 text is a separate copy that the caller must free, so it goes into `out`
            // before `systemFree`.
            char* text = s->toUtf8Copy();
            std::string out = text;
            systemFree(text);
            return out;
        };
        EXPECT_EQ(name(), "normal");
        call(p.player->raz1()->newString("multiply"));
        EXPECT_EQ(box->blendMode(), 3);
        EXPECT_EQ(name(), "multiply");
        EXPECT_TRUE(box->flags & DisplayNode::kScriptControlled);
        // An unknown name changes nothing: the mode stays at 3 from "multiply".
        call(p.player->raz1()->newString("no such mode"));
        EXPECT_EQ(box->blendMode(), 3);
        call(Raz1Value::fromSmallInt(14));
        EXPECT_EQ(name(), "hardlight");
        // 14 was taken as a number, but 16 is refused and leaves 14 in place.
        call(Raz1Value::fromSmallInt(16));
        EXPECT_EQ(box->blendMode(), 14);
    });
}

}  // namespace
}  // namespace tuvo
