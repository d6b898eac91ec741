#include "platform/linux/port/VMPlatform.h"

#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/port/PlatformRandom.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>
#include <thread>

#include <unistd.h>

namespace tuvo {

// The time of day comes from the clock in force (a virtual one in headless
// runs), so that Date and the player's clocks agree.
double vmCurrentTimeMillis() {
    return static_cast<double>(static_cast<int64_t>(platformClock()->wallClockMillis()));
}

int64_t vmTimeOfDayMillis() { return static_cast<int64_t>(platformClock()->wallClockMillis()); }

namespace {

// Offset of standard (winter) time from UTC at t, in seconds: the UTC wall
// clock of t read back as local standard time.
long standardOffsetAt(time_t t) {
    tm utc;
    gmtime_r(&t, &utc);
    utc.tm_isdst = 0;
    time_t asStandard = mktime(&utc);
    return static_cast<long>(t - asStandard);
}

}  // namespace

double vmLocalTimeZoneOffset() {
    time_t now = time(nullptr);
    return static_cast<double>(standardOffsetAt(now)) * 1000.0;
}

double vmDaylightSavingOffset(double timeMillis) {
    time_t t = static_cast<time_t>(timeMillis / 1000.0);
    tm local;
    if (!localtime_r(&t, &local) || local.tm_isdst <= 0)
        return 0;
    long saving = local.tm_gmtoff - standardOffsetAt(t);
    // A zone whose rules misreport still gets the customary hour.
    return saving > 0 ? static_cast<double>(saving) * 1000.0 : 3600000.0;
}

uint64_t monotonicTicks() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<uint64_t>(ts.tv_sec) * 1000000000ull + static_cast<uint64_t>(ts.tv_nsec);
}

uint64_t ticksPerSecond() { return 1000000000ull; }

void* vmAlloc(size_t bytes) { return std::malloc(bytes); }
void vmFree(void* p) { std::free(p); }
const char* vmGetEnv(const char* name) { return std::getenv(name); }

int vmPrint(const char* text) {
    int n = std::printf("%s", text);
    std::fflush(stdout);
    return n;
}

bool vmReadRandomBytes(void* buffer, size_t length) { return fillRandomBytes(buffer, length); }

struct PeriodicTimer {
    std::atomic<uint32_t> interval{0};  // 0 tells the thread to stop
    TimerCallback* callback = nullptr;
    std::thread thread;
    std::mutex mutex;
    std::condition_variable wake;
    bool stoppedFromTick = false;  // the record is freed by the timer thread itself
};

namespace {

void timerBody(PeriodicTimer* timer) {
    for (;;) {
        uint32_t ms = timer->interval.load(std::memory_order_acquire);
        if (ms == 0)
            break;
        {
            std::unique_lock<std::mutex> lock(timer->mutex);
            timer->wake.wait_for(lock, std::chrono::milliseconds(ms), [timer] {
                return timer->interval.load(std::memory_order_acquire) == 0;
            });
        }
        // Re-checked after the sleep: a stop during the sleep means no tick.
        if (timer->interval.load(std::memory_order_acquire) == 0)
            break;
        timer->callback->tick();
    }
    if (timer->stoppedFromTick)
        delete timer;
}

}  // namespace

PeriodicTimer* vmStartTimerThread(uint32_t intervalMillis, TimerCallback* callback) {
    if (intervalMillis == 0 || !callback)
        return nullptr;
    auto* timer = new (std::nothrow) PeriodicTimer;
    if (!timer)
        return nullptr;
    timer->interval.store(intervalMillis, std::memory_order_release);
    timer->callback = callback;
    try {
        timer->thread = std::thread(timerBody, timer);
    } catch (...) {
        delete timer;
        return nullptr;
    }
    return timer;
}

void vmStopTimerThread(PeriodicTimer* timer) {
    if (!timer)
        return;
    {
        std::lock_guard<std::mutex> lock(timer->mutex);
        timer->interval.store(0, std::memory_order_release);
    }
    timer->wake.notify_all();
    if (timer->thread.joinable() && timer->thread.get_id() == std::this_thread::get_id()) {
        // Stopped by its own tick: a thread cannot join itself. It ends after
        // this tick returns and frees the record on its way out.
        timer->stoppedFromTick = true;
        timer->thread.detach();
        return;
    }
    if (timer->thread.joinable())
        timer->thread.join();
    delete timer;
}

namespace {

// Kept out of line so that its frame lies below the frame that spilled the
// registers; the address of its local is the scan start.
[[gnu::noinline]] void callWithStackPosition(SavedRegistersFunction function, void* argument) {
    void* volatile marker = nullptr;
    auto position = reinterpret_cast<uintptr_t>(&marker) & ~uintptr_t(7);
    function(reinterpret_cast<void*>(position), argument);
    asm volatile("" ::: "memory");
}

}  // namespace

[[gnu::noinline]] void runWithSavedRegisters(SavedRegistersFunction function, void* argument) {
    // Makes the compiler save every callee-saved register in this frame's
    // prologue, in plain form (glibc's setjmp mangles the pointers it saves).
    __builtin_unwind_init();
    callWithStackPosition(function, argument);
    asm volatile("" ::: "memory");
}

}  // namespace tuvo
