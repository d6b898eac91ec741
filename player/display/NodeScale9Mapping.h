// How display nodes are drawn through scale-9 grids: the mapping of a
// node with a grid of its own, and the parent's mapping that a shape child
// goes through.
#pragma once

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/Scale9Mapping.h"

namespace tuvo {

class DisplayNode;

// The mapping a child is drawn through, given its parent's matrix (the
// parent's twips to raster units) and the mapping the parent is drawn
// through (or null): the child's own grid's when it has one that applies;
// else, for a shape, the parent's with the child's matrix going first;
// else null. A mapping made here is kept in own. The paint walk draws
// every node through this, so that a grid places the same pixels on every
// device.
const Scale9Mapping* computeScale9Mapping(const DisplayNode* child, const SMATRIX& parentMatrix,
                                        const Scale9Mapping* parentMapping, Scale9Mapping& own);

// The mapping a node drawn in 3D is painted into its picture through, the
// picture painted under `pictureMatrix` (the node's twips to raster units
// of the picture, a pure scale): the grid stretched for the node's own 3D
// axis scales, followed by their inverse, so that once the projection has
// scaled the plane the corners keep their size. Null without a grid that
// applies; a mapping made here is kept in own.
const Scale9Mapping* scale9MappingFor3D(const DisplayNode* node, const SMATRIX& pictureMatrix, Scale9Mapping& own);

}  // namespace tuvo
