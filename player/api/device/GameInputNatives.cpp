// GameInput's natives over the player's game controllers (GameControllers.h):
// the device list and its changes, and each device's texts and controls.
#include <string>
#include <vector>

#include "player/core/CorePlayer.h"
#include "player/core/GameControllers.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// Null when the core has no player or the platform offers no controllers. The natives below turn
// that into a plain answer (false, null, 0 or an empty array) and raise no error for it.
GameControllers* controllersOf(MethodEnv* env) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return player ? player->platform().gameControllers() : nullptr;
}

// The array comes from the calling code's own top scope, so it has the Array class that script
// sees.
ArrayObject* newArray(MethodEnv* env) {
    return ArrayClass::of(static_cast<PlayerTopScope*>(env->toplevel()))->createArray(0);
}

ScriptValue utf8(MethodEnv* env, const std::string& s) {
    return stringToValue(env->core()->newStringFromUTF8CString(s.c_str()));
}

// The device of a handle argument while it is present, else null.
GameControllers* presentDevice(MethodEnv* env, ScriptValue handleArg, uint32_t* handle) {
    GameControllers* controllers = controllersOf(env);
    int32_t h = env->core()->valueToInt32(handleArg);
    // The sign is tested before the cast, because -1 would otherwise become handle 4294967295. The
    // handle is written only on success, so callers start theirs at 0 and use it only when the
    // result is non-null.
    if (!controllers || h < 0 || !controllers->present(uint32_t(h)))
        return nullptr;
    *handle = uint32_t(h);
    return controllers;
}

}  // namespace

ScriptValue native_GameInput_controllersSupported(MethodEnv* env, int32_t, ScriptValue*) {
    GameControllers* controllers = controllersOf(env);
    return boolToValue(controllers && controllers->isSupported());
}

// An empty array stands both for no devices and for no controller support; controllersSupported
// tells the two apart.
ScriptValue native_GameInput_deviceHandles(MethodEnv* env, int32_t, ScriptValue*) {
    ArrayObject* out = newArray(env);
    if (GameControllers* controllers = controllersOf(env))
        for (uint32_t h : controllers->devices())
            out->push(uintToValue(h));
    return objectToValue(out);
}

// The changes come back as one flat array of pairs, in the order poll gives them: 1 for added or 0
// for removed, then the handle. Device 7 arriving and device 4 leaving give [1, 7, 0, 4], so
// script has to read two entries at a time.
ScriptValue native_GameInput_takeDeviceChanges(MethodEnv* env, int32_t, ScriptValue*) {
    ArrayObject* out = newArray(env);
    if (GameControllers* controllers = controllersOf(env))
        for (const GameDeviceChange& c : controllers->poll()) {
            // The flag must precede the handle, as the array carries no other mark of which entry
            // is which.
            out->push(intToValue(c.added ? 1 : 0));
            out->push(uintToValue(c.handle));
        }
    return objectToValue(out);
}

ScriptValue native_GameInputDevice_devicePresent(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t h = 0;
    return boolToValue(presentDevice(env, argv[1], &h) != nullptr);
}

// The second argument picks the text: 0 gives the id, any other number the name. A device that has
// gone gives null, not an empty string.
ScriptValue native_GameInputDevice_deviceText(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t h = 0;
    GameControllers* controllers = presentDevice(env, argv[1], &h);
    if (!controllers)
        return kNullObject;
    return utf8(env, env->core()->valueToInt32(argv[2]) == 0 ? controllers->deviceId(h) : controllers->deviceName(h));
}

// The position of an id in this array is the index that controlRange uses for the same control,
// since both walk controls(h).
ScriptValue native_GameInputDevice_controlIds(MethodEnv* env, int32_t, ScriptValue* argv) {
    ArrayObject* out = newArray(env);
    uint32_t h = 0;
    if (GameControllers* controllers = presentDevice(env, argv[1], &h))
        for (const GameControlInfo& c : controllers->controls(h))
            out->push(utf8(env, c.id));
    return objectToValue(out);
}

ScriptValue native_GameInputDevice_controlRange(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t h = 0;
    double v = 0;
    if (GameControllers* controllers = presentDevice(env, argv[1], &h)) {
        // One local list serves both the bounds check and the read, so the index is valid for the
        // list it is used on.
        std::vector<GameControlInfo> controls = controllers->controls(h);
        int32_t i = env->core()->valueToInt32(argv[2]);
        // Selector 0 gives the minimum, any other number the maximum. A negative or too large
        // index leaves v at 0, the same answer as for an absent device.
        if (i >= 0 && size_t(i) < controls.size())
            v = env->core()->valueToInt32(argv[3]) == 0 ? controls[size_t(i)].minValue : controls[size_t(i)].maxValue;
    }
    return env->core()->doubleToValue(v);
}

// An absent device reads as 0, which a present control can read too; devicePresent is the way to
// tell them apart.
ScriptValue native_GameInputDevice_controlValueOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    uint32_t h = 0;
    GameControllers* controllers = presentDevice(env, argv[1], &h);
    return env->core()->doubleToValue(controllers ? controllers->value(h, env->core()->valueToInt32(argv[2])) : 0);
}

}  // namespace tuvo
