#pragma once
// The TrueType scaler: turns glyphs of a font with TrueType outlines into
// scaled, optionally hinted points, through four stages whose order is
// enforced by state bits: open the font (its font program runs once), set a
// transformation (its size's control value program runs or is restored),
// select a glyph, build its outline. The glyph scaler drives it and turns
// the points into outlines or bitmaps.

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/TrueTypeGlyph.h"
#include "player/fontengine/TrueTypeHinter.h"

namespace tuvo {

enum TrueTypeScalerState : uint32_t {
    kTrueTypeFontOpened = 2,
    kTrueTypeTransformationSet = 4,
    kTrueTypeGlyphSelected = 8,
    kTrueTypeOutlineBuilt = 16,
};

// Option bits of an outline build: emboldening heights in whole pixels
// (hinted glyphs), a complex glyph may ask to be hinted at a larger scale,
// and hinting was asked for.
constexpr int32_t kLoadWholePixelBolding = 0x80;
constexpr int32_t kLoadMayRetry = 0x100;
constexpr int32_t kLoadHinting = 0x200;
// What a build may answer besides success and an error: draw the glyph
// unhinted, or hint it again at kRetryFactor times the scale. The outline
// is complete either way; the caller decides.
constexpr int32_t kLoadWantsUnhinted = -20;
constexpr int32_t kLoadWantsLargerScale = -19;
// A glyph that could not be built at all: a read of its tables failed, or
// its data is damaged (the loader's own codes stay inside the scaler; the
// glyph scaler records errors of its own for these two).
constexpr int32_t kLoadReadFailed = -4;
constexpr int32_t kLoadFailed = -8;
constexpr int32_t kRetryFactor = 2;
constexpr int32_t kMaxRetrySize = 32;  // pixels per em

// Stage errors (module 52).
constexpr int32_t kTrueTypeStageOrder = engineErrorCode(0x1005, 52, kEngineBadArgument);
constexpr int32_t kTrueTypeGlyphRange = engineErrorCode(0x100A, 52, kEngineBadArgument);
constexpr int32_t kTrueTypeCountsOutOfRange = engineErrorCode(0x1400, 52, kEngineLimitExceeded);
constexpr int32_t kTrueTypeUnitsPerEm = engineErrorCode(0x140E, 52, kEngineInconsistentTable);

struct TrueTypeScaler {
    uint32_t state;
    FontFile* font;
    uint16_t maxp[14];
    uint32_t unitsPerEm;
    TrueTypeLimits limits;
    TrueTypeHinter* hinter;  // null when the font cannot be hinted
    // The transformation: pixels per em along x and y and the skew of x
    // by y (16.16), and how hinting fits to the pixel grid. Hinting works
    // at the axes' scales, x's the larger of sx and the skew; the glyph
    // scaler applies the rest of the transformation to the hinted points.
    int32_t sx, skew, sy;
    int32_t hintScaleX;
    // The axes' scales at hintScaleX and sy (26.6 per font unit, 16.16),
    // computed when either changes rather than for every glyph.
    int32_t xScale, yScale;
    TrueTypeHintMode mode;
    // The selected glyph and whether it is hinted.
    uint32_t glyph;
    bool hint;

    // Opens the font with its maxp fields; runs the font program. Returns 0
    // or a stage error (units per em outside 16..16384, point or contour
    // counts beyond the loader's range).
    static int32_t openFont(TrueTypeScaler* t, const EngineAllocator* allocator, FontFile* font,
                            const uint16_t maxp[14]);
    static void close(TrueTypeScaler* t);
    static int32_t newTransformation(TrueTypeScaler* t, int32_t sx, int32_t skew, int32_t sy,
                                     const TrueTypeHintMode& mode);
    // Whether a new glyph asks for hinting (it is hinted only when the
    // transformation allows it).
    enum class Hinting : uint8_t { Off, On };
    static int32_t newGlyph(TrueTypeScaler* t, uint32_t glyph, Hinting hinting);
};

// What a built outline reports besides its points: phantom point 1's x and
// the advance (26.6 at the build's scale), and whether it was hinted.
struct TrueTypeBuild {
    int32_t originX26, advance26;
    bool hinted;
};

// Builds the selected glyph into points (26.6 at factor times the axes'
// scales, hintScaleX and sy, before the skew), hinted when the glyph was
// selected so and the size can be; a glyph whose hinting fails is built
// again unhinted. Returns 0, kLoadWantsUnhinted, kLoadWantsLargerScale,
// kTrueTypeStageOrder, kLoadReadFailed or kLoadFailed.
int32_t buildTrueTypeOutline(TrueTypeScaler* t, int32_t options, int32_t factor, GlyphPoints* points,
                             TrueTypeBuild* out);

}  // namespace tuvo
