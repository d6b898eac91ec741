#include "player/display/ShapeRecordWalk.h"

#include "player/display/MorphLerp.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/ShapeReader.h"

namespace tuvo {

namespace {

void configure(ShapeReader& reader, uint16_t tagCode, const ShapeWalkSetup& setup) {
    reader.configureForTag(tagCode);
    reader.antiAliasFactor = setup.antiAliasFactor;
    reader.colorTransform = setup.colorTransform;
    reader.forceSmooth = setup.forceSmooth;
}

}  // namespace

bool walkShapeRecords(const uint8_t* data, int32_t length, uint16_t tagCode, const ShapeWalkSetup& setup,
                      const ShapeRecordVisitor& visit) {
    ShapeReader reader(setup.movie, data, 0, length, setup.matrix);
    configure(reader, tagCode, setup);
    reader.scale9 = setup.scale9;
    if (reader.readStyles()) {
        ShapeCurve curve, mapped;
        for (int result; (result = reader.readShapeRecord(curve, &mapped)) != kShapeRecordEnd;)
            visit(result, setup.scale9 && result == kShapeRecordEdge ? mapped : curve, reader);
    }
    return !reader.failed();
}

bool walkMorphRecords(const uint8_t* data, int32_t length, uint16_t tagCode, uint16_t ratio,
                      const ShapeWalkSetup& setup, const ShapeRecordVisitor& visit) {
    int32_t endEdges = 0;
    if (!ShapeReader::morphEndEdges(data, length, endEdges))
        return false;
    int32_t t = ratio == 0xffff ? 0x10000 : ratio;
    // The start records come with the style tables (mixed by the ratio);
    // the end records are read by a second reader that has no tables, so
    // it takes their style indices leniently. Each edge pairs with the
    // next edge of the end shape; style records between end edges only
    // move its pen.
    ShapeReader start(setup.movie, data, 4, length, setup.matrix);
    configure(start, tagCode, setup);
    start.morphRatio = t;
    ShapeReader end(setup.movie, data, endEdges, length, setup.matrix);
    end.antiAliasFactor = setup.antiAliasFactor;
    end.lenientIndices = true;
    // Under a scale-9 grid both shapes are read through it (their widths
    // too) and the mapped edges mixed: a morph is drawn as a shape is.
    start.scale9 = end.scale9 = setup.scale9;
    if (start.readMorphStyles(endEdges)) {
        start.readEdgeBitCounts();
        end.readEdgeBitCounts();
        ShapeCurve readA, readB, mappedA, mappedB;
        const ShapeCurve& a = setup.scale9 ? mappedA : readA;
        const ShapeCurve& b = setup.scale9 ? mappedB : readB;
        for (int result; (result = start.readShapeRecord(readA, &mappedA)) != kShapeRecordEnd;) {
            if (result != kShapeRecordEdge) {
                visit(result, readA, start);
                continue;
            }
            int endResult;
            while ((endResult = end.readShapeRecord(readB, &mappedB)) != kShapeRecordEdge &&
                   endResult != kShapeRecordEnd) {
            }
            if (endResult != kShapeRecordEdge) {
                start.reader().error = 1;
                break;
            }
            ShapeCurve mixed;
            mixed.straight = a.straight && b.straight;
            mixed.x1 = lerpValue(a.x1, b.x1, t);
            mixed.y1 = lerpValue(a.y1, b.y1, t);
            mixed.x2 = lerpValue(a.x2, b.x2, t);
            mixed.y2 = lerpValue(a.y2, b.y2, t);
            mixed.cx = lerpValue(a.cx, b.cx, t);
            mixed.cy = lerpValue(a.cy, b.cy, t);
            visit(result, mixed, start);
        }
    }
    return !start.failed() && !end.failed();
}

bool hasShapeRecords(const CharacterDef* def) {
    return def && (def->kind == kCharShape || def->kind == kCharMorphShape) && def->data && def->dataLength > 0 &&
           def->dataLength != CharacterDef::kLengthUnknown;
}

bool walkDefinitionRecords(const CharacterDef* def, uint16_t ratio, const ShapeWalkSetup& setup,
                           const ShapeRecordVisitor& visit) {
    if (!hasShapeRecords(def))
        return false;
    if (def->kind == kCharShape)
        return walkShapeRecords(def->data, def->dataLength, def->tagCode, setup, visit);
    return walkMorphRecords(def->data, def->dataLength, def->tagCode, ratio, setup, visit);
}

}  // namespace tuvo
