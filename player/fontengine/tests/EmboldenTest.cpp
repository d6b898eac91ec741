// Synthetic emboldening and stem darkening of TrueType glyphs against
// FreeType's FT_Outline_EmboldenXY given the same amounts. The two move the
// outline differently (FreeType grows every side by half the strength, the
// engine keeps baselines and raises tops), so what is compared is how much
// the glyph grows: its box and its ink.

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_BBOX_H

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/tests/FontTestSupport.h"

namespace tuvo {
namespace {

using namespace fonttest;

struct Growth {
    double width = 0, height = 0, ink = 0;
};

struct EngineGlyphs {
    OpenedFont font;
    GlyphScaler* scaler = nullptr;
    GlyphOutline outline = {};
    GlyphBitmap bitmap = {};
    EngineGlyphs(const char* path, const FontRequest* request, int32_t flags)
        : font(readWholeFile(path), 0, request) {
        if (font.font)
            scaler = GlyphScaler::create(defaultEngineAllocator(), &font.err, font.font, defaultEngineAllocator(),
                                         kRenderGray, flags);
    }
    ~EngineGlyphs() {
        std::free(outline.words);
        std::free(bitmap.pixels);
        GlyphScaler::destroy(scaler);
    }
    // Box width and height in pixels and the summed coverage in pixels.
    Growth measure(uint32_t glyph, int ppem) {
        int32_t err = 0;
        GlyphTransform t = {ppem << 16, 0, 0, ppem << 16, 0, 0};
        GlyphScaler::getOutline(scaler, &err, glyph, t, &outline);
        GlyphScaler::getBitmap(scaler, &err, glyph, t, &bitmap);
        EXPECT_EQ(err, 0);
        Growth g;
        g.width = (outline.xMax - outline.xMin) / 65536.0;
        g.height = (outline.yMax - outline.yMin) / 65536.0;
        for (int32_t i = 0; i < bitmap.height * bitmap.pitch; i++) g.ink += bitmap.pixels[i] / 255.0;
        return g;
    }
};

Growth freeTypeMeasure(FT_Face face, uint32_t glyph, double strengthX, double strengthY) {
    EXPECT_EQ(FT_Load_Glyph(face, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
    FT_Outline* o = &face->glyph->outline;
    if (strengthX > 0 || strengthY > 0)
        FT_Outline_EmboldenXY(o, FT_Pos(std::lround(strengthX * 64)), FT_Pos(std::lround(strengthY * 64)));
    FT_BBox box;
    FT_Outline_Get_BBox(o, &box);
    Growth g;
    g.width = (box.xMax - box.xMin) / 64.0;
    g.height = (box.yMax - box.yMin) / 64.0;
    EXPECT_EQ(FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL), 0);
    const FT_Bitmap& b = face->glyph->bitmap;
    for (unsigned r = 0; r < b.rows; r++)
        for (unsigned x = 0; x < b.width; x++) g.ink += b.buffer[r * unsigned(b.pitch) + x] / 255.0;
    return g;
}

// Compares the growth of glyphs between a plain and a grown engine scaler
// with FreeType's growth for strengths (total pixels) of each glyph.
void expectGrowthLikeFreeType(EngineGlyphs& plain, EngineGlyphs& grown, const char* path, int ppem,
                              double strengthX, double strengthY) {
    std::vector<uint8_t> bytes = readWholeFile(path);  // the face reads from these
    FreeTypeFace ft(bytes);
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
    int glyphs = 0, inkClose = 0, boxClose = 0;
    for (uint32_t g = 3; g < uint32_t(ft.face->num_glyphs); g += 23) {
        Growth a = plain.measure(g, ppem), b = grown.measure(g, ppem);
        if (a.ink < 4) continue;  // marks and dots: too small to compare growth
        Growth fa = freeTypeMeasure(ft.face, g, 0, 0), fb = freeTypeMeasure(ft.face, g, strengthX, strengthY);
        glyphs++;
        // Extremes on diagonal edges move less than FreeType's mitred
        // corners, so the box is compared on most glyphs, the ink on all.
        if (std::fabs((b.width - a.width) - (fb.width - fa.width)) <= 0.1 + 0.1 * strengthX &&
            std::fabs((b.height - a.height) - (fb.height - fa.height)) <= 0.1 + 0.1 * strengthY)
            boxClose++;
        // Diagonal edges move by 0.7 of the sideways amount, less than
        // FreeType moves them: glyphs made only of diagonals (a diamond
        // ring) gain a third of what FreeType gives them.
        double ours = b.ink - a.ink, theirs = fb.ink - fa.ink;
        if (std::fabs(ours - theirs) <= 0.2 * theirs + 1) inkClose++;
        EXPECT_GE(ours, 0.25 * theirs - 0.5) << "glyph " << g;
        EXPECT_LE(ours, 1.3 * theirs + 1) << "glyph " << g;
    }
    EXPECT_GT(glyphs, 100);
    EXPECT_GE(boxClose * 100, glyphs * 80) << boxClose << " of " << glyphs;
    EXPECT_GE(inkClose * 100, glyphs * 90) << inkClose << " of " << glyphs;
}

TEST(Embolden, SyntheticBoldGrowsLikeFreeTypesEmbolden) {
    FontRequest bold = {nullptr, 0, 1, 0};
    EngineGlyphs plain(kDejaVuSans, nullptr, 0), grown(kDejaVuSans, &bold, 0);
    ASSERT_NE(plain.scaler, nullptr);
    ASSERT_NE(grown.scaler, nullptr);
    ASSERT_NE(FontFile::boldAdvanceExtra(grown.font.font), 0);
    double upem = FontFile::unitsPerEm(grown.font.font);
    for (int ppem : {24, 48}) {
        SCOPED_TRACE(ppem);
        // The glyph grows by the advance extra (at least a pixel) in width
        // and the bold strength in height.
        double x = std::max<double>(FontFile::boldAdvanceExtra(grown.font.font) * ppem / upem, 1.0);
        double y = FontFile::boldStrength(grown.font.font) * ppem / upem;
        expectGrowthLikeFreeType(plain, grown, kDejaVuSans, ppem, x, y);
    }
}

TEST(Embolden, HintedSyntheticBoldGrowsHeightsByWholePixels) {
    // Hinted heights stay on the pixel grid: the tops of H and E rise by
    // the bold strength rounded down to whole pixels; unhinted they rise by
    // the strength itself.
    FontRequest bold = {nullptr, 0, 1, 0};
    for (int32_t flags : {int32_t(kScaleHint), 0}) {
        EngineGlyphs plain(kDejaVuSans, nullptr, flags), grown(kDejaVuSans, &bold, flags);
        ASSERT_NE(grown.scaler, nullptr);
        double upem = FontFile::unitsPerEm(grown.font.font);
        for (uint32_t code : {'H', 'E'}) {
            uint32_t glyph = FontFile::glyphForChar(&grown.font.err, grown.font.font, code);
            for (int ppem : {30, 45, 60, 90, 130}) {
                double strength = FontFile::boldStrength(grown.font.font) * ppem / upem;
                plain.measure(glyph, ppem);
                double top = plain.outline.yMax / 65536.0;
                grown.measure(glyph, ppem);
                double rise = grown.outline.yMax / 65536.0 - top;
                double want = flags ? std::floor(strength + 1 / 1024.0) : strength;
                EXPECT_NEAR(rise, want, flags ? 0 : 1 / 64.0) << char(code) << " at " << ppem << " flags " << flags;
            }
        }
    }
}

TEST(Embolden, DarkeningGrowsThinStemsAtSmallSizes) {
    EngineGlyphs plain(kDejaVuSans, nullptr, 0), darkened(kDejaVuSans, nullptr, kScaleDarken);
    ASSERT_NE(darkened.scaler, nullptr);
    for (int ppem : {10, 14}) {
        SCOPED_TRACE(ppem);
        darkened.measure(3, ppem);
        double x = 2 * darkened.scaler->darkenX / 65536.0, y = 2 * darkened.scaler->darkenY / 65536.0;
        EXPECT_GT(x, 0.1);
        expectGrowthLikeFreeType(plain, darkened, kDejaVuSans, ppem, x, y);
    }
    // A regular weight (stem 75/1000 em) at 12 pixels: 0.9 pixels of stem
    // get 350/12 - 7.5 thousandths of an em, half on each side.
    darkened.measure(3, 12);
    EXPECT_NEAR(darkened.scaler->darkenX / 65536.0, (350.0 / 12 - 7.5) / 2 * 12 / 1000, 1e-3);
    // From about 2.3 pixels of stem nothing is added.
    darkened.measure(3, 40);
    EXPECT_EQ(darkened.scaler->darkenX, 0);
}

}  // namespace
}  // namespace tuvo

#include FT_DRIVER_H
#include FT_MODULE_H

namespace tuvo {
namespace {

// FreeType's CFF driver darkens stems the same way (its darkening curve is
// the same default); a library of its own has darkening switched on.
struct DarkeningFreeType {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    explicit DarkeningFreeType(const std::vector<uint8_t>& bytes) {
        FT_Init_FreeType(&library);
        FT_Bool off = 0;
        FT_Property_Set(library, "cff", "no-stem-darkening", &off);
        FT_New_Memory_Face(library, bytes.data(), FT_Long(bytes.size()), 0, &face);
    }
    ~DarkeningFreeType() {
        if (face) FT_Done_Face(face);
        FT_Done_FreeType(library);
    }
};

// Share of glyphs (every seventh) whose on-curve points all lie within
// 2/64 pixel of FreeType's darkened ones.
double darkenedShareLikeFreeType(const std::vector<uint8_t>& bytes, bool hinted, int ppem, int step) {
    OpenedFont font(bytes);
    DarkeningFreeType ft(bytes);
    EXPECT_NE(ft.face, nullptr);
    EXPECT_NE(font.font, nullptr);
    if (!ft.face || !font.font) return 0;
    int32_t err = 0;
    GlyphScaler* s = GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(),
                                         kRenderGray, kScaleDarken | (hinted ? kScaleHint : 0));
    GlyphOutline outline = {};
    FT_Set_Pixel_Sizes(ft.face, 0, FT_UInt(ppem));
    int glyphs = 0, close = 0;
    for (FT_Long g = 1; g < ft.face->num_glyphs; g += step) {
        GlyphScaler::getOutline(s, &err, uint32_t(g), {ppem << 16, 0, 0, ppem << 16, 0, 0}, &outline);
        EXPECT_EQ(err, 0);
        FT_Int32 flags = FT_LOAD_NO_BITMAP | (hinted ? FT_LOAD_TARGET_NORMAL : FT_LOAD_NO_HINTING);
        EXPECT_EQ(FT_Load_Glyph(ft.face, FT_UInt(g), flags), 0);
        double worst = worstDistance(onCurvePoints(outline), onCurvePoints(ft.face->glyph->outline));
        glyphs++;
        if (worst <= 2 / 64.0) close++;
    }
    std::free(outline.words);
    GlyphScaler::destroy(s);
    return glyphs ? double(close) / glyphs : 0;
}

TEST(Embolden, CffDarkeningMatchesFreeTypesCffDriver) {
    for (const char* path : {kFreeSans, kFreeSerifBoldItalic}) {
        std::vector<uint8_t> bytes = readWholeFile(path);
        for (bool hinted : {false, true})
            for (int ppem : {9, 12, 16, 24})
                EXPECT_GE(darkenedShareLikeFreeType(bytes, hinted, ppem, 7), 0.97)
                    << path << (hinted ? " hinted " : " ") << ppem << " px";
    }
}

// A glyph drawn clockwise, against the orientation the darkening offsets
// assume: it is drawn again with the offsets turned, so it grows as well.
TEST(Embolden, ClockwiseCffGlyphIsDarkenedOutward) {
    std::vector<uint8_t> bytes = makeOneGlyphCffFont(
        "", R"([500, 100, 0, 'rmoveto', 0, 500, 'rlineto', 60, 0, 'rlineto', 0, -500, 'rlineto',
    100, 0, 'rmoveto', 0, 500, 'rlineto', 250, 0, 'rlineto', 0, -60, 'rlineto', -250, 0, 'rlineto', 'endchar'])",
        "{'BlueValues': [-10, 0, 500, 510], 'StdVW': 60, 'StdHW': 60}");
    ASSERT_FALSE(bytes.empty());
    for (int ppem : {8, 12, 20})
        for (bool hinted : {false, true})
            EXPECT_EQ(darkenedShareLikeFreeType(bytes, hinted, ppem, 1), 1.0) << ppem << " px";
    // The darkened stem is wider than the plain one.
    OpenedFont font(bytes);
    int32_t err = 0;
    GlyphOutline plain = {}, dark = {};
    GlyphScaler* s = GlyphScaler::create(defaultEngineAllocator(), &err, font.font, defaultEngineAllocator(),
                                         kRenderGray, 0);
    GlyphScaler::getOutline(s, &err, 1, {12 << 16, 0, 0, 12 << 16, 0, 0}, &plain);
    GlyphScaler::setFlags(s, &err, kScaleDarken);
    GlyphScaler::getOutline(s, &err, 1, {12 << 16, 0, 0, 12 << 16, 0, 0}, &dark);
    EXPECT_GT(dark.xMax - dark.xMin, plain.xMax - plain.xMin);
    EXPECT_GT(dark.yMax, plain.yMax);
    std::free(plain.words);
    std::free(dark.words);
    GlyphScaler::destroy(s);
}

}  // namespace
}  // namespace tuvo
