// The interpreter's own pieces shared by its source files: the frame's
// environment that the core sees, the state of the dispatch loop, and the
// handlers of the opcode groups. Private to the Interpreter*.cpp files.
#pragma once

#include <cmath>
#include <cstdint>

#include "bytecode/OpcodeTable.h"
#include "vm/core/FrameLink.h"
#include "vm/core/Namespace.h"
#include "vm/core/ScriptValue.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledSites.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InterpretedCode.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodFrameEnvironment.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

class ScriptObject;

namespace interp {

using InterpretedFrameEnvironment = MethodFrameEnvironment;

// The state of the dispatch loop that a caught exception must find again.
struct LoopState {
    MethodEnv* env;
    ExecCore* core;
    Toplevel* toplevel;
    AbcPool* pool;
    MethodShape* shape;
    FrameLink* link;
    const uint8_t* codeStart;
    ScriptValue* registers;
    ScriptValue* scopeBase;
    ScriptValue* stackBase;
    ScriptValue* sp;
    int32_t scopeDepth;
    int32_t withBase;  // -1: none
    // Not beside sp: the loop stores both before a general handler, and
    // the compiler would otherwise pair the two in a vector register at
    // every dispatch.
    const uint8_t* pc;
    ScriptValue globalScope;
    intptr_t savedPc;
    bool floatPool;
    bool trace;
    Multiname scratchName;
    InterpretedCode* code;  // the method's decoded body
    SiteContext sites;      // the owner of the code's inline caches
    // The inline cache of the instruction running (executeObjectOp), or null.
    CompiledSite* site;
    // Numbers kept in the frame (see frameNumberAt): every word of the frame
    // (registers, scopes, operand stack) has a double beside it, boxDelta
    // bytes on, in a block of boxBytes bytes at boxBase. boxBytes is 0 when
    // the frame keeps none (large frames, tracing, a debugger listening).
    const char* boxBase;
    size_t boxBytes;
    ptrdiff_t boxDelta;
    // Null, or where a caller that wants the method's Number result unboxed
    // (interpretNumberPair) takes a number that returnvalue returns; the
    // frame then returns undefined instead.
    double* numberOut;
};

// Number results in the frame. A double that is not an int32 needs a box;
// instead of a new collected box, the interpreter writes it into the double
// that sits beside the frame word receiving it and makes the word point
// there (a double word whose box is that double). Such a word never leaves
// the frame: a move between frame words copies the double to the
// destination's own box (rehomed), and before any operation that could keep
// the value (a store into an object, an argument, a return, a throw, a
// scope) the word gets a collected box of its own (materialized). The frame
// lies on the native stack, so the collector's scan takes these words for
// what they are: pointers outside its heap.
inline bool isFrameNumber(const LoopState& s, ScriptValue v) {
    return isDoubleValue(v) && uintptr_t(valuePointer(v)) - uintptr_t(s.boxBase) < s.boxBytes;
}

// The value of d for the frame word `word`: an integer word when d is an
// int32 other than -0 (as doubleToValue decides), else a double word boxed
// beside `word` (or in a collected box when the frame keeps no numbers).
inline ScriptValue frameNumberAt(const LoopState& s, ScriptValue* word, double d) {
    if (d >= -2147483648.0 && d <= 2147483647.0) {
        int32_t i = int32_t(d);
        if (double(i) == d && !(i == 0 && std::signbit(d)))
            return intToValue(i);
    }
    if (!s.boxBytes)
        return boxDouble(s.core->gc(), d);
    double* box = reinterpret_cast<double*>(reinterpret_cast<char*>(word) + s.boxDelta);
    *box = d;
    return reinterpret_cast<uint64_t>(box) | kTagDouble;
}

// v as the content of the frame word `word`.
inline ScriptValue rehomed(const LoopState& s, ScriptValue* word, ScriptValue v) {
    if (!isFrameNumber(s, v))
        return v;
    double d = numberOf(v);
    double* box = reinterpret_cast<double*>(reinterpret_cast<char*>(word) + s.boxDelta);
    *box = d;
    return reinterpret_cast<uint64_t>(box) | kTagDouble;
}

// v with a collected box of its own when it is a number of the frame.
inline ScriptValue materialized(const LoopState& s, ScriptValue v) {
    return isFrameNumber(s, v) ? boxDouble(s.core->gc(), numberOf(v)) : v;
}

// The answer a findproperty site (see findThroughSite) keeps for this
// frame, if it holds: it depends only on the method's environment, the
// Traits of the one scope the method pushed (keyed by its dispatch table)
// and definitions; the entry's offset is the scope depth plus one (0:
// empty). `keyed` tells whether the frame's scopes are of the kind a site
// can keep an answer for, and `table` the key of the pushed scope.
struct FindSiteKey {
    bool keyed;
    const void* table;
};
// A String pushed as the scope (the receiver of a String method of the
// library) is keyed by its class's table: every String has that class's
// Traits, which is all that a find looks at in that scope.
inline FindSiteKey findSiteKey(const LoopState& s) {
    int32_t depth = s.scopeDepth;
    if (s.withBase >= 0 || depth > 1)
        return {false, nullptr};
    if (depth == 0)
        return {true, nullptr};
    ScriptValue scope = s.scopeBase[0];
    if (isObjectValue(scope))
        return {true, objectOf(scope)->dispatchTable()};
    if (isStringValue(scope))
        if (ClassClosure* strings = s.toplevel->classOfPrimitive(scope))
            return {true, strings->instanceTable()};
    return {false, nullptr};
}
inline bool findSiteHit(const LoopState& s, const CompiledSite* c, FindSiteKey key, ScriptValue* found) {
    if (!key.keyed || c->offset != uint32_t(s.scopeDepth) + 1 || c->env != s.env || c->table != key.table)
        return false;
    switch (c->kind) {
    case ScopeFind::Stack: *found = s.scopeBase[0]; break;
    case ScopeFind::Captured: *found = s.env->scope()->scope(c->slot); break;
    default: *found = objectToValue(c->lateTable); break;
    }
    return true;
}

inline bool truthOf(ExecCore* core, ScriptValue v) {
    if (isBooleanValue(v))
        return booleanOf(v);
    if (isIntegerValue(v))
        return integerPayload(v) != 0;
    return core->valueToBoolean(v);
}

inline int32_t low32(ScriptValue v) { return int32_t(uint32_t(uint64_t(integerPayload(v)))); }

inline int32_t toInt32(ExecCore* core, ScriptValue v) {
    return isIntegerValue(v) ? low32(v) : core->valueToInt32(v);
}

// A double truncated toward zero and saturated to int32 (NaN gives 0).
inline int32_t saturatedInt32(double d) {
    if (std::isnan(d))
        return 0;
    if (d >= 2147483647.0)
        return INT32_MAX;
    if (d <= -2147483648.0)
        return INT32_MIN;
    return int32_t(d);
}

// The null-reference error for null (1009) and undefined (1010).
[[noreturn]] inline void throwNullOrUndefined(Toplevel* tl, ScriptValue v) {
    tl->raiseTypeError(v == kUndefinedValue ? kErrorUndefinedObject : kErrorNullObject);
}

inline void nullCheck(Toplevel* tl, ScriptValue v) {
    if (isNullOrUndefined(v))
        throwNullOrUndefined(tl, v);
}

// Whether a block's code may hold float values (blocks above 47.15); the
// numeric steps below take float operands as floats only then.
enum class PoolFloats : uint8_t { Absent, Present };

inline PoolFloats poolFloatsOf(const LoopState& s) { return s.floatPool ? PoolFloats::Present : PoolFloats::Absent; }

// The numeric steps the interpreter and compiled code share.
// increment/decrement of a Number, and of an int, by delta.
ScriptValue incrementNumberValue(ExecCore* core, ScriptValue v, int32_t delta, PoolFloats floats);
ScriptValue incrementIntValue(ExecCore* core, ScriptValue v, int32_t delta);
// The abstract less-than of a and b: 1 true, 0 false, -1 undefined (a NaN
// was involved).
int compareLess(ExecCore* core, ScriptValue a, ScriptValue b, PoolFloats floats);

inline ScriptValue incrementNumberValue(LoopState& s, ScriptValue v, int32_t delta) {
    return incrementNumberValue(s.core, v, delta, poolFloatsOf(s));
}
inline ScriptValue incrementIntValue(LoopState& s, ScriptValue v, int32_t delta) {
    return incrementIntValue(s.core, v, delta);
}
// Two numbers (ints and doubles, in any mix) compare as doubles here, as
// the general rule compares them; anything else takes it.
inline int compareLess(LoopState& s, ScriptValue a, ScriptValue b) {
    if (isIntegerValue(a) && isIntegerValue(b))
        return integerPayload(a) < integerPayload(b);
    if (isNumberValue(a) && isNumberValue(b)) {
        double x = numberOf(a), y = numberOf(b);
        return x < y ? 1 : x >= y ? 0 : -1;
    }
    return compareLess(s.core, a, b, poolFloatsOf(s));
}

// The opcode groups outside the loop's own switch. pc is the instruction's
// position; each returns false for an opcode it does not handle.
bool executeValueOp(LoopState& s, const uint8_t* pc, const DecodedInstruction& ins);
bool executeObjectOp(LoopState& s, const uint8_t* pc, const DecodedInstruction& ins);

// The index operand of hasnext, nextname and nextvalue.
inline int32_t indexOperand(ScriptValue v) {
    if (isIntegerValue(v))
        return int32_t(uint32_t(uint64_t(integerPayload(v))));
    if (isDoubleValue(v))
        return VMCore::doubleToInt32(numberOf(v));
    return 0;
}
int32_t enumerationNextIndex(Toplevel* tl, ScriptValue object, int32_t index);
// What nextname and nextvalue read at a position.
enum class EnumerationPart { Name, Value };
ScriptValue enumerationEntry(Toplevel* tl, ScriptValue object, int32_t index, EnumerationPart part);

// The method's decoded code, its entry's tests and its frame's layout
// (InterpreterFrames.cpp), made on its first interpretation, once it is
// verified.
InterpretedCode* makeInterpretedCode(MethodInfo* method, Toplevel* tl, ExecCore* core);

}  // namespace interp

// A new Array holding count values (an array literal).
ScriptObject* newArrayOf(Toplevel* tl, const ScriptValue* values, int32_t count);

}  // namespace tuvo
