#include "player/fontengine/ScanConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tuvo {

namespace {

int32_t floorPixel(int32_t v) { return v >> 16; }
int32_t ceilPixel(int32_t v) { return int32_t((int64_t(v) + 0xFFFF) >> 16); }

void scanMove(PathSink* sink, const PathSegment* s) {
    auto* c = reinterpret_cast<ScanConverter*>(sink);
    c->prevX = s->x1;
    c->prevY = s->y1;
}

void scanLine(PathSink* sink, const PathSegment* s) {
    auto* c = reinterpret_cast<ScanConverter*>(sink);
    // Both ends go into the box: a contour that is not closed back to its
    // move point (or a line with no move before it) starts at a point that no
    // earlier line ended at, and every column a line touches must lie inside
    // the row buffer that the box sizes.
    sink->addToBox(c->prevX, c->prevY);
    sink->addToBox(s->x1, s->y1);
    if (s->y1 != c->prevY && !*c->errorWord) {
        // The slope (x per unit of y, 32.32) lets the rows find x without a
        // division; a line flatter than 2^31 to 1 is clamped (it lies
        // within a unit of y anyway).
        __int128 slope = (__int128(int64_t(s->x1) - c->prevX) << 32) / (int64_t(s->y1) - c->prevY);
        if (slope > INT64_MAX) slope = INT64_MAX;
        if (slope < -INT64_MAX) slope = -INT64_MAX;
        GrowableArray::push(&c->lines, ScanLine{c->prevX, c->prevY, s->x1, s->y1, int64_t(slope)});
    }
    c->prevX = s->x1;
    c->prevY = s->y1;
}

void scanQuad(PathSink* sink, const PathSegment* s) {
    PathSegment cubic = raiseQuadratic(*s);
    if (!flattenCubic(sink, cubic, 0))
        recordEngineError(reinterpret_cast<ScanConverter*>(sink)->errorWord, kScanQuadTooLarge);
}

void scanCubic(PathSink* sink, const PathSegment* s) {
    if (!flattenCubic(sink, *s, 0))
        recordEngineError(reinterpret_cast<ScanConverter*>(sink)->errorWord, kScanCubicTooLarge);
}

int32_t lowY(const ScanLine& l) { return l.y0 < l.y1 ? l.y0 : l.y1; }
int32_t highY(const ScanLine& l) { return l.y0 < l.y1 ? l.y1 : l.y0; }

// x of the line at height y (y within the line's extent), rounded.
int32_t xAt(const ScanLine& l, int32_t y) {
    if (y == l.y0) return l.x0;
    if (y == l.y1) return l.x1;
    return int32_t(l.x0 + int64_t((__int128(int64_t(y) - l.y0) * l.slope + (int64_t(1) << 31)) >> 32));
}

// A piece inside one pixel cell: its signed height dy and the mean of its x
// ends. The cell gets the part of dy to the right of the piece, the next
// cell the rest; prefix sums along the row then give every cell its area.
void addCellPiece(int64_t* acc, int32_t x0, int32_t col, int64_t xMid, int64_t dy) {
    int64_t local = xMid - (int64_t(col) << 16);
    if (local < 0) local = 0;
    if (local > 65536) local = 65536;
    acc[col - x0] += dy * (65536 - local);
    acc[col - x0 + 1] += dy * local;
}

void addRowPiece(int64_t* acc, int32_t x0, int32_t xs, int32_t xe, int64_t dy) {
    int32_t xl = xs < xe ? xs : xe, xr = xs < xe ? xe : xs;
    int32_t firstCol = floorPixel(xl);
    int32_t lastCol = ceilPixel(xr) - 1;
    if (lastCol < firstCol) lastCol = firstCol;
    if (firstCol == lastCol) {
        addCellPiece(acc, x0, firstCol, (int64_t(xs) + xe) / 2, dy);
        return;
    }
    // The height given to each column is proportional to the x run inside
    // it; cumulative rounding keeps the sum exactly dy.
    int64_t width = int64_t(xr) - xl;
    int64_t doneDy = 0;
    for (int32_t col = firstCol; col <= lastCol; col++) {
        int64_t a = col == firstCol ? xl : int64_t(col) << 16;
        int64_t b = col == lastCol ? xr : int64_t(col + 1) << 16;
        int64_t cum = (dy * (b - xl) + (dy >= 0 ? width / 2 : -width / 2)) / width;
        if (col == lastCol) cum = dy;
        addCellPiece(acc, x0, col, (a + b) / 2, cum - doneDy);
        doneDy = cum;
    }
}

// A line's part inside one pixel row, with its winding direction (+1 for
// y increasing) and its x at the bottom of the band being swept.
struct RowPiece {
    const ScanLine* line;
    int32_t ylo, yhi;
    int32_t dir;
    int32_t x;     // at the band's bottom (at first: at ylo)
    int32_t xTop;  // at yhi
};

// One piece of a band: x at the band's bottom (xu) and top (xv).
struct BandPiece {
    uint32_t piece;
    int32_t dir;
    int32_t xu, xv;
};

// Where two pieces with x a0 -> a1 and b0 -> b1 over the band u..v cross
// (strictly inside the band), or v when they do not.
int32_t crossingHeight(const BandPiece& a, const BandPiece& b, int32_t u, int32_t v) {
    int64_t d0 = int64_t(b.xu) - a.xu, d1 = int64_t(b.xv) - a.xv;
    if ((d0 >= 0) == (d1 >= 0) || d0 == d1) return v;
    int64_t y = u + (int64_t(v) - u) * d0 / (d0 - d1);
    return y > u && y < v ? int32_t(y) : v;
}

// Whether signed areas give the row's coverage exactly: true when inside
// every cell the winding takes at most two values one step apart (so |sum|
// is the covered area, or a full cell). It is so when any two pieces that
// share a pixel column either meet at a vertex (a contour's own corner) or
// run in opposite directions without crossing; two pieces of the same
// direction in one cell (overlapping contours) or a crossing (a self-
// intersecting contour) need the band sweep. scratch holds count entries.
bool signedAreasSuffice(const RowPiece* pieces, uint64_t count, BandPiece* scratch) {
    // xu, xv: first and last column touched; sorted by first column.
    for (uint64_t i = 0; i < count; i++) {
        const RowPiece& p = pieces[i];
        int32_t lo = p.x < p.xTop ? p.x : p.xTop, hi = p.x < p.xTop ? p.xTop : p.x;
        int32_t first = lo >> 16, last = int32_t((int64_t(hi) + 0xFFFF) >> 16) - 1;
        BandPiece b = {uint32_t(i), 0, first, last < first ? first : last};
        uint64_t at = i;
        while (at > 0 && scratch[at - 1].xu > b.xu) {
            scratch[at] = scratch[at - 1];
            at--;
        }
        scratch[at] = b;
    }
    for (uint64_t i = 0; i < count; i++)
        for (uint64_t j = i + 1; j < count && scratch[j].xu <= scratch[i].xv; j++) {
            const RowPiece& a = pieces[scratch[i].piece];
            const RowPiece& b = pieces[scratch[j].piece];
            int32_t aTop = a.xTop, bTop = b.xTop;
            bool meet = (a.yhi == b.ylo && aTop == b.x) || (b.yhi == a.ylo && bTop == a.x) ||
                        (a.ylo == b.ylo && a.x == b.x) || (a.yhi == b.yhi && aTop == bTop);
            int32_t y0 = std::max(a.ylo, b.ylo), y1 = std::min(a.yhi, b.yhi);
            if (meet || y0 >= y1) continue;  // a corner, or one above the other
            if (a.dir == b.dir) return false;
            int64_t d0 = int64_t(xAt(*b.line, y0)) - xAt(*a.line, y0);
            int64_t d1 = int64_t(xAt(*b.line, y1)) - xAt(*a.line, y1);
            if ((d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0)) return false;
        }
    return true;
}

}  // namespace

void ScanConverter::init(ScanConverter* c, const EngineAllocator* allocator, int32_t* errorWord) {
    std::memset(c, 0, sizeof(*c));
    c->allocator = allocator;
    c->errorWord = errorWord;
    c->sink.moveTo = scanMove;
    c->sink.lineTo = scanLine;
    c->sink.quadTo = scanQuad;
    c->sink.cubicTo = scanCubic;
    GrowableArray::init(&c->lines, allocator, errorWord, sizeof(ScanLine));
    c->lines.limit = kMaxScanLines;
    GrowableArray::init(&c->row, allocator, errorWord, sizeof(int64_t));
    GrowableArray::init(&c->active, allocator, errorWord, sizeof(uint32_t));
    GrowableArray::init(&c->pieces, allocator, errorWord, sizeof(RowPiece));
    GrowableArray::init(&c->heights, allocator, errorWord, sizeof(int32_t));
    GrowableArray::init(&c->band, allocator, errorWord, sizeof(BandPiece));
    reset(c);
}

void ScanConverter::reset(ScanConverter* c) {
    GrowableArray::clear(&c->lines);
    c->sink.emptyBox();
    c->sink.windingMomentum = 0;
    c->prevX = c->prevY = 0;
    c->x0 = c->y0 = c->x1 = c->y1 = 0;
}

void ScanConverter::finish(ScanConverter* c) {
    if (c->sink.boxIsEmpty()) return;
    c->x0 = floorPixel(c->sink.xMin);
    c->y0 = floorPixel(c->sink.yMin);
    c->x1 = ceilPixel(c->sink.xMax);
    c->y1 = ceilPixel(c->sink.yMax);
    if (c->x1 == c->x0) c->x1++;
    if (c->y1 == c->y0) c->y1++;
}

uint64_t ScanConverter::bytesNeeded(ScanConverter* c) {
    if (*c->errorWord) return 0;
    if (int64_t(c->x1) - c->x0 > kMaxBitmapSide || int64_t(c->y1) - c->y0 > kMaxBitmapSide) {
        recordEngineError(c->errorWord, kScanBitmapTooLarge);
        return 0;
    }
    return uint64_t(int64_t(c->x1) - c->x0) * uint64_t(int64_t(c->y1) - c->y0);
}

// Coverage is the exact area of each pixel where the winding number is not
// zero. A row is swept in bands between the ends of its pieces and the
// heights where two pieces cross; inside a band the pieces keep their order,
// so walking them left to right gives the edges of the covered region (where
// the winding leaves and returns to zero). Those edges alone are accumulated
// into the row's cells, so overlapping contours count once and the opposite
// lobes of a self-crossing contour both count.
void ScanConverter::render(ScanConverter* c, uint8_t* pixels, uint64_t capacity, int32_t pitch) {
    if (*c->errorWord) return;
    int32_t width = c->x1 - c->x0, height = c->y1 - c->y0;
    if (width <= 0 || height <= 0) return;
    if (capacity < uint64_t(pitch) * uint64_t(height - 1) + uint64_t(width) || pitch < width) {
        recordEngineError(c->errorWord, kScanBufferTooSmall);
        return;
    }
    auto* lines = c->lines.items<ScanLine>();
    uint64_t n = c->lines.count;
    std::sort(lines, lines + n, [](const ScanLine& a, const ScanLine& b) { return lowY(a) < lowY(b); });
    GrowableArray::resize(&c->row, uint64_t(width) + 2);
    GrowableArray::clear(&c->active);
    if (*c->errorWord) return;
    uint64_t next = 0;
    for (int32_t r = 0; r < height; r++) {
        int32_t rowBottom = (c->y0 + r) * 65536, rowTop = rowBottom + 65536;
        int64_t* acc = c->row.items<int64_t>();
        std::memset(acc, 0, sizeof(int64_t) * (uint64_t(width) + 2));
        while (next < n && lowY(lines[next]) < rowTop) {
            GrowableArray::push(&c->active, uint32_t(next++));
        }
        auto* act = c->active.items<uint32_t>();
        uint64_t kept = 0, count = 0;
        // The row's pieces and the heights where any of them starts or ends
        // (three arrays of the active list's size: pieces, heights, band).
        GrowableArray::resize(&c->pieces, c->active.count);
        GrowableArray::resize(&c->heights, 2 * c->active.count + 2);
        GrowableArray::resize(&c->band, c->active.count);
        if (*c->errorWord) return;
        auto* pieces = c->pieces.items<RowPiece>();
        auto* heights = c->heights.items<int32_t>();
        uint64_t heightCount = 0;
        heights[heightCount++] = rowBottom;
        heights[heightCount++] = rowTop;
        bool inner = false;
        for (uint64_t i = 0; i < c->active.count; i++) {
            const ScanLine& l = lines[act[i]];
            if (highY(l) <= rowBottom) continue;  // finished: dropped from the active list
            act[kept++] = act[i];
            int32_t ylo = std::max(lowY(l), rowBottom), yhi = std::min(highY(l), rowTop);
            if (ylo >= yhi) continue;
            pieces[count++] = RowPiece{&l, ylo, yhi, l.y1 > l.y0 ? 1 : -1, xAt(l, ylo), xAt(l, yhi)};
            if (ylo != rowBottom) heights[heightCount++] = ylo, inner = true;
            if (yhi != rowTop) heights[heightCount++] = yhi, inner = true;
        }
        c->active.count = kept;
        if (signedAreasSuffice(pieces, count, c->band.items<BandPiece>())) {
            for (uint64_t i = 0; i < count; i++) {
                const RowPiece& p = pieces[i];
                addRowPiece(acc, c->x0, p.x, p.xTop, int64_t(p.yhi - p.ylo) * p.dir);
            }
            heightCount = 0;
        } else if (inner) {
            std::sort(heights, heights + heightCount);
            heightCount = uint64_t(std::unique(heights, heights + heightCount) - heights);
        }
        auto* band = c->band.items<BandPiece>();
        for (uint64_t h = 0; h + 1 < heightCount; h++) {
            int32_t u = heights[h], end = heights[h + 1];
            while (u < end) {
                // The pieces spanning u..v, ordered by x in the middle of the
                // band; a crossing inside the band ends it there. Each
                // piece's x at u was left by the band below.
                int32_t v = end;
                uint64_t k = 0;
                for (uint64_t i = 0; i < count; i++) {
                    const RowPiece& p = pieces[i];
                    if (p.ylo > u || p.yhi < v) continue;
                    BandPiece b = {uint32_t(i), p.dir, p.x, xAt(*p.line, v)};
                    int64_t key = int64_t(b.xu) + b.xv;
                    uint64_t at = k++;
                    while (at > 0 && int64_t(band[at - 1].xu) + band[at - 1].xv > key) {
                        band[at] = band[at - 1];
                        at--;
                    }
                    band[at] = b;
                }
                int32_t cut = v;
                for (uint64_t i = 0; i + 1 < k; i++)
                    if (band[i].xu > band[i + 1].xu || band[i].xv > band[i + 1].xv)
                        cut = std::min(cut, crossingHeight(band[i], band[i + 1], u, v));
                if (cut < v) {
                    v = cut;
                    for (uint64_t i = 0; i < k; i++) band[i].xv = xAt(*pieces[band[i].piece].line, v);
                }
                int32_t winding = 0;
                for (uint64_t i = 0; i < k; i++) {
                    const BandPiece& b = band[i];
                    pieces[b.piece].x = b.xv;
                    int32_t before = winding;
                    winding += b.dir;
                    if (before == 0 && winding != 0) addRowPiece(acc, c->x0, b.xu, b.xv, int64_t(v) - u);
                    else if (before != 0 && winding == 0) addRowPiece(acc, c->x0, b.xu, b.xv, int64_t(u) - v);
                }
                u = v;
            }
        }
        uint8_t* out = pixels + uint64_t(r) * uint64_t(pitch);
        int64_t sum = 0;
        for (int32_t x = 0; x < width; x++) {
            sum += acc[x];
            int64_t area = std::llabs(sum) >> 16;  // 1/65536 pixel
            if (area > 65536) area = 65536;
            out[x] = uint8_t((area - area / 256 + 128) >> 8);
        }
    }
}

void ScanConverter::release(ScanConverter* c) {
    GrowableArray::reset(&c->lines);
    GrowableArray::reset(&c->row);
    GrowableArray::reset(&c->active);
    GrowableArray::reset(&c->pieces);
    GrowableArray::reset(&c->heights);
    GrowableArray::reset(&c->band);
}

}  // namespace tuvo
