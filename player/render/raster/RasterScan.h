// The scan converter's working records: the active edges of a (sub-)row and
// the coverage runs that the scans of one pixel row's sub-rows record. Both
// live in the painting thread's pools.
#pragma once

#include <cstdint>

#include "player/render/raster/RasterTypes.h"

namespace tuvo {

// How an active edge steps from row to row.
enum EdgeStepKind : uint8_t {
    kStepVertical = 0,
    kStepFixedLine = 1,
    kStepFixedCurve = 2,
    kStepFixedCurveChord = 3,  // factor 1: x on the chord of the last step
    kStepFloatLine = 4,
    kStepFloatCurve = 5,
    kStepFloatCurveChord = 6,
};

// Edge classes of the aligned fast path.
enum EdgeClass : uint8_t {
    kEdgeAlignedClip = 0,  // vertical on a pixel boundary, of a clip fill
    kEdgeAligned = 1,      // vertical on a pixel boundary, of a visible fill
    kEdgeGeneral = 2,
};

struct ActiveEdge {
    ActiveEdge* next;
    ActiveEdge* prev;
    int32_t x;     // column (supersampled) where the edge crosses the current row
    int32_t yEnd;  // active on rows y1 .. yEnd - 1
    // Fixed mode: 16.16 positions; dx, dy, ddx, ddy of curves carry 24
    // fraction bits (64-bit, so wide short curves cannot overflow them). A
    // fixed line keeps its 16.16 x in posX and its slope in dx.
    int32_t posX, posY;
    int64_t dx, dy, ddx, ddy;
    // Float mode: a line keeps x1, y1 and its slope.
    float fposX, fposY, fdx, fdy, fddx, fddy;
    int32_t stepsLeft;
    RasterFill* fill;   // the painting thread's clones
    RasterFill* fill2;
    int8_t direction;
    uint8_t edgeClass;
    uint8_t rule;
    uint8_t stepKind;
};

// A stretch [xStart, xEnd) of supersampled columns of one pixel row and the
// fills visible in each of its recorded sub-rows (only sub-rows with at
// least one visible fill are recorded), top first.
//
// Each sub-row's top fill is kept right after the header (top(j), one for
// each of the run's subRows, the anti-alias factor). A run with no
// translucent fill has one fill a sub-row, its top: most runs of a frame of
// opaque shapes are that, and they are written, split and resolved in the
// header's lines alone (headBytes), never touching the slots (192 bytes a
// sub-row apart). Once a run has a translucent fill, the slots hold each
// sub-row's whole list (slot 0 its top).
struct CoverageRun {
    static constexpr int32_t kSlotsPerSubRow = 24;
    static constexpr int32_t kMaxSubRows = 16;

    CoverageRun* next;
    int32_t xStart, xEnd;
    int32_t subRowCount;
    uint8_t hasNonSolid;      // some fill is not solid or has a layer stack
    uint8_t differs;          // some sub-row's list differs from the first
    uint8_t hasTranslucent;   // some sub-row lets fills under the top show
    uint8_t needsBackground;  // a translucent glyph fill or a layered fill
    uint8_t fillCount[kMaxSubRows];
    int32_t subRows;  // the sub-rows it may record: the anti-alias factor, at most kMaxSubRows

    RasterFill*& top(int32_t j) { return reinterpret_cast<RasterFill**>(this + 1)[j]; }
    RasterFill** slots() { return reinterpret_cast<RasterFill**>(this + 1) + subRows; }
    RasterFill** subRow(int32_t j) { return slots() + j * kSlotsPerSubRow; }
    // The header and the tops: all of a run without translucent fills.
    size_t headBytes() const { return sizeof(CoverageRun) + static_cast<size_t>(subRows) * sizeof(void*); }

    static int32_t entrySize(int32_t factor) {
        return static_cast<int32_t>(sizeof(CoverageRun)) +
               factor * (1 + kSlotsPerSubRow) * static_cast<int32_t>(sizeof(void*));
    }
};
static_assert(sizeof(CoverageRun) % 8 == 0);

}  // namespace tuvo
