/*
 * Gives script Video objects their picture by joining three things: a display node, the video
 * definition the node carries, and an attached source. The constructor supplies a definition when
 * the node has none, and the smoothing and deblocking accessors work on flag bits inside that
 * definition. Both attach natives store the script object first and then change the node's
 * attachment through attachSource. The size getters and clear ask a NetStream source directly,
 * while for other sources the getters read the node's decoder. Render state reports travel the
 * other way, from a node to the object that stands behind it.
 */
#include "player/api/media/VideoObject.h"

#include <algorithm>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/bitmap/BitmapDataObject.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/api/events/GuardedDelivery.h"
#include "player/api/media/CameraObject.h"
#include "player/api/media/PlayerCamera.h"
#include "player/api/media/StageVideoObject.h"
#include "player/base/FloorHook.h"
#include "player/core/DevicePermissions.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/display/VideoDisplaySource.h"
#include "player/display/VideoFrameSink.h"
#include "player/image/BitmapSizeRule.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/render/gl/DisplaySurface.h"
#include "vm/core/VMCore.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The id of the video definitions Video objects make: from SWF 10 each
// Video's own (no dictionary holds it); in content of SWF 9 and before, the
// one all Videos of the calling movie share, kept in its dictionary.
constexpr uint16_t kScriptVideoCharacterId = 65527;
constexpr int32_t kLastSharedVideoVersion = 9;

VideoObject* self(ScriptValue* argv) { return static_cast<VideoObject*>(valuePointer(argv[0])); }

void initVideoDefinition(CharacterDef* def, SwfMovie* owner, int32_t width, int32_t height) {
    def->init(owner, kScriptVideoCharacterId, kCharVideo, 0);
    // Bounds are in twips, 20 to the pixel: 320 x 240 becomes 0 to 6400 by 0 to 4800.
    def->bounds = SRECT{0, width * 20, 0, height * 20};
    // The picture is the node's outline too (bounds and hit tests read it
    // from SWF 8 on).
    def->edgeBounds = def->bounds;
    // A definition made here brings no frames, so it starts with the decoder's marker for none.
    def->payload.video.lastDecodedFrame = VideoDecoder::kNoFrame;
}

// The calling movie's shared definition, made with the first Video's size;
// null when the movie's own content took the id for another character.
CharacterDef* sharedVideoDefinition(SwfMovie* movie, int32_t width, int32_t height) {
    // A later Video's width and height are ignored here: after a first one of 320 x 240, one
    // asking for 100 x 50 gets the 320 x 240 definition too. Smoothing and deblocking live in the
    // definition as well, so they are shared along with it.
    if (CharacterDef* def = movie->findCharacter(kScriptVideoCharacterId))
        return def->kind == kCharVideo ? def : nullptr;
    CharacterDef* def = movie->newCharacter(kScriptVideoCharacterId);
    // A null from newCharacter is passed on, and the constructor then falls back to a private
    // definition.
    if (def)
        initVideoDefinition(def, movie, width, height);
    return def;
}

}  // namespace

CharacterDef* makeScriptVideoDefinition(int32_t width, int32_t height) {
    CharacterDef* def = CharacterDef::create();
    initVideoDefinition(def, nullptr, width, height);
    // With no owning movie the definition is flagged as a private copy. The constructor hands it
    // to the node with adoptDefinition, while a shared one goes through setDefinition.
    def->flags |= CharacterDef::kPrivateCopy;
    return def;
}

void sendVideoRenderState(DisplayNode* node, const char* status, const std::string& codecInfo) {
    // A Stage3D video texture's hidden node: the texture hears it.
    if (VideoFrameSink* sink = videoFrameSinkOf(node)) {
        VideoDecoder* decoder = node->mediaSource();
        // Full range is folded into the colour space number by adding 16: colour space 1 is
        // reported as 1, or as 17 with full range.
        int32_t space = decoder ? decoder->colorSpace() + (decoder->fullRange() ? 16 : 0) : kColorSpaceUnknown;
        sink->dispatchRenderState(status, space, codecInfo);
        return;
    }
    // A StageVideo's placeholder: the StageVideo hears it.
    if (StageVideoObject* stageVideo = stageVideoOfPlaceholder(node)) {
        VideoDecoder* decoder = node->mediaSource();
        int32_t space = decoder ? decoder->colorSpace() + (decoder->fullRange() ? 16 : 0) : kColorSpaceUnknown;
        // The status passed in is not forwarded: a StageVideo shown through a placeholder node
        // reports software rendering.
        stageVideo->reportRenderState(VideoRenderStatus::Software, space);
        return;
    }
    DisplayObject* target = node ? DisplayObject::ofNode(node) : nullptr;
    if (!target)
        return;
    PlayerVMCore* core = target->playerCore();
    bool dispatched = false;
    deliverGuarded(target, core->internStringLatin1("renderState"), DeliveryForm::WithPath, &dispatched,
                   [&](String* type) {
                       // Slot 0 stays undefined and is not counted: the 4 below covers type,
                       // bubbles, cancelable and status.
                       ScriptValue args[5] = {kUndefinedValue, stringToValue(type), boolToValue(false),
                                              boolToValue(false), stringToValue(core->internStringLatin1(status))};
                       return constructPlayerEvent(target, kPlayerVideoEvent, args, 4);
                   });
}

void* VideoObject::create(void* classObject) { return DisplayObject::createWithNode<VideoObject>(classObject); }

bool VideoObject::gcTrace(GC* gc, size_t cursor) {
    // source_ is a plain pointer the collector does not follow, so the script object it came from
    // is marked instead and stays alive while this Video does.
    gc->markValue(sourceObject_.word());
    return DisplayObject::gcTrace(gc, cursor);
}

// Checking the kind here keeps the accessors from reading payload.video of some other character;
// they treat null as flags of 0.
CharacterDef* VideoObject::definition() const {
    DisplayNode* n = node();
    return n && n->def && n->def->kind == kCharVideo ? n->def : nullptr;
}

void VideoObject::attachSource(VideoDisplaySource* source, SourceKind kind) {
    DisplayNode* n = node();
    // The old source has to be detached while source_ still points to it. There is no test for the
    // same source being attached again; the attach natives make it before they call.
    if (source_ && n)
        source_->detachDisplay(n);
    source_ = source;
    // A null source clears the flag whatever kind is passed, so sourceIsNetStream implies a
    // source.
    netStream_ = source && kind == SourceKind::NetStream;
    if (source_ && n)
        source_->attachDisplay(n);
    if (n)
        n->markDirty(DisplayNode::kDirty);
}

void* VideoClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    // The object is built in place in memory from the collector, so nothing here deletes it.
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) VideoClass(t);
}

VideoClass::VideoClass(DispatchTable* vt) : ClassClosure(vt, &VideoObject::create) { createPrototype(); }

void nativeClass_VideoClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&VideoClass::createClass);
    // Script slots start right behind the native fields, so a field added to either class moves
    // them without further change. The sizes must fit 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(VideoClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(VideoObject));
}

ScriptValue native_Video_ctor(MethodEnv* env, int32_t, ScriptValue* argv) {
    VideoObject* o = self(argv);
    int32_t width = env->core()->valueToInt32(argv[1]), height = env->core()->valueToInt32(argv[2]);
    auto* core = static_cast<PlayerVMCore*>(env->core());
    // A side of 0 is tested as 1, so that new Video(0, 0) passes the size rule and can get the
    // default size below.
    if (!isBitmapSizeAllowed(callerSwfVersion(env), std::max(width, 1), std::max(height, 1)))
        core->raisePlayerError(env->toplevel()->builtinClass(kClassRangeError), kErrorIndexOutOfBounds);
    DisplayNode* n = o->node();
    if (!n)
        return kUndefinedValue;
    if (n->def && n->def->kind != kCharVideo) {
        // A class bound to a symbol that is no video.
        core->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kErrorInvalidSwf);
    }
    // A definition the node already has is kept, and the width and height given play no part.
    // Otherwise one zero side replaces both: new Video(100, 0) becomes 320 x 240, not 100 x 240.
    if (!n->def) {
        // Either side 0: the default size.
        if (width == 0 || height == 0)
            width = 320, height = 240;
        auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
        // A private definition results in three cases: a caller of SWF 10 or later, no root movie
        // for the caller, or no shared definition to be had.
        SwfMovie* movie = scope->callerSwfVersion() <= kLastSharedVideoVersion ? scope->callerRootObject() : nullptr;
        if (CharacterDef* shared = movie ? sharedVideoDefinition(movie, width, height) : nullptr)
            n->setDefinition(shared);
        else
            n->adoptDefinition(makeScriptVideoDefinition(width, height));
        n->markDirty(DisplayNode::kDirty);
    }
    return kUndefinedValue;
}

ScriptValue native_Video_get_deblocking(MethodEnv*, int32_t, ScriptValue* argv) {
    CharacterDef* def = self(argv)->definition();
    // Flags of 0x0b, binary 1011, hold level 5 in bits 1 to 3 with smoothing on in bit 0.
    return intToValue(def ? (def->payload.video.videoFlags >> 1) & 7 : 0);
}

ScriptValue native_Video_set_deblocking(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (CharacterDef* def = self(argv)->definition()) {
        // Clamping keeps the level within its three bits: 9 is stored as 7 and -1 as 0.
        int32_t level = std::clamp(env->core()->valueToInt32(argv[1]), 0, 7);
        // The mask 0x0e clears the old level and leaves the other bits alone: level 5 on flags
        // 0x01 gives 0x0b.
        def->payload.video.videoFlags = uint8_t((def->payload.video.videoFlags & ~0x0e) | level << 1);
    }
    return kUndefinedValue;
}

ScriptValue native_Video_get_smoothing(MethodEnv*, int32_t, ScriptValue* argv) {
    CharacterDef* def = self(argv)->definition();
    return boolToValue(def && (def->payload.video.videoFlags & 1));
}

ScriptValue native_Video_set_smoothing(MethodEnv*, int32_t, ScriptValue* argv) {
    VideoObject* o = self(argv);
    if (CharacterDef* def = o->definition()) {
        // The flag a timeline's definition brings, or the script's wish:
        // the picture is then sampled bilinearly.
        def->payload.video.videoFlags = uint8_t((def->payload.video.videoFlags & ~1) | (booleanOf(argv[1]) ? 1 : 0));
        if (DisplayNode* n = o->node()) {
            // The cache holds the picture as it was sampled before, so it is dropped along with
            // marking the node.
            n->freeRenderCache();
            n->markDirty(DisplayNode::kDirty);
        }
    }
    return kUndefinedValue;
}

ScriptValue native_Video_get_videoWidth(MethodEnv*, int32_t, ScriptValue* argv) {
    VideoObject* o = self(argv);
    // A camera or a timeline's own video is not a NetStream source and is measured by the node's
    // decoder, or as 0 without one.
    if (o->sourceIsNetStream() && o->source())
        return intToValue(o->source()->decodedWidth());
    DisplayNode* n = o->node();
    VideoDecoder* decoder = n ? n->mediaSource() : nullptr;
    return intToValue(decoder ? decoder->videoWidth() : 0);
}

// Chooses between source and decoder just as videoWidth does, so both numbers describe the same
// picture.
ScriptValue native_Video_get_videoHeight(MethodEnv*, int32_t, ScriptValue* argv) {
    VideoObject* o = self(argv);
    if (o->sourceIsNetStream() && o->source())
        return intToValue(o->source()->decodedHeight());
    DisplayNode* n = o->node();
    VideoDecoder* decoder = n ? n->mediaSource() : nullptr;
    return intToValue(decoder ? decoder->videoHeight() : 0);
}

ScriptValue native_Video_clear(MethodEnv*, int32_t, ScriptValue* argv) {
    VideoObject* o = self(argv);
    // Only a NetStream's frame can be dropped; with a camera or a timeline's video, clear has no
    // effect.
    if (o->sourceIsNetStream() && o->source()) {
        o->source()->dropFrame();
        if (DisplayNode* n = o->node())
            n->markDirty(DisplayNode::kDirty);
    }
    return kUndefinedValue;
}

ScriptValue native_Video_attachNetStream(MethodEnv*, int32_t, ScriptValue* argv) {
    VideoObject* o = self(argv);
    // Stored for null too, which lets go of the object held before.
    o->setSourceObject(argv[1]);
    if (isNullOrUndefined(argv[1])) {
        o->attachSource(nullptr, VideoObject::SourceKind::Other);
        return kUndefinedValue;
    }
    auto* stream = static_cast<EventDispatcherObject*>(valuePointer(argv[1]));
    VideoDisplaySource* source = stream->videoDisplaySource();
    // Attaching the stream that is already shown leaves the node's attachment untouched.
    if (source && source != o->source())
        o->attachSource(source, VideoObject::SourceKind::NetStream);
    return kUndefinedValue;
}

ScriptValue native_Video_attachCamera(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The permission comes before the argument is looked at, so detaching with null is subject to
    // it too.
    requireDevicePermission(env, kPermissionCamera, "Camera", RequiredGrant::Always);
    VideoObject* o = self(argv);
    o->setSourceObject(argv[1]);
    if (isNullOrUndefined(argv[1])) {
        o->attachSource(nullptr, VideoObject::SourceKind::Other);
        return kUndefinedValue;
    }
    // Nothing for a camera that went (or on a player without cameras).
    PlayerCamera* camera = findPlayerCamera(argv[1]);
    // The kind Other sends the size getters to the node's decoder and makes clear do nothing for a
    // camera.
    if (camera && camera != o->source())
        o->attachSource(camera, VideoObject::SourceKind::Other);
    return kUndefinedValue;
}

namespace {

// Installs sendVideoRenderState behind the dispatchVideoRenderState hook during static
// initialisation, so callers of the hook need not know this code.
const FloorHookProvider provideVideoRenderState(dispatchVideoRenderState, &sendVideoRenderState);

}  // namespace

}  // namespace tuvo
