// Advanced anti-aliasing images of a few glyphs at given cutoffs (an inside
// and an outside distance of half a pixel, which make the distance field's
// ramp one pixel wide across every edge) against cairo's fill of the same
// unhinted outline: the coverage agrees within a small mean and a bounded
// worst pixel, and the images are neither fatter nor thinner in total.
#include <gtest/gtest.h>

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cmath>
#include <string>
#include <vector>

#include "player/fontengine/FontFile.h"
#include "player/text/CsmGlyphImages.h"
#include "player/text/CsmSettingsRegistry.h"
#include "player/text/EngineFontRenderer.h"
#include "player/text/GlyphPlacement.h"
#include "player/text/tests/ShellCommand.h"

namespace tuvo {
namespace {

constexpr int32_t kSize = 64;
constexpr double kPenX = 12, kBaseline = 60;

// cairo's coverage of a character filled as a path, one byte per pixel
// (across: per third of a pixel, three columns a pixel).
std::vector<uint8_t> cairoCoverage(const std::string& file, uint32_t code, int32_t across = 1) {
    int32_t width = kSize * across;
    std::vector<uint8_t> out(size_t(width) * kSize, 0);
    FT_Library library;
    FT_Face face;
    if (FT_Init_FreeType(&library) != 0 || FT_New_Face(library, file.c_str(), 0, &face) != 0)
        return out;
    cairo_font_face_t* cairoFace = cairo_ft_font_face_create_for_ft_face(face, 0);
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_A8, width, kSize);
    cairo_t* cr = cairo_create(surface);
    cairo_scale(cr, across, 1);
    cairo_set_font_face(cr, cairoFace);
    cairo_set_font_size(cr, 48);
    cairo_font_options_t* options = cairo_font_options_create();
    cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
    cairo_set_font_options(cr, options);
    cairo_font_options_destroy(options);
    cairo_glyph_t glyph{FT_Get_Char_Index(face, code), kPenX, kBaseline};
    cairo_glyph_path(cr, &glyph, 1);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    int stride = cairo_image_surface_get_stride(surface);
    for (int32_t y = 0; y < kSize; ++y)
        for (int32_t x = 0; x < width; ++x)
            out[size_t(y) * size_t(width) + size_t(x)] = data[y * stride + x];
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    cairo_font_face_destroy(cairoFace);
    FT_Done_Face(face);
    FT_Done_FreeType(library);
    return out;
}

// The face's table: half a pixel inside and outside at every size, for
// dark and light text.
void halfPixelTables(CsmFontList& tables) {
    CsmFontEntry& entry = tables.entryFor("Coverage Test Face", 0);
    for (int32_t type : {kCsmDarkText, kCsmLightText}) {
        CsmRecord r;
        r.fontSize = 48;
        r.colorType = type;
        r.insideCutoff = 0.5f;
        r.outsideCutoff = -0.5f;
        entry.records.push_back(r);
    }
}

TEST(CsmCoverage, ImagesAtHalfPixelCutoffsCoverAsCairoFillsTheOutline) {
    std::string file = testing::fontFileOf("Liberation Sans");
    ASSERT_FALSE(file.empty());
    ECharFormat format;
    format.setFontName("Liberation Sans", 10);
    FontFile* face = EngineFontRenderer::faceFor(format);
    ASSERT_NE(face, nullptr);
    CsmFontList tables;
    halfPixelTables(tables);
    CsmTextSettings settings;
    settings.antiAliasType = CsmTextSettings::kAdvanced;
    settings.gridFitType = CsmTextSettings::kGridNone;
    CsmGlyphImages images(settings, 10, &tables);
    CsmFace f;
    f.face = face;
    f.name = "Coverage Test Face";
    f.hash = 0x5eed0001;
    for (uint32_t code : {uint32_t('O'), uint32_t('W'), uint32_t('e'), uint32_t('&')}) {
        std::vector<uint8_t> expected = cairoCoverage(file, code);
        std::vector<uint8_t> drawn(size_t(kSize) * kSize, 0);
        CsmPlacedGlyph placed = images.glyph(f, code, 48, kPenX, kBaseline, 0xFF000000);
        ASSERT_NE(placed.image, nullptr) << code;
        const GlyphImage& image = *placed.image;
        for (int32_t r = 0; r < image.height; ++r)
            for (int32_t c = 0; c < image.width; ++c) {
                int32_t x = placed.left + c, y = placed.bottomRow - r;
                if (x >= 0 && x < kSize && y >= 0 && y < kSize)
                    drawn[size_t(y) * kSize + size_t(x)] = image.pixels[size_t(r) * image.width + size_t(c)];
            }
        images.release(placed);
        double sum = 0, inkDrawn = 0, inkExpected = 0;
        int worst = 0;
        for (size_t i = 0; i < drawn.size(); ++i) {
            int d = std::abs(int(drawn[i]) - int(expected[i]));
            worst = std::max(worst, d);
            sum += d;
            inkDrawn += drawn[i];
            inkExpected += expected[i];
        }
        ASSERT_GT(inkExpected, 255 * 100.0) << code;
        EXPECT_LT(sum / double(drawn.size()), 1.0) << char(code);
        EXPECT_LE(worst, 80) << char(code);
        EXPECT_NEAR(inkDrawn / inkExpected, 1.0, 0.02) << char(code);
    }
}

// Sub-pixel images: three coverages a pixel (red, green, blue, one third
// of a pixel each), against cairo's fill at three times the resolution
// across: the coverage agrees (a distance ramp one pixel wide is three
// thirds wide there) and fits best with the thirds in that order; the ink
// is the same; empty pixels carry the length of the empty run after them.
TEST(CsmCoverage, SubpixelImagesCoverAsCairoFillsTheOutlineInThirds) {
    std::string file = testing::fontFileOf("Liberation Sans");
    ASSERT_FALSE(file.empty());
    ECharFormat format;
    format.setFontName("Liberation Sans", 10);
    FontFile* face = EngineFontRenderer::faceFor(format);
    ASSERT_NE(face, nullptr);
    CsmFontList tables;
    halfPixelTables(tables);
    CsmTextSettings settings;
    settings.antiAliasType = CsmTextSettings::kAdvanced;
    settings.gridFitType = CsmTextSettings::kGridNone;
    CsmGlyphImages images(settings, 10, &tables);
    CsmFace f;
    f.face = face;
    f.name = "Coverage Test Face";
    f.hash = 0x5eed0002;
    const int32_t width = 3 * kSize;
    for (uint32_t code : {uint32_t('O'), uint32_t('W'), uint32_t('e'), uint32_t('&')}) {
        std::vector<uint8_t> expected = cairoCoverage(file, code, 3);
        CsmPlacedGlyph placed = images.glyph(f, code, 48, kPenX, kBaseline, 0xFF000000, true);
        ASSERT_NE(placed.image, nullptr) << code;
        const GlyphImage& image = *placed.image;
        ASSERT_EQ(image.format, 1);
        // The image's thirds laid on the columns of cairo's, moved by shift.
        auto lay = [&](int32_t shift) {
            std::vector<uint8_t> drawn(size_t(width) * kSize, 0);
            for (int32_t r = 0; r < image.height; ++r)
                for (int32_t c = 0; c < image.width; ++c) {
                    uint32_t word = image.pixel32(c, r);
                    int32_t x = placed.left + c, y = placed.bottomRow - r;
                    if (x < 0 || x >= kSize || y < 0 || y >= kSize)
                        continue;
                    const uint32_t coverage[3] = {word >> 16 & 0xFF, word >> 8 & 0xFF, word & 0xFF};
                    for (int32_t k = 0; k < 3; ++k) {
                        int32_t column = 3 * x + k + shift;
                        if (column >= 0 && column < width)
                            drawn[size_t(y) * size_t(width) + size_t(column)] = uint8_t(coverage[k]);
                    }
                }
            return drawn;
        };
        struct Fit {
            double mean = 0, ink = 0;
            int worst = 0;
        };
        auto fit = [&](const std::vector<uint8_t>& drawn) {
            Fit out;
            double sum = 0, inkDrawn = 0, inkExpected = 0;
            for (size_t i = 0; i < drawn.size(); ++i) {
                int d = std::abs(int(drawn[i]) - int(expected[i]));
                out.worst = std::max(out.worst, d);
                sum += d;
                inkDrawn += drawn[i];
                inkExpected += expected[i];
            }
            out.mean = sum / double(drawn.size());
            out.ink = inkExpected > 0 ? inkDrawn / inkExpected : 0;
            return out;
        };
        Fit here = fit(lay(0)), left = fit(lay(-1)), right = fit(lay(1));
        EXPECT_LT(here.mean, 3.0) << char(code);
        EXPECT_LE(here.worst, 110) << char(code);
        EXPECT_NEAR(here.ink, 1.0, 0.02) << char(code);
        EXPECT_LT(here.mean, 0.7 * std::min(left.mean, right.mean)) << char(code);
        // The empty runs: a pixel with coverage has a top byte of 0; one
        // with a top byte n is empty and so are the n after it (255: up to
        // the row's end), so a compositor may skip them.
        int32_t marked = 0;
        for (int32_t r = 0; r < image.height; ++r)
            for (int32_t c = 0; c < image.width; ++c) {
                uint32_t top = image.pixel32(c, r) >> 24;
                if ((image.pixel32(c, r) & 0xFFFFFF) != 0) {
                    ASSERT_EQ(top, 0u) << char(code) << " row " << r << " column " << c;
                }
                if (top == 0)
                    continue;
                marked += 1;
                int32_t end = top == 255 ? int32_t(image.width) : std::min(c + 1 + int32_t(top), int32_t(image.width));
                for (int32_t k = c; k < end; ++k)
                    ASSERT_EQ(image.pixel32(k, r) & 0xFFFFFF, 0u) << char(code) << " row " << r << " from " << c;
            }
        EXPECT_GT(marked, 0) << char(code);
        images.release(placed);
    }
}

}  // namespace
}  // namespace tuvo
