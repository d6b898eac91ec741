#pragma once

#include "player/image/jpegxr/JxrCodec.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tuvo::jxr {

// A channel's samples (or lowpass values) over the whole coded image: in
// raster order, or macroblock by macroblock (tiles of tileWidth x tileHeight
// samples, each in raster order at a stride of tileStride values) when it
// reuses a coefficient store.
struct SamplePlane {
    int32_t* data = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t tileWidth = 0, tileHeight = 0, tileStride = 0, tilesPerRow = 0;
    // log2 of the tile sides (macroblock sides are powers of two).
    uint32_t tileShiftX = 0, tileShiftY = 0;

    SamplePlane() = default;
    SamplePlane(const SamplePlane&) = delete;
    SamplePlane& operator=(const SamplePlane&) = delete;
    ~SamplePlane() { std::free(data); }
    friend void swap(SamplePlane& a, SamplePlane& b) noexcept
    {
        std::swap(a.data, b.data);
        std::swap(a.width, b.width);
        std::swap(a.height, b.height);
        std::swap(a.tileWidth, b.tileWidth);
        std::swap(a.tileHeight, b.tileHeight);
        std::swap(a.tileStride, b.tileStride);
        std::swap(a.tilesPerRow, b.tilesPerRow);
        std::swap(a.tileShiftX, b.tileShiftX);
        std::swap(a.tileShiftY, b.tileShiftY);
    }

    bool allocate(uint32_t w, uint32_t h)
    {
        std::free(data);
        width = w;
        height = h;
        tileWidth = tileHeight = tileStride = tilesPerRow = tileShiftX = tileShiftY = 0;
        data = static_cast<int32_t*>(std::calloc(static_cast<size_t>(w) * h + 1, sizeof(int32_t)));
        return data != nullptr;
    }
    // Takes over a store of macroblock tiles (freed with the plane); tw and
    // th are powers of two.
    void adoptTiles(int32_t* store, uint32_t w, uint32_t h, uint32_t tw, uint32_t th, uint32_t stride)
    {
        std::free(data);
        data = store;
        width = w;
        height = h;
        tileWidth = tw;
        tileHeight = th;
        tileStride = stride;
        tilesPerRow = w / tw;
        tileShiftX = static_cast<uint32_t>(std::countr_zero(tw));
        tileShiftY = static_cast<uint32_t>(std::countr_zero(th));
    }
    size_t indexOf(uint32_t x, uint32_t y) const
    {
        if (!tileWidth)
            return static_cast<size_t>(y) * width + x;
        size_t tile = static_cast<size_t>(y >> tileShiftY) * tilesPerRow + (x >> tileShiftX);
        return tile * tileStride + ((y & (tileHeight - 1)) << tileShiftX) + (x & (tileWidth - 1));
    }
    int32_t& at(uint32_t x, uint32_t y) { return data[indexOf(x, y)]; }
    int32_t at(uint32_t x, uint32_t y) const { return data[indexOf(x, y)]; }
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
