// Shapes of a description: SVG-like path text to edges, fill and line
// styles, and their encoding as SWF shape records (static and morph shapes,
// font glyphs).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/base/geom/SMATRIX.h"
#include "player/movie/swf/SwfWriter.h"
#include "tools/moviec/Description.h"

namespace tuvo::moviec {

// One piece of a path, in twips, absolute.
struct PathEdge {
    enum Kind { Move, Line, Curve };
    Kind kind = Move;
    int32_t cx = 0, cy = 0;  // control point of a curve
    int32_t x = 0, y = 0;    // end point (or the point moved to)
};

// A path drawn with one set of styles (1-based indices, 0 none).
struct ShapePath {
    std::vector<PathEdge> edges;
    int fill0 = 0;
    int fill1 = 0;
    int line = 0;
    SourceLocation where;
};

// Parses "M x y L x y H x V y Q cx cy x y C c1x c1y c2x c2y x y Z" (and the
// relative lowercase forms); numbers are pixels, edges come out in twips.
// Cubic curves become quadratic curves.
std::vector<PathEdge> parsePathText(const Word& text);

struct GradientStop {
    uint8_t ratio = 0;
    uint32_t argb = 0xff000000;
    uint8_t ratioEnd = 0;  // morph shapes
    uint32_t argbEnd = 0xff000000;
};

struct FillStyle {
    enum Type : uint8_t {
        Solid = 0x00,
        Linear = 0x10,
        Radial = 0x12,
        Focal = 0x13,
        RepeatingBitmap = 0x40,
        ClippedBitmap = 0x41,
        RepeatingBitmapNotSmoothed = 0x42,
        ClippedBitmapNotSmoothed = 0x43,
    };
    std::string name;
    Type type = Solid;
    uint32_t argb = 0xff000000;
    uint32_t argbEnd = 0xff000000;
    SMATRIX matrix = {0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SMATRIX matrixEnd = {0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    std::vector<GradientStop> stops;
    int spread = 0;         // 0 pad, 1 reflect, 2 repeat
    int interpolation = 0;  // 0 RGB, 1 linear RGB
    int16_t focal = 0;      // 8.8
    int16_t focalEnd = 0;
    uint16_t bitmapId = 0;
    SourceLocation where;

    bool hasAlpha() const;
};

struct LineStyle {
    std::string name;
    uint16_t width = 20;
    uint16_t widthEnd = 20;
    uint32_t argb = 0xff000000;
    uint32_t argbEnd = 0xff000000;
    int startCap = 0;  // 0 round, 1 none, 2 square
    int endCap = 0;
    int join = 0;  // 0 round, 1 bevel, 2 miter
    uint16_t miter = 3 * 256;  // 8.8
    bool noHorizontalScale = false;
    bool noVerticalScale = false;
    bool pixelHinting = false;
    bool noClose = false;
    bool hasFill = false;
    FillStyle fill;
    SourceLocation where;

    // Whether the style needs the second line-style form (DefineShape4).
    bool needsLineStyle2() const;
};

// Which shape tag a shape is written as, and how its styles are coded.
struct ShapeFormat {
    int version = 1;  // 1 DefineShape, 2, 3, 4
    bool morph = false;
    bool alpha() const { return morph || version >= 3; }
    bool lineStyle2() const { return version >= 4; }
};

// FILLSTYLEARRAY, LINESTYLEARRAY (or the morph forms with start and end
// values).
void writeFillStyles(SwfWriter& w, const ShapeFormat& format, const std::vector<FillStyle>& fills);
void writeLineStyles(SwfWriter& w, const ShapeFormat& format, const std::vector<LineStyle>& lines);
void writeFillStyle(SwfWriter& w, const ShapeFormat& format, const FillStyle& fill);

// The field widths of style indices for tables of these sizes.
int indexBits(size_t count);

// Whether the move records carry the paths' style changes, or are only moves
// (the end edges of a morph shape, whose styles are the start's).
enum class RecordStyles : uint8_t { Write, Omit };
// Shape records of the paths and the end record, byte-aligned, after the
// NumFillBits and NumLineBits fields.
void writeShapeRecords(SwfWriter& w, int fillBits, int lineBits, const std::vector<ShapePath>& paths,
                       RecordStyles styles);

// Which width of a line style pads the bounds: its own, or a morph's end
// width.
enum class LineWidth : uint8_t { Start, End };
// Bounds of the paths: `edge` bounds without strokes, `shape` bounds with
// half of each path's line width around its edges. Empty paths give the
// empty rectangle.
void pathBounds(const std::vector<ShapePath>& paths, const std::vector<LineStyle>& lines, SRECT& shape,
                SRECT& edge, LineWidth width = LineWidth::Start);

// Points of a morph's start and end paths must pair up: the same number of
// paths and of edges in each, moves where moves are.
void checkMorphPaths(const std::vector<ShapePath>& start, const std::vector<ShapePath>& end,
                     const SourceLocation& where);

}  // namespace tuvo::moviec
