/*
 * Sets up the class object of Function, links objects made earlier to their prototypes, and
 * implements the natives of function objects. A function may have no call environment; the length
 * and declaration natives then answer as for a function without parameters. For other functions
 * they resolve the method's signature on first need. The call and apply natives both build a new
 * argument block with the receiver in slot 0 and pass it to the function's own call.
 */
#include "vm/builtins/FunctionClass.h"

#include "BuiltinClassNumbers.h"

#include <new>

#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/MethodInfo.h"
#include "vm/exec/ScopeChain.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"
#include "vm/exec/TraitsBindings.h"

namespace tuvo {

void* FunctionClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) FunctionClass(t);
}

FunctionClass::FunctionClass(DispatchTable* vt) : ClassClosure(vt) {
    Toplevel* tl = toplevel();
    tl->setFunctionClass(this);
    FunctionObject* empty = createEmptyFunction();
    setPrototype(empty);
    // createEmptyFunction links its result to prototype(), which was not yet set to this function
    // when it ran. The link is therefore made here by hand; empty functions created later get this
    // one as their prototype object.
    empty->setProto(tl->objectPrototype());
    // What was made before Function existed.
    if (ScriptObject* g = tl->global())
        g->setProto(tl->objectPrototype());
    // Both class objects may still be absent at this point. Without Class, Object's class object
    // gets a null prototype link.
    if (ClassClosure* object = tl->objectClass())
        object->setProto(tl->classClass() ? tl->classClass()->prototype() : nullptr);
}

FunctionObject* FunctionClass::createEmptyFunction() {
    DispatchTable* it = instanceTable();
    auto* f = ::new (ScriptObject::allocate(gcOf(this), it->traits())) FunctionObject(it, nullptr);
    f->setProto(prototype());
    return f;
}

ScriptValue FunctionClass::construct(int32_t argc, ScriptValue*) {
    // FunctionClass::call forwards here, so calling Function and constructing it give the same
    // result.
    if (argc > 0)
        toplevel()->throwErrorOf(kClassEvalError, kErrorFunctionBodyForm);
    return createEmptyFunction()->toValue();
}

void* createMethodClosureClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) MethodClosureClass(t);
}

// ---------------------------------------------------------------------------
// Function natives

namespace {

// Neither cast is checked, so callers must pass a value known to be a function.
FunctionObject* functionOf(ScriptValue v) { return static_cast<FunctionObject*>(objectOf(v)); }

}  // namespace

ScriptValue native_Function_get_prototype(MethodEnv*, int32_t, ScriptValue* argv) {
    return functionOf(argv[0])->prototypeValue();
}

ScriptValue native_Function_set_prototype(MethodEnv*, int32_t, ScriptValue* argv) {
    functionOf(argv[0])->setPrototypeValue(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_Function_get_length(MethodEnv* env, int32_t, ScriptValue* argv) {
    MethodEnv* fe = functionOf(argv[0])->callEnvironment();
    if (!fe)
        return intToValue(0);
    MethodInfo* m = fe->method();
    // The shape is null until the signature has been resolved, and paramCount is read through it
    // just below.
    if (!m->shape())
        m->resolveSignature(env->toplevel());
    return intToValue(int32_t(m->shape()->paramCount));
}

ScriptValue native_Function_get_declaration(MethodEnv* env, int32_t, ScriptValue* argv) {
    ExecCore* c = env->core();
    MethodEnv* fe = functionOf(argv[0])->callEnvironment();
    if (!fe)
        return stringToValue(c->newStringLatin1("Function() : void"));
    MethodInfo* m = fe->method();
    if (!m->shape())
        m->resolveSignature(env->toplevel());
    const MethodShape* shape = m->shape();
    auto typeName = [c](Traits* t, const char* none) {
        return t ? t->name() : c->newStringLatin1(none);
    };
    String* name = m->name();
    String* s = c->concatStrings(name ? name : c->emptyString(), c->newStringLatin1("("));
    for (uint32_t i = 1; i <= shape->paramCount; ++i) {
        if (i > 1)
            s = c->concatStrings(s, c->newStringLatin1(", "));
        s = c->concatStrings(s, typeName(shape->paramType(i), "*"));
    }
    s = c->concatStrings(s, c->newStringLatin1(") : "));
    return stringToValue(c->concatStrings(s, typeName(shape->returnType, "void")));
}

ScriptValue native_Function_call(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    FunctionObject* f = functionOf(argv[0]);
    // argc includes the this argument: for f.call(x, 1, 2) it is 3, so n is 2 and the block holds
    // the receiver, 1 and 2. With no arguments n is 0 and the receiver is chosen from undefined.
    int32_t n = argc > 0 ? argc - 1 : 0;
    ScratchScope scratch(env->core()->gc(), (size_t(n) + 1) * sizeof(ScriptValue));
    auto* args = static_cast<ScriptValue*>(scratch.memory());
    args[0] = f->receiverToUse(argc > 0 ? argv[1] : kUndefinedValue);
    for (int32_t i = 0; i < n; ++i)
        args[i + 1] = argv[i + 2];
    return f->call(n, args);
}

ScriptValue native_Function_apply(MethodEnv* env, int32_t argc, ScriptValue* argv) {
    FunctionObject* f = functionOf(argv[0]);
    ScriptValue thisArg = argc > 0 ? argv[1] : kUndefinedValue;
    ScriptValue list = argc > 1 ? argv[2] : kUndefinedValue;
    Toplevel* tl = env->toplevel();
    // A null or undefined list means a call without arguments; any other value that is not an
    // array raises a TypeError.
    if (isNullOrUndefined(list)) {
        ScriptValue args[1] = {f->receiverToUse(thisArg)};
        return f->call(0, args);
    }
    ScriptObject* array = asObject(list) ? objectOf(list)->asArray() : nullptr;
    if (!array)
        tl->raiseTypeError(kErrorApplyNeedsArray);
    uint32_t n = array->getLength();
    // The limit is tested before n sizes the scratch memory and is narrowed to int32_t for the
    // call.
    if (n > kMaxCallArguments)
        tl->raiseError(kErrorOutOfMemory);
    ScratchScope scratch(env->core()->gc(), (size_t(n) + 1) * sizeof(ScriptValue));
    auto* args = static_cast<ScriptValue*>(scratch.memory());
    args[0] = f->receiverToUse(thisArg);
    // The loop runs to the length fetched earlier, so it fills exactly the slots that were
    // allocated, even if the array's length changes while elements are read.
    for (uint32_t i = 0; i < n; ++i)
        args[i + 1] = array->getIndexProperty(i);
    return f->call(int32_t(n), args);
}

}  // namespace tuvo
