// The active edge list: edges enter it when the scan reaches their top row,
// stay sorted by the column where they cross the current row, step from row
// to row (lines by a constant slope, curves by forward differences) and
// leave it at their bottom row.
#include <cmath>

#include "player/base/geom/FixedPoint.h"
#include "player/base/geom/SCURVE.h"
#include "player/render/raster/ActiveEdgeStep.h"
#include "player/render/raster/ActiveEdges.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPools.h"
#include "player/render/raster/RasterScan.h"
#include "player/render/raster/RasterTables.h"

namespace tuvo {

void setUpActiveEdge(ActiveEdge* a, const RasterContext* context, const RasterEdge* edge, int32_t r) {
    bool unsupersampled = context->aaFactor == 1;
    a->yEnd = edge->y2;
    a->direction = edge->direction;
    a->rule = edge->rule;
    a->next = a->prev = nullptr;
    int32_t x1 = edge->x1, y1 = edge->y1, x2 = edge->x2, y2 = edge->y2;
    int32_t cx = edge->cx, cy = edge->cy;
    if (edge->flat) {
        if (!context->floatEdges) {
            int64_t dx = static_cast<int64_t>(x2 - x1) * 65536;
            int64_t slope64 = y2 != y1 ? dx / (y2 - y1) : dx;
            int32_t slope = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(slope64)));
            int32_t pos = static_cast<int32_t>(static_cast<uint32_t>(x1) << 16);
            if (r != y1)
                pos = wrapAdd(pos, wrapMul(slope, r - y1));
            a->stepKind = slope == 0 ? kStepVertical : kStepFixedLine;
            a->dx = slope;
            a->posX = pos;
            a->x = fixedRoundToInt(pos);
        } else {
            float slope = y2 != y1 ? static_cast<float>(x2 - x1) / static_cast<float>(y2 - y1)
                                   : static_cast<float>(x2 - x1);
            a->stepKind = slope == 0.0f ? kStepVertical : kStepFloatLine;
            a->fdx = slope;
            a->fposX = static_cast<float>(x1);
            a->fposY = static_cast<float>(y1);
            a->x = rintToInt32(std::fma(slope, static_cast<float>(r - y1), static_cast<float>(x1)));
        }
        if (a->stepKind == kStepVertical)
            a->x = x1;
        return;
    }
    int32_t n = 2 * (y2 - y1);
    if (n < 1)
        n = 1;
    a->stepsLeft = n;
    if (!context->floatEdges) {
        a->stepKind = unsupersampled ? kStepFixedCurveChord : kStepFixedCurve;
        int64_t e = n <= 512 ? reciprocal24Table[n] : (int64_t(1) << 24) / n;
        a->dx = 2 * e * (static_cast<int64_t>(cx) - x1);
        a->dy = 2 * e * (static_cast<int64_t>(cy) - y1);
        int64_t k = ((e * e + 0x800000) >> 23) & ~int64_t(1);
        a->ddx = k * (static_cast<int64_t>(x1) - 2 * static_cast<int64_t>(cx) + x2);
        a->ddy = k * (static_cast<int64_t>(y1) - 2 * static_cast<int64_t>(cy) + y2);
        a->posX = static_cast<int32_t>(static_cast<uint32_t>(x1) << 16);
        a->posY = static_cast<int32_t>(static_cast<uint32_t>(y1) << 16);
    } else {
        a->stepKind = unsupersampled ? kStepFloatCurveChord : kStepFloatCurve;
        float e = n <= 512 ? reciprocalFloatTable[n] : 1.0f / static_cast<float>(n);
        a->fdx = e * 2.0f * static_cast<float>(cx - x1);
        a->fdy = e * 2.0f * static_cast<float>(cy - y1);
        a->fddx = e * e * 2.0f * static_cast<float>(x1 - 2 * cx + x2);
        a->fddy = e * e * 2.0f * static_cast<float>(y1 - 2 * cy + y2);
        a->fposX = static_cast<float>(x1);
        a->fposY = static_cast<float>(y1);
    }
    a->x = x1;
    // Row by row, exactly as a scan from the top steps it, so that a band
    // starting inside the curve joins the band above without a seam.
    for (int32_t row = y1 + 1; row <= r; ++row)
        advanceCurveTo(a, row);
}

uint8_t classifyEdge(const RasterContext* context, const RasterEdge* e, int32_t mask) {
    bool aligned = e->flat && e->x1 == e->x2 && (e->x2 & mask) == 0 &&
                   (e->y1 < context->clip.ymin || (e->y1 & mask) == 0) &&
                   (e->y2 >= context->clip.ymax || (e->y2 & mask) == 0);
    if (!aligned)
        return kEdgeGeneral;
    return e->fill->kind == kFillClip ? kEdgeAlignedClip : kEdgeAligned;
}

namespace {

// Sorts a chain of new edges linked through `next` by column, stable (equal
// columns keep their order): a merge sort of the links, which needs no
// memory of its own however many edges a row brings.
ActiveEdge* sortChain(ActiveEdge* head, int32_t count) {
    if (count <= 1) {
        if (head)
            head->next = nullptr;
        return head;
    }
    int32_t half = count / 2;
    ActiveEdge* last = head;
    for (int32_t i = 1; i < half; ++i)
        last = last->next;
    ActiveEdge* second = last->next;
    last->next = nullptr;
    ActiveEdge* a = sortChain(head, half);
    ActiveEdge* b = sortChain(second, count - half);
    ActiveEdge* out = nullptr;
    ActiveEdge** tail = &out;
    while (a && b) {
        ActiveEdge** from = b->x < a->x ? &b : &a;
        *tail = *from;
        tail = &(*from)->next;
        *from = (*from)->next;
    }
    *tail = a ? a : b;
    return out;
}

// Merges a chain sorted by column into the active list in one walk: each
// edge goes after every listed edge of a smaller or equal column, so equal
// columns keep their activation order, and the walk resumes where the
// previous edge went in.
void mergeActive(ActiveEdge** list, ActiveEdge* chain) {
    ActiveEdge* prev = nullptr;
    ActiveEdge* cur = *list;
    for (ActiveEdge* a = chain; a;) {
        ActiveEdge* following = a->next;
        while (cur && cur->x <= a->x) {
            prev = cur;
            cur = cur->next;
        }
        a->prev = prev;
        a->next = cur;
        if (cur)
            cur->prev = a;
        if (prev)
            prev->next = a;
        else
            *list = a;
        prev = a;
        a = following;
    }
}

}  // namespace

ActiveEdge* RasterContext::makeActiveEdge(RasterEdge* e, int32_t activationRow, bool* poolEmpty) {
    *poolEmpty = false;
    if (e->y2 <= activationRow || !e->fill || !e->fill->owner)
        return nullptr;
    RasterFill* fill = e->fill->cloneForThread(this);
    RasterFill* fill2 = e->fill2 ? e->fill2->cloneForThread(this) : nullptr;
    if (!fill)
        return nullptr;
    ActiveEdge* a = freeEdges;
    if (a) {
        freeEdges = a->next;
    } else if (!(a = static_cast<ActiveEdge*>(edgePool->take()))) {
        *poolEmpty = true;
        return nullptr;
    }
    setUpActiveEdge(a, this, e, activationRow);
    a->fill = fill;
    a->fill2 = fill2;
    a->edgeClass = classifyEdge(this, e, aaFactor - 1);
    ++activeByClass[a->edgeClass];
    return a;
}

namespace {

// Adds an edge to a batch kept sorted by column (stable).
void addToBatch(ActiveEdge** batch, int32_t& n, ActiveEdge* a) {
    int32_t i = n++;
    for (; i > 0 && batch[i - 1]->x > a->x; --i)
        batch[i] = batch[i - 1];
    batch[i] = a;
}

}  // namespace

bool RasterContext::collectActivation(int32_t bucketRow, int32_t activationRow, ActiveEdge** out, int32_t capacity,
                                      int32_t* count) {
    *count = 0;
    int32_t bucket = bucketRow - clip.ymin;
    if (!buckets || bucket < 0 || bucket >= rowCount)
        return true;
    int32_t wanted = 0;
    for (RasterEdge* e = buckets[bucket]; e; e = e->bucketNext)
        if (e->y2 > activationRow && e->fill && e->fill->owner)
            ++wanted;
    if (wanted > capacity)
        return false;
    int32_t n = 0;
    bool poolEmpty = false;
    for (RasterEdge* e = buckets[bucket]; e && !poolEmpty; e = e->bucketNext)
        if (ActiveEdge* a = makeActiveEdge(e, activationRow, &poolEmpty))
            addToBatch(out, n, a);
    *count = n;
    return true;
}

void RasterContext::activateRow(int32_t activationRow) {
    if (preActivatedRow == currentRow) {
        preActivatedRow = INT32_MIN;
        return;
    }
    int32_t bucket = currentRow - clip.ymin;
    if (!buckets || bucket < 0 || bucket >= rowCount)
        return;
    // The row's new edges, in bucket order, then sorted as a whole and
    // merged in one walk: a row that brings n edges into a list of m costs
    // n log n + m, however large n is.
    ActiveEdge* chain = nullptr;
    ActiveEdge** tail = &chain;
    int32_t n = 0;
    bool poolEmpty = false;
    for (RasterEdge* e = buckets[bucket]; e && !poolEmpty; e = e->bucketNext) {
        ActiveEdge* a = makeActiveEdge(e, activationRow, &poolEmpty);
        if (!a)
            continue;
        *tail = a;
        tail = &a->next;
        ++n;
    }
    mergeActive(&activeEdges, sortChain(chain, n));
}

void RasterContext::sortActiveEdges() {
    if (!edgesUnsorted)
        return;
    edgesUnsorted = 0;
    if (!activeEdges)
        return;
    ActiveEdge* e = activeEdges->next;
    while (e) {
        ActiveEdge* next = e->next;
        if (e->prev->x > e->x)
            moveEdgeBack(activeEdges, e);
        e = next;
    }
}

void RasterContext::removeEdge(ActiveEdge* e) {
    --activeByClass[e->edgeClass];
    if (e->prev)
        e->prev->next = e->next;
    else
        activeEdges = e->next;
    if (e->next)
        e->next->prev = e->prev;
    e->prev = nullptr;
    e->next = freeEdges;
    freeEdges = e;
}

bool hitTestEdges(const RasterEdge* edges, RasterFill* fills, SPOINT point) {
    bool crossed = false;
    for (const RasterEdge* e = edges; e; e = e->next) {
        if (!(e->y1 <= point.y && point.y < e->y2))
            continue;
        SCURVE c = {e->x1, e->y1, e->cx, e->cy, e->x2, e->y2, e->flat};
        int32_t n = c.crossings(point, 0);
        for (int32_t k = 0; k < n; ++k) {
            crossed = true;
            switch (e->rule) {
            case kRuleNonZero:
                e->fill->inside = static_cast<uint8_t>(e->fill->inside + e->direction);
                break;
            case kRuleEvenOdd:
                e->fill->inside ^= 1;
                break;
            default:
                e->fill->inside ^= 1;
                if (e->fill2)
                    e->fill2->inside ^= 1;
                break;
            }
        }
    }
    if (!crossed)
        return false;
    bool inside = false;
    for (RasterFill* f = fills; f; f = f->nextFill) {
        if (f->inside)
            inside = true;
        f->inside = 0;
    }
    return inside;
}

void sortKeyedPointers(KeyedPointer* records, int32_t first, int32_t last) {
    while (first < last) {
        int32_t pivot = records[first + (last - first) / 2].key;
        int32_t i = first, j = last;
        while (i <= j) {
            while (records[i].key < pivot)
                ++i;
            while (records[j].key > pivot)
                --j;
            if (i <= j) {
                KeyedPointer t = records[i];
                records[i] = records[j];
                records[j] = t;
                ++i;
                --j;
            }
        }
        // Recurse into the smaller part, loop over the larger.
        if (j - first < last - i) {
            sortKeyedPointers(records, first, j);
            first = i;
        } else {
            sortKeyedPointers(records, i, last);
            last = j;
        }
    }
}

}  // namespace tuvo
