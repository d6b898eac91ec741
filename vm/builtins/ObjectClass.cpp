/*
 * Implements the Object class object and the natives that answer property and prototype questions
 * about a value. The natives take that value in argv[1] and, where a property is meant, its name
 * in argv[2], which is interned before use. Primitive values are accepted by the queries, which
 * answer from their traits or by fixed rules, while changing enumerability needs a real object.
 */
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

void* ObjectClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ObjectClass(t);
}

ObjectClass::ObjectClass(DispatchTable* vt) : ClassClosure(vt) {
    // Registered before the prototype is made, so that the Toplevel already knows its Object class
    // while createPrototype runs.
    toplevel()->setObjectClass(this);
    createPrototype();
}

ScriptObject* ObjectClass::createPlainObject() {
    return ScriptObject::create(instanceTable(), prototype());
}

ScriptValue ObjectClass::call(int32_t argc, ScriptValue* argv) {
    // Null and undefined count as no argument and give a new object. Other values come back as
    // they are: Object(5) is 5, not a wrapper.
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
// Object natives

namespace {

String* nameArgument(MethodEnv* env, ScriptValue v) {
    ExecCore* c = env->core();
    // Interning lets names be compared by pointer, as the namespace case of propertyIsEnumerable
    // does. Undefined maps to the same constant as null.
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
    // Declared members are found through the traits, which also covers primitives; dynamic
    // properties are looked up afterwards and exist on objects only.
    if (tl->findBinding(tl->traitsOfValue(o), m))
        return kTrueValue;
    return boolToValue(isObjectValue(o) && objectOf(o)->hasKeyProperty(stringToValue(name)));
}

ScriptValue native_Object__propertyIsEnumerable(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    String* name = nameArgument(env, argv[2]);
    ExecCore* c = env->core();
    // A namespace is not a script object, so its two readable properties are matched by hand.
    if (isNamespaceValue(o))
        return boolToValue(name == c->constant(VMCore::kStrUri) || name == c->constant(VMCore::kStrPrefix));
    return boolToValue(isObjectValue(o) && objectOf(o)->isKeyEnumerable(stringToValue(name)));
}

ScriptValue native_Object__setPropertyIsEnumerable(MethodEnv* env, int32_t, ScriptValue* argv) {
    ScriptValue o = argv[1];
    String* name = nameArgument(env, argv[2]);
    Toplevel* tl = env->toplevel();
    // The raise does not return; objectOf(o) below depends on o being an object.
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
    // Only null and undefined were turned away as v, so a primitive v is searched too, starting
    // from the prototype toPrototype gives for it.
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
    // Null and undefined have no traits to name them, so each takes a string constant instead,
    // undefined the void one.
    Traits* t = isNullOrUndefined(o) ? nullptr : env->toplevel()->traitsOfValue(o);
    String* s = c->concatStrings(c->newStringLatin1("[object "),
                                 t ? t->name() : c->constant(isNull(o) ? VMCore::kStrNull : VMCore::kStrVoid));
    return stringToValue(c->concatStrings(s, c->newStringLatin1("]")));
}

}  // namespace tuvo
