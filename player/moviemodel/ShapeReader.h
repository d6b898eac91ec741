// The reader of a shape definition's stored body: its fill and line style
// tables and its records, turned into style records and curves in raster
// units as it reads. One reader serves one build of one display node's
// shape data (DefineShape 1 to 4, both morph shapes, and glyph outlines with
// an empty style table); it lives on its caller's stack.
#pragma once

#include <cstdint>

#include "player/base/Color.h"
#include "player/base/ColorTransform.h"
#include "player/base/geom/SMATRIX.h"
#include "player/movie/swf/SwfReader.h"

namespace tuvo {

class SwfMovie;
struct CharacterDef;
struct Scale9Mapping;

// Fill kinds, numbered as the rasterizer numbers its fills.
enum ShapeFillKind : uint8_t {
    kShapeFillSolid = 0,
    kShapeFillBitmap = 1,
    kShapeFillGradient = 2,
};

// The FillStyleType byte.
enum ShapeFillType : uint8_t {
    kFillTypeSolid = 0x00,
    kFillTypeLinear = 0x10,
    kFillTypeRadial = 0x12,
    kFillTypeFocal = 0x13,
    kFillTypeBitmapRepeat = 0x40,
    kFillTypeBitmapClip = 0x41,
    kFillTypeBitmapRepeatHard = 0x42,  // not smoothed
    kFillTypeBitmapClipHard = 0x43,
    kFillTypeNotSmoothed = 0x02,
};

// The SpreadMode field of a gradient.
enum ShapeSpreadMode : uint8_t { kShapeSpreadPad = 0, kShapeSpreadReflect = 1, kShapeSpreadRepeat = 2 };

// One style of a shape: a fill style, or the stroke of a line style. Every
// colour is premultiplied; a style that cannot be drawn (a bitmap fill
// naming no bitmap) is solid opaque red.
struct ShapeFillStyle {
    static constexpr int kMaxStops = 16;

    ShapeFillStyle* next = nullptr;  // in the list the reader pushes fills on
    int32_t id = 0;  // orders the fills of one shape; never repeats within it
    uint8_t kind = kShapeFillSolid;
    uint8_t type = kFillTypeSolid;  // as stored; a radial with reflect or repeat spread becomes focal
    bool translucent = false;
    Color16 color;  // solid colour; opaque red for the other kinds
    // Gradient: shape units to the gradient square (-16384..16384 twips);
    // bitmap: shape units to bitmap pixels.
    SMATRIX matrix = {};
    uint8_t spread = kShapeSpreadPad;
    uint8_t interpolation = 0;  // 0 RGB, 1 linear RGB
    uint8_t stopCount = 0;
    int16_t focalPoint = 0;  // 8.8, -256..256
    uint8_t ratios[kMaxStops] = {};
    uint32_t stopColors[kMaxStops] = {};  // 0xAARRGGBB, transformed, not premultiplied
    CharacterDef* bitmap = nullptr;  // the bitmap definition of a bitmap fill
    SCXFORM colorTransform;  // a bitmap fill's copy of the reader's transform

    // Frees a list of styles linked through `next`.
    static void releaseFillList(ShapeFillStyle* head);
};

// A line style: its stroke and how the stroke is drawn.
struct LineStyleEntry {
    ShapeFillStyle* stroke = nullptr;
    uint16_t width = 0;  // raster units, after the render matrix
    uint16_t miterLimit = 768;  // 8.8 fixed
    uint16_t flags = 0;  // the LINESTYLE2 flags word (0 for the first form)

    enum Flags : uint16_t {
        kPixelHinting = 0x0001,
        kNoVerticalScale = 0x0002,
        kNoHorizontalScale = 0x0004,
        kHasFill = 0x0008,
        kJoinMask = 0x0030,
        kJoinMiter = 0x0020,
        kStartCapMask = 0x00c0,
        kEndCapMask = 0x0300,
        kNoClose = 0x0400,
    };
};

// One edge in raster units. A straight edge carries the midpoint of its
// ends as control point.
struct ShapeCurve {
    int32_t x1 = 0, y1 = 0;
    int32_t cx = 0, cy = 0;
    int32_t x2 = 0, y2 = 0;
    uint8_t straight = 0;
};

// How line styles are stored.
enum class LineStyleForm : uint8_t {
    Basic,            // LINESTYLE: width and colour
    ExtendedOneByte,  // LINESTYLE2 with a single flags byte (end cap = start cap)
    Extended,         // LINESTYLE2 (DefineShape4, DefineMorphShape2)
};

// What readShapeRecord found besides style-change flags.
enum ShapeRecordResult : int {
    kShapeRecordEdge = 0,
    kShapeRecordEnd = 128,
};

// Style-change flags of a record.
enum ShapeChangeFlags : int {
    kChangeMoveTo = 0x01,
    kChangeFill0 = 0x02,
    kChangeFill1 = 0x04,
    kChangeLine = 0x08,
    kChangeNewStyles = 0x10,
};

class ShapeReader {
public:
    static constexpr int kInPlaceFills = 256;
    static constexpr int kInPlaceLines = 128;

    // Reads `length` bytes of `data` from `start` (a negative length: no
    // bound). `movie` is the defining movie (dictionary for bitmap fills,
    // SWF version); it may be null for glyph outlines. A start outside the
    // data marks the player's content as failed.
    ShapeReader(SwfMovie* movie, const uint8_t* data, int32_t start, int32_t length, const SMATRIX& renderMatrix);
    ~ShapeReader();
    ShapeReader(const ShapeReader&) = delete;
    ShapeReader& operator=(const ShapeReader&) = delete;

    // Settings the caller makes before reading, by its tag and node.
    Alpha colors = Alpha::Without;  // RGBA colours: DefineShape3 and 4, both morph shapes
    LineStyleForm lineStyleForm = LineStyleForm::Basic;
    bool forceSmooth = false;  // bitmap fills lose their not-smoothed bit
    bool lenientIndices = false;  // out-of-range style indices become 0 without an error
    // The shape tag's version (1 for DefineShape): the 0xFF escape of the
    // fill count, which DefineShape2 introduced, is a plain 255 before it.
    uint8_t shapeTagVersion = 4;
    SCXFORM colorTransform;  // applied to style colours
    int32_t morphRatio = 0;  // 0..65535, a fraction of 65536
    int32_t antiAliasFactor = 4;  // raster units per pixel
    // The node's scale-9 mapping, or null: every edge then also comes
    // mapped through the grid's cells (the second curve of readShapeRecord)
    // and line widths go through the mapping's width transform.
    const Scale9Mapping* scale9 = nullptr;
    // The list new styles are pushed on (the node's); the reader's own list
    // (freed with the reader) when null.
    ShapeFillStyle** fillListHead = nullptr;

    // The colour form, line-style form and count escapes of a definition's
    // tag (DefineShape 1 to 4, DefineMorphShape 1 and 2).
    void configureForTag(uint16_t tagCode);
    // Where a morph shape's end edges start in its stored body (which
    // begins with the 32-bit offset to them, counted from after itself);
    // false when the body is too short or the offset leaves it.
    static bool morphEndEdges(const uint8_t* data, int32_t length, int32_t& endEdges);

    // The style tables of a static shape (byte-aligned first, NumFillBits and
    // NumLineBits after). False when a fill style failed.
    bool readStyles();
    // The start and end style tables of a morph shape, interpolated by
    // morphRatio; `limit` is where the end edges start.
    bool readMorphStyles(int32_t limit);
    // NumFillBits and NumLineBits alone: the edges of a morph shape (start
    // and end) begin with them, after the tables.
    void readEdgeBitCounts();
    // For glyph outlines: a table of one empty fill, no lines, then the bit
    // counts.
    void readGlyphBitCounts();
    // One record: kShapeRecordEdge with `curve` filled, kShapeRecordEnd, or
    // the style-change flags (1..31). With a scale-9 mapping and a second
    // curve, an edge also fills the second curve with the edge mapped
    // through the grid.
    int readShapeRecord(ShapeCurve& curve, ShapeCurve* scale9Curve = nullptr);

    bool failed() const { return reader_.error != 0; }
    SwfReader& reader() { return reader_; }

    ShapeFillStyle* fill(int32_t index) const { return index >= 0 && index <= fillCount_ ? fillTable_[index] : nullptr; }
    const LineStyleEntry& line(int32_t index) const {
        return lineTable_[index >= 0 && index <= lineCount_ ? index : 0];
    }
    int32_t fillCount() const { return fillCount_; }
    int32_t lineCount() const { return lineCount_; }
    int32_t fill0Index() const { return fill0Index_; }
    int32_t fill1Index() const { return fill1Index_; }
    int32_t lineIndex() const { return lineIndex_; }
    ShapeFillStyle* fill0() const { return fill(fill0Index_); }
    ShapeFillStyle* fill1() const { return fill(fill1Index_); }
    const LineStyleEntry& currentLine() const { return line(lineIndex_); }
    int32_t styleIdBase() const { return styleIdBase_; }
    SPOINT pen() const { return {penX_, penY_}; }

private:
    enum class StyleTables : uint8_t { Static, Morph };
    bool readTables(StyleTables which, int32_t limit);
    // Where the fill table lives: in the reader (a count read from one byte)
    // or on the heap (an extended count).
    enum class FillStorage : uint8_t { InPlace, Heap };
    int32_t readFillCount(FillStorage* storage);
    int32_t readLineCount();
    void sizeFillTable(int32_t count, FillStorage storage);
    void sizeLineTable(int32_t count);
    ShapeFillStyle* newStyle(int32_t id);
    bool readFillStyle(ShapeFillStyle& fill);
    bool readMorphFillStyle(ShapeFillStyle& fill);
    void readSolid(ShapeFillStyle& fill);
    void setSolid(ShapeFillStyle& fill, Color16 color);
    void findBitmap(ShapeFillStyle& fill, uint8_t type, uint16_t id);
    void finishGradient(ShapeFillStyle& fill, uint8_t type, uint8_t modes, bool anyTranslucentStop);
    void readLineStyle(LineStyleEntry& entry, int32_t id, StyleTables which);
    uint16_t scaledWidth(int32_t width, uint16_t flags, StyleTables which) const;
    int32_t mix(int32_t start, int32_t end) const;
    Color16 mixColor(Color16 start, Color16 end) const;
    void mixMatrix(SMATRIX& out, const SMATRIX& start, const SMATRIX& end) const;
    void checkIndices();
    bool pastData();
    SPOINT transform(int32_t x, int32_t y) const;
    SPOINT mapScale9(int32_t x, int32_t y) const;

    SwfReader reader_;
    SwfMovie* movie_;
    SMATRIX renderMatrix_;
    ShapeFillStyle* ownList_ = nullptr;
    int32_t styleIdBase_ = 0;
    int32_t fillCount_ = 0;
    int32_t lineCount_ = 0;
    ShapeFillStyle** fillTable_;
    LineStyleEntry* lineTable_;
    ShapeFillStyle** heapFills_ = nullptr;  // kept for later, smaller tables of the shape
    int32_t heapFillSlots_ = 0;
    LineStyleEntry* heapLines_ = nullptr;
    int32_t heapLineSlots_ = 0;
    uint32_t fillBits_ = 0;
    uint32_t lineBits_ = 0;
    int32_t lineIndex_ = 0;
    int32_t fill0Index_ = 0;
    int32_t fill1Index_ = 0;
    int32_t penX_ = 0;
    int32_t penY_ = 0;
    SPOINT lastPoint_ = {0, 0};
    ShapeFillStyle* inPlaceFills_[kInPlaceFills] = {};
    LineStyleEntry inPlaceLines_[kInPlaceLines] = {};
};

}  // namespace tuvo
