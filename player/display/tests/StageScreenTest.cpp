// The stage's software screen: the display surface's viewport and
// letterbox, its colour spaces and resize flags; the stage laid out in a
// window through the scale modes and alignments (against cairo drawing the
// movie's rectangles under the mapping each mode implies); a frame repaints
// only what changed and gives the same picture as a whole repaint.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/StageView.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/gl/GlStageHost.h"
#include "player/render/gl/SoftwareScreenDisplay.h"
#include "player/render/raster/RasterPools.h"
#include "player/stage/StagePicture.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// A stage host that reports a full-screen state.
class FullScreenHost final : public GlStageHost {
public:
    GpuPlayerLink* gpuPlayer() override { return nullptr; }
    GlContextBase* createGlContext() override { return nullptr; }
    bool hasStage() const override { return true; }
    uint32_t stageBackgroundColor() const override { return 0; }
    int32_t renderMode() const override { return 1; }
    int32_t stageQuality() const override { return 2; }
    bool isFullScreen() const override { return fullScreen; }
    void screenPixelSize(int32_t* w, int32_t* h) const override {
        *w = screenWidth;
        *h = screenHeight;
    }
    SRECT fullScreenSourceRect() const override { return source; }

    bool fullScreen = false;
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    SRECT source = SRECT::empty();
};

TEST(StageScreen, ViewportAndLetterboxBars) {
    FullScreenHost host;
    std::unique_ptr<SoftwareScreenDisplay> display(SoftwareScreenDisplay::create(&host, 320, 200));
    ASSERT_NE(display, nullptr);
    const SRECT kUnset{-9, -9, -9, -9};
    struct Case {
        bool fullScreen;
        int32_t screenW, screenH;
        SRECT source;
        SRECT wantSource, wantDest;
        int32_t bars;
        SRECT bar0, bar1;
    };
    const Case cases[] = {
        // Windowed: the back buffer, whatever the screen.
        {false, 2048, 1536, {0, 800, 0, 600}, {0, 320, 0, 200}, {0, 320, 0, 200}, 0, kUnset, kUnset},
        // Full screen without a source rectangle: the whole screen.
        {true, 1024, 768, SRECT::empty(), {0, 1024, 0, 768}, {0, 1024, 0, 768}, 0, kUnset, kUnset},
        // The same aspect: the height branch fills the screen, both bars empty.
        {true, 2048, 1536, {0, 800, 0, 600}, {0, 800, 0, 600}, {0, 2048, 0, 1536}, 0, {2048, 2048, 0, 1536},
         kUnset},
        // Wider screen: bars left and right.
        {true, 1136, 640, {0, 800, 0, 600}, {0, 800, 0, 600}, {141, 994, 0, 640}, 2, {0, 141, 0, 640},
         {994, 1136, 0, 640}},
        // Narrower screen: bars above and below.
        {true, 600, 900, {100, 900, 50, 650}, {0, 800, 0, 600}, {0, 600, 225, 675}, 2, {0, 600, 0, 225},
         {0, 600, 675, 900}},
    };
    for (const Case& c : cases) {
        host.fullScreen = c.fullScreen;
        host.screenWidth = c.screenW;
        host.screenHeight = c.screenH;
        host.source = c.source;
        SRECT source, dest, bars[2] = {kUnset, kUnset};
        int32_t size[2] = {0, 0};
        int32_t n = display->getViewport(&source, &dest, bars, size);
        EXPECT_EQ(n, c.bars) << c.screenW;
        EXPECT_EQ(source, c.wantSource) << c.screenW;
        EXPECT_EQ(dest, c.wantDest) << c.screenW;
        if (c.bars > 0 || c.bar0.xmin != kUnset.xmin) {
            EXPECT_EQ(bars[0], c.bar0) << c.screenW;
        }
        if (c.bars > 1) {
            EXPECT_EQ(bars[1], c.bar1) << c.screenW;
        }
        EXPECT_EQ(size[0], c.fullScreen ? c.screenW : 320);
        EXPECT_EQ(size[1], c.fullScreen ? c.screenH : 200);
        // Without room for bars nothing is written and the count is 0.
        EXPECT_EQ(display->getViewport(&source, &dest, nullptr, nullptr), 0);
        EXPECT_EQ(dest, c.wantDest);
    }
}

TEST(StageScreen, ColourSpacesAndResizeFlags) {
    std::unique_ptr<SoftwareScreenDisplay> display(SoftwareScreenDisplay::create(nullptr, 64, 48));
    ASSERT_NE(display, nullptr);
    const int32_t expected[] = {0, 16, 1, 17, 2, 18, 3, 19, 6};
    for (int32_t i = 0; i < 9; ++i) {
        int32_t code = -1;
        EXPECT_TRUE(display->colorSpaceAt(i, &code));
        EXPECT_EQ(code, expected[i]);
    }
    int32_t untouched = 77;
    EXPECT_FALSE(display->colorSpaceAt(9, &untouched));
    EXPECT_EQ(untouched, 77);
    EXPECT_EQ(colorSpaceCode(1, true), 17);
    EXPECT_EQ(colorSpaceCode(3, false), 3);
    EXPECT_EQ(colorSpaceCode(4, true), kColorSpaceUnknown);
    EXPECT_EQ(colorSpaceCode(-1, false), kColorSpaceUnknown);

    EXPECT_FALSE(display->checkSize(64, 48));
    EXPECT_TRUE(display->checkSize(65, 48));
    display->setResizeFlags(SizeCheck::ForceMismatch, SurfaceResize::Blocked);
    EXPECT_TRUE(display->checkSize(64, 48));
    display->setResizeFlags(SizeCheck::Compare, SurfaceResize::Allowed);
    // A resize to the same size still makes a new, empty back buffer.
    ASSERT_TRUE(display->resize(64, 48));
    EXPECT_NE(display->backBuffer(), nullptr);
    EXPECT_FALSE(display->resize(0, 48));
    EXPECT_EQ(display->backBuffer(), nullptr);
}

// A movie of 100 x 60 pixels on white: two rectangles.
constexpr const char* kTwoBoxes =
    "movie version=10 width=100 height=60\n"
    "shape Red\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 30 V 20 H 0 Z\"\nend\n"
    "shape Blue\n  fill f solid #2040c0\n  path fill=f \"M 0 0 H 20 V 40 H 0 Z\"\nend\n"
    "frame\n"
    "  background #ffffff\n"
    "  place Red depth=1 matrix=1,0,0,1,10,10\n"
    "  place Blue depth=2 matrix=1,0,0,1,70,15\n";

// cairo's picture of the two rectangles under a stage mapping (pixels of
// the movie to pixels of the window), straight A R G B like the stage's.
std::vector<uint32_t> cairoBoxes(int32_t w, int32_t h, double sx, double sy, double tx, double ty, double redX = 10) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    cairo_translate(cr, tx, ty);
    cairo_scale(cr, sx, sy);
    cairo_set_source_rgb(cr, 1, 0, 0);
    cairo_rectangle(cr, redX, 10, 30, 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0x20 / 255.0, 0x40 / 255.0, 0xc0 / 255.0);
    cairo_rectangle(cr, 70, 15, 20, 40);
    cairo_fill(cr);
    cairo_surface_flush(s);
    std::vector<uint32_t> out(size_t(w) * size_t(h));
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(&out[size_t(y) * size_t(w)], cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s),
                    size_t(w) * 4);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// Every pixel whose 3 x 3 neighbourhood in cairo's picture is uniform
// matches within 2 per channel; edge pixels within 96.
void expectSameStage(const PixelFrame& ours, const std::vector<uint32_t>& cairo, const std::string& what) {
    ASSERT_EQ(ours.pixels.size(), cairo.size()) << what;
    int bad = 0;
    std::string first;
    for (int32_t y = 0; y < ours.height; ++y)
        for (int32_t x = 0; x < ours.width; ++x) {
            uint32_t c = cairo[size_t(y) * size_t(ours.width) + size_t(x)];
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int32_t xx = std::clamp(x + dx, 0, ours.width - 1), yy = std::clamp(y + dy, 0, ours.height - 1);
                    uniform = uniform && cairo[size_t(yy) * size_t(ours.width) + size_t(xx)] == c;
                }
            uint32_t o = ours.pixels[size_t(y) * size_t(ours.width) + size_t(x)];
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int(o >> shift & 0xff) - int(c >> shift & 0xff)));
            if (worst > (uniform ? 2 : 96)) {
                if (bad++ == 0)
                    first = "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
            }
        }
    EXPECT_EQ(bad, 0) << what << " first at " << first;
}

TEST(StageScreen, ScaleModesAndAlignmentLayTheStageOutInTheWindow) {
    MoviePlayer p;
    p.load(test::compileDescription(kTwoBoxes));
    // The window is 200 x 90 for a movie of 100 x 60: x may scale by 2, y
    // by 1.5. Offsets are whole pixels (rounded down to the factor).
    struct Case {
        const char* what;
        uint32_t flags;
        double sx, sy, tx, ty;
    };
    const Case cases[] = {
        {"show all, centred", kScaleShowAll, 1.5, 1.5, 25, 0},
        {"exact fit", kScaleExactFit, 2, 1.5, 0, 0},
        {"no border, centred", kScaleNoBorder, 2, 2, 0, -15},
        {"no scale, top left", kScaleNoScale | kAlignTop | kAlignLeft, 1, 1, 0, 0},
        {"no scale, bottom right", kScaleNoScale | kAlignBottom | kAlignRight, 1, 1, 100, 30},
        {"show all, left", kScaleShowAll | kAlignLeft, 1.5, 1.5, 0, 0},
        {"show all, right", kScaleShowAll | kAlignRight, 1.5, 1.5, 50, 0},
    };
    StagePicture picture;
    for (const Case& c : cases) {
        p.enter([&] {
            DisplayList* list = p.player->displayList();
            list->viewFlags = c.flags;
            ASSERT_TRUE(picture.draw(list, p.root()->frameRect, 200, 90));
        });
        expectSameStage(picture.picture(), cairoBoxes(200, 90, c.sx, c.sy, c.tx, c.ty), c.what);
    }
}

// The picture of a fresh display drawing the list whole.
PixelFrame wholePicture(MoviePlayer& p, int32_t w, int32_t h) {
    StagePicture fresh;
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->root->markDirty(DisplayNode::kDirty);
        fresh.draw(list, p.root()->frameRect, w, h);
    });
    return fresh.picture();
}

TEST(StageScreen, AFramePaintsOnlyWhatChanged) {
    MoviePlayer p;
    p.load(test::compileDescription(kTwoBoxes));
    StagePicture picture;
    DisplayNode* red = nullptr;
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        ASSERT_TRUE(picture.draw(list, p.root()->frameRect, 100, 60));
        red = p.root()->node->childAtDepth(1);
    });
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(picture.display()->presentedArea(), (SRECT{0, 100, 0, 60}));

    // Nothing changed: nothing is painted or presented.
    p.enter([&] { picture.draw(p.player->displayList(), p.root()->frameRect, 100, 60); });
    EXPECT_TRUE(picture.display()->presentedArea().isEmpty());

    // The red box moves 5 pixels right: what is painted covers its old and
    // new places (with the rasterizer's reach) and leaves the blue box alone.
    p.enter([&] {
        red->matrix.tx += 5 * 20;
        red->markDirty(DisplayNode::kDirty);
        picture.draw(p.player->displayList(), p.root()->frameRect, 100, 60);
    });
    SRECT painted = picture.display()->presentedArea();
    ASSERT_FALSE(painted.isEmpty());
    EXPECT_LE(painted.xmin, 10);
    EXPECT_GE(painted.xmax, 45);
    EXPECT_LE(painted.ymin, 10);
    EXPECT_GE(painted.ymax, 30);
    EXPECT_LT(painted.xmax, 70) << "the blue box was repainted";
    EXPECT_LT(int64_t(painted.xmax - painted.xmin) * (painted.ymax - painted.ymin), 100 * 60 / 2);
    // The kept pixels and the repainted ones make the picture a whole
    // repaint gives.
    PixelFrame whole = wholePicture(p, 100, 60);
    EXPECT_TRUE(picture.picture().pixels == whole.pixels);
    expectSameStage(picture.picture(), cairoBoxes(100, 60, 1, 1, 0, 0, 15), "moved red box");
}

TEST(StageScreen, ANewWindowSizeRepaintsEverything) {
    MoviePlayer p;
    p.load(test::compileDescription(kTwoBoxes));
    StagePicture picture;
    p.enter([&] { ASSERT_TRUE(picture.draw(p.player->displayList(), p.root()->frameRect, 100, 60)); });
    p.enter([&] { ASSERT_TRUE(picture.draw(p.player->displayList(), p.root()->frameRect, 300, 120)); });
    EXPECT_EQ(picture.picture().width, 300);
    EXPECT_EQ(picture.picture().height, 120);
    EXPECT_EQ(picture.display()->presentedArea(), (SRECT{0, 300, 0, 120}));
    // Show all, centred: a scale of 2 and 50 pixels on either side.
    expectSameStage(picture.picture(), cairoBoxes(300, 120, 2, 2, 50, 0), "resized");
}

// A stage paint takes its scratch from the player's work pools, so a stage
// picture made again (a new window) paints without growing pools anew.
TEST(StageScreen, StagePaintsTakeTheirScratchFromThePlayersWorkPools) {
    MoviePlayer p;
    p.load(test::compileDescription(kTwoBoxes));
    RasterScratch* pools = nullptr;
    int32_t blocks = -1;
    {
        StagePicture picture;
        p.enter([&] {
            DisplayList* list = p.player->displayList();
            ASSERT_TRUE(picture.draw(list, p.root()->frameRect, 100, 60));
            pools = p.player->caches().renderWorkPools(0, list->aaFactor);
        });
        ASSERT_NE(pools, nullptr);
        blocks = pools->edges.blockIndex();
        EXPECT_GE(blocks, 0) << "the paint's edges came from pools of its own";
    }
    StagePicture again;
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        ASSERT_TRUE(again.draw(list, p.root()->frameRect, 100, 60));
        EXPECT_EQ(p.player->caches().renderWorkPools(0, list->aaFactor), pools);
    });
    EXPECT_EQ(pools->edges.blockIndex(), blocks);
    expectSameStage(again.picture(), cairoBoxes(100, 60, 1, 1, 0, 0), "a second picture");
}

TEST(StageScreen, RedrawRegionsAreOutlinedWhileShown) {
    MoviePlayer p;
    p.load(test::compileDescription(kTwoBoxes));
    StagePicture picture;
    auto at = [&](int32_t x, int32_t y) { return picture.picture().pixels[size_t(y) * 100 + size_t(x)]; };
    constexpr uint32_t kGreen = 0xff00ff00;
    p.enter([&] {
        p.player->displaySwitches().setRedrawRegionColor(kGreen);
        p.player->displaySwitches().setShowRedrawRegions(true);
        ASSERT_TRUE(picture.draw(p.player->displayList(), p.root()->frameRect, 100, 60));
    });
    // The first frame paints everything: the stage's edge is outlined, one
    // pixel wide.
    EXPECT_EQ(at(0, 0), kGreen);
    EXPECT_EQ(at(99, 30), kGreen);
    EXPECT_EQ(at(50, 59), kGreen);
    EXPECT_EQ(at(1, 1), 0xffffffffu);
    EXPECT_EQ(at(20, 20), 0xffff0000u);
    DisplayNode* red = nullptr;
    p.enter([&] {
        red = p.root()->node->childAtDepth(1);
        red->matrix.tx += 5 * 20;
        red->markDirty(DisplayNode::kDirty);
        picture.draw(p.player->displayList(), p.root()->frameRect, 100, 60);
    });
    // The second frame outlines what it painted; the first frame's outline
    // stays where nothing was painted again.
    SRECT r = picture.display()->presentedArea();
    ASSERT_FALSE(r.isEmpty());
    EXPECT_EQ(at(r.xmin, (r.ymin + r.ymax) / 2), kGreen);
    EXPECT_EQ(at(r.xmax - 1, (r.ymin + r.ymax) / 2), kGreen);
    EXPECT_EQ(at((r.xmin + r.xmax) / 2, r.ymin), kGreen);
    EXPECT_EQ(at((r.xmin + r.xmax) / 2, (r.ymin + r.ymax) / 2), 0xffff0000u);
    EXPECT_EQ(at(99, 30), kGreen);
    // Switched off, the whole stage is painted again without outlines.
    p.enter([&] {
        p.player->displaySwitches().setShowRedrawRegions(false);
        picture.draw(p.player->displayList(), p.root()->frameRect, 100, 60);
    });
    EXPECT_EQ(at(0, 0), 0xffffffffu);
    EXPECT_EQ(at(99, 30), 0xffffffffu);
    EXPECT_EQ(at(r.xmin, (r.ymin + r.ymax) / 2), (wholePicture(p, 100, 60).pixels[size_t((r.ymin + r.ymax) / 2) * 100 + size_t(r.xmin)]));
}

}  // namespace
}  // namespace tuvo
