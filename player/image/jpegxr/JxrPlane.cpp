/*
 * Filters samples across block seams, doubles the resolution of subsampled chroma and converts
 * between colour spaces. For the filters, TileEdges::of first turns the codec's tile layout into
 * lists of region edges; overlapPlane and overlapChromaLowpass then visit the regions that a
 * window of rows reaches and run the kernels in place. Upsampling and colour conversion need no
 * edges and work on the rows or planes they are given. Nothing is kept between calls, so the
 * caller is responsible for the order of the steps and for the windows.
 */
#include "player/image/jpegxr/JxrPlane.h"

#include "player/image/jpegxr/JxrKernels.h"
#include "player/image/jpegxr/JxrMemoryStream.h"

#include <cstring>
#include <initializer_list>
#include <utility>

namespace tuvo::jxr {

namespace {

// Lists the region edges along one axis, from 0 to total * unit. sizesAndStarts holds count tile
// sizes and then count tile starts, in macroblocks. Ten macroblocks in hard tiles of 3, 3 and 4
// have the starts 0, 3 and 6, which with unit 16 gives 0, 48, 96, 160 and n = 4; soft tiling gives
// just 0 and 160. Returns null if memory fails; the caller owns the list.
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
            // A start equal to the one before comes from an empty tile. Skipping it, and starts at
            // or past the end, keeps the inner edges strictly rising.
            if (start > list[n - 1] && start < total * unit)
                list[n++] = start;
        }
    list[n++] = total * unit;
    return list;
}

} // namespace

// If either list could not be allocated, valid() is false and the filters leave the plane as it
// is.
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

// The 4 x 4 groups of one row of a region, centred on the horizontal block
// seam sy, on a plane of macroblock tiles: most groups lie inside one
// macroblock (rows of four at a fixed stride).
void overlapTiledGroups(SamplePlane& p, uint32_t x0, uint32_t x1, uint32_t sy, bool forward)
{
    for (uint32_t sx = x0 + 4; sx < x1; sx += 4) {
        int32_t* group[16];
        uint32_t gx = sx - 2, gy = sy - 2;
        // With 16 x 16 tiles, columns 18 to 21 stay in one tile, while 14 to 17 cross into the
        // next and need a lookup per sample. Inside a tile, rows are tileWidth apart; tileStride
        // is the step from tile to tile.
        if ((gx >> p.tileShiftX) == ((gx + 3) >> p.tileShiftX) && (gy >> p.tileShiftY) == ((gy + 3) >> p.tileShiftY)) {
            int32_t* base = &p.at(gx, gy);
            for (int i = 0; i < 16; i++)
                group[i] = base + static_cast<size_t>(i / 4) * p.tileWidth + i % 4;
        } else {
            for (int i = 0; i < 16; i++)
                group[i] = &p.at(gx + i % 4, gy + i / 4);
        }
        if (forward)
            forwardOverlap4x4(group);
        else
            inverseOverlap4x4(group);
    }
}

// Applies the operations of one region whose last row lies in [lo, hi).
void overlapRegion(SamplePlane& p, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, bool forward, uint32_t lo,
                   uint32_t hi)
{
    // Below four samples, the two lines at one edge would coincide with those at the other and be
    // filtered twice.
    if (x1 - x0 < 4 || y1 - y0 < 4)
        return;
    // An operation belongs to the window that holds its last row, so adjoining windows run it
    // exactly once. With windows of 16 rows, the seam sy = 16 touches rows 14 to 17 and runs in
    // the second window; rows 14 and 15 must still be in the band then, and are not final before.
    auto inWindow = [&](uint32_t last) { return last >= lo && last < hi; };
    // Groups of 4 x 4 centred where four blocks meet, and the two lines
    // nearest the left and right edges across each horizontal block seam:
    // rows sy - 2 .. sy + 1.
    for (uint32_t sy = y0 + 4; sy < y1; sy += 4) {
        if (!inWindow(sy + 1))
            continue;
        if (p.tileWidth) {
            overlapTiledGroups(p, x0, x1, sy, forward);
        } else {
            // Each row is looked up by itself because in a band the next row may wrap around to
            // the start of the buffer.
            int32_t* rows[4];
            for (uint32_t i = 0; i < 4; i++)
                rows[i] = p.row(sy - 2 + i);
            // The inverse kernel takes all groups of the seam in one call: a region 32 samples
            // wide has 7, the first starting at x0 + 2. A width of 4 has none.
            if (!forward) {
                if (x1 - x0 > 4)
                    inverseOverlap4x4Row(rows, x0 + 2, (x1 - x0) / 4 - 1);
            } else {
                for (uint32_t sx = x0 + 4; sx < x1; sx += 4) {
                    int32_t* group[16];
                    for (int i = 0; i < 16; i++)
                        group[i] = rows[i / 4] + sx - 2 + i % 4;
                    forwardOverlap4x4(group);
                }
            }
        }
        // In a region 16 samples wide the groups cover columns 2 to 13; columns 0, 1, 14 and 15
        // are left for this vertical step.
        for (uint32_t x : {x0, x0 + 1, x1 - 2, x1 - 1})
            apply4(&p.at(x, sy - 2), &p.at(x, sy - 1), &p.at(x, sy), &p.at(x, sy + 1), forward);
    }
    // The two lines nearest the top and bottom edges, across every vertical
    // block seam.
    for (uint32_t y : {y0, y0 + 1, y1 - 2, y1 - 1}) {
        if (!inWindow(y))
            continue;
        for (uint32_t sx = x0 + 4; sx < x1; sx += 4)
            apply4(&p.at(sx - 2, y), &p.at(sx - 1, y), &p.at(sx, y), &p.at(sx + 1, y), forward);
    }
    // The corners.
    for (uint32_t y : {y0, y1 - 2}) {
        if (!inWindow(y + 1))
            continue;
        for (uint32_t x : {x0, x1 - 2})
            apply4(&p.at(x, y), &p.at(x + 1, y), &p.at(x, y + 1), &p.at(x + 1, y + 1), forward);
    }
}

// The regions (between image and hard tile edges) that rows [lo, hi) reach;
// an operation's rows span at most four.
template <typename Fn>
void forEachRegion(const TileEdges& edges, uint32_t lo, uint32_t hi, Fn fn)
{
    for (uint32_t j = 0; j + 1 < edges.yCount; j++) {
        // Operations stay inside their region, so one wholly above or below the window has nothing
        // to run. ~0u leaves the window open at the bottom.
        if (edges.ys[j + 1] <= lo || (hi != ~0u && edges.ys[j] >= hi))
            continue;
        for (uint32_t i = 0; i + 1 < edges.xCount; i++)
            fn(edges.xs[i], edges.xs[i + 1], edges.ys[j], edges.ys[j + 1]);
    }
}

} // namespace

// Filtering a seam twice would change it again, so successive calls need windows that neither
// overlap nor leave gaps.
void overlapPlane(SamplePlane& plane, const TileEdges& edges, OverlapDirection direction, uint32_t rowBegin,
                  uint32_t rowEnd)
{
    const bool forward = direction == OverlapDirection::Forward;
    if (!edges.valid())
        return;
    forEachRegion(edges, rowBegin, rowEnd, [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        overlapRegion(plane, x0, x1, y0, y1, forward, rowBegin, rowEnd);
    });
}

namespace {

void chroma2(int32_t& a, int32_t& b, bool forward)
{
    if (forward)
        forwardChromaOverlap2(a, b);
    else
        inverseChromaOverlap2(a, b);
}

// The operations along the top or bottom row of a region; both filters
// take each corner's neighbour out of the corner first and add it back
// last (so that the forward filter is the inverse filter's exact inverse:
// lossless coding gives back the chroma at the image's edges too).
void chromaEdgeRow(SamplePlane& p, uint32_t x0, uint32_t x1, uint32_t y, bool forward)
{
    // The pair steps change the neighbour between the subtraction and the addition, and the corner
    // shifts by the same amount: a corner of 50 whose neighbour goes from 10 to 12 becomes 40,
    // then 52.
    uint32_t left = x0, right = x1 - 1;
    p.at(left, y) -= p.at(left + 1, y);
    p.at(right, y) -= p.at(right - 1, y);
    for (uint32_t sx = x0 + 2; sx < x1; sx += 2)
        chroma2(p.at(sx - 1, y), p.at(sx, y), forward);
    p.at(left, y) += p.at(left + 1, y);
    p.at(right, y) += p.at(right - 1, y);
}

void chromaRegion(SamplePlane& p, uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1, bool forward, uint32_t lo,
                  uint32_t hi)
{
    if (x1 - x0 < 2 || y1 - y0 < 2)
        return;
    auto inWindow = [&](uint32_t lowest) { return lowest >= lo && lowest < hi; };
    uint32_t left = x0, right = x1 - 1;
    if (inWindow(y0))
        chromaEdgeRow(p, x0, x1, y0, forward);
    // Seams lie two samples apart here and an operation spans rows sy - 1 and sy, so sy is the row
    // to test. In a region of rows 0 to 3 this loop covers rows 1 and 2, leaving 0 and 3 to
    // chromaEdgeRow.
    for (uint32_t sy = y0 + 2; sy < y1; sy += 2) {
        if (!inWindow(sy))
            continue;
        chroma2(p.at(left, sy - 1), p.at(left, sy), forward);
        chroma2(p.at(right, sy - 1), p.at(right, sy), forward);
        for (uint32_t sx = x0 + 2; sx < x1; sx += 2) {
            if (forward)
                forwardChromaOverlap2x2(p.at(sx - 1, sy - 1), p.at(sx, sy - 1), p.at(sx - 1, sy), p.at(sx, sy));
            else
                inverseChromaOverlap2x2(p.at(sx - 1, sy - 1), p.at(sx, sy - 1), p.at(sx - 1, sy), p.at(sx, sy));
        }
    }
    if (inWindow(y1 - 1))
        chromaEdgeRow(p, x0, x1, y1 - 1, forward);
}

} // namespace

// The window counts rows of the lowpass grid. Operations reach back one row at most, so a band has
// to keep just the row before rowBegin.
void overlapChromaLowpass(SamplePlane& plane, const TileEdges& edges, OverlapDirection direction, uint32_t rowBegin,
                          uint32_t rowEnd)
{
    const bool forward = direction == OverlapDirection::Forward;
    if (!edges.valid())
        return;
    forEachRegion(edges, rowBegin, rowEnd, [&](uint32_t x0, uint32_t x1, uint32_t y0, uint32_t y1) {
        chromaRegion(plane, x0, x1, y0, y1, forward, rowBegin, rowEnd);
    });
}

namespace {

// One input sample b (neighbours a and c) gives an even and an odd output.
template <int Centering>
inline void upsamplePair(int32_t a, int32_t b, int32_t c, int32_t& even, int32_t& odd)
{
    // The weights add up to 8 and the 4 rounds, so flat areas keep their value. Each step of
    // Centering moves both outputs an eighth of the sample distance towards a: for 8, 16, 24,
    // centering 0 gives 16 and 20, centering 1 gives 15 and 19, and centering 4 gives 12 and 16.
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
void upsampleLineWith(const int32_t x[10], int32_t o[16])
{
    // x[k + 1] is the sample being doubled; x[0] and x[9] serve only as neighbours. The arrays
    // must not overlap, as o[1] is written before x[1] is read for the next pair.
    for (int k = 0; k < 8; k++)
        upsamplePair<Centering>(x[k], x[k + 1], x[k + 2], o[2 * k], o[2 * k + 1]);
}

} // namespace

void JxrUpsampleLine(const int32_t x[10], int32_t o[16], int t)
{
    // Choosing the weights once keeps the branch out of the loop. Centerings 5 to 7 are treated as
    // 0.
    switch (t) {
    case 1: upsampleLineWith<1>(x, o); break;
    case 2: upsampleLineWith<2>(x, o); break;
    case 3: upsampleLineWith<3>(x, o); break;
    case 4: upsampleLineWith<4>(x, o); break;
    default: upsampleLineWith<0>(x, o); break;
    }
}

namespace {

template <int Centering>
void upsampleRowsWith(const int32_t* a, const int32_t* b, const int32_t* c, uint32_t count, int32_t* even,
                      int32_t* odd)
{
    // A column's three inputs are read before its outputs are written, so even or odd may be the
    // same row as an input.
    for (uint32_t x = 0; x < count; x++)
        upsamplePair<Centering>(a[x], b[x], c[x], even[x], odd[x]);
}

} // namespace

void upsampleRows(const int32_t* a, const int32_t* b, const int32_t* c, uint32_t count, int32_t* even, int32_t* odd,
                  int t)
{
    switch (t) {
    case 1: upsampleRowsWith<1>(a, b, c, count, even, odd); break;
    case 2: upsampleRowsWith<2>(a, b, c, count, even, odd); break;
    case 3: upsampleRowsWith<3>(a, b, c, count, even, odd); break;
    case 4: upsampleRowsWith<4>(a, b, c, count, even, odd); break;
    default: upsampleRowsWith<0>(a, b, c, count, even, odd); break;
    }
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

// Undoes rgbToYuv exactly, as both use the same rounded halves: 21, -3, 25 gives g = 21 - 1 = 20,
// r = 20 + 3 - 13 = 10 and b = 10 + 25 = 35. The results replace y, u and v in the order r, g, b.
void yuvToRgb(int32_t* y, int32_t* u, int32_t* v, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        int32_t g = y[i] + ((u[i] + 1) >> 1);
        int32_t r = g - u[i] - ((v[i] + 1) >> 1);
        y[i] = r;
        u[i] = g;
        v[i] = r + v[i];
    }
}

// The loop takes its size from rPlane, so the other planes must be at least as large. Going
// through at() makes it work for tiled planes too.
void rgbToYuv(SamplePlane& rPlane, SamplePlane& gPlane, SamplePlane& bPlane)
{
    forEachSample(rPlane, [&](uint32_t x, uint32_t row) {
        int32_t& rv = rPlane.at(x, row);
        int32_t& gv = gPlane.at(x, row);
        int32_t& bv = bPlane.at(x, row);
        int32_t v = bv - rv;
        int32_t u = gv - rv - ((v + 1) >> 1);
        // Green is still needed here, so its sample is overwritten only afterwards. For r, g, b of
        // 10, 20, 35, v is 25, u is 10 - 13 = -3 and y is 20 + 1 = 21.
        rv = gv - ((u + 1) >> 1);
        gv = u;
        bv = v;
    });
}

// The temporaries hold results until all inputs they depend on are read: 10, 4, 6, 20 gives t3 =
// 25, t1 = 13 and t0 = 20, stored as 20, 13, 14, 25.
void yuvkToCmyk(int32_t* c0, int32_t* c1, int32_t* c2, int32_t* c3, uint32_t count)
{
    for (uint32_t i = 0; i < count; i++) {
        int32_t t3 = c3[i] + (c0[i] >> 1);
        int32_t t1 = t3 - c0[i] - (c1[i] >> 1);
        int32_t t0 = c1[i] + t1 + (c2[i] >> 1);
        c0[i] = t0;
        c1[i] = t1;
        c2[i] = t0 - c2[i];
        c3[i] = t3;
    }
}

} // namespace tuvo::jxr
