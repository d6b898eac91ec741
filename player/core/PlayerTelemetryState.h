// PlayerTelemetryState: the player's telemetry session (the sink its
// TelemetrySpan scopes report to, vm/gc/Telemetry.h) and the reporter that
// speaks for the player on it (TelemetryReporter.h); both none until a
// shell opens a session. Neither is owned here: the shell that opens the
// session attaches both and detaches them before it closes it. The player
// holds one (CorePlayer::telemetry()). Main thread only, like the player.
#pragma once

namespace tuvo {

class TelemetryReporter;
class TelemetrySink;

class PlayerTelemetryState {
public:
    TelemetrySink* session() const { return session_; }
    void setSession(TelemetrySink* session) { session_ = session; }
    // Made with its session; none without one.
    TelemetryReporter* reporter() const { return reporter_; }
    void setReporter(TelemetryReporter* reporter) { reporter_ = reporter; }

private:
    TelemetrySink* session_ = nullptr;
    TelemetryReporter* reporter_ = nullptr;
};

}  // namespace tuvo
