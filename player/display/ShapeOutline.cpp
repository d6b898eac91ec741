#include "player/display/ShapeOutline.h"

#include "player/base/geom/SMATRIX.h"
#include "player/display/ShapeRecordWalk.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/ShapeReader.h"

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

// The outline keeps the shape's own twips: identity matrix, twenty raster
// units per pixel.
ShapeWalkSetup outlineSetup() {
    ShapeWalkSetup setup;
    setup.matrix = identity();
    setup.antiAliasFactor = kTwipsPerPixel;
    return setup;
}

ShapeRecordVisitor collector(ShapeOutline& out) {
    return [&out](int result, const ShapeCurve& curve, const ShapeReader& reader) {
        if (result != kShapeRecordEdge)
            return;
        out.segments.push_back(segmentOf(curve, currentStyles(reader)));
        if (out.segments.back().lineWidth > out.widestLine)
            out.widestLine = out.segments.back().lineWidth;
    };
}

}  // namespace

ShapeOutline readShapeOutline(const uint8_t* data, int32_t length, uint16_t tagCode, uint8_t shapeFlags) {
    ShapeOutline out;
    out.nonZero = tagCode == kTagDefineShape4 && (shapeFlags & 0x04);
    out.error = !walkShapeRecords(data, length, tagCode, outlineSetup(), collector(out));
    return out;
}

ShapeOutline readMorphOutline(const uint8_t* data, int32_t length, uint16_t tagCode, uint16_t ratio) {
    ShapeOutline out;
    out.error = !walkMorphRecords(data, length, tagCode, ratio, outlineSetup(), collector(out));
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
