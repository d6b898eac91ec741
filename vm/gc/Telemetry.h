// Telemetry hooks of the collector. Nothing records anything yet: a span with
// a null sink does nothing, and the sampler hook is absent until a profiler
// installs one.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tuvo {

// Whether a span is reported only when it is at least the sink's minimum
// long, or whatever its length (the sink decides what it writes).
enum class SpanReport : uint8_t { WhenLongEnough, Always };

// Receives timed spans. Times are in the sink's own clock units (the
// collector's sinks: monotonicTicks; the player's session: microseconds).
class TelemetrySink {
public:
    virtual bool isActive() const = 0;
    virtual uint64_t now() = 0;
    virtual void recordSpan(const char* label, uint64_t start, uint64_t end, SpanReport report) = 0;
    // A span that carries a number (the length of a piece of a load); sinks
    // that keep no values take it as a span reported whatever its length.
    virtual void recordValueSpan(const char* label, uint64_t start, uint64_t end, int32_t value) {
        (void)value;
        recordSpan(label, start, end, SpanReport::Always);
    }
    // A span that carries a text (the class of the filter a
    // ".rend.surface.filter" span ran); sinks that keep no values take it
    // as a span reported whatever its length.
    virtual void recordTextSpan(const char* label, uint64_t start, uint64_t end, const char* text) {
        (void)text;
        recordSpan(label, start, end, SpanReport::Always);
    }
    // A named metric carrying a text (".trace" lines); sinks that keep no
    // metrics ignore it.
    virtual void recordMetric(const char* label, const char* text) {
        (void)label;
        (void)text;
    }
    // A named metric carrying a number, and a time mark (the moment it was
    // recorded); sinks that keep no metrics ignore them.
    virtual void recordNumber(const char* label, uint32_t value) {
        (void)label;
        (void)value;
    }
    virtual void recordTime(const char* label) { (void)label; }

    uint32_t depth = 0;  // nesting of open spans

protected:
    ~TelemetrySink() = default;
};

// A scope that reports its duration under a label (".gc.Collect",
// ".tlm.doplay", ...) to the sink when there is an active one. With a sink
// the nesting depth goes up at the start and down at the end (never below
// 0), whether the sink is active or not.
class TelemetrySpan {
public:
    TelemetrySpan(const char* label, TelemetrySink* sink, SpanReport report = SpanReport::WhenLongEnough)
        : label_(label), sink_(sink), report_(report) {
        if (sink_) {
            start_ = sink_->isActive() ? sink_->now() : 0;
            sink_->depth += 1;
        }
    }
    ~TelemetrySpan() {
        if (!sink_)
            return;
        if (sink_->isActive())
            sink_->recordSpan(label_, start_, sink_->now(), report_);
        if (sink_->depth > 0)
            sink_->depth -= 1;
    }
    TelemetrySpan(const TelemetrySpan&) = delete;
    TelemetrySpan& operator=(const TelemetrySpan&) = delete;

private:
    const char* label_;
    TelemetrySink* sink_;
    uint64_t start_ = 0;
    SpanReport report_;
};

// A timed span that carries a value: the pieces of a load are counted under
// ".network.swf.received" (movies) and ".network.image.received" (images and
// sounds) with their lengths; a span may carry a text instead (the class of
// a filter run over a cached picture). Like TelemetrySpan, it raises the
// sink's nesting depth while it lasts and reports to an active sink only.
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

// The allocation hook of a sampling profiler. Called by the thread that has
// entered the collector.
class SamplerHook {
public:
    virtual void recordAllocation(const void* item, size_t bytes) = 0;
    virtual void recordDeallocation(const void* item, size_t bytes) = 0;
    virtual void recordObjectType(const void* object, uintptr_t type) = 0;
    // Hooks form a chain: one installed over another hands every call on to
    // it. `gone` is leaving the chain and `next` (what it handed on to, or
    // null) takes its place: a hook that hands on to `gone` hands on to
    // `next` from now on; another asks the hook it hands on to.
    virtual void replaceNextHook(SamplerHook* gone, SamplerHook* next) {
        (void)gone;
        (void)next;
    }
    // `hook` joins the chain at its end: a hook that hands on to nothing
    // hands on to `hook` from now on; another asks the hook it hands on to.
    // False from a hook that hands nothing on (the end of the chain cannot
    // grow there).
    virtual bool appendHook(SamplerHook* hook) {
        (void)hook;
        return false;
    }

protected:
    ~SamplerHook() = default;
};

}  // namespace tuvo
