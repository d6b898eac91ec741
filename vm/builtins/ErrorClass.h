// The native side of Error and its builtin subclasses: error instances
// capture a stack trace when they are made, the Error class gets an
// instance of itself as its prototype, the other error classes a plain
// object.
#pragma once

#include "vm/exec/ClassClosure.h"

namespace tuvo {

class StackTrace;

class ErrorObject : public ScriptObject {
public:
    // The creator of error instances (also of script subclasses of Error).
    static void* create(void* classObject);

    ErrorObject(DispatchTable* vt, ScriptObject* proto);
    ~ErrorObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    StackTrace* stackTrace() const { return stackTrace_; }
    // The trace of an Error value (made when the object was; null when
    // traces were off then).
    static StackTrace* stackTraceOf(ScriptValue error);

private:
    GCMember<StackTrace> stackTrace_;
};

class ErrorClass : public ClassClosure {
public:
    // The class-object creation function of the native metadata.
    static void* createClass(void* classTable);
    explicit ErrorClass(DispatchTable* vt);
};

// The shared class object of the builtin error subclasses.
class NativeErrorClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit NativeErrorClass(DispatchTable* vt);
};

class MethodEnv;

ScriptValue native_Error_getErrorMessage(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Error_getStackTrace(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_Error_throwError(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
