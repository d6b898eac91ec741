// The native half of Responder: the result and status functions that an
// asynchronous call (NetConnection, NetStream, groups, asynchronous SQL)
// answers through, the security context of the code that made it, and the
// one way native code calls either function.
#pragma once

#include <cstdint>

#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class SecurityContext;
struct NativeClassEntry;

class ResponderObject : public ScriptObject {
public:
    static void* create(void* classObject);
    ResponderObject(DispatchTable* vt, ScriptObject* proto) : ScriptObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    ScriptObject* result() const { return result_.get(); }
    ScriptObject* status() const { return status_.get(); }
    void setFunctions(ScriptObject* result, ScriptObject* status);
    // The context of the script code that was running when the responder
    // was made; null when none ran (a responder native code made).
    SecurityContext* creatorContext() const { return creatorContext_.get(); }

    // Calls function (the responder's result or status) with argument and a
    // null receiver. True when it was called and returned; false when it is
    // null or ended in an error, which is reported as an uncaught error of
    // the content that made the responder (it is called from native code,
    // when no script of that content runs); nothing leaves this call.
    static bool invokeResponder(ResponderObject* responder, ScriptObject* function, ScriptValue argument);

private:
    RCMember<ScriptObject> result_;
    RCMember<ScriptObject> status_;
    GCMember<SecurityContext> creatorContext_;
};

class ResponderClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ResponderClass(DispatchTable* vt);
};

void nativeClass_ResponderClass(NativeClassEntry& e);

ScriptValue native_Responder_ctor(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
