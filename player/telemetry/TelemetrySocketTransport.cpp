#include "player/telemetry/TelemetrySocketTransport.h"

#include <chrono>

#include "player/net/socket/PlatformSocketCore.h"
#include "player/telemetry/TelemetrySession.h"

namespace tuvo {

// The player's TCP client socket whose events go to its transport. A
// socket the transport let go of (detached) reports nothing.
class TelemetrySocket final : public PlatformSocketCore {
public:
    TelemetrySocket(CorePlayer* player, TelemetrySocketTransport* transport)
        : PlatformSocketCore(player, SocketTransport::Plain), transport_(transport) {}
    // The player's network registry deletes its sockets when the player
    // goes: a transport that still holds this one forgets it.
    ~TelemetrySocket() override {
        if (transport_)
            transport_->socketGone();
    }

    void detach() { transport_ = nullptr; }
    void onConnectResult(bool failed) override {
        if (!transport_)
            return;
        if (failed)
            transport_->connectionEnded();
        else
            transport_->socketConnected();
    }
    void onPeerClosed() override {
        if (transport_)
            transport_->connectionEnded();
    }
    void onData(int32_t kind, const uint8_t* bytes, uint32_t count) override {
        if (!transport_)
            return;
        if (kind == kSocketDataBytes)
            transport_->socketData(bytes, count);
        else
            transport_->connectionEnded();
    }

    // Sends what the connection takes now, counting the time it took.
    void timedFlush() {
        auto start = std::chrono::steady_clock::now();
        flushSend();
        auto spent = std::chrono::steady_clock::now() - start;
        transmitTime += uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(spent).count());
    }

    uint64_t transmitTime = 0;

private:
    TelemetrySocketTransport* transport_;
};

TelemetrySocketTransport::TelemetrySocketTransport(CorePlayer* player, std::string host, uint32_t port)
    : player_(player), host_(std::move(host)), port_(port) {}

TelemetrySocketTransport::~TelemetrySocketTransport() { close(); }

bool TelemetrySocketTransport::connect() {
    close();
    socket_ = new TelemetrySocket(player_, this);
    if (!socket_->connectByName(host_.c_str(), int32_t(port_), false)) {
        close();
        return false;
    }
    return true;
}

void TelemetrySocketTransport::close() {
    if (socket_) {
        TelemetrySocket* socket = socket_;
        socket_ = nullptr;
        socket->detach();
        socket->closeConnection();
        // The player's network registry frees it once its connect thread
        // is done.
        socket->releaseFromOwner();
    }
    connected_ = false;
}

void TelemetrySocketTransport::send(const uint8_t* bytes, uint32_t length) {
    if (!socket_)
        return;
    socket_->appendToSend(bytes, length);
    if (connected_)
        socket_->timedFlush();
}

void TelemetrySocketTransport::flush() {
    if (socket_ && connected_)
        socket_->timedFlush();
}

uint64_t TelemetrySocketTransport::memoryUsed() const {
    uint64_t bytes = host_.size() + sizeof(*this);
    if (socket_)
        bytes += sizeof(TelemetrySocket) + socket_->sendBuffer().capacity();
    return bytes;
}

uint64_t TelemetrySocketTransport::takeTransmitTime() {
    if (!socket_)
        return 0;
    uint64_t t = socket_->transmitTime;
    socket_->transmitTime = 0;
    return t;
}

void TelemetrySocketTransport::tick() {
    if (socket_)
        socket_->poll();
    if (session_)
        session_->frameStep();
}

void TelemetrySocketTransport::socketConnected() {
    connected_ = true;
    if (listener_)
        listener_->connected();
    // What was written while connecting leaves now.
    flush();
}

void TelemetrySocketTransport::connectionEnded() {
    connected_ = false;
    if (socket_ && listener_)
        listener_->onConnectionClosed();
}

void TelemetrySocketTransport::socketGone() {
    socket_ = nullptr;
    connected_ = false;
}

void TelemetrySocketTransport::socketData(const uint8_t* bytes, uint32_t length) {
    if (listener_)
        listener_->dataReceived(bytes, length);
}

}  // namespace tuvo
