// The native class object of Function, the class of method closures, and
// the natives of Function that its script half calls.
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

class FunctionClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit FunctionClass(DispatchTable* vt);
    // No arguments: an empty function; any argument: EvalError 1066.
    ScriptValue call(int32_t argc, ScriptValue* argv) override { return construct(argc, argv); }
    ScriptValue construct(int32_t argc, ScriptValue* argv) override;
    FunctionObject* createEmptyFunction();
};

// The class object of method closures (a class of the builtin block, made
// natively).
void* createMethodClosureClass(void* classTable);

// Function instance natives (receiver: the function).
ScriptValue native_Function_get_prototype(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_set_prototype(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_get_length(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_get_declaration(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_call(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Function_apply(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
