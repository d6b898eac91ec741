// The native class object of Object, and the natives of Object that its
// script half calls.
//
// Natives are named as the builtin block's generated tables bind them
// (native_<Class>_<name>, see tools/nativegen). They take the method
// environment, the argument count and the arguments already coerced to their
// declared types; argv[0] is the receiver (the class object for statics).
#pragma once

#include "vm/exec/ClassClosure.h"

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

// Object statics: (class, o, name[, flag]).
ScriptValue native_Object__hasOwnProperty(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Object__propertyIsEnumerable(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Object__setPropertyIsEnumerable(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Object__isPrototypeOf(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Object__toString(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
