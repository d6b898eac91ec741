#include "player/display/SubtreeTeardown.h"

#include "player/display/BitmapCache.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/Placement.h"
#include "player/movie/Timeline.h"

namespace tuvo {

namespace {

// Children before parents, without recursion: the walk goes down to the
// first leaf, and after each node to its next sibling's first leaf or up
// to its parent. `visit` may unlink the node it gets; `skip`ped nodes are
// neither visited nor entered.
template <class Skip, class Visit, class Climb>
void postOrder(DisplayNode* top, Skip&& skip, Visit&& visit, Climb&& climb) {
    auto firstTaken = [&](DisplayNode* n) {
        while (n && skip(n))
            n = n->nextSibling;
        return n;
    };
    auto deepest = [&](DisplayNode* n) {
        while (DisplayNode* c = firstTaken(n->firstChild))
            n = c;
        return n;
    };
    DisplayNode* n = firstTaken(top->firstChild);
    if (!n) {
        climb(top);
        return;
    }
    n = deepest(n);
    for (;;) {
        DisplayNode* parent = n->parent;
        DisplayNode* sibling = firstTaken(n->nextSibling);
        visit(n);
        if (sibling) {
            n = deepest(sibling);
            continue;
        }
        climb(parent);
        if (parent == top)
            return;
        n = parent;
    }
}

}  // namespace

void destroyChildren(CorePlayer* player, DisplayNode* node, SeenNodes* seen) {
    DisplayList* list = node->findDisplayList();
    postOrder(
        node, [&](DisplayNode* n) { return seen && seen->count(n) != 0; },
        [&](DisplayNode* n) {
            if (list && (n->flags & DisplayNode::kDrawn)) {
                list->dirty.invalidate(n->bounds, list->aaFactor, DirtyExpand::Yes);
                n->flags &= ~static_cast<uint32_t>(DisplayNode::kDrawn);
            }
            invalidateBitmapCacheArea(n, list);
            if (Timeline* t = n->timeline; t && t->node == n) {
                t->stopStreamSound();
                forgetTimeline(player, t);
            }
            if (list)
                list->forgetNode(n);
            if (seen)
                seen->insert(n);
            // Unlinked first: the list has forgotten it already, and the
            // node's own teardown then needs no walk up a deep tree.
            n->parent.set(n, nullptr);
            n->flags |= DisplayNode::kNoParent;
            n->destroy();
        },
        // A parent whose children are all down drops its list.
        [&](DisplayNode* parent) {
            parent->firstChild.set(parent, nullptr);
            parent->invalidateChildIndex();
        });
    if (list)
        list->markNeedsCalc();
}

void setSubtreeDisplayList(DisplayNode* node, DisplayList* list) {
    auto rehome = [&](DisplayNode* n) {
        Timeline* t = n->timeline;
        if (t && t->displayList != list) {
            t->setDisplayList(list);
            n->freeRenderCache();
        }
    };
    postOrder(node, [](DisplayNode*) { return false; }, rehome, [](DisplayNode*) {});
    rehome(node);
}

}  // namespace tuvo
