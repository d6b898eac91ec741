// The legacy movie clip natives (native class 900) over the clip's display
// node and timeline: attaching, timeline control, depths, duplicating and
// removing, coordinate conversion, bounds and hit tests, byte counts, the
// audio source, dragging, attached bitmaps, the mask, the tab index, the clip's transform object and copying another's,
// and the bitmap-related display properties (bitmap caching, opaque
// background, scroll rectangle, filters, blend mode). Script depths are
// node depths minus 16384; points and rectangles are pixels, the node
// keeps twips.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "player/api/display/NodeGeometry.h"
#include "player/api/display/Raz1MovieClipNatives.h"
#include "player/api/media/CoreMicrophone.h"
#include "player/api/media/MicrophoneList.h"
#include "player/api/media/StreamSoundLoopBack.h"
#include "player/api/net/LegacyNetStream.h"
#include "player/base/CStringHelpers.h"
#include "player/base/FilterRecord.h"
#include "player/base/NumericHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/core/StageAccess.h"
#include "player/display/BitmapNode.h"
#include "player/display/DisplayNode.h"
#include "player/display/DisplayNodeExtras.h"
#include "player/display/LegacyDisplayProperties.h"
#include "player/display/PlaceInfo.h"
#include "player/display/Placement.h"
#include "player/legacy/Raz1Extension.h"
#include "player/legacy/Raz1Filters.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Natives.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/WideString.h"
#include "player/movie/ClipByteCounts.h"
#include "player/movie/ClipDuplication.h"
#include "player/movie/ClipTargetPaths.h"
#include "player/movie/FrameNavigation.h"
#include "player/movie/StreamSound.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/moviemodel/Timeline.h"

namespace tuvo {

// Named, not anonymous: the unity build puts this file beside the script
// display natives, whose helpers have the same names.
namespace Raz1MovieClipNatives {

enum LegacyClipMethod : uintptr_t {
    kAttachMovie = 0,
    kSwapDepths = 1,
    kLocalToGlobal = 2,
    kGlobalToLocal = 3,
    kHitTest = 4,
    kGetBounds = 5,
    kGetBytesTotal = 6,
    kGetBytesLoaded = 7,
    kAttachAudio = 8,
    kGetDepth = 10,
    kSetMask = 11,
    kPlay = 12,
    kStop = 13,
    kNextFrame = 14,
    kPrevFrame = 15,
    kGotoAndPlay = 16,
    kGotoAndStop = 17,
    kDuplicate = 18,
    kRemove = 19,
    kStartDrag = 20,
    kStopDrag = 21,
    kNextHighestDepth = 22,
    kInstanceAtDepth = 23,
    kSwfVersion = 24,
    kAttachBitmap = 25,
    kGetRect = 26,
    kGetTabIndex = 200,
    kSetTabIndex = 201,
    kGetRootLock = 300,
    kSetRootLock = 301,
    kGetCacheAsBitmap = 401,
    kSetCacheAsBitmap = 402,
    kGetOpaqueBackground = 403,
    kSetOpaqueBackground = 404,
    kGetScrollRect = 405,
    kSetScrollRect = 406,
    kGetFilters = 417,
    kSetFilters = 418,
    kGetTransform = 419,
    kSetTransform = 420,
    kGetBlendMode = 500,
    kSetBlendMode = 501,
    kSetLegacySwitch = 503,
};

constexpr int32_t kScriptDepthBase = 16384;
// The highest node depth a clip may be placed at or read from.
constexpr int32_t kMaxNodeDepth = 2130706428;
// A depth argument above this one places nothing.
constexpr int32_t kMaxScriptDepth = 2130690044;
// Script-placed clips that may be removed end below these node depths:
// before SWF 9 and from it.
constexpr int32_t kRemovableEndBefore9 = 0x104000;
constexpr int32_t kRemovableEnd = 0x7efffff0;

// The timeline that drives the node (a clip's own), or null.
Timeline* timelineOf(DisplayNode* node) {
    Timeline* t = node ? static_cast<Timeline*>(node->timeline) : nullptr;
    return t && t->node == node ? t : nullptr;
}

// Results that name clips are given to SWF 6 content and later only.
bool answersClips(CorePlayer* player) { return player->runningSwfVersion() >= 6; }

bool numberMember(CorePlayer* player, Raz1Object* o, const char* name, double* out) {
    Raz1Value v;
    if (!player->raz1()->getMemberByName(o, name, &v, 0, nullptr) || !v.isNumber())
        return false;
    *out = v.numberValue();
    return true;
}

int32_t twipsOf(double pixels) {
    double t = pixels * 20;
    return std::isnan(t) ? 0 : saturatingToInt32(truncateToward0(t));
}

enum class PointConversion { FromStage, ToStage };

void convertPoint(Raz1NativeCall& call, DisplayNode* node, PointConversion toStageMode) {
    const bool toStage = toStageMode == PointConversion::ToStage;
    CorePlayer* player = call.player;
    if (call.argc != 1)
        return;
    Raz1Object* point = player->raz1()->toObject(call.args[0]);
    double x, y;
    if (!point || !numberMember(player, point, "x", &x) || !numberMember(player, point, "y", &y))
        return;
    SPOINT p{twipsOf(x), twipsOf(y)};
    SPOINT q = toStage ? localToGlobal(node, p) : globalToLocal(node, p);
    point->setMemberNumber("x", q.x / 20.0);
    point->setMemberNumber("y", q.y / 20.0);
}

DisplayNode* clipOfPath(CorePlayer* player, DisplayNode* base, Raz1Value v) {
    return Raz1Natives::displayNodeOfValue(player, base, v);
}

void hitTest(Raz1NativeCall& call, DisplayNode* node) {
    CorePlayer* player = call.player;
    call.result = Raz1Value::fromBool(false);
    if (call.argc >= 2) {
        double x = player->raz1()->toNumber(call.args[0]), y = player->raz1()->toNumber(call.args[1]);
        bool shape = call.argc >= 3 && player->raz1()->toBoolean(call.args[2]);
        // The point is given in the root clip's space.
        SPOINT p{twipsOf(x), twipsOf(y)};
        if (DisplayNode* root = findTarget(player, nullptr, "_level0"))
            p = localToGlobal(root, p);
        call.result = Raz1Value::fromBool(hitTestStagePoint(node, p, shape ? HitShape::Shapes : HitShape::Bounds));
        return;
    }
    if (call.argc == 1) {
        DisplayNode* other = clipOfPath(player, node, call.args[0]);
        call.result = Raz1Value::fromBool(other && boundsOverlap(globalBounds(node), globalBounds(other)));
    }
}

void bounds(Raz1NativeCall& call, DisplayNode* node, StrokeBounds strokes) {
    CorePlayer* player = call.player;
    DisplayNode* space = call.argc >= 1 ? clipOfPath(player, node, call.args[0]) : node;
    if (!space)
        return;
    SRECT r = boundsInSpaceOf(node, space, strokes);
    if (r.isEmpty())
        r = {0, 0, 0, 0};
    Raz1Object* o = player->raz1()->newObject();
    if (!o)
        return;
    o->setMemberNumber("xMin", r.xmin / 20.0);
    o->setMemberNumber("xMax", r.xmax / 20.0);
    o->setMemberNumber("yMin", r.ymin / 20.0);
    o->setMemberNumber("yMax", r.ymax / 20.0);
    call.result = Raz1Value::fromObject(o);
}

// A frame argument: a frame number (from 1), or a frame reference (a
// number or label, optionally after a target path); the timeline and frame
// index, or false.
bool resolveFrame(CorePlayer* player, DisplayNode* node, Raz1Value value, Timeline** timeline, int32_t* frame) {
    if (value.isNumber()) {
        *timeline = timelineOf(node);
        *frame = saturatingToInt32(truncateToward0(value.numberValue())) - 1;
        return *timeline != nullptr;
    }
    OwnedCString text(player->raz1()->toCStringStrict(value));
    DisplayNode* target = resolveFrameReference(player, text.get(), node, frame);
    *timeline = timelineOf(target);
    return *timeline != nullptr;
}

// What the clip does once at the frame.
enum class AfterGoto { Stop, Play };

void gotoFrame(Raz1NativeCall& call, DisplayNode* node, AfterGoto thenPlayMode) {
    const bool thenPlay = thenPlayMode == AfterGoto::Play;
    if (call.argc < 1)
        return;
    Timeline* t = nullptr;
    int32_t frame = -1;
    if (!resolveFrame(call.player, node, call.args[0], &t, &frame) || frame < 0)
        return;
    tuvo::gotoFrame(*t, frame);
    if (thenPlay)
        tuvo::play(*t, Timeline::PlayFromEnd::Restart);
}

void duplicate(Raz1NativeCall& call, DisplayNode* node) {
    CorePlayer* player = call.player;
    if (call.argc < 1 || !call.args[0].isString())
        return;
    int32_t depth = call.argc >= 2 ? player->raz1()->toInteger(call.args[1]) : 0;
    Timeline* t = timelineOf(node);
    Timeline* parent = node->parent ? timelineOf(node->parent) : nullptr;
    if (!t || !parent || (t->root && t->root->node == node) || depth > kMaxNodeDepth - kScriptDepthBase)
        return;
    OwnedCString name(call.args[0].string()->toUtf8Copy());
    DisplayNode* copy =
        duplicateClip(player, parent, node, DuplicateName::Given, name.get(), depth + kScriptDepthBase);
    if (copy && answersClips(player))
        call.result = clipValueOfNode(copy);
}

void remove(Raz1NativeCall& call, DisplayNode* node) {
    CorePlayer* player = call.player;
    int32_t end = player->runningSwfVersion() < 9 ? kRemovableEndBefore9 : kRemovableEnd;
    if (node->depth < kScriptDepthBase || node->depth >= end)
        return;
    removeClip(player, node);
}

void nextHighestDepth(Raz1NativeCall& call, DisplayNode* node) {
    int32_t highest = -1;
    for (DisplayNode* c = node->firstChild; c; c = c->nextSibling)
        if (c->depth <= kMaxNodeDepth)
            highest = std::max(highest, c->depth - kScriptDepthBase);
    call.result = call.player->raz1()->newNumber(highest + 1);
}

void instanceAtDepth(Raz1NativeCall& call, DisplayNode* node) {
    CorePlayer* player = call.player;
    if (call.argc < 1 || call.args[0].isUndefined())
        return;
    int32_t depth = player->raz1()->toInteger(call.args[0]);
    if (depth > kMaxScriptDepth)
        return;
    DisplayNode* child = node->childAtDepth(depth + kScriptDepthBase);
    Timeline* t = timelineOf(child);
    Raz1Object* o = t ? t->raz1Object() : nullptr;
    if (o && player->raz1()->raz1CanAccess(o))
        call.result = Raz1Value::fromClip(o->targetRef());
}

void swfVersion(Raz1NativeCall& call, DisplayNode* node) {
    Timeline* t = timelineOf(node);
    SwfMovie* movie = t ? static_cast<SwfMovie*>(t->root) : nullptr;
    int32_t version = movie && movie->contentKind == kContentMovie ? movie->swfVersion() : -1;
    call.result = call.player->raz1()->newNumber(version);
}

void setAppearanceFlag(DisplayNodeExtras& extras, uint8_t flag, bool on) {
    extras.appearanceFlags = on ? uint8_t(extras.appearanceFlags | flag) : uint8_t(extras.appearanceFlags & ~flag);
}

void setOpaqueBackground(Raz1NativeCall& call, DisplayNode* node) {
    bool set = call.argc >= 1 && call.args[0].isNumber();
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    if (set)
        extras.opaqueBackground = uint32_t(call.player->raz1()->toInteger(call.args[0])) & 0xFFFFFF;
    setAppearanceFlag(extras, DisplayNodeExtras::kOpaqueBackground, set);
    markChangedByScript(node);
}

void getScrollRect(Raz1NativeCall& call, DisplayNode* node) {
    if (!(node->extras().appearanceFlags & DisplayNodeExtras::kScrollRect))
        return;
    const int32_t* r = node->extras().scrollRect;
    call.result = Raz1Geometry::newRectangle(call.player, r[0] / 20, r[1] / 20, r[2] / 20, r[3] / 20);
}

void setScrollRect(Raz1NativeCall& call, DisplayNode* node) {
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    if (call.argc >= 1 && call.args[0].isObject()) {
        setAppearanceFlag(extras, DisplayNodeExtras::kScrollRect, true);
        SRECT r;
        if (!safeToRect(call.player, call.args[0], &r))
            return;  // the flag stays set, the rectangle is kept
        extras.scrollRect[0] = saturatingToInt32(double(r.xmin) * 20);
        extras.scrollRect[1] = saturatingToInt32(double(r.ymin) * 20);
        extras.scrollRect[2] = saturatingToInt32((double(r.xmax) - r.xmin) * 20);
        extras.scrollRect[3] = saturatingToInt32((double(r.ymax) - r.ymin) * 20);
    } else {
        setAppearanceFlag(extras, DisplayNodeExtras::kScrollRect, false);
    }
    markChangedByScript(node);
}

// With a number, the clip goes to that script depth of its parent,
// changing places with the child there; with a clip of the same parent (a
// path from the calling clip), the two change places.
void swapDepths(Raz1NativeCall& call, DisplayNode* node) {
    DisplayNode* parent = node->parent;
    if (call.argc < 1 || !parent)
        return;
    int64_t other;
    if (call.args[0].isNumber()) {
        other = int64_t(call.player->raz1()->toInteger(call.args[0])) + kScriptDepthBase;
    } else {
        DisplayNode* with = clipOfPath(call.player, nullptr, call.args[0]);
        if (!with || with->parent != parent)
            return;
        other = with->depth;
    }
    if (node->depth <= kMaxNodeDepth && other >= 0 && other <= kMaxNodeDepth)
        DisplayNode::swapDepths(parent, node->depth, parent, int32_t(other));
}

void setMask(Raz1NativeCall& call, DisplayNode* node) {
    if (call.argc < 1)
        return;
    if (call.args[0].isNullOrUndefined()) {
        node->assignMask(nullptr);
        node->markDirty(DisplayNode::kDirty);
        call.result = Raz1Value::fromBool(true);
        return;
    }
    DisplayNode* mask = clipOfPath(call.player, nullptr, call.args[0]);
    if (!mask) {
        call.result = Raz1Value::fromBool(false);
        return;
    }
    bool done = mask != node && node->assignMask(mask);
    if (done)
        node->markDirty(DisplayNode::kDirty);
    call.result = Raz1Value::fromBool(done);
}

enum class ByteCount { Loaded, Total };

void byteCount(Raz1NativeCall& call, DisplayNode* node, ByteCount totalMode) {
    const bool total = totalMode == ByteCount::Total;
    ClipByteCounts counts;
    if (clipByteCounts(node, &counts))
        call.result = call.player->raz1()->newNumber(double(total ? counts.total : counts.loaded));
}

// The clip's transform: a new object of the global class
// zarvel.geom.Transform, constructed for the clip; undefined without it.
void getTransform(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    Raz1Value self = call.thisValue;
    player->raz1()->pushValue(self);
    call.result = Raz1Geometry::constructGlobalClass(player, "zarvel.geom.Transform", 1, &self);
    player->raz1()->popValue();
}

// Takes another clip's matrix and colour transform, from its Transform
// object.
void setTransform(Raz1NativeCall& call, DisplayNode* node) {
    if (call.argc < 1 || !call.args[0].isObject())
        return;
    Raz1Object* transform = call.args[0].object();
    if (transform->kind() != kRaz1KindTransform || !transform->nativeData())
        return;
    Raz1Object* clip = reinterpret_cast<Raz1TargetRef*>(transform->nativeData())->resolve(TargetAccess::Check);
    DisplayNode* other = clip ? clip->displayObject() : nullptr;
    if (!other)
        return;
    node->setMatrixFromScript(other->matrix);
    node->setColorTransform(other->colorTransform());
    node->markDirty(DisplayNode::kDirty);
    Timeline* t = timelineOf(node);
    if (t && t->root && static_cast<SwfMovie*>(t->root)->swfVersion() >= 9)
        node->flags |= DisplayNode::kScriptControlled;
}

// Shows a bitmap (a BitmapData object, or a shown bitmap a clip reference
// or a path from the calling clip names) in a new child
// at a script depth, replacing what stands there: with the pixel snapping
// named by the third argument (any case; "auto" for other texts) and the
// smoothing of the fourth. The bitmap is shown, not copied: its changes
// show. Needs a calling clip, whose movie the new definition belongs to.
void attachBitmap(Raz1NativeCall& call, DisplayNode* node) {
    CorePlayer* player = call.player;
    call.result = Raz1Value::undefined();
    if (call.argc < 2)
        return;
    auto* calling = static_cast<const Timeline*>(call.callingClip);
    BitmapDataCore* bitmap =
        Raz1Natives::bitmapOfValue(player, calling ? static_cast<DisplayNode*>(calling->node) : nullptr, call.args[0]);
    if (!bitmap || !bitmap->isValid())
        return;
    int32_t depth = player->raz1()->toInteger(call.args[1]);
    if (depth < -kScriptDepthBase || depth > kMaxScriptDepth || !calling)
        return;
    auto* source = new BitmapDataRef(bitmap, nullptr);
    if (call.argc >= 3) {
        OwnedCString text(player->raz1()->toCString(call.args[2]));
        std::string mode = text.get();
        for (char& c : mode)
            c = c >= 'A' && c <= 'Z' ? char(c + 32) : c;
        source->state = mode == "never" ? kSnapNever : mode == "always" ? kSnapAlways : kSnapAuto;
    }
    if (call.argc >= 4)
        source->flag = player->raz1()->toBoolean(call.args[3]);
    PlaceInfo info;
    info.def = makeBitmapWrapper(calling->root, source);
    info.depth = depth + kScriptDepthBase;
    info.flags = PlaceInfo::kHasCharacter | PlaceInfo::kCreatedByScriptPlace;
    info.placingTimeline = timelineOf(node);
    info.swfVersion = calling->root ? calling->root->swfVersion() : player->runningSwfVersion();
    removeObjectAtDepth(player, node, info.depth, nullptr);
    DisplayNode* placed = placeObject(player, node, info);
    if (!placed) {
        destroyPrivateDefinition(info.def);
        return;
    }
    source->setUser(placed);
    placed->markDirty(DisplayNode::kDirty);
}

// Drags the clip with the pointer: with lock-centre its registration point
// sits on the pointer, else it keeps its offset; with a second argument
// (not undefined) it stays inside left, top, right, bottom (pixels of its
// parent's space, in any order).
void startDrag(Raz1NativeCall& call, DisplayNode* node) {
    CorePlayer* player = call.player;
    StageAccess* stage = player->mainStage();
    if (!stage)
        return;
    bool lockCentre = call.argc >= 1 && player->raz1()->toBoolean(call.args[0]);
    SRECT bounds = SRECT::empty();
    if (call.argc >= 2 && !call.args[1].isUndefined()) {
        int32_t side[4] = {};
        for (int32_t i = 0; i < 4 && i + 1 < call.argc; ++i)
            side[i] = player->raz1()->toInteger(call.args[i + 1]);
        auto twips = [](int32_t pixels) { return saturatingToInt32(double(pixels) * 20); };
        bounds = SRECT{twips(std::min(side[0], side[2])), twips(std::max(side[0], side[2])),
                       twips(std::min(side[1], side[3])), twips(std::max(side[1], side[3]))};
    }
    stage->startNodeDrag(node, lockCentre ? DragAnchor::Centre : DragAnchor::Offset, bounds);
}

// The clip's audio source: a legacy Microphone plays back through the
// clip (the microphone captures while it does), or a legacy NetStream's
// sound plays through it (with the clip's Sound transform), in place of
// what the clip played before. Another object changes nothing. Any other
// value detaches: the microphone or the stream goes, and the clip's player
// of fed audio (made when missing) gets an empty block, which flushes what
// it holds.
void attachAudio(Raz1NativeCall& call, DisplayNode* node) {
    Timeline* t = timelineOf(node);
    if (call.argc < 1 || !t)
        return;
    CoreMicrophone* microphone = findCoreMicrophone(call.player, call.args[0]);
    bool stream = !microphone && attachLegacyStreamSound(call.player, call.args[0], node);
    if (call.args[0].isObject() && !microphone && !stream)
        return;
    if (!stream)
        detachLegacyStreamSound(call.player, node);
    MicrophoneList& microphones = microphoneListOf(call.player);
    if (CoreMicrophone* before = microphones.find(microphones.loopBackSource(node)))
        before->removeLocalConsumer(node);
    microphones.setLoopBackSource(node, 0);
    if (stream)
        return;
    if (microphone) {
        microphones.setLoopBackSource(node, microphone->serial());
        microphone->addLocalConsumer(node, std::make_shared<StreamSoundLoopBack>(call.player));
        return;
    }
    feedStreamPlayer(*t, FedSoundBlock{nullptr, 0, 0, 0}, t->streamPlayerSource);
}

// The clip's root lock; changing it leaves nothing to recompute, the
// paths through the clip are walked when they are asked for.
void setRootLock(Raz1NativeCall& call, DisplayNode* node) {
    if (call.argc < 1)
        return;
    if (call.player->raz1()->toBoolean(call.args[0]))
        node->flags |= DisplayNode::kRootLock;
    else
        node->flags &= ~uint32_t(DisplayNode::kRootLock);
}

void setLegacySwitch(Raz1NativeCall& call, DisplayNode* node) {
    if (call.argc < 1)
        return;
    bool on = call.player->raz1()->toBoolean(call.args[0]);
    if (bool(node->extras().extraFlags & DisplayNodeExtras::kLegacySwitch) == on)
        return;
    DisplayNodeExtras& extras = node->ensureOwnExtras();
    extras.extraFlags = on ? extras.extraFlags | DisplayNodeExtras::kLegacySwitch
                           : extras.extraFlags & ~DisplayNodeExtras::kLegacySwitch;
}

// An argument that is a primitive (not undefined or null) becomes the
// value of its object; objects and clip references stay.
void argumentToObject(CorePlayer* player, Raz1Value* v) {
    if (v->isObject() || v->isClip() || v->isNullOrUndefined())
        return;
    if (Raz1Object* o = player->raz1()->toObject(*v))
        *v = Raz1Value::fromObject(o);
}

// A scroll rectangle argument: an object is replaced by a new array
// holding the numbers of its "x", "y", "width" and "height", as far as it
// has them, so that the conversions run once, here.
void rectangleArgument(CorePlayer* player, Raz1Value* v) {
    Raz1Object* o = player->raz1()->toObject(*v);
    if (!o)
        return;
    Raz1Object* copy = player->raz1()->newArray();
    if (!copy)
        return;
    *v = Raz1Value::fromObject(copy);
    for (const char* name : {"x", "y", "width", "height"}) {
        Raz1Value member;
        if (player->raz1()->getMemberByName(o, name, &member, 0, nullptr))
            copy->setMemberNumber(name, player->raz1()->toNumber(member));
    }
}

// The arguments in the forms the methods read them: objects become their
// strings or numbers (their conversions may run script), a bitmap's path
// its clip reference from the calling clip.
void convertArguments(Raz1NativeCall& call, DisplayNode* callingNode) {
    CorePlayer* player = call.player;
    Raz1Value* a = call.args;
    int32_t argc = call.argc;
    auto toText = [&](int32_t i) {
        if (i < argc)
            player->raz1()->objectToStringValue(&a[i]);
    };
    auto toNumber = [&](int32_t i) {
        if (i < argc)
            player->raz1()->objectToNumberValue(&a[i]);
    };
    switch (call.methodNumber) {
    case kAttachMovie:
        if (argc < 3)
            return;
        toText(0);
        if (a[1].isObject())
            a[1] = player->raz1()->toStringValue(a[1]);
        toNumber(2);
        if (argc >= 4)
            argumentToObject(player, &a[3]);
        return;
    case kSwapDepths:
    case kGetBounds:
    case kSetMask:
    case kGotoAndPlay:
    case kGotoAndStop:
    case kGetRect: toText(0); return;
    case kLocalToGlobal:
    case kGlobalToLocal:
        if (argc >= 1)
            argumentToObject(player, &a[0]);
        return;
    case kHitTest:
        if (argc >= 2) {
            toNumber(0);
            toNumber(1);
        } else {
            toText(0);
        }
        return;
    case kDuplicate:
        toText(0);
        toNumber(1);
        if (argc >= 3)
            argumentToObject(player, &a[2]);
        return;
    case kStartDrag:
        if (argc >= 2)
            for (int32_t i = 1; i <= 4; ++i)
                toNumber(i);
        return;
    case kInstanceAtDepth:
    case kSetTabIndex: toNumber(0); return;
    case kAttachBitmap:
        if (argc < 2)
            return;
        Raz1Natives::valueToClipReference(player, callingNode, &a[0]);
        toNumber(1);
        toText(2);
        return;
    case kSetScrollRect:
        if (argc >= 1)
            rectangleArgument(player, &a[0]);
        return;
    default: return;
    }
}

void dispatch(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    // The calling clip is held while the conversions run; when they took
    // it away, the call does nothing.
    auto* calling = static_cast<Timeline*>(const_cast<void*>(call.callingClip));
    if (calling) {
        TimelineHandle* handle = calling->getHandle();
        ++handle->count;
        convertArguments(call, calling->node);
        bool gone = !handle->timeline;
        handle->release();
        if (gone) {
            call.result = Raz1Value::undefined();
            return;
        }
    } else {
        convertArguments(call, nullptr);
    }
    DisplayNode* node = call.thisValue.toDisplayObject();
    if (!node)
        return;
    Timeline* t = timelineOf(node);
    switch (call.methodNumber) {
    case kAttachMovie: attachOrCreateClip(call, ClipPlacement::Attach, node); return;
    case kSwapDepths: swapDepths(call, node); return;
    case kGetBytesTotal: byteCount(call, node, ByteCount::Total); return;
    case kGetBytesLoaded: byteCount(call, node, ByteCount::Loaded); return;
    case kAttachAudio: attachAudio(call, node); return;
    case kGetTransform: getTransform(call); return;
    case kSetTransform: setTransform(call, node); return;
    case kLocalToGlobal: convertPoint(call, node, PointConversion::ToStage); return;
    case kGlobalToLocal: convertPoint(call, node, PointConversion::FromStage); return;
    case kHitTest: hitTest(call, node); return;
    case kGetBounds: bounds(call, node, StrokeBounds::Include); return;
    case kGetRect: bounds(call, node, StrokeBounds::Exclude); return;
    case kGetDepth: call.result = player->raz1()->newNumber(double(node->depth) - kScriptDepthBase); return;
    case kSetMask: setMask(call, node); return;
    case kPlay:
        if (t)
            tuvo::play(*t, Timeline::PlayFromEnd::Restart);
        return;
    case kStop:
        if (t)
            tuvo::stop(*t);
        return;
    case kNextFrame:
        if (t)
            tuvo::gotoFrame(*t, t->currentFrame + 1);
        return;
    case kPrevFrame:
        if (t && t->currentFrame > 0)
            tuvo::gotoFrame(*t, t->currentFrame - 1);
        return;
    case kGotoAndPlay: gotoFrame(call, node, AfterGoto::Play); return;
    case kGotoAndStop: gotoFrame(call, node, AfterGoto::Stop); return;
    case kDuplicate: duplicate(call, node); return;
    case kRemove: remove(call, node); return;
    case kStartDrag: startDrag(call, node); return;
    case kStopDrag:
        if (StageAccess* stage = player->mainStage())
            stage->stopDrag();
        return;
    case kNextHighestDepth: nextHighestDepth(call, node); return;
    case kInstanceAtDepth: instanceAtDepth(call, node); return;
    case kSwfVersion: swfVersion(call, node); return;
    case kAttachBitmap: attachBitmap(call, node); return;
    case kGetRootLock: call.result = Raz1Value::fromBool(node->flags & DisplayNode::kRootLock); return;
    case kSetRootLock: setRootLock(call, node); return;
    case kSetLegacySwitch: setLegacySwitch(call, node); return;
    case kGetTabIndex:
        if (node->tabIndex() != -1)
            call.result = player->raz1()->newNumber(node->tabIndex());
        return;
    case kSetTabIndex:
        if (call.argc >= 1)
            node->setTabIndex(call.args[0].isNull() ? -1 : player->raz1()->toInteger(call.args[0]));
        return;
    case kGetCacheAsBitmap:
        call.result = Raz1Value::fromBool(node->cacheAsBitmap != 0 ||
                                          (node->extras().appearanceFlags & DisplayNodeExtras::kFilters));
        return;
    case kSetCacheAsBitmap: legacySetCacheAsBitmap(node, call); return;
    case kGetOpaqueBackground:
        if (node->extras().appearanceFlags & DisplayNodeExtras::kOpaqueBackground)
            call.result = player->raz1()->newNumber(node->extras().opaqueBackground);
        return;
    case kSetOpaqueBackground: setOpaqueBackground(call, node); return;
    case kGetScrollRect: getScrollRect(call, node); return;
    case kSetScrollRect: setScrollRect(call, node); return;
    case kGetFilters: legacyGetFilters(node, call); return;
    case kSetFilters: legacySetFilters(node, call); return;
    case kGetBlendMode: legacyGetBlendMode(node, call); return;
    case kSetBlendMode: legacySetBlendMode(node, call); return;
    default: return;
    }
}

}  // namespace Raz1MovieClipNatives

}  // namespace tuvo
