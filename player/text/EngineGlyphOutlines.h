// Glyph outlines of font-engine faces for the advanced anti-aliasing
// renderer: the unhinted quadratic outline of a character in 1024 units per
// em, y up, as the glyph cache hands it over.
#pragma once

#include <cstdint>
#include <memory>

#include "player/text/GlyphPlacement.h"
#include "player/text/GlyphScalerTable.h"

namespace tuvo {

struct FontFile;

class EngineGlyphOutlines {
public:
    static constexpr int32_t kUnitsPerEm = 1024;

    EngineGlyphOutlines();
    EngineGlyphOutlines(const EngineGlyphOutlines&) = delete;
    EngineGlyphOutlines& operator=(const EngineGlyphOutlines&) = delete;

    // The outline of a code point (null when the face has no glyph for it
    // or it cannot be read); an empty glyph (a space) has no elements.
    std::unique_ptr<CsmGlyphOutline> outlineOf(FontFile* face, uint32_t codePoint);
    // The outline of a glyph of the face by its index (its character code
    // left 0).
    std::unique_ptr<CsmGlyphOutline> outlineOfGlyph(FontFile* face, uint32_t glyph);

private:
    GlyphScalerTable scalers_;
};

}  // namespace tuvo
