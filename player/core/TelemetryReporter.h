// The player's telemetry reporter as the rest of the player sees it: the
// object that speaks for the player on its telemetry session (identity,
// memory figures, the capture categories, the commands scripts offer).
// The movie reader tells it when the root movie switches the detailed
// metrics on.
#pragma once

#include <cstdint>

namespace tuvo {

class TelemetryReporter {
public:
    // From the root movie's EnableTelemetry record: digest is the 32-byte
    // SHA-256 of the password the movie was published with, or null when
    // the record carries none.
    virtual void startDetailedMetrics(const uint8_t* digest) = 0;

protected:
    ~TelemetryReporter() = default;
};

}  // namespace tuvo
