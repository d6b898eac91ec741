// Points between a display node's local space and the stage's, in twips.
// The stage space is that of the tree's root: the node's matrix and its
// ancestors' applied in turn (the root's own matrix included), without the
// display list's device matrix.
#pragma once

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SPOINT.h"
#include "player/base/geom/SRECT.h"
#include "player/display/NodeBounds.h"

namespace tuvo {

class DisplayList;
class DisplayNode;

// The matrix from the node's local space to the stage's.
SMATRIX nodeToStageMatrix(const DisplayNode* node);
// Integer points, rounded as the matrix operations round them. A node whose
// matrix up the tree is singular maps every stage point to its origin.
SPOINT localToGlobal(const DisplayNode* node, SPOINT local);
SPOINT globalToLocal(const DisplayNode* node, SPOINT stage);
// A stage point in twips as floats into the node's space, without rounding.
FloatPoint globalToLocalExact(const DisplayNode* node, FloatPoint stage);

// The node's content and subtree with its own matrix taken as identity.
SRECT ownBounds(DisplayNode* node, StrokeBounds strokes);
// The node's subtree in stage twips.
SRECT globalBounds(DisplayNode* node);
// ownBounds in the space of `target`: the corners through the stage into
// it, and their bounding box; ownBounds itself when target is the node.
SRECT boundsInSpaceOf(DisplayNode* node, DisplayNode* target, StrokeBounds strokes);
// Two non-empty rectangles that overlap or touch.
bool boundsOverlap(const SRECT& a, const SRECT& b);
// Whether a stage point (twips) hits the node: its drawn shapes, or its
// stage bounds with the edges included.
enum class HitShape : uint8_t { Bounds, Shapes };
bool hitTestStagePoint(DisplayNode* node, SPOINT stagePoint, HitShape how);

// The pointer's last position in the node's space (twips), from the node's
// display list or else `fallback`; false without either.
bool pointerInNode(const DisplayNode* node, DisplayList* fallback, SPOINT* local);

}  // namespace tuvo
