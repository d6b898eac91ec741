// GraphicsRecorder: what script code drew into one display object through
// the drawing API, as a compact append-only buffer of commands, with the
// running bounds of what they draw (with and without the strokes) and the
// pen. Nothing is rasterized when a command is recorded; whoever draws or
// reads the drawing replays the commands (DrawingCommandIterator.h). Every
// recording operation takes the owning node, which it marks changed.
//
// Units: coordinates in twips; line thickness stored in twips (given in
// pixels); colours 0xRRGGBB; alphas as percent x 255 (0..25500).
//
// A command is a whole number of 32-bit words: byte 0 its kind, byte 1 its
// size in words, operands after (GraphicsCommandKind lists the layouts).
// Matrices, gradient records and bitmap references of commands are separate
// allocations owned by the recorder; the numbers of drawPath and
// drawTriangles live in its GraphicsPathData, the commands hold index ranges
// into it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "player/base/DrawingPathSink.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class BitmapDataCore;
class DisplayNode;
struct GradientRecord;

enum GraphicsCommandKind : uint8_t {
    kGraphicsSolidFill = 0,     // 3 words: 4 noFill, 5 isLine, 6 alpha (int16), 8 colour
    kGraphicsGradientFill = 1,  // 8 words: 5 isLine, 6 linear (int16), 8 SMATRIX*, 16 GradientRecord*, 24 flags
    kGraphicsMoveTo = 2,        // 3 words: 2 synthetic, 4 x, 8 y
    kGraphicsLineTo = 3,        // 3 words: 3 always 1, 4 x, 8 y
    kGraphicsCurveTo = 4,       // 5 words: 4 control x, 8 control y, 12 anchor x, 16 anchor y
    kGraphicsCubicTo = 5,       // 7 words: two controls, then the anchor
    kGraphicsLineStyle = 6,     // 4 words: 2 noLine, 4 miter (8.8), 6 flags, 8 thickness, 10 alpha, 12 colour
    kGraphicsEndFill = 7,       // 1 word
    // 6 words: 4 always 1 (no solid fill), 5 isLine, 6 clipped (not
    // repeated), 7 smooth, 8 SMATRIX* (bitmap pixels to twips), 16 the
    // bitmap's reference (read through bitmapAt)
    kGraphicsBitmapFill = 8,
    // 7 words: 4, 8 first and end command index; 12, 16 first and end
    // coordinate index; 20 winding (PathWinding); 24 continues (1 when the
    // command before is a drawPath of the same winding)
    kGraphicsPath = 10,
    // 8 words: 4, 8 vertex coordinates; 12, 16 indices; 20, 24 uvt values
    // (first and end index each); 28 culling (1 positive, -1 negative, 0 none)
    kGraphicsTriangles = 11,
};

// The path commands of drawPath and the coordinate pairs each takes.
enum GraphicsPathCommand : int32_t {
    kPathNoOp = 0,
    kPathMoveTo = 1,
    kPathLineTo = 2,
    kPathCurveTo = 3,
    kPathWideMoveTo = 4,  // two pairs, the first ignored
    kPathWideLineTo = 5,  // two pairs, the first ignored
    kPathCubicCurveTo = 6,
};
// Coordinate pairs a path command consumes; -1 for an unknown command.
int32_t pathCommandPairs(int32_t command);

enum PathWinding : int32_t { kWindingEvenOdd = 1, kWindingNonZero = 2 };

// The numbers of drawPath and drawTriangles commands: path commands and
// triangle indices (int32), coordinates in twips (float) and uvt values as
// given (float).
struct GraphicsPathData {
    std::vector<int32_t> commands;
    std::vector<float> coordinates;
    std::vector<float> uvt;
};

// Whether a fill or gradient command paints a fill or a line.
enum class FillTarget : uint8_t { Fill, Line };
enum class GradientShapeKind : uint8_t { Radial, Linear };
enum class BitmapRepeat : uint8_t { Repeat, Clip };
enum class BitmapSmoothing : uint8_t { Off, On };

class GraphicsRecorder {
public:
    static constexpr uint32_t kFirstCapacityWords = 280;

    GraphicsRecorder();
    ~GraphicsRecorder();
    GraphicsRecorder(const GraphicsRecorder&) = delete;
    GraphicsRecorder& operator=(const GraphicsRecorder&) = delete;

    // A colour of 0xFFFFFFFF records a fill the replay ignores.
    void beginFill(DisplayNode* node, uint32_t colour, double alphaPercent);
    // Nothing is recorded for more than 16 stops or a ratio above 255.
    void beginGradientFill(DisplayNode* node, GradientShapeKind shape, int32_t count, const uint32_t* ratios,
                           const double* alphaPercents, const uint32_t* colours, const SMATRIX& matrix,
                           int32_t flags, FillTarget target);
    // thickness in pixels (NaN: no line), clamped to 0..255; miterLimit as
    // a number (kept, at least 1, only with the miter join); alpha in percent.
    void lineStyle(DisplayNode* node, double thickness, uint32_t colour, uint16_t flags, double miterLimit,
                   double alphaPercent);
    // Takes over one reference to `bitmap` (released with the command);
    // matrix maps bitmap pixels to twips.
    void beginBitmapFill(DisplayNode* node, BitmapDataCore* bitmap, const SMATRIX& matrix, BitmapRepeat repeat,
                         BitmapSmoothing smoothing, FillTarget target);
    void endFill(DisplayNode* node);
    // Path commands with their coordinates in pixels (pairs; the count is
    // even, checked by the caller). Nothing is recorded without a command
    // or with fewer than two coordinates.
    void drawPath(DisplayNode* node, const int32_t* commands, uint32_t commandCount, const double* data,
                  uint32_t dataCount, PathWinding winding);
    // Vertices in pixels (pairs), indices (may be none), uvt values (may be
    // none), culling 1, -1 or 0. The counts are checked by the caller.
    void drawTriangles(DisplayNode* node, const double* vertices, uint32_t vertexCount, const int32_t* indices,
                       uint32_t indexCount, const double* uvt, uint32_t uvtCount, int32_t culling);
    // A synthetic move is a placeholder that does not move the pen.
    enum class MoveKind : uint8_t { Pen, Synthetic };
    void moveTo(DisplayNode* node, int32_t x, int32_t y, MoveKind kind = MoveKind::Pen);
    void lineTo(DisplayNode* node, int32_t x, int32_t y);
    void curveTo(DisplayNode* node, int32_t cx, int32_t cy, int32_t ax, int32_t ay);
    void cubicCurveTo(DisplayNode* node, int32_t c1x, int32_t c1y, int32_t c2x, int32_t c2y, int32_t ax,
                      int32_t ay);
    // Empties the recorder (the buffer is kept).
    void clear(DisplayNode* node);
    // Gives back the buffer's unused words once the drawing has been read
    // for painting, when they are many (more than half the used words and
    // 16 more): most drawings are made once and a few commands long, and
    // keep no room for growth they will not have. A drawing that grows
    // later grows from the fitted buffer.
    void trimToCommands();
    // A new recorder with copies of every command, for `node`.
    GraphicsRecorder* clone(DisplayNode* node) const;

    // Reading the commands: first() then next() until null.
    const uint8_t* first() const { return commandCount_ ? reinterpret_cast<const uint8_t*>(buffer_) : nullptr; }
    const uint8_t* next(const uint8_t* command) const;
    static uint8_t kindOf(const uint8_t* command) { return command[0]; }
    static uint8_t sizeOf(const uint8_t* command) { return command[1]; }
    // Operand readers by byte offset.
    static int32_t int32At(const uint8_t* command, int offset);
    static int16_t int16At(const uint8_t* command, int offset);
    static const void* pointerAt(const uint8_t* command, int offset);
    // The SWF version whose rules a node's drawing follows: its timeline's
    // movie, or the newest for nodes without one.
    static int32_t contentVersion(const DisplayNode* node);
    // The bitmap of a bitmap-fill command (null when it has none).
    static BitmapDataCore* bitmapAt(const uint8_t* command);

    // The numbers of the path and triangle commands; null before the first.
    const GraphicsPathData* pathData() const { return pathData_.get(); }

    uint32_t commandCount() const { return commandCount_; }
    // Moves with every change of what the recorder draws.
    uint32_t revision() const { return revision_; }
    uint32_t capacityWords() const { return capacityWords_; }
    const SRECT& strokedBounds() const { return strokedBounds_; }
    const SRECT& fillBounds() const { return fillBounds_; }
    SPOINT pen() const { return {penX_, penY_}; }
    int32_t lineWidth() const { return lineWidth_; }
    int32_t miterLimit() const { return miterLimit_; }
    int32_t maxMiterLimit() const { return maxMiterLimit_; }
    // Miter joins may reach past the growth the bounds allow for.
    bool boundsStale() const { return boundsStale_; }
    bool hasNonScalingLines() const { return hasNonScalingLines_; }
    bool hasScalingLines() const { return hasScalingLines_; }
private:
    uint32_t* appendCommand(DisplayNode* node, uint8_t kind, uint8_t words);
    void finishCommand(DisplayNode* node);
    void growStroked(const SRECT& box, int32_t growth);
    int32_t strokeGrowth() const;
    void freeOwnedParts();
    void copyCommand(DisplayNode* node, const uint8_t* command);
    GraphicsPathData& ensurePathData();
    void unitePathBounds(DisplayNode* node, uint32_t firstCommand, uint32_t endCommand, uint32_t firstCoordinate,
                         uint32_t endCoordinate);
    void uniteTriangleBounds(uint32_t firstVertex, uint32_t endVertex);

    // The words up to the end of the last command (there is one).
    size_t usedWords() const { return lastAt_ + reinterpret_cast<const uint8_t*>(buffer_ + lastAt_)[1]; }

    static constexpr uint32_t kNoCommand = 0xffffffffu;
    // Most drawings are a few commands long and many objects have one: the
    // buffer's last command and end are kept as word offsets.
    std::unique_ptr<GraphicsPathData> pathData_;
    uint32_t* buffer_ = nullptr;
    uint32_t lastAt_ = kNoCommand;  // the last command's first word, or kNoCommand
    uint32_t capacityWords_ = 0;
    uint32_t commandCount_ = 0;
    uint32_t revision_ = 0;
    SRECT strokedBounds_ = SRECT::empty();
    SRECT fillBounds_ = SRECT::empty();
    int32_t penX_ = 0, penY_ = 0;
    int32_t lineWidth_ = 0;
    int32_t miterLimit_ = 0;
    int32_t maxMiterLimit_ = 0;
    // One byte for the four flags: with autoInvalidate the recorder takes
    // 88 bytes, a 96-byte malloc chunk rather than 112 (every drawn object
    // holds one).
    bool boundsStale_ : 1 = false;
    bool hasNonScalingLines_ : 1 = false;
    bool hasScalingLines_ : 1 = false;
    bool bufferInFixedMalloc_ : 1 = false;  // where buffer_ came from (GraphicsRecorder.cpp)

public:
    // While set (the default) every command marks the node changed.
    bool autoInvalidate = true;
};

}  // namespace tuvo
