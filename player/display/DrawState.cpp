/*
 * Saves and restores the drawing state of a subtree and holds the player's draw counters raised
 * for the life of a scope. Counting, saving and restoring share one walk, so records are matched
 * to nodes by position alone: the subtree must have the same shape at the restore as at the save.
 * A caller sizes its array by the count, saves, draws, then restores.
 */
#include "player/display/DrawState.h"

#include <algorithm>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/display/BitmapCache.h"
#include "player/display/DisplayNode.h"
#include "player/display/Node3D.h"
#include "player/display/PaintTarget.h"

namespace tuvo {

namespace {

// The subtree in record order on a stack of its own: trees may be deeper
// than the machine stack allows recursion.
template <typename Visit>
void depthFirst(DisplayNode* top, Visit visit) {
    std::vector<DisplayNode*> pending{top};
    while (!pending.empty()) {
        DisplayNode* n = pending.back();
        pending.pop_back();
        visit(n);
        size_t mark = pending.size();
        // Only children are pushed, so the siblings of `top` stay out of the walk.
        for (DisplayNode* c = n->firstChild; c; c = c->nextSibling)
            pending.push_back(c);
        // The first child on top.
        std::reverse(pending.begin() + std::ptrdiff_t(mark), pending.end());
    }
}

}  // namespace

int64_t countDrawStateRecords(const DisplayNode* node) {
    int64_t count = 0;
    depthFirst(const_cast<DisplayNode*>(node), [&](DisplayNode*) { ++count; });
    return count;
}

DrawStateRecord* saveDrawState(const DisplayNode* node, DrawStateRecord* records) {
    // There is no bounds check: the array must hold as many records as countDrawStateRecords
    // returns for the same node.
    depthFirst(const_cast<DisplayNode*>(node), [&](DisplayNode* n) {
        DrawStateRecord& r = *records++;
        r.bounds = n->bounds;
        r.flags = n->flags;
        const PaintTarget* cache = n->bitmapCache;
        bool cached3D = hadActiveBitmapCache(n) && drawnIn3D(n);
        r.cacheBounds = cached3D ? cache->deviceBounds : SRECT::empty();
        r.cacheDrawnBounds = cached3D ? cache->drawnBounds : SRECT::empty();
    });
    return records;
}

const DrawStateRecord* restoreDrawState(DisplayNode* node, const DrawStateRecord* records) {
    depthFirst(node, [&](DisplayNode* n) {
        const DrawStateRecord& r = *records++;
        n->bounds = r.bounds;
        n->flags = r.flags;
        // Empty saved bounds mean that no picture was recorded for this node; a cache that has
        // appeared since keeps its own bounds.
        if (PaintTarget* cache = n->bitmapCache; cache && drawnIn3D(n) && !r.cacheBounds.isEmpty()) {
            cache->deviceBounds = r.cacheBounds;
            cache->drawnBounds = r.cacheDrawnBounds;
        }
    });
    return records;
}

DrawSuspensionScope::DrawSuspensionScope(CorePlayer* player) {
    // Only a scope that finds the counter at 0 remembers the player; an inner one leaves raised_
    // null, so its end does not lift the outer suspension.
    if (player && player->drawSuspension() == 0) {
        player->setDrawSuspension(1);
        raised_ = player;
    }
}

DrawSuspensionScope::~DrawSuspensionScope() {
    if (raised_)
        raised_->setDrawSuspension(0);
}

RenderNestingScope::RenderNestingScope(CorePlayer* player) : player_(player) {
    if (player_)
        player_->enterRenderNesting();
}

RenderNestingScope::~RenderNestingScope() { leaveRenderNesting(player_); }

void leaveRenderNesting(CorePlayer* player) {
    if (player)
        player->leaveRenderNesting();
}

}  // namespace tuvo
