/*
 * Takes display subtrees down, or moves them to another list, children before parents and without
 * recursion. Destroying and moving share one post-order walk, while the legacy unload keeps its
 * own stack of levels, since what happened below a child helps decide whether that child stays.
 * That unload has two stages: clips with queued handlers are frozen and left linked, and
 * finishUnloads later takes down the frozen ones that sit at a negative depth. When there is a
 * display list, it forgets a node before that node loses its parent and is destroyed.
 */
#include "player/display/SubtreeTeardown.h"

#include <vector>

#include "player/core/CorePlayer.h"
#include "player/display/BitmapCache.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/Placement.h"
#include "player/display/SubtreeWalk.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/moviemodel/TimelinePlayback.h"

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
    // `top` itself is never visited, only climbed to. For a top with children A (holding B) and C,
    // the order is visit B, climb A, visit A, visit C, climb top.
    DisplayNode* n = firstTaken(top->firstChild);
    if (!n) {
        climb(top);
        return;
    }
    n = deepest(n);
    for (;;) {
        // Both links are read before the visit, which may unlink and destroy n.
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
    DisplayList* list = node->getDisplayList();
    postOrder(
        node, [&](DisplayNode* n) { return seen && seen->count(n) != 0; },
        [&](DisplayNode* n) {
            if (list && (n->flags & DisplayNode::kDrawn)) {
                invalidateLocalRect(n, n->bounds, list);
                n->flags &= ~static_cast<uint32_t>(DisplayNode::kDrawn);
            }
            invalidateBitmapCacheArea(n, list);
            // A node may point to a timeline that another node drives; only the driving node stops
            // and forgets it.
            if (Timeline* t = n->timeline; t && t->node == n) {
                timelinePlayback().stopStreamSound(*t);
                forgetTimeline(player, t);
            }
            if (list)
                list->forgetNode(n);
            // Recorded before the teardown, so that a later walk given the same set passes over
            // this node.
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
            // Clearing the head drops the whole chain at once, which is why the visit leaves the
            // sibling links alone.
            parent->firstChild.set(parent, nullptr);
            parent->invalidateChildIndex();
        });
    if (list)
        list->markNeedsCalc();
}

void setSubtreeDisplayList(DisplayNode* node, DisplayList* list) {
    auto rehome = [&](DisplayNode* n) {
        Timeline* t = n->timeline;
        // Nodes whose timeline is already on the new list keep their render cache.
        if (t && t->displayList != list) {
            t->setDisplayList(list);
            n->freeRenderCache();
        }
    };
    postOrder(node, [](DisplayNode*) { return false; }, rehome, [](DisplayNode*) {});
    // The walk leaves out its top, so the node itself is moved last.
    rehome(node);
}

namespace {

// The timeline a clip node drives itself, or null.
Timeline* ownTimelineOf(const DisplayNode* n) {
    Timeline* t = n->timeline;
    return t && t->node == n ? t : nullptr;
}

bool isClip(const DisplayNode* n) {
    return (n->kind == kCharSprite || n->kind == kCharEmptyClip) && ownTimelineOf(n);
}

// Repaints what the child drew and makes the list forget it.
void childLeaves(DisplayNode* child, DisplayList* list) {
    if (!list)
        return;
    // Clearing the flag keeps a later destroyChildren over the same node from repainting its area
    // again.
    if (child->flags & DisplayNode::kDrawn) {
        invalidateLocalRect(child, child->bounds, list);
        child->flags &= ~static_cast<uint32_t>(DisplayNode::kDrawn);
    }
    invalidateBitmapCacheArea(child, list);
    list->forgetNode(child);
    list->markNeedsCalc();
}

// A node taken down for good: its clip stops, its own subtree goes too.
void takeDown(CorePlayer* player, DisplayNode* n) {
    // The caller must have cut n out of its parent's child chain and noted the next sibling,
    // because both links are cleared here.
    destroyChildren(player, n, nullptr);
    if (Timeline* t = ownTimelineOf(n)) {
        timelinePlayback().stopStreamSound(*t);
        forgetTimeline(player, t);
    }
    n->parent.set(n, nullptr);
    n->nextSibling.set(n, nullptr);
    n->flags |= DisplayNode::kNoParent;
    n->destroy();
}

}  // namespace

bool sendUnloadEvent(CorePlayer* player, Timeline* timeline, OwnActions own) {
    Raz1PlayerState* legacy = player ? player->raz1() : nullptr;
    if (!legacy)
        return timelinePlayback().dispatchClipEvent(*timeline, kClipUnload);
    // The queue sizes before the event separate old entries from new: with 3 entries before and 2
    // added by the event, only the first 3 may be cancelled.
    size_t before[kQueueCount];
    for (int q = 0; q < kQueueCount; ++q)
        before[q] = legacy->queues[q].size();
    bool queued = timelinePlayback().dispatchClipEvent(*timeline, kClipUnload);
    const uint8_t* start = nullptr;
    const uint8_t* end = nullptr;
    SwfMovie* movie = timeline->root;
    // The byte range of the timeline's own movie lets the queues tell which actions lie in it. A
    // block without a known length gives an empty range.
    if (RefCountedBuffer* block = movie ? movie->reader.block : nullptr; block && block->data) {
        start = block->data;
        end = block->isBounded() ? block->data + block->length : start;
    }
    // An event that queued something overrides `own`, so actions from the clip's own movie then
    // stay.
    for (int q = 0; q < kQueueCount; ++q)
        legacy->queues[q].cancelEntriesOf(timeline, before[q], queued ? OwnActions::Keep : own, start,
                                          end);
    return queued;
}

bool unloadChildren(CorePlayer* player, DisplayNode* top) {
    DisplayList* list = top->getDisplayList();
    struct Level {
        DisplayNode* node;
        DisplayNode* child;      // the child being unloaded
        DisplayNode* following;  // its next sibling, read before its unload
        DisplayNode* lastKept;
        bool result;
    };
    std::vector<Level> stack;
    stack.push_back({top, top->firstChild, nullptr, nullptr, false});
    // Set when a level has just been popped; childResult then holds its answer for the child its
    // parent is working on.
    bool returning = false;
    bool childResult = false;
    for (;;) {
        Level& f = stack.back();
        if (!returning) {
            if (!f.child) {
                // This node's children are done.
                f.node->invalidateChildIndex();
                childResult = f.result;
                stack.pop_back();
                if (stack.empty())
                    return childResult;
                returning = true;
                continue;
            }
            // Read now because takeDown clears the child's sibling link.
            f.following = f.child->nextSibling;
            DisplayNode* c = f.child;
            // The push may move the stack's storage, so `f` must not be used after it.
            stack.push_back({c, c->firstChild, nullptr, nullptr, false});
            continue;
        }
        returning = false;
        DisplayNode* c = f.child;
        bool r = childResult;
        childLeaves(c, list);
        // True once an earlier sibling or this child's own subtree has reported a queued handler
        // or a clip already unloading.
        bool h = f.result || r;
        bool keep;
        if (isClip(c)) {
            Timeline* t = ownTimelineOf(c);
            // A clip already frozen had its unload event before; it is kept and gets no second
            // one.
            if (t->hasFlag(Timeline::kFrozen)) {
                keep = true;
            } else {
                bool queued = sendUnloadEvent(player, t, OwnActions::Drop);
                t->setFlag(Timeline::kFrozen, true);
                keep = h || queued;
            }
        } else {
            // A text field whose own subtree kept a clip stays with it.
            keep = h && c->kind == kCharEditText && r;
        }
        // The answer sticks for later siblings. Of three clips where only the second queues a
        // handler, the first is destroyed and the other two stay; a shape after them is destroyed,
        // yet the result remains true.
        f.result = keep || h;
        if (keep) {
            f.lastKept = c;
        } else {
            // Everything between the last kept child and c is gone already, so the link leading to
            // c is either that child's sibling link or the list head.
            GCMember<DisplayNode>& link = f.lastKept ? f.lastKept->nextSibling : f.node->firstChild;
            if (link == c)
                link = static_cast<DisplayNode*>(c->nextSibling);
            takeDown(player, c);
        }
        f.child = f.following;
    }
}

void finishUnloads(CorePlayer* player, DisplayList* list) {
    if (!list || !list->clipsAwaitingUnload || !list->root)
        return;
    list->clipsAwaitingUnload = false;
    // Gathered first and taken down afterwards, since the subtree walk does not allow relinking.
    std::vector<DisplayNode*> parked;
    forEachInSubtree(list->root, [&](DisplayNode* n) {
        Timeline* t = ownTimelineOf(n);
        // Parking maps depth 0 to -1 and depth 5 to -6, so a parked clip is below zero.
        if (n != list->root && n->depth < 0 && t && t->hasFlag(Timeline::kFrozen))
            parked.push_back(n);
    });
    // Outer parked clips take their parked descendants with them.
    for (DisplayNode* n : parked) {
        // The walk lists outer clips before inner ones, so an inner one may be destroyed by now;
        // its pointer must still be readable.
        if (n->destroyed)
            continue;
        if (DisplayNode* parent = n->parent) {
            // Walking over the links instead of the nodes lets the first child be unlinked in the
            // same way as a later one.
            for (GCMember<DisplayNode>* link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
                if (*link == n) {
                    *link = static_cast<DisplayNode*>(n->nextSibling);
                    break;
                }
            }
            parent->invalidateChildIndex();
            parent->markDirty(DisplayNode::kChildChanged);
        }
        // Done while n still has its parent, which takeDown removes.
        invalidateDrawnAreas(n);
        list->forgetNode(n);
        takeDown(player, n);
    }
    list->markNeedsCalc();
}

}  // namespace tuvo
