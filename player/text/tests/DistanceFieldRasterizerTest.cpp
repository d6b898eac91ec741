// The distance-field rasterizer against a reference computed by fontTools
// and numpy (distance_field_oracle.py): the same glyph outline of a real
// font, mapped by the same transform, with each sample's exact distance to
// the outline and its winding; and the placement rules of glyph images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "player/text/DistanceFieldRasterizer.h"
#include "player/text/GlyphPlacement.h"
#include "player/text/tests/ShellCommand.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

using testing::commandOutput;
using testing::fontFileOf;

std::string oracle() { return "/usr/bin/python3 " + test::testDataPath("TUVO_TEXT_TEST_DIR") + "/distance_field_oracle.py"; }

// The glyph of a character as the glyph cache would hand it over: font
// units with y growing downwards.
CsmGlyphOutline glyphOutline(const std::string& font, char c) {
    std::istringstream in(commandOutput(oracle() + " outline '" + font + "' " + c));
    CsmGlyphOutline o;
    std::string kind;
    while (in >> kind) {
        OutlineElement e{};
        if (kind == "E") {
            float xmin, ymin, xmax, ymax;
            in >> o.emSize >> xmin >> ymin >> xmax >> ymax;
            o.xmin = xmin;
            o.xmax = xmax;
            o.ymin = -ymax;
            o.ymax = -ymin;
            continue;
        }
        if (kind == "Q") {
            e.kind = kElementCurve;
            in >> e.cx >> e.cy;
            e.cy = -e.cy;
        } else {
            e.kind = kind == "M" ? kElementMove : kElementLine;
        }
        in >> e.x >> e.y;
        e.y = -e.y;
        o.elements.push_back(e);
    }
    o.characterCode = uint32_t(uint8_t(c));
    return o;
}

// The oracle's coverage of every sample of a width × height grid.
std::vector<int> referenceCoverage(const std::string& font, char c, const NormalizedOutline& n, const RasterParams& p,
                                   int32_t width, int32_t height, float xStep, float yStep) {
    // Font units (y up) to normalized units (y down), then to image pixels.
    double s = n.scale;
    double a = p.a * s, cc = -p.c * s, tx = p.a * n.ox + p.c * n.oy + p.tx;
    double b = p.b * s, d = -p.d * s, ty = p.b * n.ox + p.d * n.oy + p.ty;
    char args[512];
    std::snprintf(args, sizeof args, " %.9g %.9g %.9g %.9g %.9g %.9g %d %d %.9g %.9g %.9g %.9g", a, cc, tx, b, d, ty,
                  width, height, double(xStep), double(yStep), double(p.outsideCutoff), double(p.insideCutoff));
    std::istringstream in(commandOutput(oracle() + " coverage '" + font + "' " + c + args));
    std::vector<int> out;
    int v;
    while (in >> v)
        out.push_back(v);
    return out;
}

struct Rendered {
    std::unique_ptr<NormalizedOutline> outline;
    PlacedGlyph placed;
    std::unique_ptr<GlyphImage> image;
};

Rendered render(const CsmGlyphOutline& glyph, const GlyphPlacementRequest& request) {
    Rendered r;
    r.outline = normalizeOutline(&glyph);
    r.placed = placeGlyph(*r.outline, request, SampleOrigin::PixelCenter);
    r.image = GlyphImage::create(request.layout == kLayoutNone ? 0 : 1, r.placed.placement.width,
                                 r.placed.placement.height, 0);
    rasterizeGlyph(r.outline.get(), r.placed.params, *r.image);
    return r;
}

GlyphPlacementRequest requestAt(float size, float outside, float inside, uint32_t layout) {
    GlyphPlacementRequest r;
    r.originX = 12.3f;
    r.originY = 40.6f;
    r.size = size;
    r.layout = layout;
    r.outsideCutoff = outside;
    r.insideCutoff = inside;
    return r;
}

struct GlyphCase {
    const char* family;
    char character;
    float size, outside, inside;
};

// Grey images: every pixel's coverage against the exact distances, within
// what the curve flattening (a few hundredths of a pixel) can move.
TEST(DistanceFieldRasterizer, CoverageFollowsExactDistances) {
    const GlyphCase cases[] = {
        {"Liberation Sans", 'g', 40, -0.7f, 0.7f},
        {"Liberation Serif", 'R', 28, -0.5f, 0.9f},
        {"DejaVu Sans", 'O', 56, -1.2f, 0.4f},
        {"Liberation Sans", 'e', 20, -0.6f, 0.6f},
    };
    for (const GlyphCase& k : cases) {
        std::string font = fontFileOf(k.family);
        CsmGlyphOutline glyph = glyphOutline(font, k.character);
        ASSERT_GT(glyph.elements.size(), 4u) << k.family;
        Rendered r = render(glyph, requestAt(k.size, k.outside, k.inside, kLayoutNone));
        int32_t w = r.image->width, h = r.image->height;
        ASSERT_GT(w, k.size / 2);
        std::vector<int> expected = referenceCoverage(font, k.character, *r.outline, r.placed.params, w, h, 1, 1);
        ASSERT_EQ(expected.size(), size_t(w) * h) << k.family;
        int worst = 0;
        double total = 0;
        int inked = 0;
        for (size_t i = 0; i < expected.size(); ++i) {
            int diff = std::abs(int(r.image->pixels[i]) - expected[i]);
            worst = std::max(worst, diff);
            total += diff;
            inked += expected[i] > 128;
        }
        EXPECT_LE(worst, 24) << k.family << " " << k.character;
        EXPECT_LT(total / double(expected.size()), 2.5) << k.family << " " << k.character;

        EXPECT_GT(inked, int(k.size)) << k.family << " " << k.character;
    }
}

// With both cutoffs 0 no distance is written: the image is the hard-edged
// glyph, each sample inside (255) or outside (0) by the non-zero rule.
TEST(DistanceFieldRasterizer, ZeroCutoffsGiveTheAliasedGlyph) {
    std::string font = fontFileOf("Liberation Sans");
    CsmGlyphOutline glyph = glyphOutline(font, '8');
    Rendered r = render(glyph, requestAt(48, 0, 0, kLayoutNone));
    int32_t w = r.image->width, h = r.image->height;
    std::vector<int> expected = referenceCoverage(font, '8', *r.outline, r.placed.params, w, h, 1, 1);
    ASSERT_EQ(expected.size(), size_t(w) * h);
    int differing = 0, inside = 0;
    for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_TRUE(r.image->pixels[i] == 0 || r.image->pixels[i] == 255);
        differing += int(r.image->pixels[i]) != expected[i];
        inside += expected[i] == 255;
    }
    // Only samples within the flattening's reach of the outline may differ.
    EXPECT_LE(differing, int(expected.size()) / 100);
    EXPECT_GT(inside, 100);
}

// Subpixel images: green and blue are the first two samples of a pixel,
// red the last sample of the pixel before (0 at a row's start).
TEST(DistanceFieldRasterizer, SubpixelPixelsTakeThreeSamples) {
    std::string font = fontFileOf("Liberation Serif");
    CsmGlyphOutline glyph = glyphOutline(font, 'a');
    Rendered r = render(glyph, requestAt(32, -0.6f, 0.6f, kLayoutAcrossRgb));
    int32_t w = r.image->width, h = r.image->height;
    std::vector<int> samples = referenceCoverage(font, 'a', *r.outline, r.placed.params, 3 * w, h, 0.33333334f, 1);
    ASSERT_EQ(samples.size(), size_t(3) * w * h);
    int worst = 0;
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t p = r.image->pixel32(x, y);
            const int* row = &samples[size_t(y) * 3 * w];
            int red = x == 0 ? 0 : row[3 * x - 1];
            if (p == 0) {
                worst = std::max({worst, red, row[3 * x], row[3 * x + 1]});
                continue;
            }
            EXPECT_EQ(p >> 24, 0xFFu);
            worst = std::max({worst, std::abs(int((p >> 16) & 0xFF) - red), std::abs(int((p >> 8) & 0xFF) - row[3 * x]),
                              std::abs(int(p & 0xFF) - row[3 * x + 1])});
        }
    }
    EXPECT_LE(worst, 24);
    // A fringe limit of 1 turns every pixel grey.
    GlyphPlacementRequest grey = requestAt(32, -0.6f, 0.6f, kLayoutAcrossRgb);
    grey.subpixelFilter = 1;
    grey.fringeLimit = 1;
    Rendered g = render(glyph, grey);
    int coloured = 0, inked = 0;
    for (int32_t y = 0; y < g.image->height; ++y) {
        for (int32_t x = 0; x < g.image->width; ++x) {
            uint32_t p = g.image->pixel32(x, y);
            inked += p != 0;
            coloured += ((p >> 16) & 0xFF) != ((p >> 8) & 0xFF) || ((p >> 8) & 0xFF) != (p & 0xFF);
        }
    }
    EXPECT_EQ(coloured, 0);
    EXPECT_GT(inked, 50);
}

TEST(DistanceFieldRasterizer, CurvesFlattenByTheirDeviation) {
    NormalizedOutline n;
    n.elements = {{kElementMove, 0, 0, 0, 0}, {kElementCurve, 10, 0, 5, 0}, {kElementCurve, 10, 10, 15, 5}};
    RasterParams p;
    p.a = p.d = 1;
    std::unique_ptr<DevicePath> path = buildDevicePath(n, p);
    // The first curve's control lies on its chord: one line. The second
    // deviates by 5 pixels: √25 + 1 = 6 pieces.
    ASSERT_EQ(path->elements.size(), 1u + 1u + 6u);
    EXPECT_EQ(path->elements[1].x, 10);
    EXPECT_EQ(path->elements.back().y, 10);
}

TEST(GlyphPlacement, AlignmentValuesAsSixteenBitFloats) {
    struct Row {
        float value;
        float decoded;
    };
    const Row rows[] = {{0, 0}, {0.5f, 0.5f}, {-0.75f, -0.75f}, {1.0f, 1.0f}, {40000, 0}, {1e-6f, 0}, {0.1f, 819 / 8192.0f}};
    for (const Row& r : rows)
        EXPECT_EQ(decodeAlignmentValue(encodeAlignmentValue(r.value)), r.decoded) << r.value;
}

TEST(GlyphPlacement, NormalizingCentresTheBox) {
    CsmGlyphOutline point;
    point.emSize = 1000;
    point.elements = {{kElementMove, 0, 0, 0, 0}};
    std::unique_ptr<NormalizedOutline> n = normalizeOutline(&point);
    EXPECT_FLOAT_EQ(n->scale, 1 / 1.4f);
    EXPECT_EQ(normalizeOutline(nullptr), nullptr);
    CsmGlyphOutline wide;
    wide.emSize = 1000;
    wide.xmin = 100;
    wide.xmax = 800;
    wide.ymin = -200;
    wide.ymax = 150;
    n = normalizeOutline(&wide);
    EXPECT_FLOAT_EQ(n->scale, 1 / 980.0f);
    EXPECT_NEAR(n->xmin, 0.2f / 1.4f, 1e-6);
    EXPECT_NEAR(n->xmax, 1 - 0.2f / 1.4f, 1e-6);
    EXPECT_NEAR((n->ymin + n->ymax) / 2, 0.5f, 1e-6);
}

// Zone fitting: a zone's size in pixels is rounded (widths to whole pixels
// at half, or to thirds for subpixel fitting across; heights up from 0.2).
TEST(GlyphPlacement, ZonesFitToPixelsOrThirds) {
    struct Row {
        float zonePixels;
        uint32_t gridFit;
        uint32_t layout;
        bool vertical;
        float fittedPixels;
    };
    const Row rows[] = {
        {0.4f, kGridFitPixel, kLayoutNone, false, 0.4f},  // rounds to 0: unchanged
        {0.4f, kGridFitSubpixel, kLayoutAcrossRgb, false, 1 / 3.0f},
        {0.4f, kGridFitSubpixel, kLayoutNone, false, 1 / 3.0f},  // subpixel fitting implies across
        {2.6f, kGridFitPixel, kLayoutNone, false, 3},
        {1.2f, kGridFitPixel, kLayoutNone, true, 2},
        {1.19f, kGridFitPixel, kLayoutNone, true, 1},
    };
    for (const Row& row : rows) {
        CsmGlyphOutline o;
        o.emSize = 1000;
        o.xmin = o.ymin = 0;
        o.xmax = o.ymax = 700;
        std::unique_ptr<NormalizedOutline> n = normalizeOutline(&o);
        GlyphPlacementRequest r;
        r.size = 20;
        r.gridFit = row.gridFit;
        r.layout = row.layout;
        // A zone of the wanted pixel size: size / em pixels per unit.
        float ems = row.zonePixels / r.size;
        if (row.vertical) {
            n->flags = 2;
            n->height = ems;
        } else {
            n->flags = 1;
            n->width = ems;
        }
        PlacedGlyph placed = placeGlyph(*n, r, SampleOrigin::PixelCenter);
        float scale = row.vertical ? placed.params.d : placed.params.a;
        float zone = scale * n->emSize * ems;
        EXPECT_NEAR(zone, row.fittedPixels, 1e-4) << row.zonePixels << " " << row.gridFit;
        EXPECT_EQ(placed.placement.phase, 1);
    }
}

// A rotated request is never fitted: its raster parameters say grid fit 0.
TEST(GlyphPlacement, RotationIgnoresGridFit) {
    CsmGlyphOutline o;
    o.emSize = 1000;
    o.xmax = o.ymax = 500;
    std::unique_ptr<NormalizedOutline> n = normalizeOutline(&o);
    GlyphPlacementRequest r;
    r.size = 30;
    r.gridFit = kGridFitPixel;
    r.rotation = 0.5f;
    PlacedGlyph placed = placeGlyph(*n, r, SampleOrigin::PixelCorner);
    EXPECT_EQ(placed.params.gridFit, uint32_t(kGridFitNone));
    EXPECT_NEAR(placed.params.b, 30 / n->emSize * std::sin(0.5f), 1e-3);
    EXPECT_GT(placed.placement.width, 0);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A glyph box with both alignment zones, as the font analysis leaves them.
CsmGlyphOutline zonedOutline() {
    CsmGlyphOutline o;
    o.emSize = 2048;
    o.xmin = 37;
    o.ymin = -1480;
    o.xmax = 1190;
    o.ymax = 22;
    o.characterCode = 'H';
    o.elements = {{kElementMove, 37, -1480, 0, 0}, {kElementLine, 1190, -1480, 0, 0},
                  {kElementCurve, 1190, 22, 1300, -700}, {kElementLine, 37, 22, 0, 0}};
    o.alignmentFlags = 3;
    o.alignment[0] = encodeAlignmentValue(0.031f);   // left
    o.alignment[1] = encodeAlignmentValue(-0.712f);  // base
    o.alignment[2] = encodeAlignmentValue(0.083f);   // width
    o.alignment[3] = encodeAlignmentValue(0.517f);   // height
    return o;
}

struct PlacementCase {
    const char* name;
    uint32_t gridFit;
    uint32_t layout;
    float rotation;
    SampleOrigin origin;
};

const PlacementCase kPlacementCases[] = {
    {"Unfitted", kGridFitNone, kLayoutNone, 0, SampleOrigin::PixelCenter},
    {"PixelFit", kGridFitPixel, kLayoutNone, 0, SampleOrigin::PixelCenter},
    {"PixelFitCorner", kGridFitPixel, kLayoutNone, 0, SampleOrigin::PixelCorner},
    {"SubpixelFitAcross", kGridFitSubpixel, kLayoutAcrossBgr, 0, SampleOrigin::PixelCenter},
    {"SubpixelFitNoLayout", kGridFitSubpixel, kLayoutNone, 0, SampleOrigin::PixelCorner},
    {"SubpixelFitDown", kGridFitSubpixel, kLayoutDownRgb, 0, SampleOrigin::PixelCenter},
    {"StemSnapping", kGridFitStems, kLayoutAcrossRgb, 0, SampleOrigin::PixelCenter},
    {"Rotated", kGridFitPixel, kLayoutNone, 0.7f, SampleOrigin::PixelCenter},
    {"RotatedAcross", kGridFitNone, kLayoutAcrossRgb, -1.9f, SampleOrigin::PixelCorner},
};

void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class GlyphPlacementCases : public ::testing::TestWithParam<PlacementCase> {};

GlyphPlacementRequest caseRequest(const PlacementCase& c, float x, float y) {
    GlyphPlacementRequest r;
    r.originX = x;
    r.originY = y;
    r.rotationCenterX = x + 3;
    r.rotationCenterY = y - 2;
    r.size = 17.5f;
    r.xScale = 1.25f;
    r.yScale = 0.9f;
    r.gridFit = c.gridFit;
    r.layout = c.layout;
    r.rotation = c.rotation;
    r.outsideCutoff = -0.6f;
    r.insideCutoff = 0.4f;
    return r;
}

void expectSameMetrics(const GlyphMetrics& a, const GlyphMetrics& b) {
    EXPECT_EQ(a.xScale, b.xScale);
    EXPECT_EQ(a.yScale, b.yScale);
    EXPECT_EQ(a.fittedXScale, b.fittedXScale);
    EXPECT_EQ(a.fittedYScale, b.fittedYScale);
    EXPECT_EQ(a.xShift, b.xShift);
    EXPECT_EQ(a.yShift, b.yShift);
}

// Placing from the outline record reads the same header the normalized
// outline has: every figure agrees to the bit.
TEST_P(GlyphPlacementCases, PlacingTheRecordMatchesPlacingTheNormalizedOutline) {
    const PlacementCase& c = GetParam();
    CsmGlyphOutline o = zonedOutline();
    std::unique_ptr<NormalizedOutline> n = normalizeOutline(&o);
    GlyphPlacementRequest r = caseRequest(c, 101.37f, -58.81f);
    PlacedGlyph want = placeGlyph(*n, r, c.origin);
    PlacedGlyph got = placeOutline(&o, r, c.origin);
    const RasterParams &p = got.params, &q = want.params;
    EXPECT_EQ(p.a, q.a);
    EXPECT_EQ(p.b, q.b);
    EXPECT_EQ(p.c, q.c);
    EXPECT_EQ(p.d, q.d);
    EXPECT_EQ(p.tx, q.tx);
    EXPECT_EQ(p.ty, q.ty);
    EXPECT_EQ(p.gridFit, q.gridFit);
    EXPECT_EQ(p.pixelSize, q.pixelSize);
    EXPECT_EQ(got.placement.left, want.placement.left);
    EXPECT_EQ(got.placement.top, want.placement.top);
    EXPECT_EQ(got.placement.width, want.placement.width);
    EXPECT_EQ(got.placement.height, want.placement.height);
    EXPECT_EQ(got.placement.phase, want.placement.phase);
    expectSameMetrics(got.metrics, want.metrics);
    EXPECT_GT(got.placement.width, 0);
}

// An image placed again from its record at other origins lands where
// placing its outline there would put it, with the same phase and shifts.
TEST_P(GlyphPlacementCases, ReplacingFromTheRecordMatchesPlacingAgain) {
    const PlacementCase& c = GetParam();
    CsmGlyphOutline o = zonedOutline();
    std::unique_ptr<NormalizedOutline> n = normalizeOutline(&o);
    PlacementRecord record = placeGlyph(*n, caseRequest(c, 10.0f, 20.0f), c.origin).record;
    bool sawThirdStep = false;
    for (int i = 0; i < 48; ++i) {
        // Fractions through every third of a pixel, positive and negative.
        float x = -30.5f + float(i) * 1.3791f, y = 44.25f - float(i) * 0.8717f;
        SCOPED_TRACE(::testing::Message() << "origin " << x << ", " << y);
        GlyphPlacementRequest r = caseRequest(c, x, y);
        PlacedGlyph want = placeGlyph(*n, r, c.origin);
        ReplacedGlyph got = replaceGlyph(r, record, c.origin);
        EXPECT_EQ(got.left, want.placement.left);
        EXPECT_EQ(got.top, want.placement.top);
        EXPECT_EQ(got.phase, want.placement.phase);
        sawThirdStep = sawThirdStep || want.placement.phase != 1;
        if (c.rotation == 0) {
            expectSameMetrics(got.metrics, want.metrics);
        } else {
            EXPECT_FLOAT_EQ(got.metrics.xScale, want.metrics.xScale);
            EXPECT_FLOAT_EQ(got.metrics.yScale, want.metrics.yScale);
        }
    }
    // The subpixel cases cross the third-pixel steps somewhere on the way.
    if (c.gridFit == kGridFitSubpixel) {
        EXPECT_TRUE(sawThirdStep);
    }
}

INSTANTIATE_TEST_SUITE_P(Requests, GlyphPlacementCases, ::testing::ValuesIn(kPlacementCases),
                         [](const ::testing::TestParamInfo<PlacementCase>& info) { return info.param.name; });

TEST(GlyphPlacement, NullOutlinePlacesNothing) {
    GlyphPlacementRequest r;
    r.size = 12;
    PlacedGlyph placed = placeOutline(nullptr, r, SampleOrigin::PixelCenter);
    EXPECT_EQ(placed.placement.width, 0);
    EXPECT_EQ(placed.placement.height, 0);
}

}  // namespace
}  // namespace tuvo
