#include "player/api/net/NetBridgeObject.h"

#include <atomic>
#include <vector>

#include "player/api/events/ErrorDelivery.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// "%1 was unable to invoke callback %2.": a client's method threw.
constexpr int32_t kCallbackFailed = 2095;

// The member a peer may call on target by its name: a public trait of the
// target's class or of its base classes (a method, a variable, a getter),
// or a dynamic property of the target itself. Nothing is taken from the
// prototype chain: a server names the method, and Object.prototype's
// members, or whatever script code hung on a prototype, are not what the
// client offers it. Undefined when there is no such member.
ScriptValue calleeOf(Toplevel* top, ScriptValue target, const Multiname& name) {
    DispatchTable* table = top->toDispatchTable(target);
    Binding b = top->findBinding(table->traits(), name);
    switch (bindingKind(b)) {
    case kBindMethod:
    case kBindVar:
    case kBindConst:
    case kBindGetter:
    case kBindGetSet:
        return top->getPropertyByBinding(target, name, table, b);
    default:
        break;
    }
    ScriptObject* object = asObject(target);
    ScriptValue own = kUndefinedValue;
    if (!object || !object->traits()->tableOffset() ||
        !object->lookupOwnProperty(ScriptObject::keyOf(stringToValue(name.name)), &own))
        return kUndefinedValue;
    return own;
}

}  // namespace

uint64_t NetBridgeObject::nextSerialNumber() {
    // Past 2^53 a number no longer holds every integer: the count starts
    // again from 0.
    static std::atomic<uint64_t> count{0};
    uint64_t next = count.fetch_add(1) + 1;
    return next < (uint64_t(1) << 53) ? next : 0;
}

bool NetBridgeObject::bridgeCallback(String* methodName, int32_t argc, const ScriptValue* args, ScriptValue target,
                                     ScriptValue* result) {
    if (result)
        *result = kUndefinedValue;
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    if (!top || !core || !methodName)
        return false;
    if (isUndefinedWord(target))
        target = toValue();
    argc = argc < 0 ? 0 : argc;
    // The target as `this`, then the arguments: on the stack while they
    // are few (they stay rooted in the caller's values meanwhile).
    ScriptValue onStack[kStackArguments + 1];
    std::vector<ScriptValue> onHeap;
    ScriptValue* argv = onStack;
    if (argc > kStackArguments) {
        onHeap.resize(size_t(argc) + 1);
        argv = onHeap.data();
    }
    argv[0] = target;
    for (int32_t i = 0; i < argc; ++i)
        argv[i + 1] = args[i];
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        Multiname method(core->publicNamespaces(), core->internString(methodName));
        if (isUndefinedWord(calleeOf(top, target, method)))
            return false;
        CorePlayer* player = core->player();
        TelemetrySpan span(".as.avmbridgecallback", player ? player->telemetry() : nullptr);
        ScriptValue answer = tuvo::callProperty(top, target, method, argc, argv);
        if (result)
            *result = answer;
        return true;
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        ScriptException* e = frame.exception();
        EventKind kind{core->constantString(kPlayerStrAsyncError), false, false};
        dispatchAsyncErrorEvent(this, kind, kCallbackFailed, methodName, e ? e->value() : kUndefinedValue);
        return false;
    }
}

bool NetBridgeObject::dispatchNetStatus(const char* code, const char* level, const char* description,
                                        const char* details, ScriptValue info, const char* const* extraNames,
                                        const ScriptValue* extraValues, bool cancelable) {
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    PlayerVMCore* core = playerCore();
    if (!top || !core)
        return false;
    PlayerVMCore::ScriptRunScope run(core);
    CatchFrame frame(core);
    try {
        ScriptObject* object = nullptr;
        if (!isUndefinedWord(info)) {
            if (!isObjectValue(info))
                return false;
            object = static_cast<ScriptObject*>(valuePointer(info));
        } else {
            object = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
            auto put = [&](const char* key, ScriptValue value) {
                top->setPublicProperty(object->toValue(), core->internStringLatin1(key), value);
            };
            auto text = [&](const char* t) { return stringToValue(core->newStringFromUTF8CString(t)); };
            put("code", text(code ? code : ""));
            put("level", text(level ? level : ""));
            for (int32_t i = 0; extraNames && extraNames[i]; ++i)
                put(extraNames[i], extraValues ? extraValues[i] : kUndefinedValue);
            if (description)
                put("description", text(description));
            if (details)
                put("details", text(details));
        }
        EventKind kind{core->constantString(kPlayerStrNetStatus), false, cancelable};
        return dispatchNetStatusEvent(this, kind, object);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        core->reportScriptError(frame.exception());
        return false;
    }
}

}  // namespace tuvo
