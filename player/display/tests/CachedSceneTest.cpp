// Trees painted through a bitmap cache against the same trees painted
// directly: what a cache holds (a scale-9 grid, masks inside it, a rotated
// scroll rectangle's view) must show as the direct paint shows it, and the
// hit test of a cached node must find what the stage shows. The direct
// paints are themselves checked against cairo in PaintWalkTest.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "player/base/geom/BlendMode.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/HitTest.h"
#include "player/display/PaintTarget.h"
#include "player/display/tests/CairoPictures.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace cached_scene {
namespace {

using test::addNode;
using test::drawBox;
using test::MoviePlayer;

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr int32_t kFactor = 4;

// A rotation by `degrees` placed at (x, y) pixels.
SMATRIX rotatedAt(double degrees, double x, double y) {
    double r = degrees * M_PI / 180.0;
    SMATRIX m{};
    m.setFloats(float(std::cos(r)), float(std::sin(r)), float(-std::sin(r)), float(std::cos(r)));
    m.mode = kMatrixFloat;
    m.tx = int32_t(x * 20);
    m.ty = int32_t(y * 20);
    return m;
}

void setScrollRect(DisplayNode* node, double x, double y, double w, double h) {
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    extras.appearanceFlags |= DisplayNodeExtras::kScrollRect;
    int32_t view[4] = {int32_t(x * 20), int32_t(y * 20), int32_t(w * 20), int32_t(h * 20)};
    std::copy(view, view + 4, extras.scrollRect);
}

// A node added to `parent` at (x, y) pixels, drawing a w x h box of `rgb`
// at its origin.
DisplayNode* boxNode(MoviePlayer& p, DisplayNode* parent, uint32_t rgb, double x, double y, double w, double h) {
    DisplayNode* node = addNode(p, parent);
    node->matrix.tx = int32_t(x * 20);
    node->matrix.ty = int32_t(y * 20);
    drawBox(node, rgb, 0, 0, w, h);
    return node;
}

// A scene: builds its tree on the stage and returns the node that is
// cached (or not) around what it holds.
// Optionally a change of the tree (given that node) after the first paint,
// painted over what the first paint left.
struct Scene {
    const char* what;
    std::function<DisplayNode*(MoviePlayer&)> build;
    std::function<void(DisplayNode*)> change = {};
};

const Scene kScenes[] = {
    {"a scale-9 grid stretched to twice its width",
     [](MoviePlayer& p) { return test::placeStretchedGrid(p); }},
    {"a child masked by its sibling",
     [](MoviePlayer& p) {
         DisplayNode* holder = boxNode(p, p.stage(), 0x336699, 15, 12, 120, 90);
         DisplayNode* masked = boxNode(p, holder, 0xff8000, 10, 10, 80, 60);
         EXPECT_TRUE(masked->assignMask(boxNode(p, holder, 0x000000, 30, 20, 35, 50)));
         return holder;
     }},
    {"a node masked by a shape outside it",
     [](MoviePlayer& p) {
         DisplayNode* holder = boxNode(p, p.stage(), 0x20a040, 20, 20, 90, 70);
         boxNode(p, holder, 0x0000ff, 30, 30, 40, 20);
         EXPECT_TRUE(holder->assignMask(boxNode(p, p.stage(), 0x000000, 45, 35, 70, 30)));
         return holder;
     }},
    {"a child masked by a shape outside its cached parent",
     [](MoviePlayer& p) {
         DisplayNode* holder = boxNode(p, p.stage(), 0x336699, 25, 15, 100, 80);
         DisplayNode* masked = boxNode(p, holder, 0xc02040, 10, 20, 70, 40);
         EXPECT_TRUE(masked->assignMask(boxNode(p, p.stage(), 0x000000, 60, 5, 30, 100)));
         return holder;
     },
     // The mask moves: the picture shows the child where it now lies.
     [](DisplayNode* holder) {
         DisplayNode* mask = holder->firstChild->mask();
         mask->matrix.tx += 25 * 20;
         mask->markDirty(DisplayNode::kDirty);
     }},
    {"a blended and a faded child over the node's own drawing",
     [](MoviePlayer& p) {
         DisplayNode* holder = boxNode(p, p.stage(), 0x30a0c0, 20, 20, 100, 70);
         boxNode(p, holder, 0xc06020, 15, 10, 50, 40)->setBlendMode(kBlendMultiply);
         SCXFORM fade;
         fade.alphaMultiplier = 100;
         fade.updateFlags();
         boxNode(p, holder, 0x20c040, 45, 30, 40, 30)->setColorTransform(fade);
         return holder;
     }},
    {"a turned cached child",
     [](MoviePlayer& p) {
         DisplayNode* holder = boxNode(p, p.stage(), 0x6040a0, 10, 10, 120, 90);
         DisplayNode* turned = boxNode(p, holder, 0xffa000, 0, 0, 40, 25);
         turned->matrix = rotatedAt(25, 50, 20);
         turned->cacheAsBitmap = 1;
         drawBox(addNode(p, turned), 0x0000ff, 5, 5, 10, 10);
         return holder;
     }},
    {"a view of a fractional size at a fractional place",
     [](MoviePlayer& p) {
         DisplayNode* node = boxNode(p, p.stage(), 0xff0000, 0, 0, 100, 100);
         boxNode(p, node, 0x0000ff, 40, 30, 30, 30);
         node->matrix.tx = int32_t(20.35 * 20);
         node->matrix.ty = int32_t(10.6 * 20);
         setScrollRect(node, 30.5, 20.25, 50.45, 40.7);
         return node;
     }},
    {"a rotated scroll rectangle",
     [](MoviePlayer& p) {
         DisplayNode* node = addNode(p, p.stage());
         drawBox(node, 0xff0000, 0, 0, 100, 100);
         drawBox(addNode(p, node), 0x0000ff, 40, 30, 30, 30);
         node->matrix = rotatedAt(30, 70, 10);
         setScrollRect(node, 30, 20, 60, 50);
         return node;
     }},
    {"a rotated scroll rectangle over an opaque background",
     [](MoviePlayer& p) {
         DisplayNode* node = addNode(p, p.stage());
         drawBox(node, 0xff0000, 10, 10, 40, 40);
         node->matrix = rotatedAt(-20, 30, 40);
         setScrollRect(node, 0, 0, 70, 50);
         DisplayNodeExtras& extras = node->ensureOwnExtras();
         extras.appearanceFlags |= DisplayNodeExtras::kOpaqueBackground;
         extras.opaqueBackground = 0xffff00;
         return node;
     }},
};

// The scene painted with its node cached or not; `cache` is told whether
// the node was drawn through a picture.
std::vector<uint32_t> paintScene(const Scene& scene, bool cached, bool* pictured = nullptr) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode* node = nullptr;
    p.enter([&] {
        node = scene.build(p);
        node->cacheAsBitmap = cached ? 1 : 0;
    });
    test::StageCanvas canvas(p, kWidth, kHeight, kFactor);
    std::vector<uint32_t> pixels = canvas.paint();
    if (scene.change) {
        p.enter([&] { scene.change(node); });
        pixels = canvas.paint();
    }
    if (pictured)
        p.enter([&] { *pictured = node->bitmapCache && !node->bitmapCache->pixels.empty(); });
    return pixels;
}

TEST(CachedScene, ACachedTreePaintsAsTheSameTreePaintedDirectly) {
    for (const Scene& scene : kScenes) {
        bool pictured = false;
        std::vector<uint32_t> cached = paintScene(scene, true, &pictured);
        EXPECT_TRUE(pictured) << scene.what << ": not drawn through its cache";
        // A picture drawn at whole pixels is the direct paint's pixels; a
        // rotated one goes through the bitmap fill, whose edges are
        // sampled again.
        test::expectSamePicture(cached, paintScene(scene, false), kWidth, kHeight, scene.what, 2, 400);
    }
}

// A filter works on what the scroll rectangle shows and reaches past the
// view: the drop shadow of a scrolled box shows below the view, as cairo
// draws the view's rectangle and its shadow.
TEST(CachedScene, AScrolledNodesShadowShowsPastItsView) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10 width=160 height=120\n"
        "shape Box\n fill f solid #ff0000\n path fill=f \"M 0 0 H 100 V 100 H 0 Z\"\nend\n"
        "frame\n place Box depth=1 name=box matrix=1,0,0,1,20,10 "
        "filter=dropshadow(color=#0000ffff,blurx=1,blury=1,angle=90,distance=6,quality=1)\n"));
    p.enter([&] { setScrollRect(p.root()->node->childNamed("box"), 30, 20, 50, 40); });
    std::vector<uint32_t> ours = test::paintStagePixels(p, kWidth, kHeight, kFactor);
    test::expectSamePicture(ours,
                            test::cairoPicture(kWidth, kHeight, 0xffffffffu,
                                               [](cairo_t* cr) {
                                                   cairo_set_source_rgb(cr, 0, 0, 1);
                                                   cairo_rectangle(cr, 20, 16, 50, 40);
                                                   cairo_fill(cr);
                                                   cairo_set_source_rgb(cr, 1, 0, 0);
                                                   cairo_rectangle(cr, 20, 10, 50, 40);
                                                   cairo_fill(cr);
                                               }),
                            kWidth, kHeight, "the shadow of a scrolled box");
}

// A node with a cacheAsBitmapMatrix keeps the picture painted under that
// matrix while it turns, scales and moves: the picture is not painted
// again, and the stage shows it placed where the node lies, as the direct
// paint of the same tree beside it shows that (the picture's pixels sampled
// again at the edges). A change inside the tree paints it again, whole.
TEST(CachedScene, ACacheAsBitmapMatrixKeepsItsPictureWhileTheNodeTurns) {
    // The cached tree on the left half of a stage twice as wide, the same
    // tree painted directly on the right half.
    constexpr int32_t kHalf = kWidth;
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=320 height=120\nframe\n"));
    DisplayNode* nodes[2] = {};
    DisplayNode* children[2] = {};
    p.enter([&] {
        for (int i = 0; i < 2; ++i) {
            nodes[i] = addNode(p, p.stage());
            drawBox(nodes[i], 0x3060c0, 0, 0, 60, 40);
            children[i] = addNode(p, nodes[i]);
            drawBox(children[i], 0xffc000, 10, 10, 20, 20);
        }
        nodes[0]->cacheAsBitmap = 1;
        DisplayNodeExtras& extras = nodes[0]->ensureOwnExtras();
        extras.appearanceFlags |= DisplayNodeExtras::kCacheMatrix;
        extras.cacheMatrix = SMATRIX{kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
    });
    struct Place {
        const char* what;
        double degrees, scale, x, y;
    };
    const Place places[] = {{"unturned", 0, 1, 20, 20},
                            {"turned by 30 degrees", 30, 1, 60, 15},
                            {"scaled by 1.5 and turned back", -10, 1.5, 30, 25},
                            {"moved", -10, 1.5, 45, 30}};
    test::StageCanvas stage(p, 2 * kHalf, kHeight, kFactor);
    // The two halves of the stage.
    auto expectHalvesAlike = [&](const char* what) {
        std::vector<uint32_t> all = stage.paint(), left, right;
        for (int32_t y = 0; y < kHeight; ++y) {
            const uint32_t* row = all.data() + size_t(y) * 2 * kHalf;
            left.insert(left.end(), row, row + kHalf);
            right.insert(right.end(), row + kHalf, row + 2 * kHalf);
        }
        test::expectSamePicture(left, right, kHalf, kHeight, what, 2, 500);
    };
    uint32_t revision = 0;
    for (const Place& at : places) {
        p.enter([&] {
            for (int i = 0; i < 2; ++i) {
                SMATRIX m = rotatedAt(at.degrees, at.x + i * kHalf, at.y);
                m.setFloats(float(m.getA() * at.scale), float(m.getB() * at.scale), float(m.getC() * at.scale),
                            float(m.getD() * at.scale));
                nodes[i]->matrix = m;
                nodes[i]->markDirty(DisplayNode::kDirty);
            }
        });
        expectHalvesAlike(at.what);
        p.enter([&] {
            PaintTarget* cache = nodes[0]->bitmapCache;
            ASSERT_NE(cache, nullptr) << at.what;
            // Painted once, at the picture's own 60 x 40 pixels.
            EXPECT_EQ(cache->width, 60) << at.what;
            EXPECT_EQ(cache->height, 40) << at.what;
            if (revision) {
                EXPECT_EQ(cache->revision, revision) << at.what << ": painted again";
            }
            revision = cache->revision;
        });
    }
    p.enter([&] {
        for (DisplayNode* child : children) {
            drawBox(child, 0xff0000, 30, 5, 10, 10);
            child->markDirty(DisplayNode::kDirty);
        }
    });
    expectHalvesAlike("a child that draws");
    p.enter([&] {
        PaintTarget* cache = nodes[0]->bitmapCache;
        EXPECT_NE(cache->revision, revision);
        EXPECT_EQ(cache->lastRepaintArea, 60 * 40);
        // A matrix of half the size paints a picture of half the pixels.
        nodes[0]->ensureOwnExtras().cacheMatrix = SMATRIX{kFixedOne / 2, 0, 0, kFixedOne / 2, 0, 0, kMatrixFixed};
        nodes[0]->markDirty(DisplayNode::kDirty);
    });
    stage.paint();
    p.enter([&] {
        EXPECT_EQ(nodes[0]->bitmapCache->width, 30);
        EXPECT_EQ(nodes[0]->bitmapCache->height, 20);
        // A stage zoomed twice as far paints the picture with twice the
        // pixels each way.
        DisplayList* list = p.player->displayList();
        list->stageMatrix.setFloats(2 * kFactor / 20.0f, 0, 0, 2 * kFactor / 20.0f);
        list->root->markDirty(DisplayNode::kDirty);
    });
    stage.paint();
    p.enter([&] {
        EXPECT_EQ(nodes[0]->bitmapCache->width, 60);
        EXPECT_EQ(nodes[0]->bitmapCache->height, 40);
    });
}

// A cached node turned with its scroll rectangle is hit only inside the
// turned view, as it is shown: not in the corners of the picture's box that
// the view leaves out, nor where its content lies outside the view.
TEST(CachedScene, ACachedNodesRotatedViewBoundsItsHits) {
    for (bool cached : {false, true}) {
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=800 height=600\nframe\n"));
        p.enter([&] {
            DisplayNode* node = addNode(p, p.stage());
            drawBox(node, 0xff0000, 0, 0, 300, 300);
            node->matrix = rotatedAt(45, 300, 100);
            // The view: 100 x 100 of the content from (50, 50) on, turned
            // about the node's origin; its corners lie at (300, 100),
            // (370.7, 170.7), (300, 241.4) and (229.3, 170.7).
            setScrollRect(node, 50, 50, 100, 100);
            node->cacheAsBitmap = cached ? 1 : 0;
            DisplayList* list = p.player->displayList();
            list->calculate();
            EXPECT_EQ(node->bitmapCache != nullptr, cached);
            struct Case {
                double x, y;
                bool hits;
            } cases[] = {
                {300, 170, true},   // the view's centre
                {300, 105, true},   // near its top corner
                {365, 170, true},   // near its right corner
                {240, 110, false},  // in the box around the view, left of its top side
                {360, 230, false},  // below its lower right side
                {300, 260, false},  // the content below the view
            };
            for (const Case& k : cases) {
                DisplayNode* hit = findNodeUnderPoint(list, {int32_t(k.x * 20), int32_t(k.y * 20)});
                EXPECT_EQ(hit == node, k.hits) << (cached ? "cached " : "direct ") << k.x << "," << k.y;
            }
        });
    }
}

}  // namespace
}  // namespace cached_scene
}  // namespace tuvo
