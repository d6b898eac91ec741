// The native half of DatagramSocket: the UDP core, the socket's state
// (bound, connected, closed for good), the implicit binds of connect,
// receive and send, and the events ("data" per datagram, "ioError" for a
// datagram too long, "close" once when the core goes without the script
// closing it).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/api/net/BoundSocketObject.h"
#include "player/net/socket/DatagramSocketCore.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class DatagramSocketObject final : public BoundSocketObject<DatagramSocketCore>, public DatagramListener {
public:
    static void* create(void* classObject);
    DatagramSocketObject(DispatchTable* vt, ScriptObject* proto) : BoundSocketObject(vt, proto) {}

    void bind(MethodEnv* env, int32_t port, String* address);
    void connect(MethodEnv* env, String* address, int32_t port);
    void receive(MethodEnv* env);
    void close(MethodEnv* env);
    void send(MethodEnv* env, ScriptValue bytes, uint32_t offset, uint32_t length, String* address, int32_t port);

    bool connected() const { return connected_; }

    void onDatagram(const uint8_t* bytes, uint32_t count, const SocketAddress& from, const SocketAddress& to) override;
    void onDatagramError(int32_t errorId) override;
    void onDatagramCoreGone() override;

private:
    // Binds to port 0 of "0.0.0.0" or "::" for a destination's family,
    // unless bound.
    void bindImplicitly(MethodEnv* env, int family);
    void resetOpenState() override { connected_ = false; }

    bool connected_ = false;
};

class DatagramSocketClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit DatagramSocketClass(DispatchTable* vt);
};

void nativeClass_DatagramSocketClass(NativeClassEntry& e);

}  // namespace tuvo
