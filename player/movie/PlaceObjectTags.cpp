// The control tags that change a timeline's children: PlaceObject 1 to 4,
// RemoveObject 1 and 2, SetTabIndex and the direct bitmap placement. Each
// reads its record into a PlaceInfo and hands it to placement.

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/display/SwfFilterList.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/ClipActionList.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

namespace {

CharacterDef* bitmapWrapper(CharacterDef* bitmap) {
    // A private definition for this instance over a copy of the bitmap's
    // pixels: the instance's Bitmap object shows and changes that copy.
    // Pixels that cannot be decoded give an empty bitmap.
    BitmapDataCore* core = coreFromLibraryBitmap(bitmap);
    CharacterDef* wrapper = makeBitmapWrapper(bitmap->owner, new BitmapDataRef(core, nullptr));
    if (core)
        core->release();
    return wrapper;
}

}  // namespace

void Timeline::placeObject1() {
    SwfMovie* movie = root;
    PlaceInfo info;
    uint16_t id = static_cast<uint16_t>(reader.readU16());
    info.depth = static_cast<int32_t>(reader.readU16());
    info.def = movie ? movie->findCharacter(id) : nullptr;
    if (!info.def)
        return;
    reader.readMatrixInTag(info.matrix);
    if (reader.error) {
        failContent();
        return;
    }
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
    if (reader.position < reader.end) {
        reader.readColorTransformInTag(info.colorTransform, Alpha::Without);
        info.flags |= PlaceInfo::kHasColorTransform;
    }
    info.placingTimeline = this;
    info.swfVersion = movie->swfVersion();
    DisplayNode* placed = tuvo::placeObject(player, node, info);
    queueScriptObject(placed);
    clipPlaced(placed, info);
}

void Timeline::queueScriptObject(DisplayNode* placed) {
    SwfMovie* movie = root;
    if (!placed || !movie || !movie->isActionScript3)
        return;
    if (PlayerVMCore* core = player->vmCore())
        core->enqueueForConstruction(placed);
}

void Timeline::placeObject(int version) {
    SwfMovie* movie = root;
    if (!movie)
        return;
    PlaceInfo info;
    info.flags = reader.readU8();
    if (version >= 3)
        info.flags |= reader.readU8() << 8;
    info.depth = static_cast<int32_t>(reader.readU16());
    bool hasCharacter = info.flags & PlaceInfo::kHasCharacter;
    bool hasImage = info.flags & PlaceInfo::kHasImage;
    // The class name comes first whenever it is announced (or an image with
    // a character), then the id whenever a character is.
    const char* className = nullptr;
    if ((info.flags & PlaceInfo::kHasClassName) || (hasImage && hasCharacter && version >= 3))
        className = reader.readString();
    if (hasCharacter) {
        uint16_t id = static_cast<uint16_t>(reader.readU16());
        info.def = movie->findCharacter(id);
        if (!info.def)
            return;
    }
    if (className && !hasCharacter) {
        // A class without a character id (ActionScript 3 movies): the
        // character bound to the class by SymbolClass; nothing without one.
        if (!movie->isActionScript3 || !(info.def = movie->characterForClass(className)))
            return;
    }
    if (hasImage && info.def) {
        if (info.def->kind != kCharBitmap)
            return;
        info.def = bitmapWrapper(info.def);
    }
    if (info.flags & PlaceInfo::kHasMatrix)
        reader.readMatrixInTag(info.matrix);
    if (info.flags & PlaceInfo::kHasColorTransform)
        reader.readColorTransformInTag(info.colorTransform, Alpha::With);
    if (info.flags & PlaceInfo::kHasRatio)
        info.ratio = static_cast<uint16_t>(reader.readU16());
    if (info.flags & PlaceInfo::kHasName) {
        if (const char* name = reader.readString()) {
            info.name = name;
            info.hasName = true;
        }
    }
    if (info.flags & PlaceInfo::kHasClipDepth)
        info.clipDepth = static_cast<uint16_t>(reader.readU16());
    FilterList filters;
    if (info.flags & PlaceInfo::kHasFilterList) {
        readFromSwf(reader, &filters);
        info.filterList = &filters;
    }
    if (info.flags & PlaceInfo::kHasBlendMode)
        info.blendMode = static_cast<uint8_t>(reader.readU8());
    if (info.flags & PlaceInfo::kHasCacheAsBitmap)
        info.cacheAsBitmap = static_cast<uint8_t>(reader.readU8());
    if (info.flags & PlaceInfo::kHasVisible)
        info.visible = static_cast<uint8_t>(reader.readU8());
    if (info.flags & PlaceInfo::kOpaqueBackground) {
        if (reader.end - reader.position < 4) {
            reader.error = 1;
            if (info.def && (info.def->flags & CharacterDef::kPrivateCopy))
                destroyBitmapWrapper(info.def);
            return;
        }
        info.backgroundColor = reader.readColor(Alpha::With);
    }
    if ((info.flags & PlaceInfo::kHasClipActions) && !movie->contextIsActionScript3()) {
        if (reader.position > reader.end) {
            reader.error = 1;
            return;
        }
        info.clipActions = reader.data() + reader.position;
        info.clipActionsLength = reader.end - reader.position;
        info.clipActionsFilePosition = reader.position + fileOffset;
    }
    info.swfVersion = movie->swfVersion();
    // The AMF3 value of the placement, read before the placement (a bad one
    // is reported and the placement goes on without it).
    ScriptObject* auxObject = nullptr;
    if (version == 4 && !reader.error && reader.position < reader.end && movie->isActionScript3) {
        info.auxData = reader.data() + reader.position;
        info.auxLength = reader.end - reader.position;
        reader.position = reader.end;
        if (PlayerVMCore* core = player->vmCore())
            auxObject = core->readPlaceObjectData(movie, info.auxData, info.auxLength);
    }
    info.placingTimeline = this;
    DisplayNode* placedNode = nullptr;
    if (info.flags & PlaceInfo::kMove)
        placedNode = moveObject(player, node, info);
    else if (info.def) {
        placedNode = tuvo::placeObject(player, node, info);
        if (placedNode && auxObject) {
            DisplayNodeExtras& extras = placedNode->ensureOwnExtras();
            extras.auxObject.set(&extras, auxObject);
        }
        queueScriptObject(placedNode);
    }
    bool placed = placedNode != nullptr;
    if (placedNode && (info.flags & PlaceInfo::kMove)) {
        if (info.clipActions)
            attachClipActions(placedNode, info);
    } else {
        clipPlaced(placedNode, info);
    }
    // A bitmap wrapper belongs to the node it was made for.
    if (!placed && info.def && (info.def->flags & CharacterDef::kPrivateCopy))
        destroyBitmapWrapper(info.def);
}

void Timeline::attachClipActions(DisplayNode* placed, const PlaceInfo& info) {
    // Only a clip with a timeline of its own runs clip actions; a move adds
    // its block in front of those of earlier placements.
    Timeline* clip = placed->timeline;
    if (!clip)
        return;
    if (!clip->clipActions)
        clip->clipActions = ClipActionList::make(player->collector(), clip);
    static_cast<ClipActionList*>(clip->clipActions)
        ->add(info.clipActions, info.clipActionsLength, info.clipActionsFilePosition, info.swfVersion, nullptr);
}

void Timeline::removeObject() {
    if (reader.tagCode == kTagRemoveObject)
        reader.skipBytes(2);
    int32_t depth = static_cast<int32_t>(reader.readU16());
    removeObjectAtDepth(player, node, reader.error ? 0 : depth, nullptr);
}

void Timeline::setTabIndex() {
    int32_t depth = static_cast<int32_t>(reader.readU16());
    int32_t index = static_cast<int32_t>(reader.readU16());
    DisplayNode* n = node;
    DisplayNode* child = n && !reader.error ? n->childAtDepth(depth) : nullptr;
    if (child)
        child->setTabIndex(index);
}

void Timeline::placeBitmap() {
    SwfMovie* movie = root;
    uint16_t id = static_cast<uint16_t>(reader.readU16());
    CharacterDef* bitmap = movie && !reader.error ? movie->findCharacter(id) : nullptr;
    if (!bitmap || bitmap->kind != kCharBitmap)
        return;
    PlaceInfo info;
    info.depth = static_cast<int32_t>(reader.readU16());
    SRECT rect;
    reader.readRect(rect);
    info.def = bitmapWrapper(bitmap);
    info.def->bounds = rect;
    info.def->edgeBounds = rect;
    info.flags = PlaceInfo::kHasCharacter;
    info.placingTimeline = this;
    info.swfVersion = movie->swfVersion();
    DisplayNode* placed = tuvo::placeObject(player, node, info);
    if (!placed)
        destroyBitmapWrapper(info.def);
    queueScriptObject(placed);
}

}  // namespace tuvo
