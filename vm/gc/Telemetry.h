// Telemetry hooks of the collector. Nothing records anything yet: a span with
// a null sink does nothing, and the sampler hook is absent until a profiler
// installs one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Receives timed spans. Times are in tick-clock units (monotonicTicks).
class TelemetrySink {
public:
    virtual bool isActive() const = 0;
    virtual uint64_t now() = 0;
    virtual void recordSpan(const char* label, uint64_t start, uint64_t end) = 0;

    uint32_t depth = 0;  // nesting of open spans

protected:
    ~TelemetrySink() = default;
};

// A scope that reports its duration under a label (".gc.Collect", ".gc.Mark",
// ...) to the sink when there is an active one.
class TelemetrySpan {
public:
    TelemetrySpan(const char* label, TelemetrySink* sink) : label_(label), sink_(sink) {
        if (sink_) {
            start_ = sink_->isActive() ? sink_->now() : 0;
            sink_->depth += 1;
        }
    }
    ~TelemetrySpan() {
        if (sink_ && sink_->isActive()) {
            sink_->recordSpan(label_, start_, sink_->now());
            sink_->depth -= 1;
        }
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    const char* label_;
    TelemetrySink* sink_;
    uint64_t start_ = 0;
};

// The allocation hook of a sampling profiler. Called by the thread that has
// entered the collector.
class SamplerHook {
public:
    virtual void recordAllocation(const void* item, size_t bytes) = 0;
    virtual void recordDeallocation(const void* item, size_t bytes) = 0;
    virtual void recordObjectType(const void* object, uintptr_t type) = 0;

protected:
    ~SamplerHook() = default;
};

}  // namespace tuvo
