#include "platform/linux/player/ScriptedSensors.h"

namespace tuvo {

ScriptedSensors::Source* ScriptedSensors::source(int32_t kind) {
    return kind >= 0 && kind < kSensorKindCount ? &sources_[kind] : nullptr;
}

bool ScriptedSensors::supported(int32_t kind) {
    Source* s = source(kind);
    return s && s->present;
}

bool ScriptedSensors::muted(int32_t kind) {
    Source* s = source(kind);
    return !s || !s->present || s->muted;
}

bool ScriptedSensors::latestSample(int32_t kind, SensorSample* out) {
    Source* s = source(kind);
    if (!s || !s->hasSample)
        return false;
    *out = s->sample;
    return true;
}

void ScriptedSensors::setPresent(int32_t kind, bool mutedNow) {
    if (Source* s = source(kind)) {
        s->present = true;
        s->muted = mutedNow;
    }
}

void ScriptedSensors::setMuted(int32_t kind, bool on) {
    if (Source* s = source(kind))
        s->muted = on;
}

void ScriptedSensors::pushSample(int32_t kind, const SensorSample& sample) {
    if (Source* s = source(kind)) {
        s->present = true;
        s->hasSample = true;
        s->sample = sample;
    }
}

}  // namespace tuvo
