/*
 * These natives let script read and change the security state of the code that calls them. Most of
 * them begin with the caller's security context, which can be null, and each decides for itself
 * what a null caller means. The domain and policy file calls turn their arguments into Raz1Value
 * strings and pass them in a SecurityCommand to runSecurityCommand while a SecurityContextScope
 * for the caller is open. The two sandbox bridge natives work from top levels instead and move
 * values with copyAcrossBridge. Throughout, argv[0] is the receiver and script arguments start at
 * argv[1].
 */
#include "player/api/system/SecurityClass.h"

#include <new>

#include "BuiltinClassNumbers.h"
#include "player/api/loading/SandboxBridgeProxy.h"
#include "player/core/CorePlayer.h"
#include "player/core/CoreSettings.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/legacy/Raz1PlayerState.h"
#include "player/legacy/SecurityCommand.h"
#include "player/moviemodel/PlayerMovieState.h"
#include "player/security/SecurityContext.h"
#include "player/security/SecurityContextTable.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/ArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Arrays this long or longer are not copied across a bridge.
constexpr uint32_t kMaxBridgedElements = 0x20000000;

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
CorePlayer* playerOf(MethodEnv* env) { return coreOf(env)->player(); }

// Callers count on this not returning: they go on to use what they have just tested without a
// further guard. The error class is looked up in the top level of env.
[[noreturn]] void raise(MethodEnv* env, uint32_t errorClass, int32_t id, String* a1 = nullptr,
                        String* a2 = nullptr) {
    coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(errorClass), id, a1, a2);
}

// The scan goes by length, so it sees past an embedded zero: for the three units 'a', 0, 'b' it
// returns true at index 1. An empty string gives false.
bool hasZeroUnit(const String* s) {
    for (int32_t i = 0; i < s->length(); ++i)
        if (s->charAt(i) == 0)
            return true;
    return false;
}

// allowDomain and allowInsecureDomain: the domains, in their string forms,
// go to the player's security handler for the caller's context.
ScriptValue allowDomains(MethodEnv* env, int32_t argc, ScriptValue* argv, SecurityCommandType type) {
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    // This test precedes the argument count check, so application content gets the SecurityError
    // even when it passes no arguments. A null caller gets through.
    if (caller && caller->sandboxType() == kSandboxApplication)
        raise(env, kClassSecurityError, kErrorApplicationSandboxFeature);
    CorePlayer* player = playerOf(env);
    // Opened before the arguments are converted and closed on return, so it covers the conversions
    // as well as the command.
    SecurityContextScope scope(player, caller);
    PlayerVMCore* core = coreOf(env);
    scopeOf(env)->checkArgumentCount(argc, 1);
    // Converting a later argument can allocate, so the strings already made are held in storage
    // the collector knows about.
    PinnedValues<Raz1Value> values(env->core()->gc(), size_t(argc), Raz1Value::undefined());
    for (int32_t i = 0; i < argc; ++i) {
        // Script argument i sits one place further on because of the receiver: with argc 2,
        // argv[1] and argv[2] fill slots 0 and 1.
        String* text = core->valueToString(argv[i + 1]);
        // One string with a zero unit stops the whole call before the command runs, so the domains
        // ahead of it are not passed on either. allowInsecureDomain does not make this test.
        if (type == SecurityCommandType::AllowDomain && hasZeroUnit(text))
            raise(env, kClassSecurityError, kErrorAllowDomainStrings);
        values.data()[i] = player->raz1()->stringFromVmString(text);
    }
    // The command points into values rather than owning the strings, so values has to outlive
    // runSecurityCommand.
    SecurityCommand command{player, argc, values.data(), Raz1Value::undefined(), type};
    runSecurityCommand(command);
    return kUndefinedValue;
}

SecurityContext* callerOf(MethodEnv* env) { return scopeOf(env)->callerSecurityContext(); }

// The top level of a global object given by script; null for a value that
// is not an object.
Toplevel* toplevelOf(ScriptValue global) {
    return isObjectValue(global) ? static_cast<ScriptObject*>(valuePointer(global))->toplevel() : nullptr;
}

}  // namespace

void* SecurityClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) SecurityClass(t);
}

SecurityClass::SecurityClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createUninstantiable) {
    createPrototype();
}

void nativeClass_SecurityClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&SecurityClass::createClass);
    // The slot offsets equal the native sizes, so script slots begin right after the native
    // fields. Both sizes must fit in 16 bits. Instances add no native state, hence the plain
    // ScriptObject size.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(SecurityClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_Security_allowDomain(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return allowDomains(env, argc, argv, SecurityCommandType::AllowDomain);
}

ScriptValue native_Security_allowInsecureDomain(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    return allowDomains(env, argc, argv, SecurityCommandType::AllowInsecureDomain);
}

// The handler queues the policy file for the caller's context (an empty URL
// asks for nothing).
ScriptValue native_Security_loadPolicyFile(MethodEnv* env, int32_t, ScriptValue* argv) {
    SecurityContext* caller = callerOf(env);
    CorePlayer* player = playerOf(env);
    SecurityContextScope scope(player, caller);
    // Tested before the conversion, which would otherwise turn null into ordinary text and have it
    // taken for a URL.
    if (isNullOrUndefined(argv[1]))
        env->toplevel()->raiseNullArgumentError("url");
    Raz1Value url = player->raz1()->stringFromVmString(coreOf(env)->valueToString(argv[1]));
    SecurityCommand command{player, 1, &url, Raz1Value::undefined(), SecurityCommandType::LoadPolicyFile};
    runSecurityCommand(command);
    return kUndefinedValue;
}

// A null caller reads as false.
ScriptValue native_Security_get_exactSettings(MethodEnv* env, int32_t, ScriptValue*) {
    SecurityContext* caller = callerOf(env);
    return caller && caller->exactSettings() ? kTrueValue : kFalseValue;
}

ScriptValue native_Security_set_exactSettings(MethodEnv* env, int32_t, ScriptValue* argv) {
    SecurityContext* caller = callerOf(env);
    // Without a caller there is nowhere to keep the flag, so the write is dropped without an
    // error.
    if (!caller)
        return kUndefinedValue;
    // Once locked, every write raises, even one that repeats the current value.
    if (caller->exactSettingsLocked())
        raise(env, kClassSecurityError, kErrorExactSettingsLocked);
    caller->setExactSettings(booleanOf(argv[1]));
    return kUndefinedValue;
}

// The player configuration decides when it names the setting (1 true,
// 2 false); otherwise the player's own switch.
ScriptValue native_Security_get_disableRAZ1Loading(MethodEnv* env, int32_t, ScriptValue*) {
    callerOf(env);
    CorePlayer* player = playerOf(env);
    const CoreSettings* settings = player->settings();
    // Missing settings count as 0, which leaves the decision to the player's switch.
    int32_t setting = settings ? settings->disableRaz1Loading : 0;
    // With setting 2 the result is false even if the switch is on, so a successful write through
    // the setter need not show up here.
    bool on = setting == 0 ? movieStateOf(player).disableRaz1Loading : setting == 1;
    return on ? kTrueValue : kFalseValue;
}

// Only code that may reach the root content, when that content runs
// ActionScript 3, may change the switch.
ScriptValue native_Security_set_disableRAZ1Loading(MethodEnv* env, int32_t, ScriptValue* argv) {
    SecurityContext* caller = callerOf(env);
    CorePlayer* player = playerOf(env);
    SecurityContext* root = player->contentContexts().rootContext();
    // The order matters: canAccess is reached only with two non-null contexts and an ActionScript
    // 3 root, so it reports no violation for the earlier refusals.
    if (!caller || !root || !root->isAs3() || !SecurityContext::canAccess(caller, root, ViolationReport::Report))
        raise(env, kClassSecurityError, kErrorLegacyLoadingSetting);
    movieStateOf(player).disableRaz1Loading = booleanOf(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_Security_get_sandboxType(MethodEnv* env, int32_t, ScriptValue*) {
    SecurityContext* caller = callerOf(env);
    // Both a missing caller and a sandbox type without a name end up as null for script.
    const char* name = caller ? caller->sandboxTypeName() : nullptr;
    return name ? stringToValue(coreOf(env)->newStringLatin1(name)) : kNullObject;
}

// The page that embeds the player gives the domain; this platform has none.
ScriptValue native_Security_get_pageDomain(MethodEnv* env, int32_t, ScriptValue*) {
    callerOf(env);
    return kNullObject;
}

// There is no settings panel to show.
ScriptValue native_Security_showSettings(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

// Copies a call's arguments from this top level into the one that owns the global object in
// argv[1]. Refused input gives null, while an empty array passes through as a list of no elements.
ScriptValue native_Security_duplicateSandboxBridgeInputArguments(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* target = toplevelOf(argv[1]);
    if (!target || !isObjectValue(argv[2]))
        return kNullObject;
    auto* args = static_cast<ArrayObject*>(valuePointer(argv[2]));
    uint32_t count = args->length();
    // Checked before count sizes the two buffers below.
    if (count >= kMaxBridgedElements)
        return kNullObject;
    GC* gc = env->core()->gc();
    PinnedValues<ScriptValue> from(gc, count, kUndefinedValue);
    // All elements are read before any is copied, so the copy works on a fixed list even if the
    // source array changes meanwhile.
    for (uint32_t i = 0; i < count; ++i)
        from.data()[i] = args->getIndexProperty(i);
    PinnedValues<ScriptValue> to(gc, count, kUndefinedValue);
    copyAcrossBridge(env->toplevel(), target, from.data(), count, to.data());
    // The array is built in the target's top level, so the receiving code gets one of its own
    // arrays and not one of the caller's.
    return objectToValue(newArray(target, to.data(), count));
}

// The opposite direction to the input copy: a single value goes from the other side's top level
// into this one.
ScriptValue native_Security_duplicateSandboxBridgeOutputArgument(MethodEnv* env, int32_t, ScriptValue* argv) {
    Toplevel* source = toplevelOf(argv[1]);
    if (!source)
        return kNullObject;
    ScriptValue copied = kUndefinedValue;
    // argv[2] is treated as a list of one, so its address serves as the source buffer.
    copyAcrossBridge(source, env->toplevel(), &argv[2], 1, &copied);
    return copied;
}

}  // namespace tuvo
