// A driver's telemetry: when the player's telemetry settings name a
// profiler (".telemetry.cfg" in the application's folder, "telemetry.cfg"
// beside it, else the address the user gave tuvo-player with --telemetry),
// a session over the player's TCP socket streams its spans and metrics
// there from the launch on. The player's ticks poll the connection and
// run the session's frame step; the session ends when the profiler closes
// the connection or the player goes. The settings' SamplerEnabled makes the
// core's sampler (the sampler functions of zarvel.sampler then answer).
#pragma once

#include <memory>
#include <string>

namespace tuvo {

class CorePlayer;
class TelemetrySession;
class TelemetrySocketTransport;

class DriverTelemetry {
public:
    DriverTelemetry();
    ~DriverTelemetry();
    DriverTelemetry(const DriverTelemetry&) = delete;
    DriverTelemetry& operator=(const DriverTelemetry&) = delete;

    // Reads the settings and, when they name a host, connects and makes the
    // player's session (inside the player). False when telemetry stays off.
    bool start(CorePlayer* player, const std::string& applicationDirectory);
    // After each player tick (inside the player).
    void tick();
    // Detaches the session from the player and ends it (inside the
    // player, before the player goes).
    void stop();
    TelemetrySession* session() const { return session_.get(); }

private:
    CorePlayer* player_ = nullptr;
    std::unique_ptr<TelemetrySocketTransport> transport_;
    std::unique_ptr<TelemetrySession> session_;
};

}  // namespace tuvo
