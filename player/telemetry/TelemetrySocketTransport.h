// The telemetry transport over the player's own TCP client socket: it
// connects out to the settings' host and port (7934 by default). The
// socket is one of the player's network objects, so the per-frame network
// step polls it; its events come back to the transport.
#pragma once

#include <string>

#include "player/telemetry/TelemetryTransport.h"

namespace tuvo {

class CorePlayer;
class TelemetrySession;
class TelemetrySocket;

class TelemetrySocketTransport final : public TelemetryTransport {
public:
    TelemetrySocketTransport(CorePlayer* player, std::string host, uint32_t port);
    ~TelemetrySocketTransport() override;

    void setListener(TelemetryTransportListener* listener) override { listener_ = listener; }
    bool connect() override;
    void close() override;
    bool isConnected() const override { return connected_; }
    void send(const uint8_t* bytes, uint32_t length) override;
    void flush() override;
    uint64_t memoryUsed() const override;
    uint64_t takeTransmitTime() override;
    void tick() override;

    // The session whose frame step the tick runs (not owned; null: none).
    void attachSession(TelemetrySession* session) { session_ = session; }
    const std::string& host() const { return host_; }
    uint32_t port() const { return port_; }

private:
    friend class TelemetrySocket;
    // The socket reports: connected, or the connection ended.
    void socketConnected();
    void connectionEnded();
    void socketData(const uint8_t* bytes, uint32_t length);
    void socketGone();

    CorePlayer* player_;
    std::string host_;
    uint32_t port_;
    TelemetryTransportListener* listener_ = nullptr;
    TelemetrySession* session_ = nullptr;
    TelemetrySocket* socket_ = nullptr;
    bool connected_ = false;
};

}  // namespace tuvo
