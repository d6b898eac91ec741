// Colour glyphs: COLR version 0 layers with their CPAL colours, and CBLC/CBDT
// colour bitmaps. Every query reads with an error word of its own, so a
// damaged colour table never fails the caller.

#include <cstring>

#include "player/fontengine/FontFile.h"

namespace tuvo {

uint32_t colrBaseGlyph(FontFile* f, uint32_t glyph, uint32_t* layerCount) {
    if (!f->colr || !f->cpal) return 0;
    int32_t own = 0;
    FontTableReader* c = f->colr;
    uint32_t baseCount = c->readU16(&own, 2);
    uint32_t baseOffset = c->readU32(&own, 4);
    uint32_t layerOffset = c->readU32(&own, 8);
    uint32_t layers = c->readU16(&own, 12);
    if (own || !baseCount || !baseOffset || !layerOffset || !layers) return 0;
    for (uint32_t i = 0; i < baseCount && !own; i++) {
        uint64_t rec = baseOffset + 6ull * i;
        if (c->readU16(&own, rec) == glyph) {
            uint32_t first = c->readU16(&own, rec + 2);
            uint32_t count = c->readU16(&own, rec + 4);
            if (own) return 0;
            *layerCount = count;
            return first;
        }
    }
    return 0;
}

uint32_t colrLayer(FontFile* f, uint32_t layerIndex) {
    if (!f->colr) return 0;
    int32_t own = 0;
    uint32_t layerOffset = f->colr->readU32(&own, 8);
    uint32_t v = f->colr->readU32(&own, layerOffset + 4ull * layerIndex);
    return own ? 0 : v;
}

uint32_t cpalColor(FontFile* f, uint32_t paletteIndex) {
    if (!f->cpal) return 0;
    int32_t own = 0;
    if (paletteIndex >= f->cpal->readU16(&own, 2)) return 0;
    uint32_t records = f->cpal->readU32(&own, 8);
    uint32_t v = f->cpal->readU32(&own, records + 4ull * paletteIndex);
    return own ? 0 : v;
}

uint32_t cblcFindGlyph(FontFile* f, uint32_t glyph, uint32_t* indexInSubtable, uint32_t* strikePpem) {
    if (!f->cblc || !f->cbdt) return 0;
    int32_t own = 0;
    FontTableReader* c = f->cblc;
    uint32_t strikes = c->readU32(&own, 4);
    for (uint32_t s = 0; s < strikes && !own; s++) {
        uint64_t strike = 8 + 48ull * s;
        if (glyph < c->readU16(&own, strike + 40) || glyph > c->readU16(&own, strike + 42)) continue;
        uint32_t array = c->readU32(&own, strike);
        uint32_t count = c->readU32(&own, strike + 8);
        for (uint32_t i = 0; i < count && !own; i++) {
            uint64_t entry = array + 8ull * i;
            uint32_t first = c->readU16(&own, entry), last = c->readU16(&own, entry + 2);
            if (glyph < first || glyph > last) continue;
            uint32_t additional = c->readU32(&own, entry + 4);
            if (own) return 0;
            *indexInSubtable = glyph - first;
            if (strikePpem)
                *strikePpem = c->readU8(&own, strike + 45);  // ppemY
            return own ? 0 : array + additional;
        }
    }
    return 0;
}

uint32_t cbdtGlyphMetrics(FontFile* f, uint32_t sub, uint32_t index, BitmapGlyphMetrics* out) {
    *out = {0, 0, 0, 0, 0, 0};
    if (!f->cblc || !f->cbdt) return 0;
    int32_t own = 0;
    FontTableReader* c = f->cblc;
    FontTableReader* d = f->cbdt;
    uint32_t indexFormat = c->readU16(&own, sub);
    uint32_t imageFormat = c->readU16(&own, sub + 2ull);
    uint64_t offset = c->readU32(&own, sub + 4ull);
    bool haveSubtableMetrics = false;
    uint64_t subtableMetrics = 0;
    switch (indexFormat) {
    case 1: offset += c->readU32(&own, sub + 8ull + 4ull * index); break;
    case 2:
        offset += uint64_t(index) * c->readU32(&own, sub + 8ull);
        haveSubtableMetrics = true;
        subtableMetrics = sub + 12ull;
        break;
    case 3: offset += c->readU16(&own, sub + 8ull + 2ull * index); break;
    default: return 0;
    }
    int32_t w = 0, h = 0, bx = 0, by = 0;
    uint64_t length = 0;
    auto small = [&](FontTableReader* r, uint64_t at) {
        h = int32_t(r->readU8(&own, at));
        w = int32_t(r->readU8(&own, at + 1));
        bx = r->readS8(&own, at + 2);
        by = r->readS8(&own, at + 3);
    };
    auto bits = [&](uint64_t total) { return (total + 7) / 8; };
    switch (imageFormat) {
    case 1: small(d, offset); length = bits(uint64_t(w)) * uint64_t(h); break;
    case 2: small(d, offset); length = bits(uint64_t(w) * uint64_t(h)); break;
    case 5:
        if (!haveSubtableMetrics) return 0;
        small(c, subtableMetrics);
        length = bits(uint64_t(w) * uint64_t(h));
        break;
    case 6:
        if (!haveSubtableMetrics) return 0;
        small(c, subtableMetrics);
        length = bits(uint64_t(w)) * uint64_t(h);
        break;
    case 7: small(d, offset); length = bits(uint64_t(w) * uint64_t(h)); break;
    case 17: small(d, offset); length = d->readU32(&own, offset + 5); break;
    case 18: small(d, offset); length = d->readU32(&own, offset + 8); break;
    case 19:
        if (!haveSubtableMetrics) return 0;
        small(c, subtableMetrics);
        length = d->readU32(&own, offset);
        break;
    default: return 0;
    }
    if (own || offset == 0 || length > INT32_MAX) return 0;
    *out = {w, h, bx, h - by, int32_t(imageFormat), int32_t(length)};
    return uint32_t(offset);
}

int32_t cbdtGlyphData(FontFile* f, uint32_t dataOffset, const BitmapGlyphMetrics& m, uint8_t* destination,
                      uint32_t length) {
    uint32_t skip;
    switch (m.imageFormat) {
    case 1: case 2: skip = 5; break;
    case 5: case 6: skip = 0; break;
    case 7: skip = 8; break;
    case 17: skip = 9; break;
    case 18: skip = 12; break;
    case 19: skip = 4; break;
    default: return 7;
    }
    if (uint32_t(m.dataLength) != length || !f->cbdt) return 7;
    int32_t own = 0;
    TableRange range = {nullptr, length, uint64_t(dataOffset) + skip, nullptr};
    f->cbdt->getRange(&own, &range);
    if (!range.pin) return own ? own : 22;
    if (range.length < length) {
        f->cbdt->releaseRange(&range);
        return 22;
    }
    std::memcpy(destination, range.bytes, length);
    f->cbdt->releaseRange(&range);
    return own;
}

}  // namespace tuvo
