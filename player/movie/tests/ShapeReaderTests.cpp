// The shape reader over style tables and records written bit by bit, and
// over the shapes moviec writes.
#include <gtest/gtest.h>

#include <vector>

#include "player/base/geom/Scale9Mapping.h"
#include "player/movie/swf/SwfTags.h"
#include "player/movie/swf/SwfWriter.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/moviemodel/ShapeReader.h"

namespace tuvo {
namespace {

// Scale 1.0 in 16.16 fixed point and no translation. Through it raster units equal twips, so
// expected coordinates can be read straight from the deltas a test writes.
SMATRIX identityMatrix() { return {0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed}; }

// Flushes first, because the last record usually ends inside a byte and its pending bits must be
// in the buffer before it is copied. The readers get a raw pointer into the returned vector, so
// the vector has to outlive them.
std::vector<uint8_t> bytesOf(SwfWriter& w) {
    w.flushBits();
    return std::vector<uint8_t>(w.buffer, w.buffer + w.length);
}

// Empty style tables and the bit counts.
void putEmptyTables(SwfWriter& w, int fillBits = 0, int lineBits = 0) {
    // The two zero bytes are the fill and line counts. With both index widths left at 0, a later
    // style change has no index bits to carry.
    w.putU8(0);
    w.putU8(0);
    w.putBits(static_cast<uint32_t>(fillBits), 4);
    w.putBits(static_cast<uint32_t>(lineBits), 4);
}

// Writes one straight edge record with deltas relative to the pen. A slanted edge carries both
// deltas; an axis-aligned one carries a flag for its direction and a single delta, so each form
// takes its own path through the reader. Deltas must fit 16 signed bits. If both are zero, a
// horizontal edge of length 0 is written.
void putStraight(SwfWriter& w, int32_t dx, int32_t dy) {
    w.putBits(3, 2);  // edge, straight
    // The field stores the delta width less 2, so 14 announces the 16-bit values written below.
    // The two have to change together.
    w.putBits(14, 4);  // 16-bit fields
    if (dx && dy) {
        w.putBits(1, 1);
        w.putSignedBits(dx, 16);
        w.putSignedBits(dy, 16);
    } else {
        w.putBits(0, 1);
        w.putBits(dy ? 1 : 0, 1);
        w.putSignedBits(dy ? dy : dx, 16);
    }
}

// A leading 0 bit marks a record that is not an edge, and the five flag bits say what follows.
// Unlike an edge's deltas, the position is absolute in the shape: with the pen at (70, -10),
// moving to (100, 100) starts the next edge at exactly (100, 100). The width here is stored as it
// is, without the 2 taken off.
void putMoveTo(SwfWriter& w, int32_t x, int32_t y) {
    w.putBits(0, 1);
    w.putBits(kChangeMoveTo, 5);
    w.putBits(16, 5);
    w.putSignedBits(x, 16);
    w.putSignedBits(y, 16);
}

TEST(ShapeReader, EdgesComeOutInRasterUnitsThroughTheMatrix) {
    SwfWriter w;
    putEmptyTables(w);
    putStraight(w, 40, 20);
    putStraight(w, 0, -30);  // vertical
    putStraight(w, 10, 0);   // horizontal
    // A curve: control +10,+10, anchor +10,-10.
    w.putBits(2, 2);
    w.putBits(14, 4);
    // The anchor counts from the control point, not from the pen: from (50, -10) the control point
    // is (60, 0) and the anchor (70, -10).
    for (int32_t v : {10, 10, 10, -10})
        w.putSignedBits(v, 16);
    putMoveTo(w, 100, 100);
    putStraight(w, 1, 1);
    // A non-edge record without any flag ends the shape, hence six zero bits.
    w.putBits(0, 6);  // end
    std::vector<uint8_t> bytes = bytesOf(w);

    struct Case {
        SMATRIX matrix;
        // Each row is x1, y1, cx, cy, x2, y2, straight. A straight edge reports the midpoint of
        // its ends as control point, so (0, 0) to (40, 20) gives (20, 10), and halves round down:
        // (100 + 101) >> 1 = 100.
        std::vector<std::array<int32_t, 7>> curves;
    };
    const Case cases[] = {
        {identityMatrix(),
         {{0, 0, 20, 10, 40, 20, 1},
          {40, 20, 40, 5, 40, -10, 1},
          {40, -10, 45, -10, 50, -10, 1},
          {50, -10, 60, 0, 70, -10, 0},
          {100, 100, 100, 100, 101, 101, 1}}},
        // Twice as large, moved by (5, -7); the odd sum rounds down.
        {{0x20000, 0, 0, 0x20000, 5, -7, kMatrixFixed},
         {{5, -7, 45, 13, 85, 33, 1},
          {85, 33, 85, 3, 85, -27, 1},
          {85, -27, 95, -27, 105, -27, 1},
          {105, -27, 125, -7, 145, -27, 0},
          {205, 193, 206, 194, 207, 195, 1}}},
    };
    for (const Case& c : cases) {
        ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), c.matrix);
        ASSERT_TRUE(reader.readStyles());
        std::vector<std::array<int32_t, 7>> curves;
        ShapeCurve curve;
        int result;
        // The result is the end marker, the edge marker or the flags of a style change. The move
        // yields no curve of its own; it shows in where the next edge starts.
        while ((result = reader.readShapeRecord(curve)) != kShapeRecordEnd) {
            if (result == kShapeRecordEdge)
                curves.push_back({curve.x1, curve.y1, curve.cx, curve.cy, curve.x2, curve.y2, curve.straight});
        }
        // The end marker also comes back when reading fails, so leaving the loop proves nothing
        // without this check.
        EXPECT_FALSE(reader.failed());
        EXPECT_EQ(curves, c.curves);
    }
}

TEST(ShapeReader, CountEscapesAndTableSizes) {
    struct Case {
        // Decides whether a fill count byte of 0xff is an escape followed by a 16-bit count, or
        // simply 255.
        uint8_t tagVersion;
        // The raw count bytes as they stand in the data, the extended count low byte first: 0x2c,
        // 0x01 is 300. The plain numbers beside them say how many records are written and how many
        // the reader must report. For the counts that get raised these differ from the bytes:
        // 0xff, 0x03, 0x00 says 3, yet 255 records follow.
        std::vector<uint8_t> fillCount;
        int32_t fills;
        std::vector<uint8_t> lineCount;
        int32_t lines;
    };
    const Case cases[] = {
        {2, {0xff, 0x03, 0x00}, 255, {0}, 0},     // an extended count below 255 counts as 255
        {2, {0xff, 0x2c, 0x01}, 300, {0}, 0},     // 300 fills in a heap table
        {1, {0xff}, 255, {0}, 0},                 // DefineShape knows no escape: 255 fills
        {2, {2}, 2, {0xff, 0x02, 0x00}, 128},     // an extended line count below 128 counts as 128
        {2, {0}, 0, {200}, 200},                  // 200 lines without the escape
        {2, {254}, 254, {127}, 127},
    };
    for (const Case& c : cases) {
        SwfWriter w;
        w.putBytes(c.fillCount.data(), static_cast<int32_t>(c.fillCount.size()));
        for (int i = 0; i < c.fills; ++i) {
            // A solid fill whose colour carries its own index, so that a table read out of step
            // shows up as a wrong blue value.
            w.putU8(0);
            w.putColor(0xff000000u | static_cast<uint32_t>(i), Alpha::Without);
        }
        w.putBytes(c.lineCount.data(), static_cast<int32_t>(c.lineCount.size()));
        for (int i = 0; i < c.lines; ++i) {
            w.putU16(20);
            w.putColor(0xff000000u | static_cast<uint32_t>(i), Alpha::Without);
        }
        // Nine bits can index 300 fills and eight bits 200 lines. The end record follows directly,
        // so reaching it without failure shows that the tables were consumed to their exact
        // length.
        w.putBits(9, 4);
        w.putBits(8, 4);
        w.putBits(0, 6);
        std::vector<uint8_t> bytes = bytesOf(w);
        ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), identityMatrix());
        reader.shapeTagVersion = c.tagVersion;
        ASSERT_TRUE(reader.readStyles()) << c.fills << " " << c.lines;
        EXPECT_EQ(reader.fillCount(), c.fills);
        EXPECT_EQ(reader.lineCount(), c.lines);
        // Style indexes start at 1, so the last fill was written with index count - 1. Only the
        // low byte lands in blue: for 300 fills, 299 & 0xff = 43.
        if (c.fills) {
            // Each style read its own colour: the tables line up with the records.
            EXPECT_EQ(reader.fill(c.fills)->color.blue, (c.fills - 1) & 0xff);
            EXPECT_EQ(reader.fill(c.fills)->id, c.fills);
        }
        if (c.lines) {
            EXPECT_EQ(reader.line(c.lines).stroke->color.blue, (c.lines - 1) & 0xff);
            // Lines take their ids after the fills of the same table: with 2 fills and 128 lines
            // the last line has id 130.
            EXPECT_EQ(reader.line(c.lines).stroke->id, c.fills + c.lines);
            EXPECT_EQ(reader.line(c.lines).width, 20);
        }
        ShapeCurve curve;
        EXPECT_EQ(reader.readShapeRecord(curve), kShapeRecordEnd);
        EXPECT_FALSE(reader.failed());
    }
}

TEST(ShapeReader, FillStyles) {
    SwfWriter w;
    w.putU8(5);
    // 1: solid, half transparent.
    w.putU8(kFillTypeSolid);
    w.putColor(0x80ff8040u, Alpha::With);
    // 2: radial, repeat spread: drawn as a focal gradient with focus 0.
    w.putU8(kFillTypeRadial);
    w.putMatrix(identityMatrix());
    // The top two bits are the spread (2, repeat), the next two the interpolation (1) and the low
    // four the number of stops (2). Each stop then follows as a ratio byte and a colour.
    w.putU8(2u << 6 | 1u << 4 | 2);
    w.putU8(0);
    w.putColor(0xffff0000u, Alpha::With);
    w.putU8(255);
    w.putColor(0x400000ffu, Alpha::With);
    // 3: focal with its point.
    w.putU8(kFillTypeFocal);
    w.putMatrix(identityMatrix());
    w.putU8(1);
    w.putU8(0);
    w.putColor(0xff00ff00u, Alpha::With);
    // The focal point is signed 8.8 fixed point, so -128 is -0.5. It follows the stops, and only
    // the focal type has it.
    w.putU16(static_cast<uint16_t>(-128));
    // 4: a bitmap fill naming nothing draws opaque red.
    w.putU8(kFillTypeBitmapClipHard);
    // The reader below is created without an owner, so there is no dictionary in which id 77 could
    // be found. The matrix still has to be read past, or style 5 would start at the wrong byte.
    w.putU16(77);
    w.putMatrix(identityMatrix());
    // 5: linear, opaque stops.
    w.putU8(kFillTypeLinear);
    w.putMatrix({0x8000, 0, 0, 0x8000, 100, 200, kMatrixFixed});
    w.putU8(1);
    w.putU8(128);
    w.putColor(0xff123456u, Alpha::With);
    w.putU8(0);
    // Two 4-bit index widths, both zero.
    w.putBits(0, 8);
    std::vector<uint8_t> bytes = bytesOf(w);

    ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), identityMatrix());
    // Has to be set before readStyles: the colours above are four bytes each, and reading three
    // would shift everything after the first one.
    reader.colors = Alpha::With;
    ASSERT_TRUE(reader.readStyles());
    ASSERT_EQ(reader.fillCount(), 5);

    // Color16 lists blue, green, red, alpha. For 0x80ff8040 that gives blue 129 * 64 >> 8 = 32,
    // green 129 * 128 >> 8 = 64 and red 129 * 255 >> 8 = 128.
    const ShapeFillStyle* solid = reader.fill(1);
    EXPECT_EQ(solid->kind, kShapeFillSolid);
    EXPECT_TRUE(solid->translucent);
    // Premultiplied: (128 + 1) * c >> 8.
    EXPECT_EQ(solid->color, (Color16{32, 64, 128, 128}));

    const ShapeFillStyle* radial = reader.fill(2);
    EXPECT_EQ(radial->kind, kShapeFillGradient);
    EXPECT_EQ(radial->type, kFillTypeFocal);
    EXPECT_EQ(radial->focalPoint, 0);
    EXPECT_EQ(radial->spread, kShapeSpreadRepeat);
    EXPECT_EQ(radial->interpolation, 1);
    EXPECT_EQ(radial->stopCount, 2);
    EXPECT_EQ(radial->ratios[1], 255);
    // Stop colours stay as straight ARGB, unlike the premultiplied colour of a solid fill. One
    // stop with alpha 0x40 is enough to make the whole fill translucent.
    EXPECT_EQ(radial->stopColors[1], 0x400000ffu);
    EXPECT_TRUE(radial->translucent);
    EXPECT_EQ(radial->color, (Color16{0, 0, 255, 255}));

    EXPECT_EQ(reader.fill(3)->type, kFillTypeFocal);
    EXPECT_EQ(reader.fill(3)->focalPoint, -128);
    EXPECT_FALSE(reader.fill(3)->translucent);

    const ShapeFillStyle* missing = reader.fill(4);
    EXPECT_EQ(missing->kind, kShapeFillSolid);
    EXPECT_EQ(missing->color, (Color16{0, 0, 255, 255}));
    EXPECT_FALSE(missing->translucent);

    const ShapeFillStyle* linear = reader.fill(5);
    EXPECT_EQ(linear->type, kFillTypeLinear);
    EXPECT_EQ(test::matrixWords(linear->matrix), (std::array<int32_t, 7>{0x8000, 0, 0, 0x8000, 100, 200, 0}));
    EXPECT_EQ(linear->stopColors[0], 0xff123456u);
    EXPECT_EQ(linear->spread, kShapeSpreadPad);
}

TEST(ShapeReader, ColourTransformAndUnknownFillType) {
    SwfWriter w;
    w.putU8(2);
    w.putU8(kFillTypeSolid);
    w.putColor(0xff804020u, Alpha::Without);
    w.putU8(kFillTypeLinear);
    w.putMatrix(identityMatrix());
    w.putU8(1);
    w.putU8(0);
    w.putColor(0xff804020u, Alpha::Without);
    w.putU8(0);
    w.putBits(0, 8);
    std::vector<uint8_t> bytes = bytesOf(w);

    ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), identityMatrix());
    // 128 of 256 halves the alpha. The transform is set before readStyles because the styles come
    // out of the tables with it already applied.
    reader.colorTransform.alphaMultiplier = 128;
    reader.colorTransform.redOffset = 200;
    reader.colorTransform.updateFlags();
    ASSERT_TRUE(reader.readStyles());
    // Red 128 + 200 clamps to 255; alpha 255 * 128 >> 8 = 127; then premultiplied.
    EXPECT_EQ(reader.fill(1)->color, (Color16{32 * 128 >> 8, 64 * 128 >> 8, 255 * 128 >> 8, 127}));
    EXPECT_TRUE(reader.fill(1)->translucent);
    // The stop gets the same transform but no premultiplying: alpha 127 (0x7f), red clamped to
    // 0xff, green and blue as written.
    EXPECT_EQ(reader.fill(2)->stopColors[0], 0x7fff4020u);
    EXPECT_TRUE(reader.fill(2)->translucent);

    // One fill of type 0x20, which the reader does not know. Its length cannot be told, so the
    // tables fail as a whole, and later record reads report the end, which lets the usual loops
    // stop.
    std::vector<uint8_t> bad = {1, 0x20, 0, 0, 0};
    ShapeReader badReader(nullptr, bad.data(), 0, static_cast<int32_t>(bad.size()), identityMatrix());
    EXPECT_FALSE(badReader.readStyles());
    EXPECT_TRUE(badReader.failed());
    ShapeCurve curve;
    EXPECT_EQ(badReader.readShapeRecord(curve), kShapeRecordEnd);
}

// One line style of the extended form with both no-scale bits, width 20.
std::vector<uint8_t> noScaleLine(bool morph) {
    // The morph form holds start and end values in pairs: both widths come before the shared flags
    // and miter limit, both colours after them. The plain form has one of each in the same order.
    SwfWriter w;
    w.putU8(0);
    w.putU8(1);
    w.putU16(20);
    if (morph)
        w.putU16(20);
    // The miter limit below is present because the join bits ask for a miter. It is 8.8 fixed
    // point, where 256 is 1.0.
    w.putU16(LineStyleEntry::kNoVerticalScale | LineStyleEntry::kNoHorizontalScale | 0x20);  // miter join
    w.putU16(100);  // below 1.0: raised to 256
    w.putColor(0xff000000u, Alpha::With);
    if (morph)
        w.putColor(0xff000000u, Alpha::With);
    w.putBits(0, 8);
    return bytesOf(w);
}

TEST(ShapeReader, LineWidths) {
    SMATRIX big = {0x30000, 0, 0, 0x30000, 0, 0, kMatrixFixed};
    for (bool morph : {false, true}) {
        std::vector<uint8_t> bytes = noScaleLine(morph);
        ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), big);
        reader.colors = Alpha::With;
        // The form tells the reader which fields a line record has, and the factor turns twips
        // into raster units for widths that do not scale. Both must be in place before the tables
        // are read.
        reader.lineStyleForm = LineStyleForm::Extended;
        reader.antiAliasFactor = 4;
        ASSERT_TRUE(morph ? reader.readMorphStyles(static_cast<int32_t>(bytes.size())) : reader.readStyles());
        // The matrix's scale of 3 has no effect with both no-scale bits set: 20 twips are one
        // pixel, which is 4 raster units at factor 4. The morph tables give one unit more.
        EXPECT_EQ(reader.line(1).width, morph ? 5 : 4);
        EXPECT_EQ(reader.line(1).miterLimit, 256);
    }
    // The first form scales with the matrix; one flags byte copies the start
    // cap to the end cap.
    SwfWriter w;
    w.putU8(0);
    w.putU8(1);
    w.putU16(20);
    w.putU8(0x40 | LineStyleEntry::kNoHorizontalScale);  // no cap
    w.putColor(0xff000000u, Alpha::Without);
    w.putBits(0, 8);
    std::vector<uint8_t> bytes = bytesOf(w);
    ShapeReader oneByte(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), big);
    oneByte.lineStyleForm = LineStyleForm::ExtendedOneByte;
    ASSERT_TRUE(oneByte.readStyles());
    // The start cap sits in bits 6 and 7 and the end cap in bits 8 and 9 of the full flags, so the
    // byte's 0x40 reappears as 0x100, together 0x140.
    EXPECT_EQ(oneByte.line(1).flags, 0x0140 | LineStyleEntry::kNoHorizontalScale);
    EXPECT_EQ(oneByte.line(1).width, 60);  // the y component of (20, 20) under a scale of 3
}

TEST(ShapeReader, StyleIndicesOutOfRange) {
    for (bool lenient : {false, true}) {
        SwfWriter w;
        w.putU8(2);
        for (int i = 0; i < 2; ++i) {
            w.putU8(0);
            w.putColor(0xff000000u, Alpha::Without);
        }
        w.putU8(0);
        // Two bits hold 0 to 3, so index 3 can be written although the table ends at 2.
        w.putBits(2, 4);  // fill bits
        w.putBits(0, 4);
        w.putBits(0, 1);
        w.putBits(kChangeFill0, 5);
        w.putBits(3, 2);  // fill 3 of 2
        putStraight(w, 10, 10);
        w.putBits(0, 6);
        std::vector<uint8_t> bytes = bytesOf(w);
        ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), identityMatrix());
        reader.lenientIndices = lenient;
        ASSERT_TRUE(reader.readStyles());
        ShapeCurve curve;
        // A lenient reader takes the bad index as 0 and returns the style change as usual, so the
        // next edge still comes out, without a fill. A strict reader fails here and keeps
        // answering with the end marker.
        EXPECT_EQ(reader.readShapeRecord(curve), lenient ? static_cast<int>(kChangeFill0) : static_cast<int>(kShapeRecordEnd));
        EXPECT_EQ(reader.fill0Index(), 0);
        EXPECT_EQ(reader.failed(), !lenient);
        EXPECT_EQ(reader.readShapeRecord(curve), lenient ? kShapeRecordEdge : kShapeRecordEnd);
    }
}

TEST(ShapeReader, NewStylesKeepIdsGrowing) {
    SwfWriter w;
    w.putU8(1);
    w.putU8(0);
    w.putColor(0xff000000u, Alpha::Without);
    w.putU8(1);
    w.putU16(20);
    w.putColor(0xff000000u, Alpha::Without);
    // One bit each for fill and line indexes. These widths hold until the new tables bring their
    // own.
    w.putBits(1, 4);
    w.putBits(1, 4);
    // Selects fill 1 with the old one-bit width, then brings two new fills.
    w.putBits(0, 1);
    // The index selected by this record comes before the new tables in the data, so it is read
    // with the old width although it refers to the new fills.
    w.putBits(kChangeNewStyles | kChangeFill0, 5);
    w.putBits(1, 1);
    // Style tables start on a byte boundary, so the bits of the open record are padded out first.
    w.flushBits();
    w.putU8(2);
    for (int i = 0; i < 2; ++i) {
        w.putU8(0);
        w.putColor(0xff0000ffu, Alpha::Without);
    }
    w.putU8(0);
    w.putBits(2, 4);
    w.putBits(0, 4);
    putStraight(w, 5, 5);
    w.putBits(0, 6);
    std::vector<uint8_t> bytes = bytesOf(w);
    ShapeFillStyle* list = nullptr;
    {
        // The inner scope destroys the reader before the list is walked, which shows that the
        // styles on the caller's list outlive it.
        ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), identityMatrix());
        reader.fillListHead = &list;
        ASSERT_TRUE(reader.readStyles());
        ShapeCurve curve;
        EXPECT_EQ(reader.readShapeRecord(curve), kChangeNewStyles | kChangeFill0);
        EXPECT_EQ(reader.fillCount(), 2);
        // The first table used up ids 1 (its fill) and 2 (its line), so the new fills continue at
        // 3 and 4 while their indexes start again at 1.
        EXPECT_EQ(reader.styleIdBase(), 2);
        EXPECT_EQ(reader.fill(1)->id, 3);
        EXPECT_EQ(reader.fill(2)->id, 4);
        // Index 1 now means the first fill of the new table, not the old one that had the same
        // index.
        EXPECT_EQ(reader.fill0(), reader.fill(1));
        EXPECT_EQ(reader.readShapeRecord(curve), kShapeRecordEdge);
        EXPECT_EQ(curve.x2, 5);
        EXPECT_EQ(reader.readShapeRecord(curve), kShapeRecordEnd);
        EXPECT_FALSE(reader.failed());
    }
    // The caller's list keeps every style, newest first.
    std::vector<int32_t> ids;
    // Id 2 is the stroke of the first table's line: strokes and fills share this list.
    for (ShapeFillStyle* s = list; s; s = s->next)
        ids.push_back(s->id);
    EXPECT_EQ(ids, (std::vector<int32_t>{4, 3, 2, 1}));
    // With fillListHead set, releasing the styles is the caller's job.
    ShapeFillStyle::releaseFillList(list);
}

TEST(ShapeReader, MorphStylesInterpolate) {
    SwfWriter w;
    w.putU8(2);
    w.putU8(kFillTypeSolid);
    w.putColor(0xff000000u, Alpha::With);
    // Start and end values alternate throughout: two colours, two matrices, then for each stop a
    // ratio and colour of the start followed by those of the end.
    w.putColor(0x80ffffffu, Alpha::With);
    w.putU8(kFillTypeLinear);
    w.putMatrix({0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed});
    w.putMatrix({0x20000, 0, 0, 0x20000, 1000, -1000, kMatrixFixed});
    w.putU8(1);
    w.putU8(0);
    w.putColor(0xff0000ffu, Alpha::With);
    w.putU8(200);
    w.putColor(0xffff0000u, Alpha::With);
    w.putU8(1);
    w.putU16(20);
    w.putU16(100);
    w.putColor(0xff000000u, Alpha::With);
    w.putColor(0xff0000ffu, Alpha::With);
    // No index widths follow the line styles here. Morph tables end with the lines, and
    // readEdgeBitCounts reads the widths in a step of its own.
    std::vector<uint8_t> bytes = bytesOf(w);

    struct Case {
        // Runs from 0 to 65535, and a value moves by (end - start) * ratio / 65536. The top ratio
        // therefore falls just short of the end: the scale reaches 0x1ffff instead of 0x20000,
        // while smaller values such as 1000 round to their end.
        int32_t ratio;
        Color16 solid;
        uint32_t stop;
        uint8_t stopRatio;
        int32_t scale, tx;
        uint16_t lineWidth;
    };
    const Case cases[] = {
        {0, {0, 0, 0, 255}, 0xff0000ffu, 0, 0x10000, 0, 20},
        {65535, {128, 128, 128, 128}, 0xffff0000u, 200, 0x1ffff, 1000, 100},
        // Half way: (255 + 128) / 2 alpha, premultiplied.
        {32768, {(192u * 128) >> 8, (192u * 128) >> 8, (192u * 128) >> 8, 192}, 0xff800080u, 100, 0x18000, 500, 60},
    };
    for (const Case& c : cases) {
        ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), identityMatrix());
        reader.morphRatio = c.ratio;
        // The argument is the offset where the styles must have ended, not a count of styles.
        ASSERT_TRUE(reader.readMorphStyles(static_cast<int32_t>(bytes.size())));
        // Colours are mixed first and premultiplied afterwards: half way, alpha 192 and channel
        // 128 give 96. Mixing premultiplied ends, 0 and 128, would give 64.
        EXPECT_EQ(reader.fill(1)->color, c.solid) << c.ratio;
        EXPECT_EQ(reader.fill(2)->stopColors[0], c.stop) << c.ratio;
        EXPECT_EQ(reader.fill(2)->ratios[0], c.stopRatio) << c.ratio;
        EXPECT_EQ(reader.fill(2)->matrix.a, c.scale) << c.ratio;
        EXPECT_EQ(reader.fill(2)->matrix.tx, c.tx) << c.ratio;
        EXPECT_EQ(reader.line(1).width, c.lineWidth) << c.ratio;
    }
    // A limit before the styles' end fails the tables.
    ShapeReader cut(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), identityMatrix());
    EXPECT_FALSE(cut.readMorphStyles(10));
    EXPECT_TRUE(cut.failed());
}

TEST(ShapeReader, ShortDataAndBadStart) {
    SwfWriter w;
    putEmptyTables(w);
    putStraight(w, 40, 20);
    std::vector<uint8_t> bytes = bytesOf(w);
    // Cut inside the edge: the edge is not returned and the reader fails.
    ShapeReader reader(nullptr, bytes.data(), 0, 4, identityMatrix());
    // The tables fill exactly three bytes and so read whole. Of the 39-bit edge only the first 8
    // bits lie before the end offset 4.
    ASSERT_TRUE(reader.readStyles());
    ShapeCurve curve;
    EXPECT_EQ(reader.readShapeRecord(curve), kShapeRecordEnd);
    EXPECT_TRUE(reader.failed());

    // Start offset 20 lies beyond the 8 bytes of data, so the reader has failed before any call is
    // made on it.
    ShapeReader outside(nullptr, bytes.data(), 20, static_cast<int32_t>(bytes.size()), identityMatrix());
    EXPECT_TRUE(outside.failed());
    EXPECT_FALSE(outside.readStyles());
}

// A shape moviec wrote: the reader walks its DefineShape record and gives
// the path back in twips.
TEST(ShapeReader, ReadsMoviecShapes) {
    std::vector<uint8_t> movie = test::compileDescription(R"(movie width=100 height=100 version=10
shape box
  fill red solid #ff0000
  line thin width=2 color=#0000ff80
  path fill=red line=thin "M 10 10 L 50 10 Q 60 30 50 50 V 10 Z"
end
frame
  place box depth=1
)");
    std::vector<test::TagRecord> tags = test::walkTags(movie, test::readMovieHeader(movie).firstTag);
    // The line colour has an alpha value, which DefineShape3 is the first shape tag to store.
    const test::TagRecord* shape = test::findTag(tags, kTagDefineShape3);
    ASSERT_NE(shape, nullptr);
    // The body after the id and the bounds.
    SwfReader bounds;
    // The 2 skips the character id. The bounds are packed in bits and vary in length, so the start
    // of the styles is found only by reading them.
    bounds.init(movie.data(), shape->bodyStart + 2, static_cast<int32_t>(movie.size()));
    SRECT rect;
    bounds.readRect(rect);
    // The third and fourth arguments are start and end offsets into the same buffer, not a start
    // and a length.
    ShapeReader reader(nullptr, movie.data(), bounds.position, shape->bodyStart + shape->length, identityMatrix());
    // Sets the colour and line forms that go with the tag, so it has to come before readStyles.
    reader.configureForTag(kTagDefineShape3);
    ASSERT_TRUE(reader.readStyles());
    ASSERT_EQ(reader.fillCount(), 1);
    ASSERT_EQ(reader.lineCount(), 1);
    EXPECT_EQ(reader.fill(1)->color, (Color16{0, 0, 255, 255}));
    EXPECT_EQ(reader.line(1).width, 40);
    EXPECT_TRUE(reader.line(1).stroke->translucent);
    std::vector<std::array<int32_t, 5>> edges;  // x2, y2, straight, fill0, line
    ShapeCurve curve;
    int result;
    while ((result = reader.readShapeRecord(curve)) != kShapeRecordEnd) {
        if (result == kShapeRecordEdge)
            edges.push_back({curve.x2, curve.y2, curve.straight, reader.fill0Index(), reader.lineIndex()});
    }
    EXPECT_FALSE(reader.failed());
    // One pixel is 20 twips, so the point (50, 10) is (1000, 200). The closing Z comes out as a
    // real fourth edge back to (200, 200).
    EXPECT_EQ(edges, (std::vector<std::array<int32_t, 5>>{{1000, 200, 1, 1, 1},
                                                          {1000, 1000, 0, 1, 1},
                                                          {1000, 200, 1, 1, 1},
                                                          {200, 200, 1, 1, 1}}));
}

// The edges of a morph shape at a ratio: the start edges read with the
// styles, the end edges by a second, lenient reader; each pair mixed.
std::vector<std::array<int32_t, 2>> morphEnds(const std::vector<uint8_t>& movie, int32_t ratio, Color16* fill) {
    std::vector<test::TagRecord> tags = test::walkTags(movie, test::readMovieHeader(movie).firstTag);
    const test::TagRecord* morph = test::findTag(tags, kTagDefineMorphShape);
    if (!morph) {
        // The fatal gtest assertions work only in functions returning void, so a missing tag is
        // recorded here and an empty list returned, which matches none of the expected lists.
        ADD_FAILURE() << "no DefineMorphShape";
        return {};
    }
    SwfReader head;
    head.init(movie.data(), morph->bodyStart + 2, static_cast<int32_t>(movie.size()));
    SRECT rect;
    head.readRect(rect);
    head.readRect(rect);
    // Kept before readU32 moves the position on. The stored offset counts from the byte after its
    // own four, hence the + 4 when the end edges are located.
    int32_t offsetField = head.position;
    int32_t endEdges = offsetField + 4 + static_cast<int32_t>(head.readU32());
    int32_t recordEnd = morph->bodyStart + morph->length;
    ShapeReader start(nullptr, movie.data(), offsetField + 4, recordEnd, identityMatrix());
    start.configureForTag(kTagDefineMorphShape);
    start.morphRatio = ratio;
    // The end edges' offset serves as the limit, so styles running on into them would fail the
    // tables.
    EXPECT_TRUE(start.readMorphStyles(endEdges));
    *fill = start.fill(1)->color;
    // The start edges begin with their own index widths, which readMorphStyles leaves unread.
    // Without this call the first record would be read 8 bits too early.
    start.readEdgeBitCounts();
    EXPECT_EQ(start.fill(1)->color, *fill);  // the tables stay
    ShapeReader end(nullptr, movie.data(), endEdges, recordEnd, identityMatrix());
    // This reader never gets style tables, so any nonzero index in the end edges would be out of
    // range and stop a strict reader.
    end.lenientIndices = true;
    end.readEdgeBitCounts();
    std::vector<std::array<int32_t, 2>> points;
    ShapeCurve a, b;
    while (true) {
        // Only edges are paired. Moves and style changes are skipped on each side separately,
        // since the two outlines need not have them at the same places.
        int ra = start.readShapeRecord(a);
        if (ra == kShapeRecordEnd)
            break;
        if (ra != kShapeRecordEdge)
            continue;
        int rb;
        while ((rb = end.readShapeRecord(b)) != kShapeRecordEdge && rb != kShapeRecordEnd) {
        }
        // Running out of end edges leaves the list short, so the comparison in the caller fails.
        if (rb == kShapeRecordEnd)
            break;
        // The product is formed in 64 bits, as a difference of 32769 or more could overflow 32
        // bits at the top ratio. Adding 0x8000 rounds to the nearest: 200 to 800 at 32768 gives
        // 500, and at 65535 the full 800.
        auto mix = [&](int32_t s, int32_t e) {
            return static_cast<int32_t>(s + (((static_cast<int64_t>(e) - s) * ratio + 0x8000) >> 16));
        };
        points.push_back({mix(a.x2, b.x2), mix(a.y2, b.y2)});
    }
    EXPECT_FALSE(start.failed());
    EXPECT_FALSE(end.failed());
    return points;
}

TEST(ShapeReader, ReadsMoviecMorphShapes) {
    std::vector<uint8_t> movie = test::compileDescription(R"(movie width=100 height=100 version=10
morph grow
  fill f solid #ff0000 #0000ff
  from fill=f "M 0 0 L 10 0 L 10 10 Z"
  to "M 0 0 L 40 0 L 40 40 Z"
end
frame
  place grow depth=1
)");
    struct Case {
        int32_t ratio;
        Color16 color;
        std::vector<std::array<int32_t, 2>> ends;
    };
    // Ends are in twips: 10 pixels are 200 and 40 are 800. The fill runs from red to blue in blue,
    // green, red, alpha order, and both channels round up to 128 half way.
    const Case cases[] = {
        {0, {0, 0, 255, 255}, {{200, 0}, {200, 200}, {0, 0}}},
        {65535, {255, 0, 0, 255}, {{800, 0}, {800, 800}, {0, 0}}},
        {32768, {128, 0, 128, 255}, {{500, 0}, {500, 500}, {0, 0}}},
    };
    for (const Case& c : cases) {
        Color16 fill;
        EXPECT_EQ(morphEnds(movie, c.ratio, &fill), c.ends) << c.ratio;
        EXPECT_EQ(fill, c.color) << c.ratio;
    }
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A 2000 x 1000 twip rectangle with a curved top edge under a grid with
// 200 and 100 twip margins, stretched three times wide and twice high: the
// second curves are the first ones' points mapped through the grid's cells
// (the corners keep their size), the first curves follow the plain render
// matrix.
TEST(ShapeReader, Scale9CurvesMapThePointsThroughTheGrid) {
    SwfWriter w;
    w.putU8(0);
    w.putU8(1);  // one line, 20 twips wide
    w.putU16(20);
    w.putColor(0xff000000u, Alpha::Without);
    w.putBits(0, 4);
    w.putBits(1, 4);
    // Select the line, then: right 2000, down 1000, left 2000, and a curve
    // back up through (100, 500).
    w.putBits(0, 1);
    w.putBits(kChangeLine, 5);
    w.putBits(1, 1);
    putStraight(w, 2000, 0);
    putStraight(w, 0, 1000);
    putStraight(w, -2000, 0);
    w.putBits(2, 2);
    w.putBits(14, 4);
    // From the pen at (0, 1000) this gives control point (100, 500) and anchor (0, 0), which
    // closes the outline.
    for (int32_t v : {100, -500, -100, -500})
        w.putSignedBits(v, 16);
    w.putBits(0, 6);
    std::vector<uint8_t> bytes = bytesOf(w);

    // The plain matrix takes the 2000 x 1000 rectangle to x 100 to 6100 and y 50 to 2050.
    SMATRIX node{0x30000, 0, 0, 0x20000, 100, 50, kMatrixFixed};
    SMATRIX identity = identityMatrix();
    Scale9Mapping grid;
    grid.init(PlayerRules::BeforeSwf8, identity);
    // Rectangles are given as left, right, top, bottom. The side margins stay 200 wide, so the
    // middle 1600 twips must cover 6000 - 400 = 5600, a stretch of 3.5 instead of 3.
    ASSERT_TRUE(grid.build(node, {0, 2000, 0, 1000}, {200, 1800, 100, 900}, PlayerRules::BeforeSwf8, nullptr));

    ShapeReader reader(nullptr, bytes.data(), 0, static_cast<int32_t>(bytes.size()), node);
    // Set before readStyles, because the line width is already mapped through the grid while the
    // tables are read.
    reader.scale9 = &grid;
    ASSERT_TRUE(reader.readStyles());
    // The stroke keeps its width: the cells do not scale it.
    EXPECT_EQ(reader.line(1).width, grid.mapLength(20));
    std::vector<std::array<int32_t, 7>> plain, mapped;
    ShapeCurve curve, second;
    int result;
    while ((result = reader.readShapeRecord(curve, &second)) != kShapeRecordEnd) {
        if (result != kShapeRecordEdge)
            continue;
        plain.push_back({curve.x1, curve.y1, curve.cx, curve.cy, curve.x2, curve.y2, curve.straight});
        mapped.push_back({second.x1, second.y1, second.cx, second.cy, second.x2, second.y2, second.straight});
    }
    ASSERT_FALSE(reader.failed());
    // Expected points go through the grid from shape coordinates. Starting from the plain curves
    // would apply the node's matrix twice.
    auto at = [&](int32_t x, int32_t y) { return grid.mapPoint({x, y}); };
    SPOINT p00 = at(0, 0), p20 = at(2000, 0), p21 = at(2000, 1000), p01 = at(0, 1000), c = at(100, 500);
    // A straight edge takes the midpoint of its mapped ends, not its mapped midpoint, and rounds
    // down like the reader. Only the real curve maps its control point.
    auto mid = [](int32_t a, int32_t b) { return static_cast<int32_t>((static_cast<int64_t>(a) + b) >> 1); };
    const std::vector<std::array<int32_t, 7>> expected = {
        {p00.x, p00.y, mid(p00.x, p20.x), mid(p00.y, p20.y), p20.x, p20.y, 1},
        {p20.x, p20.y, mid(p20.x, p21.x), mid(p20.y, p21.y), p21.x, p21.y, 1},
        {p21.x, p21.y, mid(p21.x, p01.x), mid(p21.y, p01.y), p01.x, p01.y, 1},
        {p01.x, p01.y, c.x, c.y, p00.x, p00.y, 0},
    };
    EXPECT_EQ(mapped, expected);
    // The grid keeps the 100-twip margin: the curve's control point sits
    // 100 twips right of the left side, not 300 as the plain matrix puts it.
    EXPECT_EQ(c.x - p00.x, 100);
    // Column 2 is the control point's x and column 0 the start's x: 100 * 3 + 100 less the left
    // side at 100.
    EXPECT_EQ(plain[3][2] - plain[0][0], 300);
    EXPECT_EQ(mapped[1][4], 100 + 6000);  // the right side where the plain matrix puts it
}

}  // namespace
}  // namespace tuvo
