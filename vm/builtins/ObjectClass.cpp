#include "vm/builtins/ObjectClass.h"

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

namespace {

template <class C>
void* makeClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) C(t);
}

}  // namespace

// ---------------------------------------------------------------------------
// Object

void* ObjectClass::createClass(void* classTable) { return makeClass<ObjectClass>(classTable); }

ObjectClass::ObjectClass(DispatchTable* vt) : ClassClosure(vt) {
    toplevel()->setObjectClass(this);
    createPrototype();
}

ScriptObject* ObjectClass::createPlainObject() {
    return ScriptObject::create(instanceTable(), prototype());
}

ScriptValue ObjectClass::call(int32_t argc, ScriptValue* argv) {
    if (argc > 0 && !isNullOrUndefined(argv[1]))
        return argv[1];
    return createPlainObject()->toValue();
}

ScriptValue ObjectClass::construct(int32_t argc, ScriptValue* argv) {
    if (argc > 0 && !isNullOrUndefined(argv[1]))
        return argv[1];
    return ClassClosure::construct(argc, argv);
}

// ---------------------------------------------------------------------------
// Class

void* ClassClass::createClass(void* classTable) { return makeClass<ClassClass>(classTable); }

ClassClass::ClassClass(DispatchTable* vt) : ClassClosure(vt) {
    toplevel()->setClassClass(this);
    createPrototype();
}

ScriptValue ClassClass::construct(int32_t, ScriptValue*) {
    toplevel()->raiseTypeError(kErrorNotConstructor, core()->newStringLatin1("Class$"));
}

// ---------------------------------------------------------------------------
// Function

void* FunctionClass::createClass(void* classTable) { return makeClass<FunctionClass>(classTable); }

FunctionClass::FunctionClass(DispatchTable* vt) : ClassClosure(vt) {
    Toplevel* tl = toplevel();
    tl->setFunctionClass(this);
    FunctionObject* empty = createEmptyFunction();
    setPrototype(empty);
    empty->setProto(tl->objectPrototype());
    // What was made before Function existed.
    if (ScriptObject* g = tl->global())
        g->setProto(tl->objectPrototype());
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
    if (argc > 0)
        toplevel()->throwErrorOf(kClassEvalError, kErrorFunctionBodyForm);
    return createEmptyFunction()->toValue();
}

// ---------------------------------------------------------------------------
// Boolean

void* BooleanClass::createClass(void* classTable) { return makeClass<BooleanClass>(classTable); }

BooleanClass::BooleanClass(DispatchTable* vt) : ClassClosure(vt) { createPrototype(); }

ScriptValue BooleanClass::construct(int32_t argc, ScriptValue* argv) {
    return argc > 0 ? boolToValue(core()->valueToBoolean(argv[1])) : kFalseValue;
}

void* createMethodClosureClass(void* classTable) { return makeClass<MethodClosureClass>(classTable); }

// ---------------------------------------------------------------------------
// Object natives

namespace {

String* nameArgument(MethodEnv* env, ScriptValue v) {
    ExecCore* c = env->core();
    return isNullOrUndefined(v) ? c->constant(VMCore::kStrNull) : c->internString(c->valueToString(v));
}

}  // namespace

ScriptValue native_Object__hasOwnProperty(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    String* name = nameArgument(env, argv[2]);
    if (isNullOrUndefined(o) || isFloatValue(o))
        return kFalseValue;
    Toplevel* tl = env->toplevel();
    Multiname m(env->core()->publicNamespaces(), name);
    if (tl->findBinding(tl->traitsOfValue(o), m))
        return kTrueValue;
    return boolToValue(isObjectValue(o) && objectOf(o)->hasKeyProperty(stringToValue(name)));
}

ScriptValue native_Object__propertyIsEnumerable(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    String* name = nameArgument(env, argv[2]);
    ExecCore* c = env->core();
    if (isNamespaceValue(o))
        return boolToValue(name == c->constant(VMCore::kStrUri) || name == c->constant(VMCore::kStrPrefix));
    return boolToValue(isObjectValue(o) && objectOf(o)->isKeyEnumerable(stringToValue(name)));
}

ScriptValue native_Object__setPropertyIsEnumerable(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    String* name = nameArgument(env, argv[2]);
    Toplevel* tl = env->toplevel();
    if (!isObjectValue(o))
        tl->raiseReferenceErrorOn(kErrorCannotCreateProperty, Multiname(env->core()->publicNamespace(), name),
                                  tl->objectClass()->instanceTraits());
    objectOf(o)->setKeyEnumerable(stringToValue(name), env->core()->valueToBoolean(argv[3]));
    return kUndefinedValue;
}

ScriptValue native_Object__isPrototypeOf(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    ScriptValue v = argv[2];
    if (isNullOrUndefined(v) || !isObjectValue(o))
        return kFalseValue;
    for (ScriptObject* p = env->toplevel()->toPrototype(v); p; p = p->proto())
        if (p == objectOf(o))
            return kTrueValue;
    return kFalseValue;
}

ScriptValue native_Object__toString(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    if (isObjectValue(o))
        return stringToValue(objectOf(o)->objectTypeString());
    ExecCore* c = env->core();
    Traits* t = isNullOrUndefined(o) ? nullptr : env->toplevel()->traitsOfValue(o);
    String* s = c->concatStrings(c->newStringLatin1("[object "),
                                 t ? t->name() : c->constant(isNull(o) ? VMCore::kStrNull : VMCore::kStrVoid));
    return stringToValue(c->concatStrings(s, c->newStringLatin1("]")));
}

// ---------------------------------------------------------------------------
// Function natives

namespace {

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
    if (isNullOrUndefined(list)) {
        ScriptValue args[1] = {f->receiverToUse(thisArg)};
        return f->call(0, args);
    }
    ScriptObject* array = asObject(list) ? objectOf(list)->asArray() : nullptr;
    if (!array)
        tl->raiseTypeError(kErrorApplyNeedsArray);
    uint32_t n = array->getLength();
    if (n > kMaxCallArguments)
        tl->raiseError(kErrorOutOfMemory);
    ScratchScope scratch(env->core()->gc(), (size_t(n) + 1) * sizeof(ScriptValue));
    auto* args = static_cast<ScriptValue*>(scratch.memory());
    args[0] = f->receiverToUse(thisArg);
    for (uint32_t i = 0; i < n; ++i)
        args[i + 1] = array->getIndexProperty(i);
    return f->call(int32_t(n), args);
}

ScriptValue native_Class_get_prototype(MethodEnv*, int32_t, ScriptValue* argv) {
    ClassClosure* c = objectOf(argv[0])->asClassClosure();
    return c ? c->prototypeValue() : kUndefinedValue;
}

}  // namespace tuvo
