// Reading a timeline shape back as drawing data (readGraphicsData of a
// shape or morph shape): its outline is rebuilt into drawing commands, one
// path per style in the order of the style ids. A fill's edges are chained
// end to start into closed paths (an edge that has the fill on its other
// side is reversed); a line's edges are followed back to where the line
// starts, then forward. Fills come back solid, as gradients, or as bitmap
// fills over a new bitmap of the library bitmap's pixels (left out when
// they cannot be decoded here).
#pragma once

namespace tuvo {

class DisplayNode;
class GraphicsRecorder;

// Records the node's shape (kind shape or morph shape, at its ratio) into
// `out` as drawing commands in twips; false when the node holds no shape
// records.
bool recordShapeAsDrawing(DisplayNode* node, GraphicsRecorder& out);

}  // namespace tuvo
