// The native half of WebSocket: the opening handshake of a client or a
// server endpoint, the frames of the messages it sends, and the messages
// it receives (fragments joined, control frames between fragments
// answered, the closing handshake), over a script socket.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "player/net/socket/WebSocketFrames.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class SocketObject;
struct NativeClassEntry;

class WebSocketObject final : public EventDispatcherObject {
public:
    // The most bytes the handshake's header block may hold.
    static constexpr size_t kMaxHeaderBytes = 16384;

    static void* create(void* classObject);
    WebSocketObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- the natives' operations ----
    // Checks and parses a client's URL; whether it is a "wss://" one.
    bool prepareConnect(MethodEnv* env, String* url, String* protocols);
    void setSocket(MethodEnv* env, SocketObject* socket, bool server);
    void clientConnected(MethodEnv* env);
    void clientData(MethodEnv* env);
    void serverData(MethodEnv* env);
    void sendMessage(MethodEnv* env, uint32_t format, ScriptValue data);
    void close(MethodEnv* env, uint32_t code);

    std::string protocol;
    bool hasProtocol = false;
    bool handshakeDone = false;
    int32_t closeReason = -1;
    std::string host;
    uint32_t port = 0;

private:
    // Moves the socket's bytes into the header block until its blank line
    // (the rest stays for the frames); whether the block is complete. A
    // block that outgrows kMaxHeaderBytes is refused.
    enum class HeaderState : uint8_t { Incomplete, Complete, TooLong };
    HeaderState readHeaderBlock();
    // The handshake failed: the script hears "ioError" once, and the
    // connection closes.
    void handshakeFailed();
    void processFrames(MethodEnv* env);
    // The reader failed (the peer broke the protocol, or sent more than a
    // message may hold): the connection ends with that close code.
    void failConnection(uint16_t code);
    void actOnMessage(MethodEnv* env, uint8_t opcode, std::vector<uint8_t>& payload);
    void sendFrame(uint8_t opcode, const uint8_t* payload, size_t count);
    // The socket's connection closes without its "close" event.
    void closeSocket();
    void dispatchClose();

    GCMember<SocketObject> socket_;
    bool isServer_ = false;
    bool connecting_ = false;
    int32_t sentCloseCode_ = -1;
    std::string url_;
    std::string path_;
    bool defaultPort_ = true;
    std::string requestedProtocols_;  // joined by ", "
    std::string expectedAccept_;
    std::string header_;
    WebSocketMessageReader reader_{WebSocketSender::Server};
    bool handshakeFailed_ = false;
};

class WebSocketClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit WebSocketClass(DispatchTable* vt);
};

void nativeClass_WebSocketClass(NativeClassEntry& e);

}  // namespace tuvo
