// The span procedures of the fill kinds: for each kind a direct writer (the
// fill alone decides the pixels of a run), a span source (the fill is laid
// over what lies below) and a per-pixel colour (one pixel's colour, for
// anti-aliased edges and stacked fills). Columns are target pixel columns
// relative to the context's column offset; the row is the context's pixel
// row. Every procedure runs on the painting thread with that thread's clone
// of the fill.
#pragma once

#include <cstdint>

#include "player/render/raster/RasterTypes.h"

namespace tuvo {

// The procedures that do nothing (clip fills, unbuilt fills).
void noOpDirectWrite(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);
void noOpSpanSource(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);

// Solid and erase.
void solidCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void erasePixel(RasterFill* fill, int32_t x);
void eraseRun(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);
void eraseCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void eraseColour(RasterFill* fill, int32_t x);

// Text.
void textCompositeRunA(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void textPixelA(RasterFill* fill, int32_t x);
void textCompositeRunB(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void textPixelB(RasterFill* fill, int32_t x);

// Bitmaps.
void bitmapPaintRun(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);
void bitmapSampleRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void bitmapCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void bitmapFastCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void bitmapPixel(RasterFill* fill, int32_t x);

// Perspective bitmaps.
void perspectivePaintRun(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);
void perspectiveSampleRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void perspectiveCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
// The composite of a nearest, untransformed 32-bit source whose reads lie
// inside its pixels (perspectiveReadsInside).
void perspectiveFastCompositeRun(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void perspectivePixel(RasterFill* fill, int32_t x);

// Gradients (linear, radial and focal radial) and shaders.
void gradientDirectWrite(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);
void gradientSpanSource(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void gradientPixelColor(RasterFill* fill, int32_t x);
void gradientPixelColorF(RasterFill* fill, int32_t x);
void shaderDirectWrite(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);
void shaderSpanSource(RasterFill* fill, int32_t x0, int32_t x1, SpanPixel* span);
void shaderPixelColor(RasterFill* fill, int32_t x);

// The gradient's colours for a run, into lanes.
void buildGradientSpan(RasterFill* fill, int32_t x0, int32_t count, SpanPixel* out);

// Lays a fill's own span over the destination: source-over when the blend
// byte is below 2, otherwise through the layer tables and the blend mode.
void laySpanOver(RasterFill* fill, SpanPixel* own, SpanPixel* destination, int32_t count);

}  // namespace tuvo
