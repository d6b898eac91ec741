// The class object of zarvel.profiler.Telemetry: its static natives check
// their arguments and speak to the player's telemetry reporter and session
// (either is absent while telemetry is off: the members then answer 0,
// false or nothing).
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class TelemetryClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TelemetryClass(DispatchTable* vt);
};

void nativeClass_TelemetryClass(NativeClassEntry& e);

ScriptValue native_Telemetry_get_spanMarker(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Telemetry_get_connected(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Telemetry_sendMetric(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Telemetry_sendSpanMetric(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Telemetry_registerCommandHandler(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Telemetry_unregisterCommandHandler(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
