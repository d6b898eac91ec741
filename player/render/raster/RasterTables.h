// The process-wide tables of the software rasterizer and the procedures
// that move a run of span pixels between a span buffer and a target row of
// one of the three target formats (16-bit 5-5-5, 32-bit opaque, 32-bit with
// alpha). initRasterTables fills the tables once, when the first context is
// made; they are read-only afterwards.
#pragma once

#include <cstdint>

#include "player/render/raster/RasterTypes.h"

namespace tuvo {

// Fills every table once (later calls return at once).
void initRasterTables();

// min(processors, 15): the background threads that may paint bands, and the
// clone slots of every fill.
int32_t paintThreadCount();

// 0xFF00 / i (entry 0 = 0): c * entry >> 8 un-premultiplies c of alpha i.
extern uint32_t unpremultiplyTable[256];
// 2^24 / i and 1.0f / i (entry 0 = 0), indexed by twice a curve's height.
extern uint32_t reciprocal24Table[513];
extern float reciprocalFloatTable[513];

// Indexed by (row & 3) * 4 + (column & 3).
extern const uint8_t kOrderedDither4x4[16];
// 5-5-5 packing of (channel + dither) >> 3; index 32 absorbs 255 + 7.
extern const uint16_t kRed555[33];
extern const uint16_t kGreen555[33];
extern const uint8_t kBlue555[33];

// Procedures by target format (0 the 5-5-5 ones, 1 and 2 the 32-bit ones).
extern const SpanWriteProc spanWriteProcs[3];
extern const SpanReadProc spanReadProcs[3];
extern const FillDirectWrite spanSolidProcs[3];

void writeSpan555(RasterContext* context, int32_t x0, int32_t x1, const SpanPixel* span, AlphaWrite alpha);
void writeSpan8888(RasterContext* context, int32_t x0, int32_t x1, const SpanPixel* span, AlphaWrite alpha);
void readSpan555(RasterContext* context, int32_t x0, int32_t x1, SpanPixel* out);
void readSpan8888(RasterContext* context, int32_t x0, int32_t x1, SpanPixel* out);
// The solid fill's prepared pattern or pixel word into the target row.
void fillRun555(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);
void fillRun8888(RasterFill* fill, int32_t x0, int32_t x1, AlphaWrite alpha);

// The 4 x 4 dithered 5-5-5 pattern of a colour: rows of eight pixels (the
// four repeated) so that a run can start at any column.
void makeDitherPattern555(uint32_t red, uint32_t green, uint32_t blue, uint16_t out[4][8]);

// A 5-5-5 pixel without dither.
inline uint16_t pack555(uint32_t red, uint32_t green, uint32_t blue) {
    return static_cast<uint16_t>((red >> 3) << 10 | (green >> 3 & 31) << 5 | (blue >> 3 & 31));
}

}  // namespace tuvo
