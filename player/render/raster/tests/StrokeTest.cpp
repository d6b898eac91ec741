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
    const JoinStyle joins[] = {{kJoinRound, CAIRO_LINE_JOIN_ROUND},
                               {kJoinBevel, CAIRO_LINE_JOIN_BEVEL},
                               {kJoinMiter, CAIRO_LINE_JOIN_MITER}};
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
    for (const JoinStyle& j : {JoinStyle{kJoinRound, CAIRO_LINE_JOIN_ROUND}, JoinStyle{kJoinMiter, CAIRO_LINE_JOIN_MITER},
                               JoinStyle{kJoinBevel, CAIRO_LINE_JOIN_BEVEL}}) {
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

}  // namespace
}  // namespace tuvo
