// What the software filter kernels share (the blur widths and passes, the
// box blur of 8-bit masks, premultiplied "over") and the kernels that
// FilterPixels dispatches to. Pictures are premultiplied 32-bit pixels,
// rows top-down; each kernel runs in place on a picture that already holds
// the filter's reach around the object.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/display/FilterPixels.h"
#include "player/base/FilterRecord.h"

namespace tuvo {

// How far q passes spread a box of width 1.
double qualitySpread(int32_t q);
// The blur width of an axis (at least 1; NaN counts as 1).
double effectiveBlur(double blur);
// Box passes of a quality value: 0..15, NaN 0.
int32_t qualityOf(double v);

// The box blur of 8-bit rows, written transposed like boxBlurRows. A width
// that needs no blur copies transposed; passes <= 0 write nothing.
void boxBlurMaskRows(const uint8_t* source, int32_t sourceStride, uint8_t* destination, int32_t destinationStride,
                     int32_t length, int32_t rows, int32_t passes, double w);

// A number as an integer colour word (its low 32 bits; NaN and infinities
// give 0).
inline uint32_t filterColorWord(double v) {
    if (!std::isfinite(v))
        return 0;
    return uint32_t(int64_t(std::fmod(std::trunc(v), 4294967296.0)));
}

// An alpha 0..1 as its byte, toward zero (NaN 0). Alphas read from movie
// files are kept as byte / 255, which must come back whole.
inline uint32_t filterAlphaByte(double a) {
    if (std::isnan(a))
        return 0;
    return uint32_t(std::clamp(a, 0.0, 1.0) * 255 + 1e-7);
}

// Premultiplied `top` over `below`: per channel top + ((below * (256 -
// alpha of top)) >> 8).
inline uint32_t overPixel(uint32_t top, uint32_t below) {
    uint32_t c = 256 - (top >> 24);
    return (top & 0x00FF00FFu) + (((below & 0x00FF00FFu) * c >> 8) & 0x00FF00FFu) + (top & 0xFF00FF00u) +
           ((((below >> 8) & 0x00FF00FFu) * c) & 0xFF00FF00u);
}

// The kernel of a record's kind over a whole picture in place, on the
// calling thread (a shader filter runs through ShaderBitmapFilter).
bool runFilterKernel(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha);

// The shadow family (drop shadow, glow, bevel, gradient glow and bevel).
FilterReach shadowFilterReach(const FilterRecord& filter);
bool runShadowFilter(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha);

// What a shadow-family filter reads around a pixel: its mask's blur widths
// and passes, and how far its samples lie from the pixel (whole pixels).
struct ShadowDependency {
    double blurX = 1, blurY = 1;
    int32_t passes = 0;
    int32_t offsetX = 0, offsetY = 0;
};
ShadowDependency shadowDependency(const FilterRecord& filter);

FilterReach convolutionReach(const FilterRecord& filter);
bool runConvolution(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height, PictureAlpha alpha);

FilterReach displacementReach(const FilterRecord& filter);
// Makes what the displacement map's bands read of its map (the map drawn
// at the record's map scale), on the calling thread before they start.
void prepareDisplacementMap(const FilterRecord& filter);
bool runDisplacementMap(const FilterRecord& filter, uint32_t* pixels, int32_t width, int32_t height,
                        PictureAlpha alpha);
// Rows [rowFrom, rowTo) of the displacement map's result over `source`
// (width x height, left unchanged), written from `out` on, `outStride`
// pixels a row.
bool runDisplacementRows(const FilterRecord& filter, const uint32_t* source, int32_t width, int32_t height,
                         PictureAlpha alpha, int32_t rowFrom, int32_t rowTo, uint32_t* out, int32_t outStride);

}  // namespace tuvo
