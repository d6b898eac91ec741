// The natives of the zarvel.sampler package functions: they translate
// between script and the VM's profiler sampler. Without a sampler each
// answers its "nothing" value; the calls that read or steer the sampler, or
// look inside functions and strings, answer it also to untrusted content
// (PlayerTopScope::samplerAllowed), never an error.
#include "PlayerClassNumbers.h"
#include "player/api/system/MemberNameIterator.h"
#include "player/api/system/SampleIterator.h"
#include "player/api/system/SampleMembers.h"
#include "player/core/PlayerTopScope.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/QNameObject.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodClosure.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

namespace {

Sampler* samplerOf(MethodEnv* env) { return env->core()->sampler(); }

// The sampler, when there is one and the caller may use it; else null.
Sampler* trustedSampler(MethodEnv* env) {
    Sampler* s = samplerOf(env);
    return s && static_cast<PlayerTopScope*>(env->toplevel())->samplerAllowed() ? s : nullptr;
}

}  // namespace

ScriptValue native_global_getSampleCount(MethodEnv* env, int32_t, ScriptValue*) {
    Sampler* s = samplerOf(env);
    return env->core()->doubleToValue(s ? double(s->sampleCount()) : -1.0);
}

// What the value occupies on the heap as it reports it (sampledValueSize).
ScriptValue native_global_getSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!samplerOf(env))
        return intToValue(0);
    return env->core()->doubleToValue(sampledValueSize(argv[1]));
}

ScriptValue native_global_startSampling(MethodEnv* env, int32_t, ScriptValue*) {
    if (Sampler* s = trustedSampler(env))
        s->startSampling();
    return kUndefinedValue;
}

ScriptValue native_global_stopSampling(MethodEnv* env, int32_t, ScriptValue*) {
    if (Sampler* s = trustedSampler(env))
        s->stopSampling();
    return kUndefinedValue;
}

ScriptValue native_global_clearSamples(MethodEnv* env, int32_t, ScriptValue*) {
    if (Sampler* s = trustedSampler(env))
        s->clearSamples();
    return kUndefinedValue;
}

ScriptValue native_global_pauseSampling(MethodEnv* env, int32_t, ScriptValue*) {
    if (Sampler* s = trustedSampler(env))
        s->pauseSampling();
    return kUndefinedValue;
}

ScriptValue native_global_sampleInternalAllocs(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (Sampler* s = trustedSampler(env))
        s->setSampleInternalAllocs(env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

// The callback is not kept: draining the buffer from script while it runs
// short is left to the VM's own consumers.
ScriptValue native_global__setSamplerCallback(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

// Whether the first binding of the name along the object's class chain is
// an accessor.
ScriptValue native_global_isGetterSetter(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!samplerOf(env))
        return kFalseValue;
    Toplevel* toplevel = env->toplevel();
    if (!isObjectValue(argv[1]))
        toplevel->raiseArgumentErrorNamed(kErrorInvalidArgument, "object");
    if (isNullOrUndefined(argv[2]))
        toplevel->raiseArgumentError(kErrorInvalidArgument);
    QNameObject* qname = asQNameObject(env->core(), argv[2]);
    if (!qname)
        return kFalseValue;
    Traits* declarer = nullptr;
    Binding b = objectOf(argv[1])->traits()->bindings()->findBindingAndDeclarer(qname->name(), &declarer);
    if (b == kBindingAmbiguous)
        return kFalseValue;
    uint32_t kind = bindingKind(b);
    return kind == kBindGetter || kind == kBindSetter || kind == kBindGetSet ? kTrueValue : kFalseValue;
}

// The scope objects a function closed over, outermost first.
ScriptValue native_global_getLexicalScopes(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!trustedSampler(env) || !isObjectValue(argv[1]))
        return kNullObject;
    MethodEnv* called = objectOf(argv[1])->callEnvironment();
    ScopeChain* scope = called ? called->scope() : nullptr;
    if (!scope)
        return kNullObject;
    ArrayObject* out = newArray(env->toplevel(), scope->count());
    for (uint32_t i = 0; i < scope->count(); ++i)
        out->push(scope->scope(i));
    return objectToValue(out);
}

ScriptValue native_global_getSavedThis(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!trustedSampler(env) || !isObjectValue(argv[1]))
        return kUndefinedValue;
    MethodClosure* closure = objectOf(argv[1])->asMethodClosure();
    return closure ? closure->receiver() : kUndefinedValue;
}

// The string a substring was cut from (its buffer's owner), or null.
ScriptValue native_global_getMasterString(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!trustedSampler(env) || !isStringValue(argv[1]))
        return kNullObject;
    String* master = stringOf(argv[1])->master();
    return master ? stringToValue(master) : kNullObject;
}

// A new iterator over the samples taken so far, made of the factory's
// classes; undefined unless the sampler is sampling and has samples.
ScriptValue native_global__getSamples(MethodEnv* env, int32_t, ScriptValue* argv) {
    Sampler* s = trustedSampler(env);
    if (!s || !s->sampling() || s->sampleCount() == 0 || !isObjectValue(argv[1]))
        return kUndefinedValue;
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    auto classOf = [&](const char* name) -> ClassClosure* {
        ScriptValue c = scope->getPublicProperty(argv[1], env->core()->internStringLatin1(name));
        return isObjectValue(c) ? objectOf(c)->asClassClosure() : nullptr;
    };
    SampleClasses classes{classOf("StackFrameClass"), classOf("SampleClass"), classOf("DeleteObjectSampleClass"),
                          classOf("NewObjectSampleClass")};
    if (!classes.stackFrame || !classes.sample || !classes.deleteObjectSample || !classes.newObjectSample)
        return kUndefinedValue;
    // Samples keep their values in their native halves: the factory must
    // give the sample classes themselves (any StackFrame class will do).
    auto ours = [&](ClassClosure* c, uint32_t number) {
        return c->instanceTable()->traits() == scope->playerClass(number)->instanceTable()->traits();
    };
    if (!ours(classes.sample, kPlayerSample) || !ours(classes.newObjectSample, kPlayerNewObjectSample) ||
        !ours(classes.deleteObjectSample, kPlayerDeleteObjectSample))
        return kUndefinedValue;
    return objectToValue(SampleIteratorObject::make(scope, s, classes));
}

// The names the object's class binds (a class's instance names when asked).
ScriptValue native_global_getMemberNames(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    if (!trustedSampler(env) || !isObjectValue(argv[1]))
        return kUndefinedValue;
    ScriptObject* o = objectOf(argv[1]);
    Traits* traits = o->traits();
    bool instanceNames = argc >= 2 && env->core()->valueToBoolean(argv[2]);
    if (instanceNames && o->asClassClosure())
        traits = o->asClassClosure()->instanceTable()->traits();
    return objectToValue(MemberNameIteratorObject::make(static_cast<PlayerTopScope*>(env->toplevel()), traits));
}

namespace {

constexpr uint32_t kCountMethod = 0;
constexpr uint32_t kCountGetter = 1;
constexpr uint32_t kCountSetter = 2;

// The method a named function value stands for, or null.
MethodEnv* methodOfFunction(ExecCore* core, ScriptValue f) {
    if (!isObjectValue(f) || !core->currentToplevel() ||
        !objectOf(f)->toplevel()->functionClass()->isInstance(f))
        return nullptr;
    return objectOf(f)->callEnvironment();
}

// The method the name stands for along the object's class chain: its
// method, its getter or setter, a function held in a slot of its own class,
// or a function in a dynamic property.
MethodEnv* invokedMethod(MethodEnv* env, ScriptObject* o, const Multiname& name, uint32_t type) {
    ExecCore* core = env->core();
    DispatchTable* table = o->dispatchTable();
    Traits* declarer = nullptr;
    Binding b = o->traits()->bindings()->findBindingAndDeclarer(name, &declarer);
    if (b == kBindingAmbiguous)
        return nullptr;
    switch (bindingKind(b)) {
    case kBindMethod:
        return table->methodEnv(bindingIndex(b));
    case kBindGetter:
        return type == kCountGetter ? table->methodEnv(bindingIndex(b)) : nullptr;
    case kBindSetter:
        return type == kCountSetter ? table->methodEnv(bindingIndex(b) + 1) : nullptr;
    case kBindGetSet:
        if (type == kCountGetter)
            return table->methodEnv(bindingIndex(b));
        return type == kCountSetter ? table->methodEnv(bindingIndex(b) + 1) : nullptr;
    case kBindVar:
    case kBindConst:
        return declarer == o->traits() ? methodOfFunction(core, o->getSlotValue(bindingIndex(b))) : nullptr;
    default:
        break;
    }
    ScriptValue own = kUndefinedValue;
    if (name.singleNamespace() && name.name && o->lookupOwnProperty(stringToValue(name.name), &own))
        return methodOfFunction(core, own);
    return nullptr;
}

}  // namespace

// How often the method the name stands for ran, as the VM counted it; -1
// when nothing names a method (or without a sampler, or untrusted).
ScriptValue native_global__getInvocationCount(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* core = env->core();
    auto* scope = static_cast<PlayerTopScope*>(env->toplevel());
    if (!trustedSampler(env))
        return core->doubleToValue(-1);
    uint32_t type = uint32_t(core->valueToInt32(argv[3]));
    QNameObject* qname = asQNameObject(core, argv[2]);
    MethodEnv* method = nullptr;
    ScriptObject* o = isObjectValue(argv[1]) ? objectOf(argv[1]) : nullptr;
    if (o && !qname) {
        ClassClosure* c = o->asClassClosure();
        method = c ? c->instanceTable()->initEnv() : nullptr;
    } else if (qname) {
        if (!o) {
            ScriptEnv* script = core->findScriptEnv(scope->callerDomainEnv(), qname->name());
            if (script == ExecCore::kAmbiguousScriptEnv)
                scope->raiseReferenceError(kErrorAmbiguousBinding, qname->name());
            if (script)
                o = script->global() ? script->global() : script->initGlobal();
        }
        if (o)
            method = invokedMethod(env, o, qname->name(), type);
    }
    return core->doubleToValue(method ? double(method->invocationCount()) : -1.0);
}

}  // namespace tuvo
