#pragma once
// TrueType glyph loading: loca and glyf records, simple glyphs and
// composites (walked depth first with a nesting limit, so self-referencing
// composites end with an error instead of recursing forever), the four
// phantom-point metrics, and the output of quadratic contours.

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/GrowableArray.h"
#include "player/fontengine/PathSink.h"
#include "player/fontengine/QuadraticContours.h"

namespace tuvo {

// A glyph's points in one coordinate space (font units while loading, 26.6
// pixels once scaled) with their on-curve flags and contour ends. Hinting
// needs the untouched original beside the current points.
struct GlyphPoints {
    GrowableArray x, y;           // int32
    GrowableArray onCurve;        // uint8: bit 0 on curve
    GrowableArray contourEnds;    // int32: index of the last point of each contour
    GrowableArray instructions;   // uint8: the glyph program of a simple glyph, or the composite's
    GrowableArray unhintedX;      // int32, 26.6: x before the element's program ran (hinted elements only)
    int32_t advanceWidth, leftSideBearing;
    // Phantom points 1 and 2 (the origin and the advance end) along x, in
    // font units: from the glyph's own box and metrics, or taken from the
    // component that carries the use-my-metrics flag.
    int32_t originX, advanceEndX;
    // After hinting: the same two phantom points in 26.6.
    bool hinted;
    int32_t hintedOriginX, hintedAdvanceEndX;
    int32_t xMin, yMin, xMax, yMax;
    bool composite;
    // A composite's components are loaded into these points one at a time;
    // they stay for the next composite at this depth (made on first use,
    // freed with these).
    GlyphPoints* components;

    static void init(GlyphPoints* p, const EngineAllocator* allocator, int32_t* err);
    static void clear(GlyphPoints* p);
    static void release(GlyphPoints* p);
    uint64_t pointCount() const { return x.count; }
};

struct TrueTypeLimits {
    uint32_t maxPoints;           // points of one glyph, composites included
    uint32_t maxContours;
    uint32_t maxComponentDepth;   // nesting of composites
    uint32_t maxComponents;       // components of one composite
};

// Errors of the glyph loader (module 52).
constexpr int32_t kTrueTypeModule = 52;
constexpr int32_t kTrueTypeBadBox = engineErrorCode(0x1400, 52, kEngineInconsistentTable);
constexpr int32_t kTrueTypeBadPoints = engineErrorCode(0x1401, 52, kEngineInconsistentTable);
constexpr int32_t kTrueTypeBadContours = engineErrorCode(0x1403, 52, kEngineInconsistentTable);
constexpr int32_t kTrueTypeBadContourCount = engineErrorCode(0x1407, 52, kEngineInconsistentTable);
constexpr int32_t kTrueTypeGlyphOutside = engineErrorCode(0x1409, 52, kEngineInconsistentTable);
constexpr int32_t kTrueTypeTooDeep = engineErrorCode(0x140B, 52, kEngineLimitExceeded);
constexpr int32_t kTrueTypeTruncated = engineErrorCode(0x140D, 52, kEngineInconsistentTable);
constexpr int32_t kTrueTypeGlyphIndex = engineErrorCode(145, 52, kEngineBadArgument);
constexpr int32_t kTrueTypeComponentsNoMemory = engineErrorCode(0x1411, 52, kEngineOutOfMemory);

TrueTypeLimits trueTypeLimitsOf(FontFile* font, int32_t* err);

// How the loader scales: every simple glyph's points to 26.6 with these
// 16.16 factors (26.6 units per font unit), component offsets scaled on
// their own, as composites are built from scaled parts. A hook may hint each
// simple glyph (and each composite) after it is scaled.
// The element a hint call works on: a simple glyph (points in font units)
// or a composite (its components placed and hinted, points in 26.6).
enum class HintedElement : uint8_t { Simple, Composite };

struct TrueTypeScaling {
    int32_t xScale, yScale;
    bool roundOffsets;  // honour the round-to-grid option of components
    // Scales and hints one element in place: a simple glyph arrives in font
    // units, a composite with its (already hinted) components placed, in
    // 26.6. Sets the element's hinted phantom points. Returns false with the
    // error word set when the element's program fails.
    bool (*hint)(void* state, int32_t* err, GlyphPoints* element, HintedElement kind);
    void* hintState;
};

// Loads a glyph; composites are flattened into one point list (component
// transforms and offsets applied). Without scaling the points stay in font
// units.
void loadTrueTypeGlyph(FontFile* font, int32_t* err, uint32_t glyph, const TrueTypeLimits& limits,
                       const TrueTypeScaling* scaling, GlyphPoints* out);

// Emboldens contours in place (points in 16.16 pixels of an axis-aligned,
// y-up space): vertical edges move sideways by x (diagonal ones by 0.7 x),
// edges along x move their top side up by 2 y, so the glyph grows by 2 x in
// width and 2 y in height with its baseline edges kept. Amounts are
// magnitudes; the contour orientation decides which side is outside.
void emboldenContours(int32_t* xs, int32_t* ys, const int32_t* contourEnds, uint64_t contourCount, int32_t x,
                      int32_t y);

// Sends the contours of points (16.16 device coordinates) to the sink:
// whole when it takes them so, else as the segments walkQuadraticContours
// gives.
void emitQuadraticContours(PathSink* sink, const QuadraticContours& contours);

}  // namespace tuvo
