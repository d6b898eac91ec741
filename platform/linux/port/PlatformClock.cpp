/*
 * Reads the system clocks and keeps an atomic pointer to the clock in force, which starts at the
 * built-in system clock.
 */
#include "platform/linux/port/PlatformClock.h"

#include <atomic>
#include <ctime>

namespace tuvo {

namespace {

class SystemClock final : public PlatformClock {
public:
    uint64_t monotonicMillis() override { return systemMonotonicMillis(); }
    double wallClockMillis() override { return systemWallClockMillis(); }
};

SystemClock gSystemClock;
std::atomic<PlatformClock*> gClock{&gSystemClock};

}  // namespace

uint64_t systemMonotonicMillis() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Drops the fraction: 5 s and 123999999 ns give 5123.
    return uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
}

double systemWallClockMillis() {
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

PlatformClock* platformClock() { return gClock.load(std::memory_order_acquire); }

void setPlatformClock(PlatformClock* clock) {
    // Release pairs with the acquire in platformClock(), so a reader of the new pointer also sees
    // the clock fully constructed.
    gClock.store(clock ? clock : &gSystemClock, std::memory_order_release);
}

}  // namespace tuvo
