// Painting: the edges and fills added since the last reset become pixels of
// the locked target. Large areas are cut into horizontal bands that idle
// background threads paint while the owner's thread paints the last one;
// paintRows is the row loop every thread runs over its band. Per pixel row
// it takes the plain path (factor 1), the supersampled path (one scan per
// sub-row, then the coverage resolve), for rows whose edges are lines that
// keep to pixels of their own over the row one scan for all sub-rows, or,
// for rows whose only edges are vertical lines on pixel boundaries, the
// aligned fast path.
//
// Bands share the buckets, edges, fills and surface read-only; every thing a
// band writes (rows of pixels, fill clones, active edges, runs) is its own,
// so a banded paint gives the same pixels as one thread.
#include <algorithm>
#include <cstring>
#include <atomic>
#include <mutex>

#include "platform/linux/port/ProcessorCount.h"
#include "player/base/BackgroundThreadPool.h"
#include "player/render/gl/PixelSurface.h"
#include "player/render/raster/RasterContext.h"
#include "player/render/raster/RasterPlayerLink.h"
#include "player/render/raster/RasterPools.h"
#include "player/render/raster/RasterScan.h"
#include "player/render/raster/RasterTables.h"

namespace tuvo {

namespace {

std::once_flag gHandlerOnce;

void paintBand(void* data) {
    auto* band = static_cast<RasterBandContext*>(data);
    band->paintRows(band->firstRow, band->bandStart, band->bandEnd);
}

void readZeroSpan(RasterContext*, int32_t x0, int32_t x1, SpanPixel* out) {
    if (x1 > x0)
        std::memset(out, 0, sizeof(SpanPixel) * static_cast<size_t>(x1 - x0));
}

void readWhiteSpan(RasterContext*, int32_t x0, int32_t x1, SpanPixel* out) {
    std::fill(out, out + (x1 - x0), spanPixel(255, 255, 255, 255));
}

int32_t floorTo(int32_t v, int32_t f) { return v >= 0 ? v / f * f : -((-static_cast<int64_t>(v) + f - 1) / f) * f; }
int32_t ceilTo(int32_t v, int32_t f) { return -floorTo(-v, f); }

}  // namespace

void RasterContext::takePools(int32_t index) {
    RasterScratch* scratch = player ? player->rasterPools(index, aaFactor) : nullptr;
    runPool = scratch ? &scratch->runs : nullptr;
    edgePool = scratch ? &scratch->edges : nullptr;
    arena = scratch ? &scratch->arena : nullptr;
    freeEdges = nullptr;
}

void RasterContext::rewindPools() {
    freeEdges = nullptr;
    if (runPool)
        runPool->rewind();
    if (edgePool)
        edgePool->rewind();
    if (arena)
        arena->rewind();
}

void RasterBandContext::setupFrom(const RasterContext& main) {
    paintSerial = main.paintSerial;
    aaFactor = main.aaFactor;
    qualityFlags = main.qualityFlags;
    ditherEnabled = main.ditherEnabled;
    linearAveraging = main.linearAveraging;
    layerCounter = main.layerCounter;
    composeOverTarget = main.composeOverTarget;
    pending = main.pending;
    paintSuppressed = main.paintSuppressed;
    layerAlphaApplies = main.layerAlphaApplies;
    surface = main.surface;
    clip = main.clip;
    pixelClip = main.pixelClip;
    player = main.player;
    buckets = main.buckets;
    bucketCapacity = main.bucketCapacity;
    rowCount = main.rowCount;
    swfVersion = main.swfVersion;
    maxSpanFills = main.maxSpanFills;
    hasLayersOrText = main.hasLayersOrText;
    pixelFormat = main.pixelFormat;
    height = main.height;
    columnOffset = main.columnOffset;
    writeSpan = main.writeSpan;
    readSpan = main.readSpan;
    busy = main.busy;
    floatEdges = main.floatEdges;
    if (surface) {
        // The guarded reads stop the process when a field was overwritten.
        if (surface->format() != pixelFormat || surface->height() != height)
            fatalGuardFailure();
        bottomUp = surface->isBottomUp() ? 1 : 0;
        pixels = surface->gpuTarget() ? main.pixels : surface->pixels();
        rowBytes = surface->gpuTarget() ? main.rowBytes : surface->rowBytes();
        pixelEnd = surface->gpuTarget() ? main.pixelEnd : surface->pixelEnd();
    }
    activeFillsHead = activeFillsTail = nullptr;
    activeEdges = nullptr;
    runList = runCursor = nullptr;
    activeByClass[0] = activeByClass[1] = activeByClass[2] = 0;
    alignedShift = 0;
}

void RasterContext::paint() {
    if (!pixels || !player)
        return;
    std::call_once(gHandlerOnce, [] { setBackgroundTaskHandler(kTaskRasterRows, paintBand); });
    static std::atomic<uint32_t> paints{0};
    paintSerial = paints.fetch_add(1, std::memory_order_relaxed) + 1;
    player->beginPaintScope();
    takePools(0);
    if (!runPool || !edgePool) {
        player->endPaintScope();
        return;
    }
    if (surface)
        surface->beginPaint();
    runPool->take();
    edgePool->take();
    if (composeOverTarget) {
        readSpan = spanReadProcs[pixelFormat];
    } else if (surface && surface->gpuTarget()) {
        readSpan = readZeroSpan;
        layerAlphaApplies = 0;
    } else {
        readSpan = readWhiteSpan;
    }
    floatEdges = player->currentSwfVersion() > 12 ? 1 : 0;
    takeLoneShapes();
    int32_t f = aaFactor;
    int32_t top = std::max(floorTo(boundsMinY, f), clip.ymin);
    int32_t bottom = std::min(ceilTo(boundsMaxY, f), clip.ymax);
    int32_t left = std::max(floorTo(boundsMinX, f), clip.xmin);
    int32_t right = std::min(ceilTo(boundsMaxX, f), clip.xmax);
    int32_t heightRows = bottom - top, widthColumns = right - left;
    runList = runCursor = nullptr;
    activeEdges = nullptr;
    activeFillsHead = activeFillsTail = nullptr;
    activeByClass[0] = activeByClass[1] = activeByClass[2] = 0;
    BackgroundThread* threads[kMaxBands];
    int32_t n = 0;
    BackgroundThreadPool* pool = globals ? globals->threadPool : nullptr;
    if (heightRows > 0 && widthColumns > 0 && pool &&
        static_cast<int64_t>(widthColumns / f) * (heightRows / f) > 5000 &&
        heightRows >= 8 * processorCount()) {
        n = pool->acquireIdle(std::min(kMaxBands, paintThreadCount()), threads, ClaimScope::All);
    }
    int32_t bandRows = 0;
    if (n >= 1) {
        bandRows = f * (heightRows / (f * (n + 1)));
        for (int32_t i = 0; i < n; ++i) {
            if (!bands[i])
                bands[i] = new RasterBandContext(globals, player, i);
            RasterBandContext* band = bands[i];
            band->setupFrom(*this);
            band->firstRow = top;
            band->bandStart = top + i * bandRows;
            band->bandEnd = band->bandStart + bandRows;
            band->takePools(i + 1);
            if (band->runPool)
                band->runPool->take();
            if (band->edgePool)
                band->edgePool->take();
            threads[i]->post(kTaskRasterRows, band);
        }
    }
    if (heightRows > 0) {
        paintRows(top, top + n * bandRows, bottom);
        if (surface && widthColumns > 0)
            surface->markDirty({left / f, (right + f - 1) / f, top / f, (bottom + f - 1) / f});
    }
    for (int32_t i = 0; i < n; ++i)
        threads[i]->waitDone();
    paintLoneShapes();
    rewindPools();
    for (int32_t i = 0; i < n; ++i)
        bands[i]->rewindPools();
    player->endPaintScope();
}

void RasterContext::paintRows(int32_t firstRow, int32_t startRow, int32_t endRow) {
    if (!runPool || !edgePool)
        return;
    bool sampling = threadIndex < 0 && player && player->samplingActive();
    edgesUnsorted = 1;
    preActivatedRow = INT32_MIN;
    scanEndRow = endRow;
    runList = runCursor = nullptr;
    // Edges from rows above the band that reach into it enter the list
    // positioned at its first row.
    for (currentRow = firstRow; currentRow < startRow; ++currentRow)
        activateRow(startRow);
    currentRow = startRow;
    int32_t f = aaFactor;
    if (f == 1) {
        for (; currentRow < endRow; ++currentRow) {
            if (sampling)
                player->takeDueSamples();
            activateRow(currentRow);
            sortActiveEdges();
            scanRow();
        }
        activeEdges = nullptr;
        return;
    }
    int32_t shift = aaShift();
    while (currentRow < endRow) {
        if (sampling)
            player->takeDueSamples();
        activateRow(currentRow);
        if ((f == 2 || f == 4) && activeByClass[kEdgeGeneral] == 0) {
            // The next row that brings new edges bounds the aligned stretch.
            int32_t next = clip.ymin + rowCount;
            for (int32_t b = currentRow - clip.ymin + 1; b < rowCount; ++b)
                if (buckets[b]) {
                    next = clip.ymin + b;
                    break;
                }
            int32_t limit = floorTo(std::min(next, endRow), f);
            if (limit > currentRow) {
                sortActiveEdges();
                alignedShift = shift;
                aaFactor = 1;
                if (activeByClass[kEdgeAligned] > 0) {
                    while (currentRow < limit) {
                        // The rows after this one have its edges, at the
                        // same columns, until one of them ends: they are
                        // painted with the spans it emits.
                        int32_t sameUntil = INT32_MAX;
                        for (ActiveEdge* e = activeEdges; e; e = e->next)
                            sameUntil = std::min(sameUntil, e->yEnd);
                        repeatedSpans.clear();
                        repeatedFills.clear();
                        recordingSpans = 1;
                        scanAligned(1, currentRow + f);
                        recordingSpans = 0;
                        currentRow += f;
                        for (; currentRow < limit && currentRow + f < sameUntil; currentRow += f)
                            repeatAlignedRow();
                    }
                } else {
                    scanAligned(0, limit);
                    if (surface && surface->gpuTarget() && pixels) {
                        int32_t first, end;
                        surface->gpuColumnRange(&first, &end);
                        for (int32_t r = currentRow >> shift; r < (limit >> shift); ++r) {
                            int32_t stored = bottomUp ? height - 1 - r : r;
                            if (end > first)
                                std::memset(pixels + static_cast<intptr_t>(stored) * rowBytes +
                                                static_cast<intptr_t>(first) * 4,
                                            0, static_cast<size_t>(end - first) * 4);
                        }
                    }
                    currentRow = limit;
                }
                alignedShift = 0;
                aaFactor = f;
                continue;
            }
        }
        if (scanRowAtOnce()) {
            ++currentRow;
            runPool->restartRow();
            continue;
        }
        for (int32_t s = 0; s < f; ++s) {
            sortActiveEdges();
            scanRow();
            if (s < f - 1) {
                ++currentRow;
                activateRow(currentRow);
            }
        }
        resolveRow();
        ++currentRow;
        runPool->restartRow();
    }
    activeEdges = nullptr;
}

}  // namespace tuvo
