// The telemetry span of a filter run over a cached picture:
// ".rend.surface.filter", carrying the class of the filter ("BlurFilter",
// ...). It raises the sink's nesting depth while it lasts and reports to an
// active sink only; the start is taken only then.
#pragma once

#include "player/base/FilterRecord.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

class FilterTelemetrySpan : public TelemetryTextSpan {
public:
    static constexpr const char* kLabel = ".rend.surface.filter";

    FilterTelemetrySpan(TelemetrySink* sink, FilterKind kind) : TelemetryTextSpan(kLabel, sink, filterClassName(kind)) {}
};

}  // namespace tuvo
