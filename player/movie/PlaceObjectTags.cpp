// The control tags that change a timeline's children: PlaceObject 1 to 4,
// RemoveObject 1 and 2, SetTabIndex and the direct bitmap placement. Each
// reads its record into a PlaceInfo and hands it to placement.

#include <cstring>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/display/SwfFilterList.h"
#include "player/image/BitmapDataCore.h"
#include "player/movie/ClipActionList.h"
#include "player/movie/TimelineQueues.h"
#include "player/movie/TimelineTags.h"
#include "player/movie/swf/SwfTags.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/CharacterPixels.h"
#include "player/moviemodel/SwfMovie.h"
#include "vm/builtins/Amf3Reader.h"
#include "vm/builtins/ByteSpanReader.h"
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

void placeObject1(Timeline& t) {
    SwfMovie* movie = t.root;
    PlaceInfo info;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    info.depth = static_cast<int32_t>(t.reader.readU16());
    info.def = movie ? movie->findCharacter(id) : nullptr;
    if (!info.def)
        return;
    t.reader.readMatrixInTag(info.matrix);
    if (t.reader.error) {
        t.failContent();
        return;
    }
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kHasMatrix;
    if (t.reader.position < t.reader.end) {
        t.reader.readColorTransformInTag(info.colorTransform, Alpha::Without);
        info.flags |= PlaceInfo::kHasColorTransform;
    }
    info.placingTimeline = &t;
    info.swfVersion = movie->swfVersion();
    DisplayNode* placed = tuvo::placeObject(t.player, t.node, info);
    queueScriptObject(t, placed);
    clipPlaced(t, placed, info);
}

void queueScriptObject(Timeline& t, DisplayNode* placed) {
    SwfMovie* movie = t.root;
    if (!placed || !movie || !movie->isActionScript3)
        return;
    if (PlayerVMCore* core = t.player->vmCore())
        enqueueForConstruction(core, placed);
}

namespace {

// The object of a placement's AMF3 bytes (PlaceObject4), read in the top
// level of the movie's realm; it becomes the display object's metaData when
// the object is made. Null when the value is no object or the bytes are bad
// (that error is reported as an uncaught one).
ScriptObject* placementDataObject(PlayerVMCore* core, SwfMovie* movie, const uint8_t* bytes, int32_t length) {
    SecurityContext* context = movie->securityContext();
    PlayerTopScope* tl = context ? core->toplevelForContext(context, movie) : nullptr;
    if (!tl || !bytes || length <= 0)
        return nullptr;
    ScriptObject* result = nullptr;
    core->runScriptStep([&] {
        ByteSpanReader reader(tl, bytes, size_t(length));
        result = asObject(readObjectValue(tl, reader));
    });
    return result;
}

}  // namespace

void placeObjectRecord(Timeline& t, int version) {
    SwfMovie* movie = t.root;
    if (!movie)
        return;
    PlaceInfo info;
    info.flags = t.reader.readU8();
    if (version >= 3)
        info.flags |= t.reader.readU8() << 8;
    info.depth = static_cast<int32_t>(t.reader.readU16());
    bool hasCharacter = info.flags & PlaceInfo::kHasCharacter;
    bool hasImage = info.flags & PlaceInfo::kHasImage;
    // The class name comes first whenever it is announced (or an image with
    // a character), then the id whenever a character is.
    const char* className = nullptr;
    if ((info.flags & PlaceInfo::kHasClassName) || (hasImage && hasCharacter && version >= 3))
        className = t.reader.readString();
    if (hasCharacter) {
        uint16_t id = static_cast<uint16_t>(t.reader.readU16());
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
        t.reader.readMatrixInTag(info.matrix);
    if (info.flags & PlaceInfo::kHasColorTransform)
        t.reader.readColorTransformInTag(info.colorTransform, Alpha::With);
    if (info.flags & PlaceInfo::kHasRatio)
        info.ratio = static_cast<uint16_t>(t.reader.readU16());
    if (info.flags & PlaceInfo::kHasName) {
        if (const char* name = t.reader.readString()) {
            info.name = name;
            info.hasName = true;
        }
    }
    if (info.flags & PlaceInfo::kHasClipDepth)
        info.clipDepth = static_cast<uint16_t>(t.reader.readU16());
    FilterList filters;
    if (info.flags & PlaceInfo::kHasFilterList) {
        readFromSwf(t.reader, &filters);
        info.filterList = &filters;
    }
    if (info.flags & PlaceInfo::kHasBlendMode)
        info.blendMode = static_cast<uint8_t>(t.reader.readU8());
    if (info.flags & PlaceInfo::kHasCacheAsBitmap)
        info.cacheAsBitmap = static_cast<uint8_t>(t.reader.readU8());
    if (info.flags & PlaceInfo::kHasVisible)
        info.visible = static_cast<uint8_t>(t.reader.readU8());
    if (info.flags & PlaceInfo::kOpaqueBackground) {
        if (t.reader.end - t.reader.position < 4) {
            t.reader.error = 1;
            if (info.def && (info.def->flags & CharacterDef::kPrivateCopy))
                destroyBitmapWrapper(info.def);
            return;
        }
        info.backgroundColor = t.reader.readColor(Alpha::With);
    }
    if ((info.flags & PlaceInfo::kHasClipActions) && !movie->contextIsActionScript3()) {
        if (t.reader.position > t.reader.end) {
            t.reader.error = 1;
            return;
        }
        info.clipActions = t.reader.data() + t.reader.position;
        info.clipActionsLength = t.reader.end - t.reader.position;
        info.clipActionsFilePosition = t.reader.position + t.fileOffset;
    }
    info.swfVersion = movie->swfVersion();
    // The AMF3 value of the placement, read before the placement (a bad one
    // is reported and the placement goes on without it).
    ScriptObject* auxObject = nullptr;
    if (version == 4 && !t.reader.error && t.reader.position < t.reader.end && movie->isActionScript3) {
        info.auxData = t.reader.data() + t.reader.position;
        info.auxLength = t.reader.end - t.reader.position;
        t.reader.position = t.reader.end;
        if (PlayerVMCore* core = t.player->vmCore())
            auxObject = placementDataObject(core, movie, info.auxData, info.auxLength);
    }
    info.placingTimeline = &t;
    DisplayNode* placedNode = nullptr;
    if (info.flags & PlaceInfo::kMove)
        placedNode = moveObject(t.player, t.node, info);
    else if (info.def) {
        placedNode = tuvo::placeObject(t.player, t.node, info);
        if (placedNode && auxObject) {
            DisplayNodeExtras& extras = placedNode->ensureOwnExtras();
            extras.auxObject.set(&extras, auxObject);
        }
        queueScriptObject(t, placedNode);
    }
    bool placed = placedNode != nullptr;
    if (placedNode && (info.flags & PlaceInfo::kMove)) {
        if (info.clipActions)
            attachClipActions(t, placedNode, info);
    } else {
        clipPlaced(t, placedNode, info);
    }
    // A bitmap wrapper belongs to the node it was made for.
    if (!placed && info.def && (info.def->flags & CharacterDef::kPrivateCopy))
        destroyBitmapWrapper(info.def);
}

void attachClipActions(Timeline& t, DisplayNode* placed, const PlaceInfo& info) {
    // Only a clip with a timeline of its own runs clip actions; a move adds
    // its block in front of those of earlier placements.
    Timeline* clip = placed->timeline;
    if (!clip)
        return;
    if (!clip->clipActions)
        clip->clipActions = ClipActionList::make(t.player->collector(), clip);
    static_cast<ClipActionList*>(clip->clipActions)
        ->add(info.clipActions, info.clipActionsLength, info.clipActionsFilePosition, info.swfVersion, nullptr);
}

void removeObject(Timeline& t) {
    if (t.reader.tagCode == kTagRemoveObject)
        t.reader.skipBytes(2);
    int32_t depth = static_cast<int32_t>(t.reader.readU16());
    removeObjectAtDepth(t.player, t.node, t.reader.error ? 0 : depth, nullptr);
}

void setTabIndex(Timeline& t) {
    int32_t depth = static_cast<int32_t>(t.reader.readU16());
    int32_t index = static_cast<int32_t>(t.reader.readU16());
    DisplayNode* n = t.node;
    DisplayNode* child = n && !t.reader.error ? n->childAtDepth(depth) : nullptr;
    if (child)
        child->setTabIndex(index);
}

void placeBitmap(Timeline& t) {
    SwfMovie* movie = t.root;
    uint16_t id = static_cast<uint16_t>(t.reader.readU16());
    CharacterDef* bitmap = movie && !t.reader.error ? movie->findCharacter(id) : nullptr;
    if (!bitmap || bitmap->kind != kCharBitmap)
        return;
    PlaceInfo info;
    info.depth = static_cast<int32_t>(t.reader.readU16());
    SRECT rect;
    t.reader.readRect(rect);
    info.def = bitmapWrapper(bitmap);
    info.def->bounds = rect;
    info.def->edgeBounds = rect;
    info.flags = PlaceInfo::kHasCharacter;
    info.placingTimeline = &t;
    info.swfVersion = movie->swfVersion();
    DisplayNode* placed = tuvo::placeObject(t.player, t.node, info);
    if (!placed)
        destroyBitmapWrapper(info.def);
    queueScriptObject(t, placed);
}

}  // namespace tuvo
