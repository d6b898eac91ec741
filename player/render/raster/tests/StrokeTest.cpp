// Strokes (widths, joins, caps, miter limits, hairlines) against cairo's
// stroker on the same paths.
#include "player/render/raster/tests/RasterTestSupport.h"

namespace tuvo {
namespace {

using namespace rastertest;

Path zigzag() {
    Path p;
    moveTo(p, 8.5, 40.25);
    lineTo(p, 20.25, 10.5);
    lineTo(p, 34.75, 36.25);
    lineTo(p, 52.5, 12.75);
    return p;
}

Path rightAngle() {
    Path p;
    moveTo(p, 10, 40);
    lineTo(p, 10, 12);
    lineTo(p, 50, 12);
    return p;
}

Path arc() {
    Path p;
    moveTo(p, 8, 38);
    quadTo(p, 30, -6, 56, 36);
    return p;
}

struct JoinStyle {
    uint16_t flags;
    cairo_line_join_t join;
};
struct CapStyle {
    uint16_t flags;
    cairo_line_cap_t cap;
};

TEST(Stroke, WidthsJoinsAndCapsMatchCairo) {
    const int32_t w = 64, h = 48, factor = 4;
    const JoinStyle joins[] = {{strokeJoinFlags(kJoinRound), CAIRO_LINE_JOIN_ROUND},
                               {strokeJoinFlags(kJoinBevel), CAIRO_LINE_JOIN_BEVEL},
                               {strokeJoinFlags(kJoinMiter), CAIRO_LINE_JOIN_MITER}};
    const CapStyle caps[] = {{kStartCapRound | kEndCapRound, CAIRO_LINE_CAP_ROUND},
                             {kStartCapNone | kEndCapNone, CAIRO_LINE_CAP_BUTT},
                             {kStartCapSquare | kEndCapSquare, CAIRO_LINE_CAP_SQUARE}};
    struct PathCase {
        const char* name;
        Path path;
    } paths[] = {{"zigzag", zigzag()}, {"right angle", rightAngle()}, {"arc", arc()}};
    for (const PathCase& pc : paths) {
        for (int32_t width : {8, 22, 40}) {
            for (const JoinStyle& j : joins) {
                for (const CapStyle& c : caps) {
                    Path path = snapToFactor(pc.path, factor);
                    Scene scene(w, h, kRaster32Alpha, factor);
                    // Miter limit 4.0: every corner here keeps its full tip.
                    scene.strokePath(path, scene.solid(0xffffffff), width, j.flags | c.flags, 4 * 256);
                    scene.paint();
                    CairoStroke stroke{width / static_cast<double>(factor), j.join, c.cap, 4.0};
                    std::vector<uint8_t> cairo = cairoCoverage(w, h, path, CAIRO_FILL_RULE_WINDING, &stroke);
                    CoverageReport r = compareCoverage(scene.alphas(), cairo, w, h, edgeTolerance(factor) + 40);
                    SCOPED_TRACE(std::string(pc.name) + " width " + std::to_string(width) + " join " +
                                 std::to_string(j.flags) + " caps " + std::to_string(c.flags) + ": " +
                                 r.firstProblem);
                    EXPECT_EQ(r.interiorMismatches, 0);
                    EXPECT_EQ(r.edgeOverTolerance, 0) << "worst " << r.worstEdge;
                    EXPECT_LE(std::llabs(r.oursTotal - r.cairoTotal), 2 * totalBound(r, factor))
                        << "ours " << r.oursTotal << " cairo " << r.cairoTotal;
                }
            }
        }
    }
}

TEST(Stroke, ClosedPathsJoinAllCorners) {
    const int32_t w = 64, h = 48, factor = 4;
    for (const JoinStyle& j : {JoinStyle{strokeJoinFlags(kJoinRound), CAIRO_LINE_JOIN_ROUND}, JoinStyle{strokeJoinFlags(kJoinMiter), CAIRO_LINE_JOIN_MITER},
                               JoinStyle{strokeJoinFlags(kJoinBevel), CAIRO_LINE_JOIN_BEVEL}}) {
        Path path = snapToFactor(rectanglePath(12.5, 10.25, 50.75, 37.5), factor);
        Scene scene(w, h, kRaster32Alpha, factor);
        scene.strokePath(path, scene.solid(0xffffffff), 24, j.flags, 4 * 256);
        scene.paint();
        Path closed = path;
        closed.pop_back();
        std::vector<uint8_t> cairo;
        {
            cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
            cairo_t* cr = cairo_create(s);
            traceCairoPath(cr, closed);
            cairo_close_path(cr);
            cairo_set_line_width(cr, 6.0);
            cairo_set_line_join(cr, j.join);
            cairo_set_miter_limit(cr, 4.0);
            cairo_stroke(cr);
            cairo_surface_flush(s);
            cairo.resize(static_cast<size_t>(w) * h);
            for (int32_t y = 0; y < h; ++y)
                std::memcpy(cairo.data() + static_cast<size_t>(y) * w,
                            cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s), w);
            cairo_destroy(cr);
            cairo_surface_destroy(s);
        }
        CoverageReport r = compareCoverage(scene.alphas(), cairo, w, h, edgeTolerance(factor) + 40);
        SCOPED_TRACE("join " + std::to_string(j.flags) + ": " + r.firstProblem);
        EXPECT_EQ(r.interiorMismatches, 0);
        EXPECT_EQ(r.edgeOverTolerance, 0) << "worst " << r.worstEdge;
        EXPECT_LE(std::llabs(r.oursTotal - r.cairoTotal), 2 * totalBound(r, factor));
    }
}

// A right angle past its miter limit: the tip is cut by a line across it at
// the limit's distance from the corner. Expected: cairo's bevel-joined
// stroke with the cut corner polygon (computed here) added.
TEST(Stroke, MiterPastItsLimitIsCut) {
    const int32_t w = 64, h = 48, factor = 4;
    Path path = rightAngle();
    Scene scene(w, h, kRaster32Alpha, factor);
    scene.strokePath(path, scene.solid(0xffffffff), 24, strokeJoinFlags(kJoinMiter) | kStartCapNone | kEndCapNone, 256);
    scene.paint();
    // Corner (10, 12), half width 3: the tip (7, 9) lies 3 sqrt 2 from the
    // corner, beyond the limit 1.0 x 3. The cut line x + y = 22 - 3 sqrt 2
    // meets the outer edges x = 7 and y = 9.
    double cut = 22.0 - 3.0 * std::sqrt(2.0);
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
    cairo_t* cr = cairo_create(s);
    traceCairoPath(cr, path);
    cairo_set_line_width(cr, 6.0);
    cairo_set_line_join(cr, CAIRO_LINE_JOIN_BEVEL);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    cairo_stroke(cr);
    cairo_move_to(cr, 7, 12);
    cairo_line_to(cr, 7, cut - 7);
    cairo_line_to(cr, cut - 9, 9);
    cairo_line_to(cr, 10, 9);
    cairo_close_path(cr);
    cairo_fill(cr);
    cairo_surface_flush(s);
    std::vector<uint8_t> expected(static_cast<size_t>(w) * h);
    for (int32_t y = 0; y < h; ++y)
        std::memcpy(expected.data() + static_cast<size_t>(y) * w,
                    cairo_image_surface_get_data(s) + static_cast<size_t>(y) * cairo_image_surface_get_stride(s), w);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    CoverageReport r = compareCoverage(scene.alphas(), expected, w, h, edgeTolerance(factor) + 40);
    SCOPED_TRACE(r.firstProblem);
    EXPECT_EQ(r.interiorMismatches, 0);
    EXPECT_EQ(r.edgeOverTolerance, 0) << "worst " << r.worstEdge;
    EXPECT_LE(std::llabs(r.oursTotal - r.cairoTotal), 2 * totalBound(r, factor));
    // The pixel at the full tip stays empty.
    EXPECT_EQ(scene.alphas()[9 * w + 7] < 64, true);
}

// A zero width becomes the minimum width, one pixel: a hairline, with the
// default round caps.
TEST(Stroke, HairlinesAreOnePixelWide) {
    const int32_t w = 64, h = 48;
    for (int32_t factor : {4, 8, 16}) {
        Path path = snapToFactor(zigzag(), factor);
        Scene scene(w, h, kRaster32Alpha, factor);
        scene.strokePath(path, scene.solid(0xffffffff), 0, strokeJoinFlags(kJoinRound), 0);
        scene.paint();
        CairoStroke stroke{1.0, CAIRO_LINE_JOIN_ROUND, CAIRO_LINE_CAP_ROUND, 4.0};
        std::vector<uint8_t> cairo = cairoCoverage(w, h, path, CAIRO_FILL_RULE_WINDING, &stroke);
        CoverageReport r = compareCoverage(scene.alphas(), cairo, w, h, edgeTolerance(factor) + 48);
        SCOPED_TRACE("factor " + std::to_string(factor) + ": " + r.firstProblem);
        EXPECT_EQ(r.interiorMismatches, 0);
        EXPECT_EQ(r.edgeOverTolerance, 0) << "worst " << r.worstEdge;
        EXPECT_LE(std::llabs(r.oursTotal - r.cairoTotal), 2 * totalBound(r, factor));
    }
}

// Widths of at most 3 sub-pixels take the thin path: the two sides are the
// line offset along its minor axis, so every column of a shallow line holds
// width / factor pixels of coverage, whatever its slope.
TEST(Stroke, ThinStrokesOffsetAlongTheMinorAxis) {
    const int32_t w = 64, h = 32, factor = 2;
    for (int32_t width : {2, 3}) {
        Path line;
        moveTo(line, 4, 6);
        lineTo(line, 60, 24.5);
        Scene scene(w, h, kRaster32Alpha, factor);
        scene.strokePath(line, scene.solid(0xffffffff), width, strokeJoinFlags(kJoinRound), 0);
        scene.paint();
        std::vector<uint8_t> a = scene.alphas();
        for (int32_t x = 8; x < 56; ++x) {
            int32_t column = 0;
            for (int32_t y = 0; y < h; ++y)
                column += a[static_cast<size_t>(y) * w + x];
            EXPECT_NEAR(column, 255 * width / factor, 255 / factor / 2 + 4) << "width " << width << " column " << x;
        }
    }
    // A horizontal thin line equals cairo's line of the same width. Mitred,
    // cairo draws the axis-aligned stroke as exact boxes, not through its
    // 15-row sampling, so the oracle is exact here.
    Path flat;
    moveTo(flat, 4, 10);
    lineTo(flat, 60, 10);
    Scene scene(w, h, kRaster32Alpha, factor);
    scene.strokePath(flat, scene.solid(0xffffffff), 3, kStartCapNone | kEndCapNone, 0);
    scene.paint();
    CairoStroke stroke{1.5, CAIRO_LINE_JOIN_MITER, CAIRO_LINE_CAP_BUTT, 4.0};
    Path cairoLine;
    moveTo(cairoLine, 4, 10.25);
    lineTo(cairoLine, 60, 10.25);
    std::vector<uint8_t> cairo = cairoCoverage(w, h, cairoLine, CAIRO_FILL_RULE_WINDING, &stroke);
    for (int32_t x = 8; x < 56; ++x)
        for (int32_t y = 7; y < 13; ++y)
            EXPECT_NEAR(scene.alphas()[static_cast<size_t>(y) * w + x], cairo[static_cast<size_t>(y) * w + x], 2)
                << x << "," << y;
}

}  // namespace
}  // namespace tuvo
