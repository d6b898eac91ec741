// SocketCore: the player side of one TCP connection, base of every socket
// kind of the player (script sockets and their TLS form, accepted
// connections, XMLSocket, the policy-file sockets, WebSocket's). It keeps
// the connection state, the send queue and the count of bytes sent, and
// is the contract between the platform socket below (PlatformSocketCore:
// connects on a thread of its own, polled once per frame on the main
// thread) and the listener above (a subclass: it turns state changes and
// data into script events).
//
// States: 0 closed (appends are dropped), 1 resolving (connecting by host
// name), 2 connecting (to a known address), 3 connected. A socket that
// reaches 0 releases itself from its owner: it is finished for good, and
// a new connection takes a new object.
//
// Threads: only the main thread touches the state, the count and the
// queue; the platform's connect thread reaches the object only through
// the result it leaves for the next poll.
#pragma once

#include <cstdint>
#include <string>

#include "player/core/NetworkASyncObject.h"
#include "player/net/socket/ByteChainBuffer.h"
#include "platform/linux/port/SocketAddress.h"

namespace tuvo {

class CorePlayer;

enum SocketState : int32_t {
    kSocketClosed = 0,
    kSocketResolving = 1,
    kSocketConnecting = 2,
    kSocketConnected = 3,
};

// Whether a state change to closed tells the listener.
enum class SocketNotice : uint8_t { Report, Quiet };

// What onData carries.
enum SocketDataKind : int32_t {
    kSocketDataBytes = 0,
    kSocketDataError = 1,
};

class SocketCore : public NetworkASyncObject {
public:
    explicit SocketCore(CorePlayer* player, int32_t initialState = kSocketClosed);
    ~SocketCore() override;

    int32_t state() const { return state_; }
    uint32_t bytesSent() const { return bytesSent_; }
    ByteChainBuffer& sendBuffer() { return sendBuffer_; }
    // What the registry finds by id is a socket when asyncObjectAs<SocketCore> says so.
    static constexpr char kKindTag = 0;
    const void* kindTag() const override { return &kKindTag; }

    // ---- the platform's operations ----
    // Starts connecting to a host name; false unless the socket is closed.
    virtual bool connectByName(const char* host, int32_t port, bool keepNagle) = 0;
    // Starts connecting to a resolved address; host and port are kept for
    // reporting.
    virtual bool connectToAddress(const SocketAddress& address, const char* host, int32_t port, bool keepNagle) = 0;
    virtual const std::string& remoteHost() const = 0;
    virtual int32_t remotePort() const = 0;
    // The peer address the connection reached (invalid before).
    virtual SocketAddress remoteAddressRecord() const = 0;
    // A non-blocking write: the bytes taken, below 1 when none.
    virtual int32_t sendBytes(const uint8_t* data, uint32_t count) = 0;
    // Marks the platform socket closed and closes its descriptor.
    virtual void closeConnection() = 0;
    // The per-frame step: applies the connect result, enforces the connect
    // time-out, flushes the send queue and reads once.
    virtual void poll() = 0;

    // ---- the listener's operations ----
    virtual void onConnectResult(bool failed) = 0;
    virtual void onPeerClosed() = 0;
    // Bytes left the send queue: what is still queued and the total sent.
    virtual void onSendProgress(uint32_t pending, uint32_t sent) { (void)pending, (void)sent; }
    virtual void onData(int32_t kind, const uint8_t* bytes, uint32_t count) = 0;
    // The queue the listener reads arriving bytes from, when the platform
    // socket may read into it in place (null: the bytes come through
    // onData); onQueued tells of `count` bytes read there.
    virtual ByteChainBuffer* receiveQueue() { return nullptr; }
    virtual void onQueued(uint32_t count) { (void)count; }

    // Sends what the queue holds as far as the descriptor takes it without
    // blocking, and reports the progress once.
    void flushSend();
    void setState(int32_t newState, SocketNotice notice = SocketNotice::Report);

    // Queue the bytes while the socket is open (state not 0); dropped
    // silently otherwise.
    void appendToSend(const uint8_t* data, uint32_t count);
    void appendStringToSend(const char* text);
    void appendByteToSend(uint8_t byte);

    // A connected socket reports its close, a connecting one its failure.
    void endForRequester() override { setState(kSocketClosed); }

    // Whether the running content was written for runtimes that always set
    // TCP_NODELAY (its descriptor's namespace is 50.1 or older): computed
    // once per process, on the main thread, when a script socket is first
    // made with its player; a null player reads the stored answer.
    static bool isLegacyContent(CorePlayer* player);

protected:
    CorePlayer* player_;

private:
    int32_t state_;
    uint32_t bytesSent_ = 0;
    ByteChainBuffer sendBuffer_;
};

// The legacy rule of isLegacyContent from an application descriptor's
// namespace URI (empty: none); the mapping of the namespace versions.
bool isLegacyDescriptorNamespace(const std::string& uri);
int32_t namespaceVersionCode(const std::string& uri);

// The host of a socket location ("xmlsocket://HOST:PORT"): an IP literal
// in its canonical text (in brackets for IPv6), other hosts as given.
std::string socketLocationHost(const std::string& host);
// Whether the player's configuration lets sockets reach the host (sockets
// disabled unless the host is among the enabled ones, ASCII case ignored).
bool socketsEnabledFor(CorePlayer* player, const std::string& host);

// Polls every unfinished socket of the player once (the per-tick network
// step), unless the player is closing.
void pollPlayerSockets(CorePlayer* player);

}  // namespace tuvo
