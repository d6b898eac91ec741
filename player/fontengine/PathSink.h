#pragma once
// Glyph shapes travel inside the engine as path segments handed to a
// PathSink: four operations plus a bounding box and a winding momentum that
// producers add to. Coordinates are signed 16.16 device pixels.

#include <cstdint>

#include "player/fontengine/GrowableArray.h"

namespace tuvo {

enum PathSegmentKind : int32_t { kSegmentMove = 1, kSegmentLine = 2, kSegmentQuad = 3, kSegmentCubic = 4 };

struct PathSegment {
    int32_t x0, y0;  // the current point before the segment
    int32_t x1, y1;  // move/line target, quadratic control, first cubic control
    int32_t x2, y2;  // quadratic end, second cubic control
    int32_t x3, y3;  // cubic end
    int32_t kind;
};

struct QuadraticContours;

struct PathSink {
    void (*moveTo)(PathSink* sink, const PathSegment* s);
    void (*lineTo)(PathSink* sink, const PathSegment* s);
    void (*quadTo)(PathSink* sink, const PathSegment* s);
    void (*cubicTo)(PathSink* sink, const PathSegment* s);
    // A glyph's quadratic contours taken whole, by a sink that walks them
    // itself; null: they arrive a segment a call.
    void (*quadraticContours)(PathSink* sink, const QuadraticContours& contours);
    int32_t xMin, yMin, xMax, yMax;  // empty: mins at INT32_MAX, maxes at INT32_MIN
    int64_t windingMomentum;

    void emptyBox() {
        xMin = yMin = INT32_MAX;
        xMax = yMax = INT32_MIN;
    }
    void addToBox(int32_t x, int32_t y) {
        if (x < xMin) xMin = x;
        if (x > xMax) xMax = x;
        if (y < yMin) yMin = y;
        if (y > yMax) yMax = y;
    }
    bool boxIsEmpty() const { return xMin > xMax; }
    void addMomentum(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
        windingMomentum += int64_t(xa) * yb - int64_t(xb) * ya;
    }
};

// What the glyph scaler hands out (owned by the caller and reused): the
// command stream is opcode words (1 move, 2 line, 3 quadratic, 4 cubic)
// each followed by its points as 16.16 pairs.
struct GlyphOutline {
    int32_t xMin, yMin, xMax, yMax;
    int32_t advanceX, advanceY;
    int32_t contourCount, lineCount, quadCount, cubicCount;
    int32_t wordCount;
    uint64_t capacity;  // bytes
    int32_t* words;
};

enum OutlineForm : int32_t { kOutlineNative = 0, kOutlineQuadratic = 1, kOutlineCubic = 2, kOutlineLines = 3 };

// Approximates a cubic by 1 to 15 quadratics handed to the sink's quadTo.
void splitCubicToQuadratics(PathSink* sink, const PathSegment& cubic);
// Curves are flattened (CurveFlattening.h) into lines: a piece is flat
// when, along both axes, three times a control point's distance from the
// start differs from the chord's by at most kFlatness (1/256 pixel; 150
// keeps the chords within about a fifth of a pixel of the curve), or after
// kFlattenLevels halvings (at most 32 lines per cubic); the scan converter
// and the line form of the recorder flatten alike, so a recorded polygon
// fills exactly as the bitmap does.
constexpr int32_t kFlatness = 150;
constexpr int kFlattenLevels = 6;

struct OutlineRecorder {
    PathSink sink;
    const EngineAllocator* allocator;
    int32_t* errorWord;
    int32_t* start;
    uint64_t capacityBytes;
    int32_t* write;
    int32_t* end;
    bool overflow;
    GrowableArray overflowWords;
    GlyphOutline* outline;

    static void init(OutlineRecorder* r, const EngineAllocator* allocator, int32_t* errorWord);
    static void begin(OutlineRecorder* r, GlyphOutline* outline, int32_t form);
    static void finish(OutlineRecorder* r, const EngineAllocator* bufferAllocator, GlyphOutline* outline);
    static void release(OutlineRecorder* r);
};

constexpr int32_t kRecorderCapacityRange = engineErrorCode(70, 46, kEngineSizeOverflow);
constexpr int32_t kRecorderCannotGrow = engineErrorCode(114, 46, kEngineBufferTooSmall);
constexpr int32_t kRecorderFlattenTooDeep = engineErrorCode(337, 46, kEngineLimitExceeded);

}  // namespace tuvo
