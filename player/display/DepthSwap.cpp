// The legacy depth swap of two children (or of one child and an empty
// depth). The lists stay ordered by depth, so taking the other's place is
// unlinking both and linking each back at its new depth.
#include "player/display/DisplayNode.h"
#include "player/display/Placement.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

namespace {

// A node moved by the swap: dirty, owned by script from now on, and its own
// timeline records the new depth.
void takeDepth(DisplayNode* node, int32_t depth) {
    node->markDirty(DisplayNode::kDirty);
    node->depth = depth;
    node->flags |= DisplayNode::kScriptControlled | DisplayNode::kAddedByScript;
    Timeline* t = node->timeline;
    if (t && t->node == node)
        t->level = depth;
}

}  // namespace

void DisplayNode::swapDepths(DisplayNode* parentA, int32_t depthA, DisplayNode* parentB, int32_t depthB) {
    if (!parentA || !parentB || depthA == depthB)
        return;
    DisplayNode* a = parentA->childAtOrAfter(depthA);
    if (!a || a->depth != depthA) {
        parentA->invalidateChildIndex();
        parentB->invalidateChildIndex();
        return;
    }
    DisplayNode* b = parentB->childAtOrAfter(depthB);
    if (b && b->depth != depthB)
        b = nullptr;
    unlinkFromParent(parentA, a);
    if (b)
        unlinkFromParent(parentB, b);
    takeDepth(a, depthB);
    insertAtDepth(parentB, a);
    if (b) {
        takeDepth(b, depthA);
        insertAtDepth(parentA, b);
    }
    parentA->invalidateChildIndex();
    parentB->invalidateChildIndex();
}

}  // namespace tuvo
