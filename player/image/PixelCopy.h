// Pixel copies between surfaces and pixel buffers: addresses of pixels,
// the clipping of copy rectangles (alone, against a mask, against a
// surface), the row procedures that convert between the three surface
// formats (5-5-5, opaque 32-bit, premultiplied 32-bit) and blend by alpha,
// and the copy itself, optionally through a mask's alpha and shared with
// the background threads when large. Rectangles are pixels
// {xmin, xmax, ymin, ymax}.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class BackgroundThreadPool;
class BitmapSourceView;
class PixelBuffer;
class PixelSurface;

// The address of (x, y) in a pixel buffer's memory and its row step in
// bytes; null for a buffer without memory, a point outside it or a format
// not stored in whole pixels of 2 or 4 bytes (palette indices, video).
uint8_t* bitmapBitsAddress(const PixelBuffer& bits, int32_t x, int32_t y, int32_t* rowStride);

// What a row procedure works on: count pixels from dest and source, the
// destination row y and column x choosing the ordered-dither value.
struct PixelRowJob {
    void* dest;
    const void* source;
    int32_t count;
    int32_t y;
    int32_t x;
};
using PixelRowProcedure = void (*)(const PixelRowJob& job);

// Fills the conversion and expansion tables once per process (later calls
// do nothing); every table lookup below calls it first.
void installRowProcedures();
// The procedure writing rows of destFormat from rows of sourceFormat (both
// 0, 1 or 2): copies, dithered 5-5-5 packing, 5-5-5 expansion and the
// premultiplied source-over blend; null for any other format.
PixelRowProcedure conversionRowProcedure(int32_t destFormat, int32_t sourceFormat);
// The procedure widening rows of sourceFormat to 32-bit words: 5-5-5
// expanded, opaque with alpha forced to 0xff, premultiplied blended over.
PixelRowProcedure expansionRowProcedure(int32_t sourceFormat);

// Each pixel of row times the alpha of the same pixel of maskRow
// (premultiplied words): alpha 0 clears it, 255 keeps it, any other a makes
// each channel c * a >> 8.
void multiplyRowByAlpha(uint32_t* row, const uint32_t* maskRow, int32_t count);

// The two-bitmap rule: sourceRect normalised and clipped to the source; the
// destination area is it moved so that the unclipped rectangle's top-left
// lands on (pointX, pointY), clipped to the destination; both reduced
// together to one size. Sums saturate at the 32-bit limits. False when the
// areas are empty.
bool clipCopyRects(int32_t sourceWidth, int32_t sourceHeight, int32_t destWidth, int32_t destHeight,
                   const SRECT& sourceRect, int32_t pointX, int32_t pointY, SRECT* sourceArea, SRECT* destArea);
// Joins two clipped pairs of one source rectangle (a copy's and its mask's):
// on each edge where the source areas differ the inner one wins, the other
// source area takes it and its destination moves as far. False when any of
// the four ends up empty.
bool reconcileCopyRects(SRECT* sourceA, SRECT* destA, SRECT* sourceB, SRECT* destB);
// source cut to [0, sourceWidth) x [0, sourceHeight) and dest moved in
// proportion, dest then cut to the surface and source moved back in
// proportion; both written back when they end up non-empty and of one size.
bool clipCopyRectsToSurface(int32_t sourceWidth, int32_t sourceHeight, const PixelSurface& surface, SRECT* source,
                            SRECT* dest);

// Copies the view's sourceRect into dest at (pointX, pointY), converting
// the format; a plain copy replaces premultiplied destination pixels, any
// other copy draws the source over them by its alpha. With a mask (a valid
// surface), every source pixel is first multiplied by the alpha of the mask
// pixel at the same offset from (maskX, maskY), and the copy is clipped to
// the mask too. Copies of more than kSurfaceCopyBandMinPixels pixels share
// their rows with up to 15 idle threads of pool (null: this thread alone).
// changed, when given, receives the destination rectangle (empty when
// nothing was copied). False when nothing was copied.
constexpr int64_t kSurfaceCopyBandMinPixels = 65536;
bool copyPixelsToSurface(const BitmapSourceView& view, PixelSurface* dest, const SRECT& sourceRect, int32_t pointX,
                         int32_t pointY, PixelSurface* mask, int32_t maskX, int32_t maskY, bool plainCopy,
                         SRECT* changed, BackgroundThreadPool* pool = nullptr);

}  // namespace tuvo
