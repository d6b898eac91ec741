#include "vm/exec/MethodEnv.h"

#include <new>
#include <stdexcept>

#include "BuiltinClassNumbers.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/FrameLink.h"
#include "vm/core/Sampler.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/AbcPool.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodFrameEnvironment.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScopeTypeList.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"
#include "vm/exec/VMDebugger.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

ScriptValue missingBodyEntry(MethodEnv* env, int32_t, ScriptValue*, MethodInfo*) {
    env->toplevel()->raiseVerifyError(kErrorCorruptAbc, env->core()->formatMethod(env->method()));
}

ScriptValue thunkEntry(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodInfo*) {
    MethodInfo* m = env->method();
    // A compiled body links its own frame (and, under a debugger, its own
    // call-stack entry) once its arguments are converted.
    if (m->extFlags() & kMethodExtNativeConstructed)
        return reinterpret_cast<MethodThunk>(m->thunk())(env, argc, argv);
    return callNativeInFrame(env, argc, argv, reinterpret_cast<MethodThunk>(m->thunk()));
}

bool nativeCallUntold(MethodEnv* env) {
    // The entry limit compiled entries test is raised while a debugger, the
    // sampler or a waiting interrupt wants to know of calls; below it, and
    // without the debugger's call counts of an earlier attachment, no one
    // is told of this one.
    FrameChain* chain = env->frameChain();
    AbcEnvironment* abc = env->abcEnv();
    return chain && __atomic_load_n(&chain->entryLimit, __ATOMIC_RELAXED) != FrameChain::kSignalled &&
           !(abc && abc->debuggerTable());
}

void raiseNativeMemoryError(MethodEnv* env, FrameLink* top) {
    // Catch frames and call-stack entries unlinked themselves on the way;
    // compiled frames unwound without running code, so the chain of frame
    // links is set back here. The error's stack shows the native: its
    // entry, linked again for the raise.
    if (FrameChain* chain = env->frameChain())
        chain->top = top;
    CallStackEntry entry(env->core(), env->frameEnvironment(), env->method());
    env->toplevel()->raiseMemoryError(kErrorOutOfMemory);
}

ScriptValue callNativeInFrame(MethodEnv* env, int32_t argc, ScriptValue* argv, MethodThunk code) {
    // The VM's call stack sees natives too (stack traces, the profiler,
    // the debugger).
    ExecCore* core = env->core();
    FrameChain* chain = env->frameChain();
    FrameLink* top = chain ? chain->top : nullptr;
    bool quiet = nativeCallUntold(env);
    try {
        if (quiet) {
            CallStackEntry entry(core, env->frameEnvironment(), env->method(), CallStackEntry::Untold::Sampler);
            ScriptValue result = code(env, argc, argv);
            entry.popUntold();
            return result;
        }
        CallStackEntry entry(core, env->frameEnvironment(), env->method());
        env->noteCall();
        ScriptValue result = code(env, argc, argv);
        env->endCall(&entry);
        return result;
    } catch (const std::bad_alloc&) {
    } catch (const std::length_error&) {
    }
    // The standard library could not allocate what a native built from
    // script data (a text, a table): MemoryError 1000, as for the
    // collector's script-sized allocations.
    raiseNativeMemoryError(env, top);
}

namespace {
constexpr uint32_t kEnvFlags = AllocZeroed | AllocWithPointers | AllocFinalized;
}

CallStackEntry* MethodEnv::beginCall(void* storage, void* frameValues, void* frameTypes,
                                     const intptr_t* codePosition) {
    auto* entry = ::new (storage) CallStackEntry(core(), frameEnvironment(), method(), frameValues, frameTypes,
                                                 codePosition);
    noteCall();
    return entry;
}

void MethodEnv::noteCall() {
    ExecCore* c = core();
    if (VMDebugger* d = c->vmDebugger())
        d->debugEnter(this);
    if (c->samplerActive())
        c->takeDueSamples();
    AbcEnvironment* abc = abcEnv();
    if (uint64_t* counts = abc ? abc->debuggerTable() : nullptr) {
        int32_t id = method()->methodId();
        if (id >= 0 && uint32_t(id) < abc->methodCount() && method()->pool() == abc->pool())
            counts[id] += 1;
    }
}

void MethodEnv::endCall(CallStackEntry* entry) {
    CallStackEntry* caller = entry->caller();
    entry->pop();
    // The caller goes on at the line it called from: told again, as a
    // first line (a step out stops there).
    VMDebugger* debugger = core()->vmDebugger();
    if (debugger && caller && caller->line() > 0) {
        int32_t line = caller->line();
        caller->setLine(-1);
        debugger->debugLine(line);
    }
}

uint64_t MethodEnv::invocationCount() const {
    AbcEnvironment* abc = abcEnv();
    uint64_t* counts = abc ? abc->debuggerTable() : nullptr;
    int32_t id = method_->methodId();
    if (!counts || id < 0 || uint32_t(id) >= abc->methodCount() || method_->pool() != abc->pool())
        return 0;
    return counts[id];
}

MethodEnv* MethodEnv::create(MethodInfo* method, ScopeChain* scope) {
    return new (gcOf(method), kEnvFlags) MethodEnv(method, scope);
}

MethodEnv::MethodEnv(MethodInfo* method, ScopeChain* scope) {
    method_.set(this, method);
    scope_.set(this, scope);
    if (scope && scope->dispatchTable()) {
        toplevel_ = scope->dispatchTable()->toplevel();
        core_ = toplevel_->core();
        frameChain_ = core_->frameChain();
    }
    static_assert(sizeof(MethodFrameEnvironment) <= sizeof(frameStorage_) && alignof(MethodFrameEnvironment) <= 8);
    frameEnvironment_ = ::new (frameStorage_) MethodFrameEnvironment(this, core_);
    if (method->thunk())
        entry_ = &thunkEntry;
    else if (!method->isNative() && method->body())
        entry_ = &interpretedEntry;
    else
        entry_ = &missingBodyEntry;
    Traits* declarer = method->declaringTraits();
    if (!declarer && method->declaringScope())
        declarer = method->declaringScope()->owner();
    Traits* own = scope && scope->dispatchTable() ? scope->dispatchTable()->traits() : nullptr;
    if (declarer && own && declarer != own) {
        ExecCore* c = core();
        TextWriter& w = c->console();
        w.writeString(c->methodName(method)).writeCString(" ");
        c->writeTraitsName(w, declarer);
        w.writeCString(" ");
        c->writeTraitsName(w, own);
        w.writeCString("\n");
        toplevel()->raiseVerifyError(kErrorCorruptAbc);
    }
}

ScopeChain* MethodEnv::scopeForCode() const {
    MethodInfo* m = method_;
    Traits* t = m->declaringTraits();
    bool scriptInit = !m->declaringScope() && t && t->kind() == kTraitsScript && t->initializer() == m;
    return scriptInit ? nullptr : scope_.get();
}

DispatchTable* MethodEnv::dispatchTable() const { return scope_->dispatchTable(); }
AbcEnvironment* MethodEnv::abcEnv() const { return scope_->abcEnv(); }

void MethodEnv::argumentCountError(int32_t argc) {
    MethodInfo* m = method_;
    if (!m->shape())
        m->resolveSignature(toplevel());
    MethodShape* s = m->shape();
    ExecCore* c = core();
    toplevel()->raiseArgumentError(kErrorArgumentCount, c->formatMethod(m),
                                   c->intToString(int32_t(s->paramCount - s->optionalCount)), c->intToString(argc));
}

ScriptObject* MethodEnv::createRest(const ScriptValue* argv, int32_t argc) {
    MethodInfo* m = method_;
    if (!m->shape())
        m->resolveSignature(toplevel());
    int32_t params = int32_t(m->shape()->paramCount);
    uint32_t extra = argc > params ? uint32_t(argc - params) : 0;
    return toplevel()->builtinClass(kClassArray)->newArrayFromValues(argv + params + 1, extra);
}

ScriptObject* MethodEnv::createArguments(const ScriptValue* argv, int32_t argc) {
    Toplevel* tl = toplevel();
    ScriptObject* args = tl->builtinClass(kClassArray)->newArrayFromValues(argv + 1, argc > 0 ? uint32_t(argc) : 0);
    ScriptValue callee = kNullObject;
    if (method_->flags() & kMethodBoundToTraits) {
        callee = tl->methodClosureClass()->create(this, argv[0])->toValue();
    } else if (FunctionObject* f = static_cast<ClosureEnv*>(this)->function()) {
        callee = f->toValue();
    }
    ScriptValue key = stringToValue(core()->constant(VMCore::kStrCallee));
    // Every dynamic table can hide a key (made on first use so); the array's
    // elements may already be in it, when Array is a plain script class.
    args->setKeyProperty(key, callee);
    args->setKeyEnumerable(key, false);
    return args;
}

// ---------------------------------------------------------------------------
// Activation and closures

DispatchTable* MethodEnv::activationDispatchTable() {
    MethodInfo* m = method_;
    if (!(m->flags() & kMethodNeedsActivation))
        return nullptr;
    if (activation_)
        return activation_;
    ScopeTypeList* list = m->activationScope();
    Traits* at = m->activationTraits();
    if (!list && at)
        list = at->declarationScope();
    if (!list && at && (m->flags() & kMethodNative)) {
        // A compiled method (never verified): the activation's scope is the
        // method's declaring scope, as the verifier records it.
        ScopeTypeList* outer = m->declaringScope();
        if (!outer && m->declaringTraits())
            outer = m->declaringTraits()->declarationScope();
        GC* gc = gcOf(this);
        list = outer ? outer->retarget(gc, at) : ScopeTypeList::create(gc, at, nullptr, nullptr, 0, nullptr, nullptr);
        at->setDeclarationScope(list);
        m->setActivationScope(list);
    }
    if (!list || !at)
        toplevel()->raiseVerifyError(kErrorCorruptAbc);
    // Before resolving: a compiled block's own initializer, not a
    // synthesized one.
    if (m->flags() & kMethodNative)
        Traits::installCompiledActivationInitializer(m);
    at->resolveAll(toplevel());
    if (at->bindings()->methodCount())
        toplevel()->raiseVerifyError(kErrorCorruptAbc);
    ExecCore* c = core();
    DispatchTable* t = c->newDispatchTable(at, nullptr, toplevel());
    t->fill(scope_->retarget(c->gc(), t, abcEnv(), list));
    activation_.set(this, t);
    return t;
}

WeakKeyTable* MethodEnv::closureCache() {
    if (!closures_)
        closures_.set(this, WeakKeyTable::create(gcOf(this), 2));
    return closures_;
}

namespace {
// The name of a pseudo-function entry: what the sampler has interned (null,
// an entry that costs nothing, without one).
String* pseudoFunctionName(ExecCore* core, const char* text) {
    Sampler* sampler = core->sampler();
    return sampler ? sampler->fakeFunctionName(text) : nullptr;
}
}  // namespace

ScriptObject* MethodEnv::newActivation() {
    DispatchTable* t = activationDispatchTable();
    ScriptObject* o;
    {
        CallStackEntry pseudo(core(), pseudoFunctionName(core(), "[activation-object]"));
        o = ScriptObject::create(t, nullptr);
    }
    if (MethodEnv* init = t->initEnv()) {
        ScriptValue args[1] = {o->toValue()};
        init->invoke(0, args);
    }
    return o;
}

// ---------------------------------------------------------------------------
// Global definitions

ScriptObject* MethodEnv::findScriptGlobal(const Multiname& name, uint32_t cell) {
    AbcEnvironment* env = abcEnv();
    // A cell answers only for the very multiname of this method's pool: a
    // bound run-time name or another pool's name has no cell here.
    DefinitionCache* cache = nullptr;
    if (cell != kNoDefinitionCell && env && env->pool() == method()->pool() && env->definitionCache() &&
        cell < env->definitionCache()->count() && &env->pool()->precomputedMultinames()->at(cell) == &name) {
        cache = env->definitionCache();
        if (void* g = cache->cell(cell))
            return static_cast<ScriptObject*>(g);
    }
    ScriptEnv* script = core()->findScriptEnv(env ? env->domainEnv() : nullptr, name, env ? env->pool() : nullptr);
    if (script == ExecCore::kAmbiguousScriptEnv)
        toplevel()->raiseReferenceError(kErrorAmbiguousBinding, name);
    if (!script)
        return nullptr;
    // Only a completed lookup fills the cell: an initializer that throws
    // leaves it empty, and the next use runs the script again.
    ScriptObject* g = script->global() ? script->global() : script->initGlobal();
    if (cache)
        cache->setCell(cell, g);
    return g;
}

ScriptObject* MethodEnv::findDefinition(const Multiname& name, uint32_t cell) {
    ScriptObject* g = findScriptGlobal(name, cell);
    if (!g)
        toplevel()->raiseReferenceError(kErrorUndefinedVariable, name);
    return g;
}

ScriptValue MethodEnv::findProperty(const ScriptValue* scopeStack, int32_t depth, const Multiname& name,
                                    NameLookup lookup, int32_t withBase, uint32_t cell, ScopeFind* where) {
    Toplevel* tl = toplevel();
    bool dynamic = false;  // a with-scope was asked
    // A with-scope also has its dynamic properties and its prototypes'.
    auto hasName = [&](ScriptValue v, ScopeKind kind) {
        bool withScope = kind == ScopeKind::With;
        if (isNullOrUndefined(v))
            return false;
        Traits* t = tl->traitsOfValue(v);
        if (tl->findBinding(t, name))
            return true;
        if (!withScope)
            return false;
        dynamic = true;
        ScriptObject* o = isObjectValue(v) ? objectOf(v) : tl->toPrototype(v);
        for (; o; o = o->proto())
            if (o->hasNamedProperty(name))
                return true;
        return false;
    };
    ScopeFind none;
    ScopeFind& found = where ? *where : none;
    found.kind = ScopeFind::Dynamic;
    auto at = [&](ScopeFind::Kind kind, uint32_t index) {
        if (!dynamic) {
            found.kind = kind;
            found.index = index;
        }
    };
    if (withBase >= 0)
        for (int32_t i = depth - 1; i >= withBase; --i)
            if (hasName(scopeStack[i], ScopeKind::With))
                return scopeStack[i];
    int32_t top = withBase >= 0 ? withBase - 1 : depth - 1;
    for (int32_t i = top; i >= 1; --i)
        if (hasName(scopeStack[i], ScopeKind::Plain)) {
            at(ScopeFind::Stack, uint32_t(i));
            return scopeStack[i];
        }
    ScopeChain* chain = scope_;
    uint32_t captured = chain ? chain->count() : 0;
    if (depth > 0 && captured > 0 && top >= 0) {
        ScopeTypeList* types = chain->types();
        Traits* extra = types && types->fullCount() > types->count() ? types->at(types->count()) : nullptr;
        Traits* t = extra ? extra : tl->traitsOfValue(scopeStack[0]);
        if (tl->findBinding(t, name)) {
            at(ScopeFind::Stack, 0);
            return scopeStack[0];
        }
    }
    for (int32_t i = int32_t(captured) - 1; i >= 1; --i) {
        ScriptValue v = chain->scope(uint32_t(i));
        if (hasName(v, chain->types()->isWith(uint32_t(i)) ? ScopeKind::With : ScopeKind::Plain)) {
            at(ScopeFind::Captured, uint32_t(i));
            return v;
        }
    }
    if (name.isAttribute()) {
        if (lookup == NameLookup::Strict)
            tl->raiseReferenceError(kErrorUndefinedVariable, name);
        return kUndefinedValue;
    }
    // A script's own chain holds its global object once the script ran.
    ScriptValue g = captured && !isNull(chain->scope(0)) ? chain->scope(0)
                                                          : (depth > 0 ? scopeStack[0] : kUndefinedValue);
    if (!name.isRuntimeName() && !name.isRuntimeNamespace() && name.name) {
        // Past every scope the answer depends on the name alone, so the
        // definition cache may keep it.
        if (ScriptObject* global = findScriptGlobal(name, cell)) {
            at(ScopeFind::Definition, 0);
            return global->toValue();
        }
        if (isObjectValue(g))
            for (ScriptObject* o = objectOf(g); o; o = o->proto())
                if (o->hasNamedProperty(name))
                    return g;
    }
    if (lookup == NameLookup::Strict)
        tl->raiseReferenceError(kErrorUndefinedVariable, name);
    return g;
}

// ---------------------------------------------------------------------------
// Object creation

ScriptObject* MethodEnv::newObject(const ScriptValue* pairs, int32_t count) {
    Toplevel* tl = toplevel();
    ScriptObject* o = ScriptObject::create(tl->objectInstanceTable(), tl->objectPrototype(), count);
    ExecCore* c = core();
    // Stored from the last pair to the first: a repeated key keeps the
    // value of its first occurrence.
    for (int32_t i = count - 1; i >= 0; --i) {
        ScriptValue key = pairs[2 * i];
        if (!isStringValue(key))
            tl->raiseTypeError(kErrorNullObject);
        String* k = c->internString(stringOf(key));
        o->setKeyProperty(stringToValue(k), pairs[2 * i + 1]);
    }
    return o;
}

namespace {

// The scope types of values on a scope stack (with-scopes from withBase).
// withBase: the index of the lowest with-scope (the entries from it on
// count as with-scopes), -1 for none.
ScopeTypeList* typesOfValues(Toplevel* tl, Traits* owner, const ScopeTypeList* outer, const ScriptValue* values,
                             int32_t depth, Traits* appended, int32_t withBase = -1) {
    GC* gc = tl->core()->gc();
    ScratchScope scratch(gc, (size_t(depth) + 1) * sizeof(Traits*));
    auto* types = static_cast<Traits**>(scratch.memory());
    for (int32_t i = 0; i < depth; ++i)
        types[i] = isNullOrUndefined(values[i]) ? nullptr : tl->traitsOfValue(values[i]);
    uint32_t withs = withBase >= 0 && withBase < depth ? uint32_t(depth - withBase) : 0;
    return ScopeTypeList::createFromValues(gc, owner, outer, types, uint32_t(depth), withs, appended, nullptr);
}

constexpr uint32_t kNoClassSlot = ~uint32_t(0);

// The slot of the script global `home` that declares class c (a class
// trait: a slot of c's own type bound to c's name), when it is still empty;
// else kNoClassSlot.
uint32_t emptyClassSlot(ScriptObject* home, Traits* c) {
    Traits* i = c->instanceTraits();
    Traits* ht = home->traits();
    if (!i || !ht || ht->kind() != kTraitsScript)
        return kNoClassSlot;
    TraitsBindings* tb = ht->bindings();
    Binding b = tb ? tb->findBinding(i->name(), i->ns()) : 0;
    if (b == kBindingAmbiguous || (bindingKind(b) != kBindVar && bindingKind(b) != kBindConst))
        return kNoClassSlot;
    if (tb->typeOfBinding(b) != c || !isNull(home->getSlotValue(bindingIndex(b))))
        return kNoClassSlot;
    return bindingIndex(b);
}

}  // namespace

ClassClosure* MethodEnv::newClass(Traits* c, ClassClosure* base, ScopeChain* outer, const ScriptValue* scopeStack,
                                  int32_t depth, int32_t withBase) {
    Toplevel* tl = toplevel();
    ExecCore* core = this->core();
    CallStackEntry pseudo(core, pseudoFunctionName(core, "[newclass]"));
    Traits* i = c->instanceTraits();
    if (i == core->builtinTraits(kBuiltinClass) && tl->classClass())
        return tl->classClass();
    if (i == core->builtinTraits(kBuiltinObject) && tl->objectClass())
        return tl->objectClass();
    if (base) {
        if (base->instanceTraits() != i->base())
            tl->raiseVerifyError(kErrorNewClassWrongBase);
    } else if (i->base()) {
        tl->raiseTypeError(kErrorNullObject);
    }
    GC* gc = core->gc();
    DispatchTable* itable = core->newDispatchTable(i, base ? base->instanceTable() : nullptr, tl);
    DispatchTable* ctable = core->newDispatchTable(c, tl->classClass()->instanceTable(), tl);
    ScopeTypeList* ctypes = c->declarationScope();
    if (!ctypes)
        ctypes = typesOfValues(tl, c, outer ? outer->types() : nullptr, scopeStack, depth, nullptr, withBase);
    // The instance scope carries the instance Traits as its extra entry, as
    // the verifier records it: a method finds a name on its receiver only
    // when its own class binds it, never through a subclass of the receiver
    // (compiled classes are made here without a verifier's record).
    ScopeTypeList* itypes = i->declarationScope();
    if (!itypes)
        itypes = ScopeTypeList::create(gc, i, ctypes, nullptr, 0, c, i);
    AbcEnvironment* env = abcEnv();
    Namespace* dxns = outer ? outer->defaultXmlNamespace() : core->publicNamespace();
    ScopeChain* cscope = ScopeChain::create(gc, ctable, env, ctypes, outer, dxns);
    uint32_t outerCount = outer ? outer->count() : 0;
    for (int32_t k = 0; k < depth && outerCount + uint32_t(k) < cscope->count(); ++k)
        cscope->setScope(gc, outerCount + uint32_t(k), scopeStack[k]);
    ScopeChain* iscope = ScopeChain::create(gc, itable, env, itypes, cscope, dxns);
    itable->fill(iscope);
    ctable->setInstanceTable(itable);
    ctable->fill(cscope);
    ClassClosure* cc;
    if (ClassCreationFunction create = c->creationFunction())
        cc = static_cast<ClassClosure*>(create(ctable));
    else
        cc = ClassClosure::createScriptClass(ctable, base ? base->instanceCreator() : nullptr);
    if (cc->prototype()) {
        if (base)
            cc->prototype()->setProto(base->prototype());
        cc->setupPrototypeConstructor();
    }
    if (iscope->count())
        iscope->setScope(gc, iscope->count() - 1, cc->toValue());
    cc->setProto(tl->classClass()->prototype());
    if (MethodEnv* init = ctable->initEnv()) {
        ScriptValue args[1] = {cc->toValue()};
        ScriptValue outermost = outer && outer->count() ? outer->scope(0) : depth > 0 ? scopeStack[0] : kUndefinedValue;
        ScriptObject* home = asObject(outermost);
        uint32_t slot = home ? emptyClassSlot(home, c) : kNoClassSlot;
        if (slot == kNoClassSlot) {
            init->invoke(0, args);
            return cc;
        }
        // The script stores the class in its slot only after newclass
        // returns, but the class initializer may already name the class (a
        // static constant holding an instance, the singleton idiom): the
        // slot holds the class while the initializer runs, and is emptied
        // again when the initializer throws.
        home->setSlotValue(slot, cc->toValue());
        CatchFrame frame(core);
        try {
            init->invoke(0, args);
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            home->setSlotValue(slot, kNullObject);
            core->throwException(frame.exception());
        }
    }
    return cc;
}

FunctionObject* MethodEnv::newFunction(MethodInfo* m, const ScriptValue* scopeStack, int32_t depth,
                                       int32_t withBase) {
    Toplevel* tl = toplevel();
    ExecCore* c = core();
    GC* gc = c->gc();
    ClassClosure* fc = tl->functionClass();
    if (!fc)
        tl->raiseTypeError(kErrorConstructOfNonConstructor);
    DispatchTable* ftable = fc->instanceTable();
    ftable->setInstanceTable(tl->objectInstanceTable());
    ScopeChain* outer = scopeForCode();
    ScopeTypeList* types = m->declaringScope();
    if (!types) {
        // Code that was not verified (compiled ahead of time) creates the
        // function: its first creation records the scope types the verifier
        // would have, and binds the method as a function.
        types = typesOfValues(tl, ftable->traits(), outer ? outer->types() : nullptr, scopeStack, depth, nullptr,
                              withBase);
        if (!(m->extFlags() & kMethodExtBindRan))
            m->bindAsFunction(tl, types);
    }
    ScopeChain* s = ScopeChain::create(gc, ftable, abcEnv(), types, outer, scope_->defaultXmlNamespace());
    uint32_t outerCount = outer ? outer->count() : 0;
    for (int32_t k = 0; k < depth && outerCount + uint32_t(k) < s->count(); ++k)
        s->setScope(gc, outerCount + uint32_t(k), scopeStack[k]);
    auto* env = new (gc, kEnvFlags) ClosureEnv(m, s);
    AbcEnvironment* abc = abcEnv();
    int32_t id = m->methodId();
    if (abc && id >= 0 && uint32_t(id) < abc->methodCount() && !abc->methodEnv(uint32_t(id)))
        abc->setMethodEnv(uint32_t(id), env);
    void* mem = ScriptObject::allocate(gc, ftable->traits());
    auto* f = ::new (mem) FunctionObject(ftable, env);
    f->setProto(fc->prototype());
    ScriptObject* p = ScriptObject::create(tl->objectInstanceTable(), tl->objectPrototype(), 2);
    f->setPrototype(p);
    f->setupPrototypeConstructor();
    env->setFunction(f);
    return f;
}

ScriptObject* MethodEnv::newCatch(Traits* t) {
    Toplevel* tl = toplevel();
    ExecCore* c = core();
    if (t == c->builtinTraits(kBuiltinObject))
        return ScriptObject::create(tl->objectInstanceTable(), tl->objectPrototype());
    DispatchTable* table = c->newDispatchTable(t, nullptr, tl);
    table->fill(scope_->retarget(c->gc(), table, abcEnv()));
    return ScriptObject::create(table, nullptr);
}

void MethodEnv::initProperty(ScriptValue receiver, const Multiname& name, ScriptValue value, DispatchTable* table) {
    Toplevel* tl = toplevel();
    Traits* declarer = nullptr;
    Binding b = tl->findBinding(table->traits(), name, &declarer);
    if (bindingKind(b) == kBindConst) {
        Traits* mine = method_->declaringTraits();
        if (mine && mine == declarer && mine->initializer() == method_.get()) {
            objectOf(receiver)->setSlotValue(bindingIndex(b), value);
            return;
        }
    }
    tl->setPropertyByBinding(receiver, name, value, table, b);
}

ScriptValue MethodEnv::deleteProperty(ScriptValue value, const Multiname& name) {
    Toplevel* tl = toplevel();
    Traits* t = tl->traitsOfValue(value);
    if (!isObjectValue(value))
        tl->raiseReferenceErrorOn(kErrorCannotDeleteProperty, name, t);
    ScriptObject* o = objectOf(value);
    bool xml = t->builtinType() == kBuiltinXML || t->builtinType() == kBuiltinXMLList;
    if (tl->findBinding(t, name) && !xml)
        return kFalseValue;
    return boolToValue(o->deleteNamedProperty(name));
}

namespace {

// The base table of the running method's class and the name's binding in
// it; error id when there is none.
Binding superBinding(MethodEnv* env, const Multiname& name, ErrorId id, DispatchTable** base) {
    Toplevel* tl = env->toplevel();
    *base = env->dispatchTable()->base();
    Binding b = *base ? tl->findBinding((*base)->traits(), name) : 0;
    if (!b) {
        Traits* t = *base ? (*base)->traits() : env->dispatchTable()->traits();
        tl->raiseReferenceErrorOn(id, name, t);
    }
    return b;
}

}  // namespace

ScriptValue MethodEnv::callSuper(const Multiname& name, int32_t argc, ScriptValue* argv) {
    DispatchTable* base;
    Binding b = superBinding(this, name, kErrorMethodNotFound, &base);
    return callPropertyByBinding(toplevel(), argv[0], name, argc, argv, base, b);
}

ScriptValue MethodEnv::getSuper(ScriptValue receiver, const Multiname& name) {
    DispatchTable* base;
    Binding b = superBinding(this, name, kErrorPropertyNotFound, &base);
    return toplevel()->getPropertyByBinding(receiver, name, base, b);
}

void MethodEnv::setSuper(ScriptValue receiver, const Multiname& name, ScriptValue value) {
    DispatchTable* base;
    Binding b = superBinding(this, name, kErrorCannotCreateProperty, &base);
    toplevel()->setPropertyByBinding(receiver, name, value, base, b);
}

bool MethodEnv::hasNext2(ScriptValue* object, int32_t* index) {
    if (*index < 0)
        return false;
    if (isNullOrUndefined(*object)) {
        *index = 0;
        *object = kNullObject;
        return false;
    }
    Toplevel* tl = toplevel();
    if (isNamespaceValue(*object)) {
        // A namespace lists its uri and prefix, then its prototypes' names.
        *index = Namespace::nextNameIndex(*index);
        if (*index)
            return true;
        *object = tl->toPrototype(*object)->toValue();
    }
    ScriptObject* o = isObjectValue(*object) ? objectOf(*object) : tl->toPrototype(*object);
    ScriptObject* next = nullptr;
    if (isObjectValue(*object)) {
        *index = o->nextNameIndex(*index);
        next = o->proto();
    } else {
        *index = o->nextNameIndex(*index);
        next = o->proto();
        if (*index)
            *object = o->toValue();
    }
    while (*index == 0 && next) {
        *object = next->toValue();
        *index = next->nextNameIndex(0);
        next = next->proto();
    }
    if (*index == 0)
        *object = kNullObject;
    return *index != 0;
}

// ---------------------------------------------------------------------------
// Script environments

ScriptEnv* ScriptEnv::create(MethodInfo* method, ScopeChain* scope) {
    return new (gcOf(method), kEnvFlags) ScriptEnv(method, scope);
}

ScriptEnv::~ScriptEnv() {
    if (!gcOf(this)->isCollecting())
        clearRef(&global_);
}

void ScriptEnv::setGlobal(ScriptObject* g) { writeBarrierRef(gcOf(this), this, &global_, g); }

ScriptObject* ScriptEnv::initGlobal() {
    Toplevel* tl = toplevel();
    DispatchTable* table = dispatchTable();
    table->fill(scope());
    ScriptObject* g = ScriptObject::create(table, tl->objectPrototype());
    setGlobal(g);
    if (scope()->count())
        scope()->setScope(gcOf(this), 0, g->toValue());
    ExecCore* c = core();
    CatchFrame frame(c);
    try {
        ScriptValue args[1] = {g->toValue()};
        invoke(0, args);
    } catch (ScriptThrow& thrown) {
        frame.beginCatch(thrown);
        setGlobal(nullptr);
        c->throwException(frame.exception());
    }
    return g;
}

ClosureEnv::~ClosureEnv() {
    if (!gcOf(this)->isCollecting())
        clearRef(&function_);
}

void ClosureEnv::setFunction(FunctionObject* f) {
    writeBarrierRef(gcOf(this), this, &function_, reinterpret_cast<RefCountedObject*>(f));
}

}  // namespace tuvo
