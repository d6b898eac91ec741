#include "player/display/NodeRenderData.h"

#include <algorithm>

#include "player/display/DisplayNode.h"
#include "player/display/ShapeRecordWalk.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/ShapeReader.h"
#include "player/moviemodel/SwfMovie.h"

namespace tuvo {

namespace {

bool sameMatrix(const SMATRIX& a, const SMATRIX& b) {
    return a.a == b.a && a.b == b.b && a.c == b.c && a.d == b.d && a.tx == b.tx && a.ty == b.ty &&
           a.mode == b.mode;
}

SPOINT midpoint(SPOINT a, SPOINT b) {
    return {static_cast<int32_t>((static_cast<int64_t>(a.x) + b.x) >> 1),
            static_cast<int32_t>((static_cast<int64_t>(a.y) + b.y) >> 1)};
}

}  // namespace

NodeRenderData* buildGeometry(DisplayNode* node, const SMATRIX& m, int32_t aaFactor) {
    const CharacterDef* def = node->def;
    if (!def || (def->kind != kCharShape && def->kind != kCharMorphShape))
        return nullptr;
    aaFactor = std::max(aaFactor, 1);
    NodeRenderData* data = node->renderData;
    if (data && sameMatrix(data->matrix, m) && data->ratio == node->ratio() && data->aaFactor == aaFactor)
        return data;
    // The paint's data are kept: they are built under their own matrix.
    delete node->renderData;
    data = new NodeRenderData();
    node->renderData = data;
    data->matrix = m;
    data->ratio = node->ratio();
    data->aaFactor = aaFactor;

    int32_t version = def->owner ? def->owner->swfVersion() : 51;
    bool nonZero = def->kind == kCharShape && def->tagCode == kTagDefineShape4 &&
                   (def->payload.shape.shapeFlags & 0x04);
    OutlineEdgeBuilder builder(data->edges, version);
    // A clipping layer fills everything it encloses with one fill and
    // strokes nothing.
    bool clipLayer = node->clipDepth() != 0;
    // The records are read under the device matrix, as painting reads them:
    // the reader works out each line's device width (a line that keeps its
    // width at every scale included) and hands the edges in device units.
    ShapeWalkSetup setup;
    setup.movie = def->owner;
    setup.matrix = m;
    setup.antiAliasFactor = aaFactor;
    bool ok = walkDefinitionRecords(def, node->ratio(), setup,
                                    [&](int result, const ShapeCurve& curve, const ShapeReader& reader) {
        if (result != kShapeRecordEdge)
            return;
        SPOINT a{curve.x1, curve.y1};
        SPOINT b{curve.x2, curve.y2};
        bool straight = curve.straight != 0;
        SPOINT c = straight ? midpoint(a, b) : SPOINT{curve.cx, curve.cy};
        const ShapeFillStyle* s0 = reader.fill0();
        const ShapeFillStyle* s1 = reader.fill1();
        uint32_t f0 = s0 ? static_cast<uint32_t>(s0->id) : 0u;
        uint32_t f1 = s1 ? static_cast<uint32_t>(s1->id) : 0u;
        if (clipLayer) {
            f0 = f0 ? 1 : 0;
            f1 = f1 ? 1 : 0;
        }
        if (f0 == 0) {
            f0 = f1;
            f1 = 0;
        }
        if (f0 == f1)
            f1 = 0;
        if (f0) {
            builder.fill0 = f0;
            builder.fill1 = f1;
            builder.fillRule = f1 ? kOutlineRuleTwoSided : (nonZero ? kOutlineRuleNonZero : kOutlineRuleEvenOdd);
            builder.addCurve({a.x, a.y, c.x, c.y, b.x, b.y, straight});
        }
        const LineStyleEntry& line = reader.currentLine();
        if (!clipLayer && reader.lineIndex() != 0 && line.stroke) {
            int32_t width = line.width;
            data->strokes.push_back({a, c, b, straight, width > 1 ? width / 2 : 1});
        }
    });
    data->contentError = !ok;
    return data;
}

}  // namespace tuvo
