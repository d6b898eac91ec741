#pragma once

#include "player/render/geom/SRECT.h"

namespace tuvo {

// Content of a node that lays itself out instead of coming from a
// definition (a text field): the display list asks it for the node's local
// bounds in twips. The node's script peer owns it, and the node keeps its
// peer alive, so the pointer stays valid while the node refers to it.
class NodeContent {
public:
    virtual SRECT localBounds() = 0;

protected:
    ~NodeContent() = default;
};

}  // namespace tuvo
