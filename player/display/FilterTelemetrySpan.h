// The telemetry span of a filter run over a cached picture:
// ".rend.surface.filter", carrying the class of the filter ("BlurFilter",
// ...). Like TelemetrySpan it raises the sink's nesting depth while it lasts
// and reports to an active sink only; the start is taken only then.
#pragma once

#include <cstdint>

#include "player/base/FilterRecord.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

class FilterTelemetrySpan {
public:
    static constexpr const char* kLabel = ".rend.surface.filter";

    FilterTelemetrySpan(TelemetrySink* sink, FilterKind kind) : sink_(sink), name_(filterClassName(kind)) {
        if (sink_) {
            start_ = sink_->isActive() ? sink_->now() : 0;
            sink_->depth += 1;
        }
    }
    ~FilterTelemetrySpan() {
        if (!sink_)
            return;
        if (sink_->isActive())
            sink_->recordTextSpan(kLabel, start_, sink_->now(), name_);
        if (sink_->depth > 0)
            sink_->depth -= 1;
    }
    FilterTelemetrySpan(const FilterTelemetrySpan&) = delete;
    FilterTelemetrySpan& operator=(const FilterTelemetrySpan&) = delete;

private:
    TelemetrySink* sink_;
    const char* name_;
    uint64_t start_ = 0;
};

}  // namespace tuvo
