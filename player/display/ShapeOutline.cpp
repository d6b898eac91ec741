#include "player/display/ShapeOutline.h"

#include "player/display/MorphLerp.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/ShapeReader.h"
#include "player/movie/swf/SwfTags.h"
#include "player/render/geom/SMATRIX.h"

namespace tuvo {

namespace {

// The outline is kept in the shape's own twips: the reader runs with the
// identity matrix, and a line that keeps its width at every scale is
// measured in twips too (twenty units per pixel).
constexpr int32_t kTwipsPerPixel = 20;

SMATRIX identity() {
    SMATRIX m = {};
    m.a = m.d = 0x10000;
    return m;
}

// The current styles of a reader as outline ids: the style record's own
// id (unique over all style arrays of the shape), 0 for none.
struct Styles {
    uint32_t fill0, fill1, line;
    int32_t lineWidth;
};

Styles currentStyles(const ShapeReader& reader) {
    const ShapeFillStyle* f0 = reader.fill0();
    const ShapeFillStyle* f1 = reader.fill1();
    const LineStyleEntry& line = reader.currentLine();
    bool hasLine = reader.lineIndex() != 0 && line.stroke;
    return {f0 ? static_cast<uint32_t>(f0->id) : 0u, f1 ? static_cast<uint32_t>(f1->id) : 0u,
            hasLine ? static_cast<uint32_t>(line.stroke->id) : 0u, hasLine ? static_cast<int32_t>(line.width) : 0};
}

ShapeSegment segmentOf(const ShapeCurve& c, const Styles& styles) {
    ShapeSegment s;
    s.start = {c.x1, c.y1};
    s.control = {c.cx, c.cy};
    s.end = {c.x2, c.y2};
    s.straight = c.straight != 0;
    s.fill0 = styles.fill0;
    s.fill1 = styles.fill1;
    s.line = styles.line;
    s.lineWidth = styles.lineWidth;
    return s;
}

void noteWidth(ShapeOutline& out, int32_t width) {
    if (width > out.widestLine)
        out.widestLine = width;
}

}  // namespace

ShapeOutline readShapeOutline(const uint8_t* data, int32_t length, uint16_t tagCode, uint8_t shapeFlags) {
    ShapeOutline out;
    out.nonZero = tagCode == kTagDefineShape4 && (shapeFlags & 0x04);
    ShapeReader reader(nullptr, data, 0, length, identity());
    reader.configureForTag(tagCode);
    reader.antiAliasFactor = kTwipsPerPixel;
    if (reader.readStyles()) {
        ShapeCurve curve;
        for (int result; (result = reader.readShapeRecord(curve)) != kShapeRecordEnd;) {
            if (result != kShapeRecordEdge)
                continue;
            out.segments.push_back(segmentOf(curve, currentStyles(reader)));
            noteWidth(out, out.segments.back().lineWidth);
        }
    }
    out.error = reader.failed();
    return out;
}

ShapeOutline readMorphOutline(const uint8_t* data, int32_t length, uint16_t tagCode, uint16_t ratio) {
    ShapeOutline out;
    if (length < 4) {
        out.error = true;
        return out;
    }
    uint32_t offset = static_cast<uint32_t>(data[0]) | static_cast<uint32_t>(data[1]) << 8 |
                      static_cast<uint32_t>(data[2]) << 16 | static_cast<uint32_t>(data[3]) << 24;
    if (offset > static_cast<uint32_t>(length - 4)) {
        out.error = true;
        return out;
    }
    int32_t endEdges = static_cast<int32_t>(4 + offset);
    int32_t t = ratio == 0xffff ? 0x10000 : ratio;
    // The start records come with the style tables (mixed by the ratio);
    // the end records are read by a second reader that has no tables, so
    // it takes their style indices leniently. Each edge pairs with the
    // next edge of the end shape; style records between end edges only
    // move its pen.
    ShapeReader start(nullptr, data, 4, length, identity());
    start.configureForTag(tagCode);
    start.antiAliasFactor = kTwipsPerPixel;
    start.morphRatio = t;
    ShapeReader end(nullptr, data, endEdges, length, identity());
    end.lenientIndices = true;
    if (start.readMorphStyles(endEdges)) {
        start.readEdgeBitCounts();
        end.readEdgeBitCounts();
        ShapeCurve a, b;
        for (int result; (result = start.readShapeRecord(a)) != kShapeRecordEnd;) {
            if (result != kShapeRecordEdge)
                continue;
            int endResult;
            while ((endResult = end.readShapeRecord(b)) != kShapeRecordEdge && endResult != kShapeRecordEnd) {
            }
            if (endResult != kShapeRecordEdge) {
                start.reader().error = 1;
                break;
            }
            ShapeSegment s = segmentOf(a, currentStyles(start));
            s.straight = a.straight && b.straight;
            s.start = {lerpValue(a.x1, b.x1, t), lerpValue(a.y1, b.y1, t)};
            s.control = {lerpValue(a.cx, b.cx, t), lerpValue(a.cy, b.cy, t)};
            s.end = {lerpValue(a.x2, b.x2, t), lerpValue(a.y2, b.y2, t)};
            out.segments.push_back(s);
            noteWidth(out, s.lineWidth);
        }
    }
    out.error = start.failed() || end.failed();
    return out;
}

ShapeOutline outlineOfDefinition(const CharacterDef* def, uint16_t ratio) {
    if (!def || !def->data || def->dataLength <= 0 || def->dataLength == CharacterDef::kLengthUnknown)
        return {};
    if (def->kind == kCharShape)
        return readShapeOutline(def->data, def->dataLength, def->tagCode, def->payload.shape.shapeFlags);
    if (def->kind == kCharMorphShape)
        return readMorphOutline(def->data, def->dataLength, def->tagCode, ratio);
    return {};
}

}  // namespace tuvo
