/*
 * Carries calls and values between script objects of the net classes and the older runtime, and
 * brings network messages back into script. Downward, an object first gets a legacy counterpart
 * from createLegacyObject; invoke and the member accessors then convert values, enter a security
 * context and work on that counterpart, answering undefined while there is none. Upward,
 * bridgeCallback and dispatchNetStatus run script inside a run scope and a catch frame, so that a
 * script exception ends as an event or an error report and not in the network code.
 */
#include "player/api/net/NetBridgeObject.h"

#include <atomic>
#include <string>
#include <vector>

#include "player/api/events/ErrorDelivery.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStrings.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1Bridge.h"
#include "player/legacy/Raz1Geometry.h"
#include "player/legacy/Raz1Object.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/security/SecurityContextTable.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/ObjectClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptException.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/gc/PointerHashtable.h"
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
    // A trait with only a setter matches none of the cases below, so it gives no callee here and
    // the search goes on to the dynamic properties.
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
    // A primitive target has no object, and traits with a table offset of 0 have no dynamic
    // property table, so both end as undefined before the lookup. A property that exists but holds
    // undefined looks the same to the caller as a missing one.
    ScriptObject* object = asObject(target);
    ScriptValue own = kUndefinedValue;
    if (!object || !object->traits()->tableOffset() ||
        !object->lookupOwnProperty(ScriptObject::keyOf(stringToValue(name.name)), &own))
        return kUndefinedValue;
    return own;
}

}  // namespace

// Both references must be marked here, since the base class's trace knows nothing of them. The
// cursor is only passed on: these two are marked on each call, and the base's answer decides
// whether tracing continues.
bool NetBridgeObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(legacyObject_.get());
    gc->markObject(spareRef_.get());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

CorePlayer* NetBridgeObject::corePlayer() const {
    PlayerVMCore* core = playerCore();
    return core ? core->player() : nullptr;
}

bool NetBridgeObject::createLegacyObject(const char* className, int32_t classNumber, const ScriptValue* args,
                                         int32_t argc, const char* holderName) {
    legacyClassNumber_ = classNumber;
    CorePlayer* player = corePlayer();
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!player || !top || !className)
        return false;
    // The calling code's context; a stream the network step makes for a
    // peer runs no code, and takes the player's current one.
    auto* code = PlayerCodeContext::fromCodeContext(top->core()->currentCodeContext());
    // Must be open before the arguments are converted and the constructor runs, as both happen
    // under the calling code's rights.
    SecurityContextScope scope(player, code ? code->securityContext() : player->contentContexts().currentContext());
    std::vector<Raz1Value> converted;
    for (int32_t i = 0; i < argc; ++i)
        converted.push_back(toLegacyValue(args[i]));
    // The holder's constructor when the holder is an object of the global
    // object, else the global object's own.
    std::string path = className;
    // With holder "a" and class "B" the path is "a.B" when the global object has an "a" that is
    // found, else plain "B".
    if (holderName && Raz1Geometry::findGlobalClass(player, holderName))
        path = std::string(holderName) + "." + className;
    // A constructor that answers a primitive clears the reference, so a failed construction also
    // drops a counterpart made earlier.
    Raz1Value made = Raz1Geometry::constructGlobalClass(player, path.c_str(), argc, converted.data());
    legacyObject_ = made.isObject() ? made.object() : nullptr;
    return legacyObject_.get() != nullptr;
}

// Builds a function object for the class number and index on each call, then calls it as a method
// of the legacy object. The index is checked for being negative first because it is cast to
// unsigned below.
ScriptValue NetBridgeObject::invoke(int32_t index, const ScriptValue* args, int32_t argc) {
    Raz1Object* legacy = legacyObject();
    CorePlayer* player = corePlayer();
    if (!legacy || !player || index < 0)
        return kUndefinedValue;
    // The native runs with the rights of the legacy object, whoever calls; the player's current
    // context serves only when the object has none.
    SecurityContextScope scope(
        player, legacy->securityContext() ? legacy->securityContext() : player->contentContexts().currentContext());
    Raz1Value function;
    player->raz1()->makeNativeFunction(uint32_t(legacyClassNumber_), uint32_t(index),
                                       Raz1PlayerState::NativeFunctionKind::Plain, &function);
    if (!function.isObject())
        return kUndefinedValue;
    // The converted arguments must stay where the collector looks: on the
    // stack while they are few, else in its scratch memory.
    Raz1Value onStack[kStackArguments];
    Raz1Value* argv = onStack;
    ScratchMark mark{};
    GC* gc = gcOf(this);
    // 500 arguments still fit on the stack; 501 go to scratch memory.
    bool scratch = argc > kStackArguments;
    if (scratch) {
        argv = static_cast<Raz1Value*>(gc->pushScratch(size_t(argc) * sizeof(Raz1Value), &mark));
        // Converting an argument can allocate and so start a collection, which must find a proper
        // value in the slots not filled yet.
        for (int32_t i = 0; i < argc; ++i)
            argv[i] = Raz1Value::undefined();
    }
    for (int32_t i = 0; i < argc; ++i)
        argv[i] = toLegacyValue(args[i]);
    Raz1Value answer = player->raz1()->callMethod(function.object(), Raz1Value::fromObject(legacy), argc, argv);
    // Popped only now, because argv points into this memory during the call.
    if (scratch)
        gc->popScratch(mark);
    return fromLegacyValue(answer);
}

// A null array calls the method with no arguments.
ScriptValue NetBridgeObject::invokeWithArgsArray(int32_t index, ArrayObject* array) {
    uint32_t n = array ? array->getLength() : 0;
    std::vector<ScriptValue> args(n);
    for (uint32_t i = 0; i < n; ++i)
        args[i] = array->get(i);
    return invoke(index, args.data(), int32_t(n));
}

void NetBridgeObject::setLegacyMember(const char* name, ScriptValue value) {
    Raz1Object* legacy = legacyObject();
    CorePlayer* player = corePlayer();
    auto* top = static_cast<PlayerTopScope*>(toplevel());
    if (!legacy || !player || !top)
        return;
    // Unlike invoke, which takes the legacy object's own context, a write is made with the rights
    // of the script that asked for it.
    SecurityContextScope scope(player, top->callerSecurityContext());
    legacy->setMemberByName(name, toLegacyValue(value), 0);
}

Raz1Value NetBridgeObject::legacyMember(const char* name) {
    Raz1Object* legacy = legacyObject();
    CorePlayer* player = corePlayer();
    Raz1Value v;
    if (!legacy || !player || !player->raz1()->getMemberByName(legacy, name, &v, 0, nullptr))
        return Raz1Value::undefined();
    return v;
}

Raz1Value NetBridgeObject::queryConnection(CorePlayer* player, void (*entry)(Raz1NativeCall&), Raz1Object* legacy,
                                           Raz1ScriptCaller* caller, uintptr_t methodCode, Raz1Value* argv,
                                           int32_t argc) {
    if (!player || !entry || !legacy)
        return Raz1Value::undefined();
    SecurityContextScope scope(
        player, legacy->securityContext() ? legacy->securityContext() : player->contentContexts().currentContext());
    Raz1NativeCall call{};
    call.player = player;
    call.argc = argc;
    call.args = argv;
    // An entry that sets no result thus answers undefined.
    call.result = Raz1Value::undefined();
    call.thisValue = Raz1Value::fromObject(legacy);
    call.methodNumber = methodCode;
    call.scriptCaller = caller;
    entry(call);
    return call.result;
}

Raz1Value NetBridgeObject::toLegacyValue(ScriptValue value) {
    if (!deepConversion_)
        return atomToScriptAtom(toplevel(), value, nullptr);
    // The table lives for one value. An object met twice inside that value becomes one copy, but
    // the same object passed as two arguments becomes two.
    PointerHashtable table(16);
    return atomToScriptAtom(toplevel(), value, &table);
}

ScriptValue NetBridgeObject::fromLegacyValue(Raz1Value value) { return Raz1Bridge::toScriptValue(toplevel(), value); }

uint64_t NetBridgeObject::nextSerialNumber() {
    // Past 2^53 a number no longer holds every integer: the count starts
    // again from 0.
    static std::atomic<uint64_t> count{0};
    // fetch_add gives the count before the addition, so the first object gets 1.
    uint64_t next = count.fetch_add(1) + 1;
    return next < (uint64_t(1) << 53) ? next : 0;
}

bool NetBridgeObject::bridgeCallback(String* methodName, int32_t argc, const ScriptValue* args, ScriptValue target,
                                     ScriptValue* result) {
    // Cleared before the first early return, so the caller can read it whatever the outcome.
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
    // The stack array has 501 slots, one for the target and 500 for arguments; 501 arguments need
    // 502 slots and come here.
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
        // Inside the try because reading a getter runs script, which may throw. Only undefined
        // counts as missing: a member holding null passes this test and fails in the call instead.
        if (isUndefinedWord(calleeOf(top, target, method)))
            return false;
        CorePlayer* player = core->player();
        TelemetrySpan span(".as.avmbridgecallback", player ? player->telemetry().session() : nullptr);
        ScriptValue answer = tuvo::callProperty(top, target, method, argc, argv);
        if (result)
            *result = answer;
        return true;
    } catch (ScriptThrow& thrown) {
        // The frame takes over the thrown exception first; exception() is read from it afterwards.
        frame.beginCatch(thrown);
        ScriptException* e = frame.exception();
        EventKind kind{core->constantString(kPlayerStrAsyncError), false, false};
        // The event goes to this object even when the method belonged to another target.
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
        // A given info is dispatched as it is; code, level, description, details and the extra
        // names are then ignored.
        if (!isUndefinedWord(info)) {
            if (!isObjectValue(info))
                return false;
            object = static_cast<ScriptObject*>(valuePointer(info));
        } else {
            object = static_cast<ObjectClass*>(top->objectClass())->createPlainObject();
            // Keys are interned for the property lookup, while the text values are ordinary new
            // strings.
            auto put = [&](const char* key, ScriptValue value) {
                top->setPublicProperty(object->toValue(), core->internStringLatin1(key), value);
            };
            auto text = [&](const char* t) { return stringToValue(core->newStringFromUTF8CString(t)); };
            // A null code or level still appears, as an empty string, whereas a null description
            // or details leaves its property out.
            put("code", text(code ? code : ""));
            put("level", text(level ? level : ""));
            // Names "a", "b", null with two values add two properties; without a value array both
            // are added holding undefined.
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
        // Reported directly, not as an "asyncError" event as in bridgeCallback.
        core->reportScriptError(frame.exception());
        return false;
    }
}

}  // namespace tuvo
