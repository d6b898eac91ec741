// A driver's telemetry: when the player's telemetry settings name a
// profiler (".telemetry.cfg" in the application's folder, "telemetry.cfg"
// beside it, else the address the user gave tuvo-player with --telemetry),
// a session over the player's TCP socket streams its spans and metrics
// there from the launch on. The player's ticks poll the connection and
// run the session's frame step; the session ends when the profiler closes
// the connection or the player goes. The player's reporter sends its
// identity first, then its memory figures every frame, and runs the
// commands scripts offer through zarvel.profiler.Telemetry. The settings'
// SamplerEnabled makes the core's sampler (the sampler functions of
// zarvel.sampler then answer).
#pragma once

#include <memory>
#include <string>

#include "player/telemetry/TelemetrySession.h"

namespace tuvo {

class CorePlayer;
class PlayerTelemetry;
class TelemetrySocketTransport;

class DriverTelemetry {
public:
    DriverTelemetry();
    ~DriverTelemetry();
    DriverTelemetry(const DriverTelemetry&) = delete;
    DriverTelemetry& operator=(const DriverTelemetry&) = delete;

    // Reads the settings and, when they name a host, connects and makes the
    // player's session (inside the player). False when telemetry stays off.
    // The session times its records on clock (null: the system's steady
    // clock).
    bool start(CorePlayer* player, const std::string& applicationDirectory,
               TelemetrySession::MicrosecondClock clock = nullptr);
    // After each player tick (inside the player).
    void tick();
    // Detaches the session from the player and ends it (inside the
    // player, before the player goes).
    void stop();
    TelemetrySession* session() const { return session_.get(); }
    PlayerTelemetry* reporter() const { return reporter_.get(); }

private:
    CorePlayer* player_ = nullptr;
    std::unique_ptr<TelemetrySocketTransport> transport_;
    std::unique_ptr<TelemetrySession> session_;
    std::unique_ptr<PlayerTelemetry> reporter_;
};

}  // namespace tuvo
