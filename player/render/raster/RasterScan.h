// The scan converter's working records: the active edges of a (sub-)row and
// the coverage runs that the scans of one pixel row's sub-rows record. Both
// live in the painting thread's pools.
#pragma once

#include <cstddef>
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

// The fields a line's scan reads and writes on every row (the links, the
// fills crossed, the column, the end and the line's step) fill the first
// 64 bytes; the pool hands out entries on 64-byte boundaries, so walking an
// edge of a line touches one cache line. A curve's forward differences
// follow. A paint steps its edges in one mode: fixed (16.16 posX, a line's
// slope in dx) or float (fposX, fposY, fdx), so posX and fposX share their
// bytes.
struct alignas(64) ActiveEdge {
    ActiveEdge* next;
    ActiveEdge* prev;
    RasterFill* fill;  // the painting thread's clones
    RasterFill* fill2;
    int32_t x;     // column (supersampled) where the edge crosses the current row
    int32_t yEnd;  // active on rows y1 .. yEnd - 1
    // Fixed mode: dx, dy, ddx, ddy of curves carry 24 fraction bits (64-bit,
    // so wide short curves cannot overflow them).
    int64_t dx;
    union {
        int32_t posX;
        float fposX;
    };
    float fposY, fdx;
    int8_t direction;
    uint8_t edgeClass;
    uint8_t rule;
    uint8_t stepKind;
    // Curves only.
    int32_t posY;
    int32_t stepsLeft;
    int64_t dy, ddx, ddy;
    float fdy, fddx, fddy;
};
static_assert(offsetof(ActiveEdge, stepKind) < 64, "a line's scan reads the first cache line alone");
static_assert(sizeof(ActiveEdge) == 128);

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
