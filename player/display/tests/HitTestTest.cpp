// Hit testing against cairo: shapes from moviec (DefineShape 1-4, curves,
// holes, the two winding rules, strokes, a morph shape, a clip layer) are
// placed under matrices, and a grid of points is tested both by the player
// and by cairo's in_fill/in_stroke over the same paths under the same
// matrix. Points within a few units of an outline, where rounding may
// decide, are left out. Then the mouse-target search: the interaction
// switches, hit areas, the touch tolerance and the cached answer.
#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/display/OutlineEdgeBuilder.h"
#include "player/movie/tests/MoviePlayerSupport.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// A path of the description language in absolute commands (M L H V Q Z),
// pixels.
struct PathCommand {
    char op;
    double v[4];
};

std::vector<PathCommand> parsePath(const std::string& text) {
    std::vector<PathCommand> out;
    std::istringstream in(text);
    std::string word;
    while (in >> word) {
        PathCommand c{word[0], {0, 0, 0, 0}};
        int n = c.op == 'M' || c.op == 'L' ? 2 : c.op == 'H' || c.op == 'V' ? 1 : c.op == 'Q' ? 4 : 0;
        for (int i = 0; i < n; ++i)
            in >> c.v[i];
        out.push_back(c);
    }
    return out;
}

// Adds the path (pixels) to cairo in twips.
void addPath(cairo_t* cr, const std::vector<PathCommand>& path) {
    double x = 0, y = 0, sx = 0, sy = 0;
    for (const PathCommand& c : path) {
        switch (c.op) {
            case 'M':
                x = sx = c.v[0] * 20;
                y = sy = c.v[1] * 20;
                cairo_move_to(cr, x, y);
                break;
            case 'L':
                x = c.v[0] * 20;
                y = c.v[1] * 20;
                cairo_line_to(cr, x, y);
                break;
            case 'H':
                x = c.v[0] * 20;
                cairo_line_to(cr, x, y);
                break;
            case 'V':
                y = c.v[0] * 20;
                cairo_line_to(cr, x, y);
                break;
            case 'Q': {
                double qx = c.v[0] * 20, qy = c.v[1] * 20, ex = c.v[2] * 20, ey = c.v[3] * 20;
                cairo_curve_to(cr, x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), ex + 2.0 / 3 * (qx - ex),
                               ey + 2.0 / 3 * (qy - ey), ex, ey);
                x = ex;
                y = ey;
                break;
            }
            case 'Z':
                cairo_close_path(cr);
                x = sx;
                y = sy;
                break;
        }
    }
}

enum class Probe { Fill, Stroke };

// One shape of the table: its description lines, the paths cairo draws,
// the rule and the placement.
struct ShapeCase {
    const char* name;
    std::string definition;  // "shape ... end" or "morph ... end"
    std::vector<std::string> paths;
    Probe probe;
    cairo_fill_rule_t rule;
    double strokeWidth;  // pixels
    std::string place;   // modifiers of the place command
};

cairo_matrix_t matrixOf(const SMATRIX& m) {
    cairo_matrix_t cm;
    cairo_matrix_init(&cm, m.getA(), m.getB(), m.getC(), m.getD(), m.tx, m.ty);
    return cm;
}

// Compares the player with cairo over a grid across the node's device
// bounds; returns the number of points compared.
int compareWithCairo(MoviePlayer& p, DisplayNode* node, const ShapeCase& c,
                     const std::vector<std::vector<PathCommand>>& paths, int* inside) {
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    SMATRIX device = nodeToDeviceMatrix(node);
    cairo_matrix_t cm = matrixOf(device);
    cairo_set_matrix(cr, &cm);
    for (const std::vector<PathCommand>& path : paths)
        addPath(cr, path);
    cairo_set_fill_rule(cr, c.rule);
    cairo_set_line_width(cr, c.strokeWidth * 20);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    // The stroke is widened under the shape's matrix; points are given in
    // device units and taken back into the shape's space.
    auto oracle = [&](double x, double y) {
        cairo_device_to_user(cr, &x, &y);
        return c.probe == Probe::Fill ? cairo_in_fill(cr, x, y) : cairo_in_stroke(cr, x, y);
    };
    SRECT b = node->bounds;
    int compared = 0;
    *inside = 0;
    const int steps = 48;
    const double margin = 4;
    for (int i = 0; i <= steps; ++i) {
        for (int j = 0; j <= steps; ++j) {
            double x = b.xmin - 40 + (b.xmax - b.xmin + 80.0) * i / steps;
            double y = b.ymin - 40 + (b.ymax - b.ymin + 80.0) * j / steps;
            int px = static_cast<int>(std::lround(x)), py = static_cast<int>(std::lround(y));
            bool expected = oracle(px, py);
            // Near an outline the answer may go either way.
            if (oracle(px - margin, py) != expected || oracle(px + margin, py) != expected ||
                oracle(px, py - margin) != expected || oracle(px, py + margin) != expected)
                continue;
            bool got = false;
            p.enter([&] { got = findNodeUnderPoint(p.player->displayList(), {px, py}) == node; });
            EXPECT_EQ(got, expected) << c.name << " at " << px << "," << py;
            ++compared;
            *inside += expected;
        }
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return compared;
}

const std::string kBlob = "M 0 0 Q 60 -30 120 0 Q 150 60 120 120 Q 60 150 0 120 Q -30 60 0 0 Z";
const std::string kOuter = "M 0 0 H 100 V 100 H 0 Z";
const std::string kInner = "M 30 30 H 70 V 70 H 30 Z";
const std::string kInnerReversed = "M 30 30 V 70 H 70 V 30 Z";
const std::string kOverlap = "M 50 50 H 150 V 150 H 50 Z";
const std::string kWave = "M 0 0 Q 50 80 100 0 Q 150 -80 200 0 L 200 60";

std::vector<ShapeCase> shapeCases() {
    return {
        {"curves in DefineShape1", "shape S version=1\n fill f solid #ff0000\n path fill=f \"" + kBlob + "\"\nend\n",
         {kBlob}, Probe::Fill, CAIRO_FILL_RULE_EVEN_ODD, 0, "x=40 y=50 rotate=30"},
        {"hole in DefineShape2",
         "shape S version=2\n fill f solid #00ff00\n path fill=f \"" + kOuter + "\"\n path fill=f \"" + kInner +
             "\"\nend\n",
         {kOuter, kInner}, Probe::Fill, CAIRO_FILL_RULE_EVEN_ODD, 0, "x=10 y=10 sx=1.5 sy=0.75"},
        {"non-zero union in DefineShape4",
         "shape S winding=nonzero\n fill f solid #0000ff\n path fill=f \"" + kOuter + "\"\n path fill=f \"" +
             kOverlap + "\"\nend\n",
         {kOuter, kOverlap}, Probe::Fill, CAIRO_FILL_RULE_WINDING, 0, "x=20 y=30 rotate=-20"},
        {"non-zero hole in DefineShape4",
         "shape S winding=nonzero\n fill f solid #0000ff\n path fill=f \"" + kOuter + "\"\n path fill=f \"" +
             kInnerReversed + "\"\nend\n",
         {kOuter, kInnerReversed}, Probe::Fill, CAIRO_FILL_RULE_WINDING, 0, "x=5 y=5 scale=2"},
        {"stroke in DefineShape3",
         "shape S version=3\n line l width=10 color=#000000ff caps=round joins=round\n path line=l \"" + kWave +
             "\"\nend\n",
         {kWave}, Probe::Stroke, CAIRO_FILL_RULE_WINDING, 10, "x=30 y=100 scale=1.5 rotate=15"},
    };
}

TEST(HitTest, ShapesAgreeWithCairo) {
    for (const ShapeCase& c : shapeCases()) {
        SCOPED_TRACE(c.name);
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=800 height=600\n" + c.definition +
                                        "frame\n  place S depth=1 name=s " + c.place + "\n"));
        ASSERT_FALSE(p.player->contentError().isRaised());
        DisplayNode* node = nullptr;
        p.enter([&] {
            node = p.root()->node->childNamed("s");
            p.player->displayList()->calculate();
        });
        ASSERT_NE(node, nullptr);
        int inside = 0;
        std::vector<std::vector<PathCommand>> paths;
        for (const std::string& text : c.paths)
            paths.push_back(parsePath(text));
        int compared = compareWithCairo(p, node, c, paths, &inside);
        EXPECT_GT(compared, 500);
        EXPECT_GT(inside, 50);
        EXPECT_LT(inside, compared - 50);
    }
}

TEST(HitTest, AMorphShapeAtARatioAgreesWithCairo) {
    const std::string from = "M 0 0 H 100 V 100 H 0 Z";
    const std::string to = "M 0 0 Q 100 -40 200 0 V 60 Q 100 100 0 60 Z";
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=800 height=600\n"
                                    "morph S\n fill f solid #ff0000 #0000ff\n from fill=f \"" +
                                    from + "\"\n to \"" + to +
                                    "\"\nend\n"
                                    "frame\n  place S depth=1 name=s x=50 y=50 ratio=16384\n"));
    DisplayNode* node = nullptr;
    p.enter([&] {
        node = p.root()->node->childNamed("s");
        p.player->displayList()->calculate();
    });
    ASSERT_NE(node, nullptr);
    // The path a quarter of the way (16384 / 65536), point by point; the
    // straight start edges are curves with their midpoints as controls.
    std::vector<PathCommand> a = parsePath(from), b = parsePath(to);
    std::vector<PathCommand> mid;
    double px = 0, py = 0, bx = 0, by = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        PathCommand ca = a[i], cb = b[i];
        auto lerp = [](double s, double e) { return s + (e - s) * 0.25; };
        // The start edges in absolute form.
        double ex = ca.op == 'H' ? ca.v[0] : ca.op == 'V' ? px : ca.v[0];
        double ey = ca.op == 'H' ? py : ca.op == 'V' ? ca.v[0] : ca.v[1];
        if (ca.op == 'M' || ca.op == 'Z') {
            mid.push_back(ca.op == 'M' ? PathCommand{'M', {lerp(ca.v[0], cb.v[0]), lerp(ca.v[1], cb.v[1]), 0, 0}}
                                       : PathCommand{'Z', {0, 0, 0, 0}});
            if (ca.op == 'M') {
                px = ca.v[0];
                py = ca.v[1];
                bx = cb.v[0];
                by = cb.v[1];
            }
            continue;
        }
        double qx = (px + ex) / 2, qy = (py + ey) / 2;
        double fx = cb.op == 'Q' ? cb.v[2] : cb.op == 'H' ? cb.v[0] : cb.op == 'V' ? bx : cb.v[0];
        double fy = cb.op == 'Q' ? cb.v[3] : cb.op == 'H' ? by : cb.op == 'V' ? cb.v[0] : cb.v[1];
        double gx = cb.op == 'Q' ? cb.v[0] : (bx + fx) / 2, gy = cb.op == 'Q' ? cb.v[1] : (by + fy) / 2;
        mid.push_back({'Q', {lerp(qx, gx), lerp(qy, gy), lerp(ex, fx), lerp(ey, fy)}});
        px = ex;
        py = ey;
        bx = fx;
        by = fy;
    }
    ShapeCase c{"morph", "", {}, Probe::Fill, CAIRO_FILL_RULE_EVEN_ODD, 0, ""};
    int inside = 0;
    int compared = compareWithCairo(p, node, c, {mid}, &inside);
    EXPECT_GT(compared, 500);
    EXPECT_GT(inside, 50);
}

TEST(HitTest, AClipLayerHidesWhatItClipsOutsideItsOutline) {
    MoviePlayer p;
    p.load(test::compileDescription(
        "movie version=10 width=800 height=600\n"
        "shape Big\n fill f solid #ff0000\n path fill=f \"M 0 0 H 300 V 300 H 0 Z\"\nend\n"
        "shape Disc\n fill f solid #000000\n path fill=f \"M 150 50 Q 250 50 250 150 Q 250 250 150 250 Q 50 250 50 "
        "150 Q 50 50 150 50 Z\"\nend\n"
        "frame\n  place Disc depth=1 name=clip clip=2\n  place Big depth=2 name=big\n  place Big depth=3 name=above "
        "x=400\n"));
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->calculate();
        DisplayNode* big = p.root()->node->childNamed("big");
        DisplayNode* above = p.root()->node->childNamed("above");
        struct Case {
            int x, y;
            DisplayNode* expected;
        } cases[] = {
            {150 * 20, 150 * 20, big},      // inside the disc
            {10 * 20, 10 * 20, nullptr},    // on the square, outside the disc
            {60 * 20, 60 * 20, nullptr},    // inside the disc's box, outside its outline
            {450 * 20, 10 * 20, above},     // not clipped
        };
        for (const Case& c : cases)
            EXPECT_EQ(findNodeUnderPoint(list, {c.x, c.y}), c.expected) << c.x << "," << c.y;
        // The cached bounds are what the calculation pass left.
        SRECT before = big->bounds;
        findNodeUnderPoint(list, {150 * 20, 150 * 20});
        EXPECT_EQ(big->bounds, before);
    });
}

// A line drawn by script is hit where cairo's stroke of the same path with
// the same width, round caps and joins is.
TEST(HitTest, DrawnLinesAgreeWithCairosStroke) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=800 height=600\nframe\n"));
    DisplayNode* node = nullptr;
    p.enter([&] {
        node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        ASSERT_EQ(insertChild(p.player, node, p.root()->node, 0, TreeEvents::Skip), ChildListResult::Done);
        node->matrix = SMATRIX{3 << 15, 0, 0, 3 << 15, 30 * 20, 100 * 20, kMatrixFixed};
        GraphicsRecorder& g = node->ensureGraphics();
        g.lineStyle(node, 10, 0x000000, 0, 3, 100);
        g.moveTo(node, 0, 0);
        g.curveTo(node, 50 * 20, 80 * 20, 100 * 20, 0);
        g.curveTo(node, 150 * 20, -80 * 20, 200 * 20, 0);
        g.lineTo(node, 200 * 20, 60 * 20);
        p.player->displayList()->calculate();
    });
    ShapeCase c{"drawn line", "", {kWave}, Probe::Stroke, CAIRO_FILL_RULE_WINDING, 10, ""};
    int inside = 0;
    int compared = compareWithCairo(p, node, c, {parsePath(kWave)}, &inside);
    EXPECT_GT(compared, 500);
    EXPECT_GT(inside, 50);
}

// Strokes the path already in `cr` (under the node's device matrix) at a
// width of `deviceWidth` pixels however the path is transformed, and
// compares the player's hits with cairo's in_stroke over the pixels of
// `area`, tested at their centres' sub-pixel (`factor` to the pixel).
// Pixels next to the stroke's edge, where rounding may decide, are left
// out. Hits outside `box` (device units) are counted apart.
struct StrokeComparison {
    int compared = 0;
    int hits = 0;
    int hitsOutsideBox = 0;
};

StrokeComparison compareWithDeviceStroke(MoviePlayer& p, DisplayNode* node, cairo_t* cr, double deviceWidth,
                                         int32_t factor, const SRECT& area, const SRECT& box) {
    cairo_identity_matrix(cr);
    cairo_set_line_width(cr, deviceWidth * factor);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
    auto oracle = [&](double x, double y) { return cairo_in_stroke(cr, x * factor, y * factor) != 0; };
    StrokeComparison out;
    for (int py = area.ymin; py <= area.ymax; ++py) {
        for (int px = area.xmin; px <= area.xmax; ++px) {
            bool expected = oracle(px, py);
            if (oracle(px - 1, py) != expected || oracle(px + 1, py) != expected || oracle(px, py - 1) != expected ||
                oracle(px, py + 1) != expected)
                continue;
            bool got = false;
            p.enter([&] { got = findNodeUnderPoint(p.player->displayList(), {px, py}) == node; });
            EXPECT_EQ(got, expected) << px << "," << py;
            ++out.compared;
            out.hits += expected;
            int32_t sx = px * factor, sy = py * factor;
            if (expected && (sx < box.xmin || sx > box.xmax || sy < box.ymin || sy > box.ymax))
                ++out.hitsOutsideBox;
        }
    }
    return out;
}

// A line that keeps its width, under a matrix that shrinks its outline
// tenfold, is still as wide on the device as it was drawn: it is hit where
// cairo's stroke of the same device path at its unscaled width is, also
// far outside the outline's box through the matrix.
TEST(HitTest, ALineThatKeepsItsWidthIsHitWhereItIsPaintedUnderAShrinkingMatrix) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=800 height=600\nframe\n"));
    DisplayNode* node = nullptr;
    SRECT legacyBox;
    // Four device sub-pixels to the pixel: the line's width is kept in
    // pixels, whatever the supersampling.
    constexpr int32_t kFactor = 4;
    p.enter([&] {
        DisplayList* list = p.player->displayList();
        list->aaFactor = kFactor;
        list->stageMatrix = {kFixedOne * kFactor / 20, 0, 0, kFixedOne * kFactor / 20, 0, 0, kMatrixFixed};
        list->setStageSize(800, 600);
        node = new (p.player->collector(), AllocWithPointers) DisplayNode();
        node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
        ASSERT_EQ(insertChild(p.player, node, p.root()->node, 0, TreeEvents::Skip), ChildListResult::Done);
        node->matrix = SMATRIX{kFixedOne / 10, 0, 0, kFixedOne / 10, 100 * 20, 100 * 20, kMatrixFixed};
        GraphicsRecorder& g = node->ensureGraphics();
        g.lineStyle(node, 12, 0x000000, kLineScaleNone, 3, 100);
        g.moveTo(node, 0, 0);
        g.lineTo(node, 600 * 20, 0);
        g.lineTo(node, 600 * 20, 300 * 20);
        list->root->markDirty(DisplayNode::kDirty);
        list->calculate();
        legacyBox = nodeToDeviceMatrix(node).transformRect(getLocalBounds(node, StrokeBounds::Include));
    });
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(surface);
    cairo_matrix_t cm = matrixOf(nodeToDeviceMatrix(node));
    cairo_set_matrix(cr, &cm);
    cairo_move_to(cr, 0, 0);
    cairo_line_to(cr, 600 * 20, 0);
    cairo_line_to(cr, 600 * 20, 300 * 20);
    // The width is taken in device units: the stroke does not scale.
    StrokeComparison r = compareWithDeviceStroke(p, node, cr, 12, kFactor, {85, 175, 85, 145}, legacyBox);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    EXPECT_GT(r.compared, 2000);
    EXPECT_GT(r.hitsOutsideBox, 200);
}

// A movie's line is hit as wide as it is painted under a matrix that
// shrinks the shape tenfold: a DefineShape4 line that keeps its width is
// as wide on the device as it was defined, a line that scales shrinks with
// the shape. Both come out twelve pixels wide here, where cairo's stroke of
// the same device path is.
TEST(HitTest, AMovieLineIsHitAsWideAsItIsPaintedUnderAShrinkingMatrix) {
    struct LineCase {
        const char* name;
        const char* line;
        double deviceWidth;  // pixels
    };
    const LineCase cases[] = {
        {"keeps its width", "width=12 noscale=both", 12},
        {"scales", "width=120 noscale=none", 12},
    };
    const std::string path = "M 0 0 L 600 0 L 600 300";
    constexpr int32_t kFactor = 4;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        MoviePlayer p;
        p.load(test::compileDescription(std::string("movie version=10 width=800 height=600\nshape S version=4\n line l ") +
                                        c.line + " color=#000000 caps=round joins=round\n path line=l \"" + path +
                                        "\"\nend\nframe\n  place S depth=1 name=s x=100 y=100 scale=0.1\n"));
        ASSERT_FALSE(p.player->contentError().isRaised());
        DisplayNode* node = nullptr;
        p.enter([&] {
            DisplayList* list = p.player->displayList();
            list->aaFactor = kFactor;
            list->stageMatrix = {kFixedOne * kFactor / 20, 0, 0, kFixedOne * kFactor / 20, 0, 0, kMatrixFixed};
            list->setStageSize(800, 600);
            node = p.root()->node->childNamed("s");
            list->root->markDirty(DisplayNode::kDirty);
            list->calculate();
        });
        ASSERT_NE(node, nullptr);
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
        cairo_t* cr = cairo_create(surface);
        cairo_matrix_t cm = matrixOf(nodeToDeviceMatrix(node));
        cairo_set_matrix(cr, &cm);
        addPath(cr, parsePath(path));
        StrokeComparison r =
            compareWithDeviceStroke(p, node, cr, c.deviceWidth, kFactor, {85, 175, 85, 145}, SRECT::empty());
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
        EXPECT_GT(r.compared, 2000);
        EXPECT_GT(r.hits, 500);
    }
}

// A path drawn by script is filled by its own winding rule: two squares
// drawn the same way round overlap; the non-zero rule fills the overlap
// and the even-odd rule leaves it out, as cairo's fills of the same path do.
TEST(HitTest, DrawnPathsFillByTheirWindingRule) {
    struct Case {
        const char* name;
        PathWinding winding;
        cairo_fill_rule_t rule;
    } cases[] = {{"drawn non-zero path", kWindingNonZero, CAIRO_FILL_RULE_WINDING},
                 {"drawn even-odd path", kWindingEvenOdd, CAIRO_FILL_RULE_EVEN_ODD}};
    for (const Case& k : cases) {
        MoviePlayer p;
        p.load(test::compileDescription("movie version=10 width=800 height=600\nframe\n"));
        DisplayNode* node = nullptr;
        p.enter([&] {
            node = new (p.player->collector(), AllocWithPointers) DisplayNode();
            node->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
            ASSERT_EQ(insertChild(p.player, node, p.root()->node, 0, TreeEvents::Skip), ChildListResult::Done);
            node->matrix = SMATRIX{3 << 15, 0, 0, 3 << 15, 40 * 20, 30 * 20, kMatrixFixed};
            GraphicsRecorder& g = node->ensureGraphics();
            g.beginFill(node, 0x336699, 100);
            const int32_t commands[] = {kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo,
                                        kPathMoveTo, kPathLineTo, kPathLineTo, kPathLineTo, kPathLineTo};
            const double data[] = {0, 0, 100, 0, 100, 100, 0, 100, 0, 0, 50, 50, 150, 50, 150, 150, 50, 150, 50, 50};
            g.drawPath(node, commands, std::size(commands), data, std::size(data), k.winding);
            g.endFill(node);
            p.player->displayList()->calculate();
        });
        ShapeCase c{k.name, "", {kOuter, kOverlap}, Probe::Fill, k.rule, 0, ""};
        int inside = 0;
        int compared = compareWithCairo(p, node, c, {parsePath(kOuter), parsePath(kOverlap)}, &inside);
        EXPECT_GT(compared, 500) << k.name;
        EXPECT_GT(inside, 100) << k.name;
    }
}

// A scroll rectangle's view bounds what can be hit, and what it shows is
// hit where it is shown (moved by the rectangle's origin).
TEST(HitTest, AScrollRectangleBoundsTheHitsOfWhatItShows) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=10 width=800 height=600\n"
                                    "shape Box\n fill f solid #ff0000\n path fill=f \"M 0 0 H 100 V 100 H 0 Z\"\nend\n"
                                    "sprite Holder\n  frame\n    place Box depth=1 name=box\nend\n"
                                    "frame\n  place Holder depth=1 name=h x=100 y=100\n"));
    p.enter([&] {
        DisplayNode* holder = p.root()->node->childNamed("h");
        ASSERT_NE(holder, nullptr);
        DisplayNode* box = holder->childNamed("box");
        ASSERT_NE(box, nullptr);
        // The view: 40 x 40 of the content from (50, 50), shown at the
        // holder's origin.
        DisplayNodeExtras& extras = holder->ensureOwnExtras();
        extras.appearanceFlags |= DisplayNodeExtras::kScrollRect;
        int32_t view[4] = {50 * 20, 50 * 20, 40 * 20, 40 * 20};
        std::copy(view, view + 4, extras.scrollRect);
        holder->markDirty(DisplayNode::kDirty);
        DisplayList* list = p.player->displayList();
        list->calculate();
        struct Case {
            int x, y;
            DisplayNode* expected;
        } cases[] = {
            {110 * 20, 110 * 20, box},    // inside the view, on the box
            {138 * 20, 138 * 20, box},    // the view's far corner
            {145 * 20, 110 * 20, nullptr},  // past the view, where the unclipped box would lie
            {160 * 20, 160 * 20, nullptr},  // the box's place without the scroll
        };
        for (const Case& k : cases)
            EXPECT_EQ(findNodeUnderPoint(list, {k.x, k.y}), k.expected) << k.x / 20 << "," << k.y / 20;
    });
}

TEST(OutlineEdgeBuilder, PiecesAreMonotonicAndShort) {
    struct Case {
        OutlineCurve curve;
        int version;
    } cases[] = {
        {{0, 0, 0, 300, 0, 0, false}, 10},          // control far below both ends
        {{0, 0, 1000, -500, 2000, 3000, false}, 10},  // long and bent
        {{0, 100, 0, 50, 0, 0, true}, 10},           // upwards line
        {{-5000, 7000, 9000, -8000, 3000, 6000, false}, 13},
        {{0, 0, 150, 5, 300, 10, false}, 8},         // wide and flat
    };
    for (const Case& c : cases) {
        OutlineEdgeList edges;
        OutlineEdgeBuilder builder(edges, c.version);
        builder.fill0 = 1;
        builder.addCurve(c.curve);
        ASSERT_GT(edges.size(), 0u);
        for (const OutlineEdge* e = edges.first(); e; e = e->next) {
            EXPECT_LT(e->y1, e->y2);
            EXPECT_GE(e->cy, e->y1);
            EXPECT_LE(e->cy, e->y2);
            if (!c.curve.straight) {
                EXPECT_LE(e->y2 - e->y1, 256);
                EXPECT_LE(std::abs(e->x2 - e->x1), 256);
            }
        }
    }
    // A line from (0, 100) to (0, 0): one edge, turned round.
    OutlineEdgeList edges;
    OutlineEdgeBuilder builder(edges, 10);
    builder.addCurve({0, 100, 0, 50, 0, 0, true});
    ASSERT_EQ(edges.size(), 1u);
    EXPECT_EQ(edges.first()->y1, 0);
    EXPECT_EQ(edges.first()->y2, 100);
    EXPECT_EQ(edges.first()->direction, -1);
    // A horizontal line adds nothing.
    builder.addCurve({0, 5, 50, 5, 100, 5, true});
    EXPECT_EQ(edges.size(), 1u);
    // SWF 7 keeps a wide flat curve whole; SWF 8 splits it.
    OutlineEdgeList seven, eight;
    OutlineEdgeBuilder b7(seven, 7), b8(eight, 8);
    b7.addCurve({0, 0, 150, 5, 300, 10, false});
    b8.addCurve({0, 0, 150, 5, 300, 10, false});
    EXPECT_EQ(seven.size(), 1u);
    EXPECT_GT(eight.size(), 1u);
    // Below SWF 13 a line wholly left of the range becomes a vertical line
    // at its edge.
    OutlineEdgeList left;
    OutlineEdgeBuilder bl(left, 12);
    bl.addCurve({-40000, 0, -39000, 50, -38000, 100, true});
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.first()->x1, -32640);
    EXPECT_EQ(left.first()->x2, -32640);
    // A curve that cannot be split small enough within 16 levels loses only
    // the deepest pieces, and says so.
    uint64_t droppedBefore = OutlineEdgeBuilder::droppedPieces();
    OutlineEdgeList huge;
    OutlineEdgeBuilder bh(huge, 13);
    bh.addCurve({0, 0, 1, 1 << 29, 2, 1 << 30, false});
    EXPECT_GT(OutlineEdgeBuilder::droppedPieces(), droppedBefore);
}

// A sprite of the stage with one 10 x 10 pixel square, interactive; the
// stage maps twips to pixels.
struct TouchStage {
    MoviePlayer p;
    DisplayNode* sprite = nullptr;
    DisplayNode* box = nullptr;

    explicit TouchStage(const char* extra = "") {
        p.load(test::compileDescription(std::string("movie version=10 width=800 height=600\n"
                                                    "shape Square\n fill f solid #ff0000\n path fill=f \"M 0 0 H 10 V "
                                                    "10 H 0 Z\"\nend\n"
                                                    "sprite Button\n  frame\n    place Square depth=1 name=box\nend\n"
                                                    "frame\n  place Button depth=1 name=target x=200 y=200\n") +
                                        extra));
        p.enter([&] {
            DisplayList* list = p.player->displayList();
            list->stageMatrix = {kFixedOne / 20, 0, 0, kFixedOne / 20, 0, 0, kMatrixFixed};
            list->setStageSize(800, 600);
            sprite = p.root()->node->childNamed("target");
            box = sprite->childNamed("box");
            sprite->interactive = true;
            p.stage()->markDirty(DisplayNode::kDirty);
            list->calculate();
        });
    }
    DisplayNode* at(int x, int y) {
        DisplayNode* out = nullptr;
        p.enter([&] { out = findMouseTarget(p.player->displayList(), {x, y}); });
        return out;
    }
};

TEST(MouseTarget, TheTouchTolerancePicksTheNearestObjectWithin40Pixels) {
    TouchStage s;
    EXPECT_EQ(s.at(205, 205), s.sprite);  // on the square
    EXPECT_EQ(s.at(170, 200), s.sprite);  // 30 pixels left of the corner
    EXPECT_EQ(s.at(150, 200), nullptr);   // 50 pixels left
    EXPECT_EQ(s.at(205, 235), s.sprite);  // 25 below the bottom edge
    EXPECT_EQ(s.at(900, 200), nullptr);   // outside the stage
}

TEST(MouseTarget, InteractionSwitchesAndHitAreas) {
    TouchStage s("  place Square depth=2 name=far x=600 y=500\n");
    // The sprite with mouseChildren false is the target for its children's
    // content; with mouseEnabled false it is no target at all.
    s.p.enter([&] {
        s.sprite->mouseChildren = false;
        s.p.player->displayList()->clearInputNode();
    });
    EXPECT_EQ(s.at(205, 205), s.sprite);
    s.p.enter([&] {
        s.sprite->mouseEnabled = false;
        s.p.player->displayList()->clearInputNode();
    });
    EXPECT_EQ(s.at(205, 205), nullptr);
    // A stage without mouseChildren yields no target.
    s.p.enter([&] {
        s.sprite->mouseEnabled = true;
        s.sprite->mouseChildren = true;
        s.p.player->displayList()->mouseChildren = false;
        s.p.player->displayList()->clearInputNode();
    });
    EXPECT_EQ(s.at(205, 205), nullptr);
    // A hit area elsewhere (and invisible): only its content hits.
    s.p.enter([&] {
        DisplayList* list = s.p.player->displayList();
        list->mouseChildren = true;
        DisplayNode* far = s.p.root()->node->childNamed("far");
        far->flags &= ~static_cast<uint32_t>(DisplayNode::kVisible);
        s.sprite->hitArea.set(s.sprite, far);
        far->markDirty(DisplayNode::kDirty);
        list->calculate();
    });
    EXPECT_EQ(s.at(205, 205), nullptr);
    EXPECT_EQ(s.at(605, 505), s.sprite);
}

TEST(MouseTarget, ARepeatedQueryComesFromTheCacheUntilTheTreeChanges) {
    TouchStage s;
    EXPECT_EQ(s.at(205, 205), s.sprite);
    s.p.enter([&] {
        // Moved without being marked: the cached answer stands.
        s.sprite->matrix.tx = 400 * 20;
        EXPECT_TRUE(s.p.player->displayList()->inputNodeValid);
    });
    EXPECT_EQ(s.at(205, 205), s.sprite);
    s.p.enter([&] { s.sprite->markDirty(DisplayNode::kDirty); });
    EXPECT_EQ(s.at(205, 205), nullptr);
    // A search made before the calculation pass is not cached.
    EXPECT_FALSE(s.p.player->displayList()->inputNodeValid);
    s.p.enter([&] { s.p.player->displayList()->calculate(); });
    EXPECT_EQ(s.at(405, 205), s.sprite);
    EXPECT_TRUE(s.p.player->displayList()->inputNodeValid);
}

TEST(MouseTarget, RemovalDuringAWalkOfTheTreeIsSafe) {
    TouchStage s("  place Button depth=2 name=second x=400 y=200\n  place Button depth=3 name=third x=500 y=200\n");
    s.p.enter([&] {
        DisplayNode* root = s.p.root()->node;
        std::vector<std::string> seen;
        for (DisplayNode* c = root->firstChild; c;) {
            DisplayNode* next = c->nextSibling;
            seen.push_back(c->name);
            removeDisplayObject(s.p.player, c, TreeEvents::Skip);
            c = next;
        }
        EXPECT_EQ(seen, (std::vector<std::string>{"target", "second", "third"}));
        EXPECT_EQ(root->firstChild, nullptr);
        EXPECT_EQ(root->childAtIndex(0), nullptr);
    });
    EXPECT_EQ(s.at(205, 205), nullptr);
}

}  // namespace
}  // namespace tuvo
