// Helpers of the coverage resolve that bitmap operations and span writers
// share: linear-light conversions of premultiplied pixels, conversions
// between 32-bit pixels and span lanes, and writing a span over the target.
#pragma once

#include <cstdint>

#include "player/render/raster/RasterTypes.h"
#include "player/render/raster/SpanPixel.h"

namespace tuvo {

// Each colour channel of a premultiplied pixel, relative to its alpha,
// decoded from sRGB and multiplied by the alpha again (rounded).
SpanPixel srgbToLinear(SpanPixel pixel);
// A sum of 2^shift linear samples back to a premultiplied sRGB pixel:
// alpha = sum >> shift; each channel sum / (2^shift * alpha) encoded and
// scaled by alpha.
SpanPixel linearToSrgb(const uint32_t sum[4], int32_t shift);

void pixelsToLanes(SpanPixel* lanes, const uint32_t* pixels, int32_t count);
void lanesToPixels(uint32_t* pixels, const SpanPixel* lanes, int32_t count);

// Composited over the target's pixels when the context composes over the
// target, else written as it is.
void writeSpanOverTarget(RasterContext* context, int32_t x0, int32_t x1, SpanPixel* span);

// Sums of up to 16 x 16 samples of 8-bit lanes.
struct LaneSum {
    uint32_t lane[4];

    static LaneSum zero() { return {{0, 0, 0, 0}}; }
    void add(const SpanPixel& p, uint32_t weight) {
        lane[0] += p.blue * weight;
        lane[1] += p.green * weight;
        lane[2] += p.red * weight;
        lane[3] += p.alpha * weight;
    }
    void add(const LaneSum& s, uint32_t weight) {
        for (int k = 0; k < 4; ++k)
            lane[k] += s.lane[k] * weight;
    }
    SpanPixel shifted(int32_t s) const {
        return spanPixel((lane[0] >> s) & 0xff, (lane[1] >> s) & 0xff, (lane[2] >> s) & 0xff, (lane[3] >> s) & 0xff);
    }
};

// The key under which a fill keeps its colour at one pixel of a pixel row.
inline int32_t pixelColourKey(int32_t row, int32_t x) {
    return static_cast<int32_t>(static_cast<uint32_t>(row) << 16 | (static_cast<uint32_t>(x) & 0xffff));
}
// The colour a sub-row's visible fills (top first) give pixel x in a run
// that holds a translucent fill: composed from the bottom (from the
// target's pixel when the run needs its background).
SpanPixel composedColour(RasterContext* context, RasterFill* const* fills, int32_t count, int32_t x, int32_t key,
                         bool needsBackground);
// The colour of an opaque top fill at pixel x in a run without translucent
// fills: opaque unless the fill is solid or erases.
SpanPixel topColour(RasterFill* fill, int32_t x, int32_t key);

}  // namespace tuvo
