// The native half of ServerSocket: the listening core, its state (bound,
// listening, closed for good) and the events: "connect" with a connected
// Socket for each accepted connection, "close" once when the core goes
// without the script closing it.
#pragma once

#include <cstdint>

#include "player/api/net/BoundSocketObject.h"
#include "player/net/socket/ServerSocketCore.h"

namespace tuvo {

class MethodEnv;
struct NativeClassEntry;

class ServerSocketObject final : public BoundSocketObject<ServerSocketCore>, public ServerSocketListener {
public:
    static void* create(void* classObject);
    ServerSocketObject(DispatchTable* vt, ScriptObject* proto) : BoundSocketObject(vt, proto) {}

    void bind(MethodEnv* env, int32_t port, String* address);
    void listen(MethodEnv* env, int32_t backlog);
    void close(MethodEnv* env);
    bool listening() const { return listening_; }

    void onAccepted(int descriptor) override;
    void onServerCoreGone() override;

private:
    void resetOpenState() override { listening_ = false; }

    bool listening_ = false;
};

class ServerSocketClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ServerSocketClass(DispatchTable* vt);
};

void nativeClass_ServerSocketClass(NativeClassEntry& e);

}  // namespace tuvo
