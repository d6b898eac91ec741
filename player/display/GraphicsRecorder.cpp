/*
 * Appends drawing commands to one growing buffer of 32-bit words and keeps the bounds, pen and
 * line state in step. A drawing call reserves zeroed words with appendCommand, writes its fields
 * at fixed byte offsets, and ends in finishCommand, which counts the command and takes a new
 * revision. Paths and triangles store only ranges into the shared lists of GraphicsPathData.
 * Gradient and bitmap fills own heap objects through pointers in their words, which freeOwnedParts
 * deletes and copyCommand duplicates. Readers walk from first() with next(), stepping by each
 * command's own length.
 */
#include "player/display/GraphicsRecorder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include "player/base/geom/CubicGeometry.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/image/BitmapDataCore.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/render/raster/GradientRamp.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Revisions are drawn from one counter for every recorder, so that a
// revision names one state of one recorder: a cache keyed by a recorder's
// address cannot take a later recorder at that address for the one it saw.
uint32_t nextRevision() {
    // Relaxed order is enough, because only the number itself must be unique and no other memory
    // is ordered by it. The first call returns 1.
    static std::atomic<uint32_t> counter{0};
    return counter.fetch_add(1, std::memory_order_relaxed) + 1;
}

// Command buffers come from FixedMalloc rather than malloc where the heap
// exists. A script that draws many shapes in one frame holds a first buffer
// of 280 words for each until the first paint trims it: among malloc's
// small long-lived records the freed buffers would stay as holes between
// them, resident for good; in FixedMalloc's size classes they fill pages of
// their own, which go back to the page heap once their buffers are all
// freed, and from there to the system with the next collection. Without a
// heap (a recorder used on its own) they come from malloc. Null when the
// memory is not there.
uint32_t* allocBuffer(size_t words, bool* inFixedMalloc) {
    *inFixedMalloc = gFixedMalloc != nullptr;
    if (gFixedMalloc)
        return static_cast<uint32_t*>(gFixedMalloc->alloc(words * sizeof(uint32_t), FixedMayFail));
    return static_cast<uint32_t*>(std::malloc(words * sizeof(uint32_t)));
}

// The flag must be the one allocBuffer gave with this buffer. The heap may have come or gone
// since, so its presence now does not tell which allocator owns the memory.
void freeBuffer(uint32_t* buffer, bool inFixedMalloc) {
    if (!buffer)
        return;
    if (!inFixedMalloc)
        std::free(buffer);
    else if (gFixedMalloc)
        gFixedMalloc->free(buffer);
    // else the heap that held it is gone, and its pages with it.
}

// The SWF version the node's content follows: its timeline's movie, or the
// newest rules for nodes without one.
int32_t versionOf(const DisplayNode* node) {
    // The nearest timeline decides, starting with the node itself. A null node skips the loop and
    // gets the newest rules as well.
    for (const DisplayNode* n = node; n; n = n->parent) {
        if (Timeline* t = n->timeline)
            return t->root ? t->root->swfVersion() : 51;
    }
    return 51;
}

// The offset counts bytes and T decides the width: an int16_t at offset 6 fills bytes 6 and 7. The
// copy goes through memcpy because a pointer may lie at an address aligned only for 32-bit words.
template <typename T>
void put(uint32_t* command, int offset, T value) {
    std::memcpy(reinterpret_cast<uint8_t*>(command) + offset, &value, sizeof value);
}

template <typename T>
T get(const uint8_t* command, int offset) {
    T value;
    std::memcpy(&value, command + offset, sizeof value);
    return value;
}

// A percentage 0..100 (NaN as 0) times 255.
int16_t alphaOf(double percent) {
    // NaN is the one value unequal to itself. The product is cut, not rounded, and its largest
    // value, 25500, still fits 16 bits; 50 percent is stored as 12750.
    double clamped = percent == percent ? std::clamp(percent, 0.0, 100.0) : 0.0;
    return static_cast<int16_t>(clamped * 255);
}

SRECT boxOf(SPOINT a, SPOINT b) {
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

// An empty rectangle on either side is handled apart, since its numbers are no extent and would
// distort the minimum and maximum.
void unite(SRECT& into, const SRECT& r) {
    if (r.isEmpty())
        return;
    if (into.isEmpty()) {
        into = r;
        return;
    }
    into.xmin = std::min(into.xmin, r.xmin);
    into.xmax = std::max(into.xmax, r.xmax);
    into.ymin = std::min(into.ymin, r.ymin);
    into.ymax = std::max(into.ymax, r.ymax);
}

// The sum is made in 64 bits and then clamped, so a box near the limit stops there instead of
// wrapping: 2147483640 grown by 20 gives 2147483647.
int32_t grownBy(int32_t v, int64_t d) {
    return static_cast<int32_t>(std::clamp<int64_t>(v + d, INT32_MIN, INT32_MAX));
}

SRECT grown(const SRECT& r, int32_t d) {
    if (r.isEmpty())
        return r;
    return {grownBy(r.xmin, -d), grownBy(r.xmax, d), grownBy(r.ymin, -d), grownBy(r.ymax, d)};
}

// The limit is the largest float below 2 to the 31st, so a clamped value can be converted to
// int32_t without overflow.
int32_t roundedCoordinate(float v) { return static_cast<int32_t>(std::nearbyint(std::clamp(v, -2147483520.0f, 2147483520.0f))); }

// The exact bounds of a quadratic curve: its ends and the turning point of
// either coordinate when it lies inside the curve.
SRECT quadraticBounds(SPOINT p0, SPOINT p1, SPOINT p2) {
    SRECT r = boxOf(p0, p2);
    auto extremum = [](double a, double b, double c, double* at) {
        double denominator = a - 2 * b + c;
        // A zero here means that the coordinate runs evenly along the curve and has no turning
        // point.
        if (denominator == 0)
            return false;
        // The parameter at which the slope is zero. With ends at 0 and the control at 100, the
        // denominator is -200 and t is 0.5, which puts the turning point at 50, half way to the
        // control.
        double t = (a - b) / denominator;
        if (!(t > 0 && t < 1))
            return false;
        *at = (1 - t) * (1 - t) * a + 2 * (1 - t) * t * b + t * t * c;
        return true;
    };
    double v;
    if (extremum(p0.x, p1.x, p2.x, &v)) {
        int32_t x = static_cast<int32_t>(std::nearbyint(v));
        r.xmin = std::min(r.xmin, x);
        r.xmax = std::max(r.xmax, x);
    }
    if (extremum(p0.y, p1.y, p2.y, &v)) {
        int32_t y = static_cast<int32_t>(std::nearbyint(v));
        r.ymin = std::min(r.ymin, y);
        r.ymax = std::max(r.ymax, y);
    }
    return r;
}

SPOINT roundedPoint(float x, float y) { return {roundedCoordinate(x), roundedCoordinate(y)}; }

// Appends n values to a list of the path data, scaled.
template <typename T>
void appendScaled(std::vector<T>& list, const double* values, uint32_t n, double scale) {
    list.reserve(list.size() + n);
    for (uint32_t i = 0; i < n; ++i)
        list.push_back(static_cast<T>(values[i] * scale));
}

}  // namespace

// The number of coordinate pairs a command takes. The wide forms take two, of which the bounds use
// the last. The -1 for an unknown command makes unitePathBounds stop there, as it cannot tell
// where the next command's points begin.
int32_t pathCommandPairs(int32_t command) {
    switch (command) {
    case kPathNoOp: return 0;
    case kPathMoveTo:
    case kPathLineTo: return 1;
    case kPathCurveTo:
    case kPathWideMoveTo:
    case kPathWideLineTo: return 2;
    case kPathCubicCurveTo: return 3;
    default: return -1;
    }
}

// Even an empty recorder names a state of its own: 0 stands for no
// recorder at all.
GraphicsRecorder::GraphicsRecorder() : revision_(nextRevision()) {}

GraphicsRecorder::~GraphicsRecorder() {
    // This comes first because the pointers to the owned parts are read out of the buffer.
    freeOwnedParts();
    freeBuffer(buffer_, bufferInFixedMalloc_);
}

int32_t GraphicsRecorder::int32At(const uint8_t* command, int offset) { return get<int32_t>(command, offset); }
int16_t GraphicsRecorder::int16At(const uint8_t* command, int offset) { return get<int16_t>(command, offset); }
const void* GraphicsRecorder::pointerAt(const uint8_t* command, int offset) { return get<const void*>(command, offset); }

int32_t GraphicsRecorder::contentVersion(const DisplayNode* node) { return versionOf(node); }

// The command must be a bitmap fill: in other kinds the bytes from 16 on hold something else, such
// as the end y of a curve.
BitmapDataCore* GraphicsRecorder::bitmapAt(const uint8_t* command) {
    // The command's reference keeps the pixels alive and draws the node
    // again when they change.
    const auto* reference = static_cast<const BitmapDataRef*>(pointerAt(command, 16));
    return reference ? reference->bitmap : nullptr;
}

// The end is recognised by the last command's offset, so the buffer needs no end marker. Nothing
// may be appended during a walk, as the buffer can move.
const uint8_t* GraphicsRecorder::next(const uint8_t* command) const {
    if (!command || (lastAt_ != kNoCommand && command == reinterpret_cast<const uint8_t*>(buffer_ + lastAt_)))
        return nullptr;
    return command + sizeOf(command) * 4;
}

// Each append needs its finishCommand before the next one, since the count is raised only there.
// The returned pointer holds until another append or a trim moves the buffer.
uint32_t* GraphicsRecorder::appendCommand(DisplayNode* node, uint8_t kind, uint8_t words) {
    (void)node;
    // With no commands counted, writing starts at the front again, which reuses the buffer that
    // clear() leaves in place.
    uint32_t* at = commandCount_ ? buffer_ + usedWords() : buffer_;
    if (!buffer_ || static_cast<size_t>(at - buffer_) + words > capacityWords_) {
        size_t used = commandCount_ ? static_cast<size_t>(at - buffer_) : 0;
        size_t capacity = buffer_ ? capacityWords_ : 0;
        // Growth is by half, 280 words to 420, or straight to what is needed when that falls
        // short: a buffer trimmed to 5 full words would grow to 7, but an 8-word command makes it
        // 13.
        size_t grownCapacity = buffer_ ? capacity + capacity / 2 : kFirstCapacityWords;
        if (grownCapacity < used + words)
            grownCapacity = used + words;
        // Offsets and the capacity are kept in 32 bits.
        if (grownCapacity >= kNoCommand)
            abortOnTooLargeAllocation();
        bool inFixedMalloc = false;
        uint32_t* fresh = allocBuffer(grownCapacity, &inFixedMalloc);
        // The old buffer is released only after the copy, so a throw here leaves the recorded
        // commands as they were.
        if (!fresh)
            throw std::bad_alloc();
        if (used)
            std::memcpy(fresh, buffer_, used * sizeof(uint32_t));
        freeBuffer(buffer_, bufferInFixedMalloc_);
        buffer_ = fresh;
        bufferInFixedMalloc_ = inFixedMalloc;
        capacityWords_ = static_cast<uint32_t>(grownCapacity);
        at = buffer_ + used;
    }
    // Callers write only the fields they need, so the others must read as 0 and not as remains of
    // an earlier command. A gradient fill, for one, leaves byte 4 unwritten.
    std::memset(at, 0, words * sizeof(uint32_t));
    reinterpret_cast<uint8_t*>(at)[0] = kind;
    reinterpret_cast<uint8_t*>(at)[1] = words;
    lastAt_ = static_cast<uint32_t>(at - buffer_);
    return at;
}

// Moves the commands to a smaller buffer when much of the present one is spare. The drawing and
// its revision stay the same, but command pointers taken earlier no longer hold.
void GraphicsRecorder::trimToCommands() {
    if (!buffer_)
        return;
    size_t used = commandCount_ ? usedWords() : 0;
    size_t capacity = capacityWords_;
    // Spare room of up to half the used words plus 16 is tolerated: with 40 words used, a capacity
    // of 76 stays and 77 is trimmed.
    if (capacity - used <= used / 2 + 16)
        return;
    if (used == 0) {
        freeBuffer(buffer_, bufferInFixedMalloc_);
        buffer_ = nullptr;
        lastAt_ = kNoCommand;
        capacityWords_ = 0;
        return;
    }
    // The fitted copy goes to the size class of its own length, beside
    // other fitted drawings, and the first buffer leaves its page.
    bool inFixedMalloc = false;
    uint32_t* fitted = allocBuffer(used, &inFixedMalloc);
    if (!fitted)
        return;  // the larger buffer still holds everything
    std::memcpy(fitted, buffer_, used * sizeof(uint32_t));
    freeBuffer(buffer_, bufferInFixedMalloc_);
    buffer_ = fitted;
    bufferInFixedMalloc_ = inFixedMalloc;
    capacityWords_ = static_cast<uint32_t>(used);
}

// How far the current line style reaches beyond a path's own box, in twips. Half the width is
// rounded up. The miter limit is in 256ths, so a limit of 3 (768) on a width of 20 gives 1024 * 20
// / 512 = 40, against a half width of 10.
int32_t GraphicsRecorder::strokeGrowth() const {
    int32_t half = (lineWidth_ + 1) / 2;
    if (miterLimit_ <= 0)
        return half;
    int64_t miter = (static_cast<int64_t>(miterLimit_) + 256) * lineWidth_ / 512;
    return static_cast<int32_t>(std::max<int64_t>(half, miter));
}

void GraphicsRecorder::growStroked(const SRECT& box, int32_t growth) { unite(strokedBounds_, grown(box, growth)); }

// Called after the command's fields are written and its bounds united, because the steps below
// copy the bounds and tell the node. A null node is allowed and has nothing to mark.
void GraphicsRecorder::finishCommand(DisplayNode* node) {
    ++commandCount_;
    revision_ = nextRevision();
    if (autoInvalidate && node) {
        node->markDirty(DisplayNode::kDirty);
        node->freeRenderCache();
    }
    // For this older content fill and stroked bounds are the same box, which is why lineTo and
    // curveTo update only the stroked one for it.
    if (versionOf(node) < 8)
        fillBounds_ = strokedBounds_;
    // The highest limit falls back to 0 only in clear(), so once a miter line has been set, each
    // later command marks the bounds stale too.
    if (maxMiterLimit_ > 0)
        boundsStale_ = true;
}

void GraphicsRecorder::beginFill(DisplayNode* node, uint32_t colour, double alphaPercent) {
    uint32_t* c = appendCommand(node, kGraphicsSolidFill, 3);
    // A colour of all ones means none: byte 4 flags it and white is stored. Any other colour loses
    // its top byte.
    bool none = colour == 0xffffffffu;
    put<uint8_t>(c, 4, none ? 1 : 0);
    put<int16_t>(c, 6, alphaOf(alphaPercent));
    put<uint32_t>(c, 8, none ? 0xffffffu : colour & 0xffffffu);
    finishCommand(node);
}

void GraphicsRecorder::beginGradientFill(DisplayNode* node, GradientShapeKind shape, int32_t count,
                                         const uint32_t* ratios, const double* alphaPercents,
                                         const uint32_t* colours, const SMATRIX& matrix, int32_t flags,
                                         FillTarget target) {
    // The checks come before anything is allocated or appended, so a rejected gradient leaves the
    // recording and its revision as they were.
    if (count < 0 || count > GradientRecord::kMaxStops)
        return;
    for (int32_t i = 0; i < count; ++i) {
        if (ratios[i] > 255)
            return;
    }
    auto* record = new GradientRecord();
    record->count = static_cast<uint8_t>(count);
    for (int32_t i = 0; i < count; ++i) {
        record->ratios[i] = static_cast<uint8_t>(ratios[i]);
        double percent = alphaPercents[i] == alphaPercents[i] ? std::clamp(alphaPercents[i], 0.0, 100.0) : 0.0;
        // Unlike in a solid fill, alpha is cut to 0..255 here and packed above the colour: 50
        // percent is 127, so red becomes 0x7fff0000.
        auto alpha = static_cast<uint32_t>(percent / 100 * 255);
        record->colors[i] = (colours[i] & 0xffffffu) | alpha << 24;
    }
    uint32_t* c = appendCommand(node, kGraphicsGradientFill, 8);
    put<uint8_t>(c, 5, target == FillTarget::Line ? 1 : 0);
    put<int16_t>(c, 6, shape == GradientShapeKind::Linear ? 1 : 0);
    // Two 64-bit pointers take bytes 8 to 23, which puts the flags at 24.
    put<const void*>(c, 8, new SMATRIX(matrix));
    put<const void*>(c, 16, record);
    put<int32_t>(c, 24, flags);
    finishCommand(node);
}

void GraphicsRecorder::lineStyle(DisplayNode* node, double thickness, uint32_t colour, uint16_t flags,
                                 double miterLimit, double alphaPercent) {
    uint32_t* c = appendCommand(node, kGraphicsLineStyle, 4);
    // A thickness of NaN means no line. It is told apart from a width of 0 by the flag in byte 2,
    // since both store 0 as the width.
    bool noLine = !(thickness == thickness);
    // Pixels to twips, cut to a whole number: 1.5 becomes 30. The upper clamp gives 5100, which
    // fits the 16-bit field.
    int32_t width = noLine ? 0 : static_cast<int32_t>(std::clamp(thickness, 0.0, 255.0) * 20);
    int32_t miter = 0;
    if ((flags & kLineJoinMask) == kLineJoinMiter) {
        // Kept in 256ths, so a limit of 3 is 768. Anything below 1 is raised to 256, and the top
        // value still fits 16 unsigned bits. Other joins keep 0, which strokeGrowth takes as no
        // miter.
        double scaled = miterLimit == miterLimit ? miterLimit * 256 : 0;
        miter = static_cast<int32_t>(std::clamp(scaled, 256.0, 65535.0));
    }
    put<uint8_t>(c, 2, noLine ? 1 : 0);
    put<uint16_t>(c, 4, static_cast<uint16_t>(miter));
    put<uint16_t>(c, 6, flags);
    put<int16_t>(c, 8, static_cast<int16_t>(width));
    put<int16_t>(c, 10, alphaOf(alphaPercent));
    put<uint32_t>(c, 12, colour & 0xffffffu);
    lineWidth_ = width;
    miterLimit_ = miter;
    maxMiterLimit_ = std::max(maxMiterLimit_, miter);
    // A style with some but not all of the mask's bits set counts as both kinds, so the two tests
    // are not alternatives.
    if (flags & kLineScaleMask)
        hasNonScalingLines_ = true;
    if ((flags & kLineScaleMask) != kLineScaleMask)
        hasScalingLines_ = true;
    finishCommand(node);
}

void GraphicsRecorder::beginBitmapFill(DisplayNode* node, BitmapDataCore* bitmap, const SMATRIX& matrix,
                                       BitmapRepeat repeat, BitmapSmoothing smoothing, FillTarget target) {
    uint32_t* c = appendCommand(node, kGraphicsBitmapFill, 6);
    put<uint8_t>(c, 4, 1);
    put<uint8_t>(c, 5, target == FillTarget::Line ? 1 : 0);
    put<uint8_t>(c, 6, repeat == BitmapRepeat::Clip ? 1 : 0);
    put<uint8_t>(c, 7, smoothing == BitmapSmoothing::On ? 1 : 0);
    put<const void*>(c, 8, new SMATRIX(matrix));
    // The command takes over the caller's reference to the bitmap.
    put<const void*>(c, 16, bitmap ? new BitmapDataRef(bitmap, node) : nullptr);
    // The caller's reference is dropped only once the command has its own, so the bitmap is held
    // throughout.
    if (bitmap)
        bitmap->release();
    finishCommand(node);
}

GraphicsPathData& GraphicsRecorder::ensurePathData() {
    if (!pathData_)
        pathData_ = std::make_unique<GraphicsPathData>();
    return *pathData_;
}

// The bounds of a path's commands from the pen; the pen ends at the last
// point drawn or moved to. A command past the coordinates stops the walk.
void GraphicsRecorder::unitePathBounds(DisplayNode* node, uint32_t firstCommand, uint32_t endCommand,
                                       uint32_t firstCoordinate, uint32_t endCoordinate) {
    const GraphicsPathData& d = *pathData_;
    int32_t growth = strokeGrowth();
    // Cubic commands count only from version 13 on.
    bool cubics = versionOf(node) >= 13;
    uint32_t at = firstCoordinate;
    auto point = [&](uint32_t i) { return roundedPoint(d.coordinates[i], d.coordinates[i + 1]); };
    for (uint32_t i = firstCommand; i < endCommand; ++i) {
        int32_t command = d.commands[i];
        // Only the command is passed over. Its coordinates are not consumed, so the next command
        // reads from the same place.
        if (command == kPathCubicCurveTo && !cubics)
            continue;
        int32_t pairs = pathCommandPairs(command);
        // As the position advances only by amounts checked here, it never passes the end and the
        // unsigned difference cannot wrap.
        if (pairs < 0 || endCoordinate - at < uint32_t(pairs) * 2)
            break;
        SRECT box = SRECT::empty();
        SPOINT end = point(at + (pairs - 1) * 2);
        switch (command) {
        case kPathNoOp: break;
        case kPathMoveTo:
        case kPathWideMoveTo: break;
        case kPathLineTo:
        case kPathWideLineTo: box = boxOf(pen(), end); break;
        case kPathCurveTo: box = quadraticBounds(pen(), point(at), end); break;
        case kPathCubicCurveTo: {
            CubicCurve curve = {{float(penX_), float(penY_)},
                                {d.coordinates[at], d.coordinates[at + 1]},
                                {d.coordinates[at + 2], d.coordinates[at + 3]},
                                {d.coordinates[at + 4], d.coordinates[at + 5]}};
            FloatRect f = cubicBounds(curve);
            box = {roundedCoordinate(f.xmin), roundedCoordinate(f.xmax), roundedCoordinate(f.ymin),
                   roundedCoordinate(f.ymax)};
            break;
        }
        }
        if (pairs > 0) {
            penX_ = end.x;
            penY_ = end.y;
        }
        if (!box.isEmpty()) {
            unite(fillBounds_, box);
            growStroked(box, growth);
        }
        at += uint32_t(pairs) * 2;
    }
}

void GraphicsRecorder::drawPath(DisplayNode* node, const int32_t* commands, uint32_t commandCount,
                                const double* data, uint32_t dataCount, PathWinding winding) {
    // Without a command or a whole coordinate pair nothing is recorded, and the revision stays.
    if (commandCount == 0 || dataCount < 2)
        return;
    GraphicsPathData& d = ensurePathData();
    auto firstCommand = uint32_t(d.commands.size()), firstCoordinate = uint32_t(d.coordinates.size());
    d.commands.insert(d.commands.end(), commands, commands + commandCount);
    appendScaled(d.coordinates, data, dataCount, 20.0);
    // The bounds are taken before the final move is added, which would otherwise pull the pen to
    // 0,0.
    unitePathBounds(node, firstCommand, uint32_t(d.commands.size()), firstCoordinate, uint32_t(d.coordinates.size()));
    // A final move closes the last subpath when the path is replayed.
    d.commands.push_back(kPathMoveTo);
    d.coordinates.push_back(0);
    d.coordinates.push_back(0);
    const auto* last = lastAt_ == kNoCommand ? nullptr : reinterpret_cast<const uint8_t*>(buffer_ + lastAt_);
    // A path straight after one of the same winding continues it and gets no move in between. This
    // is settled before the synthetic move below, which would itself become the last command and
    // may move the buffer.
    bool continues = last && kindOf(last) == kGraphicsPath && int32At(last, 20) == winding;
    SPOINT penAfter = pen();
    if (!continues)
        moveTo(node, 0, 0, MoveKind::Synthetic);
    uint32_t* c = appendCommand(node, kGraphicsPath, 7);
    // The ranges are half open and include the final move: a first path of 3 commands and 6
    // numbers stores 0 to 4 and 0 to 8.
    put<uint32_t>(c, 4, firstCommand);
    put<uint32_t>(c, 8, uint32_t(d.commands.size()));
    put<uint32_t>(c, 12, firstCoordinate);
    put<uint32_t>(c, 16, uint32_t(d.coordinates.size()));
    put<int32_t>(c, 20, winding);
    put<int32_t>(c, 24, continues ? 1 : 0);
    penX_ = penAfter.x;
    penY_ = penAfter.y;
    finishCommand(node);
}

// Every vertex into both bounds, the stroked ones grown by the line.
void GraphicsRecorder::uniteTriangleBounds(uint32_t firstVertex, uint32_t endVertex) {
    const GraphicsPathData& d = *pathData_;
    SRECT box = SRECT::empty();
    // Steps over x, y pairs; an odd number left at the end is ignored. A vertex counts whether or
    // not an index names it.
    for (uint32_t i = firstVertex; i + 1 < endVertex; i += 2) {
        SPOINT p = roundedPoint(d.coordinates[i], d.coordinates[i + 1]);
        unite(box, {p.x, p.x, p.y, p.y});
    }
    unite(fillBounds_, box);
    growStroked(box, strokeGrowth());
}

void GraphicsRecorder::drawTriangles(DisplayNode* node, const double* vertices, uint32_t vertexCount,
                                     const int32_t* indices, uint32_t indexCount, const double* uvt,
                                     uint32_t uvtCount, int32_t culling) {
    GraphicsPathData& d = ensurePathData();
    auto firstVertex = uint32_t(d.coordinates.size()), firstIndex = uint32_t(d.commands.size()),
         firstUvt = uint32_t(d.uvt.size());
    // The counts are of numbers, not of corners, so three corners are 6. Vertices share the
    // coordinate list with paths, and indices go into the command list; only the uvt values have a
    // list of their own, and they are not scaled to twips.
    appendScaled(d.coordinates, vertices, vertexCount, 20.0);
    if (indexCount)
        d.commands.insert(d.commands.end(), indices, indices + indexCount);
    if (uvtCount)
        appendScaled(d.uvt, uvt, uvtCount, 1.0);
    uniteTriangleBounds(firstVertex, uint32_t(d.coordinates.size()));
    // A synthetic move leaves the pen alone, so the next line is still measured from where the pen
    // was before the triangles.
    moveTo(node, 0, 0, MoveKind::Synthetic);
    uint32_t* c = appendCommand(node, kGraphicsTriangles, 8);
    put<uint32_t>(c, 4, firstVertex);
    put<uint32_t>(c, 8, uint32_t(d.coordinates.size()));
    put<uint32_t>(c, 12, firstIndex);
    put<uint32_t>(c, 16, uint32_t(d.commands.size()));
    put<uint32_t>(c, 20, firstUvt);
    put<uint32_t>(c, 24, uint32_t(d.uvt.size()));
    put<int32_t>(c, 28, culling);
    finishCommand(node);
}

void GraphicsRecorder::endFill(DisplayNode* node) {
    appendCommand(node, kGraphicsEndFill, 1);
    finishCommand(node);
}

void GraphicsRecorder::moveTo(DisplayNode* node, int32_t x, int32_t y, MoveKind kind) {
    uint32_t* c = appendCommand(node, kGraphicsMoveTo, 3);
    // The kind is stored so that copyCommand can replay the move in the same way and keep the
    // copy's pen in step.
    put<uint8_t>(c, 2, kind == MoveKind::Synthetic ? 1 : 0);
    put<int32_t>(c, 4, x);
    put<int32_t>(c, 8, y);
    if (kind == MoveKind::Pen) {
        penX_ = x;
        penY_ = y;
    }
    finishCommand(node);
}

void GraphicsRecorder::lineTo(DisplayNode* node, int32_t x, int32_t y) {
    uint32_t* c = appendCommand(node, kGraphicsLineTo, 3);
    put<uint8_t>(c, 3, 1);
    put<int32_t>(c, 4, x);
    put<int32_t>(c, 8, y);
    // The box needs the pen's old position, so the pen is moved only after the bounds are done.
    SRECT box = boxOf(pen(), {x, y});
    if (versionOf(node) >= 8) {
        unite(fillBounds_, box);
        growStroked(box, strokeGrowth());
    } else {
        // Older content grows the box by the whole width and leaves miters out: a width of 20 adds
        // 20 here, against 10 above for a line without a miter.
        growStroked(box, lineWidth_);
    }
    penX_ = x;
    penY_ = y;
    finishCommand(node);
}

void GraphicsRecorder::curveTo(DisplayNode* node, int32_t cx, int32_t cy, int32_t ax, int32_t ay) {
    uint32_t* c = appendCommand(node, kGraphicsCurveTo, 5);
    put<int32_t>(c, 4, cx);
    put<int32_t>(c, 8, cy);
    put<int32_t>(c, 12, ax);
    put<int32_t>(c, 16, ay);
    if (versionOf(node) >= 8) {
        SRECT box = quadraticBounds(pen(), {cx, cy}, {ax, ay});
        unite(fillBounds_, box);
        growStroked(box, strokeGrowth());
    } else {
        // Older content takes the control point itself into the box. With ends at 0 and the
        // control at 100, the box reaches 100 where the exact bounds above stop at 50.
        SRECT box = boxOf(pen(), {ax, ay});
        unite(box, boxOf({cx, cy}, {cx, cy}));
        growStroked(box, lineWidth_);
    }
    penX_ = ax;
    penY_ = ay;
    finishCommand(node);
}

void GraphicsRecorder::cubicCurveTo(DisplayNode* node, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y,
                                    int32_t ax, int32_t ay) {
    uint32_t* c = appendCommand(node, kGraphicsCubicTo, 7);
    const int32_t values[6] = {c1x, c1y, c2x, c2y, ax, ay};
    // The values fill bytes 4 to 27 in argument order, so the end point lies at 20 and 24, where
    // copyCommand reads it.
    for (int i = 0; i < 6; ++i)
        put<int32_t>(c, 4 + 4 * i, values[i]);
    CubicCurve curve = {{static_cast<float>(penX_), static_cast<float>(penY_)},
                        {static_cast<float>(c1x), static_cast<float>(c1y)},
                        {static_cast<float>(c2x), static_cast<float>(c2y)},
                        {static_cast<float>(ax), static_cast<float>(ay)}};
    FloatRect f = cubicBounds(curve);
    SRECT box = {roundedCoordinate(f.xmin), roundedCoordinate(f.xmax), roundedCoordinate(f.ymin),
                 roundedCoordinate(f.ymax)};
    unite(fillBounds_, box);
    growStroked(box, strokeGrowth());
    penX_ = ax;
    penY_ = ay;
    finishCommand(node);
}

// Leaves the dead pointers in the commands, so the caller must drop the commands next, as clear()
// and the destructor do. A bitmap fill without a bitmap holds null, which delete accepts.
void GraphicsRecorder::freeOwnedParts() {
    for (const uint8_t* c = first(); c; c = next(c)) {
        if (kindOf(c) == kGraphicsGradientFill) {
            delete static_cast<const SMATRIX*>(pointerAt(c, 8));
            delete static_cast<const GradientRecord*>(pointerAt(c, 16));
        } else if (kindOf(c) == kGraphicsBitmapFill) {
            delete static_cast<const SMATRIX*>(pointerAt(c, 8));
            delete static_cast<const BitmapDataRef*>(pointerAt(c, 16));
        }
    }
}

void GraphicsRecorder::clear(DisplayNode* node) {
    // The walk depends on the last command's offset, so this must come before that is reset below.
    freeOwnedParts();
    if (pathData_) {
        pathData_->commands.clear();
        pathData_->coordinates.clear();
        pathData_->uvt.clear();
    }
    // The buffer itself is kept for the next drawing; trimToCommands is what gives it back.
    commandCount_ = 0;
    lastAt_ = kNoCommand;
    strokedBounds_ = SRECT::empty();
    fillBounds_ = SRECT::empty();
    boundsStale_ = false;
    // An emptied recorder is a new state as well, so a cache does not take it for the drawing it
    // had.
    revision_ = nextRevision();
    if (autoInvalidate && node) {
        node->markDirty(DisplayNode::kDirty);
        node->freeRenderCache();
    }
    hasNonScalingLines_ = hasScalingLines_ = false;
    penX_ = penY_ = 0;
    lineWidth_ = miterLimit_ = maxMiterLimit_ = 0;
}

// Fills and styles are copied as words, while moves, lines and curves go through the recording
// methods, so that pen and bounds are worked out again under the version rules of the new node.
// The command must belong to another recorder, because appending can move this one's buffer while
// the command is still being read.
void GraphicsRecorder::copyCommand(DisplayNode* node, const uint8_t* command) {
    uint8_t words = sizeOf(command);
    switch (kindOf(command)) {
        case kGraphicsSolidFill: {
            uint32_t* c = appendCommand(node, kGraphicsSolidFill, words);
            std::memcpy(c, command, words * 4u);
            finishCommand(node);
            break;
        }
        case kGraphicsGradientFill: {
            uint32_t* c = appendCommand(node, kGraphicsGradientFill, words);
            std::memcpy(c, command, words * 4u);
            // The copied words still point at the source's matrix and gradient. Both are replaced
            // by copies, or two recorders would delete the same objects.
            put<const void*>(c, 8, new SMATRIX(*static_cast<const SMATRIX*>(pointerAt(command, 8))));
            put<const void*>(c, 16, new GradientRecord(*static_cast<const GradientRecord*>(pointerAt(command, 16))));
            finishCommand(node);
            break;
        }
        case kGraphicsBitmapFill: {
            uint32_t* c = appendCommand(node, kGraphicsBitmapFill, words);
            std::memcpy(c, command, words * 4u);
            put<const void*>(c, 8, new SMATRIX(*static_cast<const SMATRIX*>(pointerAt(command, 8))));
            // The copy gets a reference of its own, made with the new node and not the source's.
            BitmapDataCore* bitmap = bitmapAt(command);
            put<const void*>(c, 16, bitmap ? new BitmapDataRef(bitmap, node) : nullptr);
            finishCommand(node);
            break;
        }
        // Not sent through drawPath or drawTriangles, which would add the points to the lists
        // again and record a second synthetic move.
        case kGraphicsPath:
        case kGraphicsTriangles: {
            // The ranges stay valid: the copy's path data is the source's,
            // copied whole before the commands.
            uint32_t* c = appendCommand(node, kindOf(command), words);
            std::memcpy(c, command, words * 4u);
            // The range ends leave out the final move and its 0,0 pair, as drawPath does when it
            // measures a path.
            if (kindOf(command) == kGraphicsPath)
                unitePathBounds(node, uint32_t(int32At(command, 4)), uint32_t(int32At(command, 8)) - 1,
                                uint32_t(int32At(command, 12)), uint32_t(int32At(command, 16)) - 2);
            else
                uniteTriangleBounds(uint32_t(int32At(command, 4)), uint32_t(int32At(command, 8)));
            finishCommand(node);
            break;
        }
        case kGraphicsMoveTo:
            moveTo(node, int32At(command, 4), int32At(command, 8),
                   command[2] ? MoveKind::Synthetic : MoveKind::Pen);
            break;
        case kGraphicsLineTo: lineTo(node, int32At(command, 4), int32At(command, 8)); break;
        case kGraphicsCurveTo:
            curveTo(node, int32At(command, 4), int32At(command, 8), int32At(command, 12), int32At(command, 16));
            break;
        case kGraphicsCubicTo:
            cubicCurveTo(node, int32At(command, 4), int32At(command, 8), int32At(command, 12), int32At(command, 16),
                         int32At(command, 20), int32At(command, 24));
            break;
        case kGraphicsLineStyle: {
            uint32_t* c = appendCommand(node, kGraphicsLineStyle, words);
            std::memcpy(c, command, words * 4u);
            lineWidth_ = int16At(command, 8);
            // Read as unsigned: a limit of 128 is stored as 32768, which a signed read would turn
            // negative.
            miterLimit_ = get<uint16_t>(command, 4);
            maxMiterLimit_ = std::max(maxMiterLimit_, miterLimit_);
            uint16_t flags = get<uint16_t>(command, 6);
            if (flags & kLineScaleMask)
                hasNonScalingLines_ = true;
            if ((flags & kLineScaleMask) != kLineScaleMask)
                hasScalingLines_ = true;
            finishCommand(node);
            break;
        }
        // For kinds that own nothing and do not touch pen or bounds, such as the end of a fill. A
        // new kind that holds pointers needs its own case here and in freeOwnedParts.
        default: {
            uint32_t* c = appendCommand(node, kindOf(command), words);
            std::memcpy(c, command, words * 4u);
            finishCommand(node);
            break;
        }
    }
}

// The caller owns the copy. It takes revisions of its own as the commands are added, so a cache
// treats it as a separate drawing.
GraphicsRecorder* GraphicsRecorder::clone(DisplayNode* node) const {
    auto* copy = new GraphicsRecorder();
    if (pathData_)
        copy->pathData_ = std::make_unique<GraphicsPathData>(*pathData_);
    for (const uint8_t* c = first(); c; c = next(c))
        copy->copyCommand(node, c);
    return copy;
}

}  // namespace tuvo
