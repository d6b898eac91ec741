// A run of glyphs of one system face, given by glyph id and pen position
// (the laid-out line's own units, not text), drawn by the device's glyph
// renderer: hinted coverage of the font engine blended into premultiplied
// pixels. A drawer keeps each glyph's coverage for its own life, so the
// runs of one draw rasterize a repeated glyph once.
#pragma once

#include <cstdint>

#include "player/text/GlyphBlitter.h"
#include "player/text/TextFieldPainter.h"

namespace tuvo {

class FontFile;

// One glyph of a run: its pen in layout units (1/2048 pixel, y up) and its
// id in the run's face.
struct DeviceGlyph {
    int32_t x = 0;
    int32_t y = 0;
    uint32_t glyph = 0;
};

// What a run's glyphs share: face, size (1/2048 pixel per em), colour
// (0xAARRGGBB, straight) and turn.
struct DeviceGlyphRun {
    FontFile* face = nullptr;
    int32_t size = 0;
    uint32_t color = 0xFF000000;
    GlyphTurn turn = GlyphTurn::Upright;
};

class DeviceGlyphDrawer {
public:
    // Draws count glyphs of run into target inside clip (x0, y0, x1, y1,
    // exclusive ends), pen positions mapped to pixels as (originX + x ·
    // scale · 20 / 2048, originY − y · scale · 20 / 2048) and the size by
    // the same scale (scale: pixels per twip). Colour glyphs draw in their
    // own colours. Pens are rounded to whole pixels, as the hinted glyphs
    // are fitted to them.
    void draw(TextPixels& target, const int32_t clip[4], const DeviceGlyphRun& run, const DeviceGlyph* glyphs,
              int32_t count, double originX, double originY, double scale);

private:
    GlyphBlitter blitter_;
};

}  // namespace tuvo
