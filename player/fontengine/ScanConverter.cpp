#include "player/fontengine/ScanConverter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include <emmintrin.h>

#include "player/fontengine/CurveFlattening.h"
#include "player/fontengine/QuadraticContours.h"

namespace tuvo {
namespace {

int32_t floorPixel(int32_t v) { return v >> 16; }
int32_t ceilPixel(int32_t v) { return int32_t((int64_t(v) + 0xFFFF) >> 16); }

// The line from the current point to (x, y): both ends go into the box
// (every column a line touches must lie inside the row buffer that the box
// sizes); a line that is not horizontal joins the list. The start is the
// previous line's end, already in the box, unless it is a move point or
// the origin of a path with no move (startPending).
inline void appendLine(ScanConverter* c, int32_t x, int32_t y) {
    if (c->startPending) {
        c->sink.addToBox(c->prevX, c->prevY);
        c->startPending = false;
    }
    c->sink.addToBox(x, y);
    if (y != c->prevY && !*c->errorWord) {
        // The slope (x per unit of y, 32.32) lets the rows find x without a
        // division; a line flatter than 2^31 to 1 is clamped (it lies
        // within a unit of y anyway). A run of x below 2^30 (any glyph that
        // fits a bitmap) divides in 64 bits with the same quotient.
        int64_t dx = int64_t(x) - c->prevX, dy = int64_t(y) - c->prevY;
        int64_t slope;
        if (dx < (int64_t(1) << 30) && dx > -(int64_t(1) << 30)) {
            slope = int64_t(uint64_t(dx) << 32) / dy;
        } else {
            __int128 wide = (__int128(dx) << 32) / dy;
            slope = wide > INT64_MAX ? INT64_MAX : (wide < -INT64_MAX ? -INT64_MAX : int64_t(wide));
        }
        GrowableArray::push(&c->lines, ScanLine{c->prevX, c->prevY, x, y, slope});
    }
    c->prevX = x;
    c->prevY = y;
}

// A cubic flattened into the line list; false when it is too large.
inline bool appendCubic(ScanConverter* c, const PathSegment& cubic) {
    auto line = [c](int32_t x, int32_t y) { appendLine(c, x, y); };
    return flattenCubicInto(cubic, 0, line);
}

// The same for a quadratic.
inline bool appendQuadratic(ScanConverter* c, const PathSegment& quad) {
    auto line = [c](int32_t x, int32_t y) { appendLine(c, x, y); };
    return flattenQuadraticInto(quad, line);
}

void scanMove(PathSink* sink, const PathSegment* s) {
    auto* c = reinterpret_cast<ScanConverter*>(sink);
    c->prevX = s->x1;
    c->prevY = s->y1;
    c->startPending = true;
}

void scanLine(PathSink* sink, const PathSegment* s) { appendLine(reinterpret_cast<ScanConverter*>(sink), s->x1, s->y1); }

void scanQuad(PathSink* sink, const PathSegment* s) {
    auto* c = reinterpret_cast<ScanConverter*>(sink);
    if (!appendQuadratic(c, *s)) recordEngineError(c->errorWord, kScanQuadTooLarge);
}

void scanCubic(PathSink* sink, const PathSegment* s) {
    auto* c = reinterpret_cast<ScanConverter*>(sink);
    if (!appendCubic(c, *s)) recordEngineError(c->errorWord, kScanCubicTooLarge);
}

// A glyph's quadratic contours walked here, each segment straight into the
// line list (the same lines as the segments one at a time would give).
void scanQuadraticContours(PathSink* sink, const QuadraticContours& contours) {
    struct ToLines {
        ScanConverter* c;
        void move(int32_t x, int32_t y) {
            c->prevX = x;
            c->prevY = y;
            c->startPending = true;
        }
        void line(int32_t x, int32_t y) { appendLine(c, x, y); }
        void quad(int32_t qx, int32_t qy, int32_t x, int32_t y) {
            PathSegment q = {c->prevX, c->prevY, qx, qy, x, y, 0, 0, kSegmentQuad};
            if (!appendQuadratic(c, q)) recordEngineError(c->errorWord, kScanQuadTooLarge);
        }
    } to{reinterpret_cast<ScanConverter*>(sink)};
    walkQuadraticContours(contours, to);
}

int32_t lowY(const ScanLine& l) { return l.y0 < l.y1 ? l.y0 : l.y1; }
int32_t highY(const ScanLine& l) { return l.y0 < l.y1 ? l.y1 : l.y0; }

// x of the line at a height y strictly between its ends, rounded. The
// product is (y - y0) / (y1 - y0) of the line's run of x times 2^32 (the
// slope is rounded toward zero): within 2^61 for a line inside a bitmap of
// at most kMaxBitmapSide pixels a side, the only lines render and
// windsOneWay take, so it needs no wider arithmetic.
int32_t xAlong(const ScanLine& l, int32_t y) {
    return int32_t(l.x0 + (((int64_t(y) - l.y0) * l.slope + (int64_t(1) << 31)) >> 32));
}

// Whether the converter's lines fit a bitmap that render may draw.
bool boxWithinBitmapSide(const ScanConverter* c) {
    return int64_t(c->x1) - c->x0 <= kMaxBitmapSide && int64_t(c->y1) - c->y0 <= kMaxBitmapSide;
}

// x of the line at height y (y within the line's extent): its ends exactly.
int32_t xAt(const ScanLine& l, int32_t y) {
    if (y == l.y0) return l.x0;
    if (y == l.y1) return l.x1;
    return xAlong(l, y);
}

// A piece inside one pixel cell: its signed height dy and the mean of its x
// ends. The cell gets the part of dy to the right of the piece, the next
// cell the rest; prefix sums along the row then give every cell its area.
// local is the mean's offset in the cell, 0 to 65536: the piece's ends lie
// within the cell's column (addRowPiece cuts a piece at column edges), and
// their mean, rounded toward zero, lies between them.
int64_t cellOffset(int32_t col, int64_t xMid) { return xMid - (int64_t(col) << 16); }

// A piece of a line inside one pixel row, from x xs to xe, of signed height
// dy: add(column, offset, height) takes its part in each column it touches.
template <typename Add>
void addRowPiece(int32_t xs, int32_t xe, int64_t dy, Add add) {
    int32_t xl = xs < xe ? xs : xe, xr = xs < xe ? xe : xs;
    int32_t firstCol = floorPixel(xl);
    int32_t lastCol = ceilPixel(xr) - 1;
    if (lastCol < firstCol) lastCol = firstCol;
    if (firstCol == lastCol) {
        add(firstCol, cellOffset(firstCol, (int64_t(xs) + xe) / 2), dy);
        return;
    }
    // The height given to each column is proportional to the x run inside
    // it, rounded to nearest (halves away from zero) on the running total,
    // so the parts sum to dy exactly. The running quotient steps by a
    // column's share with its remainder carried, which gives the quotients
    // of the direct division. A piece across two columns (most of those
    // crossing more than one at small sizes) needs only the first quotient:
    // the second column takes the rest.
    int64_t width = int64_t(xr) - xl;
    int64_t size = dy < 0 ? -dy : dy;
    int64_t firstEnd = (int64_t(firstCol) + 1) << 16;
    int64_t numerator = size * (firstEnd - xl) + width / 2;
    int64_t cum = numerator / width;
    if (lastCol == firstCol + 1) {
        int64_t part = dy < 0 ? -cum : cum;
        add(firstCol, cellOffset(firstCol, (int64_t(xl) + firstEnd) / 2), part);
        add(lastCol, cellOffset(lastCol, (firstEnd + xr) / 2), dy - part);
        return;
    }
    int64_t rem = numerator % width;
    int64_t step = size * 65536, stepQ = step / width, stepR = step % width;
    int64_t doneDy = 0;
    for (int32_t col = firstCol;; col++) {
        int64_t a = col == firstCol ? xl : int64_t(col) << 16;
        if (col == lastCol) {
            add(col, cellOffset(col, (a + xr) / 2), dy - doneDy);
            return;
        }
        int64_t b = int64_t(col + 1) << 16;
        int64_t part = dy < 0 ? -cum : cum;
        add(col, cellOffset(col, (a + b) / 2), part - doneDy);
        doneDy = part;
        cum += stepQ;
        rem += stepR;
        if (rem >= width) {
            cum++;
            rem -= width;
        }
    }
}

// The same into one row's running-sum cells (acc[0] is column x0).
void addRowPiece(int64_t* acc, int32_t x0, int32_t xs, int32_t xe, int64_t dy) {
    addRowPiece(xs, xe, dy, [&](int32_t col, int64_t local, int64_t part) {
        acc[col - x0] += part * (65536 - local);
        acc[col - x0 + 1] += part * local;
    });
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

int32_t crossingHeight(const BandPiece& a, const BandPiece& b, int32_t u, int32_t v) {
    int64_t d0 = int64_t(b.xu) - a.xu, d1 = int64_t(b.xv) - a.xv;
    if ((d0 >= 0) == (d1 >= 0) || d0 == d1) return v;
    int64_t y = u + (int64_t(v) - u) * d0 / (d0 - d1);
    return y > u && y < v ? int32_t(y) : v;
}

// Whether two pieces of a row that share a pixel column may make signed
// areas wrong there: signed areas give a cell its coverage exactly when the
// winding inside it takes at most two values one step apart, which holds
// when any two pieces sharing a column meet at a vertex (a contour's own
// corner), lie one above the other, or run in opposite directions without
// crossing. Two pieces of the same direction in one cell (overlapping
// contours) or a crossing (a self-intersecting contour) need the band sweep.
bool piecesNeedSweep(const RowPiece& a, const RowPiece& b) {
    bool meet = (a.yhi == b.ylo && a.xTop == b.x) || (b.yhi == a.ylo && b.xTop == a.x) ||
                (a.ylo == b.ylo && a.x == b.x) || (a.yhi == b.yhi && a.xTop == b.xTop);
    int32_t y0 = std::max(a.ylo, b.ylo), y1 = std::min(a.yhi, b.yhi);
    if (meet || y0 >= y1) return false;
    if (a.dir == b.dir) return true;
    // x along a line moves monotonically from end to end, so a piece lies
    // between its x at its two ends: pieces whose x ranges do not overlap
    // cannot cross.
    if (std::max(a.x, a.xTop) <= std::min(b.x, b.xTop) || std::max(b.x, b.xTop) <= std::min(a.x, a.xTop)) return false;
    int64_t d0 = int64_t(xAt(*b.line, y0)) - xAt(*a.line, y0);
    int64_t d1 = int64_t(xAt(*b.line, y1)) - xAt(*a.line, y1);
    return (d0 < 0 && d1 > 0) || (d0 > 0 && d1 < 0);
}

// Whether signed areas give the row's coverage exactly: no two pieces that
// share a pixel column need the band sweep. scratch holds count entries.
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
        for (uint64_t j = i + 1; j < count && scratch[j].xu <= scratch[i].xv; j++)
            if (piecesNeedSweep(pieces[scratch[i].piece], pieces[scratch[j].piece])) return false;
    return true;
}

// A cell of the one-pass accumulation, in 2^-32 square pixels times the
// winding direction: area is what the cell's pieces cover of the cell
// itself, cover their full height times the cell's width, which every cell
// to the right gets. line is the first line whose piece touched the cell,
// more the list of the others (a CellLink index + 1, 0 for none).
struct ScanCell {
    int64_t area, cover;
    uint32_t line, more;
};

// An entry of a cell's list of the other lines that touched it.
struct CellLink {
    uint32_t line, next;  // next: as ScanCell::more
};

// Whether a row needs the exact sweep. Which of its cells were touched the
// row's bytes say: its sweep reads them all, a block of 16 at a time,
// which costs less than keeping the touched span at every first touch.
struct RowState {
    uint32_t exact;
};

// The piece of a line inside the row whose bottom is rowBottom.
RowPiece rowPiece(const ScanLine& l, int32_t rowBottom) {
    int32_t ylo = std::max(lowY(l), rowBottom);
    int32_t yhi = int32_t(std::min<int64_t>(highY(l), int64_t(rowBottom) + 65536));
    return RowPiece{&l, ylo, yhi, l.y1 > l.y0 ? 1 : -1, xAt(l, ylo), xAt(l, yhi)};
}

// Whether two lines share an end inside the row whose bottom is rowBottom:
// their pieces there then meet at that end, which the pair test accepts
// without looking further.
bool meetInRow(const ScanLine& a, const ScanLine& b, int32_t rowBottom) {
    int64_t top = int64_t(rowBottom) + 65536;
    auto shared = [&](int32_t x, int32_t y) {
        return y >= rowBottom && y <= top && ((x == b.x0 && y == b.y0) || (x == b.x1 && y == b.y1));
    };
    return shared(a.x0, a.y0) || shared(a.x1, a.y1);
}

// A row piece arriving in a cell that others touched: the row needs the
// exact sweep when the pair test says so for it and any piece already there
// (the same test, on the same pieces, as the sweep's own). Once a row needs
// it, its cells keep no more lists.
void addToCell(ScanConverter* c, ScanCell* cell, RowState* row, uint32_t line, int32_t rowBottom) {
    const ScanLine* lines = c->lines.items<ScanLine>();
    const CellLink* links = c->cellLinks.items<CellLink>();
    const ScanLine& l = lines[line];
    RowPiece piece;
    bool built = false;
    auto needSweep = [&](const ScanLine& other) {
        if (meetInRow(l, other, rowBottom)) return false;
        if (!built) piece = rowPiece(l, rowBottom), built = true;
        return piecesNeedSweep(rowPiece(other, rowBottom), piece);
    };
    if (needSweep(lines[cell->line])) {
        row->exact = 1;
        c->exactRows++;
        return;
    }
    for (uint32_t at = cell->more; at != 0; at = links[at - 1].next)
        if (needSweep(lines[links[at - 1].line])) {
            row->exact = 1;
            c->exactRows++;
            return;
        }
    // A failed push leaves the list as it was (the render then stops).
    GrowableArray::push(&c->cellLinks, CellLink{line, cell->more});
    if (!*c->errorWord) cell->more = uint32_t(c->cellLinks.count);
}

// About what one exact row costs in windsOneWay's lines (measured over
// whole fonts at 12 and 96 pixels).
constexpr uint64_t kLinesPerExactRow = 64;

// What a render knows of the glyph's winding: kOneWay when windsOneWay said
// so (signed areas are its coverage), kMayOverlap otherwise.
enum GlyphWinding { kMayOverlap, kOneWay };

struct Layout {
    ScanCell* cells;
    uint8_t* touched;
    RowState* rows;
    uint64_t cellStride, touchedStride;  // width + 1, and that rounded up to 16 bytes
};

// Accumulates line index into every row it crosses: each row's piece adds
// its area and cover to the cells it touches, and is checked against the
// pieces already there.
void walkLine(ScanConverter* c, uint32_t index, const Layout& at) {
    const ScanLine& l = c->lines.items<ScanLine>()[index];
    int32_t dir = l.y1 > l.y0 ? 1 : -1;
    int32_t lo = lowY(l), hi = highY(l);
    int32_t x = l.y0 < l.y1 ? l.x0 : l.x1;
    int32_t row = floorPixel(lo) - c->y0, rowEnd = ceilPixel(hi) - c->y0;
    int32_t x0 = c->x0;
    int64_t rowTop = (int64_t(c->y0) + row + 1) << 16;
    RowState* state = &at.rows[row];
    ScanCell* rowCells = at.cells + uint64_t(row) * at.cellStride;
    uint8_t* rowTouched = at.touched + uint64_t(row) * at.touchedStride;
    const int32_t xHi = l.y0 < l.y1 ? l.x1 : l.x0;
    for (int32_t y = lo; row < rowEnd; row++) {
        // Inside the line xAt takes its formula, at its top end the end.
        int32_t top = rowTop < hi ? int32_t(rowTop) : hi;
        int32_t xTop = top == hi ? xHi : xAlong(l, top);
        addRowPiece(x, xTop, (int64_t(top) - y) * dir, [&](int32_t col, int64_t local, int64_t part) {
            col -= x0;
            ScanCell* cell = &rowCells[col];
            cell->area += part * (65536 - local);
            cell->cover += part * 65536;
            if (!rowTouched[col]) {
                rowTouched[col] = 1;
                cell->line = index;
            } else if (!state->exact) {
                addToCell(c, cell, state, index, int32_t(rowTop - 65536));
            }
        });
        y = top;
        x = xTop;
        rowTop += 65536;
        state++;
        rowCells += at.cellStride;
        rowTouched += at.touchedStride;
    }
}

// The exact sweep of one row over the lines sorted by their lower end;
// *next and the active list carry from row to row (rows in increasing
// order), acc (zeroed) receives the row's running-sum cells. Coverage is
// the exact area of each pixel where the winding number is not zero: unless
// signed areas suffice for the row, it is swept in bands between the ends of
// its pieces and the heights where two pieces cross; inside a band the
// pieces keep their order, so walking them left to right gives the edges of
// the covered region (where the winding leaves and returns to zero). Those
// edges alone are accumulated, so overlapping contours count once and the
// opposite lobes of a self-crossing contour both count. A glyph that winds
// one way only takes the signed areas without the test.
void sweepRowExactly(ScanConverter* c, uint64_t* next, int32_t r, int64_t* acc, GlyphWinding winding) {
    const ScanLine* lines = c->lines.items<ScanLine>();
    uint64_t n = c->lines.count;
    int32_t rowBottom = (c->y0 + r) * 65536, rowTop = rowBottom + 65536;
    while (*next < n && lowY(lines[*next]) < rowTop) {
        GrowableArray::push(&c->active, uint32_t((*next)++));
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
    if (winding == kOneWay || signedAreasSuffice(pieces, count, c->band.items<BandPiece>())) {
        for (uint64_t i = 0; i < count; i++) {
            const RowPiece& p = pieces[i];
            addRowPiece(acc, c->x0, p.x, p.xTop, int64_t(p.yhi - p.ylo) * p.dir);
        }
        return;
    }
    if (inner) {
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
}

uint8_t coverageByte(int64_t sum) {
    uint64_t area = uint64_t(std::llabs(sum)) >> 16;  // 1/65536 pixel
    if (area > 65536) area = 65536;
    return uint8_t((area - (area >> 8) + 128) >> 8);
}

// Fills [from, to) of a row that room bytes from its start may be written
// (the row's width, or more when the rows that follow are drawn after it).
// A short run is written as 16 bytes at once: what it writes past to is the
// row's next pixels or the next rows', which the sweep writes again
// afterwards (it goes left to right to the row's end, and up the rows).
void fillBytes(uint8_t* out, int32_t from, int32_t to, int64_t room, uint8_t value) {
    if (to - from > 16 || from + 16 > room) {
        std::memset(out + from, value, uint64_t(to - from));
        return;
    }
    std::memset(out + from, value, 16);
}

// A row's coverage from running-sum cells: the sum is the winding-weighted
// area of each pixel.
void emitRow(const int64_t* acc, int32_t width, uint8_t* out) {
    int64_t sum = 0;
    for (int32_t x = 0; x < width; x++) {
        sum += acc[x];
        out[x] = coverageByte(sum);
    }
}

// Calls take(column) for each touched cell of a row of width + 1 cells, left
// to right, and clears the row's bytes. They are read 16 at a time from the
// row's start, as a mask of their columns, and cleared a block at a time:
// the row's stride is whole blocks and only its own columns are ever set,
// so no block reaches the next row's bytes.
template <typename Take>
void takeTouchedRow(uint8_t* touched, int32_t width, Take take) {
    const __m128i zero = _mm_setzero_si128();
    for (int32_t base = 0; base <= width; base += 16) {
        auto* block = reinterpret_cast<__m128i*>(touched + base);
        uint32_t mask = uint32_t(_mm_movemask_epi8(_mm_cmpgt_epi8(_mm_loadu_si128(block), zero)));
        if (!mask) continue;
        _mm_storeu_si128(block, zero);
        do {
            take(base + __builtin_ctz(mask));
            mask &= mask - 1;
        } while (mask);
    }
}

// A row's coverage from its touched cells, which it clears: a pixel gets
// the cover of every cell to its left and its own cell's area; a run of
// untouched pixels shares one value (room: as fillBytes').
void emitTouchedRow(ScanCell* cells, uint8_t* touched, int32_t width, int64_t room, uint8_t* out) {
    int32_t x = 0;
    int64_t cover = 0;
    takeTouchedRow(touched, width, [&](int32_t col) {
        ScanCell& cell = cells[col];
        if (col > x) fillBytes(out, x, std::min(col, width), room, coverageByte(cover));
        if (col < width) out[col] = coverageByte(cover + cell.area);
        cover += cell.cover;
        cell = ScanCell{};
        x = col + 1;
    });
    fillBytes(out, std::min(x, width), width, room, coverageByte(cover));
}

// Clears a row's touched cells without using them.
void clearTouchedRow(ScanCell* cells, uint8_t* touched, int32_t width) {
    takeTouchedRow(touched, width, [&](int32_t col) { cells[col] = ScanCell{}; });
}

// A chain of windsOneWay: lines that follow each other in the list, all
// going the same way in y, each starting at the height where the one before
// it ended (a horizontal line between them, which the list leaves out, may
// shift x there). dir is +1 when the list goes up the chain, -1 when it
// goes down; at is the line the sweep has reached, walking upward.
struct WindingChain {
    uint32_t first, last;
    int32_t dir;
    int32_t ylo, yhi;
    int32_t xmin, xmax;
    uint32_t at;
};

// A line's lower and upper ends.
int32_t lowX(const ScanLine& l) { return l.y0 < l.y1 ? l.x0 : l.x1; }
int32_t highX(const ScanLine& l) { return l.y0 < l.y1 ? l.x1 : l.x0; }

// x of a line at height h within its extent.
int32_t xWithin(const ScanLine& l, int32_t h) {
    if (h == lowY(l))
        return lowX(l);
    if (h == highY(l))
        return highX(l);
    return xAlong(l, h);
}

// The least and greatest x of a chain at height h, which its current line
// (index at) reaches: two values where the chain steps sideways there.
void chainXAt(const ScanLine* lines, const WindingChain& k, uint32_t at, int32_t h, int32_t* lo, int32_t* hi) {
    const ScanLine& l = lines[at];
    int32_t x = xWithin(l, h), other = x;
    if (h == highY(l) && h < k.yhi)
        other = lowX(lines[at + uint32_t(k.dir)]);
    *lo = std::min(x, other);
    *hi = std::max(x, other);
}

// Whether chain a stays left of chain b between heights u and v, which
// both span: strictly between the two heights, weakly at v. Both being
// straight between the heights where either has a corner, comparing them at
// those heights is enough.
bool chainsKeepOrder(const ScanLine* lines, const WindingChain& a, const WindingChain& b, int32_t v) {
    uint32_t ia = a.at, ib = b.at;
    for (;;) {
        int32_t ha = highY(lines[ia]), hb = highY(lines[ib]);
        int32_t h = std::min(std::min(ha, hb), v);
        int32_t aLo, aHi, bLo, bHi;
        chainXAt(lines, a, ia, h, &aLo, &aHi);
        chainXAt(lines, b, ib, h, &bLo, &bHi);
        if (h == v)
            return aHi <= bLo;
        if (aHi >= bLo)
            return false;
        if (h == ha)
            ia += uint32_t(a.dir);
        if (h == hb)
            ib += uint32_t(b.dir);
    }
}

// Whether chain a is left of chain b just above height u, where both are
// present and a starts: by x there, and where they meet, by the direction
// their lines leave in. Lines running together answer neither way.
enum ChainOrder { kChainLeft, kChainRight, kChainTogether };
ChainOrder chainOrderAbove(const ScanLine* lines, const WindingChain& a, const WindingChain& b, int32_t u) {
    const ScanLine &la = lines[a.at], &lb = lines[b.at];
    int32_t xa = xWithin(la, u), xb = xWithin(lb, u);
    if (xa != xb)
        return xa < xb ? kChainLeft : kChainRight;
    // Upward directions (dx, dy), dy > 0: a is left when dx / dy is less.
    __int128 adx = int64_t(highX(la)) - lowX(la), ady = int64_t(highY(la)) - lowY(la);
    __int128 bdx = int64_t(highX(lb)) - lowX(lb), bdy = int64_t(highY(lb)) - lowY(lb);
    __int128 left = adx * bdy, right = bdx * ady;
    if (left == right)
        return kChainTogether;
    return left < right ? kChainLeft : kChainRight;
}

}  // namespace

// The lines are grouped into chains, each crossing every height it spans
// once, and the plane is cut into bands at every height where a chain
// starts or ends. Inside a band the chains present keep their order unless
// two neighbours cross, which is tested where either turns (chains whose x
// ranges do not overlap cannot cross and are not walked); with none
// crossing, the winding between neighbours is the running sum of their
// directions, left to right. The glyph winds one way when no two chains
// cross or run together and every running sum is 0 or the same one of +1
// and -1. That holds for contours side by side wound alike and for holes
// wound against the contour around them, and fails for overlapping
// contours, a contour crossing itself and glyphs with contours wound both
// ways (which may cancel in a shared cell). Positions are those the
// accumulation itself computes (xAlong), so the answer is about the lines
// it draws.
bool ScanConverter::windsOneWay(ScanConverter* c) {
    uint64_t n = c->lines.count;
    if (n == 0)
        return true;
    if (n > kMaxWindingProofLines || !boxWithinBitmapSide(c))
        return false;
    const ScanLine* lines = c->lines.items<ScanLine>();
    GrowableArray::clear(&c->chains);
    // The chain being built is kept here and pushed when the next starts.
    WindingChain k = {};
    int32_t lastEnd = 0;
    for (uint64_t i = 0; i < n; i++) {
        const ScanLine& l = lines[i];
        int32_t dir = l.y1 > l.y0 ? 1 : -1;
        int32_t lo = std::min(l.y0, l.y1), hi = std::max(l.y0, l.y1);
        int32_t xl = std::min(l.x0, l.x1), xh = std::max(l.x0, l.x1);
        if (i > 0 && k.dir == dir && lastEnd == l.y0) {
            k.last = uint32_t(i);
            k.ylo = std::min(k.ylo, lo);
            k.yhi = std::max(k.yhi, hi);
            k.xmin = std::min(k.xmin, xl);
            k.xmax = std::max(k.xmax, xh);
        } else {
            if (i > 0)
                GrowableArray::push(&c->chains, k);
            k = WindingChain{uint32_t(i), uint32_t(i), dir, lo, hi, xl, xh, 0};
        }
        lastEnd = l.y1;
    }
    GrowableArray::push(&c->chains, k);
    uint64_t chainCount = c->chains.count;
    GrowableArray::resize(&c->order, chainCount);
    GrowableArray::resize(&c->chainOrder, chainCount);
    if (*c->errorWord)
        return false;
    auto* chains = c->chains.items<WindingChain>();
    auto* keys = c->order.items<uint64_t>();
    for (uint64_t i = 0; i < chainCount; i++) {
        WindingChain& k = chains[i];
        k.at = k.dir > 0 ? k.first : k.last;
        keys[i] = (uint64_t(uint32_t(k.ylo) ^ 0x80000000u) << 32) | i;
    }
    std::sort(keys, keys + chainCount);
    auto startOf = [&](uint64_t at) { return chains[uint32_t(keys[at])].ylo; };
    auto* active = c->chainOrder.items<uint32_t>();
    uint64_t count = 0, next = 0;
    int32_t sign = 0;
    int32_t u = startOf(0);
    for (;;) {
        // Chains ended at u leave; the others move to the line above u.
        uint64_t kept = 0;
        for (uint64_t i = 0; i < count; i++) {
            WindingChain& k = chains[active[i]];
            if (k.yhi <= u)
                continue;
            while (highY(lines[k.at]) <= u)
                k.at += uint32_t(k.dir);
            active[kept++] = active[i];
        }
        count = kept;
        for (; next < chainCount && startOf(next) == u; next++) {
            uint32_t index = uint32_t(keys[next]);
            uint64_t at = 0;
            for (; at < count; at++) {
                ChainOrder order = chainOrderAbove(lines, chains[index], chains[active[at]], u);
                if (order == kChainTogether)
                    return false;
                if (order == kChainLeft)
                    break;
            }
            for (uint64_t j = count; j > at; j--)
                active[j] = active[j - 1];
            active[at] = index;
            count++;
        }
        if (count == 0) {
            if (next == chainCount)
                return true;
            u = startOf(next);
            continue;
        }
        int32_t v = next < chainCount ? startOf(next) : INT32_MAX;
        for (uint64_t i = 0; i < count; i++)
            v = std::min(v, chains[active[i]].yhi);
        int32_t winding = 0;
        for (uint64_t i = 0; i < count; i++) {
            const WindingChain& k = chains[active[i]];
            winding += k.dir;
            if (winding != 0) {
                if (sign == 0)
                    sign = winding;
                if (winding != sign)
                    return false;
            }
            if (i + 1 == count)
                break;
            const WindingChain& right = chains[active[i + 1]];
            if (k.xmax > right.xmin && !chainsKeepOrder(lines, k, right, v))
                return false;
        }
        u = v;
    }
}

namespace {

void sortLines(ScanConverter* c) {
    auto* lines = c->lines.items<ScanLine>();
    std::sort(lines, lines + c->lines.count, [](const ScanLine& a, const ScanLine& b) { return lowY(a) < lowY(b); });
}

// Sizes an array that is zero outside renders to count elements, zeroing
// what was never zeroed.
void resizeZeroed(GrowableArray* a, uint64_t count, uint64_t* zeroed) {
    GrowableArray::resize(a, count);
    if (*a->errorWord || count <= *zeroed) return;
    std::memset(a->data + *zeroed * a->elementSize, 0, (count - *zeroed) * a->elementSize);
    *zeroed = count;
}

// A bitmap too large to accumulate whole: swept a row at a time over the
// sorted lines, every row exactly unless the glyph winds one way. Out of
// line, so that the one pass's loops in render keep their registers.
[[gnu::noinline]] void sweepEveryRow(ScanConverter* c, uint8_t* pixels, int32_t pitch) {
    int32_t width = c->x1 - c->x0, height = c->y1 - c->y0;
    GlyphWinding winding = ScanConverter::windsOneWay(c) ? kOneWay : kMayOverlap;
    sortLines(c);
    int64_t* acc = c->row.items<int64_t>();
    uint64_t next = 0;
    for (int32_t r = 0; r < height; r++) {
        std::memset(acc, 0, sizeof(int64_t) * (uint64_t(width) + 2));
        sweepRowExactly(c, &next, r, acc, winding);
        if (*c->errorWord)
            return;
        emitRow(acc, width, pixels + uint64_t(r) * uint64_t(pitch));
    }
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
    c->sink.quadraticContours = scanQuadraticContours;
    GrowableArray::init(&c->lines, allocator, errorWord, sizeof(ScanLine));
    c->lines.limit = kMaxScanLines;
    GrowableArray::init(&c->cells, allocator, errorWord, sizeof(ScanCell));
    GrowableArray::init(&c->touched, allocator, errorWord, 1);
    GrowableArray::init(&c->rows, allocator, errorWord, sizeof(RowState));
    GrowableArray::init(&c->row, allocator, errorWord, sizeof(int64_t));
    GrowableArray::init(&c->cellLinks, allocator, errorWord, sizeof(CellLink));
    GrowableArray::init(&c->active, allocator, errorWord, sizeof(uint32_t));
    GrowableArray::init(&c->pieces, allocator, errorWord, sizeof(RowPiece));
    GrowableArray::init(&c->heights, allocator, errorWord, sizeof(int32_t));
    GrowableArray::init(&c->band, allocator, errorWord, sizeof(BandPiece));
    GrowableArray::init(&c->order, allocator, errorWord, sizeof(uint64_t));
    GrowableArray::init(&c->chains, allocator, errorWord, sizeof(WindingChain));
    GrowableArray::init(&c->chainOrder, allocator, errorWord, sizeof(uint32_t));
    reset(c);
}

void ScanConverter::reset(ScanConverter* c) {
    GrowableArray::clear(&c->lines);
    c->sink.emptyBox();
    c->sink.windingMomentum = 0;
    c->prevX = c->prevY = 0;
    c->startPending = true;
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
    if (!boxWithinBitmapSide(c)) {
        recordEngineError(c->errorWord, kScanBitmapTooLarge);
        return 0;
    }
    return uint64_t(int64_t(c->x1) - c->x0) * uint64_t(int64_t(c->y1) - c->y0);
}

// A bitmap within kMaxAccumulatedCells is made in one pass over its lines:
// each line adds the area and cover of its piece in every row it crosses to
// the cells the piece touches, then a sweep of each row turns the cells it
// touched into coverage. Rows whose cells show pieces that do not simply
// meet (overlapping contours, a contour crossing itself, some features
// thinner than a pixel) are checked over the sorted lines and swept
// exactly. A larger bitmap is swept row by row that way.
void ScanConverter::render(ScanConverter* c, uint8_t* pixels, uint64_t capacity, int32_t pitch) {
    if (*c->errorWord) return;
    int32_t width = c->x1 - c->x0, height = c->y1 - c->y0;
    if (width <= 0 || height <= 0) return;
    if (!boxWithinBitmapSide(c)) {
        recordEngineError(c->errorWord, kScanBitmapTooLarge);
        return;
    }
    if (capacity < uint64_t(pitch) * uint64_t(height - 1) + uint64_t(width) || pitch < width) {
        recordEngineError(c->errorWord, kScanBufferTooSmall);
        return;
    }
    GrowableArray::clear(&c->active);
    GrowableArray::resize(&c->row, uint64_t(width) + 2);
    if (*c->errorWord) return;
    int64_t* acc = c->row.items<int64_t>();
    uint64_t next = 0;
    if (uint64_t(width) * uint64_t(height) > kMaxAccumulatedCells) {
        sweepEveryRow(c, pixels, pitch);
        return;
    }
    Layout at;
    at.cellStride = uint64_t(width) + 1;
    at.touchedStride = (at.cellStride + 15) & ~uint64_t(15);
    resizeZeroed(&c->cells, at.cellStride * uint64_t(height), &c->zeroedCells);
    resizeZeroed(&c->touched, at.touchedStride * uint64_t(height) + 16, &c->zeroedTouched);
    GrowableArray::resize(&c->rows, uint64_t(height));
    if (*c->errorWord) return;
    at.cells = c->cells.items<ScanCell>();
    at.touched = c->touched.items<uint8_t>();
    at.rows = c->rows.items<RowState>();
    for (int32_t r = 0; r < height; r++) at.rows[r] = RowState{0};
    GrowableArray::clear(&c->cellLinks);
    c->exactRows = 0;
    uint64_t n = c->lines.count;
    for (uint64_t i = 0; i < n && !*c->errorWord; i++) walkLine(c, uint32_t(i), at);
    // Rows whose pieces do not simply meet are swept exactly unless the
    // whole glyph winds one way, when their cells give coverage as they
    // stand. Most such rows are thin features (two edges going the same way
    // in a cell with the hole's edge between them), not overlaps. The test
    // costs about what a glyph's lines do, an exact row as much as some
    // dozens of lines: it is tried when it can save more than it costs.
    if (c->exactRows && c->exactRows * kLinesPerExactRow >= n && windsOneWay(c))
        for (int32_t r = 0; r < height; r++)
            at.rows[r].exact = 0;
    bool sorted = false;
    for (int32_t r = 0; r < height; r++) {
        ScanCell* rowCells = at.cells + uint64_t(r) * at.cellStride;
        uint8_t* rowTouched = at.touched + uint64_t(r) * at.touchedStride;
        uint8_t* out = pixels + uint64_t(r) * uint64_t(pitch);
        if (!at.rows[r].exact) {
            // Rows packed without padding are drawn in order, so a row may
            // write into the next ones up to the buffer's end.
            int64_t room = pitch == width ? int64_t(capacity - uint64_t(r) * uint64_t(pitch)) : width;
            emitTouchedRow(rowCells, rowTouched, width, room, out);
            continue;
        }
        clearTouchedRow(rowCells, rowTouched, width);
        if (*c->errorWord) continue;  // the rest is cleared, not drawn
        if (!sorted) sortLines(c);
        sorted = true;
        std::memset(acc, 0, sizeof(int64_t) * (uint64_t(width) + 2));
        sweepRowExactly(c, &next, r, acc, kMayOverlap);
        if (!*c->errorWord) emitRow(acc, width, out);
    }
}

void ScanConverter::release(ScanConverter* c) {
    GrowableArray::reset(&c->lines);
    GrowableArray::reset(&c->cells);
    GrowableArray::reset(&c->touched);
    GrowableArray::reset(&c->rows);
    GrowableArray::reset(&c->row);
    GrowableArray::reset(&c->cellLinks);
    c->zeroedCells = c->zeroedTouched = 0;
    GrowableArray::reset(&c->active);
    GrowableArray::reset(&c->pieces);
    GrowableArray::reset(&c->heights);
    GrowableArray::reset(&c->band);
    GrowableArray::reset(&c->order);
    GrowableArray::reset(&c->chains);
    GrowableArray::reset(&c->chainOrder);
}

}  // namespace tuvo
