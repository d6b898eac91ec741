// Glyph fills: coverage images composited into spans row by row agree with
// cairo masking a solid colour through the same coverage over the same
// background; glyphs ending where a span starts are left out, spans that
// start left of the previous one search again, equal anti-aliasing records
// share one entry, a band's clone composites what the owner does, phase-2
// sub-pixel glyphs carry red and green coverage past their last pixel, the
// contrast curves pass their measured points, and colours fall in classes.
#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "player/render/raster/RasterPools.h"
#include "player/render/raster/RasterTypes.h"
#include "player/render/raster/SpanPixel.h"
#include "player/text/GlyphFillData.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {
namespace {

constexpr int32_t kWidth = 48, kHeight = 24;

// A coverage image (rows bottom first) of a pattern of its size and seed.
GlyphImage* coverageImage(uint16_t width, uint16_t height, uint32_t seed) {
    GlyphImage* image = GlyphImage::create(0, width, height, 0).release();
    for (size_t i = 0; i < image->pixels.size(); ++i)
        image->pixels[i] = uint8_t((i * 53 + seed * 71) % 256);
    image->references = 1;
    return image;
}

DeferredGlyph placed(GlyphImage* image, int32_t x, int32_t top, uint32_t color) {
    DeferredGlyph g;
    g.x = x;
    g.right = x + image->width;
    g.top = top;
    g.bottom = top + image->height;
    g.color = color;
    g.image = image;
    g.state = 1;
    return g;
}

// Every row of the picture through the data, as the rasterizer's spans
// would: premultiplied 0xAARRGGBB words.
void compositeAll(GlyphFillData& data, std::vector<uint32_t>& picture) {
    data.beginPaint();
    for (int32_t y = 0; y < kHeight; ++y) {
        SpanPixel span[kWidth];
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t w = picture[size_t(y) * kWidth + size_t(x)];
            span[x] = spanPixel(w & 0xff, w >> 8 & 0xff, w >> 16 & 0xff, w >> 24);
        }
        // Two spans a row, as a fill's runs come.
        data.compositeRow(y, 0, 20, span);
        data.compositeRow(y, 20, kWidth, span + 20);
        for (int32_t x = 0; x < kWidth; ++x)
            picture[size_t(y) * kWidth + size_t(x)] =
                uint32_t(span[x].alpha) << 24 | uint32_t(span[x].red) << 16 | uint32_t(span[x].green) << 8 | span[x].blue;
    }
}

TEST(GlyphFillData, GlyphImagesCompositeAsCairoMasksTheirColour) {
    GlyphImage* a = coverageImage(11, 9, 1);
    GlyphImage* b = coverageImage(7, 13, 2);
    // Premultiplied colours; the last glyph overlaps two others. A row's
    // glyphs are laid in column order, as cairo is given them below.
    struct Use {
        GlyphImage* image;
        int32_t x, top;
        uint32_t color;
    } uses[] = {{a, 2, 3, 0xff2040a0u}, {b, 16, 1, 0xffc03010u}, {a, 30, 10, 0x80400040u}, {b, 10, 6, 0xff000000u}};
    const uint32_t background = 0xffe8f0f8u;
    std::vector<uint32_t> picture(size_t(kWidth) * kHeight, background);
    GlyphFillData data(kFillGlyphImages);
    for (const Use& u : uses) {
        u.image->references += 1;
        data.append(placed(u.image, u.x, u.top, u.color), 0);
    }
    compositeAll(data, picture);

    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0xe8 / 255.0, 0xf0 / 255.0, 0xf8 / 255.0);
    cairo_paint(cr);
    std::vector<Use> byColumn(std::begin(uses), std::end(uses));
    std::stable_sort(byColumn.begin(), byColumn.end(), [](const Use& p, const Use& q) { return p.x < q.x; });
    for (const Use& u : byColumn) {
        const GlyphImage& g = *u.image;
        int32_t stride = cairo_format_stride_for_width(CAIRO_FORMAT_A8, g.width);
        std::vector<uint8_t> mask(size_t(stride) * g.height);
        for (int32_t r = 0; r < g.height; ++r)
            std::memcpy(&mask[size_t(r) * size_t(stride)], &g.pixels[size_t(g.height - 1 - r) * g.width], g.width);
        cairo_surface_t* m =
            cairo_image_surface_create_for_data(mask.data(), CAIRO_FORMAT_A8, g.width, g.height, stride);
        double alpha = (u.color >> 24) / 255.0;
        auto channel = [&](int shift) { return alpha > 0 ? (u.color >> shift & 0xff) / 255.0 / alpha : 0; };
        cairo_set_source_rgba(cr, channel(16), channel(8), channel(0), alpha);
        cairo_mask_surface(cr, m, u.x, u.top);
        cairo_surface_destroy(m);
    }
    cairo_surface_flush(surface);
    const uint8_t* pixels = cairo_image_surface_get_data(surface);
    int32_t stride = cairo_image_surface_get_stride(surface);
    int wrong = 0, inked = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t want, got = picture[size_t(y) * kWidth + size_t(x)];
            std::memcpy(&want, pixels + size_t(y) * size_t(stride) + size_t(x) * 4, 4);
            inked += got != background;
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8)
                worst = std::max(worst, std::abs(int(want >> shift & 0xff) - int(got >> shift & 0xff)));
            if (worst > 3 && ++wrong < 4)
                ADD_FAILURE() << x << "," << y << ": cairo " << std::hex << want << " fill " << got;
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(inked, 250);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    releaseGlyphImage(a);
    releaseGlyphImage(b);
}

TEST(GlyphFillData, SpansFindTheirGlyphsByColumn) {
    GlyphImage* solid = GlyphImage::create(0, 4, 2, 0).release();
    std::fill(solid->pixels.begin(), solid->pixels.end(), uint8_t(255));
    solid->references = 1;
    GlyphFillData data(kFillGlyphImages);
    for (int32_t x : {4, 12}) {
        solid->references += 1;
        data.append(placed(solid, x, 0, 0xff000000u), 0);
    }
    data.beginPaint();
    auto paint = [&](int32_t x0, int32_t x1) {
        std::vector<SpanPixel> span(size_t(x1 - x0), spanPixel(255, 255, 255, 255));
        data.compositeRow(0, x0, x1, span.data());
        std::vector<bool> dark;
        for (const SpanPixel& p : span)
            dark.push_back(p.red < 8);
        return dark;
    };
    // A glyph ending where the span starts is not drawn.
    std::vector<bool> after = paint(8, 12);
    EXPECT_EQ(std::count(after.begin(), after.end(), true), 0);
    // The next span of the row reaches the second glyph.
    std::vector<bool> second = paint(12, 16);
    EXPECT_EQ(std::count(second.begin(), second.end(), true), 4);
    // A span left of the previous one searches from the first glyph.
    std::vector<bool> first = paint(0, 8);
    EXPECT_EQ(std::count(first.begin(), first.end(), true), 4);
    EXPECT_TRUE(first[4] && first[7] && !first[3]);
    releaseGlyphImage(solid);
}

TEST(GlyphFillData, EqualRecordsShareOneEntryAndABandsCloneCompositesAlike) {
    GlyphImage* a = coverageImage(9, 8, 3);
    GlyphFillData data(kFillGlyphImages);
    CsmRecord light;
    light.colorType = kCsmLightText;
    CsmRecord dark;
    for (int32_t i = 0; i < 3; ++i) {
        a->references += 1;
        data.addGlyph(placed(a, 3 + 12 * i, 2 + 4 * i, 0xff302010u), i == 1 ? light : dark);
    }
    EXPECT_EQ(data.recordCount(), 2);
    EXPECT_EQ(data.glyph(0).record, data.glyph(2).record);
    EXPECT_NE(data.glyph(0).record, data.glyph(1).record);

    std::vector<uint32_t> owner(size_t(kWidth) * kHeight, 0xffffffffu);
    compositeAll(data, owner);
    RasterArena arena;
    auto* clone = static_cast<GlyphFillData*>(data.makeThreadClone(arena, nullptr));
    ASSERT_TRUE(clone);
    std::vector<uint32_t> band(size_t(kWidth) * kHeight, 0xffffffffu);
    // The clone keeps the owner's sorted glyphs: its rows only.
    for (int32_t y = 0; y < kHeight; ++y) {
        SpanPixel span[kWidth];
        std::fill(span, span + kWidth, spanPixel(255, 255, 255, 255));
        clone->compositeRow(y, 0, kWidth, span);
        for (int32_t x = 0; x < kWidth; ++x)
            band[size_t(y) * kWidth + size_t(x)] =
                uint32_t(span[x].alpha) << 24 | uint32_t(span[x].red) << 16 | uint32_t(span[x].green) << 8 | span[x].blue;
    }
    EXPECT_EQ(band, owner);
    data.release();
    EXPECT_EQ(data.count(), 0);
    EXPECT_EQ(a->references, 1);
    releaseGlyphImage(a);
}

TEST(GlyphFillData, APhaseTwoSubpixelGlyphCarriesRedAndGreenPastItsEnd) {
    // One pixel of sub-pixel coverage: red 0, green 200, blue 100.
    GlyphImage* image = GlyphImage::create(1, 1, 1, 0).release();
    uint32_t word = 200u << 8 | 100u;
    std::memcpy(image->pixels.data(), &word, 4);
    image->references = 2;  // the test's and the fill's
    GlyphFillData data(kFillGlyphsSubpixel);
    DeferredGlyph g = placed(image, 5, 0, 0xff000000u);
    g.right = 7;  // one more for what the phase carries
    g.phase = 2;
    data.append(g, 0);
    data.beginPaint();
    SpanPixel span[10];
    std::fill(span, span + 10, spanPixel(255, 255, 255, 255));
    data.compositeRow(0, 0, 10, span);
    // At the glyph's pixel: red from the previous pixel's green (none),
    // green from its blue (none), blue from this pixel's red (0).
    EXPECT_EQ(span[5].red, 255);
    EXPECT_EQ(span[5].blue, 255);
    // The pixel after it: red takes the green coverage, green the blue.
    auto towardBlack = [](int32_t coverage) { return 255 + ((0 - 255 * 255 / 256) * coverage >> 8); };
    EXPECT_EQ(span[6].red, towardBlack(200));
    EXPECT_EQ(span[6].green, towardBlack(100));
    EXPECT_EQ(span[6].blue, 255);
    EXPECT_EQ(span[7].red, 255);
    releaseGlyphImage(image);
}

TEST(GlyphFillData, ContrastCurvesAndColourClasses) {
    const GlyphBlendTables& t = GlyphBlendTables::instance();
    const int32_t middle[8] = {0, 82, 90, 120, 136, 145, 154, 162};
    for (int32_t k = 1; k <= 7; ++k) {
        EXPECT_EQ(t.contrast[k][0], 0) << k;
        EXPECT_EQ(t.contrast[k][255], 255) << k;
        EXPECT_EQ(t.contrast[k][128], middle[k]) << k;
        for (int32_t i = 1; i < 256; ++i)
            ASSERT_GE(t.contrast[k][i], t.contrast[k][i - 1]) << k << " at " << i;
    }
    // The measured coverages of every class at 32, 64 and 192.
    const int32_t measured[8][3] = {{}, {18, 38, 138}, {20, 42, 149}, {29, 59, 183},
                                    {39, 73, 197}, {47, 82, 202}, {55, 92, 207}, {65, 103, 212}};
    const int32_t at[3] = {32, 64, 192};
    for (int32_t k = 1; k <= 7; ++k)
        for (int32_t j = 0; j < 3; ++j)
            EXPECT_NEAR(t.contrast[k][at[j]], measured[k][j], 1) << k << " at " << at[j];
    EXPECT_EQ(t.decode[128], int(std::lround(255 * std::pow(128 / 255.0, 1.8))));
    EXPECT_EQ(t.encode[128], int(std::lround(255 * std::pow(128 / 255.0, 1 / 1.8))));
    EXPECT_EQ(std::memcmp(t.contrast[0], t.encode, 256), 0);
    EXPECT_EQ(glyphContrastClass(0xff000000u), 1);
    EXPECT_EQ(glyphContrastClass(0xffffffffu), 7);
    EXPECT_EQ(glyphContrastClass(0xff000055u), 1);  // 85: below 255
    EXPECT_EQ(glyphContrastClass(0xff0000ffu), 2);  // 255
    EXPECT_EQ(glyphContrastClass(0xff00ff00u), 5);  // 1530
    EXPECT_EQ(glyphContrastClass(0xff40ffffu), 6);  // 192 + 1530 + 255 = 1977
    EXPECT_EQ(glyphContrastClass(0xffff0000u), 3);  // 765
}

}  // namespace
}  // namespace tuvo
