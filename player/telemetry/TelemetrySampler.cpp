/*
 * Ticks and samples meet here on two sides of mutex_: tick() records times and intervals and asks
 * the VM for a sample, and takeSample() later turns the call stack and the ticks since the last
 * sample into a held Sample. Held samples share one tickTimes_ array and leave in flushSamples(),
 * followed by the names of newly numbered methods and the interval statistics. startSampling()
 * must come first, as it allocates the blocks and the tick state; stopSampling() ends the ticking
 * before it lets them go.
 */
#include "player/telemetry/TelemetrySampler.h"

#include <algorithm>
#include <string>

#include "player/telemetry/TelemetryMemoryRecords.h"
#include "player/telemetry/TelemetrySession.h"
#include "vm/core/CallStackEntry.h"
#include "vm/core/String.h"
#include "vm/core/TextWriter.h"
#include "vm/exec/MethodInfo.h"

namespace tuvo {

std::string TelemetrySampler::utf8Of(String* s) {
    if (!s)
        return "";
    StringUtf8Copy copy(s);
    return std::string(copy.c_str(), size_t(copy.length()));
}

TelemetrySampler::TelemetrySampler(VMCore* core) : core_(core) { methodIds_.preset(16); }

// The timer thread calls into this object, so it has to be stopped before the members it uses are
// destroyed.
TelemetrySampler::~TelemetrySampler() { stopSampling(); }

void TelemetrySampler::startSampling(TelemetrySession* session, Ticks ticks) {
    if (sampling_ || !session || !core_)
        return;
    if (!session_)
        session_ = session;
    // The blocks are allocated once per start.
    samples_.assign(kMaxSamples, Sample{});
    tickTimes_.assign(kMaxTickTimes, 0);
    scratch_.reserve(kMaxFrames + 2);
    samplesTaken_ = 0;
    uint64_t now = session_->now();
    lastFlushTime_ = now;
    ticksAtLastFlush_ = 0;
    lastMedian_ = 0;
    sampleCount_ = 0;
    tickTimeCount_ = 0;
    {
        // With external ticks or a timer alike, tick() looks at tickSession_ under this lock, so
        // it sees either no session or a complete fresh state.
        std::lock_guard<std::mutex> hold(mutex_);
        tickSession_ = session_;
        ticksSinceSample_ = 0;
        totalTicks_ = 0;
        lastTickTime_ = now;
        minInterval_ = UINT64_MAX;
        maxInterval_ = 0;
        histogram_.assign(kHistogramBuckets, 0);
        tickRing_.assign(kMaxTickTimes, 0);
        tickRingIndex_ = 0;
    }
    sampling_ = true;
    core_->requestCallStack();
    core_->attachTelemetrySampler(this);
    // The thread starts last, when the tick state is set and the sampler is attached to the VM.
    if (ticks == Ticks::Timer)
        timer_ = vmStartTimerThread(kTickMillis, this);
}

void TelemetrySampler::stopSampling() {
    if (!sampling_)
        return;
    // The thread is joined first: no tick runs after this.
    vmStopTimerThread(timer_);
    timer_ = nullptr;
    sampling_ = false;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        tickSession_ = nullptr;
    }
    // Another sampler may have been attached since; only our own attachment is taken back.
    if (core_->telemetrySampler() == this)
        core_->attachTelemetrySampler(nullptr);
    core_->releaseCallStack();
    samples_ = {};
    tickTimes_ = {};
    sampleCount_ = 0;
    tickTimeCount_ = 0;
}

void TelemetrySampler::stop() { stopSampling(); }

void TelemetrySampler::tick() {
    std::lock_guard<std::mutex> hold(mutex_);
    if (!tickSession_)
        return;
    core_->requestTelemetrySample();
    totalTicks_ += 1;
    ticksSinceSample_ += 1;
    uint64_t now = tickSession_->now();
    // The interval is unsigned, so a clock that stepped back counts as 0 instead of wrapping to a
    // huge value.
    uint64_t interval = now >= lastTickTime_ ? now - lastTickTime_ : 0;
    lastTickTime_ = now;
    tickRing_[tickRingIndex_] = now;
    tickRingIndex_ = (tickRingIndex_ + 1) % kMaxTickTimes;
    minInterval_ = std::min(minInterval_, interval);
    maxInterval_ = std::max(maxInterval_, interval);
    // One bucket per microsecond; the last one also takes everything longer. An interval of 7200
    // is counted in bucket 4999.
    histogram_[std::min<uint64_t>(interval, kHistogramBuckets - 1)] += 1;
}

uint32_t TelemetrySampler::methodNumber(MethodInfo* method) {
    uint64_t key = uint64_t(reinterpret_cast<uintptr_t>(method));
    // Numbers start at 1, so 0 can stand for a method not met before. A new method is queued in
    // numbering order, which is the order its name is sent in.
    if (int32_t found = methodIds_.find(key, 0))
        return uint32_t(found);
    uint32_t id = nextMethodId_++;
    methodIds_.set(key, int32_t(id));
    unnamedMethods_.push_back(method);
    return id;
}

uint32_t TelemetrySampler::walkStack(std::vector<uint32_t>& out) {
    out.clear();
    out.push_back(0);
    bool deeper = false;
    for (CallStackEntry* e = core_->callStack(); e; e = e->caller()) {
        if (!e->method())
            continue;
        // out[0] is the count, so a size above kMaxFrames means 128 entries are in and this is a
        // further script frame. With 200 script frames the result is the 127 innermost numbers and
        // then kDeeperStack.
        if (out.size() > kMaxFrames) {
            deeper = true;
            break;
        }
        out.push_back(methodNumber(e->method()));
    }
    if (deeper)
        out.back() = kDeeperStack;
    out[0] = uint32_t(out.size() - 1);
    return out[0];
}

uint32_t TelemetrySampler::callDepth() const {
    uint32_t depth = 0;
    // Counting ends at 129, which tells a deeper stack from one of exactly 128 without walking all
    // of it.
    for (CallStackEntry* e = core_ ? core_->callStack() : nullptr; e && depth <= kMaxFrames; e = e->caller())
        if (e->method())
            ++depth;
    return depth;
}

void TelemetrySampler::takeSample() {
    // Writing samples out or walking the stack could lead back here; a nested sample would change
    // scratch_ or the held samples while they are in use.
    if (!sampling_ || takingSample_ || flushingSamples_)
        return;
    FlagScope taking(takingSample_);
    core_->markTelemetrySample();
    uint32_t depth = walkStack(scratch_);
    uint32_t ticks = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        ticks = ticksSinceSample_;
        // The ticks are taken even when no script frame is found, so the next sample is not
        // charged with time spent outside script.
        ticksSinceSample_ = 0;
    }
    if (depth > 0) {
        uint32_t n = std::min(ticks, kMaxTickTimes);
        // Flushing sets both counts to 0, so the sample and its tick times always fit afterwards.
        // The indexes below are read only after this.
        if (tickTimeCount_ + n > kMaxTickTimes || sampleCount_ == kMaxSamples)
            flushSamples();
        Sample& s = samples_[sampleCount_++];
        std::copy(scratch_.begin() + 1, scratch_.end(), s.stack.begin());
        s.depth = depth;
        s.ticks = ticks;
        s.firstTickTime = tickTimeCount_;
        s.tickTimeCount = n;
        {
            // The last n ticks, oldest first.
            std::lock_guard<std::mutex> hold(mutex_);
            // tickRingIndex_ is the slot written next. With the index at 3 and n = 5 the slots
            // read are 9998, 9999, 0, 1 and 2.
            for (uint32_t i = 0; i < n; ++i)
                tickTimes_[tickTimeCount_ + i] = tickRing_[(tickRingIndex_ + kMaxTickTimes - n + i) % kMaxTickTimes];
        }
        tickTimeCount_ += n;
        s.time = session_->now();
        samplesTaken_ += 1;
        if (sampleCount_ == kMaxSamples || s.time - lastFlushTime_ > kFlushAfterMicros)
            flushSamples();
    }
    core_->clearTelemetrySample();
}

void TelemetrySampler::flushSamples() {
    if (!sampling_ || flushingSamples_)
        return;
    FlagScope flushing(flushingSamples_);
    bool active = session_->isActive();
    // Noted before the counts are cleared. With no sample held, new names still go out, but the
    // statistics wait and keep gathering.
    bool held = sampleCount_ > 0;
    for (uint32_t i = 0; active && i < sampleCount_; ++i) {
        const Sample& s = samples_[i];
        TlmSampleRecord r;
        r.time = s.time;
        r.ticks = s.ticks;
        // A sample without ticks may have firstTickTime equal to the array's size, so the element
        // is addressed only when there is one.
        r.tickTimes = s.tickTimeCount ? &tickTimes_[s.firstTickTime] : nullptr;
        r.tickTimeCount = s.tickTimeCount;
        r.stack = s.stack.data();
        r.depth = s.depth;
        session_->writeMetric(".sampler.sample", &r);
    }
    sampleCount_ = 0;
    tickTimeCount_ = 0;
    if (active)
        sendMethodNames();
    else
        unnamedMethods_.clear();
    if (!held)
        return;
    uint64_t total = 0, median = kDefaultMedian, maxInterval = 0;
    {
        std::lock_guard<std::mutex> hold(mutex_);
        total = totalTicks_;
        if (total > 100) {
            uint64_t sum = 0;
            // The median is the first bucket where the running sum reaches half of all ticks since
            // the start. With 200 ticks, 60 in bucket 998 and 50 in bucket 1000, the sum is 60 and
            // then 110, so the median is 1000.
            for (uint64_t b = std::min<uint64_t>(minInterval_, kHistogramBuckets - 1); b < kHistogramBuckets; ++b) {
                sum += histogram_[b];
                median = b;
                if (sum * 2 >= total)
                    break;
            }
        }
        maxInterval = maxInterval_;
        // Unlike the histogram, the maximum covers one batch only.
        maxInterval_ = 0;
    }
    uint64_t now = session_->now();
    uint64_t ticks = total - ticksAtLastFlush_;
    // For 1000000 µs and 990 ticks since the last flush this gives 1010; without ticks it is 0
    // rather than a division by zero.
    uint64_t average = ticks ? (now - lastFlushTime_) / ticks : 0;
    if (active) {
        if (median != lastMedian_)
            session_->sendUInt64(".sampler.medianInterval", median);
        session_->sendUInt64(".sampler.averageInterval", average);
        session_->sendUInt64(".sampler.maxInterval", maxInterval);
    }
    lastMedian_ = median;
    lastFlushTime_ = now;
    ticksAtLastFlush_ = total;
}

void TelemetrySampler::sendMethodNames() {
    if (unnamedMethods_.empty() || !session_)
        return;
    std::string names;
    for (MethodInfo* m : unnamedMethods_) {
        names += utf8Of(m->name());
        // A method without a name still adds its NUL: the reader matches names to numbers by
        // position, and a skipped entry would shift all later ones.
        names += '\0';
    }
    unnamedMethods_.clear();
    session_->sendBytes(".sampler.methodNameMap", reinterpret_cast<const uint8_t*>(names.data()),
                        uint32_t(names.size()));
}

}  // namespace tuvo
