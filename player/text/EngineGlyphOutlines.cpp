/*
 * Turns a font engine outline, a flat list of 16.16 words, into a CsmGlyphOutline with float
 * coordinates. outlineOf maps a code point to a glyph and leaves the rest to outlineOfGlyph, which
 * asks for the outline at 1024 units per em and decodes it segment by segment. A failure at any
 * step gives null.
 */
#include "player/text/EngineGlyphOutlines.h"

#include <cstdlib>

#include "player/fontengine/EngineBase.h"
#include "player/fontengine/FontFile.h"
#include "player/fontengine/GlyphScaler.h"
#include "player/fontengine/PathSink.h"

namespace tuvo {

// Unhinted scalers that hand over quadratic outlines.
EngineGlyphOutlines::EngineGlyphOutlines() : scalers_({kRenderGray, 0, kOutlineQuadratic}) {}

std::unique_ptr<CsmGlyphOutline> EngineGlyphOutlines::outlineOf(FontFile* face, uint32_t codePoint) {
    if (!face)
        return nullptr;
    int32_t err = 0;
    uint32_t glyph = FontFile::glyphForChar(&err, face, codePoint);
    if (err || glyph == 0)
        return nullptr;
    std::unique_ptr<CsmGlyphOutline> out = outlineOfGlyph(face, glyph);
    if (out)
        out->characterCode = codePoint;
    return out;
}

std::unique_ptr<CsmGlyphOutline> EngineGlyphOutlines::outlineOfGlyph(FontFile* face, uint32_t glyph) {
    GlyphScaler* scaler = face ? scalers_.scalerFor(face) : nullptr;
    if (!scaler)
        return nullptr;
    int32_t err = 0;
    GlyphOutline raw = {};
    GlyphScaler::getOutline(scaler, &err, glyph, {kUnitsPerEm << 16, 0, 0, kUnitsPerEm << 16, 0, 0}, &raw);
    if (err) {
        // The word buffer is released by this function on every path after the call, failures
        // included.
        std::free(raw.words);
        return nullptr;
    }
    auto out = std::make_unique<CsmGlyphOutline>();
    out->emSize = float(kUnitsPerEm);
    // 16.16 fixed point to float: 98304 becomes 1.5.
    auto units = [](int32_t v) { return float(v) / 65536.0f; };
    bool any = false;
    for (int32_t i = 0; i < raw.wordCount && !err;) {
        int32_t op = raw.words[i++];
        int32_t points = op == kSegmentMove || op == kSegmentLine ? 1 : op == kSegmentQuad ? 2 : 0;
        // An operation is followed by x and y for each of its points, so a quad needs four more
        // words. An unknown operation has no known length, so decoding cannot go on past it.
        if (points == 0 || i + 2 * points > raw.wordCount) {
            err = 1;  // cubics never come in the quadratic form
            break;
        }
        OutlineElement e{};
        if (op == kSegmentQuad) {
            e.kind = kElementCurve;
            e.cx = units(raw.words[i]);
            e.cy = units(raw.words[i + 1]);
            e.x = units(raw.words[i + 2]);
            e.y = units(raw.words[i + 3]);
        } else {
            e.kind = op == kSegmentMove ? kElementMove : kElementLine;
            e.x = units(raw.words[i]);
            e.y = units(raw.words[i + 1]);
        }
        i += 2 * points;
        out->elements.push_back(e);
        any = true;
    }
    // Without elements the bounds keep their initial values.
    if (any) {
        out->xmin = units(raw.xMin);
        out->ymin = units(raw.yMin);
        out->xmax = units(raw.xMax);
        out->ymax = units(raw.yMax);
    }
    std::free(raw.words);
    // A partly decoded outline is dropped, not returned.
    return err ? nullptr : std::move(out);
}

}  // namespace tuvo
