#pragma once

#include "player/image/jpegxr/JxrCodec.h"

#include <cstdint>
#include <cstdlib>

namespace tuvo::jxr {

// A channel's samples (or lowpass values) over the whole coded image.
struct SamplePlane {
    int32_t* data = nullptr;
    uint32_t width = 0, height = 0;

    SamplePlane() = default;
    SamplePlane(const SamplePlane&) = delete;
    SamplePlane& operator=(const SamplePlane&) = delete;
    ~SamplePlane() { std::free(data); }

    bool allocate(uint32_t w, uint32_t h)
    {
        std::free(data);
        width = w;
        height = h;
        data = static_cast<int32_t*>(std::calloc(static_cast<size_t>(w) * h + 1, sizeof(int32_t)));
        return data != nullptr;
    }
    int32_t& at(uint32_t x, uint32_t y) { return data[static_cast<size_t>(y) * width + x]; }
    int32_t at(uint32_t x, uint32_t y) const { return data[static_cast<size_t>(y) * width + x]; }
};

// Region boundaries of the overlap filters in plane units: the image's edges,
// and with hard tiling every tile edge.
struct TileEdges {
    uint32_t* xs = nullptr;
    uint32_t* ys = nullptr;
    uint32_t xCount = 0, yCount = 0;

    TileEdges() = default;
    TileEdges(const TileEdges&) = delete;
    TileEdges(TileEdges&& other) noexcept : xs(other.xs), ys(other.ys), xCount(other.xCount), yCount(other.yCount)
    {
        other.xs = other.ys = nullptr;
    }
    ~TileEdges() { std::free(xs); std::free(ys); }
    // unitX / unitY: plane units per macroblock.
    static TileEdges of(const JxrCodec& codec, uint32_t unitX, uint32_t unitY);
    bool valid() const { return xs && ys; }
};

// Overlap filtering of 4 x 4 blocks (inverse for decoding, forward for encoding).
void overlapPlane(SamplePlane& plane, const TileEdges& edges, bool forward);
// The reduced second-level filtering of 4:2:0 and 4:2:2 chroma lowpass grids.
void overlapChromaLowpass(SamplePlane& plane, const TileEdges& edges, bool forward = false);

// Chroma upsampling with a centering value (0..7), doubling the plane's size.
int32_t upsampleHorizontally(SamplePlane& plane, int centering);
int32_t upsampleVertically(SamplePlane& plane, int centering);
void upsampleLine(const int32_t in[10], int32_t out[16], int centering);

void yuvToRgb(SamplePlane& y, SamplePlane& u, SamplePlane& v);
void rgbToYuv(SamplePlane& r, SamplePlane& g, SamplePlane& b);
void yuvkToCmyk(SamplePlane& c0, SamplePlane& c1, SamplePlane& c2, SamplePlane& c3);

} // namespace tuvo::jxr
