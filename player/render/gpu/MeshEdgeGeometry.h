// Geometry of one mesh edge (a quadratic in twips, monotonic in x and y,
// x0 <= x1) as the fill sweep needs it: its y over a given x, its tangent
// there, and where two edges cross.
#pragma once

#include <cstdint>

#include "player/render/gpu/VectorMesh.h"

namespace tuvo {

// y on the edge at an integer x by repeated halving in integers (each step
// truncates toward zero, so the answer is within a twip of the curve);
// outside [x0, x1] the end point's y. Deterministic: the same edge and x
// always give the same corner.
int32_t edgeYAtX(const MeshEdge& e, int32_t x);
// y at an integer x and the edge's direction there (the edge's own
// direction for a straight edge, the end tangents outside the range).
int32_t edgeYAndTangentAtX(const MeshEdge& e, int32_t x, int32_t& tx, int32_t& ty);
// y at any x, in double precision, from the curve's own equation (x is
// clamped to the edge's range).
double edgeYAtXExact(const MeshEdge& e, double x);

// Up to four points where two edges cross, in increasing x.
struct EdgeCrossings {
    float x[4];
    float y[4];
    int32_t count = 0;
};

// Where e and f cross (not merely touch): segments that share their start
// or their end point do not cross there; identical curves never cross.
void intersectEdges(const MeshEdge& e, const MeshEdge& f, EdgeCrossings& out);

}  // namespace tuvo
