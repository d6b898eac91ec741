// Pictures drawn by cairo as the expected images of the software paint,
// and the comparison that allows for anti-aliased edges.
#pragma once

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace tuvo::test {

// The face of a font file for cairo's text, unhinted. cairo's own font
// selection would go through fontconfig's default configuration, which
// stays for the life of the process; a face from the file goes with its
// holder, and the leak check at exit sees only what the code under test
// leaves. Holders outlive every cairo object that drew with the face.
class CairoFileFace {
public:
    explicit CairoFileFace(const char* path) {
        if (FT_Init_FreeType(&library_) == 0 && FT_New_Face(library_, path, 0, &face_) == 0)
            font_ = cairo_ft_font_face_create_for_ft_face(face_, FT_LOAD_NO_HINTING);
    }
    ~CairoFileFace() {
        if (font_)
            cairo_font_face_destroy(font_);
        // The scaled fonts cairo keeps of the face go before the face.
        cairo_debug_reset_static_data();
        if (face_)
            FT_Done_Face(face_);
        if (library_)
            FT_Done_FreeType(library_);
    }
    CairoFileFace(const CairoFileFace&) = delete;
    CairoFileFace& operator=(const CairoFileFace&) = delete;

    // Selects the face, unhinted, for the drawing's text.
    void select(cairo_t* cr) const {
        cairo_font_options_t* options = cairo_font_options_create();
        cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
        cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
        cairo_set_font_options(cr, options);
        cairo_font_options_destroy(options);
        cairo_set_font_face(cr, font_);
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
    cairo_font_face_t* font_ = nullptr;
};

// cairo's picture of width x height pixels: the drawing function draws in
// pixels over an ARGB32 surface filled with `background` (0xAARRGGBB,
// premultiplied), even-odd rule unless it sets another. Premultiplied
// 0xAARRGGBB words, rows top-down.
inline std::vector<uint32_t> cairoPicture(int32_t width, int32_t height, uint32_t background,
                                          const std::function<void(cairo_t*)>& draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_surface_flush(s);
    for (int32_t y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s));
        std::fill(row, row + width, background);
    }
    cairo_surface_mark_dirty(s);
    cairo_t* cr = cairo_create(s);
    cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
    draw(cr);
    cairo_surface_flush(s);
    std::vector<uint32_t> out(static_cast<size_t>(width) * height);
    const uint8_t* data = cairo_image_surface_get_data(s);
    int stride = cairo_image_surface_get_stride(s);
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(&out[static_cast<size_t>(y) * width], data + y * stride, static_cast<size_t>(width) * 4);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
    return out;
}

// Pixels whose 3 x 3 neighbourhood in cairo's picture is uniform match
// within `interior` per channel; the others within 96 (but for
// `edgeMisses` of them); the mean difference stays below 1 per channel.
inline void expectSamePicture(const std::vector<uint32_t>& ours, const std::vector<uint32_t>& cairo, int32_t width,
                              int32_t height, const char* what, int interior = 2, int edgeMisses = 0) {
    auto channelOf = [](uint32_t v, int shift) { return static_cast<int>(v >> shift & 0xff); };
    int64_t total = 0;
    int interiorBad = 0, edgeBad = 0;
    std::string first;
    for (int32_t y = 0; y < height; ++y) {
        for (int32_t x = 0; x < width; ++x) {
            uint32_t c = cairo[static_cast<size_t>(y) * width + x];
            bool uniform = true;
            for (int dy = -1; dy <= 1 && uniform; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    int32_t xx = std::clamp(x + dx, 0, width - 1), yy = std::clamp(y + dy, 0, height - 1);
                    if (cairo[static_cast<size_t>(yy) * width + xx] != c) {
                        uniform = false;
                        break;
                    }
                }
            uint32_t o = ours[static_cast<size_t>(y) * width + x];
            int worst = 0;
            for (int shift = 0; shift < 32; shift += 8) {
                int d = std::abs(channelOf(o, shift) - channelOf(c, shift));
                worst = std::max(worst, d);
                total += d;
            }
            if (worst > (uniform ? interior : 96)) {
                (uniform ? interiorBad : edgeBad)++;
                if (first.empty()) {
                    char text[96];
                    std::snprintf(text, sizeof text, "(%d, %d): ours %08x, cairo %08x", x, y, o, c);
                    first = text;
                }
            }
        }
    }
    EXPECT_EQ(interiorBad, 0) << what << " " << first;
    EXPECT_LE(edgeBad, edgeMisses) << what << " " << first;
    EXPECT_LT(static_cast<double>(total) / (static_cast<double>(width) * height * 4), 1.0) << what;
}

}  // namespace tuvo::test
