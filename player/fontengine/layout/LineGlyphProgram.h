#pragma once
// A line's records in visual order with absolute pen positions. walkLine
// walks records of a glyph run in display order (runs of higher bidi level
// reversed once per level, the trailing part of the line drawn at paragraph
// level) and calls a table of callbacks for glyphs, graphics, groups,
// cluster boundaries and caret atoms. encodeLineGlyphs records such a walk
// as a LineGlyphProgram: opcode bytes with 64-bit operands, state written
// only when it changes, glyph ids below 237 folded into the opcode;
// playLineGlyphs replays it into any callback table.
//
// Positions are layout units (1/2048 pixel).

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/GlyphRun.h"

namespace tuvo {

constexpr int32_t kLineProgramErrorModule = 34;
constexpr int32_t kLineProgramMemory = engineErrorCode(1, kLineProgramErrorModule, kEngineOutOfMemory);
constexpr int32_t kLineProgramUnmapped = engineErrorCode(2, kLineProgramErrorModule, kEngineBadArgument);

enum LineOpcode : uint8_t {
    kOpEnd = 0, kOpFont, kOpSize, kOpY, kOpRotation, kOpAttributes, kOpLeft, kOpMiddle, kOpRight, kOpPosition,
    kOpNextPosition, kOpPacked, kOpGraphic, kOpGroupBegin, kOpGroupEnd, kOpAtom, kOpClusterBoundary,
    kOpComponentBoundary, kOpGlyph, kOpSmallGlyph,
};
constexpr uint32_t kSmallGlyphLimit = 256 - kOpSmallGlyph;  // ids 0..236 need no operand

struct LineAtom {
    int32_t left, middle, right;
    int32_t position, nextPosition;
    int32_t wordStart, nextWordStart;
    int32_t level;
};

// Every entry may be null.
struct LineGlyphCallbacks {
    void* context;
    void (*glyph)(void* context, FontFile* font, uint32_t glyph, int32_t size, const uint8_t* attributes, int32_t x,
                  int32_t y, int32_t rotation);
    void (*graphic)(void* context, uint32_t identifier, const uint8_t* attributes, int32_t x, int32_t y,
                    int32_t rotation);
    // The origin (pen x) the nested walk starts from.
    int32_t (*groupBegin)(void* context, uint32_t tag, int32_t x, int32_t y, int32_t rotation, int32_t a, int32_t b);
    void (*groupEnd)(void* context, int32_t value);
    void (*boundary)(void* context, int32_t component);
    void (*atom)(void* context, const LineAtom* atom);
};

struct LineGlyphProgram {
    uint64_t tag;  // the caller's
    uint8_t* bytes;
    uint64_t* operands;
    uint32_t byteCount, byteCapacity;
    uint32_t operandCount, operandCapacity;
};

// Walks records [first, end) (from trailingStart on the trailing part);
// returns the pen x where the walk ends.
int32_t walkLine(GlyphRun* run, uint32_t first, uint32_t trailingStart, uint32_t end,
                 const LineGlyphCallbacks* callbacks, int32_t origin);
// With an observer, the walk that is recorded is handed to it as well, call
// for call as a replay of the program would hand it (a group's origin is
// the encoder's answer), so that a caller that measures the new line needs
// no replay of its own.
LineGlyphProgram* encodeLineGlyphs(GlyphRun* run, uint32_t first, uint32_t trailingStart, uint32_t end,
                                   uint64_t tag, const LineGlyphCallbacks* observer = nullptr);
void playLineGlyphs(const LineGlyphProgram* program, const LineGlyphCallbacks* callbacks);
void freeLineGlyphs(const EngineAllocator* allocator, LineGlyphProgram* program);

}  // namespace tuvo
