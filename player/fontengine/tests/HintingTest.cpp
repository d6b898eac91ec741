// Hinted TrueType outlines against FreeType's v40 interpreter (its default:
// gray-scale hinting that moves points along y only).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_MODULE_H
#include FT_DRIVER_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/fontengine/FixedPoint.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/TrueTypeHinter.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

struct Points {
    std::vector<double> x, y;
};

// The on-curve and off-curve points of our outline, in the order they were
// emitted (implied midpoints included), to compare with FreeType's.
Points freeTypePoints(FT_Face face) {
    Points p;
    const FT_Outline& o = face->glyph->outline;
    for (int i = 0; i < o.n_points; i++) {
        p.x.push_back(o.points[i].x / 64.0);
        p.y.push_back(o.points[i].y / 64.0);
    }
    return p;
}

struct HintFixture {
    OpenedFont font;
    GlyphScaler* scaler = nullptr;
    GlyphPoints* points = nullptr;
    GlyphOutline outline = {};
    explicit HintFixture(const char* path, int32_t renderMode = kRenderGray) : font(readWholeFile(path)) {
        if (font.font)
            scaler = GlyphScaler::create(defaultEngineAllocator(), &font.err, font.font, defaultEngineAllocator(),
                                         renderMode, kScaleHint);
    }
    ~HintFixture() {
        std::free(outline.words);
        GlyphScaler::destroy(scaler);
    }
};

// Hinted points of a glyph (before the quadratic output), in pixels: the
// scaler keeps the last glyph's points.
Points enginePoints(HintFixture& f, uint32_t g, int ppem, int ppemX = 0) {
    int x = ppemX ? ppemX : ppem;
    GlyphScaler::getOutline(f.scaler, &f.font.err, g, {x << 16, 0, 0, ppem << 16, 0, 0}, &f.outline);
    Points p;
    GlyphPoints& gp = f.scaler->points;
    for (uint64_t i = 0; i < gp.x.count; i++) {
        p.x.push_back(gp.x.items<int32_t>()[i] / 65536.0);
        p.y.push_back(gp.y.items<int32_t>()[i] / 65536.0);
    }
    return p;
}

// FreeType's TrueType interpreter version for the glyphs loaded while it
// lives (35: full hinting on both axes; 40, the default: y only).
struct InterpreterVersion {
    FT_Library library;
    explicit InterpreterVersion(FT_Face face, FT_UInt version) : library(face->glyph->library) {
        FT_Property_Set(library, "truetype", "interpreter-version", &version);
    }
    ~InterpreterVersion() {
        FT_UInt v40 = 40;
        FT_Property_Set(library, "truetype", "interpreter-version", &v40);
    }
};

struct AxisDistances {
    int glyphs = 0, closeX = 0, closeY = 0, closeBoth = 0;
    double worstX = 0, worstY = 0;
};

// Compares every fifth glyph's hinted points with FreeType's points loaded
// with the given flags; a glyph is close on an axis when every point is
// within the tolerance.
AxisDistances compareWithFreeType(HintFixture& f, FreeTypeFace& ft, int ppem, FT_Int32 loadFlags, double tolerance,
                                  int ppemX = 0) {
    AxisDistances d;
    FT_Set_Pixel_Sizes(ft.face, FT_UInt(ppemX), FT_UInt(ppem));
    for (FT_Long g = 1; g < ft.face->num_glyphs; g += 5) {
        EXPECT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), loadFlags | FT_LOAD_NO_BITMAP), 0);
        Points want = freeTypePoints(ft.face);
        Points got = enginePoints(f, uint32_t(g), ppem, ppemX);
        EXPECT_EQ(f.font.err, 0);
        if (got.x.size() != want.x.size()) {
            ADD_FAILURE() << "glyph " << g << " point count";
            continue;
        }
        double dx = 0, dy = 0;
        for (size_t i = 0; i < got.x.size(); i++) {
            dx = std::max(dx, std::fabs(got.x[i] - want.x[i]));
            dy = std::max(dy, std::fabs(got.y[i] - want.y[i]));
        }
        d.glyphs++;
        d.closeX += dx <= tolerance;
        d.closeY += dy <= tolerance;
        d.closeBoth += dx <= tolerance && dy <= tolerance;
        d.worstX = std::max(d.worstX, dx);
        d.worstY = std::max(d.worstY, dy);
    }
    return d;
}

// Mono output hints both axes to whole pixels, as FreeType's v35
// interpreter does.
TEST(TrueTypeHinting, WholePixelModeWithinToleranceOfFreeTypeV35) {
    for (const char* path : {kDejaVuSans, kLiberationSans}) {
        SCOPED_TRACE(path);
        HintFixture f(path, kRenderMono);
        ASSERT_NE(f.scaler, nullptr);
        ASSERT_NE(f.scaler->trueType.hinter, nullptr);
        FreeTypeFace ft(f.font.bytes);
        InterpreterVersion v35(ft.face, 35);
        for (int ppem : {9, 12, 16, 24, 48}) {
            AxisDistances d = compareWithFreeType(f, ft, ppem, FT_LOAD_TARGET_MONO, 1 / 64.0);
            // Most glyphs agree on every point within 1/64 pixel; none by
            // more than two pixels.
            EXPECT_GE(d.closeBoth * 10, d.glyphs * 8) << ppem << " px: " << d.closeBoth << " of " << d.glyphs;
            EXPECT_LE(d.worstX, 2.0) << ppem;
            EXPECT_LE(d.worstY, 2.0) << ppem;
        }
    }
}

// A stretched size (x and y pixels per em differ) is hinted too: control
// values follow the projection's axis ratio and MPPEM answers the projected
// size, as FreeType's v35 interpreter does. (Liberation Sans asks GETINFO
// whether the glyph is stretched and then leaves it alone, while FreeType
// answers that bit from its own transform only: DejaVu Sans is compared.)
TEST(TrueTypeHinting, StretchedSizesWithinToleranceOfFreeTypeV35) {
    {
        const char* path = kDejaVuSans;
        HintFixture f(path, kRenderMono);
        ASSERT_NE(f.scaler, nullptr);
        FreeTypeFace ft(f.font.bytes);
        InterpreterVersion v35(ft.face, 35);
        struct Size {
            int x, y;
        } sizes[] = {{18, 12}, {12, 18}, {24, 16}, {9, 14}};
        for (const Size& s : sizes) {
            AxisDistances d = compareWithFreeType(f, ft, s.y, FT_LOAD_TARGET_MONO, 1 / 64.0, s.x);
            EXPECT_GE(d.closeBoth * 10, d.glyphs * 8) << s.x << "x" << s.y << " px: " << d.closeBoth << " of "
                                                      << d.glyphs;
            // A few glyphs' stems land a pixel or two apart.
            EXPECT_LE(d.worstX, 3.0) << s.x << "x" << s.y;
            EXPECT_LE(d.worstY, 3.0) << s.x << "x" << s.y;
        }
    }
}

// Hinted points of a glyph drawn skewed: x moves by skew times y (x and y
// sizes ppem), in pixels.
Points skewedEnginePoints(HintFixture& f, uint32_t g, int ppem, double skew) {
    int32_t c = int32_t(std::lround(skew * ppem * 65536));
    GlyphScaler::getOutline(f.scaler, &f.font.err, g, {ppem << 16, 0, c, ppem << 16, 0, 0}, &f.outline);
    Points p;
    GlyphPoints& gp = f.scaler->points;
    for (uint64_t i = 0; i < gp.x.count; i++) {
        p.x.push_back(gp.x.items<int32_t>()[i] / 65536.0);
        p.y.push_back(gp.y.items<int32_t>()[i] / 65536.0);
    }
    return p;
}

// A skewed size is hinted at its axes' scales and skewed afterwards, as
// FreeType hints before it applies a transform: the points land where
// FreeType's v35 interpreter puts them with the skew as its transform (a
// good share of DejaVu's glyphs come out as they would unhinted at these
// sizes, not most).
TEST(TrueTypeHinting, SkewedSizesAreHintedThenSkewedAsFreeTypeDoes) {
    HintFixture f(kDejaVuSans, kRenderMono);
    ASSERT_NE(f.scaler, nullptr);
    FreeTypeFace ft(f.font.bytes);
    InterpreterVersion v35(ft.face, 35);
    for (double skew : {0.25, -0.2}) {
        for (int ppem : {12, 16}) {
            FT_Set_Pixel_Sizes(ft.face, FT_UInt(ppem), FT_UInt(ppem));
            int glyphs = 0, close = 0, closeUnhinted = 0;
            for (FT_Long g = 1; g < ft.face->num_glyphs; g += 5) {
                Points got = skewedEnginePoints(f, uint32_t(g), ppem, skew);
                EXPECT_EQ(f.font.err, 0);
                auto distance = [&](FT_Int32 flags) {
                    FT_Matrix m = {0x10000, FT_Fixed(std::lround(skew * 65536)), 0, 0x10000};
                    FT_Set_Transform(ft.face, &m, nullptr);
                    EXPECT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), flags | FT_LOAD_NO_BITMAP), 0);
                    FT_Set_Transform(ft.face, nullptr, nullptr);
                    Points want = freeTypePoints(ft.face);
                    if (want.x.size() != got.x.size())
                        return 1e9;
                    double d = 0;
                    for (size_t i = 0; i < got.x.size(); i++)
                        d = std::max({d, std::fabs(got.x[i] - want.x[i]), std::fabs(got.y[i] - want.y[i])});
                    return d;
                };
                ++glyphs;
                close += distance(FT_LOAD_TARGET_MONO) <= 1 / 32.0;
                closeUnhinted += distance(FT_LOAD_NO_HINTING) <= 1 / 32.0;
            }
            EXPECT_GE(close * 10, glyphs * 8) << skew << " at " << ppem << " px: " << close << " of " << glyphs;
            EXPECT_LE(closeUnhinted * 10, glyphs * 6) << skew << " at " << ppem << " px: " << closeUnhinted;
        }
    }
}

// Gray output hints y to whole pixels (FreeType's v40 interpreter does the
// same) and x on a 1/16-pixel grid fitted back toward the unhinted
// positions.
TEST(TrueTypeHinting, OversampledModeKeepsYOfFreeTypeV40AndXNearUnhinted) {
    for (const char* path : {kDejaVuSans, kLiberationSans}) {
        SCOPED_TRACE(path);
        HintFixture f(path, kRenderGray);
        ASSERT_NE(f.scaler, nullptr);
        ASSERT_NE(f.scaler->trueType.hinter, nullptr);
        FreeTypeFace ft(f.font.bytes);
        for (int ppem : {9, 12, 16, 24, 48}) {
            // y: within a pixel of FreeType's v40 on nearly every glyph
            // (rasterizer answers and the whole-pixel refusal make some
            // glyphs take other branches), exactly on most DejaVu glyphs.
            AxisDistances y = compareWithFreeType(f, ft, ppem, FT_LOAD_TARGET_NORMAL, 1.0);
            EXPECT_GE(y.closeY * 10, y.glyphs * 9) << ppem << " px: " << y.closeY << " of " << y.glyphs;
            if (path == kDejaVuSans) {
                AxisDistances exact = compareWithFreeType(f, ft, ppem, FT_LOAD_TARGET_NORMAL, 1 / 64.0);
                EXPECT_GE(exact.closeY * 4, exact.glyphs * 3) << ppem << " px: " << exact.closeY;
            }
            // x: within half a pixel of the unhinted outline on most
            // glyphs (DejaVu's glyph that draws the size as digits
            // collapses by design).
            AxisDistances x = compareWithFreeType(f, ft, ppem, FT_LOAD_NO_HINTING, 0.5);
            EXPECT_GE(x.closeX * 100, x.glyphs * 88) << ppem << " px: " << x.closeX << " of " << x.glyphs;
        }
    }
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

using namespace fonttest;

// A TrueType font with glyph A (a square of 4 points, or `points` points
// along its bottom edge), its glyph program, and optional font and control
// value programs, all as fontTools assembly.
std::vector<uint8_t> fontWithPrograms(const std::string& glyphProgram, const std::string& fontProgram,
                                      const std::string& controlProgram, int points = 4) {
    return makeFontWithFontTools(R"(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import newTable
from fontTools.ttLib.tables.ttProgram import Program
import array
n = )" + std::to_string(points) + R"(
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(['.notdef', 'A', 'E'])
fb.setupCharacterMap({0x41: 'A', 0x45: 'E'})
pen = TTGlyphPen(None)
pen.moveTo((100, 0))
for i in range(1, n - 3):
    pen.lineTo((100 + 400 * i // (n - 2), 0))
pen.lineTo((500, 0)); pen.lineTo((500, 410)); pen.lineTo((100, 410)); pen.closePath()
a = pen.glyph()
def program(text):
    p = Program(); p.fromAssembly(text.split()); return p
a.program = program(')" + glyphProgram + R"(')
e = TTGlyphPen(None).glyph()
e.program = program(')" + glyphProgram + R"(')
fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'A': a, 'E': e})
fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (600, 100), 'E': (600, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Programs', 'styleName': 'Regular'})
fb.setupOS2(); fb.setupPost(); fb.setupMaxp()
f = fb.font
m = f['maxp']
m.maxStackElements = 64; m.maxFunctionDefs = 4; m.maxStorage = 4; m.maxTwilightPoints = 4; m.maxZones = 2
m.maxSizeOfInstructions = 1000
if ')" + fontProgram + R"(':
    f['fpgm'] = newTable('fpgm'); f['fpgm'].program = program(')" + fontProgram + R"(')
if ')" + controlProgram + R"(':
    f['prep'] = newTable('prep'); f['prep'].program = program(')" + controlProgram + R"(')
f['cvt '] = newTable('cvt '); f['cvt '].values = array.array('h', [410, 0])
f.save(sys.argv[1])
)");
}

struct ProgramFont {
    OpenedFont font;
    GlyphScaler* scaler = nullptr;
    GlyphPoints points;
    explicit ProgramFont(std::vector<uint8_t> bytes) : font(std::move(bytes)) {
        GlyphPoints::init(&points, defaultEngineAllocator(), &font.err);
        if (font.font)
            scaler = GlyphScaler::create(defaultEngineAllocator(), &font.err, font.font, defaultEngineAllocator(),
                                         kRenderGray, kScaleHint);
    }
    ~ProgramFont() {
        GlyphPoints::release(&points);
        GlyphScaler::destroy(scaler);
    }
    // Loads glyph g hinted at ppem (ppemX along x when given); returns the
    // loader's error word.
    int32_t loadHinted(uint32_t g, int ppem, TrueTypeHintMode mode = {kHintWholePixels, 1, 1, 0}, int ppemX = 0) {
        int32_t err = 0;
        ppemX = ppemX ? ppemX : ppem;
        TrueTypeScaling scaling = {mulDivWide(ppemX << 16, 64, 1000), mulDivWide(ppem << 16, 64, 1000), false, nullptr,
                                   nullptr};
        prepareTrueTypeHinting(scaler->trueType.hinter, &err, &scaling, ppemX << 16, ppem << 16, mode);
        loadTrueTypeGlyph(font.font, &err, g, scaler->trueType.limits, &scaling, &points);
        return err;
    }
};

TEST(TrueTypeHinting, GlyphProgramRoundsXToWholePixelsOrToTheFineGrid) {
    // Point 2 (the top right corner, at 410 units = 4.92 px at 12 ppem) goes
    // to cvt 0 rounded (5 px); point 3's x (100 units = 1.2 px, 77) is
    // rounded along x: to a whole pixel (64), or on the oversampled axis to
    // 1/16 pixel (76), while y stays on whole pixels either way.
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 2 0 MIAP[1] SVTCA[1] PUSHB[ ] 3 MDAP[1]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    ASSERT_NE(f.scaler->trueType.hinter, nullptr);
    struct Case {
        TrueTypeHintMode mode;
        int32_t x3;
    } cases[] = {{{kHintWholePixels, 1, 1, 0}, 64}, {{kHintOversampled, 6, 1, 0}, 76}, {{kHintOversampled, 8, 1, 0}, 76}};
    for (const Case& c : cases) {
        EXPECT_EQ(f.loadHinted(1, 12, c.mode), 0);
        EXPECT_EQ(f.points.y.items<int32_t>()[2], 5 * 64) << c.mode.xFactor;
        EXPECT_EQ(f.points.x.items<int32_t>()[3], c.x3) << c.mode.xFactor;
    }
}

TEST(TrueTypeHinting, SuperRoundingUsesItsPeriodsPhasesAndThresholds) {
    // MDAP[1] rounds point 3's y (410 units at 12 ppem: 315 in 26.6) with
    // the super-round state a selector sets: bits 7-6 period, 5-4 phase,
    // 3-0 threshold. The 45-degree periods round through their 2.14
    // factors; the reserved period selector gives 999 (mask -999: 815 & -999
    // is 9) or, at 45 degrees, 4 with the factor 999.
    struct Case {
        const char* op;
        int selector;
        int32_t y3;
    } cases[] = {
        {"SROUND", 0x48, 320},   // period 64, threshold 32
        {"SROUND", 0x58, 336},   // phase 16: (315 + 32 - 16) & -64, + 16
        {"SROUND", 0x1C, 328},   // period 32, phase 8, threshold 32
        {"SROUND", 0xC8, 9},     // reserved period: 999, threshold 500
        {"S45ROUND", 0x48, 317}, // period 45, threshold 23: 477 -> 448 x 0.7074
        {"S45ROUND", 0xC0, 316}, // reserved: factor 999, threshold 3
    };
    for (const Case& c : cases) {
        std::string program = "SVTCA[0] PUSHB[ ] " + std::to_string(c.selector) + " " + c.op + "[ ] PUSHB[ ] 3 MDAP[1]";
        ProgramFont f(fontWithPrograms(program, "", ""));
        ASSERT_NE(f.scaler, nullptr);
        EXPECT_EQ(f.loadHinted(1, 12, {kHintWholePixels, 1, 1, 0}), 0) << c.op << " " << c.selector;
        EXPECT_EQ(f.points.y.items<int32_t>()[3], c.y3) << c.op << " " << c.selector;
    }
}

TEST(TrueTypeHinting, AStretchedSizeAnswersItsProjectedPpemAndSaysSo) {
    // Point 3 (y 410 units) shifted along y by what MPPEM or GETINFO's
    // stretched bit (selector 4: 0x200) answers, in 26.6: at 18 x 12 the
    // size along y is 12 pixels and along x 18, and the size is stretched;
    // at 12 x 12 it is not.
    struct Case {
        const char* program;
        int ppemX, ppem;
        int32_t shift;
    } cases[] = {
        {"SVTCA[0] PUSHB[ ] 3 MPPEM[ ] SHPIX[ ]", 18, 12, 12},
        {"SVTCA[1] MPPEM[ ] SVTCA[0] PUSHB[ ] 3 SWAP[ ] SHPIX[ ]", 18, 12, 18},
        {"SVTCA[0] PUSHB[ ] 3 MPPEM[ ] SHPIX[ ]", 12, 12, 12},
        {"SVTCA[0] PUSHB[ ] 3 4 GETINFO[ ] SHPIX[ ]", 18, 12, 0x200},
        {"SVTCA[0] PUSHB[ ] 3 4 GETINFO[ ] SHPIX[ ]", 12, 12, 0},
    };
    for (const Case& c : cases) {
        ProgramFont f(fontWithPrograms(c.program, "", ""));
        ASSERT_NE(f.scaler, nullptr);
        EXPECT_EQ(f.loadHinted(1, c.ppem, {kHintWholePixels, 1, 1, 0}, c.ppemX), 0) << c.program;
        int32_t y3 = (410 * c.ppem * 64 + 500) / 1000;
        EXPECT_EQ(f.points.y.items<int32_t>()[3], y3 + c.shift) << c.program << " " << c.ppemX << "x" << c.ppem;
    }
}

// GETINFO's rotated bit (selector 2: 0x100) answers whether the glyph
// scaler skews the hinted points; a plain size is not rotated.
TEST(TrueTypeHinting, ASkewedSizeSaysItIsRotated) {
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 3 2 GETINFO[ ] SHPIX[ ]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    GlyphScaler::setRenderMode(f.scaler, &f.font.err, kRenderMono);
    ASSERT_EQ(f.font.err, 0);
    GlyphOutline outline = {};
    int32_t y3 = (410 * 12 * 64 + 500) / 1000;
    for (int32_t skew : {0, 3 << 16}) {
        GlyphScaler::getOutline(f.scaler, &f.font.err, 1, {12 << 16, 0, skew, 12 << 16, 0, 0}, &outline);
        ASSERT_EQ(f.font.err, 0);
        EXPECT_EQ(f.scaler->points.y.items<int32_t>()[3], (y3 + (skew ? 0x100 : 0)) * 1024) << skew;
    }
    std::free(outline.words);
}

TEST(TrueTypeHinting, OversampledModeDropsSubPixelDeltas) {
    // DELTAP1 of point 3 at 12 ppem (delta base 9: high nibble 3) by +1/8
    // pixel (low nibble 8, shift 3) along y: applied to whole pixels, not
    // in the oversampled mode, where steps below a pixel are ignored.
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 56 3 1 DELTAP1[ ]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    int32_t y3 = (410 * 12 * 64 + 500) / 1000;
    EXPECT_EQ(f.loadHinted(1, 12, {kHintWholePixels, 1, 1, 0}), 0);
    EXPECT_EQ(f.points.y.items<int32_t>()[3], y3 + 8);
    EXPECT_EQ(f.loadHinted(1, 12, {kHintOversampled, 8, 1, 0}), 0);
    EXPECT_EQ(f.points.y.items<int32_t>()[3], y3);
}

TEST(TrueTypeHinting, OversampledModeDropsTheShiftOfAWholePixelRoutine) {
    // A glyph program whose whole range is a routine that shifts points by
    // a pixel when MPPEM equals a value (here always: 12 == 12).
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 2 0 MIAP[1] PUSHB[ ] 3 64 12 0 CALL[ ]",
                                   "PUSHB[ ] 0 FDEF[ ] MPPEM[ ] EQ[ ] IF[ ] SHPIX[ ] ELSE[ ] POP[ ] POP[ ] EIF[ ] ENDF[ ]",
                                   ""));
    ASSERT_NE(f.scaler, nullptr);
    int32_t y3 = (410 * 12 * 64 + 500) / 1000;
    EXPECT_EQ(f.loadHinted(1, 12, {kHintWholePixels, 1, 1, 0}), 0);
    EXPECT_EQ(f.points.y.items<int32_t>()[3], y3 + 64);
    EXPECT_EQ(f.loadHinted(1, 12, {kHintOversampled, 8, 1, 0}), 0);
    EXPECT_EQ(f.points.y.items<int32_t>()[3], y3);
}

TEST(TrueTypeHinting, OversampledModeRefusesAControlProgramMadeForWholePixels) {
    // A control value program writing cvt 0 followed by a known routine
    // that only works on whole-pixel rasterizers: the oversampled size is
    // left unhinted, the whole-pixel one runs it.
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 2 0 MIAP[1]", "",
                                   "PUSHB[ ] 3 0 64 WCVTF[ ] PUSHB[ ] 0 RCVT[ ] PUSHB[ ] 10 MAX[ ] ELSE[ ] PUSHB[ ] 0 "
                                   "EIF[ ] PUSHB[ ] 33 1 GETINFO[ ] GT[ ] IF[ ] PUSHB[ ] 8 MUL[ ] EIF[ ] WS[ ]"));
    ASSERT_NE(f.scaler, nullptr);
    int32_t code = 0;
    EXPECT_EQ(f.loadHinted(1, 12, {kHintOversampled, 8, 1, 0}), 0);
    EXPECT_EQ(trueTypeHinterStatus(f.scaler->trueType.hinter, &code), 2);
    EXPECT_EQ(code, trueTypeHintError(kHintControlProgramRefused));
    EXPECT_EQ(f.points.y.items<int32_t>()[2], (410 * 12 * 64 + 500) / 1000);
    EXPECT_EQ(f.loadHinted(1, 12, {kHintWholePixels, 1, 1, 0}), 0);
    EXPECT_EQ(trueTypeHinterStatus(f.scaler->trueType.hinter, &code), 0);
    EXPECT_EQ(f.points.y.items<int32_t>()[2], 5 * 64);
}

TEST(TrueTypeScaler, StagesRunInOrder) {
    OpenedFont font(readWholeFile(kDejaVuSans));
    uint16_t maxp[14];
    for (int i = 0; i < 14; i++) maxp[i] = uint16_t(font.font->maxp->readU16(&font.err, 4 + 2 * i));
    TrueTypeScaler t = {};
    TrueTypeBuild build = {};
    GlyphPoints points;
    GlyphPoints::init(&points, defaultEngineAllocator(), &font.err);
    int32_t err = 0;
    const TrueTypeHintMode gray = {kHintOversampled, 8, 1, 0};
    EXPECT_EQ(TrueTypeScaler::newTransformation(&t, 12 << 16, 0, 12 << 16, gray), kTrueTypeStageOrder);
    ASSERT_EQ(TrueTypeScaler::openFont(&t, defaultEngineAllocator(), font.font, maxp), 0);
    EXPECT_EQ(t.state, uint32_t(kTrueTypeFontOpened));
    EXPECT_EQ(TrueTypeScaler::newGlyph(&t, 36, TrueTypeScaler::Hinting::On), kTrueTypeStageOrder);
    EXPECT_EQ(buildTrueTypeOutline(&t, 0, 1, &points, &build), kTrueTypeStageOrder);
    EXPECT_EQ(TrueTypeScaler::newTransformation(&t, 12 << 16, 0, 12 << 16, gray), 0);
    EXPECT_EQ(buildTrueTypeOutline(&t, 0, 1, &points, &build), kTrueTypeStageOrder);
    EXPECT_EQ(TrueTypeScaler::newGlyph(&t, maxp[0], TrueTypeScaler::Hinting::On), kTrueTypeGlyphRange);
    EXPECT_EQ(TrueTypeScaler::newGlyph(&t, 36, TrueTypeScaler::Hinting::On), 0);
    EXPECT_EQ(buildTrueTypeOutline(&t, kLoadHinting, 1, &points, &build), 0);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(t.state, uint32_t(kTrueTypeFontOpened | kTrueTypeTransformationSet | kTrueTypeGlyphSelected |
                                kTrueTypeOutlineBuilt));
    EXPECT_TRUE(build.hinted);
    EXPECT_GT(points.x.count, 0u);
    // A skewed transformation is hinted too, at its axes' scales.
    EXPECT_EQ(TrueTypeScaler::newTransformation(&t, 12 << 16, 3 << 16, 12 << 16, gray), 0);
    EXPECT_EQ(TrueTypeScaler::newGlyph(&t, 36, TrueTypeScaler::Hinting::On), 0);
    EXPECT_TRUE(t.hint);
    EXPECT_EQ(buildTrueTypeOutline(&t, kLoadHinting, 1, &points, &build), 0);
    EXPECT_TRUE(build.hinted);
    TrueTypeScaler::close(&t);
    GlyphPoints::release(&points);
    // Units per em outside 16..16384 cannot be opened.
    OpenedFont tiny(makeFontWithFontTools(R"(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
fb = FontBuilder(8, isTTF=True)
fb.setupGlyphOrder(['.notdef'])
fb.setupCharacterMap({})
fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph()})
fb.setupHorizontalMetrics({'.notdef': (4, 0)})
fb.setupHorizontalHeader(ascent=6, descent=-2)
fb.setupNameTable({'familyName': 'Tiny', 'styleName': 'Regular'})
fb.setupOS2(); fb.setupPost(); fb.setupMaxp()
fb.font.save(sys.argv[1])
)"));
    ASSERT_NE(tiny.font, nullptr);
    TrueTypeScaler u = {};
    EXPECT_EQ(TrueTypeScaler::openFont(&u, defaultEngineAllocator(), tiny.font, maxp), kTrueTypeUnitsPerEm);
    TrueTypeScaler::close(&u);
}

TEST(TrueTypeHinting, AdvancesRoundToWholePixelsOrToOneOverTheFactor) {
    struct Case {
        int32_t advance26, factor, rounded;
    } cases[] = {{99, 1, 128}, {99, 6, 96}, {99, 8, 96}, {95, 8, 96}, {90, 8, 88}, {31, 1, 0}, {-99, 1, -128}};
    for (const Case& c : cases) EXPECT_EQ(roundHintedAdvance(c.advance26, c.factor), c.rounded) << c.advance26 << " " << c.factor;
}

TEST(TrueTypeHinting, BackwardJumpLoopStopsOnItsBudget) {
    ProgramFont f(fontWithPrograms("PUSHW[ ] -3 JMPR[ ]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    EXPECT_EQ(f.loadHinted(1, 12), trueTypeHintError(kHintJumpBudgetExhausted));
    // The scaler renders the glyph unhinted instead.
    GlyphOutline outline = {};
    int32_t err = 0;
    GlyphScaler::getOutline(f.scaler, &err, 1, {12 << 16, 0, 0, 12 << 16, 0, 0}, &outline);
    EXPECT_EQ(err, 0);
    EXPECT_GT(outline.wordCount, 0);
    std::free(outline.words);
}

TEST(TrueTypeHinting, WorkBudgetCountsThePointsAProgramTouches) {
    // A function that interpolates every point, called 60000 times over a
    // glyph of 4000 points: 240 million point moves unless the budget
    // counts them.
    ProgramFont f(fontWithPrograms("PUSHW[ ] 30000 PUSHB[ ] 0 LOOPCALL[ ] PUSHW[ ] 30000 PUSHB[ ] 0 LOOPCALL[ ]",
                                   "PUSHB[ ] 0 FDEF[ ] SVTCA[0] PUSHB[ ] 1 MDAP[1] IUP[0] ENDF[ ]", "", 4000));
    ASSERT_NE(f.scaler, nullptr);
    ASSERT_NE(f.scaler->trueType.hinter, nullptr);
    EXPECT_EQ(f.loadHinted(1, 12), trueTypeHintError(kHintWorkBudgetExhausted));
}

TEST(TrueTypeHinting, RecursionStopsOnTheCallBudget) {
    ProgramFont f(fontWithPrograms("PUSHB[ ] 0 CALL[ ]", "PUSHB[ ] 0 FDEF[ ] PUSHB[ ] 0 CALL[ ] ENDF[ ]", ""));
    ASSERT_NE(f.scaler, nullptr);
    EXPECT_EQ(f.loadHinted(1, 12), trueTypeHintError(kHintCallBudgetExhausted));
}

TEST(TrueTypeHinting, FailedControlValueProgramIsRememberedForItsSize) {
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 2 0 MIAP[1]", "", "PUSHB[ ] 9 CALL[ ]"));
    ASSERT_NE(f.scaler, nullptr);
    int32_t code = 0;
    for (int attempt = 0; attempt < 2; attempt++) {
        EXPECT_EQ(f.loadHinted(1, 12), 0);
        EXPECT_EQ(trueTypeHinterStatus(f.scaler->trueType.hinter, &code), 2) << attempt;
        EXPECT_EQ(code, trueTypeHintError(kHintUndefinedFunction));
        // Unhinted: point 2 keeps its scaled height (410 units at 12 ppem).
        EXPECT_EQ(f.points.y.items<int32_t>()[2], (410 * 12 * 64 + 500) / 1000);
    }
}

TEST(TrueTypeHinting, ProgramsMayAddressAllEightPhantomPoints) {
    // Glyph A has 4 points; slots 4 to 11 are its phantom points.
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 11 MDAP[1] PUSHB[ ] 5 MDAP[1]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    EXPECT_EQ(f.loadHinted(1, 12), 0);
    ProgramFont g(fontWithPrograms("SVTCA[0] PUSHB[ ] 12 MDAP[1]", "", ""));
    EXPECT_EQ(g.loadHinted(1, 12), trueTypeHintError(kHintPointOutOfRange));
}

TEST(TrueTypeHinting, EmptyGlyphHasNoPointsAndAGridAdvance) {
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 1 MDAP[1]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    GlyphOutline outline = {};
    int32_t err = 0;
    GlyphScaler::getOutline(f.scaler, &err, 2, {12 << 16, 0, 0, 12 << 16, 0, 0}, &outline);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(outline.wordCount, 0);
    // 600 units at 12 ppem is 7.2 pixels: 7.25 on the 1/8-pixel grid of
    // gray output.
    EXPECT_EQ(outline.advanceX, 7 << 16 | 0x4000);
    std::free(outline.words);
}

// A glyph's outline through a scaler of the given render mode at ppem.
struct ScaledGlyph {
    GlyphOutline outline = {};
    int32_t err = 0;
    ScaledGlyph(GlyphScaler* scaler, uint32_t g, int ppem) {
        GlyphScaler::getOutline(scaler, &err, g, {ppem << 16, 0, 0, ppem << 16, 0, 0}, &outline);
    }
    ~ScaledGlyph() { std::free(outline.words); }
    std::vector<int32_t> words() const { return std::vector<int32_t>(outline.words, outline.words + outline.wordCount); }
};

GlyphScaler* makeScaler(OpenedFont& font, int32_t renderMode, int32_t flags) {
    return GlyphScaler::create(defaultEngineAllocator(), &font.err, font.font, defaultEngineAllocator(), renderMode, flags);
}

TEST(TrueTypeHinting, OversampledGlyphWhoseProgramNeverTouchesWholePixelsIsDrawnUnhinted) {
    // Both programs round point 3 along x; only the second also places a
    // point along y, the whole-pixel axis of gray output.
    for (bool touchesY : {false, true}) {
        OpenedFont font(fontWithPrograms(touchesY ? "SVTCA[1] PUSHB[ ] 3 MDAP[1] SVTCA[0] PUSHB[ ] 2 MDAP[1]"
                                                  : "SVTCA[1] PUSHB[ ] 3 MDAP[1] PUSHB[ ] 2 MDAP[1]",
                                         "", ""));
        GlyphScaler* hinted = makeScaler(font, kRenderGray, kScaleHint);
        GlyphScaler* plain = makeScaler(font, kRenderGray, 0);
        ASSERT_NE(hinted, nullptr);
        ASSERT_NE(plain, nullptr);
        ScaledGlyph a(hinted, 1, 13), b(plain, 1, 13);
        EXPECT_EQ(a.err, 0);
        if (touchesY)
            EXPECT_NE(a.words(), b.words());
        else
            EXPECT_EQ(a.words(), b.words());
        // Whole-pixel output keeps the program's work either way.
        GlyphScaler* mono = makeScaler(font, kRenderMono, kScaleHint);
        GlyphScaler* monoPlain = makeScaler(font, kRenderMono, 0);
        ScaledGlyph c(mono, 1, 13), d(monoPlain, 1, 13);
        EXPECT_NE(c.words(), d.words()) << touchesY;
        for (GlyphScaler* s : {hinted, plain, mono, monoPlain}) GlyphScaler::destroy(s);
    }
}

// A glyph whose one contour runs back and forth along x `teeth` times
// (a comb lying on its side, 1000 units per em), with a glyph program that
// places its bottom along y.
std::vector<uint8_t> combFont(int teeth) {
    return makeFontWithFontTools(R"(
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib.tables.ttProgram import Program
teeth = )" + std::to_string(teeth) + R"(
fb = FontBuilder(1000, isTTF=True)
fb.setupGlyphOrder(['.notdef', 'A'])
fb.setupCharacterMap({0x41: 'A'})
pen = TTGlyphPen(None)
pen.moveTo((0, 0))
for t in range(teeth):
    y = t * 40
    pen.lineTo((800, y)); pen.lineTo((800, y + 20)); pen.lineTo((100, y + 20)); pen.lineTo((100, y + 40))
pen.lineTo((0, teeth * 40)); pen.closePath()
a = pen.glyph()
p = Program(); p.fromAssembly('SVTCA[0] PUSHB[ ] 0 MDAP[1]'.split()); a.program = p
fb.setupGlyf({'.notdef': TTGlyphPen(None).glyph(), 'A': a})
fb.setupHorizontalMetrics({'.notdef': (500, 0), 'A': (900, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Comb', 'styleName': 'Regular'})
fb.setupOS2(); fb.setupPost(); fb.setupMaxp()
fb.font.save(sys.argv[1])
)");
}

TEST(TrueTypeHinting, ComplexGlyphAtASmallSizeIsHintedAgainAtTwiceTheScale) {
    OpenedFont font(combFont(20));
    ASSERT_NE(font.font, nullptr);
    GlyphScaler* gray = makeScaler(font, kRenderGray, kScaleHint);
    GlyphScaler* mono = makeScaler(font, kRenderMono, kScaleHint);
    GlyphScaler* plain = makeScaler(font, kRenderGray, 0);
    ASSERT_NE(gray, nullptr);
    struct Case {
        GlyphScaler* scaler;
        int ppem;
        int retries;
    } cases[] = {{gray, 12, 1}, {gray, 20, 1}, {gray, 33, 0}, {gray, 40, 0}, {mono, 12, 0}, {plain, 12, 0}};
    for (const Case& c : cases) {
        int32_t before = c.scaler->retryCount;
        ScaledGlyph g(c.scaler, 1, c.ppem);
        EXPECT_EQ(g.err, 0);
        EXPECT_EQ(c.scaler->retryCount - before, c.retries) << c.ppem;
        if (c.scaler == gray) {
            // Hinted at twice the scale and drawn at the size asked for:
            // the advance (900 units) is rounded to 1/16 pixel instead of
            // 1/8, and the glyph keeps its size.
            ScaledGlyph u(plain, 1, c.ppem);
            int32_t grid = c.retries ? 4096 : 8192;
            EXPECT_EQ(g.outline.advanceX % grid, 0) << c.ppem;
            EXPECT_NEAR(g.outline.advanceX / 65536.0, u.outline.advanceX / 65536.0, grid / 65536.0) << c.ppem;
            EXPECT_NEAR(g.outline.yMax / 65536.0, u.outline.yMax / 65536.0, 1.0) << c.ppem;
            EXPECT_NEAR(g.outline.xMax / 65536.0, u.outline.xMax / 65536.0, 0.5) << c.ppem;
        }
    }
    // A simple glyph at the same small size is not retried.
    OpenedFont plainFont(fontWithPrograms("SVTCA[0] PUSHB[ ] 2 MDAP[1]", "", ""));
    GlyphScaler* simple = makeScaler(plainFont, kRenderGray, kScaleHint);
    ScaledGlyph s(simple, 1, 12);
    EXPECT_EQ(simple->retryCount, 0);
    for (GlyphScaler* sc : {gray, mono, plain, simple}) GlyphScaler::destroy(sc);
}

TEST(TrueTypeHinting, OversampledAdvancesAndStemsOfARealFont) {
    OpenedFont font(readWholeFile(kDejaVuSans));
    GlyphScaler* gray = makeScaler(font, kRenderGray, kScaleHint);
    GlyphScaler* lcd = makeScaler(font, kRenderLcd, kScaleHint);
    GlyphScaler* mono = makeScaler(font, kRenderMono, kScaleHint);
    ASSERT_NE(gray, nullptr);
    uint32_t count = GlyphScaler::glyphCount(gray);
    for (int ppem : {9, 12, 17, 30}) {
        // Advances are rounded before the glyph program runs, which may
        // move the advance point: unless it did, gray advances are on the
        // 1/8 pixel grid (1/16 for a glyph hinted again at twice the
        // scale), LCD advances on 1/6 pixel (1/12) within the 26.6 rounding, mono
        // advances on whole pixels.
        int glyphs = 0, grayOnGrid = 0, lcdOnGrid = 0, monoOnGrid = 0;
        for (uint32_t g = 0; g < count; g += 3) {
            glyphs++;
            int32_t before = gray->retryCount;
            ScaledGlyph a(gray, g, ppem);
            int32_t grid = gray->retryCount != before ? 4096 : 8192;
            grayOnGrid += a.outline.advanceX % grid == 0;
            before = lcd->retryCount;
            ScaledGlyph b(lcd, g, ppem);
            double steps = b.outline.advanceX / 65536.0 * (lcd->retryCount != before ? 12 : 6);
            lcdOnGrid += std::fabs(steps - std::round(steps)) <= 12 / 64.0;
            ScaledGlyph c(mono, g, ppem);
            monoOnGrid += c.outline.advanceX % 65536 == 0;
        }
        EXPECT_GE(monoOnGrid * 100, glyphs * 95) << ppem << ": " << monoOnGrid << " of " << glyphs;
        EXPECT_GE(grayOnGrid * 100, glyphs * 85) << ppem << ": " << grayOnGrid << " of " << glyphs;
        EXPECT_GE(lcdOnGrid * 100, glyphs * 85) << ppem << ": " << lcdOnGrid << " of " << glyphs;
    }
    // The left stems of l, I, H and n never get thinner by more than the
    // fine grid's step as the size grows (the fit back toward the unhinted
    // outline may move a stem edge by less than a step).
    for (uint32_t code : {'l', 'I', 'H', 'n'}) {
        uint32_t glyph = FontFile::glyphForChar(&font.err, font.font, code);
        ASSERT_NE(glyph, 0u);
        double previous = 0;
        for (int ppem = 8; ppem <= 40; ppem++) {
            ScaledGlyph a(gray, glyph, ppem);
            // The leftmost stem: from the glyph's left edge to the first x
            // of an on-curve point right of it, along the bottom.
            std::vector<double> xs;
            GlyphPoints& p = gray->points;
            for (uint64_t i = 0; i < p.x.count; i++) xs.push_back(p.x.items<int32_t>()[i] / 65536.0);
            std::sort(xs.begin(), xs.end());
            double left = xs.front(), stem = 0;
            for (double x : xs)
                if (x - left > 1 / 64.0) {
                    stem = x - left;
                    break;
                }
            EXPECT_GE(stem, previous - 1 / 16.0) << char(code) << " at " << ppem;
            EXPECT_GT(stem, 0.5) << char(code) << " at " << ppem;
            previous = stem;
        }
    }
    for (GlyphScaler* s : {gray, lcd, mono}) GlyphScaler::destroy(s);
}

// Summed coverage of a glyph in pixels: ours, and FreeType's rendering of
// its glyph slot.
double engineInk(GlyphScaler* s, uint32_t g, int ppem) {
    GlyphBitmap bitmap = {};
    int32_t err = 0;
    GlyphScaler::getBitmap(s, &err, g, {ppem << 16, 0, 0, ppem << 16, 0, 0}, &bitmap);
    EXPECT_EQ(err, 0);
    double ink = 0;
    for (int32_t i = 0; i < bitmap.height * bitmap.pitch; i++) ink += bitmap.pixels[i] / 255.0;
    std::free(bitmap.pixels);
    return ink;
}

double freeTypeInk(FT_Face face, uint32_t g, int ppem) {
    FT_Set_Pixel_Sizes(face, 0, FT_UInt(ppem));
    EXPECT_EQ(FT_Load_Glyph(face, g, FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP), 0);
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    double ink = 0;
    for (unsigned r = 0; r < b.rows; r++)
        for (unsigned x = 0; x < b.width; x++) ink += b.buffer[r * unsigned(b.pitch) + x] / 255.0;
    return ink;
}

// Ideographs of IPA Gothic at 12 px: those whose x path is long for the
// size (most of them) are hinted at twice the scale and drawn at half of
// it, so their strokes snap to half pixels along y, where FreeType rounds
// them to whole pixels at 12 px and draws them darker (by about a sixth).
// Each glyph is checked against FreeType hinting at the size it was hinted
// at: y points equal to FreeType's at 24 px halved, and the ink a quarter
// of FreeType's at 24 px; glyphs hinted at their own size carry FreeType's
// 12-px ink.
TEST(TrueTypeHinting, DenseIdeographsAreHintedAtTwiceTheScaleLikeFreeTypeThere) {
    OpenedFont font(readWholeFile(kIpaGothic));
    ASSERT_NE(font.font, nullptr) << "fonts-ipafont-gothic (scripts/install-deps)";
    GlyphScaler* s = makeScaler(font, kRenderGray, kScaleHint);
    ASSERT_NE(s, nullptr);
    ASSERT_NE(s->trueType.hinter, nullptr);
    FreeTypeFace ft(font.bytes);
    const int ppem = 12;
    int retried = 0, plain = 0, yClose = 0;
    double retriedInk = 0, freeTypeDoubleInk = 0, plainInk = 0, freeTypePlainInk = 0;
    GlyphOutline outline = {};
    for (FT_Long g = 1; g < ft.face->num_glyphs; g += 23) {
        int32_t before = s->retryCount;
        int32_t err = 0;
        GlyphScaler::getOutline(s, &err, uint32_t(g), {ppem << 16, 0, 0, ppem << 16, 0, 0}, &outline);
        ASSERT_EQ(err, 0);
        bool again = s->retryCount != before;
        if (!again) {
            plain++;
            plainInk += engineInk(s, uint32_t(g), ppem);
            freeTypePlainInk += freeTypeInk(ft.face, uint32_t(g), ppem);
            continue;
        }
        retried++;
        std::vector<double> ys;
        for (uint64_t i = 0; i < s->points.y.count; i++) ys.push_back(s->points.y.items<int32_t>()[i] / 65536.0);
        freeTypeDoubleInk += freeTypeInk(ft.face, uint32_t(g), 2 * ppem) / 4;
        const FT_Outline& o = ft.face->glyph->outline;
        ASSERT_EQ(size_t(o.n_points), ys.size()) << "glyph " << g;
        double worst = 0;
        for (int i = 0; i < o.n_points; i++) worst = std::max(worst, std::fabs(o.points[i].y / 128.0 - ys[i]));
        yClose += worst <= 1 / 64.0;
        retriedInk += engineInk(s, uint32_t(g), ppem);
    }
    std::free(outline.words);
    GlyphScaler::destroy(s);
    ASSERT_GT(retried, 100);
    ASSERT_GT(plain, 50);
    EXPECT_GE(yClose * 100, retried * 97) << yClose << " of " << retried;
    EXPECT_NEAR(retriedInk / freeTypeDoubleInk, 1.0, 0.03);
    EXPECT_NEAR(plainInk / freeTypePlainInk, 1.0, 0.03);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

using namespace fonttest;

// CFF outlines hinted along y (blue zones and hint maps) against FreeType's
// CFF hinter, which hints the same way; x is only scaled by both.
TEST(CffHinting, OutlinesWithinToleranceOfFreeType) {
    for (const char* path : {kFreeSans, kFreeSerifBoldItalic}) {
        SCOPED_TRACE(path);
        OpenedFont font(readWholeFile(path));
        ASSERT_NE(font.font, nullptr);
        int32_t err = 0;
        GlyphScaler* s = GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(),
                                             kRenderGray, kScaleHint);
        ASSERT_NE(s, nullptr);
        FreeTypeFace ft(font.bytes);
        GlyphOutline outline = {};
        for (int ppem : {10, 12, 16, 24}) {
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
            int glyphs = 0, close = 0;
            for (FT_Long g = 1; g < ft.face->num_glyphs; g += 9) {
                GlyphScaler::getOutline(s, &err, uint32_t(g), {ppem << 16, 0, 0, ppem << 16, 0, 0}, &outline);
                ASSERT_EQ(err, 0);
                ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP), 0);
                const FT_Outline& o = ft.face->glyph->outline;
                // Compare the on-curve end points of both, in order.
                std::vector<std::pair<double, double>> ours, theirs;
                for (int32_t i = 0; i < outline.wordCount;) {
                    int kind = outline.words[i++];
                    int n = kind == 4 ? 3 : (kind == 3 ? 2 : 1);
                    ours.push_back({outline.words[i + 2 * n - 2] / 65536.0, outline.words[i + 2 * n - 1] / 65536.0});
                    i += 2 * n;
                }
                for (int i = 0; i < o.n_points; i++)
                    if (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON)
                        theirs.push_back({o.points[i].x / 64.0, o.points[i].y / 64.0});
                glyphs++;
                // Both lists hold every on-curve point; the engine adds
                // closing points, so each of FreeType's must be near one of
                // ours.
                double worst = 0;
                for (auto [x, y] : theirs) {
                    double best = 1e9;
                    for (auto [u, v] : ours) best = std::min(best, std::max(std::fabs(u - x), std::fabs(v - y)));
                    worst = std::max(worst, best);
                }
                if (worst <= 2 / 64.0) close++;
                EXPECT_LE(worst, 1.0) << "glyph " << g << " at " << ppem;
            }
            EXPECT_GE(close * 10, glyphs * 8) << ppem << " px: " << close << " of " << glyphs;
        }
        std::free(outline.words);
        GlyphScaler::destroy(s);
    }
}

}  // namespace
}  // namespace tuvo
