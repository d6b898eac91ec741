// A stack scope that reports a timed piece of work, under a dotted label
// (".tlm.doplay", ".network.dourlrequests"), to the player's telemetry
// session when one is active. The session itself belongs to the telemetry
// subsystem; here is what a span needs of it.
#pragma once

#include <cstdint>

namespace tuvo {

class PlayerTelemetry {
public:
    virtual ~PlayerTelemetry() = default;
    virtual bool isActive() const = 0;
    // Microseconds since the session started.
    virtual int64_t nowMicros() = 0;
    // Writes a span (the session decides by its filter and minimum length).
    virtual void writeSpan(const char* label, int64_t startMicros, bool force) = 0;
    int32_t nestingDepth = 0;
};

class TelemetrySpan {
public:
    enum class Report { WhenLongEnough, Always };
    TelemetrySpan(PlayerTelemetry* session, const char* label, Report report = Report::WhenLongEnough)
        : session_(session), label_(label), force_(report == Report::Always) {
        if (!session_)
            return;
        start_ = session_->isActive() ? session_->nowMicros() : 0;
        session_->nestingDepth += 1;
    }
    ~TelemetrySpan() {
        if (!session_)
            return;
        if (session_->isActive())
            session_->writeSpan(label_, start_, force_);
        if (session_->nestingDepth > 0)
            session_->nestingDepth -= 1;
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    PlayerTelemetry* session_;
    const char* label_;
    int64_t start_ = 0;
    bool force_;
};

}  // namespace tuvo
