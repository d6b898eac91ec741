// Alignment values of glyphs for pixel fitting, measured from the outlines
// themselves: a glyph is rendered as a signed distance field on a fine
// grid, edge profiles are summed along one axis, and their peaks are the
// edges. A font is measured once from a few reference glyphs (base lines,
// cap height, x-height, headline heights of some scripts, reference stem
// positions); each glyph is then measured when it is first used, as its
// character's class asks, falling back to those font-wide values.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "player/text/GlyphPlacement.h"

namespace tuvo {

struct SampleBuffer;

// The font-wide values, in outline units.
enum FontAlignmentValue : int32_t {
    kLatinBase = 0,
    kArabicBase = 1,
    kDevanagariBase = 2,
    kHebrewBase = 3,
    kThaiBase = 4,
    kLowercaseStem = 5,
    kCapitalStem = 6,
    kXHeight = 7,
    kCapHeight = 8,
    kDevanagariHeadline = 9,
    kHebrewHeight = 10,
    kThaiHeight = 11,
    kFontAlignmentValues = 12,
};

struct FontAlignment {
    float values[kFontAlignmentValues] = {};
    // The analysis grid and the edge profile, reused for every glyph.
    std::vector<float> work;
};

// Which edges to find: horizontal ones (tops of ink, going up) or vertical
// ones (left sides of ink).
enum class EdgeDirection : uint8_t { Vertical = 0, Horizontal = 1 };

// The outline of a character, or null when the font has none.
using GlyphOutlineFetch = std::function<std::unique_ptr<CsmGlyphOutline>(uint32_t code)>;

// Measures a font from its reference glyphs.
std::unique_ptr<FontAlignment> analyzeFont(const GlyphOutlineFetch& fetch);

// Measures one glyph and writes its alignment values and flags into the
// outline (flags 0, no fitting, without an alignment or a usable outline).
void analyzeGlyph(FontAlignment* alignment, CsmGlyphOutline& outline);

// Up to `wanted` edges of the normalized outline on a width × height grid
// (positions in normalized units, ascending); answers how many were found.
int32_t findEdges(FontAlignment& alignment, const NormalizedOutline* outline, EdgeDirection direction, int32_t width,
                  int32_t height, int32_t wanted, float* positions);

// Signed distances (positive inside) of the normalized outline on a grid
// whose width and height both span its unit square, in units of
// 1 / min(width, height), within `band` of the outline.
void renderAnalysisGrid(const NormalizedOutline& outline, SampleBuffer& buffer, float band);

}  // namespace tuvo
