#pragma once
// Type 2 charstrings: the interpreter that runs one glyph's program and the
// glyph path that takes its moves, lines and curves in font units and hands
// device-space segments to a PathSink.

#include <cstdint>

#include "player/fontengine/CffFont.h"
#include "player/fontengine/CffHinting.h"
#include "player/fontengine/GrowableArray.h"
#include "player/fontengine/PathSink.h"

namespace tuvo {

// From font units (16.16) to device pixels (16.16): u = xScale x + skew y,
// v = yScale y (or y through the hint map), then the rotation R and the
// translation. With darkening every segment is offset sideways and waits in
// a one-element queue until the next one arrives, so that the two offset
// segments can be joined at their intersection.
struct CffGlyphPath {
    PathSink* sink;
    int32_t* err;
    int32_t xScale, skew, yScale;
    int32_t r00, r01, r10, r11;
    int32_t tx, ty;
    // Hinting: y goes through the current hint map (null: scaled only).
    HintMap* current;
    HintMap* initial;
    HintMap* first;        // the current map as it was at the contour's move
    GrowableArray* stems;  // the interpreter's horizontal stems
    HintMask* mask;
    const BlueZones* zones;
    // Darkening, in font units: the offsets of vertical and horizontal
    // edges, how far a join may reach, and the orientation to assume.
    bool darken, reverseWinding;
    int32_t xOffset, yOffset, miterLimit;
    // state
    bool open, movePending, closing, queued;
    int32_t queuedKind;               // kSegmentLine or kSegmentCubic
    int32_t qx[4], qy[4];             // the queued element's offset points
    int32_t start0x, start0y, start1x, start1y;  // offset points at the contour's start
    int32_t curX, curY;               // current point, font units, before offsetting
    int32_t startX, startY;           // contour start, font units
    int32_t deviceX, deviceY;         // the device point emitted last
    uint32_t segments;

    void device(const HintMap* map, int32_t x, int32_t y, int32_t* dx, int32_t* dy) const;
    void moveTo(int64_t x, int64_t y);
    void lineTo(int64_t x, int64_t y);
    void curveTo(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3);
    void closeContour();

  private:
    void offsetOf(int32_t xa, int32_t ya, int32_t xb, int32_t yb, int32_t* ox, int32_t* oy);
    void queueElement(int32_t kind, int32_t x1, int32_t y1, int32_t ox, int32_t oy);
    void endElement(bool newMap, int32_t x, int32_t y);
    // Whether the queued element is followed by more of its contour or closes it.
    enum class QueuedEnd : uint8_t { Continues, ClosesContour };
    void pushQueued(HintMap* map, int32_t* nextX, int32_t* nextY, int32_t next1x, int32_t next1y, QueuedEnd end);
    bool intersect(int32_t u1x, int32_t u1y, int32_t u2x, int32_t u2y, int32_t v1x, int32_t v1y, int32_t v2x,
                   int32_t v2y, int32_t* ix, int32_t* iy) const;
    void emitLine(int32_t x, int32_t y);
    bool countSegment();
    // When a hint map is refreshed: after a segment, or at a move (which
    // also gives a never-set mask every stem).
    enum class MapRefresh : uint8_t { AtSegment, AtMove };
    void refreshMap(MapRefresh when);
};

struct CffStem {
    int32_t used, lower, upper, hintedLower, hintedUpper;
};

constexpr int kCharstringModule = 44;
constexpr uint32_t kCharstringBudget = 20000000;
// No real glyph comes near this many segments; a hostile program that loops
// within its token budget stops here instead of growing the outline.
constexpr uint32_t kMaxCffSegments = 200000;

constexpr int32_t kCharstringStackMemory = engineErrorCode(577, kCharstringModule, kEngineOutOfMemory);
constexpr int32_t kCharstringTooManyStems = engineErrorCode(116, kCharstringModule, kEngineLimitExceeded);
constexpr int32_t kCharstringBudgetSpent = engineErrorCode(618, kCharstringModule, kEngineLimitExceeded);
constexpr int32_t kCharstringGlobalSubr = engineErrorCode(818, kCharstringModule, kEngineLimitExceeded);
constexpr int32_t kCharstringLocalSubr = engineErrorCode(824, kCharstringModule, kEngineLimitExceeded);
constexpr int32_t kCharstringReturnAtTop = engineErrorCode(833, kCharstringModule, kEngineLimitExceeded);
constexpr int32_t kCharstringEndcharOperands = engineErrorCode(1355, kCharstringModule, kEngineLimitExceeded);
constexpr int32_t kCharstringTooDeep = engineErrorCode(152, 43, kEngineIndexBeyondCapacity);
constexpr int32_t kCharstringTooManySegments = engineErrorCode(1400, kCharstringModule, kEngineLimitExceeded);

// Runs the glyph's charstring (entry 0 of the readers is the caller's range,
// which the caller closes); the width in font units (16.16) is written even
// on error.
void runCharstring(CffFont* font, int32_t* err, CffRange* charstring, CffGlyphPath* path, int32_t* width);

}  // namespace tuvo
