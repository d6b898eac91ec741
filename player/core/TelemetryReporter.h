// The player's telemetry reporter as the rest of the player sees it: the
// object that speaks for the player on its telemetry session (identity,
// memory figures, the capture categories, the commands scripts offer).
// The movie reader tells it when the root movie switches the detailed
// metrics on.
#pragma once

#include <cstddef>
#include <cstdint>

#include "player/core/Stage3DCapture.h"

namespace tuvo {

class TelemetryReporter {
public:
    // From the root movie's EnableTelemetry record: digest is the 32-byte
    // SHA-256 of the password the movie was published with, or null when
    // the record carries none.
    virtual void startDetailedMetrics(const uint8_t* digest) = 0;
    // Whether Stage3D calls are sent as capture records: the session is
    // active and the profiler started the "3D" category.
    virtual bool capturesStage3D() const { return false; }
    // Sends a Stage3D call's capture record (its values in member order);
    // the texture uploads' records crop their data first.
    virtual void writeStage3DCapture(Stage3DCall call, const Stage3DCaptureValue* values, size_t count) {
        (void)call, (void)values, (void)count;
    }
    virtual void writeStage3DTextureUpload(Stage3DCall call, const Stage3DTextureUploadCapture& upload) {
        (void)call, (void)upload;
    }
    // A uint64 metric of a numbered slot, sent only while the session is
    // active and when it differs from the slot's last one (the Stage3D
    // resource figures use slots 20 to 38).
    virtual void sendIfChanged(uint32_t slot, const char* name, uint64_t value) = 0;

protected:
    ~TelemetryReporter() = default;
};

}  // namespace tuvo
