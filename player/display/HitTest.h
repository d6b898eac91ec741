// Hit testing: whether a point lies on the drawn content of a node or of its
// subtree, as drawn, not by bounding boxes. A shape's outline is turned into
// edges under the node's device matrix (the same edge builder the
// rasterizer uses) and a horizontal ray from the point counts the crossings
// per fill; strokes hit within half their width of the outline (round caps
// and joins). Clip layers and masks restrict what they clip; the topmost hit
// in paint order wins. Points are in supersampled device pixels.
//
// The mouse-target search finds the interactive object under a point, with
// the rules of mouseEnabled, mouseChildren and hit areas, and a touch
// tolerance: with no object exactly under the point, the interactive object
// whose outline passes nearest within 40 device pixels is taken, and a small
// object near the point may win over a much larger one under it. Its answer
// is cached on the display list until the point or the tree changes.
#pragma once

#include <cstdint>

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SPOINT.h"

namespace tuvo {

class DisplayList;
class DisplayNode;
struct TouchCandidate;
struct TouchSearchState;

// Whether invisible nodes are tested (script hitTestPoint with the shape
// flag, hit areas, button hit states).
enum class HiddenNodes : uint8_t { Skip, Test };

// The crossing test of a node's own content drawn under `m` (its matrix to
// device pixels). With a candidate, the nearest outline point within the
// candidate's tolerance is offered to it.
bool hitTestContent(DisplayNode* node, const SMATRIX& m, SPOINT point, TouchCandidate* candidate);
// The topmost node of the subtree whose content contains the point, or
// null; `parentMatrix` maps the node's parent's space to device pixels.
DisplayNode* hitTestSubtree(DisplayNode* node, const SMATRIX& parentMatrix, SPOINT point, HiddenNodes hidden,
                            TouchSearchState* search);
// The topmost node of any kind under a point in device pixels.
DisplayNode* findNodeUnderPoint(DisplayList* list, SPOINT pixels);
// The interactive object under a point in device pixels, or null.
DisplayNode* findMouseTarget(DisplayList* list, SPOINT pixels);

// The device pixels of the touch tolerance.
constexpr int32_t kTouchTolerancePixels = 40;

}  // namespace tuvo
