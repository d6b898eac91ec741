// The path sink of drawing-API content: what the replay of a recorder's
// commands (DrawingCommandIterator, player/display) hands every consumer of
// a drawing - the software paint, the read-back paths, the GPU meshes. The
// replay owns the drawing's rules (which fill a segment belongs to, when a
// fill's subpath closes, the groups that keep strokes above the fills
// before them, the copies drawPath and drawTriangles draw with, the
// subpaths drawPath leaves unfilled); a sink owns its coordinate space, its
// paints and how it keeps what it is handed.
//
// Units: points in twips; line widths in twips; colours 0xRRGGBB with
// alphas 0..255.
#pragma once

#include <cstdint>

namespace tuvo {

class RasterShader;

class PixelStore;
struct GradientRecord;
struct SMATRIX;

// Line flags (the extended line-style layout of shapes).
enum GraphicsLineFlags : uint16_t {
    kLinePixelHinting = 0x1,
    kLineScaleVertical = 0x2,
    kLineScaleHorizontal = 0x4,
    kLineScaleNone = 0x6,
    kLineScaleMask = 0x6,
    kLineJoinBevel = 0x10,
    kLineJoinMiter = 0x20,
    kLineJoinMask = 0x30,
    kLineStartCapNone = 0x40,
    kLineStartCapSquare = 0x80,
    kLineEndCapNone = 0x100,
    kLineEndCapSquare = 0x200,
};

// Gradient flags: bits 0-8 the focal ratio (9-bit two's complement,
// -255..255), then interpolation and spread.
enum GraphicsGradientFlags : int32_t {
    kGradientFocalMask = 0x1ff,
    kGradientLinearRgb = 0x200,
    kGradientSpreadReflect = 0x800,
    kGradientSpreadRepeat = 0x1000,
};

// A point of a drawing: the recorder's integer points and drawPath's float
// coordinates are both held exactly.
struct DrawingPoint {
    double x = 0, y = 0;
};

// A fill or line-fill command as recorded.
struct DrawingFill {
    enum class Kind : uint8_t { Solid, Gradient, Bitmap, Shader };
    Kind kind = Kind::Solid;
    uint32_t colour = 0;  // solid
    uint32_t alpha = 255;  // solid
    // Gradient: the gradient square to twips; bitmap: bitmap pixels to
    // twips; shader: the shader's coordinates (pixels) to twips. Owned by
    // the recorder.
    const SMATRIX* matrix = nullptr;
    const GradientRecord* gradient = nullptr;
    int32_t gradientFlags = 0;  // GraphicsGradientFlags
    bool linear = false;        // gradient: linear, else radial
    PixelStore* bitmap = nullptr;  // null for a bitmap fill naming none
    bool clipped = false;  // bitmap: not repeated past its edges
    bool smooth = false;
    // Shader: its program (kept by the recorder); null for none.
    RasterShader* shader = nullptr;
    // The recorder's command: who reads a recording back names its fills
    // by it.
    const uint8_t* command = nullptr;
};

// A line-style command as recorded.
struct DrawingLine {
    uint16_t width = 0;       // twips; 0 for a hairline
    uint16_t flags = 0;       // GraphicsLineFlags
    uint16_t miterLimit = 0;  // 8.8
    uint32_t colour = 0;
    uint32_t alpha = 255;
};

enum class DrawingRule : uint8_t { EvenOdd, NonZero };

// A drawTriangles command: its numbers (owned by the recorder) and what it
// draws with.
struct DrawingTriangles {
    const DrawingFill* fill = nullptr;  // the current fill, or null
    int32_t fillKey = 0;                // the order key of the copies of the fill
    bool lineVisible = false;
    const float* vertices = nullptr;  // x, y pairs
    uint32_t vertexCount = 0;
    const int32_t* indices = nullptr;  // null: every three vertices are a triangle
    uint32_t indexCount = 0;
    const float* uvt = nullptr;  // uvtPerVertex values per vertex
    int32_t uvtPerVertex = 0;    // 0 (none), 2 (u, v) or 3 (u, v, t)
    int32_t culling = 0;         // 1 positive, -1 negative, 0 none
};

class DrawingPathSink {
public:
    // A sink's name for a paint it made; kNoPaint draws nothing.
    using Paint = int32_t;
    static constexpr Paint kNoPaint = -1;

    virtual ~DrawingPathSink() = default;

    // A new paint for every call (a drawPath's and each triangle's fill are
    // copies of the current one). `key` orders the paints: twice the group
    // for a group's fill, one more for the lines drawn in it; paints of one
    // key keep the order they were made in.
    virtual Paint makeFill(const DrawingFill& fill, int32_t key) = 0;
    // A line's paint: its own colour, or the line fill when there is one.
    virtual Paint makeLine(const DrawingLine& line, const DrawingFill* lineFill, int32_t key) = 0;
    // The fill the following segments fill (with its rule) and the line
    // they are stroked with; kNoPaint for none.
    virtual void selectFill(Paint fill, DrawingRule rule) = 0;
    virtual void selectLine(Paint line) = 0;

    // The pen: a move starts a subpath of the fill there.
    virtual void moveTo(DrawingPoint to) = 0;
    virtual void lineTo(DrawingPoint to) = 0;
    virtual void curveTo(DrawingPoint control, DrawingPoint to) = 0;
    virtual void cubicTo(DrawingPoint control1, DrawingPoint control2, DrawingPoint to) = 0;
    // The fill's subpath, when it has segments and the pen has left its
    // start, closes back to its start by an edge that is filled and not
    // stroked; the next subpath starts at the pen.
    virtual void closeFill() = 0;
    // The next subpath of the fill starts at the pen, which stays.
    virtual void restartSubpath() = 0;
    // The stroke through the pen ends: what follows starts a new one.
    virtual void endStroke() = 0;

    // A fill command opens a group: what it fills and strokes lies above
    // every stroke drawn before it.
    virtual void beginGroup() {}
    // A drawPath command; `continues` when it goes on with the paints of
    // the drawPath before it.
    virtual void beginPath(bool continues) { (void)continues; }
    virtual void endPath() {}
    // A drawTriangles command, then each of its triangles (p the corners,
    // index the vertex numbers, which pick their uvt values) in order,
    // culling left to the sink (it places them); the line is selected.
    virtual void beginTriangles(const DrawingTriangles& triangles) { (void)triangles; }
    virtual void triangle(const DrawingTriangles& triangles, const DrawingPoint p[3], const uint32_t index[3]) = 0;
    virtual void endTriangles(const DrawingTriangles& triangles) { (void)triangles; }
};

}  // namespace tuvo
