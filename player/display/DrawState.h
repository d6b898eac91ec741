// What a draw of a subtree into a bitmap must leave as it found it: each
// node's device bounds and flag word, and for a node drawn in 3D through
// its cache the bounds of its picture. The draw paints the subtree under
// matrices of its own while the stage keeps its pass's state in the same
// nodes; the state is saved before and put back after, whatever the draw
// did to it (the paint marks what it drew, for one).
//
// The records lie depth first: a node, then its children in order,
// recursively; each call returns the position after the subtree's last.
#pragma once

#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo {

class CorePlayer;
class DisplayNode;

struct DrawStateRecord {
    SRECT bounds = SRECT::empty();
    uint32_t flags = 0;
    // The cache's device and drawn bounds of a 3D node with a picture;
    // empty for other nodes.
    SRECT cacheBounds = SRECT::empty();
    SRECT cacheDrawnBounds = SRECT::empty();
};

// The number of records a subtree needs (its node count), walked as the
// records are laid out.
int64_t countDrawStateRecords(const DisplayNode* node);
DrawStateRecord* saveDrawState(const DisplayNode* node, DrawStateRecord* records);
const DrawStateRecord* restoreDrawState(DisplayNode* node, const DrawStateRecord* records);

// The player's counters around a draw into a bitmap, each scope lowering
// what it raised when it ends (a draw that throws included): the draw
// suspension is raised by the outermost draw of display objects only; the
// render nesting around each render into a bitmap and each hit test of a
// stage.
class DrawSuspensionScope {
public:
    explicit DrawSuspensionScope(CorePlayer* player);
    ~DrawSuspensionScope();
    DrawSuspensionScope(const DrawSuspensionScope&) = delete;
    DrawSuspensionScope& operator=(const DrawSuspensionScope&) = delete;

private:
    CorePlayer* raised_ = nullptr;
};

class RenderNestingScope {
public:
    explicit RenderNestingScope(CorePlayer* player);
    ~RenderNestingScope();
    RenderNestingScope(const RenderNestingScope&) = delete;
    RenderNestingScope& operator=(const RenderNestingScope&) = delete;

private:
    CorePlayer* player_;
};

// Lowers the player's render-nesting counter by one unless it is 0.
void leaveRenderNesting(CorePlayer* player);

}  // namespace tuvo
