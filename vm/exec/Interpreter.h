// The byte-code interpreter: runs the verified body of one method in a
// frame of its own. One script call is one native call of interpretedEntry;
// script recursion is native recursion, bounded by the core's stack check.
//
// The register file holds, in order: the receiver, the parameters, the rest
// array or arguments object when the method asks for one, the other locals,
// the scope stack and the operand stack. Scope-stack entries above the depth
// in use always hold null, so the collector sees no stale objects there.
#pragma once

#include <cstdint>

#include "vm/core/BuiltinType.h"
#include "vm/core/ScriptValue.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

class AbcPool;
class ExecCore;
class MethodEnv;
class MethodInfo;
class Multiname;
class Toplevel;
class Traits;

// The invocation entry of a byte-code method: verifies it on its first
// call, checks the argument count, coerces the arguments to the declared
// parameter types (in place) and interprets it.
ScriptValue interpretedEntry(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodInfo* identity);

// The body of a NumberPairCall of env's byte-code method, declared
// (Number, Number):Number; verifies the method first (as its first call
// would), so it is asked for only where a call follows.
double (*interpretedNumberPairBody(MethodEnv* env))(ScriptValue receiver, double a, double b, MethodEnv* env);

// Completes a multiname with run-time parts from the operand stack (top
// points at the topmost value): the name on top, the namespace below it.
// Returns the slot below the consumed values (the receiver's slot).
ScriptValue* resolveRuntimeMultiname(MethodEnv* env, Multiname* copy, ScriptValue* top);

// The type a coerce, astype or istype operand names (null for `*`).
Traits* lookupCoercionType(uint32_t multinameIndex, AbcPool* pool, Toplevel* toplevel);

namespace interp {

constexpr uint32_t builtinBit(BuiltinType t) { return 1u << t; }

// The builtin types a value of each tag satisfies without looking at the
// object (index: the tag; the four nulls take row 0). Undefined and float
// boxes satisfy none here: their types are decided elsewhere.
constexpr uint32_t builtinTypesOfTag(uint32_t tag) {
    switch (tag) {
    case kTagNone: return builtinBit(kBuiltinNull);
    case kTagObject: return builtinBit(kBuiltinObject);
    case kTagString: return builtinBit(kBuiltinObject) | builtinBit(kBuiltinString);
    case kTagNamespace: return builtinBit(kBuiltinObject) | builtinBit(kBuiltinNamespace);
    case kTagBoolean: return builtinBit(kBuiltinObject) | builtinBit(kBuiltinBoolean);
    case kTagInteger:
    case kTagDouble: return builtinBit(kBuiltinObject) | builtinBit(kBuiltinNumber);
    default: return 0;
    }
}

inline constexpr uint32_t kBuiltinTypesOfTag[8] = {
    builtinTypesOfTag(0), builtinTypesOfTag(1), builtinTypesOfTag(2), builtinTypesOfTag(3),
    builtinTypesOfTag(4), builtinTypesOfTag(5), builtinTypesOfTag(6), builtinTypesOfTag(7),
};
static_assert(kBuiltinTypeCount <= 32, "a builtin type set is one 32-bit word");

// The builtin types whose coercion gives the null object back as it is
// (every type but the primitives and void, which make a value of their own).
inline constexpr uint32_t kTypesKeepingNull =
    ~(builtinBit(kBuiltinBoolean) | builtinBit(kBuiltinFloat) | builtinBit(kBuiltinInt) |
      builtinBit(kBuiltinNumber) | builtinBit(kBuiltinString) | builtinBit(kBuiltinUint) | builtinBit(kBuiltinVoid));

}  // namespace interp

// True when a value of v's kind is already of the builtin type numbered
// type (a coercion to it would change nothing).
inline bool valueKindSatisfies(ScriptValue v, uint32_t type) {
    uint32_t tag = isNull(v) ? kTagNone : valueTag(v);
    return type < kBuiltinTypeCount && (interp::kBuiltinTypesOfTag[tag] >> type) & 1;
}

// Whether coercing v to t (not null) leaves it as it is, told without a
// call for the common cases of typed code: a value whose kind is of the
// type, an instance of exactly t, an int of the int or uint range, and the
// null object for a type whose coercion keeps it. False only means that the
// coercion must run.
inline bool keptByCoercion(ScriptValue v, Traits* t) {
    uint32_t type = t->builtinType();
    if (valueKindSatisfies(v, type))
        return true;
    if (isObjectValue(v))
        return objectOf(v)->dispatchTable()->traits() == t;
    if (isIntegerValue(v)) {
        int64_t i = integerPayload(v);
        return type == kBuiltinInt ? i >= INT32_MIN && i <= INT32_MAX : type == kBuiltinUint && i >= 0 && i <= UINT32_MAX;
    }
    if (v == kUndefinedValue)
        return type == kBuiltinVoid;
    return v == kNullObject && type < kBuiltinTypeCount && (interp::kTypesKeepingNull >> type) & 1;
}

// The general `+`: numbers add, and when either primitive is a string the
// texts concatenate.
ScriptValue addValues(ExecCore* core, ScriptValue a, ScriptValue b);

}  // namespace tuvo
