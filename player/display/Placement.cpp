#include "player/display/Placement.h"

#include <string>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/movie/CharacterDef.h"
#include "player/movie/PlayerMovieState.h"
#include "player/movie/SwfMovie.h"
#include "player/movie/Timeline.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

int movieVersion(const CharacterDef* def) { return def && def->owner ? def->owner->swfVersion() : 51; }

bool movieIsAs3(const CharacterDef* def) { return def && def->owner && def->owner->isActionScript3; }

// The link (the parent's first-child field or a sibling's next field) in
// front of which a node of `depth` goes, or null when the timeline order is
// broken or the depth is taken.
GCMember<DisplayNode>* findPlacementLink(DisplayNode* parent, const PlaceInfo& info, bool* refused) {
    *refused = false;
    GCMember<DisplayNode>* link = &parent->firstChild;
    int32_t previous = parent->firstChild ? parent->firstChild->depth : 0;
    for (DisplayNode* c = *link; c; link = &c->nextSibling, c = *link) {
        // Script-added children never stop the walk nor break the order.
        if (c->depth < 1)
            continue;
        if (c->depth < previous) {
            *refused = true;
            return nullptr;
        }
        previous = c->depth;
        if (c->depth >= info.depth) {
            if (c->depth == info.depth && movieVersion(info.def) >= 6) {
                *refused = true;
                return nullptr;
            }
            break;
        }
    }
    return link;
}

void applyPlacement(DisplayNode* node, const PlaceInfo& info) {
    if (info.flags & PlaceInfo::kHasBlendMode)
        node->blendMode = info.blendMode;
    if (info.flags & PlaceInfo::kHasCacheAsBitmap)
        node->cacheAsBitmap = info.cacheAsBitmap;
    if (info.flags & PlaceInfo::kOpaqueBackground)
        node->backgroundColor = info.backgroundColor;
    if (info.flags & PlaceInfo::kHasFilterList)
        node->filterCount = info.filterCount;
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
    t->setDisplayList(node->displayList);
    t->openDefinition(def);
    t->level = node->depth;
    node->setTimeline(t);
    t->setDisplayNode(node);
    registerTimeline(player, t);
    t->seekFrame(0, SeekKind::Advance);
}

}  // namespace

void insertAtDepth(DisplayNode* parent, DisplayNode* child) {
    GCMember<DisplayNode>* link = &parent->firstChild;
    while (*link && (*link)->depth < child->depth)
        link = &(*link)->nextSibling;
    child->nextSibling.set(child, *link);
    *link = child;
    child->parent.set(child, parent);
    child->flags &= ~static_cast<uint32_t>(DisplayNode::kNoParent);
}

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
        return;
    }
}

DisplayNode* placeObject(CorePlayer* player, DisplayNode* parent, PlaceInfo& info) {
    if (!info.def)
        abortOnInconsistentHeap("a placement without a definition");
    GCMember<DisplayNode>* link = nullptr;
    if (parent) {
        bool refused = false;
        link = findPlacementLink(parent, info, &refused);
        if (refused)
            return nullptr;
    }
    auto* node = new (player->collector(), AllocWithPointers) DisplayNode();
    if (parent) {
        node->nextSibling.set(node, *link);
        *link = node;
        node->parent.set(node, parent);
        node->displayList.set(node, parent->displayList);
    } else {
        node->flags |= DisplayNode::kNoParent;
    }
    node->setDefinition(info.def);
    node->matrix = info.matrix;
    node->depth = info.depth;
    node->ratio = info.ratio;
    node->flags |= DisplayNode::kVisible;
    if (info.flags & PlaceInfo::kCreatedByScriptPlace)
        node->flags |= DisplayNode::kCreatedByScript;
    if (info.scriptPlaced)
        node->flags |= DisplayNode::kScriptControlled;
    if (info.def->flags & CharacterDef::kPrivateCopy)
        node->flags |= DisplayNode::kOwnsDefinition;
    if (info.def->kind == kCharEmptyClip)
        node->flags |= DisplayNode::kLoadedMovieRoot;
    applyPlacement(node, info);
    node->colorTransform = info.colorTransform;
    uint32_t kind = info.def->kind;
    if (info.hasName) {
        node->name = info.name;
    } else if (movieIsAs3(info.def) || kind == kCharSprite || kind == kCharEmptyClip || kind == kCharButton ||
               (kind == kCharEditText && movieVersion(info.def) >= 6)) {
        node->name = "instance" + std::to_string(++movieStateOf(player).instanceCounter);
        node->flags |= DisplayNode::kGeneratedName;
    }
    if (parent)
        node->timeline.set(node, parent->timeline);
    if (info.flags & PlaceInfo::kHasClipDepth)
        node->clipDepth = info.clipDepth;
    node->markDirty(DisplayNode::kDirty);
    if (parent)
        parent->markDirty(DisplayNode::kChildChanged);
    if (kind == kCharSprite)
        bindClipTimeline(player, node);
    return node;
}

DisplayNode* moveObject(CorePlayer* player, DisplayNode* parent, PlaceInfo& info) {
    (void)player;
    DisplayNode* node = parent ? parent->childAtOrAfter(info.depth) : nullptr;
    if (!node || node->depth != info.depth || (node->flags & DisplayNode::kScriptControlled))
        return nullptr;
    node->markDirty(DisplayNode::kDirty);
    if ((info.flags & PlaceInfo::kHasCharacter) && info.def) {
        auto kindOf = [](uint32_t k) { return k == 14 || k == kCharEditText || k == kCharButton || k == kCharSprite; };
        if (info.def->kind == node->def->kind || (!kindOf(info.def->kind) && !kindOf(node->def->kind)))
            node->setDefinition(info.def);
    }
    if (info.flags & PlaceInfo::kHasMatrix)
        node->matrix = info.matrix;
    if (info.flags & PlaceInfo::kHasColorTransform)
        node->colorTransform = info.colorTransform;
    if (info.flags & PlaceInfo::kHasRatio)
        node->ratio = info.ratio;
    applyPlacement(node, info);
    return node;
}

DisplayNode* removeObjectAtDepth(CorePlayer* player, DisplayNode* parent, int32_t depth, Timeline* timeline) {
    if (!parent)
        return nullptr;
    for (GCMember<DisplayNode>* link = &parent->firstChild; *link; link = &(*link)->nextSibling) {
        DisplayNode* c = *link;
        bool match = timeline ? c->timeline == timeline && c != parent : c->depth >= depth;
        if (!match)
            continue;
        if (c->depth != (timeline ? c->depth : depth) || (c->flags & DisplayNode::kRemoving))
            return nullptr;
        *link = static_cast<DisplayNode*>(c->nextSibling);
        c->nextSibling.set(c, nullptr);
        c->parent.set(c, nullptr);
        c->flags |= DisplayNode::kNoParent;
        parent->markDirty(DisplayNode::kChildChanged);
        // A clip's timeline stops with it.
        if (c->kind == kCharSprite && c->timeline && c->timeline != parent->timeline) {
            Timeline* t = c->timeline;
            t->stopStreamSound();
            forgetTimeline(player, t);
        }
        return c;
    }
    return nullptr;
}

void registerTimeline(CorePlayer* player, Timeline* t) {
    if (player && player->displayList())
        player->displayList()->registerTimeline(t);
}

void forgetTimeline(CorePlayer* player, Timeline* t) {
    if (player && player->displayList())
        player->displayList()->forgetTimeline(t);
}

}  // namespace tuvo
