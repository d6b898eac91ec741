// The fill sweep and the chain triangulation, without GL: outlines in twips
// go through the mesh builder, are flattened and triangulated, and the
// triangles are measured against cairo's fill of the same outline by the
// same rule. Two checks: the union of the triangles covers what cairo
// covers (pixel by pixel, within the flattening's tolerance), and the sum
// of the triangles' areas equals that covered area (so no two triangles
// overlap).
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "player/render/gpu/MeshBuilder.h"
#include "player/render/gpu/MeshEdgeGeometry.h"
#include "player/render/gpu/TrapezoidSweep.h"
#include "player/render/gpu/VectorMesh.h"

namespace tuvo {
// Named so that its helpers stay apart from the other tests of a unity batch.
namespace fill_tessellation {
namespace {

// One step of an outline: a line to (x, y), or a quadratic curve through
// the control (cx, cy) when `curve` is set.
struct Step {
    int32_t x, y;
    bool curve = false;
    int32_t cx = 0, cy = 0;
};
using Contour = std::vector<Step>;  // the first step is the move
using Outline = std::vector<Contour>;

enum class Rule : uint8_t { EvenOdd, NonZero };

constexpr int32_t kSize = 160;        // pixels of the measured square
constexpr double kPixel = 20.0;       // twips per pixel
constexpr float kTolerance = 1.0f;    // flattening, squared twips

std::unique_ptr<VectorMesh> meshOf(const Outline& outline, Rule rule) {
    MeshBuilder builder;
    builder.begin(1, 0);
    builder.setFill1(1, rule == Rule::EvenOdd ? MeshBuilder::EvenOdd::Yes : MeshBuilder::EvenOdd::No);
    for (const Contour& c : outline) {
        builder.moveTo(c[0].x, c[0].y);
        for (size_t i = 1; i < c.size(); ++i) {
            if (c[i].curve)
                builder.curveTo(c[i].cx, c[i].cy, c[i].x, c[i].y);
            else
                builder.lineTo(c[i].x, c[i].y);
        }
        builder.lineTo(c[0].x, c[0].y);
    }
    return std::unique_ptr<VectorMesh>(builder.finish());
}

struct Coverage {
    Coverage() : surface(cairo_image_surface_create(CAIRO_FORMAT_A8, kSize, kSize)) {}
    ~Coverage() { cairo_surface_destroy(surface); }
    int at(int x, int y) const {
        return cairo_image_surface_get_data(surface)[y * cairo_image_surface_get_stride(surface) + x];
    }
    double area() const {
        double sum = 0;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                sum += at(x, y) / 255.0;
        return sum;
    }
    cairo_surface_t* surface;
};

// Cairo's fill of the outline itself.
void fillOutline(Coverage& out, const Outline& outline, Rule rule, double shift = 0) {
    cairo_t* cr = cairo_create(out.surface);
    cairo_translate(cr, shift, shift);
    cairo_scale(cr, 1 / kPixel, 1 / kPixel);
    for (const Contour& c : outline) {
        cairo_move_to(cr, c[0].x, c[0].y);
        double px = c[0].x, py = c[0].y;
        for (size_t i = 1; i <= c.size(); ++i) {
            const Step& s = i < c.size() ? c[i] : Step{c[0].x, c[0].y};
            if (s.curve)
                cairo_curve_to(cr, px + 2.0 * (s.cx - px) / 3, py + 2.0 * (s.cy - py) / 3,
                               s.x + 2.0 * (s.cx - s.x) / 3, s.y + 2.0 * (s.cy - s.y) / 3, s.x, s.y);
            else
                cairo_line_to(cr, s.x, s.y);
            px = s.x, py = s.y;
        }
        cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, rule == Rule::EvenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out.surface);
}

struct Triangles {
    std::vector<double> xy;  // six per triangle, twips
    double areaSum = 0;      // of their absolute areas, square pixels
};

Triangles trianglesOf(const FillRegion& region) {
    Triangles t;
    for (const MeshChunk& c : region.triangles.chunks())
        for (size_t i = 0; i + 2 < c.indices.size(); i += 3) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_LT(c.indices[i + k], c.vertexCount());
                if (c.indices[i + k] >= c.vertexCount())
                    return t;
            }
            double p[6];
            for (int k = 0; k < 3; ++k) {
                p[2 * k] = c.positions[2 * c.indices[i + k]];
                p[2 * k + 1] = c.positions[2 * c.indices[i + k] + 1];
            }
            double cross = (p[2] - p[0]) * (p[5] - p[1]) - (p[3] - p[1]) * (p[4] - p[0]);
            EXPECT_TRUE(std::isfinite(cross)) << p[0] << "," << p[1] << " " << p[2] << "," << p[3] << " " << p[4] << ","
                                              << p[5];
            t.areaSum += std::fabs(cross) / 2 / (kPixel * kPixel);
            t.xy.insert(t.xy.end(), p, p + 6);
        }
    return t;
}

// The union of the triangles, each turned the same way and filled by the
// winding rule.
void fillUnion(Coverage& out, const Triangles& t, double shift = 0) {
    cairo_t* cr = cairo_create(out.surface);
    cairo_translate(cr, shift, shift);
    cairo_scale(cr, 1 / kPixel, 1 / kPixel);
    for (size_t i = 0; i + 5 < t.xy.size(); i += 6) {
        const double* p = &t.xy[i];
        double cross = (p[2] - p[0]) * (p[5] - p[1]) - (p[3] - p[1]) * (p[4] - p[0]);
        if (cross == 0)
            continue;
        cairo_move_to(cr, p[0], p[1]);
        if (cross > 0) {
            cairo_line_to(cr, p[2], p[3]);
            cairo_line_to(cr, p[4], p[5]);
        } else {
            cairo_line_to(cr, p[4], p[5]);
            cairo_line_to(cr, p[2], p[3]);
        }
        cairo_close_path(cr);
    }
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(out.surface);
}

double perimeterPixels(const Outline& outline) {
    double sum = 0;
    for (const Contour& c : outline)
        for (size_t i = 0; i < c.size(); ++i) {
            const Step& a = c[i];
            const Step& b = c[(i + 1) % c.size()];
            sum += std::hypot(b.x - a.x, b.y - a.y) / kPixel;
            if (b.curve)
                sum += std::hypot(b.cx - a.x, b.cy - a.y) / kPixel;  // a bound of the curve's extra length
        }
    return sum;
}

// Tessellates and measures one outline; failures name the case.
void expectTessellationMatchesCairo(const Outline& outline, Rule rule, const std::string& what) {
    std::unique_ptr<VectorMesh> mesh = meshOf(outline, rule);
    Coverage reference;
    fillOutline(reference, outline, rule);
    double area = reference.area();
    if (mesh->regions().empty()) {
        EXPECT_LT(area, 0.5) << what << ": no region, yet cairo fills something";
        return;
    }
    ASSERT_EQ(mesh->regions().size(), 1u) << what;
    FillRegion& region = *mesh->regions()[0];
    ASSERT_TRUE(region.swept) << what;
    mesh->buildVertices(kTolerance);
    ASSERT_TRUE(region.triangulate(*mesh)) << what;
    Triangles t = trianglesOf(region);
    Coverage covered;
    fillUnion(covered, t);
    // Pixel by pixel: corners sit on integer twips and the curves are
    // flattened to a twip, a twentieth of a pixel, so a pixel may move by a
    // few levels, and by up to a quarter where two curves run within a
    // twip of each other; a hole or a spill of the triangles moves it by
    // far more. Cairo's own coverage of a pixel where two edges cross can
    // come out wrong (seen as 0 inside a filled area): the picture is then
    // also taken a third of a pixel off, and a fault of the triangles
    // shows in both.
    struct Worst {
        int by = 0, x = 0, y = 0, reference = 0, triangles = 0;
    };
    auto worstOf = [](const Coverage& r, const Coverage& c) {
        Worst w;
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x) {
                int d = std::abs(r.at(x, y) - c.at(x, y));
                if (d > w.by)
                    w = {d, x, y, r.at(x, y), c.at(x, y)};
            }
        return w;
    };
    Worst w = worstOf(reference, covered);
    if (w.by > 48) {
        Coverage shiftedReference, shiftedCovered;
        fillOutline(shiftedReference, outline, rule, 1.0 / 3);
        fillUnion(shiftedCovered, t, 1.0 / 3);
        Worst shifted = worstOf(shiftedReference, shiftedCovered);
        if (shifted.by < w.by)
            w = shifted;
    }
    EXPECT_LE(w.by, 64) << what << ": pixel (" << w.x << ", " << w.y << ") cairo " << w.reference << ", triangles "
                        << w.triangles;
    // Areas: the union covers what cairo fills, and the triangles' areas
    // add up to no more than that union (any overlap would count twice).
    double slack = 0.1 * perimeterPixels(outline) + 0.5;
    EXPECT_NEAR(covered.area(), area, slack) << what;
    EXPECT_NEAR(t.areaSum, covered.area(), slack) << what;
}

Contour polygon(std::initializer_list<std::pair<int32_t, int32_t>> points) {
    Contour c;
    for (auto [x, y] : points)
        c.push_back({x, y});
    return c;
}

Contour square(int32_t x, int32_t y, int32_t size, bool clockwise = true) {
    if (clockwise)
        return polygon({{x, y}, {x + size, y}, {x + size, y + size}, {x, y + size}});
    return polygon({{x, y}, {x, y + size}, {x + size, y + size}, {x + size, y}});
}

// A circle of eight quadratic curves.
Contour circle(int32_t cx, int32_t cy, int32_t r) {
    const double kPi = 3.14159265358979;
    double k = r / std::cos(kPi / 8);
    auto at = [](double v) { return static_cast<int32_t>(std::lround(v)); };
    Contour c{{cx + r, cy}};
    for (int i = 1; i <= 8; ++i) {
        double a = i * kPi / 4, m = (i - 0.5) * kPi / 4;
        Step s{at(cx + r * std::cos(a)), at(cy + r * std::sin(a)), true, at(cx + k * std::cos(m)),
               at(cy + k * std::sin(m))};
        if (i == 8)
            s.x = cx + r, s.y = cy;
        c.push_back(s);
    }
    return c;
}

struct Case {
    const char* what;
    Outline outline;
};

std::vector<Case> namedCases() {
    std::vector<Case> cases = {
        {"square", {square(400, 400, 2000)}},
        {"convex hexagon", {polygon({{200, 1600}, {1200, 200}, {2800, 200}, {3000, 1600}, {2800, 3000}, {1200, 3000}})}},
        {"circle of curves", {circle(1600, 1600, 1400)}},
        {"C shape",
         {polygon({{200, 200}, {3000, 200}, {3000, 800}, {800, 800}, {800, 2400}, {3000, 2400}, {3000, 3000},
                   {200, 3000}})}},
        {"concave star",
         {polygon({{1600, 100}, {1950, 1100}, {3100, 1100}, {2200, 1750}, {2550, 2900}, {1600, 2200}, {650, 2900},
                   {1000, 1750}, {100, 1100}, {1250, 1100}})}},
        {"comb opening left",
         {polygon({{3000, 200}, {3000, 3000}, {200, 3000}, {200, 2600}, {2600, 2600}, {2600, 2000}, {200, 2000},
                   {200, 1600}, {2600, 1600}, {2600, 1000}, {200, 1000}, {200, 600}, {2600, 600}, {2600, 200}})}},
        {"square with a hole wound the same way", {square(200, 200, 2800), square(1000, 1000, 1200)}},
        {"square with a hole wound against it", {square(200, 200, 2800), square(1000, 1000, 1200, false)}},
        {"circle with a circular hole", {circle(1600, 1600, 1400), circle(1500, 1700, 600)}},
        {"pentagram crossing itself",
         {polygon({{1600, 100}, {2500, 2900}, {200, 1150}, {3000, 1150}, {700, 2900}})}},
        {"bow tie", {polygon({{200, 200}, {3000, 3000}, {3000, 200}, {200, 3000}})}},
        {"two overlapping squares", {square(200, 200, 1800), square(1200, 1200, 1800)}},
        {"curves crossing twice",
         {{{200, 1600}, {3000, 1600, true, 1600, -1200}, {3000, 2000}, {200, 2000}},
          {{200, 1000}, {3000, 1000, true, 1600, 4200}, {3000, 600}, {200, 600}}}},
        {"zero area: out and back", {polygon({{200, 200}, {3000, 1800}, {1600, 1000}})}},
        {"collinear points along the sides",
         {polygon({{200, 200}, {1000, 200}, {1800, 200}, {3000, 200}, {3000, 1400}, {3000, 3000}, {1600, 3000},
                   {200, 3000}, {200, 1600}})}},
        {"duplicate points",
         {polygon({{200, 200}, {200, 200}, {3000, 200}, {3000, 200}, {3000, 3000}, {200, 3000}, {200, 3000}})}},
        {"vertical edges stacked in a column",
         {square(1000, 200, 800), square(1000, 1000, 800), square(1000, 1800, 800)}},
        {"many edges meeting in a point",
         {polygon({{1600, 1600}, {3000, 1400}, {3000, 1800}}), polygon({{1600, 1600}, {200, 1800}, {200, 1400}}),
          polygon({{1600, 1600}, {1400, 200}, {1800, 200}}), polygon({{1600, 1600}, {1800, 3000}, {1400, 3000}}),
          polygon({{1600, 1600}, {2900, 300}, {3000, 500}}), polygon({{1600, 1600}, {300, 2900}, {200, 2700}})}},
        {"triangles touching at corners", {polygon({{200, 200}, {1600, 200}, {900, 1600}}),
                                            polygon({{1600, 200}, {3000, 200}, {2300, 1600}}),
                                            polygon({{900, 1600}, {2300, 1600}, {1600, 3000}})}},
        {"a thin sliver", {polygon({{200, 1600}, {3000, 1601}, {200, 1603}})}},
    };
    return cases;
}

TEST(FillTessellation, NamedOutlinesCoverWhatCairoFillsByEitherRule) {
    for (const Case& c : namedCases())
        for (Rule rule : {Rule::EvenOdd, Rule::NonZero})
            expectTessellationMatchesCairo(c.outline, rule,
                                           std::string(c.what) + (rule == Rule::EvenOdd ? " (even-odd)" : " (non-zero)"));
}

// Random outlines of a fixed seed: straight and curved steps, one to three
// contours, crossing themselves and each other freely.
Outline randomOutline(std::mt19937& random, int i) {
    std::uniform_int_distribution<int32_t> coordinate(100, 3100), count(3, 24), contours(1, 3), coin(0, 3);
    Outline outline;
    int n = contours(random);
    for (int k = 0; k < n; ++k) {
        Contour c;
        int points = count(random);
        for (int p = 0; p < points; ++p) {
            Step s{coordinate(random), coordinate(random)};
            // Grid-snapped points now and then give shared vertices,
            // collinear runs and vertical edges.
            if (coin(random) == 0)
                s.x = s.x / 500 * 500, s.y = s.y / 500 * 500;
            if (p > 0 && i % 2 == 1 && coin(random) == 1) {
                s.curve = true;
                s.cx = coordinate(random);
                s.cy = coordinate(random);
            }
            c.push_back(s);
        }
        outline.push_back(c);
    }
    return outline;
}

TEST(FillTessellation, RandomOutlinesCoverWhatCairoFills) {
    std::mt19937 random(20261219);
    for (int i = 0; i < 1000; ++i) {
        Outline outline = randomOutline(random, i);
        Rule rule = i % 3 == 0 ? Rule::NonZero : Rule::EvenOdd;
        expectTessellationMatchesCairo(outline, rule, "random outline " + std::to_string(i));
    }
}

TEST(FillTessellation, ASquareIsOneTrapezoidOfTwoTriangles) {
    std::unique_ptr<VectorMesh> mesh = meshOf({square(400, 400, 2000)}, Rule::EvenOdd);
    FillRegion& region = *mesh->regions()[0];
    ASSERT_EQ(region.trapezoids.size(), 1u);
    const MeshTrapezoid& t = region.trapezoids[0];
    EXPECT_EQ(t.xLeft, 400);
    EXPECT_EQ(t.xRight, 2400);
    EXPECT_EQ(t.yALeft, 400);
    EXPECT_EQ(t.yBRight, 2400);
    mesh->buildVertices(kTolerance);
    ASSERT_TRUE(region.triangulate(*mesh));
    EXPECT_EQ(region.triangles.indexCount(), 6u);
}

TEST(FillTessellation, SlabsBetweenVerticesLinkIntoOneChain) {
    // A hexagon: three slabs, one trapezoid each, linked head to tail.
    std::unique_ptr<VectorMesh> mesh = meshOf(
        {polygon({{200, 1600}, {1200, 200}, {2800, 200}, {3000, 1600}, {2800, 3000}, {1200, 3000}})}, Rule::EvenOdd);
    const std::vector<MeshTrapezoid>& list = mesh->regions()[0]->trapezoids;
    ASSERT_EQ(list.size(), 3u);
    int heads = 0;
    for (const MeshTrapezoid& t : list)
        heads += t.prev == MeshTrapezoid::kNone;
    EXPECT_EQ(heads, 1);
}

TEST(FillTessellation, AnEdgeWithTheFillOnBothSidesContributesNothing) {
    // Two squares side by side in fill 1 on both sides of their shared edge:
    // one rectangle, swept as one trapezoid per slab with no inner seam.
    MeshBuilder builder;
    builder.begin(1, 0);
    builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
    builder.moveTo(200, 200);
    builder.lineTo(1200, 200);
    builder.setFill0(1, MeshBuilder::EvenOdd::Yes);
    builder.lineTo(1200, 1200);  // fill 1 on one side, fill 0 = 1 on the other
    builder.setFill0(0, MeshBuilder::EvenOdd::Yes);
    builder.lineTo(200, 1200);
    builder.lineTo(200, 200);
    builder.moveTo(1200, 200);
    builder.lineTo(2200, 200);
    builder.lineTo(2200, 1200);
    builder.lineTo(1200, 1200);
    std::unique_ptr<VectorMesh> mesh(builder.finish());
    const std::vector<MeshTrapezoid>& list = mesh->regions()[0]->trapezoids;
    ASSERT_EQ(list.size(), 2u);
    for (const MeshTrapezoid& t : list) {
        EXPECT_EQ(t.yALeft, 200);
        EXPECT_EQ(t.yBLeft, 1200);
    }
}

// A curve from (0, 0) bending through (2000, 0) to (2000, 2000), monotonic
// in x and y: x = 4000 t - 2000 t^2, y = 2000 t^2.
const MeshEdge kBend{0, 0, 2000, 2000, 2000, 0, 0, 0, 0};

TEST(FillTessellation, CurvesCrossingTwiceGiveBothCrossings) {
    // Against the line y = x - 100: 4000 t^2 - 4000 t + 100 = 0.
    MeshEdge line{0, -100, 2000, 1900, 0, -100, kEdgeStraight, 0, 0};
    EdgeCrossings c;
    intersectEdges(kBend, line, c);
    ASSERT_EQ(c.count, 2);
    for (int i = 0; i < 2; ++i) {
        double t = (1 + (i ? 1 : -1) * std::sqrt(0.9)) / 2;
        EXPECT_NEAR(c.x[i], 4000 * t - 2000 * t * t, 0.01) << i;
        EXPECT_NEAR(c.y[i], 2000 * t * t, 0.01) << i;
    }
    // Segments that only share an end do not cross; nor do segments on
    // one line.
    MeshEdge a{0, 0, 1000, 1000, 0, 0, kEdgeStraight, 0, 0};
    MeshEdge b{0, 0, 1000, 0, 0, 0, kEdgeStraight, 0, 0};
    intersectEdges(a, b, c);
    EXPECT_EQ(c.count, 0);
    MeshEdge onA{500, 500, 1500, 1500, 500, 500, kEdgeStraight, 0, 0};
    intersectEdges(a, onA, c);
    EXPECT_EQ(c.count, 0);
}

TEST(FillTessellation, YOnACurveFollowsTheCurve) {
    // Within two twips along x of the curve's own point (near the end the
    // tangent turns vertical, where a twip in x is many in y).
    auto exact = [](double x) {
        x = std::clamp(x, 0.0, 2000.0);
        double t = 1 - std::sqrt(1 - x / 2000.0);
        return 2000 * t * t;
    };
    for (int32_t x : {1, 100, 500, 999, 1000, 1500, 1990, 1999}) {
        for (double y : {double(edgeYAtX(kBend, x))}) {
            EXPECT_GE(y, exact(x - 2) - 2) << x;
            EXPECT_LE(y, exact(x + 2) + 2) << x;
        }
        EXPECT_NEAR(edgeYAtXExact(kBend, x), exact(x), 1e-6) << x;
    }
    EXPECT_EQ(edgeYAtX(kBend, -5), 0);
    EXPECT_EQ(edgeYAtX(kBend, 2500), 2000);
}

// A star polygon of 101 points joining every 50th: each of its long sides
// crosses nearly all the others, and the crossings ahead of a pair are
// found again each time a third side parts and rejoins it.
Contour starOfCrossings() {
    const double kPi = 3.14159265358979;
    Contour c;
    for (int i = 0; i < 101; ++i) {
        double a = 2 * kPi * ((i * 50) % 101) / 101;
        c.push_back({static_cast<int32_t>(std::lround(1600 + 1500 * std::cos(a))),
                     static_cast<int32_t>(std::lround(1600 + 1500 * std::sin(a)))});
    }
    return c;
}

TEST(FillTessellation, AScribbleCrossingItselfGrowsTheEventHeap) {
    Contour scribble = starOfCrossings();
    for (Rule rule : {Rule::EvenOdd, Rule::NonZero}) {
        std::unique_ptr<VectorMesh> mesh = meshOf({scribble}, rule);
        FillRegion& region = *mesh->regions()[0];
        EXPECT_TRUE(region.swept);
        TrapezoidSweep again(*mesh, region);
        ASSERT_TRUE(again.run());
        EXPECT_GT(again.peakEvents(), 8 * region.edges.size());
        expectTessellationMatchesCairo({scribble}, rule, rule == Rule::EvenOdd ? "scribble (even-odd)"
                                                                                : "scribble (non-zero)");
    }
}

TEST(FillTessellation, TrianglesPastSixtyFiveThousandPointsSplitIntoChunks) {
    // 300 circles of radius 20,000 twips apart from one another, flattened
    // to a twip: 256 points each, 76,800 in all, under 16-bit indices.
    MeshBuilder builder;
    builder.begin(1, 0);
    builder.setLargeCoordinates(true);
    builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
    const int32_t r = 20000;
    for (int i = 0; i < 300; ++i) {
        Contour c = circle(25000 + 45000 * (i % 20), 25000 + 45000 * (i / 20), r);
        builder.moveTo(c[0].x, c[0].y);
        for (size_t k = 1; k < c.size(); ++k)
            builder.curveTo(c[k].cx, c[k].cy, c[k].x, c[k].y);
    }
    std::unique_ptr<VectorMesh> mesh(builder.finish());
    FillRegion& region = *mesh->regions()[0];
    ASSERT_TRUE(region.swept);
    mesh->buildVertices(kTolerance);
    ASSERT_TRUE(region.triangulate(*mesh));
    const std::vector<MeshChunk>& chunks = region.triangles.chunks();
    EXPECT_GT(chunks.size(), 1u);
    size_t vertices = 0;
    double area = 0;
    for (const MeshChunk& c : chunks) {
        vertices += c.vertexCount();
        for (uint16_t index : c.indices)
            ASSERT_LT(index, c.vertexCount());
        for (size_t i = 0; i + 2 < c.indices.size(); i += 3) {
            const float* p0 = &c.positions[2 * c.indices[i]];
            const float* p1 = &c.positions[2 * c.indices[i + 1]];
            const float* p2 = &c.positions[2 * c.indices[i + 2]];
            area += std::fabs((double(p1[0]) - p0[0]) * (double(p2[1]) - p0[1]) -
                              (double(p1[1]) - p0[1]) * (double(p2[0]) - p0[0])) / 2;
        }
    }
    EXPECT_GT(vertices, 65535u);
    // Eight quadratic arcs enclose a little more than the circle (their
    // controls lie outside it); flattened, a little less than the arcs.
    const double kPi = 3.14159265358979;
    EXPECT_NEAR(area / (300 * kPi * r * r), 1.0, 0.01);
}

TEST(FillTessellation, ARegionPastItsEventBoundIsGivenUpWhole) {
    std::unique_ptr<VectorMesh> mesh = meshOf({starOfCrossings()}, Rule::EvenOdd);
    FillRegion& region = *mesh->regions()[0];
    uint64_t before = TrapezoidSweep::refusedRegions();
    TrapezoidSweep bounded(*mesh, region, 8 * region.edges.size());
    EXPECT_FALSE(bounded.run());
    EXPECT_TRUE(region.trapezoids.empty());
    EXPECT_LE(bounded.peakEvents(), 8 * region.edges.size());
    EXPECT_EQ(TrapezoidSweep::refusedRegions(), before + 1);
}

TEST(FillTessellation, ARegionPastTheEdgeLimitIsLeftToTheStencil) {
    MeshBuilder builder;
    builder.begin(1, 0);
    builder.setFill1(1, MeshBuilder::EvenOdd::Yes);
    builder.moveTo(0, 0);
    const int32_t steps = static_cast<int32_t>(TrapezoidSweep::kMaxEdges) + 10;
    for (int32_t x = 1; x <= steps; ++x)
        builder.lineTo(x, x & 1);
    builder.lineTo(steps, 1000);
    builder.lineTo(0, 1000);
    uint64_t before = TrapezoidSweep::refusedRegions();
    std::unique_ptr<VectorMesh> mesh(builder.finish());
    FillRegion& region = *mesh->regions()[0];
    EXPECT_FALSE(region.swept);
    EXPECT_TRUE(region.trapezoids.empty());
    EXPECT_GT(region.edges.size(), TrapezoidSweep::kMaxEdges);
    EXPECT_EQ(TrapezoidSweep::refusedRegions(), before + 1);
}

}  // namespace
}  // namespace fill_tessellation
}  // namespace tuvo
