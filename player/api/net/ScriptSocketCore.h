// ScriptSocketCore: one connection of a script socket (Socket, SecureSocket
// and the sockets a ServerSocket accepts). It is the platform TCP socket
// (plain or TLS) with the script side's part: the receive queue the read
// operations consume, the writer into the send queue, the socket policy
// check of the connect, and the forwarding of the socket's reports to its
// SocketObject.
//
// Ownership: the network registry owns the core (it is deleted by a sweep
// once released); the object points to its core and the core to its
// object, and whichever goes first clears the other's pointer. The object
// is not kept alive by its connection: a socket the script dropped closes
// without events when it is collected.
#pragma once

#include <cstdint>
#include <string>

#include "platform/linux/port/SocketAddress.h"
#include "player/net/socket/ByteChainBuffer.h"
#include "player/net/socket/PlatformSocketCore.h"
#include "vm/builtins/DataReader.h"

namespace tuvo {

class SocketObject;
class UrlStream;

class ScriptSocketCore : public PlatformSocketCore, public DataReader, public DataWriter {
public:
    ScriptSocketCore(CorePlayer* player, SocketObject* owner, SocketTransport transport);
    // A connection a server socket accepted (connected, no policy check).
    ScriptSocketCore(CorePlayer* player, SocketObject* owner, int acceptedDescriptor);
    ~ScriptSocketCore() override;

    SocketObject* owner() const { return owner_; }
    // Forgets the owner: nothing more reaches it.
    void detachOwner() { owner_ = nullptr; }
    // Closes the connection and hands the core to the registry's sweep.
    void disconnect();

    // ---- DataReader / DataWriter ----
    Toplevel* toplevel() const override;
    // What the queue holds and, after it, what the kernel holds for it.
    uint32_t available() override { return receive_.available() + owedBytes(); }
    void read(void* destination, uint32_t n) override;
    void write(const void* source, uint32_t n) override;

    // Starts the policy check of a connect to host:port (kind: 0 a first
    // attempt, 1 the retry after the realm's remembered address failed);
    // the connect follows when it allows.
    void startConnect(const std::string& host, int32_t port, int32_t kind, bool keepNagle);

    // Set once the script's time-out handler ran: a connect that succeeds
    // afterwards is a failure.
    bool timeoutChecked = false;
    bool failed = false;

    // ---- the platform socket's reports ----
    void onConnectResult(bool failed) override;
    void onPeerClosed() override;
    void onSendProgress(uint32_t pending, uint32_t sent) override;
    void onData(int32_t kind, const uint8_t* bytes, uint32_t count) override;
    ByteChainBuffer* receiveQueue() override { return owner_ ? &receive_ : nullptr; }
    void onQueued(uint32_t count) override;
    int32_t askSelfSignedTrust() override;

private:
    static void accessAnswered(UrlStream* request, bool allowed);
    void onAccessResult(UrlStream* request, bool allowed);

    SocketObject* owner_;
    ByteChainBuffer receive_;
    // How the connect found its address (SocketAddressState; 3 after a
    // connect by name) and the address it used.
    int32_t connectKind_ = 0;
    SocketAddress address_;
    bool keepNagle_ = true;
    std::string connectHost_;
};

}  // namespace tuvo
