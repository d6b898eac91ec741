// The scale-9 mapping of a display object: its four corners keep their size,
// its edges stretch in one direction and its centre in both. The grid (twips,
// the node's local space) cuts the node's source bounds into nine cells; each
// cell has its own matrix onto the stretched target. A point goes through
// the inner matrix (a shape child's own matrix, identity for the grid's own
// node), the matrix of its cell, then the outer matrix (the parent's render
// matrix). Strokes are not scaled by the cells.
#pragma once

#include <cstdint>

#include "player/base/geom/PlayerRules.h"
#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

struct Scale9Mapping {
    SRECT grid;
    SMATRIX cells[9];  // row order from the top left
    SMATRIX outer;
    SMATRIX inner;

    // Grid empty, cells and inner identity, outer the parent's matrix.
    void init(PlayerRules rules, const SMATRIX& parentMatrix);
    // Cell index 3 * row + column: row 0 for y <= ymin, 1 strictly inside,
    // 2 for y >= ymax; the column likewise.
    static int32_t cellOf(const SRECT& grid, SPOINT p);
    // Whether a grid applies to a node with this matrix and these source
    // bounds: false for an empty or inverted grid, a matrix that is not a
    // positive axis scale, empty bounds, or a grid not strictly inside them.
    static bool checkScale9Grid(const SMATRIX& nodeMatrix, const SRECT& sourceBounds, const SRECT& grid);
    // Computes the cells for a node with this matrix (a and d already
    // replaced by a 3D cache's scales when it has one) and these source
    // bounds; the optional cache matrix goes in front of the node's matrix.
    // False, leaving the node drawn without the grid, where the grid does
    // not apply (checkScale9Grid).
    bool build(const SMATRIX& nodeMatrix, const SRECT& sourceBounds, const SRECT& inGrid, PlayerRules rules,
               const SMATRIX* cacheMatrix);

    SPOINT mapPoint(SPOINT p) const;
    FloatPoint mapPointF(FloatPoint p) const;
    SRECT mapRectBounds(const SRECT& r) const;
    // A stroke width through inner then outer (the cells keep it).
    int32_t mapLength(int32_t length) const;
};

}  // namespace tuvo
