// The profiler's requests over a telemetry session: a ".request" object
// {method, params, id} becomes a TelemetryRequest, which the session hands
// to the handler registered under its method (exact names). The session
// itself answers six generic commands (".metric.enable", ".metric.disable",
// ".metric.isEnabled", ".bufferLength.get", ".bufferLength.set",
// ".spanThreshold.set"). A request without an id never gets a reply; an
// unknown method gets the error -2 "Invalid method", bad arguments -3
// "Invalid parameters".
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/telemetry/TlmReader.h"

namespace tuvo {

class TelemetrySession;

enum TelemetryCommandError : int32_t {
    kTelemetryInvalidMethod = -2,
    kTelemetryInvalidParameters = -3,
};

struct TelemetryRequest {
    std::string method;
    // The positional arguments: an array's dense values, or the one value
    // given in place of a list.
    std::vector<std::shared_ptr<TlmReadValue>> params;
    int32_t id = -1;
    bool hasId = false;

    // The request an object read from the profiler carries; false for an
    // object of another class.
    static bool fromValue(const TlmReadValue& object, TelemetryRequest* out);
    const TlmReadValue* param(size_t i) const { return i < params.size() ? params[i].get() : nullptr; }
};

class TelemetryCommandHandler {
public:
    // True when the request was handled (and whatever reply it wanted sent).
    virtual bool handleCommand(TelemetrySession& session, const TelemetryRequest& request) = 0;

protected:
    ~TelemetryCommandHandler() = default;
};

}  // namespace tuvo
