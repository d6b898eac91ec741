// The software paint of moviec movies into a memory surface through the
// render pass, against the same paths drawn by cairo on the same white
// stage: solid and gradient fills, nested transforms, colour transforms,
// blend modes, clip layers (nested, and one that encloses nothing) and
// masks. Pixels where cairo's neighbourhood is uniform must match within
// rounding; anti-aliased edges within a tolerance.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/PaintTarget.h"
#include "player/display/RenderPass.h"
#include "player/display/tests/CairoPictures.h"
#include "player/display/tests/DrawnBoxes.h"
#include "player/display/tests/StagePainting.h"
#include "player/image/BitmapDataCore.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/Raz1Value.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/gl/CgBitmapSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

constexpr int32_t kPaintWidth = 160;
constexpr int32_t kPaintHeight = 120;
constexpr int32_t kPaintFactor = 4;

// Paints the player's display list through the render pass into a 32-bit
// surface and returns its pixels (premultiplied A R G B words).
std::vector<uint32_t> paintStage(MoviePlayer& p) {
    return test::paintStagePixels(p, kPaintWidth, kPaintHeight, kPaintFactor);
}

// cairo's picture: the drawing function draws in pixels over a white
// ARGB32 surface.
std::vector<uint32_t> cairoPicture(const std::function<void(cairo_t*)>& draw) {
    return test::cairoPicture(kPaintWidth, kPaintHeight, 0xffffffffu, draw);
}

void expectSamePicture(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& cairo, const char* what,
                       int interior = 2, int edgeMisses = 0) {
    test::expectSamePicture(ours, cairo, kPaintWidth, kPaintHeight, what, interior, edgeMisses);
}

void rectangle(cairo_t* cr, double x, double y, double w, double h) {
    cairo_move_to(cr, x, y);
    cairo_line_to(cr, x + w, y);
    cairo_line_to(cr, x + w, y + h);
    cairo_line_to(cr, x, y + h);
    cairo_close_path(cr);
}

// A disc of radius 20 around (20, 20) as the description's quadratics.
constexpr const char* kDiscPath =
    "M 40 20 Q 40 28.284 34.142 34.142 Q 28.284 40 20 40 Q 11.716 40 5.858 34.142 Q 0 28.284 0 20 "
    "Q 0 11.716 5.858 5.858 Q 11.716 0 20 0 Q 28.284 0 34.142 5.858 Q 40 11.716 40 20 Z";

void disc(cairo_t* cr) {
    double pts[][4] = {{40, 28.284, 34.142, 34.142}, {28.284, 40, 20, 40},      {11.716, 40, 5.858, 34.142},
                       {0, 28.284, 0, 20},           {0, 11.716, 5.858, 5.858}, {11.716, 0, 20, 0},
                       {28.284, 0, 34.142, 5.858},   {40, 11.716, 40, 20}};
    double px = 40, py = 20;
    cairo_move_to(cr, px, py);
    for (auto& q : pts) {
        cairo_curve_to(cr, px + 2.0 / 3 * (q[0] - px), py + 2.0 / 3 * (q[1] - py), q[2] + 2.0 / 3 * (q[0] - q[2]),
                       q[3] + 2.0 / 3 * (q[1] - q[3]), q[2], q[3]);
        px = q[2];
        py = q[3];
    }
    cairo_close_path(cr);
}

void setRgb(cairo_t* cr, uint32_t rgb, double alpha = 1.0) {
    cairo_set_source_rgba(cr, (rgb >> 16 & 0xff) / 255.0, (rgb >> 8 & 0xff) / 255.0, (rgb & 0xff) / 255.0, alpha);
}

// A w x h rectangle at (x, y) filled with `rgb` at `alpha`.
void fillRect(cairo_t* cr, uint32_t rgb, double x, double y, double w, double h, double alpha = 1.0) {
    setRgb(cr, rgb, alpha);
    rectangle(cr, x, y, w, h);
    cairo_fill(cr);
}

// The movie a description compiles to, painted.
std::vector<uint32_t> paintDescription(const std::string& description) {
    MoviePlayer p;
    p.load(test::compileDescription(description));
    return paintStage(p);
}

// Shapes the descriptions share: 40 x 30 boxes and the disc.
constexpr const char* kRedShape = "shape Red\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 30 H 0 Z\"\nend\n";
constexpr const char* kGreenShape = "shape Green\n  fill f solid #20c040\n  path fill=f \"M 0 0 H 40 V 30 H 0 Z\"\nend\n";
std::string discShape() { return std::string("shape Disc\n  fill f solid #2040c0\n  path fill=f \"") + kDiscPath + "\"\nend\n"; }

TEST(PaintWalk, ShapesTransformsAndColourTransformsMatchCairo) {
    std::string description = std::string("movie version=10 width=160 height=120\n") +
                              kRedShape + discShape() +
                              "shape Framed\n  fill f solid #ffff00\n  line l width=3 color=#000080\n"
                              "  path fill=f line=l \"M 0 0 H 30 V 15 H 0 Z\"\nend\n"
                              "sprite Holder\n  frame\n    place Disc depth=1 matrix=1,0,0,1,10,0\nend\n"
                              "frame\n"
                              "  place Red depth=1 matrix=1,0,0,1,5,5\n"
                              "  place Framed depth=5 matrix=1,0,0,1,65,100\n"
                              "  place Holder depth=2 matrix=0.6,0.8,-0.8,0.6,90,10\n"
                              "  place Red depth=3 matrix=1,0,0,1,20,70 cx=1,1,1,0.5,0,0,0,0\n"
                              "  place Red depth=4 matrix=1,0,0,1,100,75 cx=0,1,1,1,51,0,0,0\n";
    std::vector<uint32_t> ours = paintDescription(description);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        fillRect(cr, 0xff0000, 5, 5, 40, 30);
        cairo_save(cr);
        cairo_matrix_t m = {0.6, 0.8, -0.8, 0.6, 90, 10};
        cairo_transform(cr, &m);
        cairo_translate(cr, 10, 0);
        disc(cr);
        cairo_restore(cr);
        setRgb(cr, 0x2040c0);
        cairo_fill(cr);
        // Alpha multiplier one half.
        fillRect(cr, 0xff0000, 20, 70, 40, 30, 128 / 255.0);
        // Red multiplier 0 and a red offset of 0.2 * 255.
        fillRect(cr, 0x330000, 100, 75, 40, 30);
        // A filled outline with its line above it; a straight line of an
        // odd number of pixels runs through pixel centres.
        rectangle(cr, 65, 100, 30, 15);
        setRgb(cr, 0xffff00);
        cairo_fill(cr);
        rectangle(cr, 65.5, 100.5, 30, 15);
        cairo_set_line_width(cr, 3);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setRgb(cr, 0x000080);
        cairo_stroke(cr);
    });
    // The stroker's round joins stay at the corners the snapped lines
    // leave: a few corner pixels differ.
    expectSamePicture(ours, expected, "shapes", 2, 16);
}

TEST(PaintWalk, ClipLayersAndMasksMatchCairo) {
    std::string description = std::string("movie version=10 width=160 height=120\n") +
                              "shape Big\n  fill f solid #e0c020\n  path fill=f \"M 0 0 H 70 V 50 H 0 Z\"\nend\n"
                              "shape Window\n  fill f solid #000000\n  path fill=f \"M 0 0 H 30 V 30 H 0 Z\"\nend\n"
                              "shape Nothing\n  fill f solid #000000\n  path fill=f \"M 0 0 H 0 V 0 Z\"\nend\n" +
                              discShape() +
                              "frame\n"
                              "  place Window depth=1 matrix=1,0,0,1,20,10 clip=3\n"
                              "  place Big depth=2 matrix=1,0,0,1,5,5\n"
                              "  place Big depth=3 matrix=1,0,0,1,10,20 cx=0,1,1,1,0,0,0,0\n"
                              "  place Big depth=4 matrix=1,0,0,1,80,60 name=masked\n"
                              "  place Disc depth=5 matrix=1,0,0,1,100,65 name=mask\n"
                              "  place Nothing depth=6 matrix=1,0,0,1,0,0 clip=7\n"
                              "  place Big depth=7 matrix=0.5,0,0,0.5,5,90\n";
    MoviePlayer p;
    p.load(test::compileDescription(description));
    p.enter([&] {
        DisplayNode* root = p.root()->node;
        ASSERT_TRUE(root->childAtDepth(4)->assignMask(root->childAtDepth(5)));
    });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        // The clip layer's window clips depths 2 and 3.
        cairo_save(cr);
        rectangle(cr, 20, 10, 30, 30);
        cairo_clip(cr);
        fillRect(cr, 0xe0c020, 5, 5, 70, 50);
        fillRect(cr, 0x00c020, 10, 20, 70, 50);
        cairo_restore(cr);
        // The disc masks the box at depth 4 and is not drawn itself.
        cairo_save(cr);
        cairo_translate(cr, 100, 65);
        disc(cr);
        cairo_restore(cr);
        cairo_clip(cr);
        fillRect(cr, 0xe0c020, 80, 60, 70, 50);
        cairo_reset_clip(cr);
        // The clip layer that encloses nothing shows nothing of depth 7.
    });
    expectSamePicture(ours, expected, "clips");
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(PaintWalk, BlendModesLayersAndNestedClipsMatchCairo) {
    std::string description = std::string("movie version=10 width=160 height=120\n") +
                              kRedShape + kGreenShape + discShape() +
                              "shape Square\n  fill f solid #000000\n  path fill=f \"M 0 0 H 50 V 50 H 0 Z\"\nend\n"
                              "shape Bar\n  fill f solid #000000\n  path fill=f \"M 0 0 H 10 V 50 H 0 Z\"\nend\n"
                              "sprite Pair\n  frame\n    place Red depth=1\n    place Green depth=2 matrix=1,0,0,1,20,15\nend\n"
                              "frame\n"
                              "  place Red depth=1 matrix=1,0,0,1,5,5\n"
                              "  place Disc depth=2 matrix=1,0,0,1,25,10 blend=multiply\n"
                              "  place Pair depth=3 matrix=1,0,0,1,90,5 blend=layer cx=1,1,1,0.5,0,0,0,0\n"
                              "  place Square depth=4 matrix=1,0,0,1,10,60 clip=7\n"
                              "  place Bar depth=5 matrix=1,0,0,1,30,55 clip=6\n"
                              "  place Green depth=6 matrix=2,0,0,2,0,55\n"
                              "  place Red depth=7 matrix=2,0,0,2,0,55 cx=1,1,1,0.5,0,0,0,0\n"
                              "  place Disc depth=8 matrix=1,0,0,1,100,70 blend=screen\n";
    std::vector<uint32_t> ours = paintDescription(description);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        fillRect(cr, 0xff0000, 5, 5, 40, 30);
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_MULTIPLY);
        cairo_translate(cr, 25, 10);
        disc(cr);
        setRgb(cr, 0x2040c0);
        cairo_fill(cr);
        cairo_restore(cr);
        // The pair composed alone, then laid down at half alpha.
        cairo_push_group(cr);
        fillRect(cr, 0xff0000, 90, 5, 40, 30);
        fillRect(cr, 0x20c040, 110, 20, 40, 30);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 128 / 255.0);
        // The square clips depths 5 to 7; the bar inside it clips depth 6.
        cairo_save(cr);
        rectangle(cr, 10, 60, 50, 50);
        cairo_clip(cr);
        cairo_save(cr);
        rectangle(cr, 30, 55, 10, 50);
        cairo_clip(cr);
        fillRect(cr, 0x20c040, 0, 55, 80, 60);
        cairo_restore(cr);
        fillRect(cr, 0xff0000, 0, 55, 80, 60, 128 / 255.0);
        cairo_restore(cr);
        cairo_save(cr);
        cairo_set_operator(cr, CAIRO_OPERATOR_SCREEN);
        cairo_translate(cr, 100, 70);
        disc(cr);
        setRgb(cr, 0x2040c0);
        cairo_fill(cr);
        cairo_restore(cr);
    });
    expectSamePicture(ours, expected, "blends");
}

TEST(PaintWalk, GradientFillsMatchCairo) {
    std::string description = std::string("movie version=10 width=160 height=120\n") +
                              "shape Linear\n  fill g linear stops=0:#ff0000,255:#0000ff box=0,0,100,40\n"
                              "  path fill=g \"M 0 0 H 100 V 40 H 0 Z\"\nend\n"
                              "shape Radial\n  fill g radial stops=0:#ffffff,128:#20c040,255:#000000 box=0,0,60,60\n"
                              "  path fill=g \"M 0 0 H 60 V 60 H 0 Z\"\nend\n"
                              "frame\n"
                              "  place Linear depth=1 matrix=1,0,0,1,10,5\n"
                              "  place Radial depth=2 matrix=1,0,0,1,90,55\n";
    std::vector<uint32_t> ours = paintDescription(description);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        cairo_pattern_t* linear = cairo_pattern_create_linear(10, 0, 110, 0);
        cairo_pattern_add_color_stop_rgb(linear, 0, 1, 0, 0);
        cairo_pattern_add_color_stop_rgb(linear, 1, 0, 0, 1);
        cairo_set_source(cr, linear);
        rectangle(cr, 10, 5, 100, 40);
        cairo_fill(cr);
        cairo_pattern_destroy(linear);
        cairo_pattern_t* radial = cairo_pattern_create_radial(120, 85, 0, 120, 85, 30);
        cairo_pattern_add_color_stop_rgb(radial, 0, 1, 1, 1);
        cairo_pattern_add_color_stop_rgb(radial, 128 / 255.0, 0x20 / 255.0, 0xc0 / 255.0, 0x40 / 255.0);
        cairo_pattern_add_color_stop_rgb(radial, 1, 0, 0, 0);
        cairo_set_source(cr, radial);
        rectangle(cr, 90, 55, 60, 60);
        cairo_fill(cr);
        cairo_pattern_destroy(radial);
    });
    // Ramps of 256 steps and sampling at pixel centres differ from cairo's
    // exact gradients by a few levels.
    expectSamePicture(ours, expected, "gradients", 6);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(PaintWalk, DrawingApiContentMatchesCairo) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    p.enter([&] {
        auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        ASSERT_EQ(insertChild(p.player, node, p.stage(), 0, TreeEvents::Skip), ChildListResult::Done);
        GraphicsRecorder& g = node->ensureGraphics();
        auto tw = [](double px) { return static_cast<int32_t>(px * 20); };
        // A fill left open is closed back to its start.
        g.beginFill(node, 0xff8000, 100);
        g.moveTo(node, tw(10), tw(10));
        g.lineTo(node, tw(70), tw(10));
        g.lineTo(node, tw(70), tw(50));
        g.lineTo(node, tw(10), tw(50));
        g.endFill(node);
        // A translucent fill with a curve, outlined by a line set before it.
        g.lineStyle(node, 4, 0x0000ff, 0, 3, 100);
        g.beginFill(node, 0x20c040, 50);
        g.moveTo(node, tw(90), tw(20));
        g.curveTo(node, tw(130), tw(0), tw(150), tw(40));
        g.lineTo(node, tw(90), tw(60));
        g.endFill(node);
        g.lineStyle(node, std::nan(""), 0, 0, 3, 100);
        g.beginFill(node, 0x8000ff, 100);
        g.moveTo(node, tw(20), tw(70));
        g.cubicCurveTo(node, tw(20), tw(110), tw(60), tw(110), tw(60), tw(70));
        g.endFill(node);
    });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        fillRect(cr, 0xff8000, 10, 10, 60, 40);
        cairo_move_to(cr, 90, 20);
        cairo_curve_to(cr, 90 + 2.0 / 3 * 40, 20 + 2.0 / 3 * -20, 150 + 2.0 / 3 * -20, 40 + 2.0 / 3 * -40, 150, 40);
        cairo_line_to(cr, 90, 60);
        cairo_close_path(cr);
        setRgb(cr, 0x20c040, 127 / 255.0);
        cairo_fill(cr);
        cairo_move_to(cr, 90, 20);
        cairo_curve_to(cr, 90 + 2.0 / 3 * 40, 20 + 2.0 / 3 * -20, 150 + 2.0 / 3 * -20, 40 + 2.0 / 3 * -40, 150, 40);
        cairo_line_to(cr, 90, 60);
        cairo_set_line_width(cr, 4);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setRgb(cr, 0x0000ff);
        cairo_stroke(cr);
        cairo_move_to(cr, 20, 70);
        cairo_curve_to(cr, 20, 110, 60, 110, 60, 70);
        cairo_close_path(cr);
        setRgb(cr, 0x8000ff);
        cairo_fill(cr);
    });
    // The cubic becomes quadratic pieces within two device pixels (the
    // drawing API's tolerance), which moves a few of its edge pixels.
    expectSamePicture(ours, expected, "drawing", 3, 32);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(PaintWalk, StaticTextDrawsItsGlyphOutlines) {
    const char* kFontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
    std::string description = std::string("movie version=10 width=160 height=120\n") + "font Sans file=" + kFontFile +
                              " name=\"DejaVu Sans\"\n"
                              "text Hello\n  run font=Sans size=40 color=#2040c0 x=0 y=40 \"Hog\"\nend\n"
                              "frame\n"
                              "  place Hello depth=1 matrix=1,0,0,1,10,20\n"
                              "  place Hello depth=2 matrix=0.5,0,0,0.5,90,70 cx=1,1,1,0.5,0,0,0,0\n";
    std::vector<uint32_t> ours = paintDescription(description);
    // cairo draws the same outlines from the same font file, unhinted.
    test::CairoFileFace sans(kFontFile);
    std::vector<uint32_t> expected = cairoPicture([&](cairo_t* cr) {
        sans.select(cr);
        cairo_set_font_size(cr, 40);
        setRgb(cr, 0x2040c0);
        cairo_move_to(cr, 10, 60);
        cairo_text_path(cr, "Hog");
        cairo_fill(cr);
        cairo_save(cr);
        cairo_translate(cr, 90, 70);
        cairo_scale(cr, 0.5, 0.5);
        cairo_move_to(cr, 0, 40);
        cairo_text_path(cr, "Hog");
        cairo_restore(cr);
        setRgb(cr, 0x2040c0, 128 / 255.0);
        cairo_fill(cr);
    });
    // Advances are whole twips in the movie: glyphs may sit a twentieth of
    // a pixel away from cairo's.
    expectSamePicture(ours, expected, "text", 2, 24);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(PaintWalk, TheFocusRectangleIsDrawnAboveTheTree) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\n"
                                    "shape Box\n  fill f solid #2040c0\n  path fill=f \"M 0 0 H 60 V 40 H 0 Z\"\nend\n"
                                    "frame\n  place Box depth=1 matrix=1,0,0,1,20,30\n"));
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        DisplayNode* box = p.root()->node->childAtDepth(1);
        ASSERT_NE(box, nullptr);
        list->setFocus(box, {20 * 20, 80 * 20, 30 * 20, 70 * 20});
    });
    std::vector<uint32_t> focused = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        fillRect(cr, 0x2040c0, 20, 30, 60, 40);
        setRgb(cr, 0xffff00);
        cairo_set_line_width(cr, 3);
        rectangle(cr, 21.5, 31.5, 57, 37);
        cairo_stroke(cr);
    });
    expectSamePicture(focused, expected, "focus");
    // Hidden by the stage's switch, and gone with its node.
    p.enter([&] { p.player->displayList()->showFocusRect = false; });
    std::vector<uint32_t> plain = cairoPicture([](cairo_t* cr) {
        fillRect(cr, 0x2040c0, 20, 30, 60, 40);
    });
    expectSamePicture(paintStage(p), plain, "no focus");
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->showFocusRect = true;
        list->forgetNode(list->focusNode);
        EXPECT_TRUE(list->focusRect.isEmpty());
    });
    expectSamePicture(paintStage(p), plain, "focus forgotten");
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(PaintWalk, DrawnMasksClipToTheirFilledPaths) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\n"
                                    "shape Box\n  fill f solid #2040c0\n  path fill=f \"M 0 0 H 100 V 80 H 0 Z\"\nend\n"
                                    "frame\n  place Box depth=1 matrix=1,0,0,1,20,20\n"));
    p.enter([&] {
        auto* mask = new (p.player->collector(), AllocWithPointers) DisplayNode();
        mask->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        ASSERT_EQ(insertChild(p.player, mask, p.stage(), 1, TreeEvents::Skip), ChildListResult::Done);
        GraphicsRecorder& g = mask->ensureGraphics();
        auto tw = [](double px) { return static_cast<int32_t>(px * 20); };
        // Two overlapping rectangles drawn the same way round (as drawRect
        // draws them), and a line that must not widen the mask.
        g.lineStyle(mask, 10, 0, 0, 3, 100);
        g.beginFill(mask, 0, 100);
        g.moveTo(mask, tw(10), tw(30));
        g.lineTo(mask, tw(70), tw(30));
        g.lineTo(mask, tw(70), tw(60));
        g.lineTo(mask, tw(10), tw(60));
        g.endFill(mask);
        g.beginFill(mask, 0, 100);
        g.moveTo(mask, tw(50), tw(50));
        g.lineTo(mask, tw(110), tw(50));
        g.lineTo(mask, tw(110), tw(90));
        g.lineTo(mask, tw(50), tw(90));
        g.endFill(mask);
        DisplayNode* box = p.root()->node->childAtDepth(1);
        ASSERT_TRUE(box->assignMask(mask));
    });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        rectangle(cr, 10, 30, 60, 30);
        rectangle(cr, 50, 50, 60, 40);
        cairo_clip(cr);
        fillRect(cr, 0x2040c0, 20, 20, 100, 80);
    });
    expectSamePicture(ours, expected, "drawn mask");
}

// A drawing node on the stage of an empty movie.
DisplayNode* drawingOnStage(MoviePlayer& p) {
    auto* node = new (p.player->collector(), AllocWithPointers) DisplayNode();
    node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    EXPECT_EQ(insertChild(p.player, node, p.stage(), 0, TreeEvents::Skip), ChildListResult::Done);
    return node;
}

// A pentagram whose points run round twice: its middle is wound twice.
const double kStar[] = {30, 5, 45, 50, 5, 22, 55, 22, 15, 50};

TEST(PaintWalk, DrawnPathsFollowTheirWindingAndSubpathRulesLikeCairo) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    p.enter([&] {
        DisplayNode* node = drawingOnStage(p);
        GraphicsRecorder& g = node->ensureGraphics();
        const int32_t star[] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo};
        double left[10], right[10];
        for (int i = 0; i < 10; ++i) {
            left[i] = kStar[i];
            right[i] = kStar[i] + (i % 2 == 0 ? 60 : 0);
        }
        g.beginFill(node, 0xc02040, 100);
        g.drawPath(node, star, 5, left, 10, kWindingEvenOdd);
        g.drawPath(node, star, 5, right, 10, kWindingNonZero);
        // A lone segment is stroked, never filled; three points fill a
        // triangle closed back to its start and stroke its two segments;
        // wide commands ignore their first pair; a cubic is drawn.
        g.lineStyle(node, 2, 0x0000ff, 0, 3, 100);
        g.beginFill(node, 0x20a040, 100);
        const int32_t lone[] = {kPathMoveTo, kPathLineTo};
        const double loneData[] = {5, 70, 45, 70};
        g.drawPath(node, lone, 2, loneData, 4, kWindingEvenOdd);
        const int32_t open[] = {kPathWideMoveTo, kPathLineTo, kPathWideLineTo, kPathNoOp};
        const double openData[] = {999, 999, 60, 65, 100, 65, 999, 999, 100, 105};
        g.drawPath(node, open, 4, openData, 10, kWindingNonZero);
        const int32_t curved[] = {kPathMoveTo, kPathCubicCurveTo, kPathLineTo};
        const double curvedData[] = {115, 70, 115, 110, 155, 110, 155, 70, 135, 60};
        g.drawPath(node, curved, 3, curvedData, 10, kWindingEvenOdd);
        // The drawing goes on from the last point of the path.
        g.lineTo(node, 150 * 20, 112 * 20);
        // The ignored pairs of the wide commands are no part of the bounds.
        EXPECT_EQ(g.fillBounds(), (SRECT{100, 3100, 100, 2240}));
    });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        auto star = [&](double dx) {
            cairo_move_to(cr, kStar[0] + dx, kStar[1]);
            for (int i = 2; i < 10; i += 2)
                cairo_line_to(cr, kStar[i] + dx, kStar[i + 1]);
            cairo_close_path(cr);
        };
        setRgb(cr, 0xc02040);
        star(0);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        star(60);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
        cairo_fill(cr);
        cairo_set_line_width(cr, 2);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        cairo_move_to(cr, 5, 70);
        cairo_line_to(cr, 45, 70);
        setRgb(cr, 0x0000ff);
        cairo_stroke(cr);
        cairo_move_to(cr, 60, 65);
        cairo_line_to(cr, 100, 65);
        cairo_line_to(cr, 100, 105);
        cairo_close_path(cr);
        setRgb(cr, 0x20a040);
        cairo_fill(cr);
        cairo_move_to(cr, 60, 65);
        cairo_line_to(cr, 100, 65);
        cairo_line_to(cr, 100, 105);
        setRgb(cr, 0x0000ff);
        cairo_stroke(cr);
        cairo_move_to(cr, 115, 70);
        cairo_curve_to(cr, 115, 110, 155, 110, 155, 70);
        cairo_line_to(cr, 135, 60);
        cairo_close_path(cr);
        setRgb(cr, 0x20a040);
        cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
        cairo_fill(cr);
        cairo_move_to(cr, 115, 70);
        cairo_curve_to(cr, 115, 110, 155, 110, 155, 70);
        cairo_line_to(cr, 135, 60);
        setRgb(cr, 0x0000ff);
        cairo_stroke(cr);
        cairo_move_to(cr, 135, 60);
        cairo_line_to(cr, 150, 112);
        cairo_stroke(cr);
    });
    expectSamePicture(ours, expected, "paths", 3, 40);
}

// A 4 x 4 bitmap of sixteen distinct opaque colours.
BitmapDataCore* checkerBitmap() {
    auto* core = new BitmapDataCore();
    EXPECT_TRUE(core->construct(4, 4, true, 0));
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
            core->setPixel32(x, y, 0xff000000u | uint32_t(x * 60 + 20) << 16 | uint32_t(y * 60 + 20) << 8 |
                                       uint32_t((x + y) % 2 ? 0xe0 : 0x30));
    return core;
}

// The same pixels as a cairo pattern sampled at nearest texels.
cairo_pattern_t* checkerPattern(BitmapDataCore* core, cairo_extend_t extend) {
    cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 4, 4);
    cairo_surface_flush(image);
    for (int32_t y = 0; y < 4; ++y)
        std::memcpy(cairo_image_surface_get_data(image) + y * cairo_image_surface_get_stride(image), core->row(y), 16);
    cairo_surface_mark_dirty(image);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_surface_destroy(image);
    cairo_pattern_set_extend(pattern, extend);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    return pattern;
}

TEST(PaintWalk, BitmapFillsAndTexturedTrianglesMatchCairo) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    BitmapDataCore* bitmap = checkerBitmap();
    p.enter([&] {
        DisplayNode* node = drawingOnStage(p);
        GraphicsRecorder& g = node->ensureGraphics();
        auto tw = [](double px) { return static_cast<int32_t>(px * 20); };
        // Five pixels a texel from (10, 10), repeated over 60 x 40 pixels;
        // the same bitmap clamped, rotated a quarter turn, at (130, 50).
        bitmap->retain();
        g.beginBitmapFill(node, bitmap, SMATRIX{100 << 16, 0, 0, 100 << 16, tw(10), tw(10), kMatrixFixed},
                          BitmapRepeat::Repeat, BitmapSmoothing::Off, FillTarget::Fill);
        g.moveTo(node, tw(10), tw(10));
        g.lineTo(node, tw(70), tw(10));
        g.lineTo(node, tw(70), tw(50));
        g.lineTo(node, tw(10), tw(50));
        g.lineTo(node, tw(10), tw(10));
        bitmap->retain();
        g.beginBitmapFill(node, bitmap, SMATRIX{0, 100 << 16, -(100 << 16), 0, tw(130), tw(50), kMatrixFixed},
                          BitmapRepeat::Clip, BitmapSmoothing::Off, FillTarget::Fill);
        g.moveTo(node, tw(80), tw(10));
        g.lineTo(node, tw(150), tw(10));
        g.lineTo(node, tw(150), tw(50));
        g.lineTo(node, tw(80), tw(50));
        g.endFill(node);
        // Triangles: u, v twice over the bitmap's width on one (repeated),
        // and a second triangle of the same list, turning the other way
        // on screen, culled.
        bitmap->retain();
        g.beginBitmapFill(node, bitmap, SMATRIX{20 << 16, 0, 0, 20 << 16, 0, 0, kMatrixFixed}, BitmapRepeat::Repeat,
                          BitmapSmoothing::Off, FillTarget::Fill);
        const double vertices[] = {10, 60, 70, 60, 10, 115, 80, 60, 80, 115, 140, 115};
        const double uvt[] = {0, 0, 2, 0, 0, 2, 0, 0, 1, 1, 0, 1};
        g.drawTriangles(node, vertices, 12, nullptr, 0, uvt, 12, -1);
        g.endFill(node);
    });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([&](cairo_t* cr) {
        cairo_pattern_t* repeat = checkerPattern(bitmap, CAIRO_EXTEND_REPEAT);
        cairo_matrix_t m;
        cairo_matrix_init(&m, 5, 0, 0, 5, 10, 10);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(repeat, &m);
        rectangle(cr, 10, 10, 60, 40);
        cairo_set_source(cr, repeat);
        cairo_fill(cr);
        cairo_pattern_t* pad = checkerPattern(bitmap, CAIRO_EXTEND_PAD);
        cairo_matrix_init(&m, 0, 5, -5, 0, 130, 50);
        cairo_matrix_invert(&m);
        cairo_pattern_set_matrix(pad, &m);
        rectangle(cr, 80, 10, 70, 40);
        cairo_set_source(cr, pad);
        cairo_fill(cr);
        // The triangle's map from pixels to texels: u = 2 (x - 10) / 60,
        // v = 2 (y - 60) / 55, texel u * 4 as in any bitmap fill. Every
        // 7.5 pixels a column's centre lies on a texel border, which the
        // sampler gives to the texel on the left and cairo to the one on
        // the right: cairo's map is moved a ten-thousandth of a texel (a few
        // of its 16.16 steps) left.
        cairo_matrix_init(&m, 8.0 / 60, 0, 0, 8.0 / 55, -10 * 8.0 / 60 - 1e-4, -60 * 8.0 / 55 - 1e-4);
        cairo_pattern_set_matrix(repeat, &m);
        cairo_move_to(cr, 10, 60);
        cairo_line_to(cr, 70, 60);
        cairo_line_to(cr, 10, 115);
        cairo_close_path(cr);
        cairo_set_source(cr, repeat);
        cairo_fill(cr);
        cairo_pattern_destroy(repeat);
        cairo_pattern_destroy(pad);
    });
    bitmap->release();
    expectSamePicture(ours, expected, "bitmap fills", 2, 40);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A scroll rectangle shows the part of a node's drawing under it at the
// node's origin, clipped to its size; a child of the node moves with the
// content.
TEST(PaintWalk, AScrollRectangleShowsItsViewOfTheContent) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    p.enter([&] { test::placeScrolledBoxes(p, 0xff0000, 0x0000ff); });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        // The node at (20, 10) shows its content from (30, 20) on, 50 by 40.
        rectangle(cr, 20, 10, 50, 40);
        cairo_clip(cr);
        cairo_translate(cr, 20 - 30, 10 - 20);
        fillRect(cr, 0xff0000, 0, 0, 100, 100);
        fillRect(cr, 0x0000ff, 40, 30, 30, 30);
    });
    expectSamePicture(ours, expected, "scroll rectangle");
}

using test::addNode;
using test::drawBox;

// A cached node is drawn as one picture: at half alpha its overlapping
// children show as a group (the one below does not show through), and an
// opaque background fills the node's bounds behind its content.
TEST(PaintWalk, BitmapCachesDrawTheSubtreeAsOnePicture) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode* cached = nullptr;
    DisplayNode* backed = nullptr;
    p.enter([&] {
        cached = addNode(p, p.stage());
        cached->cacheAsBitmap = 1;
        cached->matrix.tx = 10 * 20;
        cached->matrix.ty = 5 * 20;
        SCXFORM half;
        half.alphaMultiplier = 128;
        half.updateFlags();
        cached->setColorTransform(half);
        drawBox(addNode(p, cached), 0xff0000, 0, 0, 40, 30);
        drawBox(addNode(p, cached), 0x0000ff, 20, 15, 40, 30);
        backed = addNode(p, p.stage());
        backed->matrix.tx = 90 * 20;
        backed->matrix.ty = 60 * 20;
        DisplayNodeExtras& extras = backed->ensureOwnExtras();
        extras.appearanceFlags |= DisplayNodeExtras::kOpaqueBackground;
        extras.opaqueBackground = 0x00ff00;
        drawBox(addNode(p, backed), 0x000000, 0, 0, 10, 10);
        drawBox(addNode(p, backed), 0x000000, 40, 30, 10, 10);
    });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        cairo_push_group(cr);
        fillRect(cr, 0xff0000, 10, 5, 40, 30);
        fillRect(cr, 0x0000ff, 30, 20, 40, 30);
        cairo_pop_group_to_source(cr);
        cairo_paint_with_alpha(cr, 128 / 256.0);
        fillRect(cr, 0x00ff00, 90, 60, 50, 40);
        setRgb(cr, 0x000000);
        rectangle(cr, 90, 60, 10, 10);
        rectangle(cr, 130, 90, 10, 10);
        cairo_fill(cr);
    });
    expectSamePicture(ours, expected, "bitmap caches");
    p.enter([&] {
        ASSERT_NE(cached->bitmapCache, nullptr);
        EXPECT_EQ(cached->bitmapCache->width, 60);
        EXPECT_EQ(cached->bitmapCache->height, 45);
    });
}

// A line that keeps its width, in a child that shrinks its outline
// tenfold, reaches far past the outline's box through the matrix: the
// cached picture holds all of it.
TEST(PaintWalk, ABitmapCacheHoldsALineThatKeepsItsWidthUnderAShrinkingMatrix) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode* cached = nullptr;
    p.enter([&] {
        cached = addNode(p, p.stage());
        cached->cacheAsBitmap = 1;
        cached->matrix.tx = 20 * 20;
        cached->matrix.ty = 30 * 20;
        DisplayNode* line = addNode(p, cached);
        line->matrix = SMATRIX{kFixedOne / 10, 0, 0, kFixedOne / 10, 0, 0, kMatrixFixed};
        GraphicsRecorder& g = line->ensureGraphics();
        g.lineStyle(line, 8, 0x000000, kLineScaleNone, 3, 100);
        g.moveTo(line, 0, 0);
        g.lineTo(line, 600 * 20, 0);
        g.lineTo(line, 600 * 20, 400 * 20);
    });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = cairoPicture([](cairo_t* cr) {
        cairo_move_to(cr, 20, 30);
        cairo_line_to(cr, 80, 30);
        cairo_line_to(cr, 80, 70);
        cairo_set_line_width(cr, 8);
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
        setRgb(cr, 0x000000);
        cairo_stroke(cr);
    });
    expectSamePicture(ours, expected, "cached line that keeps its width");
    p.enter([&] { EXPECT_NE(cached->bitmapCache, nullptr); });
}

// A picture follows moves by whole pixels without being painted again; a
// change inside the subtree, of the node's own drawing or of its filters
// paints it again, and a cache that is no longer asked for goes.
// A change inside a cached tree repaints only the areas the changed
// descendants covered before and after: the stage equals cairo's picture of
// the scene, the picture equals a whole repaint of it, and the repaint
// covers a small part of the picture.
TEST(PaintWalk, ACachedTreeRepaintsOnlyWhatItsDescendantsChanged) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode *cached = nullptr, *a = nullptr, *b = nullptr, *c = nullptr, *d = nullptr;
    double ax = 10;
    bool bShown = true, cPresent = true;
    p.enter([&] {
        cached = addNode(p, p.stage());
        cached->cacheAsBitmap = 1;
        cached->matrix.tx = 20 * 20;
        cached->matrix.ty = 10 * 20;
        drawBox(cached, 0x336699, 0, 0, 120, 100);
        a = addNode(p, cached);
        drawBox(a, 0xff0000, 0, 10, 10, 10);
        a->matrix.tx = int32_t(ax * 20);
        b = addNode(p, cached);
        drawBox(b, 0x00ff00, 60, 50, 12, 8);
        c = addNode(p, cached);
        drawBox(c, 0x0000ff, 90, 20, 8, 8);
    });
    auto scene = [&](cairo_t* cr) {
        auto box = [&](uint32_t rgb, double x, double y, double w, double h) {
            fillRect(cr, rgb, 20 + x, 10 + y, w, h);
        };
        box(0x336699, 0, 0, 120, 100);
        box(0xff0000, ax, 10, 10, 10);
        if (bShown)
            box(0x00ff00, 60, 50, 12, 8);
        if (cPresent)
            box(0x0000ff, 90, 20, 8, 8);
        if (d)
            box(0xffff00, 40, 70, 6, 6);
    };
    expectSamePicture(paintStage(p), cairoPicture(scene), "first paint");
    int64_t whole = 0;
    p.enter([&] {
        ASSERT_NE(cached->bitmapCache, nullptr);
        whole = int64_t(cached->bitmapCache->width) * cached->bitmapCache->height;
        EXPECT_EQ(cached->bitmapCache->lastRepaintArea, whole);
    });
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    std::vector<Change> changes = {
        {"a child moves", [&] { ax += 3; a->matrix.tx = int32_t(ax * 20); a->markDirty(DisplayNode::kDirty); }},
        {"a child is hidden", [&] { bShown = false; b->flags &= ~DisplayNode::kVisible; b->markDirty(DisplayNode::kDirty); }},
        {"a child is removed", [&] { cPresent = false; removeDisplayObject(p.player, c, TreeEvents::Skip); }},
        {"a child is added", [&] { d = addNode(p, cached); drawBox(d, 0xffff00, 40, 70, 6, 6); }},
    };
    for (const Change& change : changes) {
        uint32_t before = 0;
        p.enter([&] {
            before = cached->bitmapCache->revision;
            change.apply();
        });
        expectSamePicture(paintStage(p), cairoPicture(scene), change.what);
        std::vector<uint32_t> partial;
        p.enter([&] {
            PaintTarget* cache = cached->bitmapCache;
            EXPECT_NE(cache->revision, before) << change.what;
            EXPECT_GT(cache->lastRepaintArea, 0) << change.what;
            EXPECT_LT(cache->lastRepaintArea * 100, whole * 15) << change.what;
            partial = cache->pixels;
            cache->stale = true;
        });
        paintStage(p);
        p.enter([&] {
            EXPECT_EQ(cached->bitmapCache->lastRepaintArea, whole);
            EXPECT_TRUE(cached->bitmapCache->pixels == partial) << change.what << ": the repaint differs from a whole one";
        });
    }
    // A move of the cached node itself moves its picture: nothing repaints.
    p.enter([&] {
        cached->matrix.tx += 5 * 20;
        cached->markDirty(DisplayNode::kDirty);
    });
    uint32_t before = 0;
    p.enter([&] { before = cached->bitmapCache->revision; });
    paintStage(p);
    p.enter([&] { EXPECT_EQ(cached->bitmapCache->revision, before); });
}

// A cached node's scroll by whole pixels shifts its picture and repaints
// the strips it uncovers; the stage equals cairo's view of the content and
// the picture a whole repaint of it. A scroll by a part of a pixel paints
// the picture whole.
// The scrolled boxes (test::placeScrolledBoxes, red and blue) cached.
DisplayNode* placeCachedScrolledBoxes(MoviePlayer& p) {
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode* node = nullptr;
    p.enter([&] {
        test::placeScrolledBoxes(p, 0xff0000, 0x0000ff);
        node = p.stage()->firstChild;
        node->cacheAsBitmap = 1;
    });
    return node;
}

// cairo's drawing of the scrolled boxes' content, in its own space.
void drawScrolledContent(cairo_t* cr) {
    fillRect(cr, 0xff0000, 0, 0, 100, 100);
    fillRect(cr, 0x0000ff, 40, 30, 30, 30);
}

// A cached descendant moves with the view as the rest of the content does.
class ScrolledCache : public ::testing::TestWithParam<bool> {};

TEST_P(ScrolledCache, ShiftsItsPictureAndRepaintsTheStrips) {
    MoviePlayer p;
    DisplayNode* node = placeCachedScrolledBoxes(p);
    p.enter([&] {
        DisplayNode* bar = addNode(p, node);
        drawBox(bar, 0x00ff00, 10, 45, 80, 6);
        bar->cacheAsBitmap = GetParam() ? 1 : 0;
    });
    double sx = 30, sy = 20;
    auto view = [&](cairo_t* cr) {
        rectangle(cr, 20, 10, 50, 40);
        cairo_clip(cr);
        cairo_translate(cr, 20 - sx, 10 - sy);
        drawScrolledContent(cr);
        fillRect(cr, 0x00ff00, 10, 45, 80, 6);
    };
    expectSamePicture(paintStage(p), cairoPicture(view), "first view");
    int64_t whole = 0;
    p.enter([&] {
        ASSERT_NE(node->bitmapCache, nullptr);
        whole = int64_t(node->bitmapCache->width) * node->bitmapCache->height;
    });
    struct Scroll {
        const char* what;
        double dx, dy;
        bool shifts;
    };
    const Scroll scrolls[] = {{"right and down", 5, 3, true}, {"left", -7, 0, true}, {"up", 0, -4, true},
                              {"a part of a pixel", 0.5, 0, false}};
    for (const Scroll& scroll : scrolls) {
        p.enter([&] {
            sx += scroll.dx;
            sy += scroll.dy;
            DisplayNodeExtras& extras = node->ensureOwnExtras();
            extras.scrollRect[0] = int32_t(std::lround(sx * 20));
            extras.scrollRect[1] = int32_t(std::lround(sy * 20));
            node->markDirty(DisplayNode::kDirty);
        });
        expectSamePicture(paintStage(p), cairoPicture(view), scroll.what);
        std::vector<uint32_t> shifted;
        p.enter([&] {
            PaintTarget* cache = node->bitmapCache;
            int64_t strips = int64_t(std::abs(scroll.dx) * 40 + std::abs(scroll.dy) * 50);
            if (scroll.shifts)
                EXPECT_EQ(cache->lastRepaintArea, strips) << scroll.what;
            else
                EXPECT_EQ(cache->lastRepaintArea, whole) << scroll.what;
            shifted = cache->pixels;
            cache->stale = true;
        });
        paintStage(p);
        p.enter([&] {
            EXPECT_TRUE(node->bitmapCache->pixels == shifted) << scroll.what << ": the shift differs from a whole repaint";
        });
    }
}

INSTANTIATE_TEST_SUITE_P(Descendants, ScrolledCache, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("ACachedOne") : std::string("Plain");
                         });

// A cached node's scroll rectangle resized, removed and set again: each
// time the stage shows cairo's view of the content (the picture made for
// the old view is not reused for the new one).
TEST(PaintWalk, ACachedNodesScrollRectangleChangesItsPicture) {
    MoviePlayer p;
    DisplayNode* node = placeCachedScrolledBoxes(p);
    // The view: (x, y, width, height) of the content, or none.
    struct View {
        const char* what;
        bool set;
        double w, h;
    };
    for (View v : {View{"first view", true, 50, 40}, View{"a larger view", true, 70, 60},
                   View{"a smaller view", true, 30, 20}, View{"no view", false, 0, 0},
                   View{"the view again", true, 50, 40}}) {
        p.enter([&] {
            DisplayNodeExtras& extras = node->ensureOwnExtras();
            if (v.set)
                extras.appearanceFlags |= DisplayNodeExtras::kScrollRect;
            else
                extras.appearanceFlags &= ~DisplayNodeExtras::kScrollRect;
            extras.scrollRect[2] = int32_t(v.w * 20);
            extras.scrollRect[3] = int32_t(v.h * 20);
            node->markDirty(DisplayNode::kDirty);
        });
        auto view = [&](cairo_t* cr) {
            if (v.set) {
                rectangle(cr, 20, 10, v.w, v.h);
                cairo_clip(cr);
                cairo_translate(cr, 20 - 30, 10 - 20);
            } else {
                cairo_translate(cr, 20, 10);
            }
            drawScrolledContent(cr);
        };
        expectSamePicture(paintStage(p), cairoPicture(view), v.what);
    }
}

TEST(PaintWalk, ABitmapCacheIsPaintedAgainOnlyWhenItsContentChanges) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode* cached = nullptr;
    DisplayNode* child = nullptr;
    p.enter([&] {
        cached = addNode(p, p.stage());
        cached->cacheAsBitmap = 1;
        drawBox(cached, 0x00ff00, 0, 0, 20, 20);
        child = addNode(p, cached);
        drawBox(child, 0xff0000, 10, 10, 30, 20);
    });
    paintStage(p);
    uint32_t first = 0;
    p.enter([&] {
        ASSERT_NE(cached->bitmapCache, nullptr);
        first = cached->bitmapCache->revision;
        cached->matrix.tx = 50 * 20;
        cached->matrix.ty = 40 * 20;
        cached->markDirty(DisplayNode::kDirty);
    });
    std::vector<uint32_t> moved = paintStage(p);
    p.enter([&] { EXPECT_EQ(cached->bitmapCache->revision, first); });
    expectSamePicture(moved, cairoPicture([](cairo_t* cr) {
                          fillRect(cr, 0x00ff00, 50, 40, 20, 20);
                          fillRect(cr, 0xff0000, 60, 50, 30, 20);
                      }),
                      "moved cache");
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    std::vector<Change> changes = {
        {"a child moves", [&] { child->matrix.tx = 20; child->markDirty(DisplayNode::kDirty); }},
        {"the node draws", [&] { drawBox(cached, 0x0000ff, 0, 0, 5, 5); }},
        {"a half-pixel move", [&] { cached->matrix.tx += 10; cached->markDirty(DisplayNode::kDirty); }},
        {"a filter", [&] {
             FilterRecord blur;
             cached->ensureOwnExtras().filters = new FilterList{blur};
             cached->markDirty(DisplayNode::kDirty);
         }},
    };
    for (const Change& c : changes) {
        uint32_t before = 0;
        p.enter([&] {
            before = cached->bitmapCache->revision;
            c.apply();
        });
        paintStage(p);
        p.enter([&] { EXPECT_NE(cached->bitmapCache->revision, before) << c.what; });
    }
    p.enter([&] {
        cached->cacheAsBitmap = 0;
        delete cached->ensureOwnExtras().filters;
        cached->ensureOwnExtras().filters = nullptr;
        cached->markDirty(DisplayNode::kDirty);
    });
    paintStage(p);
    p.enter([&] { EXPECT_EQ(cached->bitmapCache, nullptr); });
}

// What the grid tests below draw: a 70 x 60 red box with a 30 x 20 blue
// one 20 in from its corner and a 10 x 10 green square in its right margin,
// under a grid 20 in from the left and right and 20 from the top, the box
// placed at (10, 10) and stretched to twice its width. Columns 10, 30, 130,
// 150; rows 10, 30, 50, 70.
std::vector<uint32_t> stretchedGridPicture() {
    return cairoPicture([](cairo_t* cr) {
        fillRect(cr, 0xff0000, 10, 10, 140, 60);
        fillRect(cr, 0x0000ff, 30, 30, 100, 20);
        fillRect(cr, 0x00a000, 135, 15, 10, 10);
    });
}

// A node with a scale-9 grid stretched to twice its width keeps its
// margins: its own drawing and a Shape child in its right margin go
// through the grid's cells.
TEST(PaintWalk, AScale9GridKeepsTheMarginsWhenPainting) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    p.enter([&] { test::placeStretchedGrid(p); });
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = stretchedGridPicture();
    expectSamePicture(ours, expected, "scale-9 grid");
}

// A movie's scaling grid on a sprite stretched to twice its width: its
// shape and its morph shape (at half way) both go through the grid's
// cells, the morph in the right margin keeping its size as the shape's
// corner does.
TEST(PaintWalk, AMoviesScalingGridTakesShapesAndMorphShapesAlike) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10 width=160 height=120\n"
        "shape Back\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 70 V 60 H 0 Z\"\n"
        "  fill c solid #0000ff\n  path fill=c \"M 20 20 H 50 V 40 H 20 Z\"\nend\n"
        "morph Tab\n  fill m solid #00a000 #00a000\n"
        "  from fill=m \"M 54 4 H 64 V 14 H 54 Z\"\n  to \"M 56 6 H 66 V 16 H 56 Z\"\nend\n"
        "sprite Grid\n  frame\n    place Back depth=1\n    place Tab depth=2 ratio=32768\nend\n"
        "scale9 Grid rect=20,20,50,40\n"
        "frame\n  place Grid depth=1 matrix=2,0,0,1,10,10\n"));
    std::vector<uint32_t> ours = paintStage(p);
    std::vector<uint32_t> expected = stretchedGridPicture();
    expectSamePicture(ours, expected, "scaling grid");
}

// A blurred node is painted through its cache with the blur's reach around
// it: the picture grows by the margins and the colour spreads past the
// shape's edge onto the stage.
TEST(PaintWalk, AFilteredNodeIsBlurredThroughItsCache) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=160 height=120\nframe\n"));
    DisplayNode* node = nullptr;
    p.enter([&] {
        node = addNode(p, p.stage());
        drawBox(node, 0x000000, 40, 40, 20, 20);
        FilterRecord blur;
        blur.kind = FilterKind::Blur;
        blur.values[0] = 8;
        blur.values[1] = 8;
        blur.values[2] = 1;
        node->ensureOwnExtras().filters = new FilterList{blur};
    });
    std::vector<uint32_t> ours = paintStage(p);
    p.enter([&] {
        ASSERT_NE(node->bitmapCache, nullptr);
        // rne(8 + 1) >> 1 = 4 pixels on each side.
        EXPECT_EQ(node->bitmapCache->width, 28);
        EXPECT_EQ(node->bitmapCache->height, 28);
    });
    auto at = [&](int x, int y) { return ours[size_t(y) * kPaintWidth + size_t(x)] & 0xff; };
    EXPECT_LT(at(38, 50), 0xf0u);  // outside the box, darkened
    EXPECT_GT(at(41, 50), 0x10u);  // inside its edge, lightened
    EXPECT_EQ(at(50, 50), 0u);     // the middle stays black
    EXPECT_EQ(at(30, 50), 0xffu);  // beyond the reach the stage is white
}

// Filters placed by the movie's placement records reach the node: a blur
// placed with the box paints like one set by script, and a later move with
// another list replaces it (an empty list removes it).
TEST(PaintWalk, FiltersOfPlacementRecordsArePainted) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10 width=160 height=120\n"
        "shape Box\n fill f solid #000000\n path fill=f \"M 40 40 H 60 V 60 H 40 Z\"\nend\n"
        "frame\n place Box depth=1 name=box filter=blur(x=8,y=8,quality=1)\n"
        "frame\n move depth=1 filter=glow(color=#00ff0080,blurx=2,blury=3,strength=1.5,quality=2,inner,knockout)"
        " filter=dropshadow(color=#ff000080,blurx=5,blury=6,angle=90,distance=5,strength=0.5,quality=3,knockout)\n"));
    DisplayNode* box = nullptr;
    p.enter([&] {
        box = p.root()->node->childNamed("box");
        ASSERT_NE(box, nullptr);
        ASSERT_NE(box->extras().filters, nullptr);
        ASSERT_EQ(box->extras().filters->size(), 1u);
        const FilterRecord& blur = box->extras().filters->front();
        EXPECT_EQ(blur.kind, FilterKind::Blur);
        EXPECT_EQ(blur.values[0], 8);
        EXPECT_EQ(blur.values[1], 8);
        EXPECT_EQ(blur.values[2], 1);
    });
    std::vector<uint32_t> ours = paintStage(p);
    p.enter([&] {
        ASSERT_NE(box->bitmapCache, nullptr);
        EXPECT_EQ(box->bitmapCache->width, 28);
    });
    auto at = [&](int x, int y) { return ours[size_t(y) * kPaintWidth + size_t(x)] & 0xff; };
    EXPECT_LT(at(38, 50), 0xf0u);
    EXPECT_GT(at(41, 50), 0x10u);
    EXPECT_EQ(at(30, 50), 0xffu);
    p.advance(1);
    p.enter([&] {
        const FilterList& list = *box->extras().filters;
        ASSERT_EQ(list.size(), 2u);
        const FilterRecord& glow = list[0];
        EXPECT_EQ(glow.kind, FilterKind::Glow);
        EXPECT_EQ(glow.values[0], 0x00ff00);
        EXPECT_NEAR(glow.values[1], 128 / 255.0, 1e-12);
        EXPECT_EQ(glow.values[2], 2);
        EXPECT_EQ(glow.values[3], 3);
        EXPECT_EQ(glow.values[4], 1.5);
        EXPECT_EQ(glow.values[5], 2);
        EXPECT_EQ(glow.values[6], 1);  // inner
        EXPECT_EQ(glow.values[7], 1);  // knockout
        const FilterRecord& shadow = list[1];
        EXPECT_EQ(shadow.kind, FilterKind::DropShadow);
        EXPECT_NEAR(shadow.values[0], 5, 1e-4);   // distance
        EXPECT_NEAR(shadow.values[1], 90, 1e-3);  // angle in degrees
        EXPECT_EQ(shadow.values[2], 0xff0000);
        EXPECT_EQ(shadow.values[4], 5);
        EXPECT_EQ(shadow.values[5], 6);
        EXPECT_EQ(shadow.values[6], 0.5);
        EXPECT_EQ(shadow.values[7], 3);
        EXPECT_EQ(shadow.values[8], 0);   // outer
        EXPECT_EQ(shadow.values[9], 1);   // knockout
        EXPECT_EQ(shadow.values[10], 0);  // the object is shown
    });
}

// A drop shadow placed by the movie is painted on the software path: with
// no blur it is the box again in the shadow's colour, moved by the
// distance along the angle and laid under the box, as cairo draws it.
TEST(PaintWalk, APlacedDropShadowIsPaintedUnderTheObject) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10 width=160 height=120\n"
        "shape Box\n fill f solid #000000\n path fill=f \"M 40 40 H 60 V 60 H 40 Z\"\nend\n"
        "frame\n place Box depth=1 name=box "
        "filter=dropshadow(color=#ff0000ff,blurx=1,blury=1,angle=90,distance=6,quality=1)\n"));
    std::vector<uint32_t> ours = paintStage(p);
    expectSamePicture(ours, cairoPicture([](cairo_t* cr) {
                          fillRect(cr, 0xff0000, 40, 46, 20, 20);
                          fillRect(cr, 0x000000, 40, 40, 20, 20);
                      }),
                      "placed drop shadow");
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A text field as a clip layer clips with what it draws (its background and
// border), not with nothing and not with all: what shows of the clipped
// shape is the box the field's border encloses when it is placed on its own.
TEST(PaintWalk, ATextFieldClipLayerClipsWithWhatItDraws) {
    const std::string head = "movie version=10 width=160 height=120\n"
                             "shape Big\n  fill f solid #2040c0\n  path fill=f \"M 0 0 H 140 V 100 H 0 Z\"\nend\n"
                             "edittext Field rect=0,0,60,30 border\n"
                             "frame\n";
    MoviePlayer alone;
    alone.load(test::compileDescription(head + "  place Field depth=1 matrix=1,0,0,1,20,10\n"));
    std::vector<uint32_t> field = paintStage(alone);
    MoviePlayer clipped;
    clipped.load(test::compileDescription(head + "  place Field depth=1 matrix=1,0,0,1,20,10 clip=2\n"
                                                 "  place Big depth=2 matrix=1,0,0,1,10,5\n"));
    std::vector<uint32_t> shown = paintStage(clipped);
    // The field's box: what its border encloses (its background is white,
    // the stage's colour).
    int32_t x0 = kPaintWidth, x1 = -1, y0 = kPaintHeight, y1 = -1;
    for (int32_t y = 0; y < kPaintHeight; ++y)
        for (int32_t x = 0; x < kPaintWidth; ++x)
            if (field[size_t(y) * kPaintWidth + x] != 0xffffffffu) {
                x0 = std::min(x0, x);
                x1 = std::max(x1, x);
                y0 = std::min(y0, y);
                y1 = std::max(y1, y);
            }
    ASSERT_GE(x1 - x0, 59);
    ASSERT_GE(y1 - y0, 29);
    int differ = 0;
    for (int32_t y = 0; y < kPaintHeight; ++y)
        for (int32_t x = 0; x < kPaintWidth; ++x) {
            bool inside = x >= x0 && x <= x1 && y >= y0 && y <= y1;
            // The border's own pixels and the pixel past them: the
            // background under the border reaches a pixel further.
            bool onEdge = std::abs(x - x0) <= 1 || std::abs(x - x1) <= 1 || std::abs(y - y0) <= 1 || std::abs(y - y1) <= 1;
            bool visible = shown[size_t(y) * kPaintWidth + x] != 0xffffffffu;
            differ += inside != visible && !onEdge;
        }
    EXPECT_EQ(differ, 0);
    // Inside the box the shape's colour shows.
    EXPECT_EQ(shown[size_t(25) * kPaintWidth + 50], 0xff2040c0u);
    EXPECT_EQ(shown[size_t(80) * kPaintWidth + 120], 0xffffffffu);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// Legacy content colours the focus highlight or switches it off, once the
// host's configuration lets it.
TEST(PaintWalk, LegacyContentColoursOrHidesTheFocusHighlight) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=8 width=160 height=120\n"
                                    "shape Box\n  fill f solid #2040c0\n  path fill=f \"M 0 0 H 60 V 40 H 0 Z\"\nend\n"
                                    "frame\n  place Box depth=1 matrix=1,0,0,1,20,30\n"));
    auto setHighlight = [&](std::vector<Raz1Value> argv) {
        p.enter([&] {
            Raz1Value f;
            p.player->raz1()->makeNativeFunction(1021, 1, Raz1PlayerState::NativeFunctionKind::Plain, &f);
            EXPECT_TRUE(p.player->raz1()
                            ->callMethod(f.object(), Raz1Value::undefined(), int32_t(argv.size()), argv.data())
                            .isUndefined());
        });
    };
    p.enter([&] {
        DisplayNode* box = p.root()->node->childAtDepth(1);
        ASSERT_NE(box, nullptr);
        p.player->displayList()->setFocus(box, {20 * 20, 80 * 20, 30 * 20, 70 * 20});
    });
    auto framed = [](uint32_t rgb) {
        return cairoPicture([rgb](cairo_t* cr) {
            fillRect(cr, 0x2040c0, 20, 30, 60, 40);
            setRgb(cr, rgb);
            cairo_set_line_width(cr, 3);
            rectangle(cr, 21.5, 31.5, 57, 37);
            cairo_stroke(cr);
        });
    };
    std::vector<uint32_t> plain = cairoPicture([](cairo_t* cr) {
        fillRect(cr, 0x2040c0, 20, 30, 60, 40);
    });
    // Not allowed by the configuration: nothing changes.
    setHighlight({Raz1Value::fromBool(false)});
    expectSamePicture(paintStage(p), framed(0xffff00), "not settable");

    p.enter([&] { p.player->displaySwitches().setFocusHighlightSettable(true); });
    // The colour's own alpha byte is dropped: the highlight is opaque.
    setHighlight({Raz1Value::fromBool(true), Raz1Value::fromDouble(p.player, double(0x7f00c060))});
    expectSamePicture(paintStage(p), framed(0x00c060), "coloured");
    // Without a colour it is red.
    setHighlight({Raz1Value::fromBool(true)});
    expectSamePicture(paintStage(p), framed(0xff0000), "red");
    // Off hides it; no arguments at all changes nothing.
    setHighlight({Raz1Value::fromBool(false), Raz1Value::fromDouble(p.player, double(0x00c060))});
    expectSamePicture(paintStage(p), plain, "off");
    setHighlight({});
    expectSamePicture(paintStage(p), plain, "still off");
    setHighlight({Raz1Value::fromBool(true), Raz1Value::fromDouble(p.player, double(0x0000ff))});
    expectSamePicture(paintStage(p), framed(0x0000ff), "on again");
}

}  // namespace
}  // namespace tuvo
