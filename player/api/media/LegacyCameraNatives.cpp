// The legacy Camera object (native class 2102, object kind 12): the face
// legacy content has on a player's PlayerCamera. Its native data is the
// camera's serial, so an object whose camera went finds none and answers
// nothing. The properties are read-only natives on the class's prototype
// (on the object itself when the content's class library defines no Camera
// class); the methods and the statics get and names are the class
// library's ASnative functions. A legacy Video shows the camera through
// attachVideo (LegacyVideoNatives.cpp).
#include <string>

#include "player/api/media/CameraList.h"
#include "player/api/media/LegacyNativeProperties.h"
#include "player/api/media/PlayerCamera.h"
#include "player/base/CStringHelpers.h"
#include "player/core/CorePlayer.h"
#include "player/display/CoreCamera.h"
#include "player/display/PlatformCamera.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContextTable.h"

namespace tuvo {

// Named, not anonymous: the unity build puts this file beside the other
// media natives.
namespace legacycamera {

enum CameraMethod : uintptr_t {
    kSetMode = 0,
    kSetQuality = 1,
    kSetKeyFrameInterval = 2,
    kSetMotionLevel = 3,
    kSetLoopback = 4,
    kNativeModes = 100,
    kKeyFrameInterval = 101,
    kBandwidth = 102,
    kMotionLevel = 103,
    kMotionTimeout = 104,
    kQuality = 105,
    kLoopback = 106,
    kWidth = 107,
    kHeight = 108,
    kFps = 109,
    kActivityLevel = 110,
    kMuted = 111,
    kCurrentFps = 112,
    kName = 113,
    kIndex = 114,
    kGet = 200,
    kNames = 201,
};

const LegacyNativeProperty kProperties[] = {
    {"nativeModes", kNativeModes, 0},     {"keyFrameInterval", kKeyFrameInterval, 0},
    {"bandwidth", kBandwidth, 0},         {"motionLevel", kMotionLevel, 0},
    {"motionTimeout", kMotionTimeout, 0}, {"quality", kQuality, 0},
    {"loopback", kLoopback, 0},           {"width", kWidth, 0},
    {"height", kHeight, 0},               {"fps", kFps, 0},
    {"activityLevel", kActivityLevel, 0}, {"muted", kMuted, 0},
    {"currentFps", kCurrentFps, 0},       {"name", kName, 0},
    {"index", kIndex, 0},
};

// The legacy object of a camera, made on first use in the camera's
// context.
Raz1Object* legacyObjectOf(CorePlayer* player, PlayerCamera* c) {
    if (Raz1Object* made = c->legacyObject())
        return made;
    SecurityContextScope scope(player, c->context() ? c->context() : player->contentContexts().currentContext());
    Raz1Object* o = player->raz1()->newObject();
    if (!o)
        return nullptr;
    o->setKind(kRaz1KindCamera);
    o->setNativeData(uintptr_t(c->serial()));
    installLegacyNativeProperties(player, o, "Camera", kProperties, std::size(kProperties), &raz1DispatchCamera);
    c->setLegacyObject(o);
    return o;
}

// Camera.get(name): an absent or undefined name asks for the default
// camera; anything else is taken as its text.
Raz1Value get(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    std::string name;
    if (call.argc >= 1 && !call.args[0].isUndefined()) {
        OwnedCString text(player->raz1()->toCString(call.args[0]));
        name = text.get();
        // An empty name would ask for the default one: no camera has it.
        if (name.empty())
            return Raz1Value::null();
    }
    PlayerCamera* c = cameraListOf(player).getPlayerCamera(name, player->contentContexts().currentOrRootContext());
    Raz1Object* o = c ? legacyObjectOf(player, c) : nullptr;
    return o ? Raz1Value::fromObject(o) : Raz1Value::null();
}

Raz1Value names(CorePlayer* player) {
    Raz1Object* list = player->raz1()->newArray();
    if (!list)
        return Raz1Value::undefined();
    for (const std::string& n : cameraListOf(player).listCameraNames())
        list->push(player->raz1()->newString(n.c_str()), 0);
    return Raz1Value::fromObject(list);
}

Raz1Value property(CorePlayer* player, PlayerCamera* camera, uintptr_t id) {
    CoreCamera* c = camera->core();
    switch (id) {
    case kKeyFrameInterval: return player->raz1()->newNumber(c->keyFrameInterval());
    case kBandwidth: return player->raz1()->newNumber(c->bandwidth());
    case kMotionLevel: return player->raz1()->newNumber(c->motionLevel());
    case kMotionTimeout: return player->raz1()->newNumber(c->motionTimeout());
    case kQuality: return player->raz1()->newNumber(c->quality());
    case kLoopback: return Raz1Value::fromBool(c->loopback());
    case kWidth: return player->raz1()->newNumber(c->width());
    case kHeight: return player->raz1()->newNumber(c->height());
    case kFps: return player->raz1()->newNumber(c->targetFps());
    case kActivityLevel: return player->raz1()->newNumber(camera->activityLevel());
    case kMuted: return Raz1Value::fromBool(false);
    case kCurrentFps: return player->raz1()->newNumber(camera->currentFps());
    case kName:
        return c->platform() ? player->raz1()->newString(c->platform()->displayName().c_str()) : Raz1Value::undefined();
    case kIndex: return player->raz1()->newString(c->name().c_str());
    default: return Raz1Value::undefined();  // nativeModes among them
    }
}

void method(Raz1NativeCall& call, CoreCamera* c) {
    CorePlayer* player = call.player;
    auto integer = [&](int32_t i) { return player->raz1()->toInteger(call.args[i]); };
    switch (call.methodNumber) {
    case kSetMode:
        if (call.argc >= 3)
            c->setMode(integer(0), integer(1), call.argc < 4 || player->raz1()->toBoolean(call.args[3]),
                       player->raz1()->toNumber(call.args[2]));
        return;
    case kSetQuality:
        if (call.argc >= 2)
            c->setQuality(integer(0), integer(1));
        return;
    case kSetKeyFrameInterval:
        if (call.argc >= 1)
            c->setKeyFrameInterval(integer(0));
        return;
    case kSetMotionLevel:
        if (call.argc >= 1)
            c->setMotionLevel(integer(0), call.argc >= 2 ? integer(1) : -1);
        return;
    case kSetLoopback:
        if (call.argc >= 1)
            c->setLoopback(player->raz1()->toBoolean(call.args[0]));
        return;
    default: return;
    }
}

}  // namespace legacycamera

PlayerCamera* findPlayerCamera(CorePlayer* player, Raz1Value value) {
    Raz1Object* o = value.isObject() ? value.object() : nullptr;
    if (!o || o->kind() != kRaz1KindCamera)
        return nullptr;
    PlayerCamera* c = cameraListOf(player).find(uint64_t(o->nativeData()));
    return c && c->legacyObject() == o ? c : nullptr;
}

void raz1DispatchCamera(Raz1NativeCall& call) {
    using namespace legacycamera;
    CorePlayer* player = call.player;
    switch (call.methodNumber) {
    case kGet: call.result = get(call); return;
    case kNames: call.result = names(player); return;
    default: break;
    }
    PlayerCamera* camera = findPlayerCamera(player, call.thisValue);
    if (!camera)
        return;
    if (call.methodNumber >= kNativeModes && call.methodNumber <= kIndex)
        call.result = property(player, camera, call.methodNumber);
    else if (call.methodNumber <= kSetLoopback)
        method(call, camera->core());
}

}  // namespace tuvo
