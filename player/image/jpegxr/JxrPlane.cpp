#include "player/image/jpegxr/JxrPlane.h"

#include "player/image/jpegxr/JxrKernels.h"
#include "player/image/jpegxr/JxrMemoryStream.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace tuvo::jxr {

namespace {

uint32_t* boundaries(const uint32_t* sizesAndStarts, uint32_t count, uint32_t total, uint32_t unit, bool hard,
                     uint32_t& n)
{
    auto* list = static_cast<uint32_t*>(std::calloc(count + 2, sizeof(uint32_t)));
    if (!list)
        return nullptr;
    n = 0;
    list[n++] = 0;
    if (hard)
        for (uint32_t i = 1; i < count; i++) {
            uint32_t start = sizesAndStarts[count + i] * unit;
            if (start > list[n - 1] && start < total * unit)
                list[n++] = start;
        }
    list[n++] = total * unit;
    return list;
}

} // namespace

TileEdges TileEdges::of(const JxrCodec& codec, uint32_t unitX, uint32_t unitY)
{
    TileEdges edges;
    edges.xs = boundaries(codec.tileColumnWidths_, codec.tileColumns_, codec.mbColumns_, unitX, codec.hardTiling_,
                          edges.xCount);
    edges.ys = boundaries(codec.tileRowHeights_, codec.tileRows_, codec.mbRows_, unitY, codec.hardTiling_, edges.yCount);
    return edges;
}

namespace {

void apply4(int32_t* a, int32_t* b, int32_t* c, int32_t* d, bool forward)
{
    if (forward)
        forwardOverlap4(a, b, c, d);
    else
        inverseOverlap4(a, b, c, d);
}

void overlapRegion(SamplePlane& p, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, bool forward)
{
    if (x1 - x0 < 4 || y1 - y0 < 4)
        return;
    // Interior groups centred where four blocks meet.
    for (uint32_t sy = y0 + 4; sy < y1; sy += 4)
        for (uint32_t sx = x0 + 4; sx < x1; sx += 4) {
            int32_t* group[16];
            uint32_t gx = sx - 2, gy = sy - 2;
            // Most groups lie inside one macroblock of a store (or in a raster
            // plane): rows of four at a fixed stride.
            if (!p.tileWidth || ((gx >> p.tileShiftX) == ((gx + 3) >> p.tileShiftX) &&
                                 (gy >> p.tileShiftY) == ((gy + 3) >> p.tileShiftY))) {
                int32_t* base = &p.at(gx, gy);
                size_t stride = p.tileWidth ? p.tileWidth : p.width;
                for (int i = 0; i < 16; i++)
                    group[i] = base + static_cast<size_t>(i / 4) * stride + i % 4;
            } else {
                for (int i = 0; i < 16; i++)
                    group[i] = &p.at(gx + i % 4, gy + i / 4);
            }
            if (forward)
                forwardOverlap4x4(group);
            else
                inverseOverlap4x4(group);
        }
    // The two lines nearest each edge, across every block seam.
    for (uint32_t sx = x0 + 4; sx < x1; sx += 4)
        for (uint32_t y : {y0, y0 + 1, y1 - 2, y1 - 1})
            apply4(&p.at(sx - 2, y), &p.at(sx - 1, y), &p.at(sx, y), &p.at(sx + 1, y), forward);
    for (uint32_t sy = y0 + 4; sy < y1; sy += 4)
        for (uint32_t x : {x0, x0 + 1, x1 - 2, x1 - 1})
            apply4(&p.at(x, sy - 2), &p.at(x, sy - 1), &p.at(x, sy), &p.at(x, sy + 1), forward);
    // The corners.
    for (uint32_t y : {y0, y1 - 2})
        for (uint32_t x : {x0, x1 - 2})
            apply4(&p.at(x, y), &p.at(x + 1, y), &p.at(x, y + 1), &p.at(x + 1, y + 1), forward);
}

} // namespace

void overlapPlane(SamplePlane& plane, const TileEdges& edges, bool forward)
{
    if (!edges.valid())
        return;
    for (uint32_t j = 0; j + 1 < edges.yCount; j++)
        for (uint32_t i = 0; i + 1 < edges.xCount; i++)
            overlapRegion(plane, edges.xs[i], edges.xs[i + 1], edges.ys[j], edges.ys[j + 1], forward);
}

namespace {

void chroma2(int32_t& a, int32_t& b, bool forward)
{
    if (forward)
        forwardChromaOverlap2(a, b);
    else
        inverseChromaOverlap2(a, b);
}

void chromaRegion(SamplePlane& p, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, bool forward)
{
    if (x1 - x0 < 2 || y1 - y0 < 2)
        return;
    uint32_t top = y0, bottom = y1 - 1, left = x0, right = x1 - 1;
    if (!forward) {
        p.at(left, top) -= p.at(left + 1, top);
        p.at(right, top) -= p.at(right - 1, top);
        p.at(left, bottom) -= p.at(left + 1, bottom);
        p.at(right, bottom) -= p.at(right - 1, bottom);
    }
    for (uint32_t sx = x0 + 2; sx < x1; sx += 2) {
        chroma2(p.at(sx - 1, top), p.at(sx, top), forward);
        chroma2(p.at(sx - 1, bottom), p.at(sx, bottom), forward);
    }
    for (uint32_t sy = y0 + 2; sy < y1; sy += 2) {
        chroma2(p.at(left, sy - 1), p.at(left, sy), forward);
        chroma2(p.at(right, sy - 1), p.at(right, sy), forward);
        for (uint32_t sx = x0 + 2; sx < x1; sx += 2) {
            if (forward)
                forwardChromaOverlap2x2(p.at(sx - 1, sy - 1), p.at(sx, sy - 1), p.at(sx - 1, sy), p.at(sx, sy));
            else
                inverseChromaOverlap2x2(p.at(sx - 1, sy - 1), p.at(sx, sy - 1), p.at(sx - 1, sy), p.at(sx, sy));
        }
    }
    if (!forward) {
        p.at(left, top) += p.at(left + 1, top);
        p.at(right, top) += p.at(right - 1, top);
        p.at(left, bottom) += p.at(left + 1, bottom);
        p.at(right, bottom) += p.at(right - 1, bottom);
    }
}

} // namespace

void overlapChromaLowpass(SamplePlane& plane, const TileEdges& edges, bool forward)
{
    if (!edges.valid())
        return;
    for (uint32_t j = 0; j + 1 < edges.yCount; j++)
        for (uint32_t i = 0; i + 1 < edges.xCount; i++)
            chromaRegion(plane, edges.xs[i], edges.xs[i + 1], edges.ys[j], edges.ys[j + 1], forward);
}

namespace {

// One input sample b (neighbours a and c) gives an even and an odd output.
template <int Centering>
inline void upsamplePair(int32_t a, int32_t b, int32_t c, int32_t& even, int32_t& odd)
{
    if constexpr (Centering == 1) {
        even = (a + 7 * b + 4) >> 3;
        odd = (5 * b + 3 * c + 4) >> 3;
    } else if constexpr (Centering == 2) {
        even = (2 * a + 6 * b + 4) >> 3;
        odd = (6 * b + 2 * c + 4) >> 3;
    } else if constexpr (Centering == 3) {
        even = (3 * a + 5 * b + 4) >> 3;
        odd = (7 * b + c + 4) >> 3;
    } else if constexpr (Centering == 4) {
        even = (4 * a + 4 * b + 4) >> 3;
        odd = b;
    } else {
        even = b;
        odd = (4 * b + 4 * c + 4) >> 3;
    }
}

template <int Centering>
void upsampleRunWith(const int32_t* in, size_t stride, size_t n, int32_t* out, size_t outStride)
{
    for (size_t k = 0; k < n; k++) {
        int32_t a = in[(k == 0 ? 0 : k - 1) * stride];
        int32_t b = in[k * stride];
        int32_t c = in[(k + 1 == n ? k : k + 1) * stride];
        upsamplePair<Centering>(a, b, c, out[2 * k * outStride], out[(2 * k + 1) * outStride]);
    }
}

// Upsamples a line of n samples (with edge replication) into 2n.
void upsampleRun(const int32_t* in, size_t stride, size_t n, int32_t* out, size_t outStride, int t)
{
    switch (t) {
    case 1: upsampleRunWith<1>(in, stride, n, out, outStride); break;
    case 2: upsampleRunWith<2>(in, stride, n, out, outStride); break;
    case 3: upsampleRunWith<3>(in, stride, n, out, outStride); break;
    case 4: upsampleRunWith<4>(in, stride, n, out, outStride); break;
    default: upsampleRunWith<0>(in, stride, n, out, outStride); break;
    }
}

template <int Centering>
void upsampleLineWith(const int32_t x[10], int32_t o[16])
{
    for (int k = 0; k < 8; k++)
        upsamplePair<Centering>(x[k], x[k + 1], x[k + 2], o[2 * k], o[2 * k + 1]);
}

} // namespace

void upsampleLine(const int32_t x[10], int32_t o[16], int t)
{
    switch (t) {
    case 1: upsampleLineWith<1>(x, o); break;
    case 2: upsampleLineWith<2>(x, o); break;
    case 3: upsampleLineWith<3>(x, o); break;
    case 4: upsampleLineWith<4>(x, o); break;
    case 0: case 5: case 6: case 7: upsampleLineWith<0>(x, o); break;
    default: break;
    }
}

int32_t upsampleHorizontally(SamplePlane& plane, int centering)
{
    SamplePlane wide;
    auto* line = static_cast<int32_t*>(std::malloc(sizeof(int32_t) * (plane.width + 1)));
    if (!line || !wide.allocate(plane.width * 2, plane.height)) {
        std::free(line);
        return kJxrOutOfMemory;
    }
    for (uint32_t y = 0; y < plane.height; y++) {
        for (uint32_t x = 0; x < plane.width; x++)
            line[x] = plane.at(x, y);
        upsampleRun(line, 1, plane.width, &wide.at(0, y), 1, centering);
    }
    std::free(line);
    swap(plane, wide);
    return 0;
}

namespace {

// Vertical upsampling row by row: rows above, at and below each input row
// (replicated at the edges) give two output rows.
template <int Centering>
void upsampleRowsWith(const int32_t* in, uint32_t width, uint32_t height, int32_t* out)
{
    for (uint32_t y = 0; y < height; y++) {
        const int32_t* a = in + static_cast<size_t>(y == 0 ? 0 : y - 1) * width;
        const int32_t* b = in + static_cast<size_t>(y) * width;
        const int32_t* c = in + static_cast<size_t>(y + 1 == height ? y : y + 1) * width;
        int32_t* even = out + static_cast<size_t>(2 * y) * width;
        int32_t* odd = even + width;
        for (uint32_t x = 0; x < width; x++)
            upsamplePair<Centering>(a[x], b[x], c[x], even[x], odd[x]);
    }
}

} // namespace

int32_t upsampleVertically(SamplePlane& plane, int centering)
{
    SamplePlane raster, tall;
    const int32_t* rows = plane.data;
    if (plane.tileWidth) {
        if (!raster.allocate(plane.width, plane.height))
            return kJxrOutOfMemory;
        for (uint32_t y = 0; y < plane.height; y++)
            for (uint32_t x = 0; x < plane.width; x++)
                raster.data[static_cast<size_t>(y) * plane.width + x] = plane.at(x, y);
        rows = raster.data;
    }
    if (!tall.allocate(plane.width, plane.height * 2))
        return kJxrOutOfMemory;
    switch (centering) {
    case 1: upsampleRowsWith<1>(rows, plane.width, plane.height, tall.data); break;
    case 2: upsampleRowsWith<2>(rows, plane.width, plane.height, tall.data); break;
    case 3: upsampleRowsWith<3>(rows, plane.width, plane.height, tall.data); break;
    case 4: upsampleRowsWith<4>(rows, plane.width, plane.height, tall.data); break;
    default: upsampleRowsWith<0>(rows, plane.width, plane.height, tall.data); break;
    }
    swap(plane, tall);
    return 0;
}

namespace {

template <typename Fn>
void forEachSample(const SamplePlane& plane, Fn fn)
{
    for (uint32_t y = 0; y < plane.height; y++)
        for (uint32_t x = 0; x < plane.width; x++)
            fn(x, y);
}

} // namespace

void yuvToRgb(SamplePlane& yPlane, SamplePlane& uPlane, SamplePlane& vPlane)
{
    forEachSample(yPlane, [&](uint32_t x, uint32_t row) {
        int32_t& yv = yPlane.at(x, row);
        int32_t& uv = uPlane.at(x, row);
        int32_t& vv = vPlane.at(x, row);
        int32_t g = yv + ((uv + 1) >> 1);
        int32_t r = g - uv - ((vv + 1) >> 1);
        yv = r;
        uv = g;
        vv = r + vv;
    });
}

void rgbToYuv(SamplePlane& rPlane, SamplePlane& gPlane, SamplePlane& bPlane)
{
    forEachSample(rPlane, [&](uint32_t x, uint32_t row) {
        int32_t& rv = rPlane.at(x, row);
        int32_t& gv = gPlane.at(x, row);
        int32_t& bv = bPlane.at(x, row);
        int32_t v = bv - rv;
        int32_t u = gv - rv - ((v + 1) >> 1);
        rv = gv - ((u + 1) >> 1);
        gv = u;
        bv = v;
    });
}

void yuvkToCmyk(SamplePlane& p0, SamplePlane& p1, SamplePlane& p2, SamplePlane& p3)
{
    forEachSample(p0, [&](uint32_t x, uint32_t row) {
        int32_t& c0 = p0.at(x, row);
        int32_t& c1 = p1.at(x, row);
        int32_t& c2 = p2.at(x, row);
        int32_t& c3 = p3.at(x, row);
        int32_t t3 = c3 + (c0 >> 1);
        int32_t t1 = t3 - c0 - (c1 >> 1);
        int32_t t0 = c1 + t1 + (c2 >> 1);
        c0 = t0;
        c1 = t1;
        c2 = t0 - c2;
        c3 = t3;
    });
}

} // namespace tuvo::jxr
