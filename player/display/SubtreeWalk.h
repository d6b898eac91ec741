// Pre-order walk of a display subtree (a node, then its children in list
// order, depth first) without recursion, so that trees of any depth are
// walked on a constant stack. The visitor must not relink nodes.
#pragma once

#include "player/display/DisplayNode.h"

namespace tuvo {

template <class Visit>
void forEachInSubtree(DisplayNode* top, Visit&& visit) {
    DisplayNode* n = top;
    while (n) {
        visit(n);
        if (n->firstChild) {
            n = n->firstChild;
            continue;
        }
        while (n != top && !n->nextSibling)
            n = n->parent;
        if (n == top)
            return;
        n = n->nextSibling;
    }
}

}  // namespace tuvo
