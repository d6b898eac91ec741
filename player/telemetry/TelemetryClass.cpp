/*
 * Implements the native side of the script class zarvel.profiler.Telemetry. Each script call finds
 * the player's reporter through the calling method's environment and returns a plain default when
 * there is none. The two metric senders also need an active session with detailed metrics on; they
 * check the name, serialize the value and hand it to the session. The two handler functions work
 * on the reporter's command registry instead and do not need an active session.
 */
#include "player/telemetry/TelemetryClass.h"

#include <cmath>
#include <new>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "player/telemetry/PlayerTelemetry.h"
#include "player/telemetry/ScriptTlmValue.h"
#include "player/telemetry/TelemetrySession.h"
#include "vm/builtins/Utf8Text.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// The sampler counts at most this many frames of the call stack.
constexpr int32_t kMaxCallDepth = 128;

// None when the core has no player or the player no reporter, so callers test the result first.
// The cast relies on a player's reporter being a PlayerTelemetry.
PlayerTelemetry* reporterOf(MethodEnv* env) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return player ? static_cast<PlayerTelemetry*>(player->telemetry().reporter()) : nullptr;
}

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

std::string utf8Of(MethodEnv* env, String* s) {
    Utf8Text text(env->toplevel(), s);
    return std::string(reinterpret_cast<const char*>(text.bytes()), text.length());
}

// Names that begin with "." belong to the player.
bool validName(ScriptValue name) { return isStringValue(name) && (stringOf(name)->length() == 0 || stringOf(name)->charAt(0) != '.'); }

// The reporter when custom metrics may be sent now (an active session
// with the detailed metrics on), else none.
PlayerTelemetry* metricsReporter(MethodEnv* env) {
    PlayerTelemetry* reporter = reporterOf(env);
    if (!reporter || !reporter->session()->isActive() || !reporter->detailedMetrics())
        return nullptr;
    return reporter;
}

// The string test comes before stringOf touches the value. A name such as "a.b" or the empty
// string passes, while ".a" raises an ArgumentError.
std::string checkedName(MethodEnv* env, ScriptValue name) {
    if (!validName(name))
        env->toplevel()->raiseArgumentError(kErrorInvalidParameter);
    return utf8Of(env, stringOf(name));
}

// Walks from the innermost frame outwards and stops at the cap, so 200 nested calls report 128.
uint32_t callDepth(ExecCore* core) {
    uint32_t depth = 0;
    for (CallStackEntry* e = core->callStack(); e && depth < kMaxCallDepth; e = e->caller())
        ++depth;
    return depth;
}

}  // namespace

void* TelemetryClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) TelemetryClass(t);
}

TelemetryClass::TelemetryClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createPlainInstance) {
    createPrototype();
}

void nativeClass_TelemetryClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&TelemetryClass::createClass);
    // Slots start where the C++ object ends, so size and slot offset are the same number, and a
    // field added to TelemetryClass moves both through sizeof.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(TelemetryClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

// Scripts can keep this number and pass it to sendSpanMetric as the start of a span. It needs only
// an active session, not the detailed metrics. A double holds the time exactly up to 2^53.
ScriptValue native_Telemetry_get_spanMarker(MethodEnv* env, int32_t, ScriptValue*) {
    PlayerTelemetry* reporter = reporterOf(env);
    if (!reporter || !reporter->session()->isActive())
        return intToValue(0);
    return env->core()->doubleToValue(double(reporter->session()->now()));
}

ScriptValue native_Telemetry_get_connected(MethodEnv* env, int32_t, ScriptValue*) {
    PlayerTelemetry* reporter = reporterOf(env);
    TelemetryTransport* transport = reporter ? reporter->session()->transport() : nullptr;
    return boolToValue(transport && transport->isConnected());
}

ScriptValue native_Telemetry_sendMetric(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTelemetry* reporter = metricsReporter(env);
    if (!reporter)
        return kUndefinedValue;
    // Comes after the reporter check, so a bad name raises an error only while metrics are being
    // sent.
    std::string name = checkedName(env, argv[1]);
    TelemetrySession* session = reporter->session();
    session->sendTime(".tlm.custom.metric.time");
    // Serializing can run script getters, so it happens after the time metric and before the
    // session starts on the value itself.
    ScriptTlmValue value = scriptValueToTlm(scopeOf(env), argv[2]);
    session->sendVariant(name.c_str(), value, MetricLookup::Uncached);
    return kUndefinedValue;
}

ScriptValue native_Telemetry_sendSpanMetric(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTelemetry* reporter = metricsReporter(env);
    if (!reporter)
        return kUndefinedValue;
    std::string name = checkedName(env, argv[1]);
    TelemetrySession* session = reporter->session();
    double marker = env->core()->valueToNumber(argv[2]);
    // The first test is written so that NaN fails it too: NaN, -5 and 0 all give 0, and 1500.7
    // gives 1500. From 2^64 up the largest uint64 is used, because converting such a double is
    // undefined.
    uint64_t start = !(marker > 0) ? 0 : marker >= 1.8446744073709552e19 ? UINT64_MAX : uint64_t(marker);
    ScriptValue value = argv[3];
    if (isNull(value) || value == kUndefinedValue) {
        session->endSpan(name.c_str(), start, SpanForce::IfLongEnough, MetricLookup::Uncached);
    } else {
        ScriptTlmValue converted = scriptValueToTlm(scopeOf(env), value);
        session->spanValue(name.c_str(), start, converted, SpanForce::IfLongEnough, MetricLookup::Uncached);
    }
    // The session is asked again because converting the marker and the value may have run script
    // code since the check at the top.
    if (env->core()->sampler() && session->isActive())
        session->sendUInt32(".sampler.calldepth", callDepth(env->core()));
    return kUndefinedValue;
}

ScriptValue native_Telemetry_registerCommandHandler(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue handler = argv[2];
    if (isNull(handler) || handler == kUndefinedValue)
        return kFalseValue;
    PlayerTelemetry* reporter = reporterOf(env);
    if (!reporter || !env->toplevel()->functionClass()->isInstance(handler))
        return kFalseValue;
    // Follows the handler checks, so a null handler or one that is no function returns false even
    // when the name is bad.
    std::string name = checkedName(env, argv[1]);
    // registerScriptHandler expects a free name. A second registration is refused and the first
    // handler stays.
    if (reporter->findScriptHandler(name))
        return kFalseValue;
    PlayerTopScope* scope = scopeOf(env);
    // The caller's security context is stored with the handler; unregistering later compares the
    // caller against it.
    reporter->registerScriptHandler(name, objectOf(handler), scope->callerSecurityContext(), scope);
    return kTrueValue;
}

// Returns false in one case only: the name has an owner and the caller has no security context or
// one of another realm. Having nothing to remove counts as success, and unlike registration a bad
// name raises no error.
ScriptValue native_Telemetry_unregisterCommandHandler(MethodEnv* env, int32_t, ScriptValue* argv) {
    PlayerTelemetry* reporter = reporterOf(env);
    if (!isStringValue(argv[1]) || !reporter)
        return kTrueValue;
    std::string name = utf8Of(env, stringOf(argv[1]));
    SecurityContext* owner = reporter->scriptHandlerContext(name);
    if (!owner)
        return kTrueValue;
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    if (!caller || owner->effectiveRealm() != caller->effectiveRealm())
        return kFalseValue;
    reporter->unregisterScriptHandler(name);
    return kTrueValue;
}

}  // namespace tuvo
