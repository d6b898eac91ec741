// The two invokers of compiled bodies that have no invoker of their own:
// they take a call by value words (argv[0] the receiver), convert each
// argument to its parameter's native representation as the method's shape
// declares it, call the body with the x86-64 calling convention of
// compiled code, and box the result. The Number form is for bodies whose
// result is a Number (read from the floating-point return register); the
// general form reads the result by the declared result type.
//
// The other way round, natives have typed entries (generated with the
// block's native tables): compiled code passes arguments in their native
// representations, the entry boxes them and calls the handler without the
// generic thunk's conversions (aotCallNativeTyped).
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class MethodEnv;
class Toplevel;
class Traits;

ScriptValue compiledGeneralInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue compiledNumberInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv);

// The letter of a declared type's native representation, as the translator
// writes signatures: I int, U uint, B Boolean, D Number, F float, S String,
// N Namespace, O any other class, A a value word (Object, void, untyped).
char representationLetter(Traits* t);

// The typed entry of callee's native for a call with argc arguments whose
// native representations are the letters of `kinds`: when callee is a
// native (not a compiled body) with typed entries, argc lies between its
// required and declared parameter counts, and each argument's letter is its
// parameter's, so the handler takes the boxed arguments as they are; else 0.
// Null kinds: arguments of any representations, which the caller coerces to
// the parameters' types itself (the interpreter's String calls).
uintptr_t typedNativeEntry(Toplevel* toplevel, MethodEnv* callee, int32_t argc, const char* kinds);

// The most parameters of a native that has typed entries (the native
// tables' writer gives none to a native with more): a caller that passes a
// typed entry's arguments in memory needs room for that many after the
// receiver.
constexpr uint32_t kTypedEntryArguments = 8;

}  // namespace tuvo
