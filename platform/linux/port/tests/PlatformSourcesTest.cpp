// The replaceable sources of the platform: clocks, random bytes and the
// processor count.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/port/PlatformRandom.h"
#include "platform/linux/port/ProcessorCount.h"
#include "platform/linux/port/VMPlatform.h"

namespace tuvo {
namespace {

TEST(PlatformClock, SystemClocksAndAVirtualOne) {
    uint64_t a = platformClock()->monotonicMillis();
    timespec pause{0, 20 * 1000000};
    nanosleep(&pause, nullptr);
    uint64_t b = platformClock()->monotonicMillis();
    // Allows one millisecond of slack below the 20 ms pause.
    EXPECT_GE(b - a, 19u);
    // The wall clock agrees with time(2).
    EXPECT_NEAR(platformClock()->wallClockMillis() / 1000.0, double(time(nullptr)), 2.0);
    VirtualClock v(1.5e12);
    setPlatformClock(&v);
    EXPECT_EQ(platformClock()->monotonicMillis(), 0u);
    v.advance(2500);
    EXPECT_EQ(platformClock()->monotonicMillis(), 2500u);
    // The VM's time of day (Date) follows the clock in force.
    EXPECT_EQ(vmCurrentTimeMillis(), 1.5e12 + 2500);
    // Both expected values are whole numbers far below 2^53, so the double comparison above can be
    // exact as well.
    EXPECT_EQ(vmTimeOfDayMillis(), int64_t(1.5e12) + 2500);
    // The virtual clock is a local of this test, so it must be uninstalled before it goes out of
    // scope.
    setPlatformClock(nullptr);
    EXPECT_GT(platformClock()->monotonicMillis(), 0u);
}

TEST(PlatformRandom, KernelBytesAndASeededStream) {
    unsigned char x[64] = {}, y[64] = {};
    EXPECT_TRUE(fillRandomBytes(x, sizeof x));
    EXPECT_TRUE(fillRandomBytes(y, sizeof y));
    // Two independent 64-byte draws match with a chance of 2^-512, so equality would mean the
    // buffers were not really filled.
    EXPECT_NE(std::memcmp(x, y, sizeof x), 0);
    SeededRandomSource s1(42), s2(42);
    setRandomSource(&s1);
    // One stream is read through the VM's entry point and the other through fillRandomBytes. Equal
    // bytes from equal seeds show that both use the source in force.
    EXPECT_TRUE(vmReadRandomBytes(x, sizeof x));
    setRandomSource(&s2);
    EXPECT_TRUE(fillRandomBytes(y, sizeof y));
    setRandomSource(nullptr);
    EXPECT_EQ(std::memcmp(x, y, sizeof x), 0);  // the same stream twice
    SecureRandomSource secure;
    EXPECT_EQ(secure.fill(nullptr, 4), kSecureRandomNoBuffer);
    EXPECT_EQ(secure.fill(x, 4), kSecureRandomOk);
}

TEST(ProcessorCount, SystemAndOverride) {
    // Holds while no override is set and the system reports between 1 and 4096 processors, the
    // range that is passed through unchanged.
    EXPECT_EQ(processorCount(), int32_t(sysconf(_SC_NPROCESSORS_ONLN)));
    setProcessorCountOverride(24);
    EXPECT_EQ(processorCount(), 24);
    // Clears the 24, which would otherwise stay in force for the rest of the process.
    setProcessorCountOverride(0);
    EXPECT_GE(processorCount(), 1);
}

}  // namespace
}  // namespace tuvo
