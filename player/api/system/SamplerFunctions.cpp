// The natives of the zarvel.sampler package functions: they translate
// between script and the VM's profiler sampler. Without a sampler each
// answers its "nothing" value; the calls that read or steer the sampler, or
// look inside functions and strings, answer it also to untrusted content
// (PlayerTopScope::samplerAllowed), never an error.
#include "player/core/PlayerTopScope.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/builtins/QNameObject.h"
#include "vm/core/ErrorMessages.h"
#include "vm/core/Namespace.h"
#include "vm/core/Sampler.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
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

// What the value occupies on the heap as it reports it; a boxed double its
// eight bytes, and a value held in the value word itself the word's four.
ScriptValue native_global_getSize(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!samplerOf(env))
        return intToValue(0);
    ScriptValue v = argv[1];
    double size = 4;
    if (isObjectValue(v))
        size = double(objectOf(v)->bytesUsed());
    else if (isStringValue(v))
        size = double(stringOf(v)->bytesUsed());
    else if (isNamespaceValue(v))
        size = double(static_cast<Namespace*>(valuePointer(v))->bytesUsed());
    else if (isDoubleValue(v))
        size = 8;
    return env->core()->doubleToValue(size);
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

}  // namespace tuvo
