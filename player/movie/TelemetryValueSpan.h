// A timed span that carries a value: the pieces of a load are counted under
// ".network.swf.received" (movies) and ".network.image.received" (images and
// sounds) with their lengths; a span may carry a text instead (the class of
// a filter run over a cached picture). Like TelemetrySpan, it raises the
// sink's nesting depth while it lasts and reports to an active sink only.
#pragma once

#include <cstdint>

#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace telemetry_values {
inline void report(TelemetrySink* sink, const char* label, uint64_t start, uint64_t end, int32_t value) {
    sink->recordValueSpan(label, start, end, value);
}
inline void report(TelemetrySink* sink, const char* label, uint64_t start, uint64_t end, const char* text) {
    sink->recordTextSpan(label, start, end, text);
}
}  // namespace telemetry_values

template <typename Value>
class BasicTelemetryValueSpan {
public:
    BasicTelemetryValueSpan(const char* label, TelemetrySink* sink, Value value)
        : label_(label), sink_(sink), value_(value) {
        if (sink_) {
            start_ = sink_->isActive() ? sink_->now() : 0;
            sink_->depth += 1;
        }
    }
    ~BasicTelemetryValueSpan() {
        if (!sink_)
            return;
        if (sink_->isActive())
            telemetry_values::report(sink_, label_, start_, sink_->now(), value_);
        if (sink_->depth > 0)
            sink_->depth -= 1;
    }
    BasicTelemetryValueSpan(const BasicTelemetryValueSpan&) = delete;
    BasicTelemetryValueSpan& operator=(const BasicTelemetryValueSpan&) = delete;

private:
    const char* label_;
    TelemetrySink* sink_;
    uint64_t start_ = 0;
    Value value_;
};

using TelemetryValueSpan = BasicTelemetryValueSpan<int32_t>;
// The text must outlive the span.
using TelemetryTextSpan = BasicTelemetryValueSpan<const char*>;

}  // namespace tuvo
