#include "platform/linux/port/VMPlatform.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sys/time.h>
#include <thread>

#include <gtest/gtest.h>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/port/tests/ZoneScope.h"

namespace {
void* threadStackTopForTest() { return tuvo::threadStackTop(); }
}

namespace tuvo {
namespace {

TEST(VMPlatform, ClocksAgreeWithTheSystem) {
    timeval tv;
    gettimeofday(&tv, nullptr);
    double sys = double(tv.tv_sec) * 1000.0;
    double now = vmCurrentTimeMillis();
    EXPECT_EQ(now, std::floor(now));
    EXPECT_NEAR(now, sys, 2000.0);
    EXPECT_NEAR(double(vmTimeOfDayMillis()), now, 2000.0);
}

using test::ZoneScope;

double utcMillis(int y, int mo, int d) {
    tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = mo - 1;
    t.tm_mday = d;
    t.tm_hour = 12;
    return double(timegm(&t)) * 1000.0;
}

struct ZoneCase {
    const char* zone;
    double standardOffsetMs;
    double winterSaving;
    double summerSaving;
};

// The POSIX zone strings carry their own rules, so these hold without any
// zone database installed. Offsets are east-positive.
TEST(VMPlatform, ZoneOffsetsAndDaylightSaving) {
    const ZoneCase cases[] = {
        {"UTC0", 0, 0, 0},
        {"CET-1CEST,M3.5.0,M10.5.0/3", 3600000, 0, 3600000},
        {"EST5EDT,M3.2.0,M11.1.0", -5 * 3600000.0, 0, 3600000},
        {"IST-5:30", 5.5 * 3600000, 0, 0},
        // A half-hour saving: the real amount, not a fixed hour.
        {"LHST-10:30LHDT-11,M10.1.0,M4.1.0", 10.5 * 3600000, 0, 1800000},
    };
    for (const ZoneCase& c : cases) {
        ZoneScope zone(c.zone);
        SCOPED_TRACE(c.zone);
        EXPECT_EQ(vmLocalTimeZoneOffset(), c.standardOffsetMs);
        bool south = std::strncmp(c.zone, "LH", 2) == 0;
        double winter = south ? utcMillis(2024, 7, 15) : utcMillis(2024, 1, 15);
        double summer = south ? utcMillis(2024, 1, 15) : utcMillis(2024, 7, 15);
        EXPECT_EQ(vmDaylightSavingOffset(winter), c.winterSaving);
        EXPECT_EQ(vmDaylightSavingOffset(summer), c.summerSaving);
    }
}

TEST(VMPlatform, RandomBytesFillTheWholeBuffer) {
    EXPECT_TRUE(vmReadRandomBytes(nullptr, 0));
    // Larger than one getrandom call returns in one go (32 MiB - 1 for the
    // urandom source), so the loop over short reads is exercised.
    const size_t n = (33u << 20);
    std::vector<unsigned char> buffer(n, 0);
    ASSERT_TRUE(vmReadRandomBytes(buffer.data(), n));
    // The last MiB must have been written too: all zero has odds of 2^-8388608.
    size_t nonZero = 0;
    for (size_t i = n - (1u << 20); i < n; ++i)
        nonZero += buffer[i] != 0;
    EXPECT_GT(nonZero, 0u);
}

struct CountingCallback : TimerCallback {
    std::atomic<int> ticks{0};
    void tick() override { ticks.fetch_add(1); }
};

TEST(VMPlatform, PeriodicTimerThreadTicksAndStops) {
    CountingCallback callback;
    PeriodicTimer* timer = vmStartTimerThread(5, &callback);
    ASSERT_NE(timer, nullptr);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (callback.ticks.load() < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_GE(callback.ticks.load(), 3);
    vmStopTimerThread(timer);
    int after = callback.ticks.load();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(callback.ticks.load(), after);
}

TEST(VMPlatform, StoppingALongIntervalTimerThreadDoesNotWaitForTheInterval) {
    CountingCallback callback;
    PeriodicTimer* timer = vmStartTimerThread(3600 * 1000, &callback);
    ASSERT_NE(timer, nullptr);
    vmStopTimerThread(timer);  // would hang for an hour if the stop were not seen
    EXPECT_EQ(callback.ticks.load(), 0);
    vmStopTimerThread(nullptr);
    EXPECT_EQ(vmStartTimerThread(0, &callback), nullptr);
}

constexpr int kPinned = 5;

// A timer whose tick stops the timer itself. The stopped thread is detached,
// never joined: the tick says when it is done with the callback (the
// object lives on the test's stack), so the test waits for that before it
// returns.
struct SelfStoppingCallback : TimerCallback {
    PeriodicTimer* timer = nullptr;
    std::atomic<int> ticks{0};
    std::atomic<bool> ready{false};
    std::atomic<bool> done{false};
    void tick() override {
        while (!ready.load())
            std::this_thread::yield();
        if (ticks.fetch_add(1) == 0) {
            vmStopTimerThread(timer);
            done.store(true);
        }
    }
};

TEST(VMPlatform, ATimerThreadCanBeStoppedFromItsOwnTick) {
    SelfStoppingCallback callback;
    callback.timer = vmStartTimerThread(1, &callback);
    ASSERT_NE(callback.timer, nullptr);
    callback.ready = true;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!callback.done.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_TRUE(callback.done.load());
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(callback.ticks.load(), 1);
}

struct ScanResult {
    uintptr_t notNeedle[kPinned];  // complements, so that this record never matches
    bool found[kPinned] = {};
};

// Reads the whole stack as the collector's scan does: exempt from address
// checking (the redzones between frames are read too).
__attribute__((no_sanitize("address"))) void scanForNeedles(void* position, void* argument) {
    auto* r = static_cast<ScanResult*>(argument);
    auto* p = static_cast<uintptr_t*>(position);
    auto* top = static_cast<uintptr_t*>(threadStackTopForTest());
    for (; p < top; ++p)
        for (int i = 0; i < kPinned; ++i)
            if (~*p == r->notNeedle[i])
                r->found[i] = true;
}

// Every callee-saved register holds a value that exists nowhere else; the
// scan must find all of them.
TEST(VMPlatform, SavedRegistersAreVisibleToAStackScan) {
#if defined(__x86_64__)
    auto* r = new ScanResult;
    for (int i = 0; i < kPinned; ++i)
        r->notNeedle[i] = ~(0x1234567890abcde1ull + uintptr_t(i));
    register uintptr_t rbx asm("rbx") = 0x1234567890abcde1ull;
    register uintptr_t r12 asm("r12") = 0x1234567890abcde2ull;
    register uintptr_t r13 asm("r13") = 0x1234567890abcde3ull;
    register uintptr_t r14 asm("r14") = 0x1234567890abcde4ull;
    register uintptr_t r15 asm("r15") = 0x1234567890abcde5ull;
    asm volatile("" : "+r"(rbx), "+r"(r12), "+r"(r13), "+r"(r14), "+r"(r15));
    runWithSavedRegisters(scanForNeedles, r);
    asm volatile("" : "+r"(rbx), "+r"(r12), "+r"(r13), "+r"(r14), "+r"(r15));
    for (int i = 0; i < kPinned; ++i)
        EXPECT_TRUE(r->found[i]) << "register " << i;
    delete r;
#else
    GTEST_SKIP() << "register pinning is written for x86-64";
#endif
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

TEST(VMPlatform, MonotonicTicksAdvance) {
    uint64_t a = monotonicTicks();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    uint64_t b = monotonicTicks();
    EXPECT_GE(b - a, ticksPerSecond() / 1000);
}

}  // namespace
}  // namespace tuvo
