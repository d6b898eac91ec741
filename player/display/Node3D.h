// Which display nodes are drawn in 3D, and the chain of them. A node is
// drawn in 3D when script gave it a 3D transform (its Transform3DRecord) or
// when the player made it so (`enable3D`) to keep the chain of 3D nodes
// unbroken: a node between two 3D nodes is drawn in 3D too, and once a 3D
// node has a child drawn in 3D, all its children are, so that each is drawn
// through its own projection in paint order (a 3D node's picture leaves its
// 3D children out). A node made 3D by the player keeps its 2D matrix, which
// serves as its 3D matrix (a plane at z = 0 of its parent); script still
// sees it as a 2D object. It stays 3D while it lives.
#pragma once

namespace tuvo {

class DisplayNode;

// Whether the node is drawn in 3D (script's 3D transform or the player's
// mark).
bool drawnIn3D(const DisplayNode* node);
// Marks the node drawn in 3D (nothing when it is); the node is returned.
DisplayNode* enable3D(DisplayNode* node);
// The nearest ancestor drawn in 3D, or null.
DisplayNode* find3DAncestor(const DisplayNode* node);
// Visits the subtree: below a 3D node (`nearest3D`, null for none), a node
// that holds a 3D descendant is made 3D, and a 3D node with a 3D child has
// all its children made 3D. Whether the node or a descendant is 3D.
bool spread3DDown(DisplayNode* node, DisplayNode* nearest3D);
// When the node is drawn in 3D, every ancestor strictly between it and
// `stop` is made 3D, and each 3D ancestor up to `stop` has all its children
// made 3D.
void spread3DUp(DisplayNode* node, DisplayNode* stop);
// Keeps the chain unbroken after `child` was linked under `parent` (a
// script add or move, a timeline placement).
void onChildAdded3D(DisplayNode* child, DisplayNode* parent);
// After script gave the node a 3D transform.
void onBecame3D(DisplayNode* node);
// False until some node of some player is drawn in 3D: until then no walk
// needs to look for 3D nodes.
bool anyNodeDrawnIn3D();

}  // namespace tuvo
