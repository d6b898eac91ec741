// The sensors of a player without real ones: samples and muted states
// handed in by the headless shell's script or a test. A kind is supported
// once it was given a sample or declared present, and muted while it is
// absent or switched off.
#pragma once

#include "player/core/DeviceSensors.h"

namespace tuvo {

class ScriptedSensors final : public DeviceSensors {
public:
    bool supported(int32_t kind) override;
    bool muted(int32_t kind) override;
    bool latestSample(int32_t kind, SensorSample* out) override;

    // Makes the kind present (muted or not) without a sample yet.
    void setPresent(int32_t kind, bool mutedNow);
    void setMuted(int32_t kind, bool on);
    // A new sample (the kind becomes present); a timestamp not after the
    // last sample's is kept all the same: readers skip it.
    void pushSample(int32_t kind, const SensorSample& sample);

private:
    struct Source {
        bool present = false;
        bool muted = false;
        bool hasSample = false;
        SensorSample sample;
    };
    Source* source(int32_t kind);
    Source sources_[kSensorKindCount];
};

}  // namespace tuvo
