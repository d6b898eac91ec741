// A timed span that carries a number: the pieces of a load are counted under
// ".network.swf.received" (movies) and ".network.image.received" (images and
// sounds) with their lengths. Like TelemetrySpan, it raises the sink's
// nesting depth while it lasts and reports to an active sink only.
#pragma once

#include <cstdint>

#include "vm/gc/Telemetry.h"

namespace tuvo {

class TelemetryValueSpan {
public:
    TelemetryValueSpan(const char* label, TelemetrySink* sink, int32_t value) : label_(label), sink_(sink), value_(value) {
        if (sink_) {
            start_ = sink_->isActive() ? sink_->now() : 0;
            sink_->depth += 1;
        }
    }
    ~TelemetryValueSpan() {
        if (!sink_)
            return;
        if (sink_->isActive())
            sink_->recordValueSpan(label_, start_, sink_->now(), value_);
        if (sink_->depth > 0)
            sink_->depth -= 1;
    }
    TelemetryValueSpan(const TelemetryValueSpan&) = delete;
    TelemetryValueSpan& operator=(const TelemetryValueSpan&) = delete;

private:
    const char* label_;
    TelemetrySink* sink_;
    uint64_t start_ = 0;
    int32_t value_;
};

}  // namespace tuvo
