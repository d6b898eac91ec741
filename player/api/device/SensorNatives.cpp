// SensorFeed's natives over the player's sensors (DeviceSensors.h) and the
// location permission.
#include <cmath>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/device/PermissionManagerObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/DevicePermissions.h"
#include "player/core/DeviceSensors.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

PlayerVMCore* sensorCore(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

DeviceSensors* sensorsOf(MethodEnv* env) {
    CorePlayer* player = sensorCore(env)->player();
    return player ? player->platform().sensors() : nullptr;
}

// Maps a number outside 0 to kSensorKindCount - 1 to -1. Callers test for that before they pass
// the kind to the sensors.
int32_t kindArg(MethodEnv* env, ScriptValue v) {
    int32_t kind = env->core()->valueToInt32(v);
    return kind >= 0 && kind < kSensorKindCount ? kind : -1;
}

// The sample may be read only when this returns true; false covers a missing sensor service, a bad
// kind and a sensor with no sample to give.
bool latest(MethodEnv* env, ScriptValue kindValue, SensorSample* out) {
    DeviceSensors* sensors = sensorsOf(env);
    int32_t kind = kindArg(env, kindValue);
    return sensors && kind >= 0 && sensors->latestSample(kind, out);
}

}  // namespace

ScriptValue native_SensorFeed_sensorSupported(MethodEnv* env, int32_t, ScriptValue* argv) {
    DeviceSensors* sensors = sensorsOf(env);
    int32_t kind = kindArg(env, argv[1]);
    return boolToValue(sensors && kind >= 0 && sensors->supported(kind));
}

ScriptValue native_SensorFeed_sensorMuted(MethodEnv* env, int32_t, ScriptValue* argv) {
    DeviceSensors* sensors = sensorsOf(env);
    int32_t kind = kindArg(env, argv[1]);
    // Whatever can't deliver counts as muted: no sensors, a bad kind or an unsupported one. The
    // order matters, since muted is asked only for a valid, supported kind.
    return boolToValue(!sensors || kind < 0 || !sensors->supported(kind) || sensors->muted(kind));
}

ScriptValue native_SensorFeed_requireApplicationSandbox(MethodEnv* env, int32_t, ScriptValue*) {
    SecurityContext* caller = static_cast<PlayerTopScope*>(env->toplevel())->callerSecurityContext();
    // A call with no security context is treated as remote content and so is refused below.
    int32_t sandbox = caller ? caller->sandboxType() : kSandboxRemote;
    if (sandbox != kSandboxApplication && sandbox != kSandboxRuntime)
        sensorCore(env)->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError),
                                          kErrorApplicationSandboxOnly);
    return kUndefinedValue;
}

// A grant limited to the time the application is in use is enough here.
ScriptValue native_SensorFeed_requireLocationPermission(MethodEnv* env, int32_t, ScriptValue*) {
    requireDevicePermission(env, kPermissionLocation, "Geolocation", RequiredGrant::WhileInUse);
    return kUndefinedValue;
}

// Each call makes a new manager object, so script that wants to keep listeners on one has to hold
// on to it.
ScriptValue native_SensorFeed_locationPermission(MethodEnv* env, int32_t, ScriptValue*) {
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    return PermissionManagerObject::make(scope, kPermissionLocation)->toValue();
}

ScriptValue native_SensorFeed_apiLevel(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = sensorCore(env)->player();
    return intToValue(player ? player->apiLevel() : CorePlayer::kInitialApiLevel);
}

ScriptValue native_SensorFeed_clampedInterval(MethodEnv* env, int32_t, ScriptValue* argv) {
    double v = env->core()->valueToNumber(argv[1]);
    // Brings the number into the unsigned 32-bit range by clamping, not wrapping: 16.9 gives 16,
    // -5 and NaN give 0, and 1e12 gives 4294967295. The minimum interval is applied afterwards, so
    // those zeros also end up at no less than kMinimumSensorIntervalMs.
    double count = std::isnan(v) ? 0 : std::fmin(std::fmax(std::trunc(v), 0.0), 4294967295.0);
    return env->core()->doubleToValue(std::fmax(count, double(kMinimumSensorIntervalMs)));
}

// -1 marks that there is no sample, which sampleValue can't show because its fallback is 0.
ScriptValue native_SensorFeed_sampleTime(MethodEnv* env, int32_t, ScriptValue* argv) {
    SensorSample s;
    return env->core()->doubleToValue(latest(env, argv[1], &s) ? s.timestamp : -1);
}

// Every call fetches the latest sample anew, so values read one after another may belong to
// different samples if a new one arrives in between.
ScriptValue native_SensorFeed_sampleValue(MethodEnv* env, int32_t, ScriptValue* argv) {
    SensorSample s;
    int32_t index = env->core()->valueToInt32(argv[2]);
    // The index is checked before it reaches the fixed array of kSensorValueCount values, and s is
    // read only when latest has succeeded.
    bool ok = latest(env, argv[1], &s) && index >= 0 && index < kSensorValueCount;
    return env->core()->doubleToValue(ok ? s.values[index] : 0);
}

}  // namespace tuvo
