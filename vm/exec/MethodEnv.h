// A method bound to the scope it runs in: every dispatch-table entry is one,
// every function object owns one, and every call of script code goes
// through one. It carries the method, its scope chain (and through it the
// dispatch table, the Toplevel and the ABC environment), the lazily made
// dispatch table of its activation and the cache of method closures made
// from it; and the operations of a running method that depend on them.
//
// Calls: the entry word (the second word, as interface slots expect) takes
// (env, argc, argv, identity); argv[0] is the receiver and argc counts the
// arguments after it. The execution hooks install it; a method with a
// thunk (a native, or compiled code) is called through the thunk.
#pragma once

#include <cstdint>

#include "vm/core/ScriptValue.h"
#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class AbcEnvironment;
class CallStackEntry;
class ClassClosure;
class FrameEnvironment;
struct FrameChain;
class FrameLink;
struct CompiledSite;
class DispatchTable;
class ExecCore;
class FunctionObject;
// Where findProperty found a name. Stack and Captured: by the Traits of
// the scope at `index` of the scope stack or of the captured chain, after
// the scopes before it had no such binding; Definition: the global object
// of the script that defines it. Dynamic: a with-scope or a dynamic
// property took part (or nothing was found), so the answer may change.
struct ScopeFind {
    enum Kind : uint8_t { Dynamic, Stack, Captured, Definition };
    Kind kind = Dynamic;
    uint32_t index = 0;
};

// What findProperty does with a name that no scope and no script has:
// answer the outermost scope (undefined for an attribute name), as
// findproperty does, or raise ReferenceError 1065, as findpropstrict does.
enum class NameLookup { Lenient, Strict };

class MethodEnv;
class MethodInfo;
class Multiname;
class ScopeChain;
class ScriptObject;
class Toplevel;
class Traits;
class WeakKeyTable;

using MethodEntry = ScriptValue (*)(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodInfo* identity);
// The thunk word of a method (native handler trampolines and compiled-code
// invokers): called with the environment and the raw arguments.
using MethodThunk = ScriptValue (*)(MethodEnv* env, int32_t argc, ScriptValue* argv);

class MethodEnv : public GCFinalizedObject {
public:
    static MethodEnv* create(MethodInfo* method, ScopeChain* scope);
    MethodEnv(MethodInfo* method, ScopeChain* scope);
    ~MethodEnv() override = default;

    ScriptValue invoke(int32_t argc, ScriptValue* argv) { return entry_(this, argc, argv, nullptr); }
    MethodEntry entry() const { return entry_; }
    void setEntry(MethodEntry e) { entry_ = e; }

    MethodInfo* method() const { return method_; }
    ScopeChain* scope() const { return scope_; }
    // The captured scopes the method's code was verified against: its scope
    // chain, except for a script's initializer, which pushes its global
    // object itself (the classes and closures it makes count their scopes
    // from its own scope stack).
    ScopeChain* scopeForCode() const;
    DispatchTable* dispatchTable() const;
    Toplevel* toplevel() const { return toplevel_; }
    AbcEnvironment* abcEnv() const;
    ExecCore* core() const { return core_; }
    // What the core asks of a running activation of this method (the code
    // word of its FrameLink): one per environment, so entering a method
    // builds nothing.
    FrameEnvironment* frameEnvironment() const { return frameEnvironment_; }
    // The core's chain of frame links, which compiled entries link into.
    FrameChain* frameChain() const { return frameChain_; }
    // The inline caches of the method's pool (CompiledSites.h), null until
    // a compiled body of the pool first runs with this environment.
    CompiledSite* compiledSites() const { return compiledSites_; }
    void setCompiledSites(CompiledSite* t) { compiledSites_ = t; }

    [[noreturn]] void argumentCountError(int32_t argc);

    // The rest array of a call: the arguments after the declared parameters
    // (argv[0] is the receiver, argc counts the arguments after it).
    ScriptObject* createRest(const ScriptValue* argv, int32_t argc);
    // The arguments object of a call: an Array of arguments 1 .. argc whose
    // not-enumerable "callee" is the function called (for a method of a
    // class, its closure over the receiver).
    ScriptObject* createArguments(const ScriptValue* argv, int32_t argc);

    // ---- call bookkeeping ----
    // While the core keeps call-stack entries for script methods (a
    // debugger, the sampler; natives always have one): beginCall makes the
    // entry of a call in storage (room for a CallStackEntry) with the
    // frame's registers, their type tags and the interpreter's code
    // position (none for natives and compiled code), links it, then
    // noteCall. noteCall tells the debugger of the entry, takes due samples
    // and counts the call (while a debugger is attached). endCall, on the
    // normal return: takes due samples, makes the caller current and
    // reports again a line the caller stopped at (to the debugger).
    CallStackEntry* beginCall(void* storage, void* frameValues, void* frameTypes, const intptr_t* codePosition);
    void noteCall();
    void endCall(CallStackEntry* entry);
    // The calls counted for the method in its ABC environment (0 for
    // methods made by the VM, and without a debugger).
    uint64_t invocationCount() const;

    // Activation and closures.
    DispatchTable* activationDispatchTable();
    WeakKeyTable* closureCache();
    ScriptObject* newActivation();

    // ---- operations of a running method ----
    // No definition-cache cell: a name that is not one of the pool's own
    // multinames (a bound run-time name, a made-up one).
    static constexpr uint32_t kNoDefinitionCell = ~uint32_t(0);
    // The global object of the script that defines the name (initializing
    // the script first); ReferenceError 1065 / 1008. cell: the index of the
    // name in the method's pool when name is that multiname itself; the
    // definition cache's cell answers, or is filled by the lookup.
    ScriptObject* findDefinition(const Multiname& name, uint32_t cell = kNoDefinitionCell);
    // The same, null when no script defines the name.
    ScriptObject* findScriptGlobal(const Multiname& name, uint32_t cell = kNoDefinitionCell);
    // scopeStack: the values pushed in this method (bottom first); withBase
    // the index of the first with-scope or -1; cell as for findDefinition
    // (only the lookup past every scope uses it).
    // where, when given, says where the name was found, for callers that
    // keep the answer.
    ScriptValue findProperty(const ScriptValue* scopeStack, int32_t depth, const Multiname& name, NameLookup lookup,
                             int32_t withBase = -1, uint32_t cell = kNoDefinitionCell, ScopeFind* where = nullptr);
    ScriptObject* newObject(const ScriptValue* pairs, int32_t count);
    // withBase: the lowest with-scope of the scope stack (-1: none), for
    // code that was not verified (the verifier records the scope types).
    ClassClosure* newClass(Traits* classTraits, ClassClosure* base, ScopeChain* outer, const ScriptValue* scopeStack,
                           int32_t depth, int32_t withBase = -1);
    FunctionObject* newFunction(MethodInfo* method, const ScriptValue* scopeStack, int32_t depth,
                                int32_t withBase = -1);
    ScriptObject* newCatch(Traits* t);
    // As setPropertyByBinding, but a constant slot may be written from the
    // initializer of the Traits that declare it.
    void initProperty(ScriptValue receiver, const Multiname& name, ScriptValue value, DispatchTable* table);
    ScriptValue deleteProperty(ScriptValue value, const Multiname& name);
    // Through the base of the running method's class: ReferenceError 1070
    // (call), 1069 (read) or 1056 (write) when the base binds nothing.
    ScriptValue callSuper(const Multiname& name, int32_t argc, ScriptValue* argv);
    ScriptValue getSuper(ScriptValue receiver, const Multiname& name);
    void setSuper(ScriptValue receiver, const Multiname& name, ScriptValue value);
    // for-in: the next index after *index on *object, walking the chain.
    bool hasNext2(ScriptValue* object, int32_t* index);

protected:
    MethodEntry entry_ = nullptr;
    GCMember<MethodInfo> method_;
    GCMember<ScopeChain> scope_;

private:
    GCMember<DispatchTable> activation_;
    GCMember<WeakKeyTable> closures_;
    // Fixed at creation (the scope chain's dispatch table and its Toplevel
    // never change): kept here because every method entry reads them. Both
    // stay reachable through scope_, so they need no barrier.
    Toplevel* toplevel_ = nullptr;
    ExecCore* core_ = nullptr;
    FrameEnvironment* frameEnvironment_ = nullptr;  // points into frameStorage_
    FrameChain* frameChain_ = nullptr;
    CompiledSite* compiledSites_ = nullptr;  // the pool's table, which the pool keeps alive
    alignas(8) unsigned char frameStorage_[24];
};

// The environment of a script's initializer, with the script's global
// object (null until the script has run).
class ScriptEnv : public MethodEnv {
public:
    static ScriptEnv* create(MethodInfo* method, ScopeChain* scope);
    ScriptEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}
    ~ScriptEnv() override;

    ScriptObject* global() const { return global_; }
    void setGlobal(ScriptObject* g);
    // Fills the script's table, makes its global object and runs the
    // initializer once; a throw leaves the script uninitialized.
    ScriptObject* initGlobal();

private:
    ScriptObject* global_ = nullptr;  // counted through the barriers
};

// The environment of a function closure: owns its function object.
class ClosureEnv : public MethodEnv {
public:
    ClosureEnv(MethodInfo* method, ScopeChain* scope) : MethodEnv(method, scope) {}
    ~ClosureEnv() override;
    FunctionObject* function() const { return function_; }
    void setFunction(FunctionObject* f);

private:
    FunctionObject* function_ = nullptr;  // counted through the barriers
};

// The entry of a method with no callable body yet (no interpreter, no
// compiled code): VerifyError 1107 in its Toplevel.
ScriptValue missingBodyEntry(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodInfo* identity);
// The entry of a method with a thunk.
ScriptValue thunkEntry(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodInfo* identity);
// Calls a native's code (its thunk, or its handler with arguments already
// of their declared types) inside the frame every native call has: a
// call-stack entry, the debugger's and sampler's notice, and MemoryError
// 1000 for the standard library's allocation failures.
ScriptValue callNativeInFrame(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodThunk code);
// Whether a call of env's native may link its call-stack entry without
// telling anyone (CallStackEntry::Untold): no debugger, sampler or waiting
// interrupt wants to know of calls, and no debugger counts them.
bool nativeCallUntold(MethodEnv* env);
// MemoryError 1000 for a native whose standard-library allocation failed
// (std::bad_alloc, std::length_error): the chain of frame links set back to
// top, the chain's top when the native was called, and the error raised
// with the native's entry on the call stack.
[[noreturn]] void raiseNativeMemoryError(MethodEnv* env, FrameLink* top);

}  // namespace tuvo
