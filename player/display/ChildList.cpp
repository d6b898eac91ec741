#include "player/display/ChildList.h"

#include <vector>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/Node3D.h"
#include "player/display/Placement.h"
#include "player/display/SubtreeWalk.h"

namespace tuvo {

namespace {

DisplayEventSink* sinkFor(CorePlayer* player, const DisplayNode* node) {
    DisplayList* list = node->getDisplayList();
    if (!list && player)
        list = player->displayList();
    return list ? list->events : nullptr;
}

void dispatch(CorePlayer* player, DisplayNode* node, DisplayEvent event) {
    if (DisplayEventSink* sink = sinkFor(player, node))
        sink->dispatch(node, event);
}

// The event to the node and every node of its subtree, parents first. The
// nodes are gathered first: listeners may change the tree meanwhile.
void broadcast(CorePlayer* player, DisplayNode* node, DisplayEvent event) {
    DisplayEventSink* sink = sinkFor(player, node);
    if (!sink)
        return;
    std::vector<DisplayNode*> nodes;
    forEachInSubtree(node, [&](DisplayNode* n) { nodes.push_back(n); });
    for (DisplayNode* n : nodes)
        sink->dispatch(n, event);
}

bool shuttingDown(CorePlayer* player) { return player && player->isClosed(); }

void touchList(DisplayNode* node) {
    if (DisplayList* list = node->getDisplayList()) {
        list->markNeedsCalc();
        list->clearInputNode();
    }
}

struct RemoveGuard {
    explicit RemoveGuard(DisplayNode* n) : node(n) { node->flags |= DisplayNode::kRemoveGuard; }
    ~RemoveGuard() { node->flags &= ~static_cast<uint32_t>(DisplayNode::kRemoveGuard); }
    RemoveGuard(const RemoveGuard&) = delete;
    RemoveGuard& operator=(const RemoveGuard&) = delete;
    DisplayNode* node;
};

}  // namespace

ChildListResult insertChild(CorePlayer* player, DisplayNode* child, DisplayNode* parent, int32_t index,
                            TreeEvents events) {
    if (!child || !parent)
        return ChildListResult::Done;
    DisplayNode* oldParent = child->parent;
    if (oldParent) {
        if (oldParent == parent)
            events = TreeEvents::Skip;  // a re-order
        if (events == TreeEvents::Dispatch) {
            dispatch(player, child, DisplayEvent::Removed);
            if (shuttingDown(player))
                return ChildListResult::Done;
            if (child->isOnStage())
                broadcast(player, child, DisplayEvent::RemovedFromStage);
        }
    }
    // Never without this check: a node linked under itself makes every walk
    // of the tree endless.
    if (child->isAncestorOf(parent))
        return ChildListResult::WouldContainItself;
    if (oldParent) {
        if (child->parent != oldParent) {
            // A listener took the child out meanwhile: it is inserted as a
            // child without parent, with events.
            oldParent = child->parent;
            events = TreeEvents::Dispatch;
        }
    }
    if (oldParent) {
        invalidateDrawnAreas(child);
        touchList(oldParent);
        oldParent->propagateChange();
        if (!unlinkFromParent(oldParent, child)) {
            if (player)
                player->contentError().raise();
            return ChildListResult::NotInParent;
        }
    }

    // The link in front of which the child goes: index children from the
    // first (fewer when the list is shorter). An append to a list whose
    // index is valid and holds every child links after the index's last.
    GCMember<DisplayNode>* link = &parent->firstChild;
    bool indexed = parent->childIndexValid();
    if (indexed && index >= parent->linkedChildCount() &&
        int32_t(parent->indexedChildren().size()) == parent->linkedChildCount()) {
        link = &parent->indexedChildren().back()->nextSibling;
    } else {
        for (int32_t i = 0; i < index && *link; ++i)
            link = &(*link)->nextSibling;
    }
    bool atEnd = !*link;
    child->nextSibling.set(child, *link);
    *link = child;
    child->parent.set(child, parent);
    child->flags &= ~static_cast<uint32_t>(DisplayNode::kNoParent);
    child->depth = DisplayNode::kScriptDepth;

    child->markDirty(DisplayNode::kDirty);
    child->flags |= DisplayNode::kScriptControlled | DisplayNode::kAddedByScript;
    onChildAdded3D(child, parent);

    // Child index upkeep: an append keeps a valid index valid; an append
    // to a list without one (stale, or empty until now) builds it, as the
    // walk above went through the whole list anyway: children added one
    // after another then cost no walk each.
    if (atEnd && indexed) {
        parent->noteChildAppended(child);
    } else {
        parent->invalidateChildIndex();
        if (atEnd)
            parent->rebuildChildIndex();
    }
    parent->propagateChange();
    parent->flags |= DisplayNode::kChildChanged;

    if (events == TreeEvents::Dispatch) {
        dispatch(player, child, DisplayEvent::Added);
        if (child->parent == parent && child->isOnStage())
            broadcast(player, child, DisplayEvent::AddedToStage);
    }
    return ChildListResult::Done;
}

ChildListResult removeDisplayObject(CorePlayer* player, DisplayNode* node, TreeEvents events) {
    if (!node || !node->parent)
        return ChildListResult::Done;
    if (node->flags & DisplayNode::kRemoveGuard)
        return ChildListResult::RemovalRecursion;
    RemoveGuard guard(node);
    if (events == TreeEvents::Dispatch)
        dispatchRemovalEvents(player, node);
    // A listener may have removed it already.
    DisplayNode* parent = node->parent;
    if (!parent)
        return ChildListResult::Done;
    node->markDirty(DisplayNode::kDirty);
    node->depth = DisplayNode::kScriptDepth;
    node->flags |= DisplayNode::kScriptControlled;
    invalidateDrawnAreas(node);
    DisplayList* list = node->getDisplayList();
    if (!unlinkFromParent(parent, node))
        return ChildListResult::Done;
    if (list) {
        list->markNeedsCalc();
        list->forgetNode(node);
        list->clearInputNode();
    }
    return ChildListResult::Done;
}

void dispatchRemovalEvents(CorePlayer* player, DisplayNode* node) {
    dispatch(player, node, DisplayEvent::Removed);
    if (node->isOnStage())
        broadcast(player, node, DisplayEvent::RemovedFromStage);
}

}  // namespace tuvo
