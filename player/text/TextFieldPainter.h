// Draws a text field's engine into 32-bit pixels: background and border,
// then the visible lines run by run with glyph coverage from the font
// engine (the same faces and advances the measuring uses, so that what is
// drawn stays where the layout put it), underlines and bullets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/text/TextFormatRecords.h"

namespace tuvo {

class RichEdit;
struct CsmFontList;
struct CsmTextSettings;
struct DeferredGlyph;
struct GpuGlyphRecord;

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

// A run of device-font text as the field draws it: its format, its code
// units as drawn (a password field's already masked), and where its pen
// starts and its baseline lies (twips). The format's ascent and descent
// are in the field's layout units, metricsScale of them per twip.
struct DeviceTextRun {
    ECharFormat format;
    std::u16string units;
    double pen = 0;
    double baseline = 0;
    double metricsScale = 1;
};

// The run's glyphs in colour (0xAARRGGBB) into target, its twips mapped to
// pixels as paintTextField maps them, inside [x0, x1) x [y0, y1).
void drawDeviceTextRun(TextPixels& target, const DeviceTextRun& run, uint32_t swfVersion, double originX,
                       double originY, double scale, uint32_t color, const int32_t clip[4]);
// The pen's advance over the run (twips).
double deviceTextRunAdvance(const DeviceTextRun& run, uint32_t swfVersion);

// Paints the field with its twips mapped to pixels as (originX + x · scale,
// originY + y · scale). With advanced anti-aliasing settings the glyphs are
// images of the distance-field rasterizer (cached process-wide) instead of
// the font engine's hinted coverage, with the cutoffs of the movie's own
// tables (movieTables) before the built-in ones.
//
// What the paint may hand over instead of painting: with deviceRuns, the
// runs of device fonts whose glyphs are coverage alone (no colour glyphs),
// in drawing order; with glyphs, the advanced anti-aliasing glyph images,
// placed in the target's pixels (inside the text's clip, which clip then
// holds: x0, y0, x1, y1), their colour straight, each holding one image
// reference.
//
// With outlines, the glyphs of embedded fonts drawn from their outlines
// (not advanced anti-aliasing images) become GPU outline records, their
// matrices from mesh units to the field's twips placing each glyph where
// the paint would have drawn it.
//
// With glyphs and glyphDevice (a, b, c, d, tx, ty: the field's twips to
// device pixels, a turn and one scale), the glyph images are rasterized
// turned and placed in device pixels instead of the target's.
struct TextPaintOutputs {
    std::vector<DeviceTextRun>* deviceRuns = nullptr;
    std::vector<DeferredGlyph>* glyphs = nullptr;
    const double* glyphDevice = nullptr;
    std::vector<GpuGlyphRecord>* outlines = nullptr;
    int32_t clip[4] = {};
};
void paintTextField(RichEdit& edit, const TextFieldColors& colors, TextPixels& target, double originX,
                    double originY, double scale, const CsmTextSettings* advanced = nullptr,
                    const CsmFontList* movieTables = nullptr, TextPaintOutputs* outputs = nullptr);

}  // namespace tuvo
