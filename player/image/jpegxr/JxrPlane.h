#pragma once

#include "player/image/jpegxr/JxrCodec.h"

#include <bit>
#include <cstdint>
#include <cstdlib>
#include <utility>

namespace tuvo::jxr {

// A channel's samples (or lowpass values): in raster order over the whole
// coded image, or in a band of a power-of-two number of rows that holds row
// y of the image in row y & rowMask (the decoder works through the image a
// few macroblock rows at a time), or macroblock by macroblock (tiles of
// tileWidth x tileHeight samples, each in raster order at a stride of
// tileStride values) when it reuses a coefficient store.
struct SamplePlane {
    int32_t* data = nullptr;
    uint32_t width = 0, height = 0;
    uint32_t rowMask = ~0u;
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
        std::swap(a.rowMask, b.rowMask);
        std::swap(a.tileWidth, b.tileWidth);
        std::swap(a.tileHeight, b.tileHeight);
        std::swap(a.tileStride, b.tileStride);
        std::swap(a.tilesPerRow, b.tilesPerRow);
        std::swap(a.tileShiftX, b.tileShiftX);
        std::swap(a.tileShiftY, b.tileShiftY);
    }

    bool allocate(uint32_t w, uint32_t h) { return allocateBand(w, h, h); }
    // `rows` rows of a plane of height h; rows is a power of two unless it
    // is h.
    bool allocateBand(uint32_t w, uint32_t h, uint32_t rows)
    {
        std::free(data);
        width = w;
        height = h;
        rowMask = rows == h ? ~0u : rows - 1;
        tileWidth = tileHeight = tileStride = tilesPerRow = tileShiftX = tileShiftY = 0;
        data = static_cast<int32_t*>(std::calloc(static_cast<size_t>(w) * rows + 1, sizeof(int32_t)));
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
        rowMask = ~0u;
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
            return static_cast<size_t>(y & rowMask) * width + x;
        size_t tile = static_cast<size_t>(y >> tileShiftY) * tilesPerRow + (x >> tileShiftX);
        return tile * tileStride + ((y & (tileHeight - 1)) << tileShiftX) + (x & (tileWidth - 1));
    }
    int32_t& at(uint32_t x, uint32_t y) { return data[indexOf(x, y)]; }
    int32_t at(uint32_t x, uint32_t y) const { return data[indexOf(x, y)]; }
    // Row y of a raster plane or band.
    int32_t* row(uint32_t y) { return data + static_cast<size_t>(y & rowMask) * width; }
    const int32_t* row(uint32_t y) const { return data + static_cast<size_t>(y & rowMask) * width; }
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
    TileEdges& operator=(TileEdges&& other) noexcept
    {
        std::swap(xs, other.xs);
        std::swap(ys, other.ys);
        std::swap(xCount, other.xCount);
        std::swap(yCount, other.yCount);
        return *this;
    }
    ~TileEdges() { std::free(xs); std::free(ys); }
    // unitX / unitY: plane units per macroblock.
    static TileEdges of(const JxrCodec& codec, uint32_t unitX, uint32_t unitY);
    bool valid() const { return xs && ys; }
};

// Which way the overlap filter runs: inverse when decoding, forward when
// encoding.
enum class OverlapDirection : uint8_t { Inverse, Forward };

// Overlap filtering of 4 x 4 blocks (inverse for decoding, forward for
// encoding). Every operation of the filter changes samples that no other one
// touches, except the corner steps of the chroma filter, which stay within
// one row; so a band can be filtered in parts: a call applies the operations
// whose last (bottom-most) row lies in [rowBegin, rowEnd).
void overlapPlane(SamplePlane& plane, const TileEdges& edges, OverlapDirection direction, uint32_t rowBegin = 0,
                  uint32_t rowEnd = ~0u);
// The reduced second-level filtering of 4:2:0 and 4:2:2 chroma lowpass grids.
void overlapChromaLowpass(SamplePlane& plane, const TileEdges& edges, OverlapDirection direction,
                          uint32_t rowBegin = 0, uint32_t rowEnd = ~0u);

// Chroma upsampling with a centering value (0..7) of one line of eight
// samples and a neighbour on each side (replicated at the image's edges)
// into sixteen.
void JxrUpsampleLine(const int32_t in[10], int32_t out[16], int centering);
// Vertical upsampling of `count` columns: rows a, b, c (b in the middle)
// give the two rows that replace b.
void upsampleRows(const int32_t* a, const int32_t* b, const int32_t* c, uint32_t count, int32_t* even,
                  int32_t* odd, int centering);

// Colour conversion of `count` samples in place.
void yuvToRgb(int32_t* y, int32_t* u, int32_t* v, uint32_t count);
void rgbToYuv(SamplePlane& r, SamplePlane& g, SamplePlane& b);
void yuvkToCmyk(int32_t* c0, int32_t* c1, int32_t* c2, int32_t* c3, uint32_t count);

} // namespace tuvo::jxr
