// The native half of SecureSocket: a Socket whose connections are TLS
// (ScriptSocketCore in its TLS form), with the TLS result of the last
// connection and the script's answer to a self-signed certificate.
#pragma once

#include <cstdint>

#include "player/api/net/SocketObject.h"

namespace tuvo {

class SecureSocketObject final : public SocketObject {
public:
    static void* create(void* classObject);
    SecureSocketObject(DispatchTable* vt, ScriptObject* proto) : SocketObject(vt, proto) {}

    void connect(MethodEnv* env, String* host, int32_t port) override;
    void connectResultReported(ScriptSocketCore* core) override;
    // "certificateError" (cancelable) when someone listens: accepted when
    // a listener prevented the default.
    int32_t askSelfSignedTrust() override;

    bool connectionResultSet = false;
    int32_t connectionResult = 0;

protected:
    ScriptSocketCore* makeCore() override;
};

class SecureSocketClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit SecureSocketClass(DispatchTable* vt);
};

void nativeClass_SecureSocketClass(NativeClassEntry& e);

}  // namespace tuvo
