// Draws a text field's engine into 32-bit pixels: background and border,
// then the visible lines run by run with glyph coverage from the font
// engine (the same faces and advances the measuring uses, so that what is
// drawn stays where the layout put it), underlines and bullets.
#pragma once

#include <cstdint>

namespace tuvo {

class RichEdit;
struct CsmFontList;
struct CsmTextSettings;

// Premultiplied pixels, 0xAARRGGBB words (B, G, R, A in memory), rows of
// stride words, top row first.
struct TextPixels {
    uint32_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t stride = 0;
};

struct TextFieldColors {
    uint32_t border = 0xFF000000;
    uint32_t background = 0xFFFFFFFF;
};

// Paints the field with its twips mapped to pixels as (originX + x · scale,
// originY + y · scale). With advanced anti-aliasing settings the glyphs are
// images of the distance-field rasterizer (cached process-wide) instead of
// the font engine's hinted coverage, with the cutoffs of the movie's own
// tables (movieTables) before the built-in ones.
void paintTextField(RichEdit& edit, const TextFieldColors& colors, TextPixels& target, double originX,
                    double originY, double scale, const CsmTextSettings* advanced = nullptr,
                    const CsmFontList* movieTables = nullptr);

}  // namespace tuvo
