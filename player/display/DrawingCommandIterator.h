// The one replay of a recorder's drawing commands: every consumer of a
// drawing (the software paint, the read-back paths, the GPU meshes) is a
// path sink (player/base/DrawingPathSink.h) this hands the commands to, in
// recording order, with the drawing's rules applied:
//
// - a fill's path is closed back to its start at every move, fill change
//   and at the end; lines are stroked as drawn;
// - each fill command opens a group: its strokes draw above it and below
//   the next fill, as the strokes that outline a fill are expected to;
// - drawPath draws with copies of the current fill and line (copies made
//   once for a run of drawPaths that continue each other): a path's winding
//   rule must not mix with the edges of other paths; a subpath of a single
//   segment is stroked and never filled; path data that ends early ends the
//   path as a move to the origin; cubics are drawn from SWF 13 on;
// - drawTriangles fills each triangle with a copy of the fill (or maps a
//   bitmap through its uvt values), so that overlapping triangles do not
//   cancel out; the first index outside the vertices ends the list.
#pragma once

#include <cstdint>

namespace tuvo {

class DrawingPathSink;
class GraphicsRecorder;

// contentVersion: the SWF version whose rules the node's drawing follows
// (GraphicsRecorder::contentVersion).
void iterateDrawingCommands(const GraphicsRecorder& recorder, int32_t contentVersion, DrawingPathSink& sink);

}  // namespace tuvo
