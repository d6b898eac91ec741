// Glyph images of advanced anti-aliasing for text drawn in pixels: a
// character of a font-engine face at a pen position becomes a coverage
// image from the distance-field rasterizer, with the cutoffs of the
// font's anti-aliasing table for its size and colour, fitted to the pixel
// grid as the text's settings ask. Outlines (with their alignment zones)
// and images are kept in the process's glyph caches.
#pragma once

#include <cstdint>
#include <string>

#include "player/text/CsmSettingsRegistry.h"
#include "player/text/EngineGlyphOutlines.h"

namespace tuvo {

class EmbeddedFont;
struct FontFile;
struct GlyphImage;

// 32-bit hash of a font's bytes, so that equal fonts share cache entries.
uint32_t fontHashBytes(const uint8_t* data, size_t length);

// An image placed on the target: its row 0 (the lowest) lies on target row
// `bottomRow`, its column 0 on target column `left`. Holds a reference of
// the image until released.
struct CsmPlacedGlyph {
    GlyphImage* image = nullptr;
    int32_t left = 0;
    int32_t bottomRow = 0;
    int32_t phase = 0;  // sub-pixel images: the phase of their coverage (0, 1, 2)
};

// Marks the runs of empty pixels of a sub-pixel image: row by row from the
// right, an empty pixel (top byte 0) takes the number of empty pixels that
// follow it before the next non-empty one (at most 255, and 255 up to the
// row's end), a non-empty one a top byte of 0.
void markEmptyRuns(GlyphImage& image);

// The face of a glyph as the caches know it.
struct CsmFace {
    FontFile* face = nullptr;
    EmbeddedFont* embedded = nullptr;  // a movie's font, in place of a face
    std::string name;   // the format's font name (its anti-aliasing table)
    int32_t style = 0;  // 0 regular, 1 bold, 2 italic, 3 both
    uint32_t hash = 0;  // fontHashBytes of what identifies the face
};

class CsmGlyphImages {
public:
    // movieTables: the tables the text's movie installed (null: none).
    CsmGlyphImages(const CsmTextSettings& settings, uint32_t swfVersion, const CsmFontList* movieTables = nullptr);

    // The image of a code point at a pen position (target pixels, y down)
    // and size (pixels per em) in a colour (0xAARRGGBB); no image when the
    // face has no outline for it or it would be larger than 1023 pixels.
    // Sub-pixel images (three coverages a pixel, red, green, blue across)
    // are 32-bit with their empty runs marked. A turned glyph (rotation in
    // radians, counterclockwise with y up, about the pen) is rasterized
    // turned, without fitting and in gray; a rotation under 0.001 of fitted
    // text counts as none.
    CsmPlacedGlyph glyph(const CsmFace& face, uint32_t codePoint, double sizePx, double x, double y, uint32_t color,
                         bool subpixel = false, double rotation = 0);
    // Lets go of a placed glyph's image.
    void release(CsmPlacedGlyph& placed);

private:
    CsmTextSettings settings_;
    uint32_t swfVersion_;
    const CsmFontList* movieTables_;
    EngineGlyphOutlines outlines_;
};

// Whether text under a matrix (a, b, c, d: device pixels per twip) can use
// glyph images: the matrix must be rebuilt from its two scales and its
// rotation alone (a skew cannot), and its tallest line, in twentieths of a
// device pixel, must stay within 5120.
bool glyphImagesFit(double a, double b, double c, double d, double tallestLinePx);

}  // namespace tuvo
