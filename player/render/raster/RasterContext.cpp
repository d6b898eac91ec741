/*
 * Collects the edges and fills of a paint and starts the painting of them onto a software or GPU
 * surface. attachTarget sets the clip and the row buckets; setBackground, addBitmapRects and
 * addFills then file edges by starting row and give each added group a layer number from
 * layerCounter. paintLocked or paintAndPresent runs the paint, after which reset empties the
 * buckets for the next one. Edges and fills are linked by pointer, not copied, so they must
 * outlive that reset. Coordinates come in two scales: pixelClip is in device pixels, clip and the
 * edges are in supersampled units, aaFactor times larger.
 */
#include "player/render/raster/RasterContext.h"

#include <algorithm>
#include <cstring>

#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/RasterBitmap.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/RasterTables.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Leaves next alone, so callers link their edges themselves. y1 has to be the upper end, since
// addEdges files an edge by it.
void setStraightEdge(RasterEdge& e, int32_t x1, int32_t y1, int32_t x2, int32_t y2, RasterFill* fill, uint8_t rule,
                     int8_t direction) {
    e.fill = fill;
    e.fill2 = nullptr;
    e.x1 = x1;
    e.y1 = y1;
    e.x2 = x2;
    e.y2 = y2;
    // The control point sits at the middle of the line, which keeps the bounds addEdges takes from
    // it within the two ends.
    e.cx = wrapAdd(x1, x2) >> 1;
    e.cy = wrapAdd(y1, y2) >> 1;
    e.flat = 1;
    e.rule = rule;
    e.direction = direction;
    e.bucketNext = nullptr;
}

// The left and right edges of a rectangle (supersampled), non-zero rule.
void rectangleEdges(RasterEdge* pair, const SRECT& r, RasterFill* fill) {
    setStraightEdge(pair[0], r.xmin, r.ymin, r.xmin, r.ymax, fill, kRuleNonZero, 1);
    setStraightEdge(pair[1], r.xmax, r.ymin, r.xmax, r.ymax, fill, kRuleNonZero, -1);
    pair[0].next = &pair[1];
    pair[1].next = nullptr;
}

// Walks the clip fills linked through clipChain and drops the clones of each. Values up to
// kEmptyClipChain are markers rather than addresses and end the walk.
void forgetChain(uintptr_t chain) {
    while (chain > kEmptyClipChain) {
        auto* clipFill = reinterpret_cast<RasterFill*>(chain);
        clipFill->forgetClones();
        chain = clipFill->clipChain;
    }
}

// A factor other than 2, 4, 8 or 16 gives a shift of 0, so coordinates then pass through unscaled.
int32_t log2Factor(int32_t factor) {
    switch (factor) {
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    case 16:
        return 4;
    default:
        return 0;
    }
}

}  // namespace

RasterContext::RasterContext(RasterGlobals* globals, RasterPlayerLink* player) : globals(globals), player(player) {
    initRasterTables();
    backgroundFill = new RasterFill();
    backgroundFill->setSolidColor(nullptr, 255, 255, 255, 255);
    backgroundEdges[0].next = &backgroundEdges[1];
    backgroundEdges[1].next = nullptr;
}

// A band's context creates no fills of its own. Its thread index also tells the destructor that
// the buckets are not its to free.
RasterContext::RasterContext(BandTag, RasterGlobals* globals, RasterPlayerLink* player, int32_t index)
    : globals(globals), player(player) {
    threadIndex = index;
}

RasterContext::~RasterContext() {
    // Bands point at buckets they do not own, so just a context with a negative thread index frees
    // the array.
    if (buckets && threadIndex < 0)
        systemFree(buckets);
    buckets = nullptr;
    delete backgroundFill;
    delete eraseFill;
    if (eraseEdges)
        systemFree(eraseEdges);
    releaseBitmapRects();
    for (RasterBandContext*& band : bands) {
        if (!band)
            continue;
        // Cleared before the delete, so that the band goes without a pointer to the array freed
        // above.
        band->buckets = nullptr;
        delete band;
        band = nullptr;
    }
}

RasterBandContext::~RasterBandContext() { buckets = nullptr; }

// Grows the bucket array to rowCount and never shrinks it. The old list heads are copied and the
// new ones start null, so edges already filed stay reachable.
void RasterContext::ensureBuckets() {
    if (rowCount <= bucketCapacity)
        return;
    // Below 2^29 entries the byte size stays under 2^32 even with 8-byte pointers.
    if (rowCount < 0 || rowCount >= (1 << 29))
        abortOnTooLargeAllocation();
    auto* grown = static_cast<RasterEdge**>(systemMalloc(sizeof(RasterEdge*) * static_cast<size_t>(rowCount), SystemZero));
    if (buckets) {
        std::memcpy(grown, buckets, sizeof(RasterEdge*) * static_cast<size_t>(bucketCapacity));
        systemFree(buckets);
    }
    buckets = grown;
    bucketCapacity = rowCount;
}

// Takes over the geometry, format and span procedures of the target and derives both clips from
// it. A null target leaves an empty clip and no buckets in use; a null clipRect means the whole
// surface. Call it before adding content or setting dirty rectangles, which are scaled by the
// factor and clip set here.
void RasterContext::attachTarget(PixelSurface* target, const SRECT* clipRect, int32_t factor) {
    swfVersion = player ? player->currentSwfVersion() : 51;
    maxSpanFills = swfVersion > 7 ? 24 : 12;
    // Zero keeps the factor of the previous call.
    if (factor != 0)
        aaFactor = factor;
    if (target) {
        surface = target;
        bottomUp = target->isBottomUp() ? 1 : 0;
        height = target->height();
        int32_t width = target->width();
        pixelFormat = target->format();
        // The format indexes the span procedure tables below, so a value outside 0 to 2 must not
        // get through.
        if (pixelFormat < 0 || pixelFormat > 2)
            pixelFormat = kRaster32;
        if (!target->gpuTarget()) {
            pixels = target->pixels();
            rowBytes = target->rowBytes();
            pixelEnd = target->pixelEnd();
        } else {
            // A GPU target has memory to write just while it is locked; paintAndPresent fetches
            // the pointers then.
            pixels = nullptr;
            rowBytes = 0;
            pixelEnd = nullptr;
        }
        columnOffset = target->columnOffset();
        writeSpan = spanWriteProcs[pixelFormat];
        readSpan = spanReadProcs[pixelFormat];
        // SRECT lists xmin, xmax, ymin, ymax, in that order.
        pixelClip = {0, std::max(width, 0), 0, std::max(height, 0)};
    } else {
        surface = nullptr;
        pixels = nullptr;
        pixelEnd = nullptr;
        pixelClip = SRECT::empty();
    }
    if (clipRect)
        pixelClip = SRECT::intersect(pixelClip, *clipRect);
    clip = pixelClip;
    if (!clip.isEmpty()) {
        clip.xmin *= aaFactor;
        clip.xmax *= aaFactor;
        clip.ymin *= aaFactor;
        clip.ymax *= aaFactor;
    }
    // Until setDirtyRects is called, the whole clip counts as dirty.
    dirtyCount = 1;
    dirtyRects[0] = clip;
    // One row more than the clip is high, because addEdges accepts an edge starting exactly at
    // clip.ymax. A clip of 100 device rows at factor 4 runs from 0 to 400 and needs 401 buckets.
    rowCount = clip.isEmpty() ? 0 : std::max(clip.ymax - clip.ymin + 1, 0);
    ensureBuckets();
    if (target && target->gpuTarget() && player)
        player->notePaintTarget(target, target->gpuTarget(), aaFactor, pixelClip);
}

// Replaces the list attachTarget set up, taking rectangles in device pixels. Rectangles past
// kMaxDirtyRects are dropped, and a count of 0 makes intersectsDirtyRects answer false for
// everything.
void RasterContext::setDirtyRects(const SRECT* rects, int32_t count) {
    dirtyCount = std::clamp(count, 0, kMaxDirtyRects);
    for (int32_t i = 0; i < dirtyCount; ++i) {
        SRECT r = rects[i];
        if (!r.isEmpty()) {
            r.xmin *= aaFactor;
            r.xmax *= aaFactor;
            r.ymin *= aaFactor;
            r.ymax *= aaFactor;
        }
        dirtyRects[i] = r;
    }
}

bool RasterContext::intersectsDirtyRects(const SRECT& q) const {
    if (q.isEmpty() || dirtyCount == 0)
        return false;
    for (int32_t i = 0; i < dirtyCount; ++i) {
        const SRECT& d = dirtyRects[i];
        if (d.isEmpty())
            continue;
        // The comparisons include the borders, so touching counts: a dirty rectangle ending at 40
        // meets one that starts at 40.
        if (d.xmin <= q.xmax && q.xmin <= d.xmax && d.ymin <= q.ymax && q.ymin <= d.ymax)
            return true;
    }
    return false;
}

// Files each edge in the bucket of its starting row and widens the bounds of the paint. box
// receives the bounds of the edges filed by this call and stays empty if there were none. The
// lists run through bucketNext inside the edges, so an edge must not be added twice before a
// reset: its link would be overwritten and could close a loop.
void RasterContext::addEdges(RasterEdge* edges, bool forgetClones, SRECT* box) {
    *box = SRECT::empty();
    if ((surface && surface->gpuTarget()) || !edges || !buckets || rowCount <= 0)
        return;
    int32_t minX = INT32_MAX, maxX = INT32_MIN, minY = INT32_MAX, maxY = INT32_MIN;
    for (RasterEdge* e = edges; e; e = e->next) {
        // The walk ends at an edge without a fill, but the edges before it remain filed.
        if (!e->fill) {
            if (player)
                player->raiseContentError();
            break;
        }
        // Requested when addFills gets no fill list; otherwise it drops the clones of the listed
        // fills and of the clip chain itself.
        if (forgetClones) {
            e->fill->forgetClones();
            forgetChain(e->fill->clipChain);
            if (e->fill2) {
                e->fill2->forgetClones();
                forgetChain(e->fill2->clipChain);
            }
        }
        // Only the vertical position rules an edge out; those to the left or right of the clip are
        // filed too.
        if (e->y1 > clip.ymax || e->y2 <= clip.ymin)
            continue;
        minY = std::min(minY, e->y1);
        maxY = std::max(maxY, e->y2);
        // A quadratic curve stays within the hull of its ends and control point, so including cx
        // covers its bulge.
        minX = std::min({minX, e->x1, e->x2, e->cx});
        maxX = std::max({maxX, e->x1, e->x2, e->cx});
        // An edge that starts above the clip goes into the first bucket: with clip.ymin = 40 and
        // y1 = 25 the difference is -15, clamped to 0.
        int32_t bucket = std::clamp(e->y1 - clip.ymin, 0, rowCount - 1);
        e->direct = 0;
        e->bucketNext = buckets[bucket];
        buckets[bucket] = e;
    }
    // False when no edge was filed, since minY then still holds INT32_MAX.
    if (minY <= maxY) {
        *box = {minX, maxX, minY, maxY};
        boundsMinY = std::min(boundsMinY, minY);
        boundsMaxY = std::max(boundsMaxY, maxY);
        boundsMinX = std::min(boundsMinX, minX);
        boundsMaxX = std::max(boundsMaxX, maxX);
    }
    pending = 1;
    paintSuppressed = 0;
}

// Adds one layer: files the edges, then prepares each fill with its depth, clip chain and copy of
// the layer stack. A false result means nothing was added and the layer number was not used up.
bool RasterContext::addFills(RasterEdge* edges, RasterFill* fills, uintptr_t clipChain, RasterLayerStack* stack) {
    if (surface && surface->gpuTarget())
        return false;
    if (fills) {
        // Solid fills with alpha 0 leave no mark, so a list made up of nothing else is refused
        // before its edges are filed.
        bool allClear = true;
        for (RasterFill* f = fills; f; f = f->nextFill)
            if (f->kind != kFillSolid || f->colour.alpha != 0) {
                allClear = false;
                break;
            }
        if (allClear)
            return false;
    }
    SRECT box;
    addEdges(edges, fills == nullptr, &box);
    // The upper half of layerCounter is the layer number; the innermost stack entry records the
    // latest one added under it.
    if (stack && stack->count > 0)
        stack->ids[stack->count - 1] = static_cast<uint16_t>(layerCounter >> 16);
    for (RasterFill* f = fills; f; f = f->nextFill) {
        // The layer number goes above the fill's own 16-bit order, so a later layer has the
        // greater key. With layerCounter at 0x30000 and an order of 2 the key becomes 0x30002.
        f->depthKey = layerCounter | (f->depthKey & 0xffff);
        f->clipChain = clipChain;
        f->spare = nullptr;
        if (f->kind == kFillGlyphsSubpixel || f->kind == kFillGlyphImages) {
            // Several fills may share a glyph source; the flag lets beginPaint run once for it.
            if (f->glyphs() && !f->glyphs()->sorted) {
                f->glyphs()->sorted = 1;
                f->glyphs()->beginPaint();
            }
            if (f->kind == kFillGlyphsSubpixel)
                hasLayersOrText = 1;
        }
        if (f->kind == kFillBitmap && f->bitmapData() && f->bitmapData()->bitmap)
            f->bitmapData()->bitmap->noteUsed();
        if (f->kind == kFillPerspective && f->perspectiveData() && f->perspectiveData()->bitmap)
            f->perspectiveData()->bitmap->noteUsed();
        // Drops the stack of an earlier add before a new copy takes its place.
        f->freeLayers();
        if (stack && stack->count > 0) {
            hasLayersOrText = 1;
            // A stack whose top has another blend mode gets a normal entry on top. This changes
            // the caller's stack, so the following fills find the normal entry there and push no
            // second one.
            if (stack->count <= RasterLayerStack::kMaxEntries - 1 && stack->modes[stack->count - 1] != kBlendNormal) {
                stack->transforms[stack->count] = nullptr;
                stack->shaders[stack->count] = nullptr;
                stack->modes[stack->count] = kBlendNormal;
                ++stack->count;
            }
            // Each fill has its own copy, so later changes to the caller's stack do not reach it.
            f->layers = static_cast<RasterLayerStack*>(systemMalloc(sizeof(RasterLayerStack), SystemZero));
            copyLayerStack(f->layers, stack, nullptr);
            // Marked translucent whatever the fill's own colour, since blending through the layers
            // can let through what lies below.
            f->blend = kFillTranslucent;
            f->installLayeredProcedures();
        }
        f->forgetClones();
    }
    forgetChain(clipChain);
    noteLayer(edges, fills, clipChain, stack, box);
    // Adding to the upper half leaves the low 16 bits, where the fills keep their order, at zero.
    layerCounter += 0x10000;
    return true;
}

// Uses up a layer number without adding anything, and records it in the stack as addFills would.
void RasterContext::skipLayer(RasterLayerStack* stack) {
    if (stack && stack->count > 0)
        stack->ids[stack->count - 1] = static_cast<uint16_t>(layerCounter >> 16);
    layerCounter += 0x10000;
}

// Adds a fill over the whole clip, either a colour or an erase. It takes its edges from clip and
// its depth from layerCounter, so it has to come after attachTarget and before the content it is
// to lie under.
void RasterContext::setBackground(uint32_t colour, BackgroundClear clear, const SRECT* rects, int32_t count) {
    composeOverTarget = 0;
    RasterFill* f = backgroundFill;
    f->releaseData();
    f->depthKey = 0;
    if (clear == BackgroundClear::Yes) {
        f->setKind(kFillErase);
    } else {
        // The fill object is reused between paints and may still be an eraser from the last
        // background.
        if (f->kind == kFillErase)
            f->restoreKind();
        // Blue is in the lowest byte: 0x3366cc gives blue 0xcc, green 0x66 and red 0x33. The top
        // byte is ignored and alpha is 255.
        f->colour = spanPixel(colour & 0xff, (colour >> 8) & 0xff, (colour >> 16) & 0xff, 255);
        f->blend = kFillOpaque;
    }
    f->build(this);
    // Under the even-odd rule the left edge switches the fill on and the right one off, so the
    // direction can be 0.
    setStraightEdge(backgroundEdges[0], clip.xmin, clip.ymin, clip.xmin, clip.ymax, f, kRuleEvenOdd, 0);
    setStraightEdge(backgroundEdges[1], clip.xmax, clip.ymin, clip.xmax, clip.ymax, f, kRuleEvenOdd, 0);
    backgroundEdges[0].next = &backgroundEdges[1];
    backgroundEdges[1].next = nullptr;
    f->nextFill = nullptr;
    addFills(backgroundEdges, f, kNoClipChain, nullptr);
    // Added after the colour, the erased rectangles get a higher layer number and cut into it. An
    // erasing background has no need of them.
    if (clear == BackgroundClear::No)
        addEraseRects(rects, count);
}

// Makes one erase layer out of rectangles in device pixels. The previous edge array is freed
// first, so a reset must have taken its edges out of the buckets by then.
void RasterContext::addEraseRects(const SRECT* rects, int32_t count) {
    if (eraseEdges)
        systemFree(eraseEdges);
    eraseEdges = nullptr;
    if (count <= 0 || !rects)
        return;
    if (!eraseFill)
        eraseFill = new RasterFill();
    eraseFill->releaseData();
    eraseFill->setKind(kFillErase);
    eraseFill->depthKey = 0;
    eraseFill->build(this);
    size_t n = checkedSizeMultiply(2 * static_cast<size_t>(count) + 1, sizeof(RasterEdge));
    eraseEdges = static_cast<RasterEdge*>(systemMalloc(n, SystemZero));
    RasterEdge* last = nullptr;
    RasterEdge* first = nullptr;
    int32_t used = 0;
    for (int32_t i = 0; i < count; ++i) {
        SRECT r = rects[i];
        // Empty rectangles are skipped; used advances just for the others, so the pairs stay
        // packed.
        if (!(r.xmin < r.xmax && r.ymin < r.ymax))
            continue;
        r = {r.xmin * aaFactor, r.xmax * aaFactor, r.ymin * aaFactor, r.ymax * aaFactor};
        RasterEdge* pair = eraseEdges + used;
        // With the non-zero rule overlapping rectangles erase their union; even-odd would leave
        // the overlap standing.
        rectangleEdges(pair, r, eraseFill);
        used += 2;
        if (last)
            last->next = pair;
        else
            first = pair;
        last = &pair[1];
    }
    // Still null when each rectangle was empty, and then no layer is added.
    if (first) {
        eraseFill->nextFill = nullptr;
        addFills(first, eraseFill, kNoClipChain, nullptr);
    }
}

// Gives each non-empty record a fill, an edge pair and a layer of its own, so later records lie
// over earlier ones. The context owns these objects until releaseBitmapRects.
void RasterContext::addBitmapRects(const BitmapRectRecord* records, RasterBitmap* const* bitmaps, int32_t count,
                                   BitmapSmoothing smoothing) {
    for (int32_t i = 0; i < count; ++i) {
        const BitmapRectRecord& rec = records[i];
        if (!(rec.xmin < rec.xmax && rec.ymin < rec.ymax))
            continue;
        // Both arrays grow together, to 16, 32, 64 and so on, and keep the same index for a fill
        // and its edges.
        if (bitmapRectFillCount == bitmapRectCapacity) {
            int32_t capacity = std::max(16, bitmapRectCapacity * 2);
            auto* fills = static_cast<RasterFill**>(systemMalloc(sizeof(RasterFill*) * capacity, SystemZero));
            auto* edges = static_cast<RasterEdge**>(systemMalloc(sizeof(RasterEdge*) * capacity, SystemZero));
            if (bitmapRectFills) {
                std::memcpy(fills, bitmapRectFills, sizeof(RasterFill*) * bitmapRectFillCount);
                std::memcpy(edges, bitmapRectEdges, sizeof(RasterEdge*) * bitmapRectFillCount);
                systemFree(bitmapRectFills);
                systemFree(bitmapRectEdges);
            }
            bitmapRectFills = fills;
            bitmapRectEdges = edges;
            bitmapRectCapacity = capacity;
        }
        auto* fill = new RasterFill();
        RasterBitmap* bitmap = bitmaps ? bitmaps[i] : nullptr;
        if (bitmap) {
            SMATRIX identity = {kFixedOne, 0, 0, kFixedOne, 0, 0, kMatrixFixed};
            fill->setBitmap(nullptr, bitmap, identity, 0,
                            smoothing == BitmapSmoothing::On ? RasterFill::Smoothing::On : RasterFill::Smoothing::Off);
            // Texels per device pixel in 16.16. Columns 0 to 32 shown at x = 100 to 164 give a =
            // 32768, half a texel per pixel, and an offset of -100 * 32768, so x = 100 reads texel
            // 0.
            int64_t a = (static_cast<int64_t>(rec.sx1 - rec.sx0) << 16) / (rec.xmax - rec.xmin);
            int64_t d = (static_cast<int64_t>(rec.sy1 - rec.sy0) << 16) / (rec.ymax - rec.ymin);
            auto word = [](int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); };
            SMATRIX texel = {word(a), 0, 0, word(d), word((static_cast<int64_t>(rec.sx0) << 16) - rec.xmin * a),
                             word((static_cast<int64_t>(rec.sy0) << 16) - rec.ymin * d), kMatrixFixed};
            fill->setTexelMatrix(texel);
        } else {
            // A record without a bitmap is painted as an opaque black rectangle.
            fill->setSolidColor(nullptr, 0, 0, 0, 255);
        }
        fill->depthKey = 0;
        fill->build(this);
        auto* pair = static_cast<RasterEdge*>(systemMalloc(2 * sizeof(RasterEdge), SystemZero));
        SRECT r = {rec.xmin * aaFactor, rec.xmax * aaFactor, rec.ymin * aaFactor, rec.ymax * aaFactor};
        rectangleEdges(pair, r, fill);
        // Stored before addFills, whose result is ignored: even a refused fill is released later.
        bitmapRectFills[bitmapRectFillCount] = fill;
        bitmapRectEdges[bitmapRectFillCount] = pair;
        ++bitmapRectFillCount;
        addFills(pair, fill, kNoClipChain, nullptr);
    }
}

// The buckets must no longer refer to these edges when this runs. The fields end up zero, so a
// second call does nothing.
void RasterContext::releaseBitmapRects() {
    for (int32_t i = 0; i < bitmapRectFillCount; ++i) {
        delete bitmapRectFills[i];
        systemFree(bitmapRectEdges[i]);
    }
    if (bitmapRectFills)
        systemFree(bitmapRectFills);
    if (bitmapRectEdges)
        systemFree(bitmapRectEdges);
    bitmapRectFills = nullptr;
    bitmapRectEdges = nullptr;
    bitmapRectFillCount = 0;
    bitmapRectCapacity = 0;
}

// Drops what the two fills hold but keeps the objects, which the next setBackground uses again.
void RasterContext::releaseBackground() {
    if (backgroundFill)
        backgroundFill->releaseData();
    if (eraseFill)
        eraseFill->releaseData();
}

// Forgets the collected edges, bounds and layers but frees none of the caller's edges or fills.
// The buckets are brought up to rowCount first, so that the memset stays inside the array.
void RasterContext::reset() {
    ensureBuckets();
    if (buckets && rowCount > 0)
        std::memset(buckets, 0, sizeof(RasterEdge*) * static_cast<size_t>(rowCount));
    activeEdges = nullptr;
    activeFillsHead = nullptr;
    activeFillsTail = nullptr;
    boundsMinY = 0x7fffffff;
    boundsMaxY = 0;
    boundsMinX = 0x7fffffff;
    boundsMaxX = 0;
    pending = 0;
    // Holds back painting until addEdges has taken in an edge list.
    paintSuppressed = 1;
    layerCounter = 0;
    presentValue = nullptr;
    activeByClass[0] = activeByClass[1] = activeByClass[2] = 0;
    alignedShift = 0;
    smallShapes.clear();
    layerBoxes.clear();
    opaqueBackground = 0;
    smallShapeArea = 0;
}

void RasterContext::paintLocked() {
    if (surface)
        pixelFormat = surface->format();  // the guarded read stops the process on a mismatch
    // Clears to zero on the first lock alone; later locks must keep what has been painted since.
    // Columns and rows outside pixelClip are left as they are.
    if (clearOnFirstLock != 0 && lockCount == 0 && surface && pixels && !pixelClip.isEmpty()) {
        int32_t bytes = pixelFormatBytes(pixelFormat);
        for (int32_t y = pixelClip.ymin; y < pixelClip.ymax; ++y) {
            int32_t r = bottomUp ? height - 1 - y : y;
            uint8_t* row = pixels + static_cast<intptr_t>(r) * rowBytes +
                           static_cast<intptr_t>(columnOffset + pixelClip.xmin) * bytes;
            std::memset(row, 0, static_cast<size_t>(pixelClip.xmax - pixelClip.xmin) * bytes);
        }
    }
    ++lockCount;
    if (pending)
        paintPending();
}

// Paints what was collected, or just discards it while painting is suppressed. Afterwards
// composeOverTarget is set, so the next batch goes over this one instead of replacing it;
// setBackground turns that off again.
void RasterContext::paintPending() {
    if (!paintSuppressed)
        paint();
    reset();
    composeOverTarget = 1;
}

// The way to paint for a GPU target: locks just the rectangle the content covers, paints into the
// locked memory and passes the rectangle on to the target.
void RasterContext::paintAndPresent() {
    if (!pending || !surface || !surface->gpuTarget())
        return;
    if (paintSuppressed) {
        reset();
        return;
    }
    layerAlphaApplies = 1;
    uint8_t savedCompose = composeOverTarget;
    composeOverTarget = 1;
    int32_t f = aaFactor;
    // Rounds down to a multiple of the factor for negative values too, where plain division would
    // round towards zero: at factor 4, -5 gives -8. ceilTo mirrors it, so 5 gives 8.
    auto floorTo = [f](int32_t v) { return v >= 0 ? v / f * f : -((-v + f - 1) / f) * f; };
    auto ceilTo = [&](int32_t v) { return -floorTo(-v); };
    // The bounds are widened to whole device pixels, then clipped. At factor 4, bounds of 6 to 21
    // widen to 4 and 24, which are device columns 1 to 6.
    SRECT rect = {std::max(floorTo(boundsMinX), clip.xmin) / f, std::min(ceilTo(boundsMaxX), clip.xmax) / f,
                  std::max(floorTo(boundsMinY), clip.ymin) / f, std::min(ceilTo(boundsMaxY), clip.ymax) / f};
    if (rect.xmin < rect.xmax && rect.ymin < rect.ymax) {
        if (surface->lock(&rect, 0)) {
            pixels = surface->pixels();
            rowBytes = surface->rowBytes();
            pixelEnd = surface->pixelEnd();
            paint();
            surface->unlock(0);
            // The memory is valid just during the lock, so the pointer must not outlast it.
            pixels = nullptr;
        }
        surface->gpuTarget()->update(rect, presentValue);
    }
    composeOverTarget = savedCompose;
    reset();
}

bool RasterContext::holdsEdge(const RasterEdge* edge) const {
    if (clip.isEmpty() || clip.xmin >= clip.xmax || clip.ymin >= clip.ymax || !buckets)
        return false;
    if (edge->y1 < clip.ymin || edge->y1 > clip.ymax)
        return false;
    // Has to match the bucket choice in addEdges, and the edge's y1 must not have changed since it
    // was filed, or the search looks in the wrong list.
    int32_t bucket = std::min(edge->y1 - clip.ymin, rowCount - 1);
    for (const RasterEdge* e = buckets[bucket]; e; e = e->bucketNext)
        if (e == edge)
            return true;
    return false;
}

// Gives true just to a caller that finds the flag clear. reset does not clear it.
bool RasterContext::tryMarkBusy() {
    if (busy)
        return false;
    busy = 1;
    return true;
}

SPOINT RasterContext::toPixels(SPOINT p) const {
    int32_t s = log2Factor(aaFactor);
    // The shift rounds down where a division would round towards zero: at factor 4, x = -3 becomes
    // -1, not 0.
    return {p.x >> s, p.y >> s};
}

// Scales a matrix from supersampled units down to device pixels. The input is copied and the
// result built apart, so in and out may be the same matrix.
void RasterContext::toPixelMatrix(const SMATRIX& in, SMATRIX& out) const {
    if (aaFactor == 1) {
        out = in;
        return;
    }
    SMATRIX m1 = in;
    SMATRIX scale;
    // The player's rules decide between a float and a 16.16 scale; at factor 4 these are 0.25 and
    // 16384.
    if (player && player->usesSwf8Rules())
        scale.setFloatScale(1.0f / static_cast<float>(aaFactor), 1.0f / static_cast<float>(aaFactor));
    else
        scale.setFixedScale(65536 / aaFactor, 65536 / aaFactor);
    SMATRIX result;
    SMATRIX::concat(m1, scale, result);
    out = result;
}

void RasterContext::toPixelMatrixInPlace(SMATRIX& matrix) const {
    if (aaFactor == 1)
        return;
    SMATRIX out;
    toPixelMatrix(matrix, out);
    matrix = out;
}

}  // namespace tuvo
