// The byte-code interpreter: runs the verified body of one method in a
// frame of its own. One script call is one native call of interpretMethod;
// script recursion is native recursion, bounded by the core's stack check.
//
// The register file holds, in order: the receiver, the parameters, the rest
// array or arguments object when the method asks for one, the other locals,
// the scope stack and the operand stack. Scope-stack entries above the depth
// in use always hold null, so the collector sees no stale objects there.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"

namespace tuvo {

class AbcPool;
class ExecCore;
class MethodEnv;
class MethodInfo;
class Multiname;
class Toplevel;
class Traits;

// Runs the method's byte code. argv[0] is the receiver and argv[1..argc]
// the arguments, already counted and coerced by the invocation entry.
ScriptValue interpretMethod(MethodEnv* env, int32_t argc, ScriptValue* argv);

// The invocation entry of a byte-code method: verifies it on its first
// call, checks the argument count, coerces the arguments to the declared
// parameter types (in place) and interprets it.
ScriptValue interpretedEntry(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodInfo* identity);

// Completes a multiname with run-time parts from the operand stack (top
// points at the topmost value): the name on top, the namespace below it.
// Returns the slot below the consumed values (the receiver's slot).
ScriptValue* resolveRuntimeMultiname(MethodEnv* env, Multiname* copy, ScriptValue* top);

// The type a coerce, astype or istype operand names (null for `*`).
Traits* lookupCoercionType(uint32_t multinameIndex, AbcPool* pool, Toplevel* toplevel);

// True when a value of v's kind is already of the builtin type numbered
// type (a coercion to it would change nothing).
bool valueKindSatisfies(ScriptValue v, uint32_t type);

// The general `+`: numbers add, and when either primitive is a string the
// texts concatenate.
ScriptValue addValues(ExecCore* core, ScriptValue a, ScriptValue b);

}  // namespace tuvo
