// The contract between code compiled ahead of time (tools/aot) and the VM:
// the frame a compiled method keeps, the support routines it calls for what
// it does not do inline, and the pieces of the per-signature invokers that
// unpack a call by value words into a compiled body's typed parameters.
//
// Native representation in compiled bodies, by declared type:
//   int, uint, Boolean        32-bit integer (Boolean 0 or 1)
//   Number                    double
//   float                     C++ float (binary32): parameters, results and
//                             the invokers use it; inside a body a float is
//                             a float-box value word like any other value
//   String                    String* (null for null)
//   Namespace                 Namespace* (null for null)
//   other classes             ScriptObject* (null for null)
//   *, Object, void           ScriptValue
// A compiled body takes the receiver (as a value word), its declared
// parameters, then (rest parameter or `arguments`) a pointer to the extra
// argument words and their count, and its MethodEnv last.
//
// Generated code includes this header and CompiledBlock.h only: keep it
// small, everything heavy lives in CompiledCode*.cpp (the method entry
// reads MethodEnv and ScopeChain inline, so their headers come along).
#pragma once

#include <cstdint>

#include "vm/core/FrameLink.h"
#include "vm/core/ScriptValue.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScopeChain.h"

namespace tuvo {

class AbcPool;
class ExecCore;
class MethodEnv;
class MethodInfo;
class MethodShape;
class Namespace;
class ScriptException;
class ScriptObject;
class String;
class Toplevel;
class Traits;
class VMCore;
class CatchFrame;
struct CompiledSite;
struct ScriptThrow;

// The state a running compiled method shares with the support routines,
// built inline at every entry. The normal path links the method's two-word
// FrameLink on its core's chain, compares the frame's address with the
// chain's entry limit (one compare for the stack limit, a waiting interrupt
// and an attached debugger: entryLimitHit sorts them out), and stores the
// few words below; everything else the support routines reach through env
// when they need it. Every return unlinks (leave(), after the method's
// CatchFrame is left). A script error unwinding through the method does
// nothing here: the catching CatchFrame restores the chain it saved. So the
// frame has no destructor, and a compiled body needs no cleanup on the
// unwinding path (no landing pads: smaller code, faster to compile).
//
// The FrameLink is what stack traces, the default XML namespace and the
// calling code's context read; a compiled method makes no call-stack entry
// of its own unless a debugger is attached (then the entry lives here too,
// so that the debugger's stack lists compiled methods however they were
// called).
class CompiledFrame {
public:
    // scopes: the method's scope stack (scopeDepth entries; an entry is
    // read only after a push wrote it). readsGlobal: the body reads
    // `global` itself (getglobalscope and global names); other bodies leave
    // it to the support routines, which find the global scope themselves.
    __attribute__((always_inline)) CompiledFrame(MethodEnv* e, ScriptValue* s, int32_t scopeDepth,
                                                 bool readsGlobal)
        : env(e), scopes(s), scopeCapacity(scopeDepth), chain_(e->frameChain()),
          link_(chain_->top, e->frameEnvironment()) {
        // The stack check and interrupt poll of every method entry (the
        // limit read before the chain's top is written, which the compiler
        // could not tell apart from it). The watchdog's thread raises the
        // limit (VMCore::requestInterrupt): an atomic read, relaxed, as a
        // late sight of the raised limit only delays the interrupt to the
        // next entry or back edge.
        FrameChain* c = chain_;
        uintptr_t limit = __atomic_load_n(&c->entryLimit, __ATOMIC_RELAXED);
        c->top = &link_;
        if (__builtin_expect(reinterpret_cast<uintptr_t>(&link_) < limit, 0))
            entryLimitHit();
        global = readsGlobal ? outerGlobal() : kNullValue;
    }
    CompiledFrame(const CompiledFrame&) = delete;
    CompiledFrame& operator=(const CompiledFrame&) = delete;
    // The normal exit: the core's current link is the caller's again.
    __attribute__((always_inline)) void leave() {
        if (__builtin_expect(debugEntry_ != nullptr, 0))
            leaveDebugEntry();
        chain_->top = link_.previous();
    }

    MethodEnv* env;
    ScriptValue* scopes;
    int32_t withBase = -1;  // index of the lowest with-scope, -1: none
    int32_t pos = -1;       // code position of the instruction that runs
    int32_t scopeCapacity;
    // The global scope (getglobalscope), kept only in bodies that read it;
    // the support routines use globalScope().
    ScriptValue global;

    FrameLink* link() { return &link_; }
    FrameChain* chain() const { return chain_; }
    // The word back-edge polls read (aotBackEdge).
    const uintptr_t* interruptWord() const { return &chain_->entryLimit; }
    ExecCore* core() const { return env->core(); }
    Toplevel* toplevel() const { return env->toplevel(); }
    // (A template so that this header needs no MethodInfo: instantiated by
    // the support routines, which include it.)
    template <class Method = MethodInfo>
    AbcPool* pool() const {
        return static_cast<Method*>(env->method())->pool();
    }
    VMCore* vmCore() const { return chain_->core; }
    // The pool's site table (null until made; CompiledSites.h).
    CompiledSite* sites() const { return env->compiledSites(); }
    // The global scope: the outer chain's first scope, else the method's
    // own first scope once pushed.
    ScriptValue globalScope() const {
        ScriptValue outer = outerGlobal();
        return outer != kNullValue ? outer : global;
    }

private:
    ScriptValue outerGlobal() const {
        ScopeChain* c = env->scope();
        return c && c->count() ? c->scope(0) : kNullValue;
    }
    // The slow paths, out of line: the core's stack and interrupt check,
    // then the debugger's call-stack entry when one is attached.
    void entryLimitHit();
    void leaveDebugEntry();

    FrameChain* chain_;
    FrameLink link_;
    // The debugger's call-stack entry (in debugEntryStorage_), null without one.
    void* debugEntry_ = nullptr;
    alignas(8) unsigned char debugEntryStorage_[96];
};

// ---------------------------------------------------------------------------
// Value routines

[[noreturn]] void throwNullReference(MethodEnv* env);
[[noreturn]] void aotThrowNullOrUndefined(MethodEnv* env, ScriptValue v);
ScriptValue aotBoxNumber(ExecCore* core, double d);
int32_t aotNumberToInt32(void*, double d);
uint32_t aotNumberToUint(double d);
bool aotNumberToBoolean(double d);
ScriptValue aotUintToAtom(CompiledFrame* f, uint32_t u);
ScriptValue aotToPrimitive(CompiledFrame* f, ScriptValue v);
double aotToNumber(CompiledFrame* f, ScriptValue v);
int32_t aotToInt(CompiledFrame* f, ScriptValue v);
uint32_t aotToUint(CompiledFrame* f, ScriptValue v);
int32_t aotToBoolean(CompiledFrame* f, ScriptValue v);
double aotAtomToNumberFast(CompiledFrame* f, ScriptValue v);
uint32_t aotAtomToUintNullable(CompiledFrame* f, ScriptValue v);
int32_t aotAtomToIntFast(CompiledFrame* f, ScriptValue v);
bool aotIsTrueAtom(CompiledFrame* f, ScriptValue v);
ScriptValue aotUndefinedToNull(CompiledFrame* f, ScriptValue v);
String* aotCoerceToString(CompiledFrame* f, ScriptValue v);
String* aotConvertToString(CompiledFrame* f, ScriptValue v);
String* aotEscapeXmlElement(CompiledFrame* f, ScriptValue v);
Namespace* aotCoerceToNamespace(CompiledFrame* f, ScriptValue v);
String* aotTypeOf(CompiledFrame* f, ScriptValue v);
int32_t aotLooseEquals(CompiledFrame* f, ScriptValue a, ScriptValue b);
int32_t aotStrictEquals(CompiledFrame* f, ScriptValue a, ScriptValue b);
int32_t aotStringEquals(CompiledFrame* f, String* a, String* b);
String* aotConcatStrings(CompiledFrame* f, String* a, String* b);
int32_t aotIsType(CompiledFrame* f, ScriptValue v, ScriptValue classValue);
ScriptValue aotAsType(CompiledFrame* f, ScriptValue v, ScriptValue classValue);
int32_t aotInstanceOf(CompiledFrame* f, ScriptValue v, ScriptValue function);
int32_t aotIn(CompiledFrame* f, ScriptValue name, ScriptValue object);

// ---------------------------------------------------------------------------
// Instructions on values (the operand and result are value words; the
// routine names follow the instruction they stand for)

ScriptValue aotPoolUint(CompiledFrame* f, uint32_t index);
ScriptValue aotPoolDouble(CompiledFrame* f, uint32_t index);
ScriptValue aotPoolFloat(CompiledFrame* f, uint32_t index);
ScriptValue aotPoolString(CompiledFrame* f, uint32_t index);
ScriptValue aotPoolNamespace(CompiledFrame* f, uint32_t index);

ScriptValue aotAddSlow(CompiledFrame* f, ScriptValue a, ScriptValue b);
ScriptValue aotArithmetic(CompiledFrame* f, uint8_t opcode, ScriptValue a, ScriptValue b);
ScriptValue aotUnary(CompiledFrame* f, uint8_t opcode, ScriptValue v);
ScriptValue aotBitwise(CompiledFrame* f, uint8_t opcode, ScriptValue a, ScriptValue b);
bool aotTruthSlow(CompiledFrame* f, ScriptValue v);
// The abstract less-than: 1 true, 0 false, -1 undefined (NaN involved).
int aotCompareLess(CompiledFrame* f, ScriptValue a, ScriptValue b);
ScriptValue aotCoerce(CompiledFrame* f, ScriptValue v, uint32_t typeName);
// The coercion to a type the body resolved before (t; null: the type named
// typeName, resolved now, which raises what resolving it raises; a typeName
// of 0 with a null t: any type).
ScriptValue aotCoerceToType(CompiledFrame* f, ScriptValue v, Traits* t, uint32_t typeName);
// The type a multiname of the pool names (null: any type); raises as a
// coercion to it would when it names none.
Traits* aotTypeNamed(CompiledFrame* f, uint32_t typeName);
ScriptValue aotAsTypeName(CompiledFrame* f, ScriptValue v, uint32_t typeName);
ScriptValue aotIsTypeName(CompiledFrame* f, ScriptValue v, uint32_t typeName);
ScriptValue aotDomainLoad(CompiledFrame* f, uint8_t opcode, ScriptValue address);
void aotDomainStore(CompiledFrame* f, uint8_t opcode, ScriptValue value, ScriptValue address);

inline bool aotTruth(CompiledFrame* f, ScriptValue v) {
    if (isBooleanValue(v))
        return booleanOf(v);
    if (isIntegerValue(v))
        return integerPayload(v) != 0;
    return aotTruthSlow(f, v);
}

inline ScriptValue aotAdd(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    if (isIntegerValue(a) && isIntegerValue(b)) {
        int64_t r = integerPayload(a) + integerPayload(b);
        if (fitsIntegerPayload(r))
            return integerToValue(r);
    }
    return aotAddSlow(f, a, b);
}

// `local = local + right` on a method's string local (the translator proves
// that the `+` consumes the local's only copy and the result goes straight
// back to it). *owned is the string that local holds and no one else has
// seen (the translator clears it wherever the local is read otherwise):
// that one grows in place when its buffer has room, so a loop of appends
// makes no string per step. Any other left operand, or a right operand
// that is not a string or an integer, takes the ordinary `+`.
ScriptValue aotAppendToLocal(CompiledFrame* f, ScriptValue left, ScriptValue right, String** owned);

inline ScriptValue aotSubtract(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    if (isIntegerValue(a) && isIntegerValue(b)) {
        int64_t r = integerPayload(a) - integerPayload(b);
        if (fitsIntegerPayload(r))
            return integerToValue(r);
    }
    return aotArithmetic(f, 0xA1, a, b);
}

inline int32_t aotInt32Of(CompiledFrame* f, ScriptValue v) {
    return isIntegerValue(v) ? int32_t(uint32_t(uint64_t(integerPayload(v)))) : aotToInt(f, v);
}

inline int aotCompare(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    if (isIntegerValue(a) && isIntegerValue(b))
        return integerPayload(a) < integerPayload(b);
    return aotCompareLess(f, a, b);
}

inline bool aotEqualsBool(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    if (isIntegerValue(a) && isIntegerValue(b))
        return a == b;
    return aotLooseEquals(f, a, b) != 0;
}

inline bool aotStrictEqualsBool(CompiledFrame* f, ScriptValue a, ScriptValue b) {
    if (a == b && !isDoubleValue(a) && !isFloatValue(a))
        return true;
    return aotStrictEquals(f, a, b) != 0;
}

// ---------------------------------------------------------------------------
// Scopes, names, properties and calls. A slice is the run of operand-stack
// words an instruction consumes: the receiver, the run-time parts of its
// name (namespace, then name) when the multiname has them, then the call's
// arguments. The result replaces the slice's first word.

void aotPushScopeSlow(CompiledFrame* f, ScriptValue v, int32_t depth, bool with);
// Every method pushes its receiver: inline unless the value is null or
// undefined (an error) or the scope is a with-scope.
inline void aotPushScope(CompiledFrame* f, ScriptValue v, int32_t depth, bool with) {
    if (v <= kUndefinedValue || with) {
        aotPushScopeSlow(f, v, depth, with);
        return;
    }
    if (depth == 0 && f->global <= kUndefinedValue)
        f->global = v;
    f->scopes[depth] = v;
}
void aotPopScope(CompiledFrame* f, int32_t depth);
ScriptValue aotOuterScope(CompiledFrame* f, uint32_t index);
ScriptValue aotFindProperty(CompiledFrame* f, uint32_t name, int32_t depth, ScriptValue* slice);
ScriptValue aotFindPropStrict(CompiledFrame* f, uint32_t name, int32_t depth, ScriptValue* slice);
ScriptValue aotGetLex(CompiledFrame* f, uint32_t name, int32_t depth);
// getlex of a name that no scope of the method can hold (the translator
// proved it): the property of the global object the definition cache
// holds for the name, through the site when there is one.
ScriptValue aotGetDefinedLex(CompiledFrame* f, uint32_t name, CompiledSite* site);
ScriptValue aotFindDef(CompiledFrame* f, uint32_t name);

ScriptValue getPropertyByName(CompiledFrame* f, uint32_t name, ScriptValue* slice);
void setPropertyByName(CompiledFrame* f, uint32_t name, ScriptValue* slice, ScriptValue value);
void initPropertyByName(CompiledFrame* f, uint32_t name, ScriptValue* slice, ScriptValue value);
ScriptValue aotDeleteProperty(CompiledFrame* f, uint32_t name, ScriptValue* slice);
ScriptValue aotGetDescendants(CompiledFrame* f, uint32_t name, ScriptValue* slice);
ScriptValue getSuperByName(CompiledFrame* f, uint32_t name, ScriptValue* slice);
void setSuperByName(CompiledFrame* f, uint32_t name, ScriptValue* slice, ScriptValue value);
ScriptValue aotGetSlot(CompiledFrame* f, ScriptValue object, uint32_t slot);
void aotSetSlot(CompiledFrame* f, ScriptValue object, uint32_t slot, ScriptValue value);
ScriptValue aotGetGlobalSlot(CompiledFrame* f, uint32_t slot);
void aotSetGlobalSlot(CompiledFrame* f, uint32_t slot, ScriptValue value);

ScriptValue callPropertyByName(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice);
ScriptValue aotCallPropLex(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice);
ScriptValue callSuperByName(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice);
ScriptValue aotConstructProperty(CompiledFrame* f, uint32_t name, int32_t argc, ScriptValue* slice);
// slice: the function, the receiver, the arguments.
ScriptValue aotCallValue(CompiledFrame* f, int32_t argc, ScriptValue* slice);
// slice: the constructor, then the arguments.
ScriptValue aotConstruct(CompiledFrame* f, int32_t argc, ScriptValue* slice);
ScriptValue aotCallMethod(CompiledFrame* f, uint32_t dispatchId, int32_t argc, ScriptValue* slice);
// An object-typed argument from a value word known to hold that type or null.
inline ScriptObject* aotObjectOf(ScriptValue v) {
    return isObjectValue(v) ? static_cast<ScriptObject*>(valuePointer(v)) : nullptr;
}
// Method environments for calls bound at compile time. The environment at
// dispatchId (0-based) of the value's dispatch table; a value that is not
// an object uses the instance table of its builtin class (String, Number,
// Boolean, Namespace, ...). TypeError 1009 for null, 1010 for undefined.
MethodEnv* aotMethodEnvOfValue(CompiledFrame* f, uint32_t dispatchId, ScriptValue v);
// The environment implementing the interface method `identity` on the
// object, found through the seven interface slots of its dispatch table.
// TypeError 1009/1010 for null/undefined, 1034 when the object's class
// does not implement the interface.
MethodEnv* aotInterfaceMethod(CompiledFrame* f, MethodInfo* identity, ScriptValue object);
// The block's method at index (the identity of an interface method).
MethodInfo* aotPoolMethod(CompiledFrame* f, uint32_t index);
// Calls env on the slice's receiver and arguments (value words, coerced by
// the callee's invoker).
ScriptValue aotInvoke(CompiledFrame* f, MethodEnv* env, int32_t argc, ScriptValue* slice);
// The Traits of Vector.<element> (element null: Vector.<*>), the same one
// the Vector class's type application gives.
Traits* aotVectorTypeFor(CompiledFrame* f, Traits* element);
ScriptValue aotCallStatic(CompiledFrame* f, uint32_t method, int32_t argc, ScriptValue* slice);
void aotConstructSuper(CompiledFrame* f, int32_t argc, ScriptValue* slice);
// The same for a receiver known to be of the running method's class (or
// null): no coercion of the receiver.
void aotConstructSuperOfClass(CompiledFrame* f, int32_t argc, ScriptValue* slice);
ScriptValue aotApplyType(CompiledFrame* f, int32_t argc, ScriptValue* slice);

// Enumeration.
ScriptValue aotHasNext(CompiledFrame* f, ScriptValue object, ScriptValue index);
ScriptValue aotNextName(CompiledFrame* f, ScriptValue object, ScriptValue index);
ScriptValue aotNextValue(CompiledFrame* f, ScriptValue object, ScriptValue index);
ScriptValue aotHasNext2(CompiledFrame* f, ScriptValue* object, ScriptValue* index);

// ---------------------------------------------------------------------------
// Object creation, exceptions and the default XML namespace

ScriptValue aotNewObject(CompiledFrame* f, int32_t pairCount, ScriptValue* words);
ScriptValue aotNewArray(CompiledFrame* f, int32_t count, ScriptValue* words);
ScriptValue createActivation(CompiledFrame* f);
ScriptValue createClosure(CompiledFrame* f, uint32_t method, int32_t depth);
// slice: the base class value, replaced by the new class.
ScriptValue createScriptClass(CompiledFrame* f, uint32_t classIndex, int32_t depth, ScriptValue base);
ScriptValue aotNewRestArray(CompiledFrame* f, const ScriptValue* words, int32_t count);
// argv: the receiver then the declared parameters' words (params of them);
// extra: the ones past them; passed: the number of arguments the caller
// passed.
ScriptValue aotCreateArguments(CompiledFrame* f, const ScriptValue* argv, int32_t params, const ScriptValue* extra,
                               int32_t passed);
// Gives the receiver's slots their declared values (an initializer).
void aotInitializeSlots(CompiledFrame* f, ScriptValue receiver);
// The activation initializer of a compiled method (the entries of a
// block's activation-initializer table): a compiled body of no parameters
// that gives the new activation's slots their declared values; and the
// invoker through which the VM calls it.
ScriptValue aotActivationInitializer(ScriptValue activation, MethodEnv* env);
ScriptValue aotActivationInitializerInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv);
[[noreturn]] void aotThrow(CompiledFrame* f, ScriptValue value);
void aotDxns(CompiledFrame* f, uint32_t uri);
void aotDxnsLate(CompiledFrame* f, ScriptValue value);
void aotDebugLine(CompiledFrame* f, uint32_t line);
void aotDebugFile(CompiledFrame* f, uint32_t file);
void aotCheckFilter(CompiledFrame* f, ScriptValue v);
ScriptValue aotEscapeXmlAttribute(CompiledFrame* f, ScriptValue v);
// Serves an interrupt (script timeout, termination, safepoint) at a loop's
// back edge.
void aotPollInterrupt(CompiledFrame* f);
// The poll reads the chain's entry limit, which is raised while an
// interrupt waits (and while a debugger is attached: then the poll finds
// nothing to serve).
// Bodies keep the word's address in a local (f's address escapes to every
// support routine, so f->interruptWord() would be read again at each back
// edge): one load and a branch.
inline void aotBackEdge(CompiledFrame* f, const uintptr_t* interrupts) {
    if (__builtin_expect(__atomic_load_n(interrupts, __ATOMIC_RELAXED) == FrameChain::kSignalled, 0))
        aotPollInterrupt(f);
}
inline void aotBackEdge(CompiledFrame* f) { aotBackEdge(f, f->interruptWord()); }
// The lookupswitch index: the case number, or -1 for the default.
int32_t aotSwitchIndex(ScriptValue v, uint32_t caseCount);

// One handler of a compiled method's catch table, in the block's order.
struct CompiledCatch {
    int32_t from;
    int32_t to;
    uint32_t name;      // multiname of the catch variable; 0: none
    uint32_t typeName;  // multiname of the caught type; 0: any type
    // The catch variable's slot as the block encodes it: the type's
    // multiname index as a u30, then zero bytes.
    uint8_t slot[12];
};

// After a ScriptThrow reached the method's CatchFrame: ends the catch,
// picks the first handler (in table order) whose range holds the frame's
// position and whose type the thrown value has, resets the scope stack and
// returns the handler's index with the value stored at *value; rethrows to
// the next frame when none takes it.
int32_t matchCatchHandler(CompiledFrame* f, CatchFrame* frame, const ScriptThrow& thrown,
                          const CompiledCatch* handlers, int32_t count, ScriptValue* value);
ScriptValue aotNewCatchScope(CompiledFrame* f, const CompiledCatch* handler);

// ---------------------------------------------------------------------------
// Invokers: from value words to a compiled body's typed parameters and back.

// Resolves the signature, checks the argument count (ArgumentError 1063).
MethodShape* aotEnterInvoker(MethodEnv* env, int32_t argc);
// The compiled body of the environment's method.
uintptr_t aotBodyOf(MethodEnv* env);
// Argument i (1-based; i > argc takes the declared default) converted to
// the declared type and to its native representation.
int32_t aotArgInt(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
uint32_t aotArgUint(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
int32_t aotArgBoolean(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
double aotArgNumber(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
float aotArgFloat(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
String* aotArgString(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
Namespace* aotArgNamespace(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
ScriptObject* aotArgObject(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
ScriptValue aotArgValue(MethodEnv* env, MethodShape* s, int32_t argc, ScriptValue* argv, uint32_t i);
// The extra arguments of a method with a rest parameter or `arguments`.
inline ScriptValue* aotExtraArgs(MethodShape* s, uint32_t params, ScriptValue* argv) { return argv + 1 + params; }

// Native representation back to value words (results, and parameters a
// body keeps in its registers).
inline ScriptValue aotBoxInt(int32_t v) { return intToValue(v); }
inline ScriptValue aotBoxUint(uint32_t v) { return uintToValue(v); }
inline ScriptValue aotBoxBoolean(int32_t v) { return boolToValue(v != 0); }
ScriptValue aotBoxDouble(MethodEnv* env, double v);
ScriptValue aotBoxFloat(MethodEnv* env, float v);
inline ScriptValue aotBoxString(String* s) { return stringToValue(s); }
inline ScriptValue aotBoxNamespace(Namespace* ns) { return namespaceToValue(ns); }
inline ScriptValue aotBoxObject(ScriptObject* o) { return objectToValue(o); }

// ---------------------------------------------------------------------------
// Typed work inside a body. The translator keeps int, uint, Boolean and
// Number working values (and the exact int64 sums of 32-bit integers) in
// C++ variables of those types and converts them only where a value word
// is needed.

inline double aotDoubleFromBits(uint64_t bits) {
    double d;
    __builtin_memcpy(&d, &bits, sizeof d);
    return d;
}
// ToInt32 of a double: the plain truncation when it is in range.
inline int32_t aotDoubleToInt32(double d) {
    if (d > -2147483649.0 && d < 2147483648.0)
        return int32_t(d);
    return aotNumberToInt32(nullptr, d);
}
// A double used as an element index: the index when it is an integer in
// [0, 2^32), else an index no list reaches (the late-bound path decides).
inline uint64_t aotDoubleIndex(double d) {
    if (d >= 0 && d < 4294967296.0 && double(uint32_t(d)) == d)
        return uint32_t(d);
    return ~uint64_t(0);
}
// ToBoolean of a double: false for zeros and NaN.
inline bool aotDoubleTruth(double d) { return d == d && d != 0; }
double aotModuloSlow(double a, double b);
// The remainder of a division (the sign of the dividend): integral
// operands of the 32-bit range, the common case, without a library call.
inline double aotModulo(double a, double b) {
    if (a > -2147483649.0 && a < 2147483648.0 && b > -2147483649.0 && b < 2147483648.0) {
        int32_t x = int32_t(a), y = int32_t(b);
        if (double(x) == a && double(y) == b && y != 0) {
            // y = -1 leaves no remainder (and INT32_MIN % -1 would trap).
            int32_t r = y == -1 ? 0 : x % y;
            if (r == 0)
                return __builtin_signbit(a) ? -0.0 : 0.0;
            return double(r);
        }
    }
    return aotModuloSlow(a, b);
}
// The value word of a number: an integer word when the double is a 32-bit
// integer other than -0 (as the VM's own boxing), else a double box.
inline ScriptValue aotBoxNumberValue(MethodEnv* env, double d) {
    if (d > -2147483649.0 && d < 2147483648.0) {
        int32_t i = int32_t(d);
        if (double(i) == d && (i != 0 || !__builtin_signbit(d)))
            return intToValue(i);
    }
    return aotBoxDouble(env, d);
}
// An exact integer sum or difference of 32-bit values: an integer word,
// as the value-word addition gives.
inline ScriptValue aotBoxLong(int64_t v) { return integerToValue(v); }
// The product of two 32-bit integers under ToInt32, as the double product
// would give it (exact below 2^53, else rounded first).
inline int32_t aotMultiplyToInt32(int64_t a, int64_t b) {
    int64_t p = a * b;
    if (p > -(int64_t(1) << 53) && p < (int64_t(1) << 53))
        return int32_t(uint32_t(uint64_t(p)));
    return aotNumberToInt32(nullptr, double(a) * double(b));
}

// A body's return: the value coerced to the declared return type, then in
// the type's native representation. The body then leaves its frame.
ScriptValue aotReturnValue(CompiledFrame* f, ScriptValue v);
int32_t aotReturnInt(CompiledFrame* f, ScriptValue v);
uint32_t aotReturnUint(CompiledFrame* f, ScriptValue v);
int32_t aotReturnBoolean(CompiledFrame* f, ScriptValue v);
double aotReturnNumber(CompiledFrame* f, ScriptValue v);
float aotReturnFloat(CompiledFrame* f, ScriptValue v);
String* aotReturnString(CompiledFrame* f, ScriptValue v);
Namespace* aotReturnNamespace(CompiledFrame* f, ScriptValue v);
ScriptObject* aotReturnObject(CompiledFrame* f, ScriptValue v);

}  // namespace tuvo
