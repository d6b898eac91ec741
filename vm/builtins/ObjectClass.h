// The native class objects of Object, Class, Function and Boolean, and the
// natives of Object and Function that their script halves call.
//
// Natives are named as the builtin block's generated tables bind them
// (native_<Class>_<name>, see tools/nativegen). They take the method
// environment, the argument count and the arguments already coerced to their
// declared types; argv[0] is the receiver (the class object for statics).
#pragma once

#include "vm/exec/ClassClosure.h"
#include "vm/exec/MethodClosure.h"

namespace tuvo {

class MethodEnv;

class ObjectClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ObjectClass(DispatchTable* vt);
    // A value that is neither null nor undefined is its own result; else a
    // new plain object.
    ScriptValue call(int32_t argc, ScriptValue* argv) override;
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    ScriptObject* createPlainObject();
};

class ClassClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ClassClass(DispatchTable* vt);
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
};

class FunctionClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FunctionClass(DispatchTable* vt);
    // No arguments: an empty function; any argument: EvalError 1066.
    ScriptValue call(int32_t argc, ScriptValue* argv) override { return construct(argc, argv); }
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    FunctionObject* createEmptyFunction();
};

class BooleanClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit BooleanClass(DispatchTable* vt);
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    ScriptValue call(int32_t argc, ScriptValue* argv) override { return construct(argc, argv); }
};

void* createMethodClosureClass(void* classTable);

// Object statics: (class, o, name[, flag]).
ScriptValue native_Object__hasOwnProperty(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Object__propertyIsEnumerable(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Object__setPropertyIsEnumerable(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Object__isPrototypeOf(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Object__toString(MethodEnv* env, int32_t argc, ScriptValue* argv);
// Function instance natives (receiver: the function).
ScriptValue native_Function_get_prototype(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_set_prototype(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_get_length(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_get_declaration(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_call(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_apply(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Class_get_prototype(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
