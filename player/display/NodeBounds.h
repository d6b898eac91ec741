// Bounds of display nodes: a node's own content in its local space (twips),
// the bounds of a subtree under a matrix, and the calculation pass that
// brings the device bounds of every changed node up to date and turns the
// changes into dirty rectangles of the stage.
#pragma once

#include <cstdint>

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

class DisplayList;
class DisplayNode;

// Whether bounds include the strokes of outlines.
enum class StrokeBounds : uint8_t { Include, Exclude };

// The node's own content in its local space; empty for nodes that draw
// nothing themselves (sprites, roots). Without strokes, content of SWF 8 and
// later reports the outline only.
SRECT getLocalBounds(const DisplayNode* node, StrokeBounds strokes);
// The node and its subtree under `parentMatrix` (the node's own matrix is
// applied first). Walks on a constant stack.
SRECT subtreeBounds(const DisplayNode* node, const SMATRIX& parentMatrix, StrokeBounds strokes);
// The same under `nodeMatrix` in place of the node's matrix and its parent's.
SRECT subtreeBoundsUnder(const DisplayNode* node, const SMATRIX& nodeMatrix, StrokeBounds strokes);
// The bounds of the node and its subtree in its parent's space.
SRECT boundsInParent(const DisplayNode* node, StrokeBounds strokes);
// The smallest rectangle holding both (an empty one adds nothing).
SRECT uniteBounds(const SRECT& a, const SRECT& b);
// The matrix that applies `node` first, then `parent` (both unchanged).
SMATRIX concatenated(const SMATRIX& node, const SMATRIX& parent);

// The box of the rectangle [x0, x1] x [y0, y1] through `m`, its translation
// counted `translationScale` times, rounded out to whole units. Worked in
// doubles and held within +-2^29, for areas whose corners or images do not
// fit 32-bit products; empty when a corner is not finite.
SRECT roundedOutImage(const SMATRIX& m, double x0, double x1, double y0, double y1, double translationScale = 1);

// A node with a scroll rectangle shows the part of its content under the
// rectangle, moved to its own origin: its content and children are drawn
// under contentMatrix (the node's matrix after the shift by the
// rectangle's origin), clipped to `area`, the rectangle's size at the
// node's origin in its own space. Without a scroll rectangle the content
// matrix is the node's and scrollArea answers false.
bool scrollArea(const DisplayNode* node, SRECT& area);
SMATRIX contentMatrix(const DisplayNode* node, const SMATRIX& nodeMatrix);
// Whether a point (raster units) lies inside the node's scroll rectangle's
// view under `nodeMatrix` (the rectangle turned or not: an even-odd
// crossing count over its four sides; true without a scroll rectangle,
// false for an empty one).
bool insideScrollView(const DisplayNode* node, const SMATRIX& nodeMatrix, SPOINT point);
// The matrix from the node's local space to supersampled device pixels:
// the node's matrix, its ancestors' up to the root, then the stage matrix.
SMATRIX nodeToDeviceMatrix(const DisplayNode* node);

// The bounds a node's scale-9 grid divides: its own outline without strokes
// and its children's (text draws none), in its local space.
SRECT getScale9SourceBounds(const DisplayNode* node);
// Whether the node's scale-9 grid can be used with this matrix: a grid
// strictly inside those bounds, under a positive axis scale.
bool scale9GridApplies(const DisplayNode* node, const SMATRIX& matrix);
// Whether a node is drawn through its parent's scale-9 grid: shapes, morph
// shapes and the Shapes script makes.
bool takesParentScale9(const DisplayNode* node);

// The SWF version of the movie whose timeline holds the node: 51 for a
// node no timeline holds (made by script), 0 when the timeline has no movie.
int32_t getSwfVersion(const DisplayNode* node);
// Whether the node is drawn through a scale-9 grid: its own, or its
// parent's for a shape or morph shape.
bool hasScale9Context(const DisplayNode* node);

// How the strokes of an outline scale, in the low two bits: 0 or 1 all
// strokes scale with the matrix, 2 none does, 3 both kinds are present.
enum StrokeScaling : uint8_t {
    kStrokesScale = 0x1,
    kStrokesKeepWidth = 0x2,
};

// The device rectangle the node's own content can touch under `m` (twips
// to supersampled device pixels at `aaFactor`), strokes included.
// Content of SWF 7 and earlier transforms its stroked outline as a whole.
// Later content transforms the outline without strokes and adds a margin
// for them that follows how they scale: a stroke that keeps its width
// keeps it on the device however far the matrix shrinks the outline, and
// a thin stroke is not blown up by the whole matrix; under a rotation or
// skew the margin grows by 142/100 for the corners of miter joins.
// `runningVersion` is the SWF version of the content running: from 9 on
// the stroke margin reaches half a device pixel further right and down.
SRECT getTransformedBounds(const DisplayNode* node, const SMATRIX& m, int32_t aaFactor, int32_t runningVersion);
// A box that holds all the node's own content can touch on the device
// under `m` (twips to supersampled device pixels at `aaFactor`), for quick
// tests that must never answer smaller than the drawing: the transformed
// box with strokes united with getTransformedBounds under any running version.
SRECT drawnBounds(const DisplayNode* node, const SMATRIX& m, int32_t aaFactor);
// The same over the node and its subtree, the node under `nodeMatrix`; a
// node with a scroll rectangle covers exactly its rectangle.
SRECT drawnSubtreeBoundsUnder(const DisplayNode* top, const SMATRIX& nodeMatrix, int32_t aaFactor);
// `inner` (no strokes) under m, grown by the largest margin between it and
// `outer` (strokes included) carried to the device by `scaling`.
SRECT strokeAwareBounds(const DisplayNode* node, const SRECT& inner, const SRECT& outer, const SMATRIX& m,
                        uint8_t scaling, int32_t aaFactor, int32_t runningVersion);

}  // namespace tuvo
