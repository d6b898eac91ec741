/*
 * Converts points and rectangles between a node's local space and the stage by composing the
 * matrices up the parent chain. nodeToStageMatrix is the base of the point conversions, and the
 * bounds and hit tests build on those. Subtrees drawn in 3D take a separate path: their bounds
 * come from the projection and are already in stage space, so they must not be sent through the
 * node's matrix again. The device matrix of a display list enters only in the shape test and the
 * pointer lookup.
 */
#include "player/api/display/NodeGeometry.h"

#include <algorithm>
#include <cmath>

#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/HitTest.h"
#include "player/display/NodeBounds.h"
#include "player/display/Perspective3D.h"

namespace tuvo {

SMATRIX nodeToStageMatrix(const DisplayNode* node) {
    // The node's own scroll rectangle is not applied, only those of its ancestors. With pure
    // translations of 100 for the node and 200 for its parent, local x 0 becomes stage x 300.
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
    // Solves x' = a*x + c*y + tx and y' = b*x + d*y + ty for x and y. With a = d = 2, b = c = 0,
    // tx = 100 and ty = 0, stage (300, 40) gives det 4 and the local point (100, 20).
    double det = a * d - b * c;
    // A singular matrix has no inverse; the origin is returned instead of dividing by zero.
    if (det == 0)
        return {0, 0};
    double x = double(stage.x) - m.tx, y = double(stage.y) - m.ty;
    return {float((d * x - c * y) / det), float((a * y - b * x) / det)};
}

namespace {

const SMATRIX kIdentity{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};

}  // namespace

SRECT ownBounds(DisplayNode* node, StrokeBounds strokes) {
    SMATRIX own = node->matrix;
    // boundsInParent includes the node's matrix, so identity is put in its place for the call. The
    // node is changed for that time and must get its matrix back before anything else reads it.
    node->matrix = kIdentity;
    SRECT r = boundsInParent(node, strokes);
    node->matrix = own;
    return r;
}

namespace {

// The parent's content space to the stage's.
SMATRIX parentToStageMatrix(const DisplayNode* node) {
    const DisplayNode* p = node->parent;
    // Here the parent's own scroll rectangle does count, because the result maps what the parent
    // holds; nodeToStageMatrix(p) alone leaves it out.
    return p ? contentMatrix(p, nodeToStageMatrix(p)) : kIdentity;
}

// The stage bounds of a subtree in which something is drawn in 3D: what
// the projection shows of it.
SRECT projectedStageBounds(DisplayNode* node, StrokeBounds strokes) {
    SRECT r = SRECT::empty();
    computeProjectedBounds(node, parentToStageMatrix(node), r, strokes);
    return r;
}

}  // namespace

SRECT globalBounds(DisplayNode* node) {
    if (involves3D(node))
        return projectedStageBounds(node, StrokeBounds::Include);
    return subtreeBounds(node, node->parent ? nodeToStageMatrix(node->parent) : kIdentity, StrokeBounds::Include);
}

SRECT boundsInSpaceOf(DisplayNode* node, DisplayNode* target, StrokeBounds strokes) {
    // Seen from another space, a subtree drawn in 3D covers what its
    // projection covers on the stage.
    SRECT r = target != node && involves3D(node) ? projectedStageBounds(node, strokes) : ownBounds(node, strokes);
    if (target == node || r.isEmpty())
        return r;
    if (involves3D(node)) {
        SPOINT corners[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmin, r.ymax}, {r.xmax, r.ymax}};
        SRECT out = SRECT::empty();
        for (SPOINT& c : corners) {
            // The corners are stage points already, so only the way down into the target's space
            // is left.
            SPOINT p = globalToLocal(target, c);
            out = uniteBounds(out, SRECT{p.x, p.x, p.y, p.y});
        }
        return out;
    }
    SPOINT corners[4] = {{r.xmin, r.ymin}, {r.xmax, r.ymin}, {r.xmin, r.ymax}, {r.xmax, r.ymax}};
    SRECT out = SRECT::empty();
    for (SPOINT& c : corners) {
        // All four corners are converted because rotation changes which of them is outermost: a
        // box of 100 by 40 turned by 90 degrees becomes 40 by 100.
        SPOINT p = globalToLocal(target, localToGlobal(node, c));
        out = out.isEmpty() ? SRECT{p.x, p.x, p.y, p.y}
                            : SRECT{std::min(out.xmin, p.x), std::max(out.xmax, p.x), std::min(out.ymin, p.y),
                                    std::max(out.ymax, p.y)};
    }
    return out;
}

bool boundsOverlap(const SRECT& a, const SRECT& b) {
    // The comparisons include equality, so x ranges 0 to 100 and 100 to 200 count as overlapping.
    return !a.isEmpty() && !b.isEmpty() && b.xmax >= a.xmin && a.xmax >= b.xmin && b.ymax >= a.ymin &&
           a.ymax >= b.ymin;
}

bool hitTestStagePoint(DisplayNode* node, SPOINT p, HitShape how) {
    if (how == HitShape::Bounds) {
        SRECT r = globalBounds(node);
        return !r.isEmpty() && r.xmin <= p.x && p.x <= r.xmax && r.ymin <= p.y && p.y <= r.ymax;
    }
    // The shapes are tested where they are drawn: on a display list in
    // device pixels through the stage matrix, elsewhere in stage twips.
    SMATRIX parent = node->parent ? nodeToStageMatrix(node->parent) : kIdentity;
    DisplayList* list = node->getDisplayList();
    if (list && node->isOnStage()) {
        SMATRIX stage = list->stageMatrix;
        // Matrix and point both get the stage matrix, which keeps them in the same space; changing
        // just one would shift the test.
        parent = concatenated(parent, stage);
        p = stage.transformPoint(p);
    }
    return hitTestSubtree(node, parent, p, HiddenNodes::Test, nullptr) != nullptr;
}

bool pointerInNode(const DisplayNode* node, DisplayList* fallback, SPOINT* local) {
    DisplayList* list = node ? node->getDisplayList() : nullptr;
    if (!list)
        list = fallback;
    if (!node || !list)
        return false;
    SMATRIX inverse;
    list->stageMatrix.invert(inverse, PlayerRules::Swf8);
    FloatPoint stage = inverse.transformPointF(FloatPoint{float(list->inputPoint.x), float(list->inputPoint.y)});
    *local = globalToLocal(node, SPOINT{int32_t(std::lround(stage.x)), int32_t(std::lround(stage.y))});
    return true;
}

}  // namespace tuvo
