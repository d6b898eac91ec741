#include "player/display/NodeRenderData.h"

#include "player/display/DisplayNode.h"
#include "player/display/ShapeOutline.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/SwfMovie.h"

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

NodeRenderData* buildGeometry(DisplayNode* node, const SMATRIX& m) {
    const CharacterDef* def = node->def;
    if (!def || (def->kind != kCharShape && def->kind != kCharMorphShape))
        return nullptr;
    NodeRenderData* data = node->renderData;
    if (data && sameMatrix(data->matrix, m) && data->ratio == node->ratio())
        return data;
    // The paint's data are kept: they are built under their own matrix.
    delete node->renderData;
    data = new NodeRenderData();
    node->renderData = data;
    data->matrix = m;
    data->ratio = node->ratio();

    ShapeOutline outline = outlineOfDefinition(def, node->ratio());
    data->contentError = outline.error;
    int32_t version = def->owner ? def->owner->swfVersion() : 51;
    OutlineEdgeBuilder builder(data->edges, version);
    // A clipping layer fills everything it encloses with one fill and
    // strokes nothing.
    bool clipLayer = node->clipDepth() != 0;
    for (const ShapeSegment& s : outline.segments) {
        SPOINT a = m.transformPoint(s.start);
        SPOINT b = m.transformPoint(s.end);
        SPOINT c = s.straight ? midpoint(a, b) : m.transformPoint(s.control);
        uint32_t f0 = s.fill0, f1 = s.fill1;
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
            builder.fillRule = f1 ? kOutlineRuleTwoSided : (outline.nonZero ? kOutlineRuleNonZero : kOutlineRuleEvenOdd);
            builder.addCurve({a.x, a.y, c.x, c.y, b.x, b.y, s.straight});
        }
        if (s.line && !clipLayer) {
            int32_t width = m.transformLength(s.lineWidth);
            data->strokes.push_back({a, c, b, s.straight, width > 1 ? width / 2 : 1});
        }
    }
    return data;
}

}  // namespace tuvo
