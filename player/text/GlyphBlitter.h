// Glyph images of the font engine blended into premultiplied 0xAARRGGBB
// pixels, with one scaler per face and each glyph's coverage at a size
// kept for the life of a blitter (a paint), so repeated glyphs are hinted
// and rasterized once.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "player/fontengine/GlyphScaler.h"
#include "player/text/GlyphScalerTable.h"

namespace tuvo {

class FontFile;
struct GlyphImage;

// Source-over of a colour (0xAARRGGBB, not premultiplied) with a coverage
// (0-255) into a premultiplied pixel.
void blendCoverage(uint32_t& dst, uint32_t color, uint32_t coverage);

// Decodes the PNG of a colour glyph's bitmap into premultiplied
// 0xAARRGGBB pixels, rows top-down; false when it cannot. The image
// decoders of the bitmap subsystem install theirs; until one is installed
// bitmap glyphs draw nothing (their outline, when the font has one, is not
// a stand-in: such fonts draw their bitmaps or nothing).
using ColorGlyphPngDecoder = bool (*)(const uint8_t* data, size_t length, int32_t* width, int32_t* height,
                                      std::vector<uint32_t>* pixels);
void setColorGlyphPngDecoder(ColorGlyphPngDecoder decoder);

// Scales premultiplied pixels (rows top-down) bilinearly, each destination
// pixel sampling the source at (sourceWidth / width · column, sourceHeight /
// height · row) with no half-pixel offset.
void resampleBilinear(const std::vector<uint32_t>& source, int32_t sourceWidth, int32_t sourceHeight,
                      std::vector<uint32_t>& destination, int32_t width, int32_t height);

// Where a paint may write: pixels of a row-major picture (stride in
// pixels), inside [x0, x1) × [y0, y1).
struct BlitTarget {
    uint32_t* pixels;
    int32_t stride;
    int32_t x0, y0, x1, y1;
};

// A glyph's turn, counter-clockwise with y up, in quarter turns: lines
// set along a vertical or upside-down baseline turn their glyphs with them.
enum class GlyphTurn : int32_t { Upright = 0, Quarter = 1, Half = 2, ThreeQuarters = 3 };

class GlyphBlitter {
public:
    GlyphBlitter();
    ~GlyphBlitter();
    GlyphBlitter(const GlyphBlitter&) = delete;
    GlyphBlitter& operator=(const GlyphBlitter&) = delete;

    // Draws glyph (an id of face) at ppem pixels per em, hinted, its pen at
    // penX and its baseline at row baselineY (rows run downward), turned
    // about its pen. Colour glyphs draw in their own colours: the layers of
    // the font's COLR table in their palette colours (the palette entry
    // 0xFFFF is the text colour), or the PNG bitmap of its CBDT strike
    // scaled to the size; the text colour's alpha applies to both.
    void draw(const BlitTarget& target, FontFile* face, uint32_t glyph, double ppem, int32_t penX, int32_t baselineY,
              uint32_t color, GlyphTurn turn = GlyphTurn::Upright);

    // The plain coverage of a glyph as draw would blend it, as a glyph
    // image (8-bit, bottom row first) holding one reference for the
    // caller: its column 0 lies at penX + *left, its top row at
    // baselineY + *top. Null, with *colored set, for a glyph drawn in
    // colours of its own (COLR layers, a bitmap strike); null alone for a
    // glyph without coverage.
    GlyphImage* coverageImage(FontFile* face, uint32_t glyph, double ppem, GlyphTurn turn, int32_t* left,
                              int32_t* top, bool* colored);
    // Whether draw paints the glyph in colours of its own.
    bool drawsInColor(FontFile* face, uint32_t glyph, double ppem, GlyphTurn turn);
    // Whether the glyphs drawn from now on are fitted to the pixel grid
    // (hinted, as they are unless told otherwise) or keep their outlines'
    // own shapes.
    void setHinting(bool on) { hinting_ = on; }

private:
    struct Key {
        FontFile* face;
        uint32_t glyph;
        int32_t size;  // 16.16 pixels per em
        int32_t turn;
        bool hinted;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        size_t operator()(const Key& k) const {
            size_t h = std::hash<const void*>()(k.face);
            for (uint32_t v : {k.glyph, uint32_t(k.size), uint32_t(k.turn), uint32_t(k.hinted)})
                h = h * 1000003u ^ v;
            return h;
        }
    };
    struct Coverage {
        int32_t originX = 0, originY = 0, width = 0, height = 0;
        std::vector<uint8_t> pixels;  // rows upward from originY
    };
    // At most this many glyph images are kept; past it the store starts over.
    static constexpr size_t kMaxKept = 4096;

    const Coverage* coverageOf(FontFile* face, uint32_t glyph, int32_t size, GlyphTurn turn);

    GlyphScalerTable scalers_;
    GlyphScalerTable unhintedScalers_;
    bool hinting_ = true;
    GlyphBitmap bitmap_ = {};
    std::unordered_map<Key, Coverage, KeyHash> kept_;
    struct Picture {
        int32_t left = 0, top = 0, width = 0, height = 0;  // from the pen and the baseline, y down
        std::vector<uint32_t> pixels;                      // premultiplied, rows top-down
    };
    // The bitmap of a glyph's strike at a size; null when the glyph has none.
    const Picture* bitmapOf(FontFile* face, uint32_t glyph, int32_t size);
    void drawCoverage(const BlitTarget& target, const Coverage& c, int32_t penX, int32_t baselineY, uint32_t color);
    std::unordered_map<Key, std::unique_ptr<Picture>, KeyHash> bitmaps_;
};

}  // namespace tuvo
