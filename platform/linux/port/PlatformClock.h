// The platform's clocks, as one replaceable source: the system's by
// default, a virtual clock where runs must repeat exactly (the headless
// shell drives the frame clock, timers, getTimer and Date from one).
#pragma once

#include <atomic>
#include <cstdint>

namespace tuvo {

class PlatformClock {
public:
    virtual ~PlatformClock() = default;
    // Milliseconds of a monotonic clock (CLOCK_MONOTONIC) since an arbitrary
    // origin, in 64 bits: no wrap, and a change of the system time does not
    // move it.
    virtual uint64_t monotonicMillis() = 0;
    // Milliseconds since 1970 (CLOCK_REALTIME), with their fraction.
    virtual double wallClockMillis() = 0;
    // A clock that moves only when told (runs that must repeat exactly):
    // work of other threads that the player waits for takes no time on it.
    virtual bool isVirtual() const { return false; }
};

// The clock in force (never null).
PlatformClock* platformClock();
// Installs a clock; null restores the system's. The caller keeps the clock
// alive while it is installed.
void setPlatformClock(PlatformClock* clock);

// The millisecond timer sound and capture stamp with: the installed clock's
// monotonic milliseconds in 32 bits (it wraps after 49 days; its users
// compare differences).
inline uint32_t getMillisecondTimer() { return uint32_t(platformClock()->monotonicMillis()); }

// The system's clocks, whatever is installed.
uint64_t systemMonotonicMillis();
double systemWallClockMillis();

// A clock that moves only when told: monotonic time starts at 0 and the
// wall clock at a given epoch time. Any thread may advance it.
class VirtualClock final : public PlatformClock {
public:
    explicit VirtualClock(double epochMillis = 0) : epoch_(epochMillis) {}
    uint64_t monotonicMillis() override { return now_.load(std::memory_order_acquire); }
    double wallClockMillis() override { return epoch_ + double(monotonicMillis()); }
    bool isVirtual() const override { return true; }
    void advance(uint64_t millis) { now_.fetch_add(millis, std::memory_order_acq_rel); }
    void set(uint64_t millis) { now_.store(millis, std::memory_order_release); }

private:
    double epoch_;
    std::atomic<uint64_t> now_{0};
};

}  // namespace tuvo
