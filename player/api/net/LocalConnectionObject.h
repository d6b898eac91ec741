// The native half of LocalConnection: an endpoint of the player's
// LocalConnection manager (player/net/localconnection). It writes the
// messages of send (the head for the listener's protocol, then the
// arguments in AMF0, the last first), checks the sender of a message that
// arrives against the listener's domains and sandbox, and hands the call
// to the script half, which calls the client's method; the script half
// also hears whether a sent message was posted.
#pragma once

#include <cstdint>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/net/localconnection/LocalConnectionManager.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/ScriptObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class ArrayObject;
class MethodEnv;
class SecurityContext;
class String;
struct NativeClassEntry;

class LocalConnectionObject final : public EventDispatcherObject, public LocalConnectionEndpoint {
public:
    static void* create(void* classObject);
    LocalConnectionObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    ~LocalConnectionObject() override;
    bool gcTrace(GC* gc, size_t cursor) override;

    void bind(ScriptObject* deliver, ScriptObject* ask, ScriptObject* report);
    // 0, or the id of the ArgumentError to raise.
    int32_t connect(String* name);
    int32_t close();
    int32_t send(String* name, String* method, ArrayObject* args);
    String* domain();
    bool isPerUser() const { return perUser_; }
    void setPerUser(bool value);

    void deliverLocalMessage(const std::vector<uint8_t>& message) override;
    void reportLocalPost(bool posted) override;

private:
    // The manager of this object's mailbox kind, made on first use.
    LocalConnectionManager* manager();
    SecurityContext* callerContext();

    RCMember<ScriptObject> deliver_;
    RCMember<ScriptObject> ask_;
    RCMember<ScriptObject> report_;
    // The context that connected (whose domains and sandbox a call must
    // pass).
    GCMember<SecurityContext> listenerContext_;
    bool perUser_ = false;
    bool used_ = false;
    bool connected_ = false;
};

class LocalConnectionClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit LocalConnectionClass(DispatchTable* vt);
};

void nativeClass_LocalConnectionClass(NativeClassEntry& e);

ScriptValue native_LocalConnection_bind(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_LocalConnection_internalConnect(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_LocalConnection_internalClose(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_LocalConnection_internalSend(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_LocalConnection_get_domain(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_LocalConnection_get_isPerUser(MethodEnv* env, int32_t argc, ScriptValue* argv);
ScriptValue native_LocalConnection_set_isPerUser(MethodEnv* env, int32_t argc, ScriptValue* argv);

}  // namespace tuvo
