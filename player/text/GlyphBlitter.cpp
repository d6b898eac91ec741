#include "player/text/GlyphBlitter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontFile.h"

namespace tuvo {

void blendCoverage(uint32_t& dst, uint32_t color, uint32_t coverage) {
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

GlyphBlitter::~GlyphBlitter() {
    std::free(bitmap_.pixels);
    for (auto& entry : scalers_)
        GlyphScaler::destroy(entry.second);
}

GlyphScaler* GlyphBlitter::scalerFor(FontFile* face) {
    for (auto& entry : scalers_)
        if (entry.first == face)
            return entry.second;
    int32_t err = 0;
    GlyphScaler* s =
        GlyphScaler::create(defaultEngineAllocator(), &err, face, defaultEngineAllocator(), kRenderGray, kScaleHint);
    if (err && s) {
        GlyphScaler::destroy(s);
        s = nullptr;
    }
    scalers_.push_back({face, s});
    return s;
}

const GlyphBlitter::Coverage* GlyphBlitter::coverageOf(FontFile* face, uint32_t glyph, int32_t s, GlyphTurn turn) {
    Key key{face, glyph, s, int32_t(turn)};
    auto found = kept_.find(key);
    if (found != kept_.end())
        return &found->second;
    GlyphScaler* scaler = scalerFor(face);
    if (!scaler)
        return nullptr;
    // The images of the glyph's x and y axes (a, b) and (c, d), y up: the
    // scaler hints before it turns, so a turned glyph is the upright one
    // turned pixel for pixel.
    GlyphTransform transform = {s, 0, 0, s, 0, 0};
    switch (turn) {
    case GlyphTurn::Upright: break;
    case GlyphTurn::Quarter: transform = {0, s, -s, 0, 0, 0}; break;
    case GlyphTurn::Half: transform = {-s, 0, 0, -s, 0, 0}; break;
    case GlyphTurn::ThreeQuarters: transform = {0, -s, s, 0, 0, 0}; break;
    }
    int32_t err = 0;
    GlyphScaler::getBitmap(scaler, &err, glyph, transform, &bitmap_);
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
    for (int32_t r = 0; r < c.height; ++r)
        std::copy_n(bitmap_.pixels + size_t(r) * size_t(bitmap_.pitch), size_t(c.width),
                    c.pixels.data() + size_t(r) * size_t(c.width));
    return &c;
}

void GlyphBlitter::draw(const BlitTarget& t, FontFile* face, uint32_t glyph, double ppem, int32_t penX,
                        int32_t baselineY, uint32_t color, GlyphTurn turn) {
    const Coverage* c = coverageOf(face, glyph, int32_t(std::lround(ppem * 65536.0)), turn);
    if (!c)
        return;
    // Rows run upward from originY; the target's rows run downward.
    for (int32_t r = 0; r < c->height; ++r) {
        int32_t y = baselineY - (c->originY + r) - 1;
        if (y < t.y0 || y >= t.y1)
            continue;
        const uint8_t* row = c->pixels.data() + size_t(r) * size_t(c->width);
        for (int32_t col = 0; col < c->width; ++col) {
            int32_t x = penX + c->originX + col;
            if (row[col] == 0 || x < t.x0 || x >= t.x1)
                continue;
            blendCoverage(t.pixels[size_t(y) * size_t(t.stride) + size_t(x)], color, row[col]);
        }
    }
}

}  // namespace tuvo
