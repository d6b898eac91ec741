#include "player/display/DisplayList.h"

#include <algorithm>

#include "player/display/DisplayNode.h"
#include "player/display/Placement.h"

namespace tuvo {

DisplayList::DisplayList(CorePlayer* p, DisplayNode* rootNode) : player(p) {
    root.set(this, rootNode);
    if (rootNode)
        rootNode->displayList.set(rootNode, this);
}

DisplayList::~DisplayList() = default;

void DisplayList::setBackgroundColor(uint32_t argb, int32_t priority) {
    if (priority < backgroundPriority)
        return;
    backgroundColor = argb;
    backgroundPriority = priority;
}

void DisplayList::beginTimelineRebuild(DisplayNode* node, bool useStage) {
    Rebuild r{node, nullptr};
    if (node) {
        r.setAside = node->firstChild;
        node->firstChild.set(node, nullptr);
    }
    rebuilds_[useStage ? 1 : 0].push_back(r);
}

void DisplayList::finishTimelineRebuild(bool useStage) {
    std::vector<Rebuild>& stack = rebuilds_[useStage ? 1 : 0];
    if (stack.empty())
        return;
    Rebuild r = stack.back();
    stack.pop_back();
    DisplayNode* node = r.node;
    if (!node)
        return;
    // Walk the set-aside children: one placed again at its depth with the
    // same definition takes the new node's place (keeping its state and
    // taking the new transform); one not placed again is removed unless a
    // script placed it; the new nodes fill the rest.
    for (DisplayNode* old = r.setAside; old;) {
        DisplayNode* following = old->nextSibling;
        old->nextSibling.set(old, nullptr);
        DisplayNode* fresh = old->depth > 0 ? node->childAtDepth(old->depth) : nullptr;
        if (fresh && fresh->def == old->def && fresh->ratio == old->ratio && fresh->clipDepth == old->clipDepth) {
            if (!(old->flags & DisplayNode::kScriptControlled)) {
                old->matrix = fresh->matrix;
                old->colorTransform = fresh->colorTransform;
                old->markDirty(DisplayNode::kDirty);
            }
            replaceChild(node, fresh, old);
        } else if (old->depth <= 0 || (old->flags & DisplayNode::kScriptControlled)) {
            insertAtDepth(node, old);
        } else {
            old->parent.set(old, nullptr);
            old->flags |= DisplayNode::kNoParent;
        }
        old = following;
    }
}

void DisplayList::registerTimeline(Timeline* t) {
    if (std::find(timelines_.begin(), timelines_.end(), t) == timelines_.end())
        timelines_.push_back(t);
}

void DisplayList::forgetTimeline(Timeline* t) {
    timelines_.erase(std::remove(timelines_.begin(), timelines_.end(), t), timelines_.end());
}

}  // namespace tuvo
