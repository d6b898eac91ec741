/*
 * Implements function objects, methods bound to a receiver, and the class object that makes and
 * reuses bound methods. The constructors and weakCopy set callEntry_ to one of three entry
 * functions, which differ in how they fill argv[0], the receiver, before invoking the method
 * environment. A bound method holds its environment and receiver either directly or, in a weak
 * copy, through weak references; callEnvironment() and receiver() hide the difference.
 * MethodClosureClass::create looks in the environment's closure cache first, so repeated binding
 * to one receiver can give the same object.
 */
#include "vm/exec/MethodClosure.h"

#include <new>

#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/core/ValueHashtable.h"
#include "vm/exec/AbcEnvironment.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/Interpreter.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/gc/GCWeakRef.h"

namespace tuvo {

namespace {

ScriptValue plainCall(FunctionObject* f, int32_t argc, ScriptValue* argv) {
    MethodEnv* env = f->env();
    if (!env)
        return kUndefinedValue;  // the empty function
    // Overwrites the caller's argv[0], so a caller that needs the original receiver afterwards
    // must keep its own copy.
    argv[0] = f->receiverToUse(argv[0]);
    return env->invoke(argc, argv);
}

ScriptValue strongClosureCall(FunctionObject* f, int32_t argc, ScriptValue* argv) {
    auto* mc = static_cast<MethodClosure*>(f);
    argv[0] = mc->receiver();
    return mc->env()->invoke(argc, argv);
}

// Either referent may have been collected since the copy was made; the call then gives undefined
// without running the body.
ScriptValue weakClosureCall(FunctionObject* f, int32_t argc, ScriptValue* argv) {
    auto* mc = static_cast<MethodClosure*>(f);
    MethodEnv* env = mc->callEnvironment();
    if (!env || !mc->isAlive())
        return kUndefinedValue;
    argv[0] = mc->receiver();
    return env->invoke(argc, argv);
}

}  // namespace

FunctionObject::FunctionObject(DispatchTable* vt, MethodEnv* env) : ClassClosure(vt), callEntry_(&plainCall) {
    env_.set(this, env);
}

FunctionObject::~FunctionObject() = default;

bool FunctionObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(env_.get());
    return ClassClosure::gcTrace(gc, cursor);
}

ScriptValue FunctionObject::construct(int32_t argc, ScriptValue* argv) {
    Toplevel* tl = toplevel();
    ScriptObject* p = prototype();
    ScriptObject* o = ScriptObject::create(tl->objectInstanceTable(), p ? p : tl->objectPrototype());
    argv[0] = o->toValue();
    // The empty function returns undefined here, so constructing it gives the new object o; a body
    // returning the number 5 does too.
    ScriptValue r = call(argc, argv);
    // An object result, or a typed null, replaces the new object.
    return valueTag(r) == kTagObject || isNull(r) ? r : o->toValue();
}

String* FunctionObject::objectTypeString() {
    ExecCore* c = core();
    // A function without an environment prints with id -1, as [object Function--1].
    int32_t id = env_ ? env_->method()->methodId() : -1;
    String* s = c->concatStrings(c->newStringLatin1("[object Function-"), c->intToString(id));
    return c->concatStrings(s, c->newStringLatin1("]"));
}

// Picks the receiver for a plain call: null or undefined becomes the outermost scope object, or
// the global object when the scope chain is empty, and anything else is coerced to the method's
// declared receiver type. While the signature has no shape yet, the value passes through
// unchanged.
ScriptValue FunctionObject::receiverToUse(ScriptValue given) {
    // A bound method's call runs with its own receiver whatever it is given.
    if (asMethodClosure())
        return given;
    MethodEnv* env = callEnvironment();
    if (isNullOrUndefined(given)) {
        ScopeChain* scope = env ? env->scope() : nullptr;
        if (scope && scope->count())
            return scope->scope(0);
        ScriptObject* g = toplevel()->global();
        return g ? g->toValue() : kNullObject;
    }
    MethodInfo* m = env ? env->method() : nullptr;
    // Parameter 0 is the receiver; declared arguments start at 1.
    if (m && m->shape() && m->shape()->paramType(0))
        return coerceToType(toplevel(), given, m->shape()->paramType(0));
    return given;
}

// Fills call with a direct body for methods that take exactly two Numbers and return one, so the
// caller can skip the general argv path. On false, call is left untouched and the ordinary call
// must be used. Weak closures are refused because their callEntry_ matches neither test, which
// leaves the liveness check to weakClosureCall.
bool FunctionObject::numberPairCall(ScriptValue given, NumberPairCall* call) {
    MethodEnv* env;
    if (callEntry_ == &plainCall)
        env = env_;
    else if (callEntry_ == &strongClosureCall)
        env = static_cast<MethodClosure*>(this)->env();
    else
        return false;
    // Compiled bodies are the natives made from a compiled method table
    // (real natives are not marked so); byte-code bodies are interpreted.
    MethodInfo* m = env ? env->method() : nullptr;
    bool compiled = m && env->entry() == &thunkEntry && (m->extFlags() & kMethodExtNativeConstructed) && m->handler();
    bool interpreted = m && env->entry() == &interpretedEntry;
    if (!compiled && !interpreted)
        return false;
    // Must come before the shape is read, since a method not yet resolved may have none.
    if (!m->isResolved() || !m->shape())
        m->resolveSignature(env->toplevel());
    MethodShape* s = m->shape();
    auto isNumber = [](Traits* t) { return t && t->builtinType() == kBuiltinNumber; };
    // An exact match is required: an optional, rest or arguments parameter would need set-up that
    // the direct body does not get.
    if (!s || s->paramCount != 2 || s->optionalCount != 0 ||
        (m->flags() & (kMethodNeedsRest | kMethodNeedsArguments | kMethodIgnoresRest)) || !isNumber(s->paramType(1)) ||
        !isNumber(s->paramType(2)) || !isNumber(s->returnType))
        return false;
    call->body = compiled ? reinterpret_cast<NumberPairCall::Body>(m->handler()) : interpretedNumberPairBody(env);
    call->env = env;
    // The receiver is worked out once here and stored, not per invocation of the body.
    call->receiver = callEntry_ == &plainCall ? receiverToUse(given) : static_cast<MethodClosure*>(this)->receiver();
    return true;
}

void* FunctionObject::codeContext() {
    AbcEnvironment* abc = env_ ? env_->abcEnv() : nullptr;
    return abc ? abc->codeContext() : nullptr;
}

MethodClosure::MethodClosure(DispatchTable* vt, MethodEnv* env, ScriptValue receiver) : FunctionObject(vt, env) {
    savedReceiver_.set(this, receiver);
    // Replaces the plainCall set by the base constructor, so the bound receiver wins over whatever
    // the caller passes.
    callEntry_ = &strongClosureCall;
}

MethodClosure::~MethodClosure() = default;

bool MethodClosure::gcTrace(GC* gc, size_t cursor) {
    gc->markValue(savedReceiver_.word());
    // Marks the weak reference objects themselves, not their referents; marking those would keep a
    // weak copy's receiver alive.
    gc->markObject(envRef_.get());
    gc->markObject(receiverRef_.get());
    return FunctionObject::gcTrace(gc, cursor);
}

ScriptValue MethodClosure::construct(int32_t, ScriptValue*) {
    toplevel()->raiseTypeError(kErrorMethodNotConstructor, core()->formatMethod(callEnvironment()->method()));
}

// May be null for a weak copy whose environment was collected.
MethodEnv* MethodClosure::callEnvironment() {
    if (envRef_)
        return static_cast<MethodEnv*>(envRef_->get());
    return env();
}

bool MethodClosure::isAlive() const { return !receiverRef_ || receiverRef_->get() != nullptr; }

// A collected receiver reads as kNullObject, the same as one bound to null; isAlive() tells the
// two apart.
ScriptValue MethodClosure::receiver() const {
    if (receiverRef_) {
        void* o = receiverRef_->get();
        return o ? objectToValue(o) : kNullObject;
    }
    return savedReceiver_.word();
}

MethodClosure* MethodClosure::weakCopy() {
    // A closure that is already weak, or whose receiver is not an object, serves as its own weak
    // copy.
    if (receiverRef_ || !isObjectValue(savedReceiver_.word()))
        return this;
    GC* gc = gcOf(this);
    void* mem = ScriptObject::allocate(gc, traits());
    // Built with no environment and a null receiver so that the strong fields hold nothing; the
    // two weak references carry them instead.
    auto* w = ::new (mem) MethodClosure(dispatchTable(), nullptr, kNullObject);
    w->envRef_.set(w, gc->getWeakRef(env()));
    w->receiverRef_.set(w, gc->getWeakRef(valuePointer(savedReceiver_.word())));
    w->callEntry_ = &weakClosureCall;
    return w;
}

bool MethodClosure::equals(const MethodClosure* other) const {
    auto* self = const_cast<MethodClosure*>(this);
    auto* that = const_cast<MethodClosure*>(other);
    // Compares through the accessors, so a weak copy equals its original while both referents
    // live.
    return that && self->callEnvironment() == that->callEnvironment() && receiver() == other->receiver();
}

uintptr_t MethodClosure::hashCode() const {
    auto* self = const_cast<MethodClosure*>(this);
    // Uses the same two values as equals(), so equal closures hash alike; the shift drops the low
    // three bits of the value.
    return uintptr_t(receiver() >> 3) | (reinterpret_cast<uintptr_t>(self->callEnvironment()) << 8);
}

TextWriter& MethodClosure::printIdentity(TextWriter& writer) {
    writer.writeCString("MC{").writeValue(receiver()).writeCString(" ");
    if (MethodEnv* e = callEnvironment())
        core()->writeMethod(writer, e->method());
    writer.writeCString("}@").writeHex(toValue());
    return writer;
}

// ---------------------------------------------------------------------------

MethodClosureClass::MethodClosureClass(DispatchTable* vt)
    : ClassClosure(vt), recent_(gcOf(this), kRecentCapacity) {
    // The prototype of closures is an empty function of the Function class.
    Toplevel* tl = toplevel();
    // Without a Function class there is no instance table to build the empty function from, so an
    // ordinary prototype is made.
    if (ClassClosure* fc = tl->functionClass()) {
        DispatchTable* ft = fc->instanceTable();
        void* mem = ScriptObject::allocate(gcOf(this), ft->traits());
        auto* empty = ::new (mem) FunctionObject(ft, nullptr);
        empty->setProto(fc->prototype());
        setPrototype(empty);
    } else {
        createPrototype();
    }
}

MethodClosureClass::~MethodClosureClass() = default;

bool MethodClosureClass::gcTrace(GC* gc, size_t cursor) {
    recent_.markStorage(gc);
    return ClassClosure::gcTrace(gc, cursor);
}

MethodClosure* MethodClosureClass::create(MethodEnv* env, ScriptValue receiver) {
    WeakKeyTable* cache = env->closureCache();
    GC* gc = gcOf(this);
    ScriptValue found = cache->get(receiver);
    if (valueTag(found) == kTagDouble) {
        auto* ref = static_cast<GCWeakRef*>(valuePointer(found));
        // A cleared reference falls through, and a new closure is made for the same receiver.
        if (void* alive = ref->get()) {
            auto* mc = static_cast<MethodClosure*>(alive);
            // Only a hit on the oldest entry reorders the list: with A, B, C, a hit on A gives B,
            // C, A, while a hit on B changes nothing. This avoids searching the list on each hit.
            if (recent_.length() && recent_.get(0) == mc->toValue()) {
                recent_.removeAt(0);
                recent_.add(mc->toValue());
            }
            return mc;
        }
    }
    DispatchTable* it = instanceTable();
    void* mem = ScriptObject::allocate(gc, it->traits());
    auto* mc = ::new (mem) MethodClosure(it, env, receiver);
    ScriptObject* p = prototype();
    mc->setPrototype(p);
    mc->setProto(p);
    // Dropping the oldest before adding keeps the length within kRecentCapacity.
    if (recent_.length() >= kRecentCapacity)
        recent_.removeAt(0);
    recent_.add(mc->toValue());
    // The cache holds the closure weakly: a weak reference, tagged so that
    // the table neither counts it nor takes it for an object.
    cache->add(receiver, reinterpret_cast<uint64_t>(gc->getWeakRef(mc)) | kTagDouble, toplevel());
    return mc;
}

}  // namespace tuvo
