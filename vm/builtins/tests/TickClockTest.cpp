// The jitter split against the standard library's minimal-standard
// generator, the stuck-at-zero seed, and the busy wait on a pinned clock.
#include <gtest/gtest.h>

#include <random>

#include "vm/builtins/TickClock.h"

namespace tuvo {
namespace {

// Runs the clock on made-up sources: a tick counter that moves only when it is read, by 7 each
// time, a fixed rate of 24 MHz and a fixed wall time. The fixture installs them before a test and
// returns to the defaults after it. The counter is never reset, so the tests here work with
// differences from a starting value, not with absolute ticks.
uint64_t gFakeTicks = 0;
uint64_t gFakeRate = 24000000;
uint64_t fakeTicks() { return gFakeTicks += 7; }
uint64_t fakeRate() { return gFakeRate; }
double fakeNow() { return 1616823000000; }
const ClockSources kFake = {&fakeTicks, &fakeRate, &fakeNow};

class TickClockTest : public ::testing::Test {
protected:
    void SetUp() override { TickClock::setSources(&kFake); }
    void TearDown() override { TickClock::setSources(nullptr); }
};

TEST_F(TickClockTest, SplitFollowsTheMinimalStandardGenerator) {
    TickClock::seedGenerator(12345);
    std::minstd_rand reference(12345);
    for (uint32_t budget : {1000u, 1u, 999u, 250u}) {
        uint64_t n = budget * gFakeRate / 1000000;
        // Draws at or above the largest multiple of n are thrown away, so the remainder is not
        // skewed towards small values. For a budget of 1, n is 24 and, with minstd_rand's modulus
        // 2147483647, the limit is 2147483640.
        uint64_t limit = (TickClock::kGeneratorModulus / n) * n;
        uint64_t expected;
        do {
            expected = reference();
        } while (expected >= limit);
        uint64_t before, after;
        EXPECT_EQ(TickClock::timingJitterSplit(budget, &before, &after), gFakeRate);
        EXPECT_EQ(before, expected % n);
        EXPECT_EQ(before + after, n);
        // The state is the accepted draw itself, so both generators enter the next budget in step,
        // rejected draws included.
        EXPECT_EQ(TickClock::generatorState(), expected);
    }
}

TEST_F(TickClockTest, BudgetOfAMillisecondAt24MHz) {
    uint64_t seen = 0;
    for (int i = 0; i < 200; ++i) {
        uint64_t before, after;
        TickClock::timingJitterSplit(1000, &before, &after);
        EXPECT_EQ(before + after, 24000u);
        EXPECT_LT(before, 24000u);
        seen |= before;
    }
    EXPECT_NE(seen, 0u);
}

TEST_F(TickClockTest, SeedOnTheModulusDoesNotStick) {
    // Each seed is a multiple of the modulus; a purely multiplicative generator that starts from
    // zero stays there.
    for (uint64_t seed : {TickClock::kGeneratorModulus, TickClock::kGeneratorModulus * 3, uint64_t(0)}) {
        TickClock::seedGenerator(seed);
        uint64_t total = 0;
        for (int i = 0; i < 10; ++i) {
            uint64_t before, after;
            TickClock::timingJitterSplit(1000, &before, &after);
            total += before;
            EXPECT_NE(TickClock::generatorState(), 0u) << seed;
        }
        EXPECT_NE(total, 0u) << seed;
    }
}

TEST_F(TickClockTest, SpinWaitRunsOnTheTickClock) {
    uint64_t start = gFakeTicks;
    TickClock::spinWaitTicks(1000);
    EXPECT_GE(gFakeTicks - start, 1000u);
    uint64_t idle = gFakeTicks;
    TickClock::spinWaitTicks(0);
    // One reading would add 7, so equality shows that a wait of zero does not read the clock.
    EXPECT_EQ(gFakeTicks, idle);
}

TEST_F(TickClockTest, SourcesAreInjectable) {
    EXPECT_EQ(TickClock::currentTimeMillis(), 1616823000000);
    EXPECT_EQ(TickClock::ticksPerSecond(), 24000000u);
    TickClock::setSources(nullptr);
    EXPECT_EQ(TickClock::ticksPerSecond(), 1000000000u);
    uint64_t a = TickClock::ticks();
    EXPECT_GE(TickClock::ticks(), a);
}

TEST(TickClock, PageSizeAfterStartUp) { EXPECT_EQ(vmPageSize(), 4096u); }

}  // namespace
}  // namespace tuvo
