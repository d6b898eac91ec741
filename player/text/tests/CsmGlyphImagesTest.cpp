// Advanced anti-aliasing glyph images in text fields: the images land where
// the font engine's own glyphs do, thickness moves ink, pixel fitting
// snaps pen positions to eighths of a pixel (halves without it), repeated
// text is served from the image cache, and skewed or huge text is left to
// the ordinary path.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "player/text/CsmGlyphImages.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/GlyphPlacement.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFieldPainter.h"
#include "player/text/tests/PaintedFieldSupport.h"

namespace tuvo {
namespace {

// "Hello" (or another text) in 20-pixel Arial (Liberation Sans) painted at
// 1 pixel per 20 twips, with or without glyph images.
struct InkOfField : testing::PaintedField {
    explicit InkOfField(const CsmTextSettings* advanced, const char16_t* text = u"Hello")
        : PaintedField(text, kEditBackground, 120, 40, advanced) {}
    // Ink of a pixel: how far it is from the white background.
    int32_t ink(int32_t x, int32_t y) const { return 255 - int32_t(at(x, y) & 0xFF); }
    double total() const {
        double sum = 0;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 120; ++x)
                sum += ink(x, y);
        return sum;
    }
    // The box of pixels with clear ink.
    struct Box {
        int32_t x0 = 1 << 20, y0 = 1 << 20, x1 = -1, y1 = -1;
    };
    Box box() const {
        Box b;
        for (int32_t y = 0; y < 40; ++y)
            for (int32_t x = 0; x < 120; ++x)
                if (ink(x, y) > 96) {
                    b.x0 = std::min(b.x0, x);
                    b.y0 = std::min(b.y0, y);
                    b.x1 = std::max(b.x1, x);
                    b.y1 = std::max(b.y1, y);
                }
        return b;
    }
};

CsmTextSettings advancedSettings(float thickness = 0) {
    CsmTextSettings s;
    s.antiAliasType = CsmTextSettings::kAdvanced;
    s.thickness = thickness;
    return s;
}

TEST(CsmGlyphImages, ImagesLandWhereTheEngineDrawsTheGlyphs) {
    InkOfField plain(nullptr);
    CsmTextSettings settings = advancedSettings();
    InkOfField images(&settings);
    InkOfField::Box a = plain.box(), b = images.box();
    ASSERT_GE(a.x1, 0);
    ASSERT_GE(b.x1, 0);
    EXPECT_NEAR(b.x0, a.x0, 1);
    EXPECT_NEAR(b.x1, a.x1, 1);
    EXPECT_NEAR(b.y0, a.y0, 1);
    EXPECT_NEAR(b.y1, a.y1, 1);
    EXPECT_NEAR(images.total() / plain.total(), 1.0, 0.25);
    // The pictures differ: the images are no copy of the engine's glyphs.
    EXPECT_NE(plain.pixels, images.pixels);
}

TEST(CsmGlyphImages, ThicknessMovesInk) {
    CsmTextSettings thin = advancedSettings(-200), normal = advancedSettings(0), thick = advancedSettings(200);
    double a = InkOfField(&thin).total(), b = InkOfField(&normal).total(), c = InkOfField(&thick).total();
    EXPECT_LT(a, b);
    EXPECT_LT(b, c);
}

TEST(CsmGlyphImages, NotANumberSettingsMoveNothing) {
    CsmTextSettings plain = advancedSettings(0), unset = advancedSettings(std::nanf(""));
    unset.sharpness = std::nanf("");
    EXPECT_EQ(InkOfField(&unset).pixels, InkOfField(&plain).pixels);
}

TEST(CsmGlyphImages, RepeatedTextComesFromTheCache) {
    CsmTextSettings settings = advancedSettings();
    GlyphDataCache& cache = CsmSettingsRegistry::instance().glyphCaches().images();
    InkOfField first(&settings, u"abab");
    uint32_t entries = cache.entryCount();
    uint32_t hits = cache.hits();
    EXPECT_GE(entries, 2u);
    InkOfField again(&settings, u"abab");
    EXPECT_EQ(cache.entryCount(), entries);
    EXPECT_GE(cache.hits(), hits + 4);
    EXPECT_EQ(first.pixels, again.pixels);
}

TEST(CsmGlyphImages, PixelFittingSnapsPenPositions) {
    ECharFormat format;
    format.setFontName("Arial", 10);
    CsmFace face;
    face.face = EngineFontRenderer::faceFor(format);
    ASSERT_NE(face.face, nullptr);
    face.name = "Arial";
    face.hash = 0x5EED;
    // (grid fit, x, x) -> the same image and place
    const struct {
        int32_t gridFit;
        double x0, x1;
        bool same;
    } cases[] = {
        {CsmTextSettings::kGridPixel, 10.3, 10.2, true},   // both 10.25
        {CsmTextSettings::kGridPixel, 10.3, 10.4, false},  // 10.25 and 10.375
        {CsmTextSettings::kGridNone, 10.3, 10.6, true},    // both 10.5
        {CsmTextSettings::kGridNone, 10.2, 10.3, false},   // 10 and 10.5
    };
    for (const auto& c : cases) {
        CsmTextSettings s = advancedSettings();
        s.gridFitType = c.gridFit;
        CsmGlyphImages images(s, 10);
        CsmPlacedGlyph a = images.glyph(face, 'e', 20, c.x0, 30, 0xFF000000);
        CsmPlacedGlyph b = images.glyph(face, 'e', 20, c.x1, 30, 0xFF000000);
        ASSERT_TRUE(a.image && b.image);
        EXPECT_EQ(a.image == b.image && a.left == b.left, c.same) << c.gridFit << " " << c.x0 << " " << c.x1;
        images.release(a);
        images.release(b);
    }
}

TEST(CsmGlyphImages, SkewedOrHugeTextKeepsTheOrdinaryPath) {
    const double k = 0.05;  // a pixel per 20 twips
    const double r = 30 * 3.14159265358979 / 180;
    const struct {
        double a, b, c, d, tallest;
        bool fits;
    } cases[] = {
        {k, 0, 0, k, 24, true},
        {k * std::cos(r), k * std::sin(r), -k * std::sin(r), k * std::cos(r), 24, true},  // turned
        {k, 0, 0, -k, 24, true},                                                             // mirrored
        {2 * k, 0, 0, k, 24, true},                                                          // stretched
        {k, 0, 0.4 * k, k, 24, false},                                                       // skewed
        {k, 0, 0, k, 256, true},
        {k, 0, 0, k, 257, false},  // a line taller than 5120 twentieths of a pixel
    };
    for (const auto& c : cases)
        EXPECT_EQ(glyphImagesFit(c.a, c.b, c.c, c.d, c.tallest), c.fits) << c.a << " " << c.b << " " << c.c << " " << c.tallest;
}

}  // namespace
}  // namespace tuvo
