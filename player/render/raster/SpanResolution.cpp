// One scan of a (sub-)row: the active edges are walked from left to right,
// each crossing changes which fills are inside by the edge's rule, and a
// stack of the fills that are inside, ordered by depth, tells at every
// column which fills can be seen. Whenever the visible set may change the
// span since the previous change is emitted: at factor 1 written to the
// target at once; at higher factors the sub-row's visible fills are appended
// to the coverage runs that the resolve turns into pixels.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/ActiveEdgeStep.h"
#include "player/render/raster/CoverageResolve.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterLayerStack.h"
#include "player/render/raster/RasterPools.h"
#include "player/render/raster/RasterScan.h"

namespace tuvo {

namespace {

// An opaque fill that no clip guards and no layer composes hides every fill
// under it.
inline bool hidesBelow(const RasterFill* f) { return f->blend == kFillOpaque && f->clipChain == kNoClipChain && !f->layers; }

inline bool isTranslucent(const RasterFill* f) { return f->blend != kFillOpaque; }

// A guarded fill shows only where every clip fill of its chain is inside; a
// guarded clip fill never shows.
bool isVisible(const RasterFill* f) {
    if (f->clipChain == kNoClipChain)
        return true;
    if (f->kind == kFillClip)
        return false;
    for (uintptr_t c = f->clipChain; c > kEmptyClipChain;) {
        const auto* clipFill = reinterpret_cast<const RasterFill*>(c);
        if (!clipFill->inside)
            return false;
        c = clipFill->clipChain;
    }
    return true;
}

// The visible fills of the stack, top first, up to and including the first
// fill that is not translucent; beyond the limit the lowest ones replace
// the last.
int32_t collectVisible(RasterFill* top, RasterFill** out, int32_t limit) {
    int32_t n = 0;
    for (RasterFill* f = top; f; f = f->stackBelow) {
        if (!isVisible(f))
            continue;
        if (n < limit)
            out[n++] = f;
        else
            out[limit - 1] = f;
        if (!isTranslucent(f))
            break;
    }
    return n;
}

}  // namespace

void RasterContext::beginPixelRow(int32_t row) {
    pixelRow = row;
    if (!pixels) {
        rowPixels = nullptr;
        return;
    }
    int32_t r = bottomUp ? height - 1 - row : row;
    rowPixels = pixels + static_cast<intptr_t>(r) * rowBytes;
    if (surface && surface->gpuTarget()) {
        int32_t first, end;
        surface->gpuColumnRange(&first, &end);
        if (end > first)
            std::memset(rowPixels + static_cast<intptr_t>(first) * 4, 0, static_cast<size_t>(end - first) * 4);
    }
}

void RasterContext::emptyFillStack() {
    RasterFill* f = activeFillsHead;
    while (f) {
        RasterFill* below = f->stackBelow;
        f->inside = 0;
        f->stackAbove = f->stackBelow = nullptr;
        f = below;
    }
    activeFillsHead = activeFillsTail = nullptr;
}

void RasterContext::emitSpanFrom(int32_t x) {
    int32_t x0 = lastSpanEnd;
    lastSpanEnd = x;
    if (spansLeftward) {
        if (activeFillsHead && x < x0)
            addSpanSamples(x, x0);
        return;
    }
    if (!activeFillsHead || x <= x0)
        return;
    if (aaFactor != 1) {
        if (summingSamples)
            addSpanSamples(x0, x);
        else
            recordSpan(x0, x);
        return;
    }
    // Factor 1, or the aligned fast path at pixel resolution.
    x0 >>= alignedShift;
    int32_t x1 = x >> alignedShift;
    x0 = std::max(x0, pixelClip.xmin);
    x1 = std::min(x1, pixelClip.xmax);
    if (x1 <= x0)
        return;
    RasterFill* visible[256];
    int32_t limit = alignedShift ? maxSpanFills : 255;
    int32_t n = collectVisible(activeFillsHead, visible, limit);
    if (n == 0)
        return;
    if (recordingSpans) {
        repeatedSpans.push_back({x0, x1, static_cast<int32_t>(repeatedFills.size()), n});
        repeatedFills.insert(repeatedFills.end(), visible, visible + n);
    }
    if (!isTranslucent(visible[0])) {
        visible[0]->directWrite(visible[0], x0, x1, AlphaWrite::Opaque);
        return;
    }
    compositeSpan(x0, x1, visible, n);
}

void RasterContext::removeFill(RasterFill* f, int32_t x) {
    bool hidden = false;
    for (RasterFill* p = f->stackAbove; p; p = p->stackAbove)
        if (hidesBelow(p)) {
            hidden = true;
            break;
        }
    if (!hidden)
        emitSpan(x);
    RasterFill* above = f->stackAbove;
    RasterFill* below = f->stackBelow;
    if (above)
        above->stackBelow = below;
    else
        activeFillsHead = below;
    if (below)
        below->stackAbove = above;
    else
        activeFillsTail = above;
    f->stackAbove = f->stackBelow = nullptr;
}

void RasterContext::insertFill(RasterFill* f, int32_t x) {
    uint64_t key = f->depthKey;
    RasterFill* tail = activeFillsTail;
    if (tail && key <= tail->depthKey) {
        bool hidden = false;
        for (RasterFill* p = activeFillsHead; p; p = p->stackBelow)
            if (hidesBelow(p)) {
                hidden = true;
                break;
            }
        if (!hidden)
            emitSpan(x);
        f->stackAbove = tail;
        f->stackBelow = nullptr;
        tail->stackBelow = f;
        activeFillsTail = f;
        f->stackHint = tail;
        f->stackHintPaint = paintSerial;
        return;
    }
    // Walk down from the top past the fills with a larger key; one of them
    // that hides what lies under it keeps the span from changing.
    bool hidden = false;
    RasterFill* p = activeFillsHead;
    while (p && p->depthKey > key) {
        if (hidesBelow(p)) {
            hidden = true;
            break;
        }
        p = p->stackBelow;
    }
    if (hidden) {
        // Resume the search at the hint when it lies below the fill found.
        RasterFill* hint = f->stackHintPaint == paintSerial ? f->stackHint : nullptr;
        bool hintInStack = hint && (hint->stackAbove || hint->stackBelow || activeFillsHead == hint);
        if (hintInStack && hint->depthKey > key && hint->depthKey < p->depthKey)
            p = hint;
        while (p && p->depthKey > key)
            p = p->stackBelow;
    }
    if (!hidden)
        emitSpan(x);
    // f goes above p (the first fill whose key is not larger), or to the
    // bottom.
    RasterFill* above = p ? p->stackAbove : activeFillsTail;
    f->stackAbove = above;
    f->stackBelow = p;
    if (above)
        above->stackBelow = f;
    else
        activeFillsHead = f;
    if (p)
        p->stackAbove = f;
    else
        activeFillsTail = f;
    f->stackHint = above;
    f->stackHintPaint = paintSerial;
}

inline void RasterContext::toggleFill(RasterFill* f, int32_t x) {
    if (f->inside) {
        removeFill(f, x);
        f->inside = 0;
    } else {
        insertFill(f, x);
        f->inside = 1;
    }
}

inline void RasterContext::crossEdge(ActiveEdge* e, int32_t x) {
    switch (e->rule) {
    case kRuleEvenOdd:
        toggleFill(e->fill, x);
        break;
    case kRuleNonZero: {
        RasterFill* f = e->fill;
        if (f->inside) {
            // The span up to x is emitted while the fill still counts as
            // inside: a clip fill guards the fills above it by it.
            uint8_t count = static_cast<uint8_t>(f->inside + e->direction);
            if (count == 0)
                removeFill(f, x);
            f->inside = count;
        } else {
            insertFill(f, x);
            f->inside = static_cast<uint8_t>(e->direction);
        }
        break;
    }
    default:
        toggleFill(e->fill, x);
        if (e->fill2)
            toggleFill(e->fill2, x);
        break;
    }
}

void RasterContext::scanRow() {
    if (aaFactor == 1) {
        beginPixelRow(currentRow);
    } else {
        if (!runList) {
            auto* run = static_cast<CoverageRun*>(runPool->take());
            if (run) {
                std::memset(run, 0, sizeof(CoverageRun));
                run->subRows = std::min(aaFactor, CoverageRun::kMaxSubRows);
                run->xStart = clip.xmin;
                run->xEnd = clip.xmax;
            }
            runList = run;
        }
        runCursor = runList;
    }
    emptyFillStack();
    lastSpanEnd = clip.xmin;
    int32_t row = currentRow;
    // The edges behind the walk are stepped to the next row already: each
    // edge just stepped moves back past those with a larger column, so the
    // list leaves the scan in the next row's order (an insertion sort as
    // the walk goes, stable for equal columns).
    // The next row's new edges join the list behind the walk, each once
    // the walked part holds an edge of a larger column (it goes after those
    // of its own column); what is left goes to the end.
    constexpr int32_t kNewEdges = 64;
    ActiveEdge* fresh[kNewEdges];
    int32_t freshCount = 0, freshNext = 0;
    if (row + 1 < scanEndRow && preActivatedRow != row + 1 &&
        collectActivation(row + 1, row + 1, fresh, kNewEdges, &freshCount))
        preActivatedRow = row + 1;
    ActiveEdge* walked = nullptr;  // the last edge of the walked part
    for (ActiveEdge* e = activeEdges; e;) {
        ActiveEdge* next = e->next;
        // The fills of a scene of many shapes are spread over more memory
        // than the first-level cache holds: the next edge's fills are asked
        // for while this one is handled.
        if (next) {
            __builtin_prefetch(next->fill);
            __builtin_prefetch(next->fill2);
        }
        crossEdge(e, e->x);
        ActiveEdge* before = e->prev;
        if (!stepActiveEdge(e, row)) {
            removeEdge(e);
            walked = before;
        } else if (before && before->x > e->x) {
            moveEdgeBack(activeEdges, e);
            walked = before;
        } else {
            walked = e;
        }
        while (freshNext < freshCount && walked && fresh[freshNext]->x < walked->x) {
            ActiveEdge* a = fresh[freshNext++];
            ActiveEdge* q = walked;
            while (q->prev && q->prev->x > a->x)
                q = q->prev;
            // a goes just before q.
            a->next = q;
            a->prev = q->prev;
            if (q->prev)
                q->prev->next = a;
            else
                activeEdges = a;
            q->prev = a;
        }
        e = next;
    }
    for (; freshNext < freshCount; ++freshNext) {
        ActiveEdge* a = fresh[freshNext];
        a->prev = walked;
        a->next = nullptr;
        if (walked)
            walked->next = a;
        else
            activeEdges = a;
        walked = a;
    }
    edgesUnsorted = 0;
    emptyFillStack();
}

void RasterContext::scanAligned(int32_t paint, int32_t endRow) {
    if (paint)
        beginPixelRow(currentRow >> alignedShift);
    emptyFillStack();
    lastSpanEnd = clip.xmin;
    for (ActiveEdge* e = activeEdges; e;) {
        ActiveEdge* next = e->next;
        if (paint)
            crossEdge(e, e->x);
        if (e->yEnd <= endRow)
            removeEdge(e);
        e = next;
    }
    emptyFillStack();
}

void RasterContext::repeatAlignedRow() {
    beginPixelRow(currentRow >> alignedShift);
    for (const RepeatedSpan& span : repeatedSpans) {
        RasterFill* const* visible = repeatedFills.data() + span.first;
        if (!isTranslucent(visible[0]))
            visible[0]->directWrite(visible[0], span.x0, span.x1, AlphaWrite::Opaque);
        else
            compositeSpan(span.x0, span.x1, visible, span.count);
    }
}

CoverageRun* RasterContext::splitRun(CoverageRun* run, int32_t x) {
    auto* copy = static_cast<CoverageRun*>(runPool->take());
    if (!copy)
        return nullptr;
    if (run->hasTranslucent)
        std::memcpy(copy, run, static_cast<size_t>(runPool->entrySize()));
    else
        std::memcpy(copy, run, run->headBytes());
    copy->xStart = x;
    run->xEnd = x;
    copy->next = run->next;
    run->next = copy;
    return copy;
}

namespace {

// Appends a sub-row that sees one opaque fill to a run: what appendToRun's
// loop does with it.
inline void appendOpaqueToRun(CoverageRun* run, RasterFill* top) {
    int32_t j = run->subRowCount;
    if (j >= run->subRows)
        return;
    run->top(j) = top;
    if (run->hasTranslucent)
        run->subRow(j)[0] = top;
    if (j > 0 && (run->fillCount[0] != 1 || run->top(0) != top))
        run->differs = 1;
    if (top->kind != kFillSolid)
        run->hasNonSolid = 1;
    run->fillCount[j] = 1;
    ++run->subRowCount;
}

// Appends one sub-row's visible fills (top first) to a run.
void appendToRun(CoverageRun* run, RasterFill* const* visible, int32_t count, int32_t limit) {
    int32_t j = run->subRowCount;
    if (count == 0 || j >= run->subRows)
        return;
    RasterFill** slots = run->subRow(j);
    RasterFill** first = run->subRow(0);
    RasterFill* top = visible[0];
    if (count == 1 && !isTranslucent(top)) {
        appendOpaqueToRun(run, top);
        return;
    }
    // The sub-rows before, opaque, kept their fill in top alone: the slots
    // take it too, as they hold the whole lists from here on.
    if (!run->hasTranslucent) {
        for (int32_t i = 0; i < j; ++i)
            run->subRow(i)[0] = run->top(i);
    }
    run->top(j) = top;
    int32_t e = 0;
    for (int32_t k = 0; k < count; ++k) {
        RasterFill* f = visible[k];
        int32_t slot = e < limit ? e : limit - 1;
        slots[slot] = f;
        if (j > 0 && first[slot] != f)
            run->differs = 1;
        if (f->kind != kFillSolid)
            run->hasNonSolid = 1;
        if (e < limit)
            ++e;
        if (!isTranslucent(f))
            break;
        if (f->kind == kFillGlyphsSubpixel)
            run->needsBackground = 1;
        if (f->layers) {
            run->needsBackground = 1;
            run->hasNonSolid = 1;
        }
        run->hasTranslucent = 1;
    }
    run->fillCount[j] = static_cast<uint8_t>(e);
    ++run->subRowCount;
    if (e != run->fillCount[0])
        run->differs = 1;
}

}  // namespace

void RasterContext::recordSpan(int32_t x0, int32_t x1) {
    CoverageRun* run = runCursor;
    while (run && run->xEnd <= x0)
        run = run->next;
    if (!run || run->xStart >= x1) {
        runCursor = run;
        return;
    }
    RasterFill* visible[CoverageRun::kSlotsPerSubRow];
    int32_t count = collectVisible(activeFillsHead, visible, maxSpanFills);
    if (run->xStart < x0) {
        run = splitRun(run, x0);
        if (!run) {
            runCursor = nullptr;
            return;
        }
    }
    // A span of small shapes on a background crosses many runs that the
    // sub-rows before split; one opaque fill, the common case, is appended
    // to each without the general loop.
    const bool opaqueOne = count == 1 && !isTranslucent(visible[0]);
    auto append = [&](CoverageRun* r) {
        if (opaqueOne)
            appendOpaqueToRun(r, visible[0]);
        else
            appendToRun(r, visible, count, maxSpanFills);
    };
    while (run && run->xStart < x1) {
        if (run->xEnd > x1) {
            CoverageRun* right = splitRun(run, x1);
            append(run);
            runCursor = right;
            return;
        }
        append(run);
        run = run->next;
    }
    runCursor = run;
}

void RasterContext::compositeSpan(int32_t x0, int32_t x1, RasterFill* const* fills, int32_t count) {
    if (count <= 0)
        return;
    RasterFill* bottom = fills[count - 1];
    for (int32_t from = x0; from < x1; from += kSpanChunk) {
        int32_t to = std::min(x1, from + kSpanChunk);
        int32_t n = to - from;
        SpanPixel buffer[kSpanChunk];
        int32_t next;  // the lowest fill still to apply
        if (isTranslucent(bottom) || bottom->layers) {
            if (bottom->kind == kFillErase)
                std::memset(buffer, 0, sizeof(SpanPixel) * static_cast<size_t>(n));
            else
                readSpan(this, from, to, buffer);
            next = count - 1;
        } else if (bottom->kind == kFillSolid) {
            uint64_t c = lanesOf(bottom->colour);
            next = count - 2;
            while (next >= 0 && fills[next]->kind == kFillSolid && isTranslucent(fills[next]) && !fills[next]->layers) {
                c = overLanes(lanesOf(fills[next]->colour), c);
                --next;
            }
            fillSpan(buffer, n, pixelOfLanes(c));
        } else {
            if (bottom->kind == kFillGlyphsSubpixel)
                readSpan(this, from, to, buffer);
            else
                std::memset(buffer, 0, sizeof(SpanPixel) * static_cast<size_t>(n));
            next = count - 1;
        }
        while (next >= 0) {
            RasterFill* f = fills[next];
            if (f->layers) {
                next = composeLayersOverSpan(this, fills, next + 1, from, to, buffer, -1) - 1;
                continue;
            }
            f->spanSource(f, from, to, buffer);
            --next;
        }
        writeSpan(this, from, to, buffer, AlphaWrite::Keep);
    }
}

// --- A pixel row scanned once for all its sub-rows. ---
//
// When every edge of a pixel row is a line that crosses all of its
// sub-rows, the pixels each edge crosses (from its least to its greatest
// column over the sub-rows) group into stretches: an edge whose pixels are
// its own, or edges whose pixels overlap. The fills inside never change
// between two stretches, and on a lone edge's pixels each sub-row sees the
// fills before the edge left of its crossing and those after it right of
// it. The whole pixels between are painted at pixel resolution as the
// resolve paints a run that every sub-row covers alike, and each of a lone
// edge's pixels gets what the resolve makes of the runs that f scans would
// record there, from the count of samples on either side. A stretch of
// edges sharing pixels is scanned sub-row by sub-row over its own pixels
// alone. The same pixels at the cost of one walk of the edges and of the
// few sub-row scans where shapes meet.

namespace {

std::atomic<bool> rowAtOnce{true};

bool sameFills(RasterFill* const* a, int32_t na, RasterFill* const* b, int32_t nb) {
    if (na != nb)
        return false;
    for (int32_t i = 0; i < na; ++i)
        if (a[i] != b[i])
            return false;
    return true;
}

// Where a line edge crosses sub-rows row .. row + f - 1, as the steps of
// the scan find it, and the least and greatest of those columns; false for
// curves.
bool lineCrossings(const ActiveEdge* e, int32_t row, int32_t f, int32_t* x, int32_t* lo, int32_t* hi) {
    x[0] = e->x;
    switch (e->stepKind) {
    case kStepVertical:
        for (int32_t j = 1; j < f; ++j)
            x[j] = e->x;
        break;
    case kStepFixedLine:
        for (int32_t j = 1; j < f; ++j)
            x[j] = fixedRoundToInt(wrapAdd(e->posX, wrapMul(static_cast<int32_t>(e->dx), j)));
        break;
    case kStepFloatLine:
        for (int32_t j = 1; j < f; ++j)
            x[j] = rintToInt32(std::fma(e->fdx, static_cast<float>(row + j) - e->fposY, e->fposX));
        break;
    default:
        return false;
    }
    *lo = *hi = x[0];
    for (int32_t j = 1; j < f; ++j) {
        *lo = std::min(*lo, x[j]);
        *hi = std::max(*hi, x[j]);
    }
    return true;
}

// The visible fills on one side of an edge and their colour at a pixel as
// the resolve takes it in a run with or without translucent fills.
struct EdgeSide {
    RasterFill* const* fills;
    int32_t count;
    bool translucent;  // its top fill lets what is below show

    SpanPixel colour(RasterContext* context, int32_t x, int32_t key, bool runTranslucent) const {
        return runTranslucent ? composedColour(context, fills, count, x, key, false) : topColour(fills[0], x, key);
    }
};

// A side that is one opaque solid fill shows its colour at every sample.
bool isOpaqueSolid(RasterFill* const* fills, int32_t count) {
    return count == 1 && !isTranslucent(fills[0]) && fills[0]->kind == kFillSolid && fills[0]->colour.alpha == 255;
}

// The stretch's edges in sub-row j's column order, sorted by insertion
// from the previous sub-row's (stable for equal columns); sub-row 0 starts
// from the edges' own order.
void sortForSubRow(int32_t* order, const int32_t* x, int32_t n, int32_t f, int32_t j) {
    if (j == 0)
        for (int32_t i = 0; i < n; ++i)
            order[i] = i;
    for (int32_t i = 1; i < n; ++i) {
        int32_t e = order[i], k = i;
        while (k > 0 && x[order[k - 1] * f + j] > x[e * f + j]) {
            order[k] = order[k - 1];
            --k;
        }
        order[k] = e;
    }
}

}  // namespace

bool useRowAtOnceScan(bool use) { return rowAtOnce.exchange(use, std::memory_order_relaxed); }

void RasterContext::paintInteriorSpan(int32_t x0, int32_t x1, RasterFill* const* fills, int32_t count) {
    x0 = std::max(x0, pixelClip.xmin);
    x1 = std::min(x1, pixelClip.xmax);
    if (count == 0 || x1 <= x0)
        return;
    if (!isTranslucent(fills[0]))
        fills[0]->directWrite(fills[0], x0, x1, AlphaWrite::Opaque);
    else
        compositeSpan(x0, x1, fills, count);
}

void RasterContext::resolveEdgePixels(const int32_t* x, int32_t lo, int32_t hi, RasterFill* const* left,
                                      int32_t leftCount, RasterFill* const* right, int32_t rightCount) {
    const int32_t f = aaFactor, s = aaShift(), m = f - 1;
    const EdgeSide sideL{left, leftCount, leftCount > 0 && isTranslucent(left[0])};
    const EdgeSide sideR{right, rightCount, rightCount > 0 && isTranslucent(right[0])};
    // The runs of f scans here: left of lo every sub-row sees the left
    // side, from hi on the right side, between both (mixed runs). A run
    // counts as translucent when a sub-row it records is.
    const bool mixedTranslucent = sideL.translucent || sideR.translucent;
    int32_t first = std::max(lo >> s, pixelClip.xmin), end = std::min((hi + m) >> s, pixelClip.xmax);
    if (isOpaqueSolid(left, leftCount) && isOpaqueSolid(right, rightCount)) {
        // A shape's edge over another opaque colour, the common case: each
        // pixel is the two colours weighted by their samples, as the loop
        // below makes it without looking up colours pixel by pixel. Both
        // colours are opaque, so the pixel is too, and writing its word is
        // what writePixel and the span writer do with it. A lane's two
        // products sum to at most 255 * f², below 2^16: the four lanes are
        // weighed in one word, and the shift leaves each lane's byte clean
        // under the mask.
        const uint64_t lanesL = lanesOf(left[0]->colour), lanesR = lanesOf(right[0]->colour);
        const uint32_t samples = static_cast<uint32_t>(f * f);
        for (int32_t p = first; p < end; ++p) {
            const int32_t p0 = p << s;
            uint32_t samplesL = 0;
            for (int32_t j = 0; j < f; ++j)
                samplesL += static_cast<uint32_t>(std::clamp(x[j] - p0, 0, f));
            writeOpaqueWord(p,
                            wordOfLanes(((lanesL * samplesL + lanesR * (samples - samplesL)) >> (2 * s)) & kLaneMask));
        }
        return;
    }
    for (int32_t p = first; p < end; ++p) {
        int32_t p0 = p << s, p1 = p0 + f;
        int32_t samplesL = 0;  // the left side's samples of the pixel
        int32_t leftRows = 0;  // sub-rows wholly left of their crossing
        bool crossedInside = false;
        for (int32_t j = 0; j < f; ++j) {
            samplesL += std::clamp(x[j] - p0, 0, f);
            leftRows += x[j] >= p1;
            crossedInside |= x[j] > p0 && x[j] < p1;
        }
        int32_t samplesR = f * f - samplesL;
        int32_t pureL = f * std::clamp(lo - p0, 0, f), pureR = f * std::clamp(p1 - hi, 0, f);
        int32_t key = pixelColourKey(pixelRow, p);
        LaneSum sum = LaneSum::zero();
        bool recorded = false;
        auto take = [&](const EdgeSide& side, int32_t pure, int32_t samples) {
            if (side.count == 0 || samples == 0)
                return;
            recorded = true;
            if (pure > 0)
                sum.add(side.colour(this, p, key, side.translucent), static_cast<uint32_t>(pure));
            if (samples > pure)
                sum.add(side.colour(this, p, key, mixedTranslucent), static_cast<uint32_t>(samples - pure));
        };
        take(sideL, pureL, samplesL);
        take(sideR, pureR, samplesR);
        if (!recorded)
            continue;
        SpanPixel colour = sum.shifted(2 * s);
        if (crossedInside) {
            // Pieces of several runs, summed by their samples.
            if (sum.lane[3] != 0)
                writePixel(p, colour);
            else if (!composeOverTarget)
                writePixel(p, spanPixel(0, 0, 0, 0));
            continue;
        }
        // The pixel lies inside one mixed run, which the resolve paints as
        // its sub-rows' average.
        int32_t rows = (sideL.count ? leftRows : 0) + (sideR.count ? f - leftRows : 0);
        if (mixedTranslucent || rows != f)
            writeSpanOverTarget(this, p, p + 1, &colour);
        else
            writeSpan(this, p, p + 1, &colour, composeOverTarget ? AlphaWrite::Opaque : AlphaWrite::Keep);
    }
}

void RasterContext::crossEdgeBack(ActiveEdge* e, int32_t x) {
    // Windings are counted modulo 256, so the opposite direction takes a
    // crossing back; the other rules toggle.
    if (e->rule != kRuleNonZero) {
        crossEdge(e, x);
        return;
    }
    e->direction = static_cast<int8_t>(-e->direction);
    crossEdge(e, x);
    e->direction = static_cast<int8_t>(-e->direction);
}

void RasterContext::uncrossEdge(ActiveEdge* e) {
    // The stack changes with no span: emitSpan sees a span that ends
    // before it starts.
    lastSpanEnd = INT32_MAX;
    crossEdgeBack(e, INT32_MAX);
}

void RasterContext::addSpanSamples(int32_t x0, int32_t x1) {
    x0 = std::max(x0, sumsStart);
    x1 = std::min(x1, sumsEnd);
    if (x1 <= x0 || !sumsUniform)
        return;
    // The top fill is the visible one when no clip guards it; otherwise the
    // stack is asked which fills show.
    RasterFill* top = activeFillsHead;
    if (top->clipChain != kNoClipChain) {
        RasterFill* visible[2];
        top = collectVisible(activeFillsHead, visible, 2) == 1 ? visible[0] : nullptr;
    }
    if (!top || isTranslucent(top) || top->kind != kFillSolid || top->colour.alpha != 255) {
        sumsUniform = 0;
        return;
    }
    const uint64_t lanes = lanesOf(top->colour);
    const int32_t s = aaShift();
    sumsCovered += x1 - x0;
    uint64_t* sums = stretchSums.data();
    const int32_t firstPixel = sumsStart >> s;
    for (int32_t x = x0; x < x1;) {
        const int32_t pixel = x >> s;
        const int32_t end = std::min(x1, (pixel + 1) << s);
        sums[pixel - firstPixel] += lanes * static_cast<uint32_t>(end - x);
        x = end;
    }
}

RasterContext::StretchSums RasterContext::sumStretchFromItsFills(ActiveEdge* const* edges, const int32_t* x,
                                                                 int32_t n, int32_t x0, int32_t x1) {
    // A stretch changes a handful of fills: each has a bit, ranked by depth
    // key, set while the fill is inside, so the top fill is the highest bit
    // set or, when no bit above it is set, the stack's highest fill that no
    // edge of the stretch changes (it stays inside throughout). The stack
    // itself is neither walked nor changed.
    constexpr int32_t kMaxFills = 16;
    enum Shows : uint8_t { kOpaqueColour, kOther, kGuarded };
    struct Few {
        RasterFill* fill;
        uint64_t key;
        uint64_t lanes;
        uint8_t state, shows, bit;
    };
    Few few[kMaxFills];
    int32_t count = 0;
    auto showsOf = [](const RasterFill* fill) -> uint8_t {
        if (fill->clipChain != kNoClipChain)
            return kGuarded;
        return !isTranslucent(fill) && fill->kind == kFillSolid && fill->colour.alpha == 255 ? kOpaqueColour : kOther;
    };
    auto describe = [&](RasterFill* fill) -> Few {
        const uint8_t shows = showsOf(fill);
        return {fill, fill->depthKey, shows == kOpaqueColour ? lanesOf(fill->colour) : 0, fill->inside, shows, 0};
    };
    auto placeOf = [&](RasterFill* fill) -> int32_t {
        for (int32_t i = 0; i < count; ++i)
            if (few[i].fill == fill)
                return i;
        if (count == kMaxFills)
            return -1;
        few[count] = describe(fill);
        return count++;
    };
    if (stretchCrossings.size() < static_cast<size_t>(n))
        stretchCrossings.resize(static_cast<size_t>(n));
    FewFillsCrossing* crossings = stretchCrossings.data();
    for (int32_t i = 0; i < n; ++i) {
        const ActiveEdge* e = edges[i];
        const bool both = e->rule != kRuleEvenOdd && e->rule != kRuleNonZero && e->fill2;
        const int32_t a = placeOf(e->fill);
        const int32_t b = both ? placeOf(e->fill2) : -1;
        if (a < 0 || (both && b < 0))
            return StretchSums::Undecided;
        crossings[i] = {static_cast<int8_t>(a), static_cast<int8_t>(b), e->rule, e->direction};
    }
    // Bits by key; two fills of one key are left to the stack.
    const Few* byBit[kMaxFills];
    for (int32_t i = 0; i < count; ++i) {
        int32_t rank = 0;
        for (int32_t k = 0; k < count; ++k) {
            if (k != i && few[k].key == few[i].key)
                return StretchSums::Undecided;
            rank += few[k].key < few[i].key;
        }
        few[i].bit = static_cast<uint8_t>(rank);
        byBit[rank] = &few[i];
    }
    Few outerFill{};
    const Few* outer = nullptr;
    for (RasterFill* f = activeFillsHead; f && !outer; f = f->stackBelow) {
        bool changed = false;
        for (int32_t i = 0; i < count && !changed; ++i)
            changed = few[i].fill == f;
        if (!changed) {
            outerFill = describe(f);
            outer = &outerFill;
        }
    }
    uint32_t aboveOuter = 0, entryMask = 0;
    uint8_t entry[kMaxFills];
    for (int32_t i = 0; i < count; ++i) {
        if (!outer || few[i].key > outer->key)
            aboveOuter |= 1u << few[i].bit;
        if (few[i].state)
            entryMask |= 1u << few[i].bit;
        entry[i] = few[i].state;
    }
    auto topOf = [&](uint32_t inside) -> const Few* {
        if (inside & aboveOuter)
            return byBit[31 - __builtin_clz(inside)];
        return outer ? outer : inside ? byBit[31 - __builtin_clz(inside)] : nullptr;
    };
    const int32_t f = aaFactor, s = aaShift();
    uint64_t* sums = stretchSums.data();
    const int32_t firstPixel = x0 >> s;
    int32_t* order = stretchOrder.data();
    for (int32_t j = 0; j < f; ++j) {
        sortForSubRow(order, x, n, f, j);
        for (int32_t i = 0; i < count; ++i)
            few[i].state = entry[i];
        uint32_t inside = entryMask;
        const Few* top = topOf(inside);
        int32_t from = x0;
        for (int32_t k = 0; k <= n; ++k) {
            const int32_t e = k < n ? order[k] : -1;
            const int32_t to = e >= 0 ? x[e * f + j] : x1;
            // The span [from, to) within the stretch's columns shows the top.
            const int32_t spanStart = std::max(from, x0), spanEnd = std::min(to, x1);
            if (spanEnd > spanStart) {
                if (!top || top->shows == kOther)
                    return StretchSums::Mixed;
                if (top->shows == kGuarded)
                    return StretchSums::Undecided;
                // The span's first and last pixels take their columns'
                // samples, those between all f² of theirs.
                const uint64_t lanes = top->lanes;
                uint64_t* first = sums + ((spanStart >> s) - firstPixel);
                uint64_t* last = sums + (((spanEnd - 1) >> s) - firstPixel);
                if (first == last) {
                    *first += lanes * static_cast<uint32_t>(spanEnd - spanStart);
                } else {
                    *first += lanes * static_cast<uint32_t>((((spanStart >> s) + 1) << s) - spanStart);
                    const uint64_t whole = lanes << s;
                    for (uint64_t* p = first + 1; p < last; ++p)
                        *p += whole;
                    *last += lanes * static_cast<uint32_t>(spanEnd - (((spanEnd - 1) >> s) << s));
                }
            }
            from = to;
            if (e < 0)
                break;
            // The crossing changes the inside states as crossEdge does.
            const FewFillsCrossing crossing = crossings[e];
            auto change = [&](Few& fill, uint8_t state) {
                fill.state = state;
                inside = state ? inside | (1u << fill.bit) : inside & ~(1u << fill.bit);
            };
            Few& a = few[crossing.fill];
            if (crossing.rule == kRuleNonZero) {
                change(a, static_cast<uint8_t>(a.state + crossing.direction));
            } else {
                change(a, a.state ? 0 : 1);
                if (crossing.fill2 >= 0) {
                    Few& b = few[crossing.fill2];
                    change(b, b.state ? 0 : 1);
                }
            }
            top = topOf(inside);
        }
    }
    // The stack as after the stretch: every sub-row leaves each fill in the
    // same state, and most fills of a stretch enter and leave it, the stack
    // unchanged for them.
    lastSpanEnd = INT32_MAX;
    for (int32_t i = 0; i < count; ++i) {
        RasterFill* fill = few[i].fill;
        if (!entry[i] && few[i].state)
            insertFill(fill, INT32_MAX);
        else if (entry[i] && !few[i].state)
            removeFill(fill, INT32_MAX);
        fill->inside = few[i].state;
    }
    return StretchSums::Painted;
}

void RasterContext::scanSharedStretch(const EdgeStretch& stretch) {
    const int32_t f = aaFactor, s = aaShift();
    const int32_t n = stretch.endEdge - stretch.firstEdge;
    ActiveEdge* const* edges = rowEdges.data() + stretch.firstEdge;
    const int32_t* x = rowCrossings.data() + static_cast<size_t>(stretch.firstEdge) * f;
    ++sharedStretchesScanned;
    // Every sub-row enters the stretch with the same fills inside (the
    // edges before it lie left of its pixels on every sub-row) and leaves
    // it with the same ones (it has crossed the same edges); inside, each
    // sub-row crosses them in its own order.
    const int32_t x0 = std::max(stretch.firstPixel << s, clip.xmin);
    const int32_t x1 = std::min(stretch.endPixel << s, clip.xmax);
    if (stretchOrder.size() < static_cast<size_t>(n))
        stretchOrder.resize(static_cast<size_t>(n));
    int32_t* order = stretchOrder.data();
    auto sortFor = [&](int32_t j) { sortForSubRow(order, x, n, f, j); };
    auto crossSilently = [&]() {
        for (int32_t i = 0; i < n; ++i) {
            lastSpanEnd = INT32_MAX;
            crossEdge(edges[i], x[i * f]);
        }
    };
    // The sub-rows' scans over the stretch into coverage runs, each after
    // the stack is taken back to what it was before the stretch.
    auto scanSubRows = [&](CoverageRun* runs) {
        for (int32_t j = 0; j < f; ++j) {
            sortFor(j);
            if (j > 0)
                for (int32_t i = 0; i < n; ++i)
                    uncrossEdge(edges[order[i]]);
            runCursor = runs;
            lastSpanEnd = x0;
            for (int32_t i = 0; i < n; ++i)
                crossEdge(edges[order[i]], x[order[i] * f + j]);
            emitSpan(x1);
        }
        runCursor = nullptr;
    };
    if (x0 >= x1) {
        // Outside the clip: only the fills inside change.
        crossSilently();
        return;
    }

    // Where every sample sees one opaque solid fill, the resolve of the
    // sub-rows' runs writes each pixel as the sum of its samples' colours
    // over their count: the sums are taken straight from the spans.
    const size_t pixels = static_cast<size_t>((x1 - x0) >> s);
    if (stretchSums.size() < pixels)
        stretchSums.resize(pixels);
    auto clearSums = [&] {
        std::fill(stretchSums.begin(), stretchSums.begin() + static_cast<std::ptrdiff_t>(pixels), uint64_t{0});
    };
    auto writeSums = [&] {
        // Every sample showed an opaque colour: so does every pixel.
        for (size_t p = 0; p < pixels; ++p)
            writeOpaqueWord((x0 >> s) + static_cast<int32_t>(p), wordOfLanes((stretchSums[p] >> (2 * s)) & kLaneMask));
        ++sharedStretchesSummed;
    };
    clearSums();
    const StretchSums few = sumStretchFromItsFills(edges, x, n, x0, x1);
    if (few == StretchSums::Painted) {
        writeSums();
        return;
    }
    if (few == StretchSums::Undecided) {
        clearSums();
        sumsStart = x0;
        sumsEnd = x1;
        sumsCovered = 0;
        sumsUniform = 1;
        summingSamples = 1;
        // The sums do not care in which direction a sub-row is walked: every
        // other one goes from right to left, crossing the edges back, which
        // brings the stack back to what it was before the stretch with no
        // walk of its own.
        bool crossed = false;  // the stack is as after the stretch
        for (int32_t j = 0; j < f && sumsUniform; ++j) {
            sortFor(j);
            if (!crossed) {
                lastSpanEnd = x0;
                for (int32_t i = 0; i < n; ++i)
                    crossEdge(edges[order[i]], x[order[i] * f + j]);
                emitSpan(x1);
            } else {
                spansLeftward = 1;
                lastSpanEnd = x1;
                for (int32_t i = n - 1; i >= 0; --i)
                    crossEdgeBack(edges[order[i]], x[order[i] * f + j]);
                emitSpan(x0);
                spansLeftward = 0;
            }
            crossed = !crossed;
        }
        summingSamples = 0;
        if (sumsUniform && sumsCovered == static_cast<int64_t>(x1 - x0) * f) {
            writeSums();
            if (!crossed)
                crossSilently();
            return;
        }
        if (crossed)
            for (int32_t i = 0; i < n; ++i)
                uncrossEdge(edges[i]);
    }

    // Otherwise the sub-rows are recorded into runs over the stretch's
    // pixels alone, which the resolve turns into those pixels as it would
    // the runs of the whole row there.
    auto* runs = static_cast<CoverageRun*>(runPool->take());
    if (runs) {
        std::memset(runs, 0, sizeof(CoverageRun));
        runs->subRows = std::min(f, CoverageRun::kMaxSubRows);
        runs->xStart = x0;
        runs->xEnd = x1;
    }
    scanSubRows(runs);
    if (runs) {
        resolveRuns(runs);
        runPool->restartRow();
    }
}

bool RasterContext::scanRowAtOnce() {
    int32_t f = aaFactor;
    if ((f != 2 && f != 4) || hasLayersOrText || pixelFormat == kRaster555 || !activeEdges ||
        !rowAtOnce.load(std::memory_order_relaxed))
        return false;
    int32_t s = aaShift(), m = f - 1;
    int32_t row = currentRow;
    if (row & m)
        return false;
    for (int32_t r = row + 1; r < row + f; ++r) {
        int32_t b = r - clip.ymin;
        if (b >= 0 && b < rowCount && buckets[b])
            return false;
    }
    sortActiveEdges();
    rowEdges.clear();
    rowStretches.clear();
    int32_t count = 0;
    for (ActiveEdge* e = activeEdges; e; e = e->next) {
        if (e->yEnd < row + f)
            return false;
        if (rowBounds.size() < 2 * static_cast<size_t>(count + 1))
            rowBounds.resize(4 * static_cast<size_t>(count + 1));
        if (rowCrossings.size() < static_cast<size_t>(count + 1) * f)
            rowCrossings.resize(2 * static_cast<size_t>(count + 1) * f);
        int32_t* b = rowBounds.data() + 2 * count;
        // Columns far outside any target (a line's saturated position) are
        // left to the sub-row scan, so pixel bounds cannot overflow.
        if (!lineCrossings(e, row, f, rowCrossings.data() + static_cast<size_t>(count) * f, &b[0], &b[1]) ||
            b[0] < -(1 << 29) || b[1] > (1 << 29))
            return false;
        rowEdges.push_back(e);
        // The edge's pixels, merged with the stretches before whose pixels
        // they overlap (an edge of a steep slope may reach back past
        // several).
        EdgeStretch stretch{count, count + 1, b[0] >> s, (b[1] + m) >> s};
        while (!rowStretches.empty() && stretch.firstPixel < rowStretches.back().endPixel) {
            const EdgeStretch& back = rowStretches.back();
            stretch.firstEdge = back.firstEdge;
            stretch.firstPixel = std::min(stretch.firstPixel, back.firstPixel);
            stretch.endPixel = std::max(stretch.endPixel, back.endPixel);
            rowStretches.pop_back();
        }
        rowStretches.push_back(stretch);
        ++count;
    }

    // Each edge, once crossed, is stepped to the next pixel row's first
    // sub-row and moved back among the edges stepped before it: the list
    // leaves the scan sorted for that row (an insertion sort as the walk
    // goes, stable for equal columns), in the one walk that reads the edge.
    auto step = [&](ActiveEdge* e) {
        if (e->yEnd <= row + f) {
            removeEdge(e);
            return;
        }
        if (e->stepKind == kStepFixedLine) {
            e->posX = wrapAdd(e->posX, wrapMul(static_cast<int32_t>(e->dx), f));
            e->x = fixedRoundToInt(e->posX);
        } else if (e->stepKind == kStepFloatLine) {
            e->x = rintToInt32(std::fma(e->fdx, static_cast<float>(row + f) - e->fposY, e->fposX));
        }
        if (e->prev && e->prev->x > e->x)
            moveEdgeBack(activeEdges, e);
    };
    beginPixelRow(row >> s);
    emptyFillStack();
    RasterFill* visible[2][CoverageRun::kSlotsPerSubRow];
    int32_t visibleCount[2] = {0, 0};
    int32_t before = 0;  // which of the two holds the fills before the edge
    int32_t spanStart = pixelClip.xmin;
    // A crowded row's edges and their fills outgrow the first-level cache
    // between the walk that took their crossings and this one: each edge is
    // asked for eight edges ahead of the walk, its fills four ahead, once
    // the edge has had time to arrive.
    constexpr int32_t kEdgeAhead = 8, kFillAhead = 4;
    int32_t edgeAsked = 0, fillAsked = 0;
    for (const EdgeStretch& stretch : rowStretches) {
        for (; edgeAsked < std::min(count, stretch.endEdge + kEdgeAhead); ++edgeAsked)
            __builtin_prefetch(rowEdges[edgeAsked]);
        for (; fillAsked < std::min(count, stretch.endEdge + kFillAhead); ++fillAsked) {
            __builtin_prefetch(rowEdges[fillAsked]->fill);
            __builtin_prefetch(rowEdges[fillAsked]->fill2);
        }
        int32_t after = 1 - before;
        if (stretch.endEdge - stretch.firstEdge > 1) {
            paintInteriorSpan(spanStart, stretch.firstPixel, visible[before], visibleCount[before]);
            scanSharedStretch(stretch);
            for (int32_t i = stretch.firstEdge; i < stretch.endEdge; ++i)
                step(rowEdges[i]);
            visibleCount[after] = collectVisible(activeFillsHead, visible[after], maxSpanFills);
            spanStart = stretch.endPixel;
            before = after;
            continue;
        }
        int32_t i = stretch.firstEdge;
        // The crossing changes the stack without emitting a span.
        lastSpanEnd = INT32_MAX;
        const int32_t* crossings = rowCrossings.data() + static_cast<size_t>(i) * f;
        crossEdge(rowEdges[i], crossings[0]);
        step(rowEdges[i]);
        visibleCount[after] = collectVisible(activeFillsHead, visible[after], maxSpanFills);
        if (sameFills(visible[before], visibleCount[before], visible[after], visibleCount[after]))
            continue;
        int32_t lo = rowBounds[2 * i], hi = rowBounds[2 * i + 1];
        paintInteriorSpan(spanStart, lo >> s, visible[before], visibleCount[before]);
        resolveEdgePixels(crossings, lo, hi, visible[before], visibleCount[before], visible[after],
                          visibleCount[after]);
        spanStart = (hi + m) >> s;
        before = after;
    }
    emptyFillStack();
    edgesUnsorted = 0;
    currentRow = row + m;
    ++rowsScannedAtOnce;
    return true;
}

}  // namespace tuvo
