/*
 * Places, moves and removes display nodes in a parent's child list, a singly linked list kept in
 * ascending depth order. A placement finds its link first, then builds the node, applies the
 * record, names it and, for a sprite, binds a timeline whose first frame may place children and so
 * enter placeObject again; a per-thread counter bounds that recursion. Moves and removals look the
 * child up by depth. Removal repaints the old area, unlinks the child and stops the subtree's
 * timelines before anything is destroyed, unless unload handlers or a script object keep the node
 * alive. Each change to the list also invalidates the parent's child index.
 */
#include "player/display/Placement.h"

#include "player/display/BitmapCache.h"
#include <string>

#include "player/core/CorePlayer.h"
#include "player/display/BitmapNode.h"
#include "player/display/ButtonStates.h"
#include "player/display/ButtonTracker.h"
#include "player/display/ChildList.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/FilterPixels.h"
#include "player/display/Node3D.h"
#include "player/display/NodeContent.h"
#include "player/display/PlaceInfo.h"
#include "player/display/SubtreeTeardown.h"
#include "player/display/SubtreeWalk.h"
#include "player/display/VideoNode.h"
#include "player/movie/swf/SwfReader.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"
#include "player/moviemodel/TimelinePlayback.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// A definition without an owning movie counts as version 51, so it takes the branches for version
// 6 and later.
int movieVersion(const CharacterDef* def) { return def && def->owner ? def->owner->swfVersion() : 51; }

// A definition without an owning movie counts as legacy content, not ActionScript 3.
bool movieIsAs3(const CharacterDef* def) { return def && def->owner && def->owner->isActionScript3; }

// The link (the parent's first-child field or a sibling's next field) in
// front of which a node of `depth` goes, or null when the timeline order is
// broken or the depth is taken.
GCMember<DisplayNode>* findPlacementLink(DisplayNode* parent, const PlaceInfo& info, bool* refused) {
    *refused = false;
    // The walk holds the address of the pointer to the current child, not the child, so inserting
    // at the head, in the middle or at the tail is the same write. In an empty list the result is
    // the parent's first-child field.
    GCMember<DisplayNode>* link = &parent->firstChild;
    int32_t previous = parent->firstChild ? parent->firstChild->depth : 0;
    for (DisplayNode* c = *link; c; link = &c->nextSibling, c = *link) {
        // Script-added children never stop the walk nor break the order.
        if (c->depth < 1)
            continue;
        // The order is checked only as far as the walk gets. With children at 3, 7, 5, a placement
        // at 6 stops at 7 and succeeds, while one at 8 goes on to 5, sees it below 7 and is
        // refused.
        if (c->depth < previous) {
            *refused = true;
            return nullptr;
        }
        previous = c->depth;
        if (c->depth >= info.depth) {
            // The version asked is that of the definition's own movie, not the running one. With
            // children at 1, 4, 9, a placement at 4 is refused for version 6 and later; for
            // version 5 the new node goes in front of the existing 4.
            if (c->depth == info.depth && movieVersion(info.def) >= 6) {
                *refused = true;
                return nullptr;
            }
            break;
        }
    }
    return link;
}

enum class PlacementStep : uint8_t { Place, Move };

// The appearance a placement record gives: blend mode, bitmap caching, the
// opaque background and the filters. `version` is the running movie's.
void applyPlacement(DisplayNode* node, const PlaceInfo& info, PlacementStep step, int32_t version) {
    if (info.flags & PlaceInfo::kHasBlendMode)
        node->setBlendMode(info.blendMode);
    if (info.flags & PlaceInfo::kHasCacheAsBitmap)
        node->cacheAsBitmap = info.cacheAsBitmap;
    if ((info.flags & PlaceInfo::kOpaqueBackground) && version >= 11) {
        node->backgroundColor = info.backgroundColor;
        // The top byte only says whether there is a background: 0xFF00FF00 stores 0x00FF00 and
        // sets the flag, 0x0000FF00 clears the flag. Clearing never allocates extras for a node
        // that has none.
        bool set = (info.backgroundColor >> 24) != 0;
        if (set || node->hasOwnExtras()) {
            DisplayNodeExtras& extras = node->ensureOwnExtras();
            if (set) {
                extras.opaqueBackground = info.backgroundColor & 0xFFFFFF;
                extras.appearanceFlags |= DisplayNodeExtras::kOpaqueBackground;
            } else {
                extras.appearanceFlags &= uint8_t(~DisplayNodeExtras::kOpaqueBackground);
            }
        }
    }
    if (info.flags & PlaceInfo::kHasFilterList) {
        const FilterList* given = info.filterList;
        // Extras are created only when there are filters to store. A null list on a node without
        // extras has nothing to clear, and then the caching reset below is skipped too.
        DisplayNodeExtras* extras = given || node->hasOwnExtras() ? &node->ensureOwnExtras() : nullptr;
        if (extras) {
            // Older movies: a filter list replaces the other reasons to
            // cache the picture (cacheAsBitmap, the opaque background).
            if (version < (step == PlacementStep::Place ? 11 : 12)) {
                // This must come after the caching and background steps above, because it undoes
                // what the same record just set. In a version 11 movie a move record with both a
                // background and filters ends with the background flag cleared, while a place
                // record keeps it.
                node->cacheAsBitmap = 0;
                extras->appearanceFlags &= uint8_t(~DisplayNodeExtras::kOpaqueBackground);
            }
            if (!extras->filters)
                extras->filters = new FilterList();
            if (given && !sameFilters(*extras->filters, *given))
                *extras->filters = *given;
            else if (!given)
                extras->filters->clear();
            // The flag follows the stored list, not the record's pointer, so a given list that is
            // empty also turns filters off.
            if (extras->filters->empty())
                extras->appearanceFlags &= uint8_t(~DisplayNodeExtras::kFilters);
            else
                extras->appearanceFlags |= DisplayNodeExtras::kFilters;
        }
    }
    if (info.flags & PlaceInfo::kHasVisible) {
        if (info.visible)
            node->flags |= DisplayNode::kVisible;
        else
            node->flags &= ~static_cast<uint32_t>(DisplayNode::kVisible);
        node->flags |= DisplayNode::kVisibleSetByPlacement;
    }
}

// Binds a new timeline to a clip node and shows its first frame.
void bindClipTimeline(CorePlayer* player, DisplayNode* node) {
    CharacterDef* def = node->def;
    SwfMovie* movie = def->owner;
    Timeline* t = new (player->collector(), AllocWithPointers) Timeline(player);
    t->setRoot(movie);
    t->setDisplayList(node->getDisplayList());
    t->openDefinition(def);
    t->level = node->depth;
    // The node must have its new timeline before the seek below: children placed by the first
    // frame copy their parent's timeline, and would otherwise get the one the clip itself was
    // placed under.
    node->setTimeline(t);
    t->setDisplayNode(node);
    node->updateTransformCache();
    registerTimeline(player, t);
    timelinePlayback().seekFrame(*t, 0, SeekKind::Advance);
}

// The nesting of placements on this thread: a nested placement always runs
// inside an outer one of the same player, on the player's thread.
thread_local int32_t placementNesting = 0;


// Stops the timelines of a subtree (every clip in it, not only its top).
void forgetSubtreeTimelines(CorePlayer* player, DisplayNode* node) {
    forEachInSubtree(node, [&](DisplayNode* n) {
        Timeline* t = n->timeline;
        // A node without a timeline of its own carries its parent's. Without the check that the
        // timeline points back at this node, removing a plain shape would stop the clip that
        // contains it.
        if (t && t->node == n) {
            timelinePlayback().stopStreamSound(*t);
            forgetTimeline(player, t);
        }
    });
}

}  // namespace

bool placementEqual(const SMATRIX& a, const SMATRIX& b, const SCXFORM& colorA, const SCXFORM& colorB) {
    bool same;
    if (a.isFloat() || b.isFloat()) {
        // Conversion changes a matrix in place, so it is done on copies and the caller's matrices
        // keep their representation.
        SMATRIX x = a, y = b;
        if (!x.isFloat())
            x.toFloat();
        if (!y.isFloat())
            y.toFloat();
        same = SMATRIX::equalsWithinFloat(x, y, 0);
    } else {
        same = SMATRIX::equalsWithinRaw(a, b, 0);
    }
    return same && colorA == colorB;
}

bool unlinkFromParent(DisplayNode* parent, DisplayNode* c) {
    for (GCMember<DisplayNode>* link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
        if (*link != c)
            continue;
        *link = static_cast<DisplayNode*>(c->nextSibling);
        // The link was moved past the child just before; clearing this field earlier would lose
        // the rest of the list.
        c->nextSibling.set(c, nullptr);
        c->parent.set(c, nullptr);
        c->flags |= DisplayNode::kNoParent;
        parent->invalidateChildIndex();
        return true;
    }
    return false;
}

PlacementNesting::PlacementNesting() { ++placementNesting; }
PlacementNesting::~PlacementNesting() { --placementNesting; }

void invalidateDrawnAreas(DisplayNode* node) {
    // The list to repaint is reached through the node, so callers run this while the node is still
    // attached. A null node, or one without a display list, is left alone.
    DisplayList* list = node ? node->getDisplayList() : nullptr;
    if (!list)
        return;
    forEachInSubtree(node, [&](DisplayNode* n) {
        if (n->flags & DisplayNode::kDrawn) {
            invalidateLocalRect(n, n->bounds, list);
            // Clearing the flag keeps a second call from invalidating the same rectangle again.
            n->flags &= ~static_cast<uint32_t>(DisplayNode::kDrawn);
        }
        invalidateBitmapCacheArea(n, list);
    });
}

void retireNode(CorePlayer* player, DisplayNode* node) {
    invalidateDrawnAreas(node);
    if (DisplayList* list = node->getDisplayList()) {
        list->markNeedsCalc();
        list->clearInputNode();
    }
    // The walk needs the subtree whole, so timelines are stopped before the children are
    // destroyed.
    forgetSubtreeTimelines(player, node);
    destroyChildren(player, node, nullptr);
    node->parent.set(node, nullptr);
    node->nextSibling.set(node, nullptr);
    node->flags |= DisplayNode::kNoParent;
    node->destroy();
}

// Unlike retireNode this neither repaints nor touches the parent and sibling links.
void dropReplacedNode(CorePlayer* player, DisplayNode* node) {
    forgetSubtreeTimelines(player, node);
    node->destroy();
}

void insertAtDepth(DisplayNode* parent, DisplayNode* child) {
    GCMember<DisplayNode>* link = &parent->firstChild;
    // Relies on the list being sorted and accepts duplicates: inserting 4 into 1, 4, 9 puts the
    // new node in front of the old 4. The child must not be in a list already, since its next link
    // is overwritten here and its former neighbours would still point at it.
    while (*link && (*link)->depth < child->depth)
        link = &(*link)->nextSibling;
    child->nextSibling.set(child, *link);
    *link = child;
    child->parent.set(child, parent);
    child->flags &= ~static_cast<uint32_t>(DisplayNode::kNoParent);
    parent->invalidateChildIndex();
    onChildAdded3D(child, parent);
}

// Does nothing when `existing` is not a child of `parent`. The replacement's depth is not changed,
// so it has to fit the place it takes for the list to stay sorted.
void replaceChild(DisplayNode* parent, DisplayNode* existing, DisplayNode* replacement) {
    for (GCMember<DisplayNode>* link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
        if (*link != existing)
            continue;
        replacement->nextSibling.set(replacement, existing->nextSibling);
        *link = replacement;
        replacement->parent.set(replacement, parent);
        replacement->flags &= ~static_cast<uint32_t>(DisplayNode::kNoParent);
        existing->nextSibling.set(existing, nullptr);
        existing->parent.set(existing, nullptr);
        existing->flags |= DisplayNode::kNoParent;
        parent->invalidateChildIndex();
        onChildAdded3D(replacement, parent);
        return;
    }
}

void nameInstance(CorePlayer* player, DisplayNode* node) {
    node->name = "instance" + std::to_string(++movieStateOf(player).instanceCounter);
    node->flags |= DisplayNode::kGeneratedName | DisplayNode::kNamed;
}

DisplayNode* placeObject(CorePlayer* player, DisplayNode* parent, PlaceInfo& info) {
    if (!info.def)
        abortOnInconsistentHeap("a placement without a definition");
    // Tested before this call counts itself, so 256 placements can be open at once and the 257th
    // raises the content error. From then on the check below turns down further placements.
    if (placementNesting >= kMaxPlacementNesting) {
        player->contentError().raise();
        return nullptr;
    }
    if (player->contentError().isRaised())
        return nullptr;
    // Held until the function returns, so it also covers the first frame and the button state set
    // up near the end, where nested placements happen.
    PlacementNesting nesting;
    GCMember<DisplayNode>* link = nullptr;
    if (parent) {
        bool refused = false;
        // Looked up before the node is allocated, so a refused placement leaves the list
        // untouched.
        link = findPlacementLink(parent, info, &refused);
        if (refused)
            return nullptr;
    }
    auto* node = new (player->collector(), AllocWithPointers) DisplayNode();
    if (parent) {
        node->nextSibling.set(node, *link);
        *link = node;
        node->parent.set(node, parent);
        parent->invalidateChildIndex();
    } else {
        node->flags |= DisplayNode::kNoParent;
    }
    // The node takes over a private definition; a shared one is only set.
    if (info.def->flags & CharacterDef::kPrivateCopy)
        node->adoptDefinition(info.def);
    else
        node->setDefinition(info.def);
    if (info.def->kind == kCharEditText && createEditTextContent)
        node->content = createEditTextContent(node);
    node->matrix = info.matrix;
    node->depth = info.depth;
    // Set ahead of applyPlacement so that a record with a visibility field can still hide the
    // node.
    node->flags |= DisplayNode::kVisible;
    if (info.flags & PlaceInfo::kCreatedByScriptPlace)
        node->flags |= DisplayNode::kCreatedByScript;
    if (info.scriptPlaced)
        node->flags |= DisplayNode::kScriptControlled;
    if (info.def->kind == kCharEmptyClip)
        node->flags |= DisplayNode::kLoadedMovieRoot;
    // The grid is stored as an encoded rectangle and decoded for each placement; if reading fails,
    // the node simply gets no grid.
    if (info.def->scalingGrid) {
        SwfReader grid;
        grid.init(info.def->scalingGrid, 0, static_cast<int32_t>(info.def->scalingGridLength));
        SRECT rect;
        grid.readRect(rect);
        if (!grid.error)
            node->setScale9Grid(rect);
    }
    applyPlacement(node, info, PlacementStep::Place, player->runningSwfVersion());
    node->setColorTransform(info.colorTransform);
    node->setRatio(info.ratio);
    uint32_t kind = info.def->kind;
    if (info.hasName) {
        node->name = info.name;
        node->flags |= DisplayNode::kNamed;
    } else if (movieIsAs3(info.def) || kind == kCharSprite || kind == kCharEmptyClip || kind == kCharButton ||
               (kind == kCharEditText && movieVersion(info.def) >= 6)) {
        nameInstance(player, node);
    }
    // The node starts out under its parent's timeline. A sprite replaces this with its own in
    // bindClipTimeline, which therefore has to run later.
    if (parent)
        node->timeline.set(node, parent->timeline);
    if (info.flags & PlaceInfo::kHasClipDepth)
        node->setClipDepth(info.clipDepth);
    node->markDirty(DisplayNode::kDirty);
    if (kind == kCharSprite)
        bindClipTimeline(player, node);
    if (kind == kCharEditText && bindTextVariable && !movieIsAs3(info.def))
        bindTextVariable(player, node);
    if (kind == kCharVideo)
        attachVideoSource(node);
    // A button of older content shows its state at once: up, or the state
    // a tracker remembers for a button in this very place (one a frame
    // removed and placed again).
    if (kind == kCharButton && !movieIsAs3(info.def)) {
        int32_t state = kTrackIdle;
        if (DisplayList* list = node->getDisplayList()) {
            for (ButtonTracker* t : {&list->focusTracker, &list->mouseTracker}) {
                // Only a tracker that has lost its button can match. The focus tracker is asked
                // first, and the first match takes the new node and supplies the state, so at most
                // one tracker is rebound.
                if (!t->object && t->matches(node)) {
                    t->object = node;
                    state = t->state;
                    break;
                }
            }
        }
        setButtonState(player, node, state, ButtonStateChange::Always);
    }
    return node;
}

DisplayNode* moveObject(CorePlayer* player, DisplayNode* parent, PlaceInfo& info) {
    DisplayNode* node = parent ? parent->childAtOrAfter(info.depth) : nullptr;
    // The lookup may return a later child, hence the exact comparison: a move at 4 with children
    // at 1 and 9 finds nothing.
    if (!node || node->depth != info.depth || (node->flags & DisplayNode::kScriptControlled))
        return nullptr;
    node->markDirty(DisplayNode::kDirty);
    if ((info.flags & PlaceInfo::kHasCharacter) && info.def) {
        auto kindOf = [](uint32_t k) { return k == 14 || k == kCharEditText || k == kCharButton || k == kCharSprite; };
        // The definition changes when the kinds are equal or when neither is in the set above. A
        // sprite therefore never becomes a button, yet the rest of the record is still applied to
        // the old node.
        if (info.def->kind == node->def->kind || (!kindOf(info.def->kind) && !kindOf(node->def->kind))) {
            if (info.def->flags & CharacterDef::kPrivateCopy)
                node->adoptDefinition(info.def);
            else
                node->setDefinition(info.def);
        } else if (info.def->flags & CharacterDef::kPrivateCopy) {
            // A private definition the node does not take is nobody's.
            destroyPrivateDefinition(info.def);
        }
    }
    if (info.flags & PlaceInfo::kHasMatrix) {
        node->matrix = info.matrix;
        node->updateTransformCache();
    }
    if (info.flags & PlaceInfo::kHasColorTransform)
        node->setColorTransform(info.colorTransform);
    if (info.flags & PlaceInfo::kHasRatio)
        node->setRatio(info.ratio);
    applyPlacement(node, info, PlacementStep::Move, player->runningSwfVersion());
    return node;
}

// Depth 5 becomes -6. Being below 1, it is skipped by findPlacementLink, so a new node can take
// depth 5 while the old clip still waits. The child must be unlinked first, as insertAtDepth
// requires.
void relinkAtUnloadDepth(DisplayNode* parent, DisplayNode* child) {
    child->depth = ~child->depth;
    insertAtDepth(parent, child);
}

namespace {

// Whether a subtree may be taken down now: no node in it waits for its
// script object or has one (scripts may still hold it and add it again).
bool canDestroySubtree(DisplayNode* node) {
    bool can = true;
    forEachInSubtree(node, [&](DisplayNode* n) {
        if ((n->flags & DisplayNode::kConstructionPending) || n->scriptObject)
            can = false;
    });
    return can;
}

// The timeline removal of a child: true when the child was destroyed.
// A legacy clip first unloads its subtree and gets its unload event; while
// handlers are queued it stays in the parent at its unload depth. A node of
// script-3 content tells its script object it left (before it is unlinked,
// so that "removed" reaches the parent) and stays alive while a script
// object may hold it.
bool unlinkChild(CorePlayer* player, DisplayNode* parent, DisplayNode* c) {
    DisplayList* list = parent->getDisplayList();
    bool as3 = movieIsAs3(c->def) || (c->timeline && c->timeline->root && c->timeline->root->isActionScript3);
    // Null for a child that merely shares its parent's timeline; such a child skips the unload
    // steps below.
    Timeline* own = c->timeline && c->timeline->node == c ? static_cast<Timeline*>(c->timeline) : nullptr;
    if (!as3 && own && (c->kind == kCharSprite || c->kind == kCharEmptyClip)) {
        // Already unloaded by an earlier removal, so the unload event is not sent twice.
        if (own->hasFlag(Timeline::kFrozen))
            return false;
        bool handlers = unloadChildren(player, c);
        // Unloading the children can destroy the clip itself, and then nothing below may touch it.
        if (c->destroyed)
            return true;
        // The call stands on the left of the `||` on purpose: with `handlers` first, a clip whose
        // children had queued handlers would never get its own unload event.
        handlers = sendUnloadEvent(player, own, handlers ? OwnActions::Keep : OwnActions::Drop) ||
                   handlers;
        own->setFlag(Timeline::kFrozen, true);
        if (handlers) {
            unlinkFromParent(parent, c);
            relinkAtUnloadDepth(parent, c);
            if (list)
                list->clipsAwaitingUnload = true;
            return false;
        }
    }
    // Comes before unlinking, while the node's display list can still be reached. A legacy clip
    // with no handlers queued arrives here frozen and is destroyed at once.
    invalidateDrawnAreas(c);
    if (list) {
        list->markNeedsCalc();
        list->forgetNode(c);
    }
    c->propagateChange();
    parent->markDirty(DisplayNode::kChildChanged);
    if (as3) {
        if (c->scriptObject)
            dispatchRemovalEvents(player, c);
        // A listener may have moved it.
        if (c->parent != parent)
            return false;
        unlinkFromParent(parent, c);
        forgetSubtreeTimelines(player, c);
        // At this point the node is already out of the list and its timelines are stopped;
        // returning false only keeps the objects alive for scripts.
        if (!canDestroySubtree(c))
            return false;
    } else {
        unlinkFromParent(parent, c);
        forgetSubtreeTimelines(player, c);
    }
    destroyChildren(player, c, nullptr);
    c->destroy();
    return true;
}

}  // namespace

DisplayNode* removeObjectAtDepth(CorePlayer* player, DisplayNode* parent, int32_t depth, Timeline* timeline) {
    if (!parent)
        return nullptr;
    DisplayNode* c = parent->firstChild;
    for (; c; c = c->nextSibling) {
        // With a timeline the depth is ignored and the first child carrying that timeline is
        // taken. Otherwise the walk stops at the first depth not below the wanted one, and the
        // exact match is tested afterwards.
        if (timeline ? c->timeline == timeline && c != parent : c->depth >= depth)
            break;
    }
    if (!c || (!timeline && c->depth != depth) || (c->flags & DisplayNode::kRemoving))
        return nullptr;
    // Unload and removal events can lead back here for the same child. The mark makes that inner
    // call return null instead of removing the node a second time.
    c->flags |= DisplayNode::kRemoving;
    bool destroyed = unlinkChild(player, parent, c);
    c->flags &= ~static_cast<uint32_t>(DisplayNode::kRemoving);
    // A non-null result is a node that has already been destroyed. Null does not mean the list is
    // unchanged: the child may have been unlinked or moved to its unload depth.
    return destroyed ? c : nullptr;
}

// Does nothing without a player or while the player has no display list; forgetTimeline behaves
// the same way.
void registerTimeline(CorePlayer* player, Timeline* t) {
    if (player && player->displayList())
        player->displayList()->registerTimeline(t);
}

void forgetTimeline(CorePlayer* player, Timeline* t) {
    if (player && player->displayList())
        player->displayList()->forgetTimeline(t);
}

}  // namespace tuvo
