// Hinted TrueType outlines against FreeType's v40 interpreter (its default:
// gray-scale hinting that moves points along y only).

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <gtest/gtest.h>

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
    explicit HintFixture(const char* path) : font(readWholeFile(path)) {
        if (font.font)
            scaler = GlyphScaler::create(defaultEngineAllocator(), &font.err, font.font, defaultEngineAllocator(),
                                         kRenderGray, kScaleHint);
    }
    ~HintFixture() {
        std::free(outline.words);
        GlyphScaler::destroy(scaler);
    }
};

// Hinted points of a glyph (before the quadratic output), in pixels: the
// scaler keeps the last glyph's points.
Points enginePoints(HintFixture& f, uint32_t g, int ppem) {
    GlyphScaler::getOutline(f.scaler, &f.font.err, g, {ppem << 16, 0, 0, ppem << 16, 0, 0}, &f.outline);
    Points p;
    GlyphPoints& gp = f.scaler->points;
    for (uint64_t i = 0; i < gp.x.count; i++) {
        p.x.push_back(gp.x.items<int32_t>()[i] / 65536.0);
        p.y.push_back(gp.y.items<int32_t>()[i] / 65536.0);
    }
    return p;
}

TEST(TrueTypeHinting, PointsWithinToleranceOfFreeTypeV40) {
    for (const char* path : {kDejaVuSans, kLiberationSans}) {
        SCOPED_TRACE(path);
        HintFixture f(path);
        ASSERT_NE(f.scaler, nullptr);
        ASSERT_NE(f.scaler->hinter, nullptr);
        FreeTypeFace ft(f.font.bytes);
        for (int ppem : {9, 12, 16, 24, 48}) {
            FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
            int glyphs = 0, exact = 0;
            double worstY = 0;
            for (FT_Long g = 1; g < ft.face->num_glyphs; g += 5) {
                ASSERT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), FT_LOAD_TARGET_NORMAL | FT_LOAD_NO_BITMAP), 0);
                Points want = freeTypePoints(ft.face);
                Points got = enginePoints(f, uint32_t(g), ppem);
                ASSERT_EQ(f.font.err, 0);
                if (got.x.size() != want.x.size()) {
                    ADD_FAILURE() << "glyph " << g << " point count";
                    continue;
                }
                double dx = 0, dy = 0;
                for (size_t i = 0; i < got.x.size(); i++) {
                    dx = std::max(dx, std::fabs(got.x[i] - want.x[i]));
                    dy = std::max(dy, std::fabs(got.y[i] - want.y[i]));
                }
                glyphs++;
                if (dy <= 1 / 64.0 && dx <= 1 / 64.0) exact++;
                worstY = std::max(worstY, dy);
                EXPECT_LE(dx, 2 / 64.0) << "glyph " << g << " at " << ppem;
                EXPECT_LE(dy, 1 + 1 / 64.0) << "glyph " << g << " at " << ppem;
            }
            // Most glyphs come out exactly as FreeType's.
            EXPECT_GE(exact * 10, glyphs * 9) << ppem << " px: " << exact << " of " << glyphs << ", worst y " << worstY;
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
    // Loads glyph g hinted at ppem; returns the loader's error word.
    int32_t loadHinted(uint32_t g, int ppem) {
        int32_t err = 0;
        int32_t scale = mulDivWide(ppem << 16, 64, 1000);
        TrueTypeScaling scaling = {scale, scale, false, nullptr, nullptr};
        prepareTrueTypeHinting(scaler->hinter, &err, &scaling, ppem << 16);
        loadTrueTypeGlyph(font.font, &err, g, scaler->limits, &scaling, &points);
        return err;
    }
};

TEST(TrueTypeHinting, GlyphProgramMovesPointsAlongYOnly) {
    // Point 2 (the top right corner, at 410 units = 4.92 px at 12 ppem) goes
    // to cvt 0 rounded (5 px); its x stays.
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 2 0 MIAP[1] SVTCA[1] PUSHB[ ] 2 0 MIAP[1]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    ASSERT_NE(f.scaler->hinter, nullptr);
    EXPECT_EQ(f.loadHinted(1, 12), 0);
    EXPECT_EQ(f.points.y.items<int32_t>()[2], 5 * 64);
    EXPECT_EQ(f.points.x.items<int32_t>()[2], (500 * 12 * 64 + 500) / 1000);
}

TEST(TrueTypeHinting, BackwardJumpLoopStopsOnItsBudget) {
    ProgramFont f(fontWithPrograms("PUSHW[ ] -3 JMPR[ ]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    EXPECT_EQ(f.loadHinted(1, 12), engineErrorCode(0x1107, 53, kEngineLimitExceeded));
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
    ASSERT_NE(f.scaler->hinter, nullptr);
    EXPECT_EQ(f.loadHinted(1, 12), engineErrorCode(0x111D, 53, kEngineLimitExceeded));
}

TEST(TrueTypeHinting, RecursionStopsOnTheCallBudget) {
    ProgramFont f(fontWithPrograms("PUSHB[ ] 0 CALL[ ]", "PUSHB[ ] 0 FDEF[ ] PUSHB[ ] 0 CALL[ ] ENDF[ ]", ""));
    ASSERT_NE(f.scaler, nullptr);
    EXPECT_EQ(f.loadHinted(1, 12), engineErrorCode(0x1106, 53, kEngineLimitExceeded));
}

TEST(TrueTypeHinting, FailedControlValueProgramIsRememberedForItsSize) {
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 2 0 MIAP[1]", "", "PUSHB[ ] 9 CALL[ ]"));
    ASSERT_NE(f.scaler, nullptr);
    int32_t code = 0;
    for (int attempt = 0; attempt < 2; attempt++) {
        EXPECT_EQ(f.loadHinted(1, 12), 0);
        EXPECT_EQ(trueTypeHinterStatus(f.scaler->hinter, &code), 2) << attempt;
        EXPECT_EQ(code, engineErrorCode(0x1105, 53, kEngineLimitExceeded));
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
    EXPECT_EQ(g.loadHinted(1, 12), engineErrorCode(0x1108, 53, kEngineLimitExceeded));
}

TEST(TrueTypeHinting, EmptyGlyphHasNoPointsAndAGridAdvance) {
    ProgramFont f(fontWithPrograms("SVTCA[0] PUSHB[ ] 1 MDAP[1]", "", ""));
    ASSERT_NE(f.scaler, nullptr);
    GlyphOutline outline = {};
    int32_t err = 0;
    GlyphScaler::getOutline(f.scaler, &err, 2, {12 << 16, 0, 0, 12 << 16, 0, 0}, &outline);
    EXPECT_EQ(err, 0);
    EXPECT_EQ(outline.wordCount, 0);
    EXPECT_EQ(outline.advanceX, 7 << 16);  // 600 units at 12 ppem is 7.2 pixels: 7 on the grid
    std::free(outline.words);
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
