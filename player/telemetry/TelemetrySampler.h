// The telemetry's call-stack sampler. While it samples, a timer thread ticks
// every millisecond: it notes the tick's time and interval and asks the VM
// for a sample; the VM's thread takes it at its next interrupt check (a
// loop's back branch, a method entry), where its call stack is whole, so
// no thread reads another's stack. A sample holds the stack as method
// numbers (innermost first, at most 128; a deeper stack's 128th entry is
// 0xFFFFFFFF), the ticks since the previous sample with their times, and
// the session time. Batches go out as ".sampler.sample" ("Sampler_sample"
// records), followed by ".sampler.methodNameMap" (the names of methods
// numbered since the last batch, each UTF-8 and a NUL, in number order
// from 1) and the tick statistics ".sampler.medianInterval" (when it
// changed), ".sampler.averageInterval" and ".sampler.maxInterval" (µs).
//
// The method numbering is shared with the allocation traces, which derive
// from this class. Method numbers restart with each sampler.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/port/VMPlatform.h"
#include "player/telemetry/TlmHashMaps.h"
#include "vm/core/VMCore.h"

namespace tuvo {

class MethodInfo;
class String;
class TelemetrySession;

class TelemetrySampler : public TelemetrySampleTaker, private TimerCallback {
public:
    static constexpr uint32_t kMaxFrames = 128;
    static constexpr uint32_t kDeeperStack = 0xFFFFFFFFu;
    static constexpr uint32_t kMaxSamples = 1000;
    static constexpr uint32_t kMaxTickTimes = 10000;
    static constexpr uint32_t kHistogramBuckets = 5000;
    // A batch leaves when it holds kMaxSamples or this long after the last.
    static constexpr uint64_t kFlushAfterMicros = 1000000;
    // The median reported while too few ticks came to tell.
    static constexpr uint64_t kDefaultMedian = 1000;
    static constexpr uint32_t kTickMillis = 1;

    explicit TelemetrySampler(VMCore* core);
    virtual ~TelemetrySampler();
    TelemetrySampler(const TelemetrySampler&) = delete;
    TelemetrySampler& operator=(const TelemetrySampler&) = delete;

    // Timer: a thread ticks every kTickMillis. External: no thread; the
    // owner calls tick() (runs that must repeat exactly).
    enum class Ticks { Timer, External };
    // Starts sampling into the session (nothing when it already samples).
    void startSampling(TelemetrySession* session, Ticks ticks = Ticks::Timer);
    // The timer stopped and the held samples dropped.
    void stopSampling();
    // Everything this sampler runs stops (the connection ended).
    virtual void stop();
    bool sampling() const { return sampling_; }

    // One tick (the timer thread, or the owner with external ticks).
    void tick() override;
    // On the VM's thread: records a sample of the running script's stack.
    // Without a script frame only the ticks since the last sample are let
    // go (the time passed outside script).
    void takeSample() override;
    // Sends the held samples, the new method names and the statistics.
    void flushSamples();

    // The script frames on the VM's stack, counted up to kMaxFrames + 1.
    uint32_t callDepth() const;
    // Samples recorded since sampling started.
    uint64_t samplesTaken() const { return samplesTaken_; }

protected:
    // Clears a flag on every way out.
    class FlagScope {
    public:
        explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
        ~FlagScope() { flag_ = false; }
        FlagScope(const FlagScope&) = delete;
        FlagScope& operator=(const FlagScope&) = delete;

    private:
        bool& flag_;
    };

    // The stack as method numbers into out: out[0] the count n, then n
    // entries, innermost first; n (0: no script frame).
    uint32_t walkStack(std::vector<uint32_t>& out);
    uint32_t methodNumber(MethodInfo* method);
    // The names of the methods numbered since the last call, as one
    // ".sampler.methodNameMap" run of NUL-terminated names.
    void sendMethodNames();
    bool hasUnnamedMethods() const { return !unnamedMethods_.empty(); }
    static std::string utf8Of(String* s);

    VMCore* core_;
    TelemetrySession* session_ = nullptr;
    bool takingSample_ = false;
    bool flushingSamples_ = false;

private:
    struct Sample {
        std::array<uint32_t, kMaxFrames> stack;
        uint32_t depth;
        uint32_t ticks;
        uint32_t firstTickTime;  // index into tickTimes_
        uint32_t tickTimeCount;
        uint64_t time;
    };

    TlmWordMap methodIds_;
    std::vector<MethodInfo*> unnamedMethods_;
    uint32_t nextMethodId_ = 1;

    // The VM thread's: the held samples and their tick times.
    bool sampling_ = false;
    std::vector<Sample> samples_;
    std::vector<uint64_t> tickTimes_;
    uint32_t sampleCount_ = 0;
    uint32_t tickTimeCount_ = 0;
    std::vector<uint32_t> scratch_;
    uint64_t samplesTaken_ = 0;
    uint64_t lastMedian_ = 0;
    uint64_t lastFlushTime_ = 0;
    uint64_t ticksAtLastFlush_ = 0;
    PeriodicTimer* timer_ = nullptr;

    // Shared with the ticking thread, under mutex_.
    std::mutex mutex_;
    TelemetrySession* tickSession_ = nullptr;
    uint32_t ticksSinceSample_ = 0;
    uint64_t totalTicks_ = 0;
    uint64_t lastTickTime_ = 0;
    uint64_t minInterval_ = UINT64_MAX;
    uint64_t maxInterval_ = 0;
    std::vector<uint64_t> histogram_;
    std::vector<uint64_t> tickRing_;
    uint32_t tickRingIndex_ = 0;
};

}  // namespace tuvo
