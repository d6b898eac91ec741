// The TrueType glyph loader on glyphs made with fontTools for the purpose:
// composites with scaled, matrix-transformed, offset and point-matched
// components (nested too), contours whose points are all or mostly off the
// curve, empty glyphs, and damaged glyph records. Points are checked against
// FreeType's in font units, bitmaps taken whole by the scan converter
// against the same contours sent a segment at a time, and damage against
// the loader's own error codes.

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

// Glyph order: .notdef (empty), square, ring (all off the curve), wave
// (runs of off-curve points, starting off the curve), then composites:
// half (square scaled by 0.5 at (10, 20)), stretched (square scaled 0.75 x
// 1.25 with scaled offsets, and the ring turned by a 2x2 matrix), matched
// (two squares joined at a point), nested (half and stretched, its metrics
// from half), with-empty (an empty glyph and the wave).
const char* const kComponentsFont = R"(
import sys
from array import array
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph, GlyphComponent, GlyphCoordinates
from fontTools.ttLib.tables import ttProgram

def simple(points, flags, ends):
    g = Glyph()
    g.coordinates = GlyphCoordinates(points)
    g.flags = array('B', flags)
    g.endPtsOfContours = ends
    g.numberOfContours = len(ends)
    g.program = ttProgram.Program(); g.program.fromBytecode(b'')
    return g

def component(name, x, y, flags, scale=None, matrix=None):
    c = GlyphComponent(); c.glyphName = name; c.x = x; c.y = y; c.flags = flags
    if scale is not None: c.transform = [[scale[0], 0], [0, scale[1]]]
    if matrix is not None: c.transform = matrix
    return c

def composite(components):
    g = Glyph(); g.numberOfContours = -1; g.components = components
    return g

order = ['.notdef', 'square', 'ring', 'wave', 'half', 'stretched', 'matched', 'nested', 'with-empty']
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(order[1:])})
pen = TTGlyphPen(None)
pen.moveTo((100, 0)); pen.lineTo((500, 0)); pen.lineTo((500, 400)); pen.lineTo((100, 400)); pen.closePath()
square = pen.glyph()
ring = simple([(300, 0), (600, 300), (300, 600), (0, 300), (300, 100), (100, 300), (300, 500), (500, 300)],
              [0] * 8, [3, 7])
wave = simple([(0, 100), (50, 0), (150, 0), (200, 100), (250, 250), (300, 300), (350, 250), (400, 100),
               (400, 600), (0, 600)],
              [0, 0, 1, 0, 0, 1, 0, 0, 1, 1], [9])
empty = TTGlyphPen(None).glyph()
glyphs = {'.notdef': empty, 'square': square, 'ring': ring, 'wave': wave,
          'half': composite([component('square', 10, 20, 0x2 | 0x8, scale=(0.5, 0.5))]),
          'stretched': composite([component('square', 30, -40, 0x2 | 0x40 | 0x800, scale=(0.75, 1.25)),
                                  component('ring', 600, 50, 0x2 | 0x80, matrix=[[0.8, 0.3], [-0.3, 0.8]])]),
          'nested': composite([component('half', 0, 0, 0x2 | 0x200), component('stretched', 700, 10, 0x2)]),
          'with-empty': composite([component('.notdef', 5, 5, 0x2), component('wave', -20, 30, 0x2)])}
matched = composite([component('square', 0, 0, 0x2), component('square', 2, 0, 0)])
matched.components[1].firstPt = 2; matched.components[1].secondPt = 0
del matched.components[1].x; del matched.components[1].y
glyphs['matched'] = matched
fb.setupGlyf(glyphs)
fb.setupHorizontalMetrics({n: (700, 0) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Components', 'styleName': 'Regular'})
fb.setupOS2(); fb.setupPost()
fb.font.save(sys.argv[1])
)";

const std::vector<uint8_t>& componentsFont() {
    static std::vector<uint8_t> bytes = makeFontWithFontTools(kComponentsFont);
    return bytes;
}

TEST(TrueTypeGlyphLoad, ComponentsAndOffCurveRunsEqualFreeTypesPoints) {
    OpenedFont ours(componentsFont());
    ASSERT_NE(ours.font, nullptr);
    FreeTypeFace ft(ours.bytes);
    ASSERT_NE(ft.face, nullptr);
    ASSERT_EQ(ft.face->num_glyphs, 9);
    TrueTypeLimits limits = trueTypeLimitsOf(ours.font, &ours.err);
    GlyphPoints points;
    GlyphPoints::init(&points, defaultEngineAllocator(), &ours.err);
    for (FT_Long g = 0; g < ft.face->num_glyphs; g++) {
        SCOPED_TRACE("glyph " + std::to_string(g));
        ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), FT_LOAD_NO_SCALE), 0);
        const FT_Outline& o = ft.face->glyph->outline;
        loadTrueTypeGlyph(ours.font, &ours.err, uint32_t(g), limits, nullptr, &points);
        ASSERT_EQ(ours.err, 0);
        ASSERT_EQ(points.x.count, uint64_t(o.n_points));
        ASSERT_EQ(points.contourEnds.count, uint64_t(o.n_contours));
        // FreeType puts phantom point 1 at the origin.
        for (int i = 0; i < o.n_points; i++) {
            EXPECT_EQ(points.x.items<int32_t>()[i] - points.originX, o.points[i].x) << "point " << i;
            EXPECT_EQ(points.y.items<int32_t>()[i], o.points[i].y) << "point " << i;
            EXPECT_EQ(points.onCurve.items<uint8_t>()[i] & 1, o.tags[i] & 1) << "point " << i;
        }
        for (int i = 0; i < o.n_contours; i++) EXPECT_EQ(points.contourEnds.items<int32_t>()[i], o.contours[i]);
    }
    GlyphPoints::release(&points);
}

// Every glyph's bitmap from the contours taken whole equals the bitmap of the
// same contours sent to the scan converter a segment at a time, hinted and
// not, at sizes where curves are flattened to few and to many lines, gray
// and LCD, upright and turned.
TEST(TrueTypeGlyphLoad, ContoursTakenWholeFillAsSegmentsDo) {
    const std::vector<uint8_t> dejaVu = readWholeFile(kDejaVuSans);
    for (const std::vector<uint8_t>* bytes : {&componentsFont(), &dejaVu}) {
        OpenedFont font(*bytes);
        ASSERT_NE(font.font, nullptr);
        for (int mode : {int(kRenderGray), int(kRenderLcd)})
            for (int flags : {0, int(kScaleHint)}) {
                int32_t err = 0;
                GlyphScaler* scaler =
                    GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(), mode, flags);
                ASSERT_NE(scaler, nullptr);
                GlyphBitmap whole = {}, segments = {};
                uint32_t count = GlyphScaler::glyphCount(scaler);
                for (int ppem : {9, 31, 150})
                    for (GlyphTransform t : {GlyphTransform{ppem << 16, 0, 0, ppem << 16, 0x3000, 0},
                                             GlyphTransform{ppem * 52000, ppem * 30000, -ppem * 30000, ppem * 52000, 0, 0x8000}})
                        for (uint32_t g = 0; g < count; g += bytes == &dejaVu ? 37 : 1) {
                            SCOPED_TRACE("glyph " + std::to_string(g) + " at " + std::to_string(ppem));
                            auto hook = scaler->converter.sink.quadraticContours;
                            ASSERT_NE(hook, nullptr);
                            GlyphScaler::getBitmap(scaler, &err, g, t, &whole);
                            scaler->converter.sink.quadraticContours = nullptr;
                            GlyphScaler::getBitmap(scaler, &err, g, t, &segments);
                            scaler->converter.sink.quadraticContours = hook;
                            ASSERT_EQ(err, 0);
                            ASSERT_EQ(whole.width, segments.width);
                            ASSERT_EQ(whole.height, segments.height);
                            ASSERT_EQ(whole.originX, segments.originX);
                            ASSERT_EQ(whole.originY, segments.originY);
                            size_t bytes = size_t(whole.pitch) * size_t(whole.height);
                            if (bytes) {
                                ASSERT_EQ(std::memcmp(whole.pixels, segments.pixels, bytes), 0);
                            }
                        }
                std::free(whole.pixels);
                std::free(segments.pixels);
                GlyphScaler::destroy(scaler);
            }
    }
}

TEST(TrueTypeGlyphLoad, EmptyGlyphsLoadWithoutPoints) {
    OpenedFont font(componentsFont());
    ASSERT_NE(font.font, nullptr);
    TrueTypeLimits limits = trueTypeLimitsOf(font.font, &font.err);
    GlyphPoints points;
    GlyphPoints::init(&points, defaultEngineAllocator(), &font.err);
    // The square first, so that a list left over from it would show.
    loadTrueTypeGlyph(font.font, &font.err, 1, limits, nullptr, &points);
    loadTrueTypeGlyph(font.font, &font.err, 0, limits, nullptr, &points);
    EXPECT_EQ(font.err, 0);
    EXPECT_EQ(points.x.count, 0u);
    EXPECT_EQ(points.contourEnds.count, 0u);
    EXPECT_EQ(points.advanceWidth, 700);
    GlyphPoints::release(&points);
}

// A point farther than 16384 pixels from the origin fails the glyph
// wherever it lies among the points and on either axis; one just inside
// that is drawn.
TEST(TrueTypeGlyphLoad, PointsBeyondTheLargestGlyphFailIt) {
    std::vector<uint8_t> bytes = makeFontWithFontTools(R"(
import sys
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen

def polygon(points):
    pen = TTGlyphPen(None)
    pen.moveTo(points[0])
    for p in points[1:]: pen.lineTo(p)
    pen.closePath()
    return pen.glyph()

order = ['.notdef', 'far-first', 'far-last', 'far-down', 'near']
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(order)
fb.setupCharacterMap({0x41 + i: n for i, n in enumerate(order[1:])})
fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(),
              'far-first': polygon([(17000, 0), (0, 0), (0, 100), (100, 100)]),
              'far-last': polygon([(0, 0), (100, 0), (100, 100), (17000, 100)]),
              'far-down': polygon([(0, 0), (100, 0), (100, -17000), (0, 100)]),
              'near': polygon([(0, 0), (100, 0), (16300, 100), (0, 100)])})
fb.setupHorizontalMetrics({n: (500, 0) for n in order})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Far', 'styleName': 'Regular'})
fb.setupOS2(); fb.setupPost()
fb.save(sys.argv[1])
)");
    ASSERT_FALSE(bytes.empty());
    OpenedFont font(bytes);
    ASSERT_NE(font.font, nullptr);
    int32_t err = 0;
    GlyphScaler* scaler =
        GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(), kRenderGray, 0);
    ASSERT_NE(scaler, nullptr);
    GlyphOutline outline = {};
    const struct {
        uint32_t glyph;
        int32_t code;
    } cases[] = {{1, kGlyphTooLarge}, {2, kGlyphTooLarge}, {3, kGlyphTooLarge}, {4, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE("glyph " + std::to_string(c.glyph));
        // A pixel per font unit: the far points lie 17000 pixels out.
        err = 0;
        GlyphScaler::getOutline(scaler, &err, c.glyph, {1000 << 16, 0, 0, 1000 << 16, 0, 0}, &outline);
        EXPECT_EQ(err, c.code) << std::hex << err;
        if (c.code == 0) {
            EXPECT_EQ(outline.xMax, 16300 << 16);
        }
    }
    std::free(outline.words);
    GlyphScaler::destroy(scaler);
}

// Glyph 1 of each font is a record written byte by byte (the loca entry is
// exactly its length): the loader refuses it with the code given.
TEST(TrueTypeGlyphLoad, DamagedRecordsAreRefusedWithTheirCodes) {
    const std::string prelude = R"(
import sys, struct
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables._g_l_y_f import Glyph

def font_with(record):
    fb = FontBuilder(1000, isTTF=True)
    fb.setupGlyphOrder(['.notdef', 'damaged'])
    fb.setupCharacterMap({0x41: 'damaged'})
    fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'damaged': TTGlyphPen(None).glyph()})
    fb.setupHorizontalMetrics({'.notdef': (500, 0), 'damaged': (500, 0)})
    fb.setupHorizontalHeader(ascent=800, descent=-200)
    fb.setupNameTable({'familyName': 'Damaged', 'styleName': 'Regular'})
    fb.setupOS2(); fb.setupPost()
    f = fb.font
    f['glyf']['damaged'] = Glyph(bytes(record))
    f['glyf'].padding = 0
    f.recalcBBoxes = False
    f.save(sys.argv[1])

def header(contours):
    return struct.pack('>hhhhh', contours, 0, 0, 400, 400)
)";
    struct Case {
        const char* name;
        const char* record;  // Python bytes expression
        int32_t code;        // 0: loads
    } cases[] = {
        {"intact", "header(1) + struct.pack('>HH', 3, 0) + bytes([1] * 4) + bytes([0, 0, 1, 144, 0, 0, 254, 112]) + "
                   "bytes([0, 0, 0, 0, 1, 144, 0, 0])",
         0},
        {"contour ends cut short", "header(2) + struct.pack('>H', 3)", kTrueTypeTruncated},
        {"contour ends going back", "header(2) + struct.pack('>HHH', 5, 3, 0)", kTrueTypeBadPoints},
        {"program beyond the record", "header(1) + struct.pack('>HH', 3, 100) + bytes(2)", kTrueTypeTruncated},
        {"flags cut short", "header(1) + struct.pack('>HH', 3, 0) + bytes([1, 1])", kTrueTypeTruncated},
        {"flag repeated past the points", "header(1) + struct.pack('>HH', 3, 0) + bytes([9, 10]) + bytes(16)",
         kTrueTypeBadPoints},
        {"repeat count missing", "header(1) + struct.pack('>HH', 3, 0) + bytes([1, 1, 1, 9])", kTrueTypeTruncated},
        {"x coordinates cut short", "header(1) + struct.pack('>HH', 3, 0) + bytes(4) + bytes(7)", kTrueTypeTruncated},
        {"y coordinates cut short", "header(1) + struct.pack('>HH', 3, 0) + bytes([0x37] * 4) + bytes(4) + bytes(3)",
         kTrueTypeTruncated},
        {"too many contours", "header(40000 - 65536) + bytes(8)", kTrueTypeBadContourCount},
        {"composite cut in its component", "header(-1) + struct.pack('>HH', 0x2, 0)", kTrueTypeTruncated},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = makeFontWithFontTools(prelude + "font_with(" + c.record + ")\n");
        ASSERT_FALSE(bytes.empty());
        OpenedFont font(bytes);
        ASSERT_NE(font.font, nullptr);
        TrueTypeLimits limits = trueTypeLimitsOf(font.font, &font.err);
        GlyphPoints points;
        GlyphPoints::init(&points, defaultEngineAllocator(), &font.err);
        int32_t err = 0;
        loadTrueTypeGlyph(font.font, &err, 1, limits, nullptr, &points);
        EXPECT_EQ(err, c.code) << std::hex << err;
        if (c.code == 0) {
            EXPECT_EQ(points.x.count, 4u);
        }
        GlyphPoints::release(&points);
        // The product reports the glyph as damaged.
        err = 0;
        GlyphScaler* scaler = GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(),
                                                  kRenderGray, kScaleHint);
        ASSERT_NE(scaler, nullptr);
        GlyphBitmap bitmap = {};
        err = 0;
        GlyphScaler::getBitmap(scaler, &err, 1, {20 << 16, 0, 0, 20 << 16, 0, 0}, &bitmap);
        EXPECT_EQ(err, c.code ? kScalerTrueTypeGlyphFailed : 0) << std::hex << err;
        std::free(bitmap.pixels);
        GlyphScaler::destroy(scaler);
    }
}

}  // namespace
}  // namespace tuvo
