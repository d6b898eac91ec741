// The drawing-API recorder: its command buffer and growth, the operand
// rules of fills and line styles, the bounds of lines, quadratic and cubic
// curves (against cairo's path extents of the same curves), the older
// content's bounds rule, copies and clears; and the cubic geometry the
// replays share.
#include <cairo.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "player/base/geom/CubicGeometry.h"
#include "player/display/DisplayNode.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/NodeBounds.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/render/raster/GradientRamp.h"

namespace tuvo {
namespace {

using test::MoviePlayer;

// Records drawings through the recorder of a display node and checks the stored commands, their
// operands and the bounds derived from them. The tests work inside MoviePlayer::enter, take a node
// from this helper, call drawing methods on its recorder and then walk the commands with first and
// next or ask for bounds. Curve bounds are held against cairo's extents of the same path. The last
// test leaves the recorder aside and checks the cubic helpers alone. Recorder coordinates are
// twips, twenty to the pixel, while line widths and drawPath data are given in pixels.
DisplayNode* drawingNode(MoviePlayer& p) {
    // The node lives on the player's collector, so the tests never delete it.
    auto* n = new (p.player->collector(), AllocWithPointers) DisplayNode();
    n->flags |= DisplayNode::kVisible | DisplayNode::kNoParent;
    return n;
}

TEST(GraphicsRecorder, CommandsGrowTheBufferByHalves) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* n = drawingNode(p);
        GraphicsRecorder& g = n->ensureGraphics();
        for (int i = 0; i < 93; ++i)
            g.lineTo(n, i * 20, 0);
        // A line command takes three words: a header, x and y. 93 of them fill 279 of 280 words,
        // so the buffer has not had to grow yet.
        EXPECT_EQ(g.capacityWords(), 280u);
        g.lineTo(n, 0, 0);
        // The 94th line needs word 282, and the capacity rises by half, 280 + 140 = 420.
        EXPECT_EQ(g.capacityWords(), 420u);
        EXPECT_EQ(g.commandCount(), 94u);
        // The commands read back in order after the move to the new buffer.
        int i = 0;
        // The walk starts from a fresh first(), since growing moved the commands and a pointer
        // taken earlier would refer to the old buffer.
        for (const uint8_t* c = g.first(); c; c = g.next(c), ++i) {
            // A failed ASSERT returns from the lambda only; code after enter would still run.
            ASSERT_EQ(GraphicsRecorder::kindOf(c), kGraphicsLineTo);
            EXPECT_EQ(GraphicsRecorder::int32At(c, 4), i < 93 ? i * 20 : 0);
        }
        // Without this count a walk that stopped early would pass unnoticed.
        EXPECT_EQ(i, 94);
    });
}

// A drawing read for painting gives back its spare words; drawing on
// after that grows from the fitted buffer and keeps every command, and an
// emptied recorder keeps no buffer.
TEST(GraphicsRecorder, APaintedDrawingKeepsOnlyItsWordsAndDrawsOn) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* n = drawingNode(p);
        GraphicsRecorder& g = n->ensureGraphics();
        g.beginFill(n, 0x336699, 100);
        for (int i = 0; i < 4; ++i)
            g.lineTo(n, i * 20, i * 40);
        g.trimToCommands();
        // Three words for the solid fill and three for each of the four lines, 15 in all, with no
        // slack left.
        EXPECT_EQ(g.capacityWords(), 3u + 4u * 3u);
        // These lines start on a full buffer of 15 words, so the very next command has to grow it.
        for (int i = 4; i < 200; ++i)
            g.lineTo(n, i * 20, i * 40);
        g.endFill(n);
        int i = 0;
        for (const uint8_t* c = g.first(); c; c = g.next(c), ++i) {
            // Command 0 is the fill, 1 to 200 are the lines and 201 is the end of the fill; line i
            // was therefore drawn with the value i - 1.
            if (i == 0) {
                EXPECT_EQ(GraphicsRecorder::kindOf(c), kGraphicsSolidFill);
            } else if (i <= 200) {
                ASSERT_EQ(GraphicsRecorder::kindOf(c), kGraphicsLineTo) << i;
                EXPECT_EQ(GraphicsRecorder::int32At(c, 4), (i - 1) * 20);
                EXPECT_EQ(GraphicsRecorder::int32At(c, 8), (i - 1) * 40);
            } else {
                EXPECT_EQ(GraphicsRecorder::kindOf(c), kGraphicsEndFill);
            }
        }
        EXPECT_EQ(i, 202);
        g.clear(n);
        // clear comes first: trimming fits the buffer to the commands present, and with none left
        // it drops to zero words. The next line then starts again at the usual first capacity.
        g.trimToCommands();
        EXPECT_EQ(g.capacityWords(), 0u);
        g.lineTo(n, 20, 20);
        EXPECT_EQ(g.capacityWords(), GraphicsRecorder::kFirstCapacityWords);
    });
}

TEST(GraphicsRecorder, FillAndLineStyleOperands) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* n = drawingNode(p);
        GraphicsRecorder& g = n->ensureGraphics();
        g.beginFill(n, 0xffffffffu, 50);
        // The colour loses its top byte, 0x12345678 becoming 0x345678, but only the all-ones value
        // above sets the ignore mark.
        g.beginFill(n, 0x12345678u, 150);
        const uint8_t* c = g.first();
        EXPECT_EQ(c[4], 1);  // a fill the replay ignores
        EXPECT_EQ(static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8)), 0xffffffu);
        EXPECT_EQ(GraphicsRecorder::int16At(c, 6), 50 * 255);
        c = g.next(c);
        EXPECT_EQ(c[4], 0);
        EXPECT_EQ(static_cast<uint32_t>(GraphicsRecorder::int32At(c, 8)), 0x345678u);
        // Alpha is stored as percent times 255. The clamp also keeps it within 16 signed bits: 100
        // gives 25500, while 150 would give 38250, above 32767.
        EXPECT_EQ(GraphicsRecorder::int16At(c, 6), 25500);  // alpha clamped to 100

        // One line style and what must be stored for it: the width in twips, the miter limit in
        // 8.8 fixed point and the mark for no line. A thickness of 2.5 gives 50 twips; a limit of
        // 1 gives 256. A thickness that is not a number sets the mark, but a negative one is just
        // width 0.
        struct Case {
            double thickness;
            uint16_t flags;
            double miter;
            int16_t width;
            uint16_t storedMiter;
            uint8_t noLine;
        };
        const Case cases[] = {
            {300, 0, 3, 5100, 0, 0},                  // clamped to 255 pixels, round joins keep no miter
            {-4, 0, 3, 0, 0, 0},
            {2.5, kLineJoinMiter, 0.5, 50, 256, 0},   // the miter limit is at least 1
            {1, kLineJoinMiter, 1e9, 20, 0xffff, 0},  // and at most 0xffff in 8.8
            {1, kLineJoinMiter, std::nan(""), 20, 256, 0},
            {std::nan(""), 0, 3, 0, 0, 1},
        };
        for (const Case& k : cases) {
            // Emptying the recorder makes each style the first command, which is the one read
            // below.
            g.clear(n);
            g.lineStyle(n, k.thickness, 0xff0000, k.flags, k.miter, 100);
            const uint8_t* s = g.first();
            ASSERT_EQ(GraphicsRecorder::kindOf(s), kGraphicsLineStyle);
            EXPECT_EQ(GraphicsRecorder::int16At(s, 8), k.width) << k.thickness;
            EXPECT_EQ(static_cast<uint16_t>(GraphicsRecorder::int16At(s, 4)), k.storedMiter) << k.miter;
            EXPECT_EQ(s[2], k.noLine) << k.thickness;
        }
        // Miter joins may reach beyond the usual growth: the bounds are
        // marked for a recomputation.
        g.clear(n);
        EXPECT_FALSE(g.boundsStale());
        g.lineStyle(n, 4, 0, kLineJoinMiter, 10, 100);
        // There is no moveTo, so the line starts at the pen's origin. The path spans 0 to 100 on
        // both axes, and a reach of 440 makes that -440 to 540.
        g.lineTo(n, 100, 100);
        EXPECT_EQ(g.maxMiterLimit(), 2560);
        EXPECT_TRUE(g.boundsStale());
        // (2560 + 256) * 80 / 512 = 440: the miter reach beats half the width.
        EXPECT_EQ(g.strokedBounds(), (SRECT{-440, 540, -440, 540}));
    });
}

TEST(GraphicsRecorder, GradientRecordsAreCheckedAndCopied) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* n = drawingNode(p);
        GraphicsRecorder& g = n->ensureGraphics();
        const uint32_t ratios[] = {0, 128, 255};
        const uint32_t badRatios[] = {0, 256, 255};
        const double alphas[] = {100, 50, 0};
        const uint32_t colours[] = {0xff0000, 0x00ff00, 0x0000ff};
        SMATRIX m{0x10000, 0, 0, 0x10000, 100, 200, kMatrixFixed};
        g.beginGradientFill(n, GradientShapeKind::Linear, 3, badRatios, alphas, colours, m, 0, FillTarget::Fill);
        // Zero is a valid ratio, so these 17 stops can only be refused for their number.
        uint32_t many[17] = {};
        double manyAlphas[17] = {};
        g.beginGradientFill(n, GradientShapeKind::Linear, 17, many, manyAlphas, many, m, 0, FillTarget::Fill);
        // A refused gradient records nothing at all; neither the ratio of 256 nor the 17 stops
        // leave a partial command.
        EXPECT_EQ(g.commandCount(), 0u);
        g.beginGradientFill(n, GradientShapeKind::Radial, 3, ratios, alphas, colours, m,
                            kGradientSpreadReflect | (0x1ff & -128), FillTarget::Line);
        ASSERT_EQ(g.commandCount(), 1u);
        std::unique_ptr<GraphicsRecorder> copy(g.clone(n));
        // Clearing the source before reading the copy shows that the copy's matrix and gradient
        // record do not depend on the source's storage.
        g.clear(n);
        const uint8_t* c = copy->first();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c[5], 1);
        EXPECT_EQ(GraphicsRecorder::int16At(c, 6), 0);
        auto* record = static_cast<const GradientRecord*>(GraphicsRecorder::pointerAt(c, 16));
        EXPECT_EQ(record->count, 3);
        EXPECT_EQ(record->ratios[1], 128);
        // Colours are stored with alpha in the top byte, from percent and rounded down: 100 gives
        // 0xff, 50 gives 127.5 and so 0x7f, 0 gives 0.
        EXPECT_EQ(record->colors[0], 0xffff0000u);
        EXPECT_EQ(record->colors[1], 0x7f00ff00u);
        EXPECT_EQ(record->colors[2], 0x000000ffu);
        EXPECT_EQ(static_cast<const SMATRIX*>(GraphicsRecorder::pointerAt(c, 8))->tx, 100);
        EXPECT_EQ(GraphicsRecorder::int32At(c, 24), kGradientSpreadReflect | 0x180);
    });
}

// cairo's extents of a path given in twips (a quadratic as the equivalent
// cubic), as integers covering it.
SRECT cairoExtents(const std::function<void(cairo_t*)>& path) {
    // One pixel is enough, as nothing is painted and path extents do not depend on the size of the
    // surface.
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 1, 1);
    cairo_t* cr = cairo_create(s);
    path(cr);
    double x0, y0, x1, y1;
    cairo_path_extents(cr, &x0, &y0, &x1, &y1);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    // SRECT lists both x values before the y values, unlike cairo's corner order. Rounding is to
    // the nearest integer, and the callers allow a difference of 1.
    return {static_cast<int32_t>(std::lround(x0)), static_cast<int32_t>(std::lround(x1)),
            static_cast<int32_t>(std::lround(y0)), static_cast<int32_t>(std::lround(y1))};
}

void expectNear(const SRECT& a, const SRECT& b, int32_t tolerance, const char* what) {
    EXPECT_NEAR(a.xmin, b.xmin, tolerance) << what;
    EXPECT_NEAR(a.xmax, b.xmax, tolerance) << what;
    EXPECT_NEAR(a.ymin, b.ymin, tolerance) << what;
    EXPECT_NEAR(a.ymax, b.ymax, tolerance) << what;
}

TEST(GraphicsRecorder, CurveBoundsMatchCairo) {
    struct Quad {
        int32_t x0, y0, cx, cy, x1, y1;
    };
    // Bounds must follow the curve, not its control point. The second entry has its control at x =
    // -3000 but turns at t = 0.46875, where x is about -1406.
    const Quad quads[] = {
        {0, 0, 1000, 2000, 2000, 0},     // a bump downwards: the curve reaches y = 1000
        {0, 0, -3000, 500, 400, 900},    // bulging left
        {100, 100, 200, 200, 300, 300},  // straight
        {-500, 4000, 7000, -6000, 2000, 3000},
    };
    MoviePlayer p;
    p.enter([&] {
        for (const Quad& q : quads) {
            // A new node for each curve keeps the bounds of the previous one out of the result.
            DisplayNode* n = drawingNode(p);
            GraphicsRecorder& g = n->ensureGraphics();
            g.moveTo(n, q.x0, q.y0);
            g.curveTo(n, q.cx, q.cy, q.x1, q.y1);
            // Each cubic control lies two thirds of the way from an end point to the quadratic
            // control. For the first entry that gives (666.7, 1333.3) and (1333.3, 1333.3), and
            // the curve still peaks at 1000.
            SRECT expected = cairoExtents([&](cairo_t* cr) {
                cairo_move_to(cr, q.x0, q.y0);
                cairo_curve_to(cr, q.x0 + 2.0 / 3 * (q.cx - q.x0), q.y0 + 2.0 / 3 * (q.cy - q.y0),
                               q.x1 + 2.0 / 3 * (q.cx - q.x1), q.y1 + 2.0 / 3 * (q.cy - q.y1), q.x1, q.y1);
            });
            expectNear(g.fillBounds(), expected, 1, "quadratic");
        }
        struct Cubic {
            int32_t v[8];
        };
        const Cubic cubics[] = {
            {{0, 0, 0, 100, 100, 100, 100, 0}},
            {{0, 0, 3000, -2000, -1000, 5000, 2000, 2000}},
            {{500, 500, 400, 600, 700, 300, 800, 900}},
        };
        for (const Cubic& k : cubics) {
            DisplayNode* n = drawingNode(p);
            GraphicsRecorder& g = n->ensureGraphics();
            g.lineStyle(n, 2, 0, 0, 3, 100);  // 40 twips: strokes grow by 20
            g.moveTo(n, k.v[0], k.v[1]);
            g.cubicCurveTo(n, k.v[2], k.v[3], k.v[4], k.v[5], k.v[6], k.v[7]);
            SRECT expected = cairoExtents([&](cairo_t* cr) {
                cairo_move_to(cr, k.v[0], k.v[1]);
                cairo_curve_to(cr, k.v[2], k.v[3], k.v[4], k.v[5], k.v[6], k.v[7]);
            });
            // The fill bounds leave the line width out even though a line style is set; only the
            // stroked bounds below add 20 on each side.
            expectNear(g.fillBounds(), expected, 1, "cubic");
            SRECT stroked = g.strokedBounds();
            expectNear(stroked, {expected.xmin - 20, expected.xmax + 20, expected.ymin - 20, expected.ymax + 20}, 1,
                       "stroked cubic");
        }
    });
}

TEST(GraphicsRecorder, CopiesKeepTheirBitmapsAndPathData) {
    MoviePlayer p;
    p.enter([&] {
        DisplayNode* n = drawingNode(p);
        GraphicsRecorder& g = n->ensureGraphics();
        auto* bitmap = new BitmapDataCore();
        ASSERT_TRUE(bitmap->construct(2, 2, true, 0xff00ff00u));
        // beginBitmapFill takes over this reference and adds none of its own. The count is then 2,
        // the test's and the recorder's; the clone makes it 3, clearing the source 2, and deleting
        // the copy 1, which the test releases itself.
        bitmap->retain();  // the recorder's
        g.beginBitmapFill(n, bitmap, SMATRIX{20 << 16, 0, 0, 20 << 16, 0, 0, kMatrixFixed}, BitmapRepeat::Repeat,
                          BitmapSmoothing::Off, FillTarget::Fill);
        const int32_t commands[] = {kPathMoveTo, kPathLineTo, kPathCurveTo};
        // The commands use up 2, 2 and 4 of these numbers: a move to (1, 2), a line to (3, 4), and
        // a curve with control (5, 6) ending at (7, -8).
        const double data[] = {1, 2, 3, 4, 5, 6, 7, -8};
        g.drawPath(n, commands, 3, data, 8, kWindingEvenOdd);
        const double vertices[] = {0, 0, 10, 0, 0, 10};
        g.drawTriangles(n, vertices, 6, nullptr, 0, nullptr, 0, 0);
        std::unique_ptr<GraphicsRecorder> copy(g.clone(n));
        EXPECT_EQ(bitmap->references(), 3);
        g.clear(n);
        EXPECT_EQ(bitmap->references(), 2);
        EXPECT_EQ(g.pathData()->coordinates.size(), 0u);
        // The copy's commands still read their numbers and bounds.
        EXPECT_EQ(copy->commandCount(), 5u);
        // In twips, the path's end at y = -8 gives -160 and the triangle's corners at 10 give 200.
        EXPECT_EQ(copy->fillBounds(), (SRECT{0, 200, -160, 200}));
        const uint8_t* c = copy->first();
        EXPECT_EQ(GraphicsRecorder::bitmapAt(c), bitmap);
        c = copy->next(copy->next(c));
        ASSERT_EQ(GraphicsRecorder::kindOf(c), kGraphicsPath);
        // The command holds the index of its first coordinate in the shared path data, not a
        // pointer. Index + 7 is the eighth number, -8 * 20 = -160.
        EXPECT_EQ(copy->pathData()->coordinates[size_t(GraphicsRecorder::int32At(c, 12)) + 7], -160.0f);
        copy.reset();
        EXPECT_EQ(bitmap->references(), 1);
        bitmap->release();
    });
}

TEST(GraphicsRecorder, OlderContentGrowsBoundsByTheWholeWidth) {
    MoviePlayer p;
    p.load(test::compileDescription("movie version=7\nframe\n"));
    p.enter([&] {
        DisplayNode* older = p.root()->node;
        // This node stays outside the version 7 movie, so it follows the newer rule while the
        // movie's root follows the older one.
        DisplayNode* newer = drawingNode(p);
        for (DisplayNode* n : {older, newer}) {
            GraphicsRecorder& g = n->ensureGraphics();
            g.lineStyle(n, 2, 0, 0, 3, 100);
            g.moveTo(n, 0, 0);
            g.lineTo(n, 200, 0);
        }
        EXPECT_EQ(newer->graphics()->fillBounds(), (SRECT{0, 200, 0, 0}));
        EXPECT_EQ(newer->graphics()->strokedBounds(), (SRECT{-20, 220, -20, 20}));
        // The width is 40 twips. Older content grows by all 40, and its fill bounds grow too; the
        // newer node grows by half, 20, and in the stroked bounds only.
        EXPECT_EQ(older->graphics()->fillBounds(), (SRECT{-40, 240, -40, 40}));
        EXPECT_EQ(older->graphics()->strokedBounds(), (SRECT{-40, 240, -40, 40}));
        // A drawing is the node's own content.
        EXPECT_EQ(getLocalBounds(newer, StrokeBounds::Include), (SRECT{-20, 220, -20, 20}));
        EXPECT_EQ(getLocalBounds(newer, StrokeBounds::Exclude), (SRECT{0, 200, 0, 0}));
        // The mark is taken off first, so that finding it set afterwards proves clear put it
        // there.
        newer->flags &= ~static_cast<uint32_t>(DisplayNode::kDirty);
        newer->graphics()->clear(newer);
        EXPECT_TRUE(newer->flags & DisplayNode::kDirty);
        EXPECT_TRUE(newer->graphics()->strokedBounds().isEmpty());
        EXPECT_EQ(newer->graphics()->pen(), (SPOINT{0, 0}));
    });
}

TEST(CubicGeometry, BoundsAndQuadraticPieces) {
    CubicCurve arch = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    FloatRect r = cubicBounds(arch);
    // Halfway along, y is 3 * 0.25 * 0.5 * 100 * 2 = 75; the control points at 100 are never
    // reached.
    EXPECT_EQ(r.ymax, 75.0f);
    EXPECT_EQ(r.xmin, 0.0f);
    EXPECT_EQ(r.xmax, 100.0f);
    FloatRect empty;
    // The first point added to an empty rectangle becomes both its minimum and its maximum. Had it
    // started at zeros, xmin would stay 0.
    empty.extend({3, 4});
    EXPECT_EQ(empty.xmin, 3.0f);
    EXPECT_EQ(empty.ymax, 4.0f);

    // A quadratic written as a cubic is one piece, with its own control.
    QuadSplitBuffer one;
    splitCubicToQuads({{0, 0}, {200.0f / 3, 400.0f / 3}, {400.0f / 3, 400.0f / 3}, {200, 0}}, 0, 4, one);
    ASSERT_EQ(one.pieceCount(), 1);
    // The quadratic's control comes back as (3 * p1 - p0) / 2, which is (100, 200) here.
    EXPECT_NEAR(one.pieces[0], 100, 1e-3);
    EXPECT_NEAR(one.pieces[1], 200, 1e-3);

    // A tolerance no piece meets: 32 pieces whose ends lie on the cubic at
    // t = i / 32.
    CubicCurve wild = {{0, 0}, {3000, -2000}, {-1000, 5000}, {2000, 2000}};
    QuadSplitBuffer many;
    splitCubicToQuads(wild, 0, 0, many);
    ASSERT_EQ(many.pieceCount(), 32);
    for (int i = 0; i < 32; ++i) {
        FloatPoint on = cubicPoint(wild, (i + 1) / 32.0f);
        // A piece is four floats, its control and then its end. Its start is not stored: it is the
        // end of the piece before, or the cubic's first point.
        EXPECT_NEAR(many.pieces[4 * i + 2], on.x, 0.05) << i;
        EXPECT_NEAR(many.pieces[4 * i + 3], on.y, 0.05) << i;
    }
    // A device tolerance of 4 units: every later piece follows the first
    // one's depth, and the pieces stay within the tolerance of the cubic at
    // their midpoints.
    QuadSplitBuffer some;
    splitCubicToQuads(wild, 0, 4, some);
    int32_t n = some.pieceCount();
    EXPECT_EQ(n, 1 << some.depth);
    FloatPoint start = wild.p0;
    for (int i = 0; i < n; ++i) {
        FloatPoint c = {some.pieces[4 * i], some.pieces[4 * i + 1]};
        FloatPoint e = {some.pieces[4 * i + 2], some.pieces[4 * i + 3]};
        // A quadratic at t = 0.5 weighs start, control and end by 0.25, 0.5 and 0.25. The pieces
        // cover equal steps of t, so this point is compared with the cubic at (i + 0.5) / n.
        FloatPoint mid = {0.25f * start.x + 0.5f * c.x + 0.25f * e.x, 0.25f * start.y + 0.5f * c.y + 0.25f * e.y};
        FloatPoint on = cubicPoint(wild, (i + 0.5f) / n);
        EXPECT_LT(std::hypot(mid.x - on.x, mid.y - on.y), 8.0) << i;
        start = e;
    }
}

}  // namespace
}  // namespace tuvo
