// The software rasterizer's drawing state for one target pixel surface. A
// frame of drawing: attach the target with its clip and anti-alias factor,
// set the dirty rectangles, add shapes as lists of RasterEdge records with
// their fill lists (one call per shape, each call a new layer in depth
// order), paint (which turns everything added since the last reset into
// pixels) and reset.
//
// All coordinates inside the context are supersampled: pixels times the
// anti-alias factor. A context is used by one thread at a time; while it
// paints, band contexts on background threads read its buckets, edges,
// fills and surface memory and write only their own rows and records.
//
// The entry the players and shells call: attachTarget, setBackground,
// addFills, then paintLocked (or paint) and reset.
#pragma once

#include <cstdint>
#include <vector>

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/RasterLayerStack.h"
#include "player/render/raster/RasterTypes.h"

namespace tuvo {

class PixelSurface;
class RasterArena;
class RasterBandContext;
class RasterBitmap;
class RasterEntryPool;
class RasterPlayerLink;
struct ActiveEdge;
struct CoverageRun;
struct RasterGlobals;
struct RasterScratch;

// Target pixel formats (those of PixelSurface).
enum RasterPixelFormat : int32_t {
    kRaster555 = 0,
    kRaster32 = 1,
    kRaster32Alpha = 2,
};

// Quality flags.
enum RasterQualityFlags : int32_t {
    kQualitySmoothBitmaps = 0x1,
    kQualityHigh = 0x4,  // shrunk bitmaps are area-sampled
};

// A bitmap rectangle: target pixels, then the bitmap pixels they show.
struct BitmapRectRecord {
    int32_t xmin, xmax, ymin, ymax;
    int32_t sx0, sx1, sy0, sy1;
};

// Whether the background is an erase (transparent) or the colour.
enum class BackgroundClear : uint8_t { No, Yes };

class RasterContext {
public:
    static constexpr int32_t kMaxBands = 15;
    static constexpr int32_t kMaxDirtyRects = 3;

    RasterContext(RasterGlobals* globals, RasterPlayerLink* player);
    virtual ~RasterContext();
    RasterContext(const RasterContext&) = delete;
    RasterContext& operator=(const RasterContext&) = delete;

    // The target with its clip (pixels, or null for the whole surface) and
    // anti-alias factor (0 keeps the current one). A null surface empties
    // the clip.
    void attachTarget(PixelSurface* surface, const SRECT* clip, int32_t factor);
    // Keeps at most three, each non-empty one multiplied by the factor.
    void setDirtyRects(const SRECT* rects, int32_t count);
    bool intersectsDirtyRects(const SRECT& rect) const;
    // Adds a shape: its edges, its fills (linked through nextFill), the clip
    // chain (kNoClipChain, kEmptyClipChain or the first clip fill) and its
    // layer stack (or null). Answers whether anything was added.
    bool addFills(RasterEdge* edges, RasterFill* fills, uintptr_t clipChain, RasterLayerStack* layers);
    // Stamps the layer number into the stack as addFills does and skips it.
    void skipLayer(RasterLayerStack* layers);
    // colour 0xRRGGBB; with BackgroundClear::Yes the background erases to
    // transparent. Without, the rectangles (pixels) are erased.
    void setBackground(uint32_t colour, BackgroundClear clear, const SRECT* rects, int32_t count);
    void addEraseRects(const SRECT* rects, int32_t count);
    // Each non-empty rectangle becomes one layer; any number between two
    // releaseBitmapRects.
    enum class BitmapSmoothing : uint8_t { Off, On };
    void addBitmapRects(const BitmapRectRecord* records, RasterBitmap* const* bitmaps, int32_t count,
                        BitmapSmoothing smoothing);
    void releaseBitmapRects();
    void releaseBackground();
    void reset();
    // Paints the target's locked pixels.
    void paint();
    void paintLocked();
    // Paints what was added so far and forgets it: later draws are laid
    // over the painted pixels (the background among them is painted once).
    // A draw that writes the target's pixels itself (a picture copied
    // straight onto it) comes between.
    void paintPending();
    // For a surface drawn through the GPU: paints the changed rectangle
    // into the surface and hands it to the GPU target.
    void paintAndPresent();
    bool holdsEdge(const RasterEdge* edge) const;
    bool tryMarkBusy();
    void clearBusy() { busy = 0; }

    SPOINT toSupersampled(SPOINT p) const { return {p.x * aaFactor, p.y * aaFactor}; }
    // The supersampling factor's power of two (the least s with 2^s >= aaFactor).
    int32_t aaShift() const {
        int32_t s = 0;
        while ((1 << s) < aaFactor)
            ++s;
        return s;
    }
    SPOINT toPixels(SPOINT p) const;
    void toPixelMatrix(const SMATRIX& in, SMATRIX& out) const;
    void toPixelMatrixInPlace(SMATRIX& matrix) const;

    // The row loop of one thread over supersampled rows [startRow, endRow).
    void paintRows(int32_t firstRow, int32_t startRow, int32_t endRow);

    // --- State read by the procedures of the rasterizer. ---
    RasterFill* activeFillsHead = nullptr;  // top of the fill stack
    uint32_t paintSerial = 0;  // this paint's number, process-wide (the fills' stack hints)
    RasterFill* activeFillsTail = nullptr;
    uint8_t edgesUnsorted = 0;
    ActiveEdge* activeEdges = nullptr;
    // The edges the scans removed this paint, linked by next: the rows
    // after take them again before the pool's fresh entries, so that a
    // paint of many shapes keeps about as many edges as a row has active
    // (in cache) instead of one new entry for every edge it paints.
    ActiveEdge* freeEdges = nullptr;
    // A scan merges the next row's new edges into the list as it walks:
    // that row is not activated again. scanEndRow bounds it.
    int32_t preActivatedRow = INT32_MIN;
    int32_t scanEndRow = 0;
    RasterEdge** buckets = nullptr;
    int32_t bucketCapacity = 0;
    int32_t rowCount = 0;
    int32_t currentRow = 0;
    int32_t boundsMinY = 0x7fffffff, boundsMaxY = 0, boundsMinX = 0x7fffffff, boundsMaxX = 0;
    CoverageRun* runList = nullptr;
    CoverageRun* runCursor = nullptr;
    uint8_t* rowPixels = nullptr;
    int32_t pixelRow = 0;
    uint8_t floatEdges = 0;
    int32_t aaFactor = 2;
    int32_t qualityFlags = 0;
    uint8_t ditherEnabled = 1;
    uint8_t linearAveraging = 0;
    uint64_t layerCounter = 0;  // the next layer << 16: a fill's depth key above the order bits
    uint8_t composeOverTarget = 0;
    // Whether a cached picture at a whole-pixel place may be copied straight
    // onto the target (RasterPaintDevice::canBlit); off, every picture goes
    // through the bitmap fill. `pictureBlits` counts the copies made.
    uint8_t allowBlits = 1;
    uint32_t pictureBlits = 0;
    uint8_t pending = 0;
    uint8_t paintSuppressed = 1;
    uint8_t layerAlphaApplies = 0;
    RasterEntryPool* runPool = nullptr;
    RasterEntryPool* edgePool = nullptr;
    RasterArena* arena = nullptr;
    PixelSurface* surface = nullptr;
    SRECT clip = SRECT::empty();
    SRECT pixelClip = SRECT::empty();
    RasterGlobals* globals;
    RasterPlayerLink* player;
    int32_t dirtyCount = 0;
    SRECT dirtyRects[kMaxDirtyRects] = {};
    int32_t lastSpanEnd = 0;
    int32_t swfVersion = 51;
    int32_t maxSpanFills = 24;
    uint8_t bottomUp = 0;
    uint8_t hasLayersOrText = 0;
    uint8_t* pixels = nullptr;
    uint8_t* pixelEnd = nullptr;
    int32_t rowBytes = 0;
    int32_t pixelFormat = kRaster32;
    int32_t height = 0;
    int32_t columnOffset = 0;
    SpanWriteProc writeSpan = nullptr;
    SpanReadProc readSpan = nullptr;
    int32_t lockCount = 0;
    uint64_t clearOnFirstLock = 0;
    void* presentValue = nullptr;
    RasterBandContext* bands[kMaxBands] = {};
    int32_t threadIndex = -1;
    uint8_t busy = 0;
    RasterFill* backgroundFill = nullptr;
    RasterEdge backgroundEdges[2] = {};
    RasterFill* eraseFill = nullptr;
    RasterEdge* eraseEdges = nullptr;
    // Bitmap rectangles: a fill and a pair of edges each, until
    // releaseBitmapRects (the edges never move while the buckets hold them).
    RasterFill** bitmapRectFills = nullptr;
    RasterEdge** bitmapRectEdges = nullptr;
    int32_t bitmapRectFillCount = 0;
    int32_t bitmapRectCapacity = 0;
    int32_t activeByClass[3] = {0, 0, 0};
    int32_t alignedShift = 0;
    // The spans the first row of an aligned stretch emitted (pixel columns
    // and the visible fills, top first), painted again on the rows after it
    // whose edges are the same.
    struct RepeatedSpan {
        int32_t x0, x1, first, count;
    };
    std::vector<RepeatedSpan> repeatedSpans;
    std::vector<RasterFill*> repeatedFills;
    uint8_t recordingSpans = 0;
    // Pixel rows this context scanned once for all their sub-rows, and the
    // stretches of those rows whose edges share pixels, scanned sub-row by
    // sub-row on their own.
    int64_t rowsScannedAtOnce = 0;
    int64_t sharedStretchesScanned = 0;
    // Of those, the stretches whose every span showed one opaque solid
    // fill, painted from their samples' sums without coverage runs.
    int64_t sharedStretchesSummed = 0;
    // The whole-row scan's working arrays, kept from row to row: each
    // edge's column on every sub-row (aaFactor columns an edge), its least
    // and greatest column, and the stretches of edges whose pixels overlap.
    struct EdgeStretch {
        int32_t firstEdge, endEdge;  // edges [firstEdge, endEdge) of the row, in column order
        int32_t firstPixel, endPixel;
    };
    std::vector<ActiveEdge*> rowEdges;
    std::vector<int32_t> rowCrossings;
    std::vector<int32_t> rowBounds;
    std::vector<EdgeStretch> rowStretches;
    std::vector<int32_t> stretchOrder;  // a stretch's edges in a sub-row's column order
    // A stretch's edges as crossings of the few fills they change: the
    // places of the edge's fill and second fill (-1 for none) among those,
    // the edge's rule and direction.
    struct FewFillsCrossing {
        int8_t fill, fill2;
        uint8_t rule;
        int8_t direction;
    };
    std::vector<FewFillsCrossing> stretchCrossings;
    // While a stretch's sub-rows are summed (summingSamples): the colour
    // sums of its pixels' samples (a pixel's four lanes in one word, 16 bits
    // each, blue lowest: at most 255 times the f² samples a lane), its columns
    // [sumsStart, sumsEnd), the samples the spans covered, and whether
    // every span showed one opaque solid fill.
    std::vector<uint64_t> stretchSums;
    int32_t sumsStart = 0, sumsEnd = 0;
    int64_t sumsCovered = 0;
    uint8_t summingSamples = 0;
    uint8_t sumsUniform = 0;
    // While a sub-row is walked from right to left (crossing each edge
    // back), a span emitted at x lies right of x, up to lastSpanEnd.
    uint8_t spansLeftward = 0;

    // Small shapes painted on their own: a shape of one opaque solid fill,
    // added over this paint's opaque background colour, whose pixels no
    // other layer's pixels touch, shows in each of its pixels the sum of
    // its samples' colours, its own and the background's. Such a shape is
    // taken out of the buckets and scanned alone after the rows, its
    // sub-rows' coverage summed per pixel in a scratch of its few pixels:
    // the row scan never walks its edges. `allowSmallShapes` off sends
    // every shape through the row scan; `smallShapesPainted` counts those
    // painted alone.
    struct SmallShape {
        RasterEdge* edges;
        RasterFill* fill;
        SRECT box;  // pixels it may touch
        uint8_t alone;
    };
    static constexpr int32_t kSmallShapeSide = 32;   // pixels, at most, of a small shape's box
    static constexpr int32_t kSmallShapeEdges = 32;  // edges, at most, of a small shape
    std::vector<SmallShape> smallShapes;
    std::vector<SRECT> layerBoxes;  // pixels: the other layers added over the background
    uint8_t allowSmallShapes = 1;
    uint8_t opaqueBackground = 0;  // the first layer is the background, an opaque colour
    // The pixels of the small shapes' boxes filed so far: past a quarter of
    // the target's, few would be alone and none is filed.
    int64_t smallShapeArea = 0;
    int64_t smallShapesPainted = 0;
    // The grid the shapes are found alone in: each cell's shapes, and
    // whether another layer reaches into it.
    std::vector<int32_t> cellFirst, cellShapes;
    std::vector<uint8_t> cellTaken;

    // --- The scan converter (one thread). ---
    void activateRow(int32_t activationRow);
    // An active edge of the painting thread for an edge of the buckets, set
    // up on activationRow; null when the edge does not take part (or the
    // pool ran out: poolEmpty).
    ActiveEdge* makeActiveEdge(RasterEdge* e, int32_t activationRow, bool* poolEmpty);
    // The new edges of a row's bucket set up on activationRow, sorted by
    // column (stable); false, with nothing taken, when there are more than
    // `capacity`.
    bool collectActivation(int32_t bucketRow, int32_t activationRow, ActiveEdge** out, int32_t capacity,
                           int32_t* count);
    void sortActiveEdges();
    void scanRow();
    void scanAligned(int32_t paint, int32_t endRow);
    // The row of an aligned stretch at currentRow painted with the spans
    // the stretch's recorded row emitted.
    void repeatAlignedRow();
    void beginPixelRow(int32_t row);
    void resolveRow();
    // Turns a list of coverage runs of the pixel row at currentRow into
    // pixels (the row's pixels already begun).
    void resolveRuns(CoverageRun* runs);
    // Scans the pixel row at currentRow (its first sub-row) once for all
    // its sub-rows when its edges allow, leaving currentRow at its last
    // sub-row; false, with nothing done, when they do not.
    bool scanRowAtOnce();
    // Composites the visible fills (top first) over columns [x0, x1).
    void compositeSpan(int32_t x0, int32_t x1, RasterFill* const* fills, int32_t count);
    // Writes one pixel of a resolved colour.
    void writePixel(int32_t x, SpanPixel colour);
    // Writes an opaque pixel, as its 32-bit word, at column x of a row of a
    // 32-bit target: what writePixel does with an opaque colour there.
    void writeOpaqueWord(int32_t x, uint32_t word) {
        if (!rowPixels)
            return;
        uint32_t* dst = reinterpret_cast<uint32_t*>(rowPixels) + columnOffset + x;
        if (reinterpret_cast<const uint8_t*>(dst + 1) <= pixelEnd)
            *dst = word;
    }

protected:
    struct BandTag {};
    RasterContext(BandTag, RasterGlobals* globals, RasterPlayerLink* player, int32_t index);

private:
    void ensureBuckets();
    // Buckets the edges; `box` becomes their bounds (supersampled, empty
    // when none lies in the clip).
    void addEdges(RasterEdge* edges, bool forgetClones, SRECT* box);
    // Files a layer just added: a small shape, or the box of another.
    void noteLayer(RasterEdge* edges, RasterFill* fills, uintptr_t clipChain, const RasterLayerStack* layers,
                   const SRECT& box);
    // Finds the small shapes whose pixels are their own and takes their
    // edges out of the buckets (before the rows are scanned).
    void takeLoneShapes();
    bool crowded() const {
        return 4 * smallShapeArea > static_cast<int64_t>(pixelClip.xmax - pixelClip.xmin) * (pixelClip.ymax - pixelClip.ymin);
    }
    // Paints them over the scanned rows.
    void paintLoneShapes();
    void paintSmallShape(const SmallShape& shape);
    void takePools(int32_t index);
    void rewindPools();

    // Span resolution (one scan).
    // Ends the span at column x. Most calls come from crossings that change
    // the stack with no span to emit (it would end before it starts): they
    // are answered here without a call.
    void emitSpan(int32_t x) {
        if (!spansLeftward && x <= lastSpanEnd) {
            lastSpanEnd = x;
            return;
        }
        emitSpanFrom(x);
    }
    void emitSpanFrom(int32_t x);
    void toggleFill(RasterFill* fill, int32_t x);
    // Changes the fill stack as a crossing of the edge at column x does.
    void crossEdge(ActiveEdge* e, int32_t x);
    // Paints pixel columns [x0, x1) that every sub-row covers with the same
    // visible fills (top first).
    void paintInteriorSpan(int32_t x0, int32_t x1, RasterFill* const* fills, int32_t count);
    // Resolves the pixels an edge crosses: x holds its column on each
    // sub-row (lo the least, hi the greatest), left and right the visible
    // fills before and after it. Like scanSharedStretch, for the whole-row
    // scan alone (a 32-bit target).
    void resolveEdgePixels(const int32_t* x, int32_t lo, int32_t hi, RasterFill* const* left, int32_t leftCount,
                           RasterFill* const* right, int32_t rightCount);
    // Scans edges [first, end) of the row's edges, whose pixels overlap,
    // sub-row by sub-row over pixel columns [firstPixel, endPixel) and
    // resolves them, leaving the fill stack as after the last of them.
    void scanSharedStretch(const EdgeStretch& stretch);
    // How sumStretchFromItsFills left a stretch: its pixels written from the
    // sums; some sample sees no fill or not one opaque solid colour (the
    // coverage runs paint it); or a clip guards a fill that shows, which
    // the fill stack's own scan decides.
    enum class StretchSums : uint8_t { Painted, Mixed, Undecided };
    // Sums the stretch's sub-rows over columns [x0, x1) into stretchSums
    // from the few fills its edges change, kept in a small array, and the
    // top fill of the stack that none of them changes. Painted leaves the
    // fill stack as after the stretch, the others as before it.
    StretchSums sumStretchFromItsFills(ActiveEdge* const* edges, const int32_t* x, int32_t n, int32_t x0, int32_t x1);
    // Adds a span's samples to the stretch's sums.
    void addSpanSamples(int32_t x0, int32_t x1);
    // Crosses e back at column x: undoes crossEdge(e, x).
    void crossEdgeBack(ActiveEdge* e, int32_t x);
    // Undoes crossEdge(e) without emitting a span.
    void uncrossEdge(ActiveEdge* e);
    void removeFill(RasterFill* fill, int32_t x);
    void insertFill(RasterFill* fill, int32_t x);
    void emptyFillStack();
    void recordSpan(int32_t x0, int32_t x1);
    CoverageRun* splitRun(CoverageRun* run, int32_t x);
    void removeEdge(ActiveEdge* e);
};

// A band of a banded paint: the same record with the rows it paints.
class RasterBandContext final : public RasterContext {
public:
    RasterBandContext(RasterGlobals* globals, RasterPlayerLink* player, int32_t index)
        : RasterContext(BandTag{}, globals, player, index) {}
    ~RasterBandContext() override;
    void setupFrom(const RasterContext& main);

    int32_t firstRow = 0;
    int32_t bandStart = 0;
    int32_t bandEnd = 0;
};

// The fill's position in the depth order: the fills of one addFills call
// share the high half.
inline uint32_t layerOfDepthKey(uint32_t key) { return key >> 16; }

// Whether the scan may take a pixel row's sub-rows at once where its edges
// allow (the pixels are the same either way); tests turn it off to compare
// with a scan of every sub-row. Answers the previous setting.
bool useRowAtOnceScan(bool use);

}  // namespace tuvo
