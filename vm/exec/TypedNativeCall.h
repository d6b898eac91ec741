// What a native's typed entry does, for arguments given as value words of
// any kind (callTypedNative): the missing arguments take their declared
// defaults, and inside the native's call-stack entry each argument is
// coerced to its parameter's type and the handler runs. Inline, so that the
// interpreter's call sites make the native's frame in the loop's own
// function.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>

#include "vm/core/CallStackEntry.h"
#include "vm/core/FrameLink.h"
#include "vm/exec/CompiledInvokers.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"

namespace tuvo {

// The signature is resolved (typedNativeEntry took the entry): the
// parameters after the passed ones take their declared defaults.
[[gnu::always_inline]] inline MethodShape* fillNativeDefaults(MethodEnv* env, int32_t passed, ScriptValue* argv) {
    MethodShape* s = env->method()->shape();
    uint32_t params = s->paramCount, required = params - s->optionalCount;
    for (uint32_t i = uint32_t(passed) + 1; i <= params; ++i)
        argv[i] = s->defaultValue(i - 1 - required);
    return s;
}

// The handler with its argc arguments coerced to their declared types in
// place: inside the native's frame, so that a conversion that throws (or
// runs a method) has the native on the call stack, as the generic thunk
// has.
[[gnu::always_inline]] inline ScriptValue coercedNativeHandlerCall(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    MethodInfo* m = env->method();
    MethodShape* s = m->shape();
    Toplevel* tl = env->toplevel();
    for (uint32_t i = 1; i <= uint32_t(argc); ++i) {
        Traits* t = s->paramType(i);
        if (t && !keptByCoercion(argv[i], t))
            argv[i] = coerceToType(tl, argv[i], t);
    }
    return reinterpret_cast<MethodThunk>(m->handler())(env, argc, argv);
}

// The same through a function address, for callNativeInFrame.
ScriptValue coercedNativeHandlerThunk(MethodEnv* env, int32_t argc, ScriptValue* argv);

// argv holds the receiver and argc arguments, a count for which
// typedNativeEntry (without kinds) gave env's native an entry; the errors
// are those of a coercion that fails, without the generic thunk's count
// checks and scratch arguments. While nobody is told of calls, the frame
// callNativeInFrame would give the call is made here: the native's entry
// linked untold, and MemoryError for the standard library's allocation
// failures; otherwise callNativeInFrame makes it (the debugger's and
// sampler's notice).
[[gnu::always_inline]] inline ScriptValue callTypedNative(MethodEnv* env, int32_t argc, const ScriptValue* argv) {
    // Room for every declared parameter: typedNativeEntry gives no entry to
    // a native with more than kTypedEntryArguments. The arguments are copied
    // (the caller's words stay as they are) and live on the native stack,
    // where the collector scans.
    ScriptValue args[kTypedEntryArguments + 1];
    for (int32_t i = 0; i <= argc; ++i)
        args[i] = argv[i];
    int32_t params = int32_t(fillNativeDefaults(env, argc, args)->paramCount);
    if (!nativeCallUntold(env)) [[unlikely]]
        return callNativeInFrame(env, params, args, &coercedNativeHandlerThunk);
    FrameLink* top = env->frameChain()->top;
    try {
        CallStackEntry entry(env->core(), env->frameEnvironment(), env->method(), CallStackEntry::Untold::Sampler);
        ScriptValue result = coercedNativeHandlerCall(env, params, args);
        entry.popUntold();
        return result;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    raiseNativeMemoryError(env, top);
}

}  // namespace tuvo
