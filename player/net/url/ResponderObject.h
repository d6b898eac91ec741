// The native half of Responder: the result and status functions that an
// asynchronous call (NetConnection, NetStream, groups, asynchronous SQL)
// answers through, and the one way native code calls either of them.
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class ResponderObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ResponderObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptObject* result() const { return result_.get(); }
    ScriptObject* status() const { return status_.get(); }
    void setFunctions(ScriptObject* result, ScriptObject* status);

    // Calls function (the responder's result or status) with argument and a
    // null receiver. True when it was called and returned; false when it is
    // null or ended in an error, which is reported as an uncaught error of
    // the content; nothing leaves this call.
    static bool invokeResponder(ResponderObject* responder, ScriptObject* function, ScriptValue argument);

private:
    RCMember<ScriptObject> result_;
    RCMember<ScriptObject> status_;
};

class ResponderClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ResponderClass(DispatchTable* vt);
};

void nativeClass_ResponderClass(NativeClassEntry& e);

ScriptValue native_Responder_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
