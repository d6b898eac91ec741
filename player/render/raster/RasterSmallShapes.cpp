// Small shapes painted on their own. Over an opaque background colour, a
// shape of one opaque solid fill whose pixels no other layer reaches shows
// in each pixel what the row scan would make of it: its samples' colours
// summed (the fill's where the shape covers a sample, the background's
// elsewhere) over their count. Such a shape needs neither the buckets, the
// active edge list nor the fill stack: its edges are stepped as the scan
// steps them, each sub-row's spans summed into a row of sample counts, one
// count a pixel, and each pixel written once. The scratch (the shape's
// active edges, its crossings and counts) lives on the stack, a few hundred
// bytes. Where shapes crowd, few are alone: past a quarter of the target in
// their boxes, the shapes are not filed and the grid is not built (at a
// third of them alone, finding them, and reading their edges again after
// the rows, cost more time than their scans save).
#include <algorithm>
#include <cstring>

#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/ActiveEdgeStep.h"
#include "player/render/raster/ActiveEdges.h"
#include "player/render/raster/CoverageResolve.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterScan.h"

namespace tuvo {

namespace {

constexpr int32_t kCellShift = 4;  // grid cells of 16 x 16 pixels

// Sorts a few records by a key, stable (equal keys keep their order).
template <typename T, typename Key>
void sortFew(T* items, int32_t n, Key key) {
    for (int32_t i = 1; i < n; ++i) {
        T v = items[i];
        int32_t k = i;
        for (; k > 0 && key(items[k - 1]) > key(v); --k)
            items[k] = items[k - 1];
        items[k] = v;
    }
}

// Whether every sub-row crossed by the edges (one fill, one rule) leaves
// the fill outside after its last crossing: the windings (or crossing
// counts) that start and end at each row cancel.
bool rowsClose(const RasterEdge* edges) {
    // Most often the edges come in the order their outlines trace them:
    // each starts on the row where the one before ends (its horizontal
    // steps dropped), and each outline ends on its first row. Every row an
    // outline passes is then entered once for each time it is left.
    bool traced = true, open = false;
    int32_t outlineStart = 0, lastEnd = 0;
    for (const RasterEdge* e = edges; e && traced; e = e->next) {
        if (e->y2 <= e->y1)
            continue;
        traced = e->rule != kRuleNonZero || e->direction == 1 || e->direction == -1;
        int32_t start = e->direction > 0 ? e->y1 : e->y2, end = e->direction > 0 ? e->y2 : e->y1;
        if (!open) {
            outlineStart = start;
            open = true;
        } else if (start != lastEnd) {
            traced = traced && lastEnd == outlineStart;
            outlineStart = start;
        }
        lastEnd = end;
    }
    if (traced && (!open || lastEnd == outlineStart))
        return true;
    // Otherwise the windings that start and end at each row are summed.
    struct Event {
        int32_t y;
        int32_t delta;
    };
    Event events[2 * RasterContext::kSmallShapeEdges];
    int32_t n = 0;
    for (const RasterEdge* e = edges; e; e = e->next) {
        if (e->y2 <= e->y1)
            continue;
        int32_t d = e->rule == kRuleNonZero ? e->direction : 1;
        events[n++] = {e->y1, d};
        events[n++] = {e->y2, e->rule == kRuleNonZero ? -d : 1};
    }
    sortFew(events, n, [](const Event& e) { return e.y; });
    bool toggles = edges->rule != kRuleNonZero;
    for (int32_t i = 0; i < n;) {
        int32_t sum = 0, y = events[i].y;
        for (; i < n && events[i].y == y; ++i)
            sum += events[i].delta;
        if (toggles ? (sum & 1) != 0 : (sum & 0xff) != 0)
            return false;
    }
    return true;
}

}  // namespace

void RasterContext::noteLayer(RasterEdge* edges, RasterFill* fills, uintptr_t clipChain,
                              const RasterLayerStack* layers, const SRECT& box) {
    if (fills && fills == backgroundFill) {
        opaqueBackground =
            layerCounter == 0 && fills->kind == kFillSolid && fills->colour.alpha == 255 && !fills->layers ? 1 : 0;
        return;
    }
    const SRECT& c = pixelClip;
    if (!opaqueBackground || !allowSmallShapes || box.isEmpty() || crowded())
        return;
    const int32_t s = aaShift(), m = aaFactor - 1;
    bool single = fills && !fills->nextFill && fills->kind == kFillSolid && fills->colour.alpha == 255 &&
                  fills->blend == kFillOpaque && !fills->layers && fills->owner && clipChain == kNoClipChain &&
                  !(layers && layers->count > 0) && edges;
    bool curved = false;
    int32_t count = 0;
    for (const RasterEdge* e = edges; e && single; e = e->next) {
        // Every edge in the clip's rows: the box holds them all.
        single = e->fill == fills && !e->fill2 && e->rule == edges->rule && ++count <= kSmallShapeEdges &&
                 e->y1 >= clip.ymin && e->y2 <= clip.ymax;
        curved |= !e->flat;
    }
    // The pixels the edges' columns and rows reach; a curve's steps may
    // round a column past its control points by less than a pixel.
    int64_t margin = curved || !single ? 1 : 0;
    int64_t xmin = (static_cast<int64_t>(box.xmin) >> s) - margin, xmax = ((static_cast<int64_t>(box.xmax) + m) >> s) + margin;
    int64_t ymin = static_cast<int64_t>(box.ymin) >> s, ymax = (static_cast<int64_t>(box.ymax) + m) >> s;
    if (single && xmin >= c.xmin && xmax <= c.xmax && ymin >= c.ymin && ymax <= c.ymax &&
        xmax - xmin <= kSmallShapeSide && ymax - ymin <= kSmallShapeSide && rowsClose(edges)) {
        smallShapeArea += (xmax - xmin) * (ymax - ymin);
        smallShapes.push_back({edges, fills,
                               {static_cast<int32_t>(xmin), static_cast<int32_t>(xmax), static_cast<int32_t>(ymin),
                                static_cast<int32_t>(ymax)},
                               0});
        return;
    }
    // Any other layer: a fill left open at a row's last crossing covers the
    // row to its end, so the layer may reach every pixel right of its box's
    // left side.
    xmin = std::clamp<int64_t>(xmin, c.xmin, c.xmax);
    ymin = std::clamp<int64_t>(ymin, c.ymin, c.ymax);
    ymax = std::clamp<int64_t>(ymax, c.ymin, c.ymax);
    if (xmin < c.xmax && ymin < ymax)
        layerBoxes.push_back({static_cast<int32_t>(xmin), c.xmax, static_cast<int32_t>(ymin), static_cast<int32_t>(ymax)});
}

void RasterContext::takeLoneShapes() {
    if (smallShapes.empty())
        return;
    const SRECT& c = pixelClip;
    if (!allowSmallShapes || !opaqueBackground || composeOverTarget || hasLayersOrText || linearAveraging ||
        pixelFormat == kRaster555 || !pixels || (surface && surface->gpuTarget()) || crowded()) {
        smallShapes.clear();
        return;
    }
    const int32_t columns = ((c.xmax - c.xmin) >> kCellShift) + 1, rows = ((c.ymax - c.ymin) >> kCellShift) + 1;
    const size_t cells = static_cast<size_t>(columns) * rows;
    cellFirst.assign(cells + 1, 0);
    cellTaken.assign(cells, 0);
    // Visits the cells a box (inside the clip) touches.
    auto eachCell = [&](const SRECT& b, auto&& visit) {
        int32_t cx0 = (b.xmin - c.xmin) >> kCellShift, cx1 = (b.xmax - 1 - c.xmin) >> kCellShift;
        int32_t cy0 = (b.ymin - c.ymin) >> kCellShift, cy1 = (b.ymax - 1 - c.ymin) >> kCellShift;
        for (int32_t cy = cy0; cy <= cy1; ++cy)
            for (int32_t cx = cx0; cx <= cx1; ++cx)
                if (!visit(static_cast<size_t>(cy) * columns + cx))
                    return;
    };
    for (const SRECT& b : layerBoxes)
        eachCell(b, [&](size_t cell) {
            cellTaken[cell] = 1;
            return true;
        });
    for (const SmallShape& shape : smallShapes)
        eachCell(shape.box, [&](size_t cell) {
            ++cellFirst[cell + 1];
            return true;
        });
    for (size_t i = 1; i <= cells; ++i)
        cellFirst[i] += cellFirst[i - 1];
    cellShapes.resize(static_cast<size_t>(cellFirst[cells]));
    // cellFirst[cell] is the cell's first slot; filing a shape moves it on,
    // so that afterwards it is the cell's end and the cell's shapes are
    // [cell ? next[cell - 1] : 0, next[cell]).
    std::vector<int32_t>& next = cellFirst;
    for (int32_t i = 0; i < static_cast<int32_t>(smallShapes.size()); ++i)
        eachCell(smallShapes[static_cast<size_t>(i)].box, [&](size_t cell) {
            cellShapes[static_cast<size_t>(next[cell]++)] = i;
            return true;
        });
    int32_t alone = 0, firstRow = INT32_MAX, endRow = INT32_MIN;
    for (int32_t i = 0; i < static_cast<int32_t>(smallShapes.size()); ++i) {
        SmallShape& shape = smallShapes[static_cast<size_t>(i)];
        const SRECT& b = shape.box;
        bool own = true;
        eachCell(b, [&](size_t cell) {
            if (cellTaken[cell]) {
                own = false;
                return false;
            }
            for (int32_t k = cell ? next[cell - 1] : 0; k < next[cell]; ++k) {
                int32_t j = cellShapes[static_cast<size_t>(k)];
                const SRECT& o = smallShapes[static_cast<size_t>(j)].box;
                if (j != i && o.xmin < b.xmax && b.xmin < o.xmax && o.ymin < b.ymax && b.ymin < o.ymax) {
                    own = false;
                    return false;
                }
            }
            return true;
        });
        if (!own)
            continue;
        shape.alone = 1;
        ++alone;
        for (RasterEdge* e = shape.edges; e; e = e->next) {
            e->direct = 1;
            firstRow = std::min(firstRow, e->y1);
            endRow = std::max(endRow, e->y1 + 1);
        }
    }
    if (alone == 0) {
        smallShapes.clear();
        return;
    }
    // The lone shapes' edges leave the buckets of their first rows.
    int32_t from = std::clamp(firstRow - clip.ymin, 0, rowCount - 1), to = std::clamp(endRow - clip.ymin, 0, rowCount);
    for (int32_t bucket = from; bucket < to; ++bucket)
        for (RasterEdge** link = &buckets[bucket]; *link;) {
            if ((*link)->direct)
                *link = (*link)->bucketNext;
            else
                link = &(*link)->bucketNext;
        }
}

void RasterContext::paintLoneShapes() {
    for (const SmallShape& shape : smallShapes)
        if (shape.alone)
            paintSmallShape(shape);
    smallShapes.clear();
}

void RasterContext::paintSmallShape(const SmallShape& shape) {
    const int32_t f = aaFactor, s = aaShift();
    const uint32_t samples = static_cast<uint32_t>(f * f);
    // Each edge set up on its first row as the scan activates it; lines
    // then take their column on each sub-row as the scan's step does (in a
    // record of their own, in the order of their first rows), curves by
    // the scan's own step.
    enum StepperKind : uint8_t { kColumn, kFixed, kFloat, kCurve };
    struct Stepper {
        int32_t top, end;
        int32_t pos, dx;  // kColumn: the column; kFixed: 16.16 position and slope
        float fx, fy, fdx;  // kFloat: the first point and the slope
        int8_t direction;
        uint8_t kind;
        uint8_t edge;  // its active edge (kCurve)
    };
    ActiveEdge edges[kSmallShapeEdges];
    Stepper steppers[kSmallShapeEdges];
    int32_t n = 0, top = INT32_MAX, bottom = INT32_MIN;
    for (const RasterEdge* e = shape.edges; e; e = e->next) {
        if (e->y2 <= e->y1)
            continue;
        ActiveEdge& a = edges[n];
        setUpActiveEdge(&a, this, e, e->y1);
        Stepper st{e->y1, a.yEnd, a.x, 0, 0.0f, 0.0f, 0.0f, a.direction, kColumn, static_cast<uint8_t>(n)};
        if (a.stepKind == kStepFixedLine) {
            st.kind = kFixed;
            st.pos = a.posX;
            st.dx = static_cast<int32_t>(a.dx);
        } else if (a.stepKind == kStepFloatLine) {
            st.kind = kFloat;
            st.fx = a.fposX;
            st.fy = a.fposY;
            st.fdx = a.fdx;
        } else if (a.stepKind != kStepVertical) {
            st.kind = kCurve;
        }
        steppers[n] = st;
        top = std::min(top, e->y1);
        bottom = std::max(bottom, e->y2);
        ++n;
    }
    if (n == 0)
        return;
    sortFew(steppers, n, [](const Stepper& st) { return st.top; });
    // A pixel of k covered samples is (fill * k + background * (f² - k)) >>
    // 2s in each lane, as the resolve sums samples: the lanes' products stay
    // below 2^16 (255 * 256 at most), so the four are summed in one word
    // and their low bytes taken after the shift (2s <= 8 keeps a lane's
    // bits out of the byte below it).
    const uint64_t inside = lanesOf(shape.fill->colour), outside = lanesOf(backgroundFill->colour);
    auto word = [&](uint32_t k) { return wordOfLanes(((inside * k + outside * (samples - k)) >> (2 * s)) & kLaneMask); };
    const uint32_t whole = word(samples);
    const int32_t left = shape.box.xmin, width = shape.box.xmax - shape.box.xmin;
    const int32_t x0 = left << s, x1 = shape.box.xmax << s;
    // The samples each pixel of the pixel row has so far: those of spans
    // ending inside it (partial), and the sub-rows that cover it wholly
    // (a difference row, summed as the row is written).
    int32_t partial[kSmallShapeSide + 1] = {}, wholeRows[kSmallShapeSide + 1] = {};
    auto addSpan = [&](int32_t a, int32_t b) {
        a = std::max(a, x0) - x0;
        b = std::min(b, x1) - x0;
        if (a >= b)
            return;
        int32_t first = a >> s, last = (b - 1) >> s;
        if (first == last) {
            partial[first] += b - a;
            return;
        }
        partial[first] += ((first + 1) << s) - a;
        partial[last] += b - (last << s);
        wholeRows[first + 1] += f;
        wholeRows[last] -= f;
    };
    auto writeRow = [&](int32_t row) {
        int32_t stored = bottomUp ? height - 1 - row : row;
        uint32_t* dst = reinterpret_cast<uint32_t*>(pixels + static_cast<intptr_t>(stored) * rowBytes) + columnOffset + left;
        bool fits = reinterpret_cast<const uint8_t*>(dst) >= pixels && reinterpret_cast<const uint8_t*>(dst + width) <= pixelEnd;
        int32_t run = 0;
        for (int32_t p = 0; p < width; ++p) {
            run += wholeRows[p];
            uint32_t k = static_cast<uint32_t>(partial[p] + run);
            partial[p] = wholeRows[p] = 0;
            if (k != 0 && fits)
                dst[p] = k == samples ? whole : word(k);
        }
        wholeRows[width] = 0;
    };
    struct Crossing {
        int32_t x;
        int8_t direction;
    };
    Crossing crossings[kSmallShapeEdges];
    const bool nonZero = shape.edges->rule == kRuleNonZero;
    int32_t row = top >> s;
    for (int32_t y = top; y < bottom; ++y) {
        if ((y >> s) != row) {
            writeRow(row);
            row = y >> s;
        }
        int32_t count = 0;
        for (int32_t i = 0; i < n; ++i) {
            Stepper& e = steppers[i];
            if (y < e.top)
                break;
            if (y >= e.end)
                continue;
            int32_t x;
            switch (e.kind) {
            case kColumn:
                x = e.pos;
                break;
            case kFixed:
                x = fixedRoundToInt(e.pos);
                e.pos = wrapAdd(e.pos, e.dx);
                break;
            case kFloat:
                x = rintToInt32(std::fma(e.fdx, static_cast<float>(y) - e.fy, e.fx));
                break;
            default:
                x = edges[e.edge].x;
                stepActiveEdge(&edges[e.edge], y);
                break;
            }
            crossings[count++] = {x, e.direction};
        }
        if (count == 2 && (!nonZero || crossings[0].direction != 0)) {
            // The rows close (rowsClose): two crossings that change the
            // winding bound one span.
            addSpan(std::min(crossings[0].x, crossings[1].x), std::max(crossings[0].x, crossings[1].x));
            continue;
        }
        // In column order (stable), then the spans where the fill is inside.
        sortFew(crossings, count, [](const Crossing& c) { return c.x; });
        uint8_t winding = 0;
        int32_t from = 0;
        for (int32_t k = 0; k < count; ++k) {
            bool was = winding != 0;
            winding = nonZero ? static_cast<uint8_t>(winding + crossings[k].direction) : winding ^ 1;
            if (!was && winding != 0)
                from = crossings[k].x;
            else if (was && winding == 0)
                addSpan(from, crossings[k].x);
        }
    }
    writeRow(row);
    ++smallShapesPainted;
}

}  // namespace tuvo
