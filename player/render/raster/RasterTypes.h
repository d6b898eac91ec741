// The vocabulary of the software rasterizer: the edge record that shapes are
// added as, the procedure types of fills and targets, and the small enums.
//
// Coordinates inside the rasterizer are supersampled: pixel coordinates
// multiplied by the anti-alias factor (1, 2, 4, 8 or 16 sub-samples per pixel
// in each direction). Target columns handed to span procedures are pixel
// columns relative to the target's column offset.
#pragma once

#include <cstdint>

#include "player/base/geom/BlendMode.h"
#include "player/render/raster/SpanPixel.h"

namespace tuvo {

class RasterContext;
class RasterFill;

// The fill kinds.
enum RasterFillKind : uint8_t {
    kFillSolid = 0,
    kFillBitmap = 1,
    kFillGradient = 2,
    kFillGlyphsSubpixel = 3,  // text: three coverage values per pixel
    kFillGlyphImages = 4,     // text: 8-bit coverage or colour glyph images
    kFillClip = 5,
    kFillPerspective = 6,     // a bitmap under a projection
    kFillShader = 7,
    kFillErase = 8,
};

// The blend byte of a fill: opaque, translucent, or from 2 on the blend mode
// of an enclosing layer while the layer compositor runs it.
enum FillBlend : uint8_t {
    kFillOpaque = 0,
    kFillTranslucent = 1,
};

// Whether a writer stores the pixels' alpha or makes them opaque.
enum class AlphaWrite : uint8_t { Keep, Opaque };

// The crossing rules of an edge.
enum EdgeRule : uint8_t {
    kRuleTwoFills = 0,  // a crossing toggles both fill and fill2
    kRuleEvenOdd = 1,   // a crossing toggles fill
    kRuleNonZero = 2,   // a crossing adds the direction to fill's winding count
};

// The edge of a shape as the rasterizer takes it: a quadratic curve in
// supersampled units oriented downwards (y1 <= y2), with the fills on its
// sides and its crossing rule. Straight edges have their control point at the
// midpoint. Edges belong to the caller and must outlive the next paint or
// reset of the context they were added to.
struct RasterEdge {
    RasterEdge* next;        // next edge of the same list
    RasterEdge* bucketNext;  // link in the scanline bucket
    RasterFill* fill;        // never null
    RasterFill* fill2;       // the other side (rule 0), or null
    int32_t x1, y1, cx, cy, x2, y2;
    uint8_t flat;            // stepped as a line (flatness below 2)
    uint8_t rule;            // EdgeRule
    int8_t direction;        // +1 or -1 for the non-zero rule
    uint8_t direct;          // the context's: this paint scans the edge's shape on its own
};

// Fill procedures. Columns are target pixel columns, x1 exclusive.
// The direct writer writes a run straight into the target row.
using FillDirectWrite = void (*)(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);
// The span source produces the fill's pixels for a run and lays them over
// the span.
using FillSpanSource = void (*)(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
// The per-pixel colour computes the colour of one pixel into the fill's
// colour.
using FillPixelColor = void (*)(RasterFill* fill, int32_t x);

// Target procedures of a context's pixel format.
using SpanWriteProc = void (*)(RasterContext* context, int32_t x0, int32_t x1, const SpanPixel* span,
                               AlphaWrite alpha);
using SpanReadProc = void (*)(RasterContext* context, int32_t x0, int32_t x1, SpanPixel* out);

// Span buffers hold at most this many pixels; procedures that need one
// work in chunks.
constexpr int32_t kSpanChunk = 256;

}  // namespace tuvo
