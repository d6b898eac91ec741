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
#include <new>

#include "vm/core/FrameLink.h"
#include "vm/core/MathUtils.h"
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
    // read only after a push wrote it). Global::Read: the body reads
    // `global` itself (getglobalscope and global names); other bodies leave
    // it to the support routines, which find the global scope themselves.
    enum class Global { Unread, Read };
    __attribute__((always_inline)) CompiledFrame(MethodEnv* e, ScriptValue* s, int32_t scopeDepth,
                                                 Global globalUse)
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
        global = globalUse == Global::Read ? outerGlobal() : kNullValue;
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

    // A body with debug information shows its registers, its scope stack
    // after them, to the debugger's call-stack entry when it has one: the
    // debugger reads and writes them there at a stop.
    __attribute__((always_inline)) void showRegisters(ScriptValue* registers) {
        if (__builtin_expect(debugEntry_ != nullptr, 0))
            showDebugRegisters(registers);
    }

    FrameLink* link() { return &link_; }
    FrameChain* chain() const { return chain_; }
    // Whether a leaf body's entry links a frame (aotLinkedLeaf): the chain's
    // entry limit is raised.
    static bool leafEntryLinks(MethodEnv* e);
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
    // The outer chain's first scope (null without one): `global` at the
    // entry of a body that reads it, and what a body's quiet entry path,
    // which has no frame, reads in its place.
    static ScriptValue outerGlobalOf(MethodEnv* e) {
        ScopeChain* c = e->scope();
        return c && c->count() ? c->scope(0) : kNullValue;
    }

private:
    ScriptValue outerGlobal() const { return outerGlobalOf(env); }
    // The slow paths, out of line: the core's stack and interrupt check,
    // then the debugger's call-stack entry when one is attached.
    void entryLimitHit();
    void leaveDebugEntry();
    void showDebugRegisters(ScriptValue* registers);

    FrameChain* chain_;
    FrameLink link_;
    // The debugger's call-stack entry (in debugEntryStorage_), null without one.
    void* debugEntry_ = nullptr;
    alignas(8) unsigned char debugEntryStorage_[96];
};

// A leaf body (one that names no support routine taking its frame and
// calls no other body: no site, no handler, no loop poll) makes no frame
// on its normal path: nothing it runs can see the frame chain, throw or
// recurse, so its translation keeps no stack of its own and saves no
// registers. Only while the chain's entry limit is raised (an interrupt
// waits, a debugger or sampler keeps call stacks) does its entry link a
// CompiledFrame, whose entry serves them as every other entry does: the
// body then runs inside that frame, out of line, so that the normal path
// carries none of it.
inline bool CompiledFrame::leafEntryLinks(MethodEnv* e) {
    return __atomic_load_n(&e->frameChain()->entryLimit, __ATOMIC_RELAXED) == FrameChain::kSignalled;
}

// The body (a lambda without captures) called with the entry's arguments
// (env among them, last).
template <class Body, class... Arguments>
__attribute__((noinline, cold)) auto aotLinkedLeaf(MethodEnv* env, Body body, Arguments... arguments) {
    // Nothing reads this frame's scope stack: the body pushes no scope.
    ScriptValue scopes[1] = {};
    CompiledFrame f(env, scopes, 0, CompiledFrame::Global::Unread);
    auto result = body(arguments...);
    f.leave();
    return result;
}

// ---------------------------------------------------------------------------
// The support routines: the out-of-line ones declared from their list
// (CompiledRoutines.def, which also names the inline ones defined below and
// in CompiledSites.h and CompiledElements.h).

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

#define TUVO_ROUTINE(result, name, parameters) result name parameters;
#define TUVO_INLINE_ROUTINE(name)
#define TUVO_LEAF_ROUTINE(name)
#include "vm/exec/CompiledRoutines.def"
#undef TUVO_LEAF_ROUTINE
#undef TUVO_INLINE_ROUTINE
#undef TUVO_ROUTINE

// The slow cases of the inline routines below (generated code names only
// the routines of the list).
bool aotTruthSlow(CompiledFrame* f, ScriptValue v);
ScriptValue aotAddSlow(CompiledFrame* f, ScriptValue a, ScriptValue b);
int32_t aotToInt(CompiledFrame* f, ScriptValue v);
// The abstract less-than: 1 true, 0 false, -1 undefined (NaN involved).
int aotCompareLess(CompiledFrame* f, ScriptValue a, ScriptValue b);
int32_t aotLooseEquals(CompiledFrame* f, ScriptValue a, ScriptValue b);
void aotPushScopeSlow(CompiledFrame* f, ScriptValue v, int32_t depth, ScopeKind kind);
// Serves an interrupt (script timeout, termination, safepoint) at a loop's
// back edge.
void aotPollInterrupt(CompiledFrame* f);
// ToInt32 of a double outside the 32-bit range.
int32_t aotNumberToInt32(void*, double d);

// A string key of a plain Object (its class overrides none of the key
// operations) whose text no binding table holds as a name: there the
// general property rules come to the object's own table with the key's
// table form. Find (a read or `in`) looks the text up among the interned
// strings without entering it; Store interns it.
enum class PlainKeyUse { Find, Store };
enum class PlainKey {
    General,  // the general rules serve
    Name,     // *key is the table form: the interned string or its small integer
    Absent,   // (Find) no string of the text is interned: no table holds it
};
// The support routines of o[key] and `in` share it.
PlainKey aotPlainObjectKey(CompiledFrame* f, ScriptObject* o, ScriptValue name, PlainKeyUse use, ScriptValue* key);

// The VM's side of the activation initializers: the invoker through which
// it calls aotActivationInitializer.
ScriptValue aotActivationInitializerInvoker(MethodEnv* env, int32_t argc, ScriptValue* argv);

// ---------------------------------------------------------------------------
// Inline routines on value words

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
    if (isDoubleValue(a) && isDoubleValue(b)) {
        // Neither test holds when either is NaN: undefined.
        double x = numberOf(a), y = numberOf(b);
        return x < y ? 1 : x >= y ? 0 : -1;
    }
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

// Every method pushes its receiver: inline unless the value is null or
// undefined (an error) or the scope is a with-scope.
inline void aotPushScope(CompiledFrame* f, ScriptValue v, int32_t depth, ScopeKind kind) {
    if (v <= kUndefinedValue || kind == ScopeKind::With) {
        aotPushScopeSlow(f, v, depth, kind);
        return;
    }
    if (depth == 0 && f->global <= kUndefinedValue)
        f->global = v;
    f->scopes[depth] = v;
}

// The frame of a body with debug information, shown to the debugger: its
// registers (receiver, parameters, locals) and scope stack, value words.
inline void aotDebugFrame(CompiledFrame* f, ScriptValue* registers) { f->showRegisters(registers); }

// The translator passes only words it knows are an object's or null's (a
// typed value of a class, vector or Array type): their pointer bits, which
// are null for either null word (and for undefined's).
inline ScriptObject* aotObjectOf(ScriptValue v) { return reinterpret_cast<ScriptObject*>(v & ~uint64_t(7)); }
// Null's words (and undefined's) carry no pointer: they give null.
inline String* aotStringOfWord(ScriptValue v) { return stringOf(v); }

// The poll reads the chain's entry limit, which is raised while an
// interrupt waits (and while a debugger is attached: then the poll finds
// nothing to serve).
// Bodies keep the word's address in a local (f's address escapes to every
// support routine, so f->interruptWord() would be read again at each back
// edge): one load and a branch.
// A method entry serves an interrupt, and keeps the debugger's or the
// sampler's call stack, through the raised entry limit (CompiledFrame): work
// of a callee done inline in its caller, without the callee's entry, is
// done only while the limit is not raised (else the callee is called).
// A guard's test, its late-bound branch laid out as the unlikely one: the
// compiler then keeps the fast path's numbers in machine registers and
// saves them only on the way into the late routine (every floating-point
// register is the callee's to clobber), not around the whole run of
// accesses.
inline __attribute__((always_inline)) bool aotInlinePath(bool hit) { return __builtin_expect(hit, 1); }

inline bool aotQuietEntry(CompiledFrame* f) {
    return __atomic_load_n(f->interruptWord(), __ATOMIC_RELAXED) != FrameChain::kSignalled;
}

inline void aotBackEdge(CompiledFrame* f, const uintptr_t* interrupts) {
    if (__builtin_expect(__atomic_load_n(interrupts, __ATOMIC_RELAXED) == FrameChain::kSignalled, 0))
        aotPollInterrupt(f);
}
inline void aotBackEdge(CompiledFrame* f) { aotBackEdge(f, f->interruptWord()); }

// ---------------------------------------------------------------------------
// Native representation back to value words (results, and parameters a
// body keeps in its registers).

inline ScriptValue aotBoxInt(int32_t v) { return intToValue(v); }
inline ScriptValue aotBoxUint(uint32_t v) { return uintToValue(v); }
inline ScriptValue aotBoxBoolean(int32_t v) { return boolToValue(v != 0); }
inline ScriptValue aotBoxString(String* s) { return stringToValue(s); }
inline ScriptValue aotBoxNamespace(Namespace* ns) { return namespaceToValue(ns); }
// Null's word is the object tag with no pointer: no test.
inline ScriptValue aotBoxObject(ScriptObject* o) {
    static_assert(kNullObject == kTagObject, "null's object word carries the object tag alone");
    return reinterpret_cast<uint64_t>(o) | kTagObject;
}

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
// The remainder of a division (the sign of the dividend), as the
// interpreter takes it.
inline double aotModulo(double a, double b) { return numberModulo(a, b); }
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

}  // namespace tuvo
