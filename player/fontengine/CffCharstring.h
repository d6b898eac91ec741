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
// v = yScale y, then the rotation R and the translation.
struct CffGlyphPath {
    PathSink* sink;
    int32_t* err;
    int32_t xScale, skew, yScale;
    int32_t r00, r01, r10, r11;
    int32_t tx, ty;
    // Hinting: y goes through the current hint map (null: scaled only).
    HintMap* current;
    HintMap* initial;
    GrowableArray* stems;  // the interpreter's horizontal stems
    HintMask* mask;
    const BlueZones* zones;
    // state
    bool open;
    bool movePending;
    int32_t startX, startY;    // contour start, font units
    int32_t deviceX, deviceY;  // current point in device space
    int32_t startDeviceX, startDeviceY;
    uint32_t segments;

    void device(int64_t x, int64_t y, int32_t* dx, int32_t* dy) const;
    void moveTo(int64_t x, int64_t y);
    void lineTo(int64_t x, int64_t y);
    void curveTo(int64_t x1, int64_t y1, int64_t x2, int64_t y2, int64_t x3, int64_t y3);
    void closeContour();
    void emitPendingMove();
    void refreshMap(bool atMove);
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
