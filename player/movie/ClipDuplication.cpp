#include "player/movie/ClipDuplication.h"

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/GraphicsRecorder.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/movie/ClipActionList.h"
#include "player/movie/PlayerLevels.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// A private copy of a private definition (each instance owns its own).
CharacterDef* privateCopyOf(const CharacterDef* def) {
    CharacterDef* copy = CharacterDef::create();
    std::memcpy(static_cast<void*>(copy), def, sizeof(CharacterDef));
    copy->next = nullptr;
    copy->exportName = nullptr;
    copy->flags |= CharacterDef::kPrivateCopy;
    // The tables a definition owns stay with the original.
    if (copy->kind == kCharFont) {
        copy->payload.font.glyphBounds = nullptr;
        copy->payload.font.kerning = nullptr;
        copy->payload.font.alignZones = nullptr;
        copy->payload.font.engineFace = nullptr;  // opened again by the copy when it draws
    } else if (copy->kind == kCharVideo) {
        copy->payload.video.frameData = nullptr;
        copy->payload.video.frameLengths = nullptr;
        copy->payload.video.frameCount = 0;
    }
    return copy;
}

bool hasColorTransform(const DisplayNode* n) { return n->hasOwnExtras() && n->colorTransform().flags != 0; }

int32_t versionOf(const Timeline* t) {
    SwfMovie* movie = t ? static_cast<SwfMovie*>(t->root) : nullptr;
    return movie ? movie->swfVersion() : 0;
}

// The clip actions of one clip's timeline given to another's.
void copyClipActions(CorePlayer* player, const DisplayNode* from, DisplayNode* to) {
    Timeline* source = from->timeline;
    Timeline* target = to ? static_cast<Timeline*>(to->timeline) : nullptr;
    if (!source || source->node != from || !source->clipActions || !target || target->node != to)
        return;
    if (!target->clipActions)
        target->clipActions = ClipActionList::make(player->collector(), target);
    static_cast<ClipActionList*>(target->clipActions)->copyFrom(*static_cast<ClipActionList*>(source->clipActions));
}

// Places a record made by script, its private definition freed when
// nothing was placed.
DisplayNode* placeMade(CorePlayer* player, DisplayNode* parent, PlaceInfo& info) {
    DisplayNode* placed = placeObject(player, parent, info);
    if (!placed && info.def && (info.def->flags & CharacterDef::kPrivateCopy))
        CharacterDef::destroy(info.def);
    return placed;
}

}  // namespace

DisplayNode* duplicateClip(CorePlayer* player, Timeline* parentTimeline, DisplayNode* source, DuplicateName naming,
                           const std::string& name, int32_t depth) {
    DisplayNode* parent = parentTimeline ? static_cast<DisplayNode*>(parentTimeline->node) : nullptr;
    if (!player || !parent || !source || !source->def)
        return nullptr;
    PlaceInfo info;
    info.def = (source->def->flags & CharacterDef::kPrivateCopy) ? privateCopyOf(source->def) : source->def;
    info.matrix = source->matrix;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix | PlaceInfo::kCreatedByScriptPlace;
    if (hasColorTransform(source)) {
        info.colorTransform = source->colorTransform();
        info.flags |= PlaceInfo::kHasColorTransform;
    }
    if (naming == DuplicateName::Given) {
        info.flags |= PlaceInfo::kHasName;
        info.hasName = true;
        info.name = name;
    }
    if (source->clipDepth()) {
        info.clipDepth = source->clipDepth();
        info.flags |= PlaceInfo::kHasClipDepth;
    }
    info.depth = depth;
    info.placingTimeline = parentTimeline;
    int32_t version = versionOf(parentTimeline);
    info.swfVersion = version;
    Timeline* sourceTimeline = source->timeline;
    if (info.def->kind == kCharEmptyClip && sourceTimeline && sourceTimeline->node == source) {
        // A run-time empty clip plays its source's data as a new instance.
        info.def->data = sourceTimeline->reader.data() + sourceTimeline->firstTagPosition;
        info.def->dataLength = sourceTimeline->dataEnd - sourceTimeline->firstTagPosition;
        info.flags |= PlaceInfo::kNewMovieInstance;
    }
    removeObjectAtDepth(player, parent, depth, nullptr);
    DisplayNode* placed = placeMade(player, parent, info);
    if (!placed)
        return nullptr;
    copyClipActions(player, source, placed);
    // What script gave the source goes with it while the source's script
    // object is alive.
    if (sourceTimeline && sourceTimeline->node == source && sourceTimeline->scriptObject.get()) {
        if (GraphicsRecorder* drawing = source->graphics())
            placed->setGraphics(drawing->clone(placed));
        if (!source->scale9Grid().isEmpty())
            placed->setScale9Grid(source->scale9Grid());
        if (version > 8) {
            placed->setBlendMode(source->blendMode());
            placed->cacheAsBitmap = source->cacheAsBitmap;
            if (FilterList* filters = source->extras().filters) {
                DisplayNodeExtras& extras = placed->ensureOwnExtras();
                delete extras.filters;
                extras.filters = new FilterList(*filters);
                extras.appearanceFlags |= DisplayNodeExtras::kFilters;
            }
        }
        placed->markDirty(DisplayNode::kDirty);
    }
    return placed;
}

namespace {

// Puts a node of `def` (a private definition) in the place of `target`:
// its depth, matrix, ratio, name, colour transform and clip depth, and for
// content of SWF 9 and later its cache setting and filters; the target is
// removed first. The target's clip actions come back in *kept (null when
// it had none), for the timeline that will drive the new node. A loaded
// movie also keeps the target's clip depth (a mask stays a mask); an empty
// replacement does not.
enum class KeepClipDepth : uint8_t { No, Yes };
DisplayNode* placeInsteadOf(CorePlayer* player, Timeline* parentTimeline, DisplayNode* target, CharacterDef* def,
                            KeepClipDepth keepDepth, ClipActionList** kept) {
    DisplayNode* parent = static_cast<DisplayNode*>(parentTimeline->node);
    Timeline* targetTimeline = target->timeline && target->timeline->node == target ? static_cast<Timeline*>(target->timeline)
                                                                                      : nullptr;
    if (target->def) {
        def->bounds = target->def->bounds;
        def->edgeBounds = target->def->edgeBounds;
    }
    PlaceInfo info;
    info.def = def;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
    info.depth = target->depth;
    info.matrix = target->matrix;
    info.ratio = target->ratio();
    info.scriptPlaced = (target->flags & DisplayNode::kScriptControlled) ? 1 : 0;
    if (target->flags & DisplayNode::kNamed) {
        info.flags |= PlaceInfo::kHasName;
        info.hasName = true;
        info.name = target->name;
    }
    int32_t version = versionOf(parentTimeline);
    info.swfVersion = version;
    FilterList filters;
    if (version > 8) {
        if (target->cacheAsBitmap) {
            info.flags |= PlaceInfo::kHasCacheAsBitmap;
            info.cacheAsBitmap = 1;
        }
        if (FilterList* own = target->extras().filters; own && !own->empty()) {
            filters = *own;
            info.flags |= PlaceInfo::kHasFilterList;
            info.filterList = &filters;
        }
    }
    if (hasColorTransform(target)) {
        info.colorTransform = target->colorTransform();
        info.flags |= PlaceInfo::kHasColorTransform;
    }
    if (keepDepth == KeepClipDepth::Yes && target->clipDepth()) {
        info.clipDepth = target->clipDepth();
        info.flags |= PlaceInfo::kHasClipDepth;
    }
    if (target->flags & DisplayNode::kAddedByScript)
        info.flags |= PlaceInfo::kCreatedByScriptPlace;
    info.placingTimeline = parentTimeline;
    // The clip actions are copied before the target goes.
    ClipActionList* actions = targetTimeline ? static_cast<ClipActionList*>(targetTimeline->clipActions) : nullptr;
    *kept = nullptr;
    if (actions) {
        *kept = ClipActionList::make(player->collector(), nullptr);
        (*kept)->copyFrom(*actions);
    }
    removeObjectAtDepth(player, parent, target->depth, nullptr);
    return placeMade(player, parent, info);
}

// The clip actions a replaced clip kept, given to the timeline that drives
// its replacement.
void keepClipActions(ClipActionList* kept, DisplayNode* placed) {
    Timeline* placedTimeline = placed ? static_cast<Timeline*>(placed->timeline) : nullptr;
    if (kept && placedTimeline && placedTimeline->node == placed) {
        kept->setOwner(placedTimeline);
        placedTimeline->clipActions = kept;
    }
}

}  // namespace

DisplayNode* replaceClipWithEmpty(CorePlayer* player, Timeline* parentTimeline, DisplayNode* target, ReplaceMode mode,
                                  PassTarget pass) {
    DisplayNode* parent = parentTimeline ? static_cast<DisplayNode*>(parentTimeline->node) : nullptr;
    if (!player || !parent || !target)
        return nullptr;
    if (mode == ReplaceMode::Remove) {
        Timeline* targetTimeline = target->timeline && target->timeline->node == target
                                       ? static_cast<Timeline*>(target->timeline)
                                       : nullptr;
        removeObjectAtDepth(player, parent, target->depth, pass == PassTarget::Yes ? targetTimeline : nullptr);
        return nullptr;
    }
    // An empty clip over the parent's data: no frames of its own.
    CharacterDef* empty = CharacterDef::create();
    empty->init(parentTimeline->root, kIdReplacementClip, kCharSprite, 0);
    empty->flags |= CharacterDef::kPrivateCopy;
    empty->data = parentTimeline->reader.data() + parentTimeline->firstTagPosition;
    empty->dataLength = 0;
    ClipActionList* kept = nullptr;
    DisplayNode* placed = placeInsteadOf(player, parentTimeline, target, empty, KeepClipDepth::No, &kept);
    keepClipActions(kept, placed);
    return placed;
}

void removeClip(CorePlayer* player, DisplayNode* clip) {
    if (!player || !clip || !clip->parent || player->isClosing())
        return;
    DisplayList* list = player->displayList();
    if (list && clip->parent == list->root) {
        unloadLevel(player, clip->depth);
        return;
    }
    auto* parentTimeline = static_cast<Timeline*>(clip->parent->timeline);
    if (parentTimeline && parentTimeline->node == clip->parent)
        replaceClipWithEmpty(player, parentTimeline, clip, ReplaceMode::Remove, PassTarget::No);
}

SwfMovie* loadIntoClip(CorePlayer* player, DisplayNode* clip) {
    if (!player || !clip || !clip->parent || player->isClosing())
        return nullptr;
    DisplayList* list = player->displayList();
    // A level's root: the load goes to the level of its depth.
    if (list && clip->parent == list->root)
        return levelMovie(player, clip->depth, LevelContent::Replace, LevelLimit::ScriptLevels);
    auto* parentTimeline = static_cast<Timeline*>(clip->parent->timeline);
    if (!parentTimeline || parentTimeline->node != clip->parent)
        return nullptr;
    auto* movie = new (player->collector(), AllocWithPointers) SwfMovie(player);
    movie->setDisplayList(list);
    // The node the movie's root timeline drives: an empty clip of the
    // movie's own (marked as a loaded movie's root) that the first frame
    // fills.
    CharacterDef* root = CharacterDef::create();
    root->init(movie, kIdReplacementClip, kCharEmptyClip, 0);
    root->flags |= CharacterDef::kPrivateCopy;
    root->dataLength = 0;
    ClipActionList* kept = nullptr;
    DisplayNode* placed = placeInsteadOf(player, parentTimeline, clip, root, KeepClipDepth::Yes, &kept);
    if (!placed)
        return nullptr;
    placed->setTimeline(movie);
    movie->setDisplayNode(placed);
    movie->flags |= Timeline::kOwnsRootNode;
    keepClipActions(kept, placed);
    return movie;
}

}  // namespace tuvo
