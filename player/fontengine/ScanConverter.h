#pragma once
// The PathSink that turns a glyph's closed contours into an 8-bit coverage
// bitmap. Each pixel gets the exact area of the pixel where the nonzero
// winding rule puts the shape, computed analytically from straight pieces
// (no supersampling). Curves are flattened as they arrive; the lines are
// kept for the rows where contours overlap or cross.

#include <cstdint>

#include "player/fontengine/GrowableArray.h"
#include "player/fontengine/PathSink.h"

namespace tuvo {

struct GlyphBitmap {
    int32_t width, height;
    int32_t originX, originY;  // device pixel of the first column and the first (lowest) row
    int32_t advanceX, advanceY;
    int32_t pitch;
    uint64_t capacity;
    uint8_t* pixels;
};

struct ScanLine {
    int32_t x0, y0, x1, y1;
    int64_t slope;  // x per unit of y, 32.32
};

struct ScanConverter {
    PathSink sink;
    const EngineAllocator* allocator;
    int32_t* errorWord;
    GrowableArray lines;  // ScanLine, every non-horizontal line of the glyph
    // The one-pass accumulation: a ScanCell of area and cover per pixel
    // (width + 1 a row), a byte per cell saying whether any line touched it
    // (rows padded to whole blocks of 16), and a RowState per row. Cells and bytes
    // are all zero between renders: a render clears those it touched.
    GrowableArray cells;
    GrowableArray touched;
    GrowableArray rows;
    uint64_t zeroedCells, zeroedTouched;  // how many of each are known to be zero
    uint64_t exactRows;                   // rows of the render the pair test sent to the exact sweep
    GrowableArray row;    // int64 cells of one row swept exactly, (width + 2)
    GrowableArray cellLinks;  // CellLink: the lists of the lines touching each cell
    GrowableArray active; // uint32 indices of the lines crossing the row
    GrowableArray pieces; // the row's pieces (one per line crossing it)
    GrowableArray heights;// int32: the ends of the row's pieces, the bands' limits
    GrowableArray band;   // the pieces spanning the band being swept, in x order
    // windsOneWay's runs of lines monotonic in y, those runs by lower end
    // (uint64 keys) and those crossing its band, in x order (uint32).
    GrowableArray chains;
    GrowableArray order;
    GrowableArray chainOrder;
    int32_t prevX, prevY;
    bool startPending;       // (prevX, prevY) is not yet in the box
    int32_t x0, y0, x1, y1;  // pixel bounds, x1 and y1 exclusive

    static void init(ScanConverter* c, const EngineAllocator* allocator, int32_t* errorWord);
    static void reset(ScanConverter* c);
    static void finish(ScanConverter* c);
    static uint64_t bytesNeeded(ScanConverter* c);
    // Writes (x1 - x0) x (y1 - y0) bytes into pixels, rows from y0 upward
    // (pitch bytes apart), each row from x0 rightward.
    static void render(ScanConverter* c, uint8_t* pixels, uint64_t capacity, int32_t pitch);
    // Whether the winding number of the glyph's lines is, everywhere off
    // them, 0 or one and the same of +1 and -1: then the signed area each
    // pixel accumulates is the area the nonzero rule covers, and render
    // needs no union of overlapping contours. False also for more than
    // kMaxWindingProofLines lines (the exact path then decides row by row).
    static bool windsOneWay(ScanConverter* c);
    static void release(ScanConverter* c);
};

constexpr int32_t kScanLineOverflow = engineErrorCode(380, 47, kEngineSizeOverflow);
constexpr int32_t kScanQuadTooLarge = engineErrorCode(649, 47, kEngineLimitExceeded);
constexpr int32_t kScanCubicTooLarge = engineErrorCode(661, 47, kEngineLimitExceeded);
constexpr int32_t kScanBufferTooSmall = engineErrorCode(722, 47, kEngineLimitExceeded);
constexpr int32_t kScanTooManyLines = engineErrorCode(730, 47, kEngineLimitExceeded);

// A glyph bitmap is at most this many pixels wide and high (a side of an
// em at the largest transform the scaler accepts, with room to spare).
constexpr int64_t kMaxBitmapSide = 8192;
constexpr int32_t kScanBitmapTooLarge = engineErrorCode(740, 47, kEngineSizeOverflow);

// No glyph needs more flattened lines than this; a hostile outline that asks
// for more stops with kScanTooManyLines instead of exhausting memory.
constexpr uint64_t kMaxScanLines = 1u << 20;

// A bitmap of at most this many pixels is accumulated whole, in one pass
// over its lines; a larger one is swept a row at a time over its sorted
// lines, which needs memory for one row only.
constexpr uint64_t kMaxAccumulatedCells = uint64_t(1) << 16;

// windsOneWay's bands cost the chains crossing each; past this many lines
// (no glyph at text sizes comes near) it answers false at once.
constexpr uint64_t kMaxWindingProofLines = 4096;

}  // namespace tuvo
