#include "player/api/display/NodeGeometry.h"

#include "player/display/DisplayNode.h"
#include "player/display/NodeBounds.h"

namespace tuvo {

SMATRIX nodeToStageMatrix(const DisplayNode* node) {
    SMATRIX m = node->matrix;
    // An ancestor's scroll rectangle moves what it holds.
    for (const DisplayNode* n = node->parent; n; n = n->parent)
        m = concatenated(m, contentMatrix(n, n->matrix));
    return m;
}

SPOINT localToGlobal(const DisplayNode* node, SPOINT local) { return nodeToStageMatrix(node).transformPoint(local); }

SPOINT globalToLocal(const DisplayNode* node, SPOINT stage) {
    SMATRIX inverse;
    nodeToStageMatrix(node).invert(inverse, node->rules());
    return inverse.transformPoint(stage);
}

FloatPoint globalToLocalExact(const DisplayNode* node, FloatPoint stage) {
    SMATRIX m = nodeToStageMatrix(node);
    double a = m.getA(), b = m.getB(), c = m.getC(), d = m.getD();
    double det = a * d - b * c;
    if (det == 0)
        return {0, 0};
    double x = double(stage.x) - m.tx, y = double(stage.y) - m.ty;
    return {float((d * x - c * y) / det), float((a * y - b * x) / det)};
}

}  // namespace tuvo
