/*
 * Draws glyphs by one of three routes, tried in order: the bitmap strike of an upright glyph, the
 * COLR layers, then plain coverage in the text colour. drawsInColor makes the same choice without
 * painting, and coverageImage relies on it to hand out only plain coverage. Scaled pictures and
 * rasterized coverage are kept in two maps under face, glyph and 16.16 size, so the routes share
 * their work between calls. A Coverage pointer holds only until the next coverageOf call, which
 * may empty its map.
 */
#include "player/text/GlyphBlitter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontFile.h"
#include "player/text/GlyphPlacement.h"

namespace tuvo {

namespace {

// Install a decoder before the first draw: a blitter keeps what it made of a bitmap glyph, so a
// later decoder reaches only glyphs and sizes it has not yet looked up.
std::atomic<ColorGlyphPngDecoder> pngDecoder{nullptr};

ColorGlyphPngDecoder installedDecoder() { return pngDecoder.load(); }

// Source-over of a premultiplied pixel, its alpha scaled by alpha (0-255).
void blendPremultiplied(uint32_t& dst, uint32_t src, uint32_t alpha) {
    // Opaque white at alpha 128 over opaque black: sa is 128, each colour channel becomes 128, and
    // the alpha channel 128 + 127 = 255, giving 0xFF808080. The loop can treat all four channels
    // alike because the source is already premultiplied.
    uint32_t sa = ((src >> 24) * alpha + 127) / 255;
    if (sa == 0)
        return;
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8) {
        uint32_t s = ((src >> shift) & 0xFF) * alpha / 255;
        uint32_t d = (dst >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, s + d * (255 - sa) / 255) << shift;
    }
    dst = out;
}

}  // namespace

void setColorGlyphPngDecoder(ColorGlyphPngDecoder decoder) { pngDecoder.store(decoder); }

void resampleBilinear(const std::vector<uint32_t>& source, int32_t sourceWidth, int32_t sourceHeight,
                      std::vector<uint32_t>& destination, int32_t width, int32_t height) {
    destination.assign(size_t(width) * size_t(height), 0);
    for (int32_t i = 0; i < height; ++i) {
        double f = double(sourceHeight) / height * i;
        int32_t r0 = int32_t(std::floor(f)), r1 = int32_t(std::ceil(f));
        // The ceiling can land one past the last row. Going from 4 rows to 8, row 7 samples at
        // 3.5, whose ceiling 4 is pulled back to 3; both rows are then the same and its sample is
        // taken whole.
        if (r1 >= sourceHeight)
            r1 = sourceHeight - 1;
        for (int32_t j = 0; j < width; ++j) {
            double o = double(sourceWidth) / width * j;
            int32_t c0 = int32_t(std::floor(o)), c1 = int32_t(std::ceil(o));
            if (c1 >= sourceWidth)
                c1 = sourceWidth - 1;
            auto at = [&](int32_t r, int32_t c) { return source[size_t(r) * size_t(sourceWidth) + size_t(c)]; };
            uint32_t out = 0;
            if (r0 == r1 && c0 == c1) {
                out = at(r0, c0);
            } else {
                // Weights (ceil − o, o − floor), and the same down; a pair
                // that collapses takes its one sample whole.
                double wx0 = c0 == c1 ? 1 : double(c1) - o, wx1 = c0 == c1 ? 0 : o - double(c0);
                double wy0 = r0 == r1 ? 1 : double(r1) - f, wy1 = r0 == r1 ? 0 : f - double(r0);
                // Alpha is interpolated with the same weights as the colours, so premultiplied
                // input stays premultiplied, with no channel above its alpha.
                for (int shift = 0; shift < 32; shift += 8) {
                    auto ch = [&](uint32_t p) { return double((p >> shift) & 0xFF); };
                    double top = ch(at(r0, c0)) * wx0 + ch(at(r0, c1)) * wx1;
                    double bottom = ch(at(r1, c0)) * wx0 + ch(at(r1, c1)) * wx1;
                    out |= uint32_t(std::clamp(top * wy0 + bottom * wy1, 0.0, 255.0)) << shift;
                }
            }
            destination[size_t(i) * size_t(width) + size_t(j)] = out;
        }
    }
}

void blendCoverage(uint32_t& dst, uint32_t color, uint32_t coverage) {
    // The colour is not premultiplied, so alpha and coverage are combined first and the channels
    // multiplied by the result. For 0x80FF0000 at coverage 128, a is 64 and red becomes 64; on an
    // empty pixel that leaves 0x40400000. Alpha is added after the loop, since it must not be
    // multiplied by itself.
    uint32_t a = ((color >> 24) * coverage + 127) / 255;
    if (a == 0)
        return;
    uint32_t inverse = 255 - a;
    uint32_t out = 0;
    for (int shift = 0; shift < 24; shift += 8) {
        uint32_t s = ((color >> shift) & 0xFF) * a / 255;
        uint32_t d = (dst >> shift) & 0xFF;
        out |= std::min<uint32_t>(255, s + d * inverse / 255) << shift;
    }
    out |= std::min<uint32_t>(255, a + (dst >> 24) * inverse / 255) << 24;
    dst = out;
}

// Hinted scalers of grey coverage.
GlyphBlitter::GlyphBlitter()
    : scalers_({kRenderGray, kScaleHint, kOutlineNative}), unhintedScalers_({kRenderGray, 0, kOutlineNative}) {}

// Every getBitmap call is given the same bitmap_, so its pixel buffer is released once, here, with
// the C allocator's free.
GlyphBlitter::~GlyphBlitter() { std::free(bitmap_.pixels); }

const GlyphBlitter::Coverage* GlyphBlitter::coverageOf(FontFile* face, uint32_t glyph, int32_t s, GlyphTurn turn) {
    // Hinting is part of the key, so switching it between draws cannot bring back an image made
    // the other way.
    Key key{face, glyph, s, int32_t(turn), hinting_};
    auto found = kept_.find(key);
    if (found != kept_.end())
        return &found->second;
    // A missing scaler is not remembered and is looked up again next time, unlike a failed
    // rasterization, which leaves an empty entry.
    GlyphScaler* scaler = (hinting_ ? scalers_ : unhintedScalers_).scalerFor(face);
    if (!scaler)
        return nullptr;
    // The images of the glyph's x and y axes (a, b) and (c, d), y up: the
    // scaler hints before it turns, so a turned glyph is the upright one
    // turned pixel for pixel. A face that stands for an italic it lacks is
    // slanted: its y axis leans by a fifth of the x axis.
    int32_t k = FontFile::synthesizesItalic(face) ? int32_t(int64_t(s) / 5) : 0;
    GlyphTransform transform = {s, 0, k, s, 0, 0};
    // Each case turns both axes of the upright transform. A quarter turn takes (x, y) to (-y, x),
    // so the x axis (s, 0) becomes (0, s) and the leaning y axis (k, s) becomes (-s, k).
    switch (turn) {
    case GlyphTurn::Upright: break;
    case GlyphTurn::Quarter: transform = {0, s, -s, k, 0, 0}; break;
    case GlyphTurn::Half: transform = {-s, 0, -k, -s, 0, 0}; break;
    case GlyphTurn::ThreeQuarters: transform = {0, -s, s, -k, 0, 0}; break;
    }
    int32_t err = 0;
    GlyphScaler::getBitmap(scaler, &err, glyph, transform, &bitmap_);
    // Emptying comes before the new entry is made, so the returned pointer survives it; pointers
    // from earlier calls do not.
    if (kept_.size() >= kMaxKept)
        kept_.clear();
    Coverage& c = kept_[key];
    if (err || !bitmap_.pixels)
        return &c;  // nothing to draw, remembered as such
    c.originX = bitmap_.originX;
    c.originY = bitmap_.originY;
    c.width = bitmap_.width;
    c.height = bitmap_.height;
    c.pixels.resize(size_t(c.width) * size_t(c.height));
    // Copied row by row because the scaler's pitch may differ from the width, while the kept rows
    // are packed tight.
    for (int32_t r = 0; r < c.height; ++r)
        std::copy_n(bitmap_.pixels + size_t(r) * size_t(bitmap_.pitch), size_t(c.width),
                    c.pixels.data() + size_t(r) * size_t(c.width));
    return &c;
}

void GlyphBlitter::drawCoverage(const BlitTarget& t, const Coverage& c, int32_t penX, int32_t baselineY,
                                uint32_t color) {
    // Rows run upward from originY; the target's rows run downward.
    for (int32_t r = 0; r < c.height; ++r) {
        // With the baseline at row 20 and originY -2, the bottom row goes to 21, and the row at
        // height 0 goes to 19, just above the baseline.
        int32_t y = baselineY - (c.originY + r) - 1;
        if (y < t.y0 || y >= t.y1)
            continue;
        const uint8_t* row = c.pixels.data() + size_t(r) * size_t(c.width);
        for (int32_t col = 0; col < c.width; ++col) {
            int32_t x = penX + c.originX + col;
            // This clip is the only bounds check before the write, so the target's rectangle must
            // lie within its pixels.
            if (row[col] == 0 || x < t.x0 || x >= t.x1)
                continue;
            blendCoverage(t.pixels[size_t(y) * size_t(t.stride) + size_t(x)], color, row[col]);
        }
    }
}

const GlyphBlitter::Picture* GlyphBlitter::bitmapOf(FontFile* face, uint32_t glyph, int32_t size) {
    // Turn and hinting are fixed because neither changes a strike's picture.
    Key key{face, glyph, size, 0, true};
    auto found = bitmaps_.find(key);
    if (found != bitmaps_.end())
        return found->second.get();
    // The slot is made before the lookup, so a glyph without a strike stays null and is not
    // searched for again. Null and an empty picture differ: null sends draw on to layers or
    // coverage, while an empty picture ends the draw with nothing painted.
    std::unique_ptr<Picture>& kept = bitmaps_[key];
    uint32_t index = 0, strikePpem = 0;
    uint32_t subtable = cblcFindGlyph(face, glyph, &index, &strikePpem);
    if (!subtable)
        return nullptr;
    kept = std::make_unique<Picture>();  // empty unless decoded below
    BitmapGlyphMetrics m{};
    uint32_t offset = cbdtGlyphMetrics(face, subtable, index, &m);
    ColorGlyphPngDecoder decode = installedDecoder();
    if (!offset || (m.imageFormat != 17 && m.imageFormat != 18 && m.imageFormat != 19) || m.dataLength <= 0 ||
        !decode || strikePpem == 0)
        return kept.get();
    std::vector<uint8_t> png(size_t(m.dataLength));
    if (cbdtGlyphData(face, offset, m, png.data(), uint32_t(png.size())) != 0)
        return kept.get();
    int32_t w = 0, h = 0;
    std::vector<uint32_t> pixels;
    // A decoded size other than the strike's declared one draws nothing.
    if (!decode(png.data(), png.size(), &w, &h, &pixels) || w != m.width || h != m.height || w <= 0 || h <= 0 ||
        pixels.size() != size_t(w) * size_t(h))
        return kept.get();
    // At 32 pixels per em, a 136 by 128 bitmap from a strike of 128 scales by 0.25 to 34 by 32.
    // Sides are held to at least 1 pixel, and a side above 4096 leaves the picture empty.
    double scale = double(size) / 65536.0 / double(strikePpem);
    int32_t sw = std::max(1, int32_t(std::lround(w * scale))), sh = std::max(1, int32_t(std::lround(h * scale)));
    if (sw > 4096 || sh > 4096)
        return kept.get();
    Picture& p = *kept;
    if (sw == w && sh == h)
        p.pixels = std::move(pixels);
    else
        resampleBilinear(pixels, w, h, p.pixels, sw, sh);
    p.width = sw;
    p.height = sh;
    // The strike's bearings: x from the pen, y from the baseline up to the
    // bitmap's top (the metrics keep the height less that).
    p.left = int32_t(std::lround(m.bearingX * scale));
    // A height of 128 with m.top 27 puts the top 101 above the baseline; at scale 0.25 that is
    // 25.25, so top becomes -25.
    p.top = -int32_t(std::lround((m.height - m.top) * scale));
    return kept.get();
}

void GlyphBlitter::draw(const BlitTarget& t, FontFile* face, uint32_t glyph, double ppem, int32_t penX,
                        int32_t baselineY, uint32_t color, GlyphTurn turn) {
    int32_t size = int32_t(std::lround(ppem * 65536.0));
    if (turn == GlyphTurn::Upright && face->cblc) {
        if (const Picture* p = bitmapOf(face, glyph, size)) {
            // Only the alpha of the text colour matters here; its red, green and blue are ignored.
            uint32_t alpha = color >> 24;
            for (int32_t r = 0; r < p->height; ++r) {
                int32_t y = baselineY + p->top + r;
                if (y < t.y0 || y >= t.y1)
                    continue;
                for (int32_t c = 0; c < p->width; ++c) {
                    int32_t x = penX + p->left + c;
                    if (x < t.x0 || x >= t.x1)
                        continue;
                    blendPremultiplied(t.pixels[size_t(y) * size_t(t.stride) + size_t(x)],
                                       p->pixels[size_t(r) * size_t(p->width) + size_t(c)], alpha);
                }
            }
            // Reached for an empty picture as well, so such a glyph does not fall back to its
            // outline.
            return;
        }
    }
    uint32_t layers = 0;
    uint32_t first = face->colr ? colrBaseGlyph(face, glyph, &layers) : 0;
    if (layers > 0) {
        // Layers are painted in index order, each over the ones before it.
        for (uint32_t i = 0; i < layers; ++i) {
            uint32_t layer = colrLayer(face, first + i);
            uint32_t paletteIndex = layer & 0xFFFF;
            // CPAL records are blue, green, red, alpha: read as one word,
            // 0xBBGGRRAA.
            uint32_t bgra = paletteIndex == 0xFFFF ? 0 : cpalColor(face, paletteIndex);
            // The word 0x102030FF is blue 0x10, green 0x20, red 0x30, opaque. With text alpha 0x80
            // it becomes 0x80302010: the channels change places and the two alphas are multiplied.
            uint32_t layerColor = paletteIndex == 0xFFFF
                                      ? color
                                      : ((bgra & 0xFF) * (color >> 24) / 255) << 24 | ((bgra >> 8) & 0xFF) << 16 |
                                            ((bgra >> 16) & 0xFF) << 8 | (bgra >> 24);
            if (const Coverage* c = coverageOf(face, layer >> 16, size, turn))
                drawCoverage(t, *c, penX, baselineY, layerColor);
        }
        return;
    }
    if (const Coverage* c = coverageOf(face, glyph, size, turn))
        drawCoverage(t, *c, penX, baselineY, color);
}

bool GlyphBlitter::drawsInColor(FontFile* face, uint32_t glyph, double ppem, GlyphTurn turn) {
    // As draw decides: a bitmap strike for upright glyphs, then COLR layers.
    int32_t size = int32_t(std::lround(ppem * 65536.0));
    // A picture that exists but is empty still counts as coloured. The lookup also builds the
    // picture, so a draw that follows finds it kept.
    if (turn == GlyphTurn::Upright && face->cblc && bitmapOf(face, glyph, size))
        return true;
    uint32_t layers = 0;
    if (face->colr)
        colrBaseGlyph(face, glyph, &layers);
    return layers > 0;
}

GlyphImage* GlyphBlitter::coverageImage(FontFile* face, uint32_t glyph, double ppem, GlyphTurn turn, int32_t* left,
                                        int32_t* top, bool* colored) {
    *colored = drawsInColor(face, glyph, ppem, turn);
    if (*colored)
        return nullptr;
    int32_t size = int32_t(std::lround(ppem * 65536.0));
    const Coverage* c = coverageOf(face, glyph, size, turn);
    // GlyphImage::create takes 16-bit sizes, so larger coverage gives null, like a glyph with no
    // ink; *colored stays false for both.
    if (!c || c->width <= 0 || c->height <= 0 || c->width > 0xFFFF || c->height > 0xFFFF)
        return nullptr;
    std::unique_ptr<GlyphImage> image = GlyphImage::create(0, uint16_t(c->width), uint16_t(c->height), 0);
    // Both keep their rows upward from the bottom one.
    image->pixels = c->pixels;
    image->references = 1;
    *left = c->originX;
    *top = -(c->originY + c->height);
    // Ownership passes to the caller, and *left and *top are written only on this path. With
    // originY -2 and height 12, *top is -10, the row where drawCoverage puts the top row.
    return image.release();
}

}  // namespace tuvo
