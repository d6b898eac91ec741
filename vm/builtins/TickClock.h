// The monotonic tick clock, the wall clock that Date reads, and the timing
// jitter that blurs what script code can measure with them: a budget of
// microseconds is split at a random point into a wait before a clock read and
// a wait after it, so the reading lies somewhere inside a wait of constant
// total length.
#pragma once

#include <cstdint>

namespace tuvo {

// Where the clocks come from. The port's clocks by default; tests install
// their own to pin time. Every member must be set.
struct ClockSources {
    uint64_t (*ticks)();            // monotonic counter
    uint64_t (*ticksPerSecond)();   // its fixed rate
    double (*currentTimeMillis)();  // wall clock, whole ms since 1970 UTC
};

class TickClock {
public:
    // Installs other clock sources (null restores the port's) and forgets the
    // cached tick rate. Not for use while other threads read the clocks.
    static void setSources(const ClockSources* sources);

    static uint64_t ticks();
    // Computed on first use, then cached for the process.
    static uint64_t ticksPerSecond();
    // The wall clock in whole milliseconds since 1970-01-01 UTC.
    static double currentTimeMillis();

    // Splits budgetMicros (not 0) at a uniformly random point: before + after
    // is the budget in ticks. Returns the tick rate. A budget below one tick
    // gives two zero waits.
    static uint64_t timingJitterSplit(uint32_t budgetMicros, uint64_t* before, uint64_t* after);
    // Busy-waits until the tick clock has advanced by at least `ticks`. No
    // sleeping: the wait is exact at the clock's resolution.
    static void spinWaitTicks(uint64_t ticks);

    // The generator behind timingJitterSplit: its state (0 until first use) and a
    // way to seed it. Any seed works; one that is a multiple of the modulus
    // is moved off the generator's fixed point at 0.
    static uint64_t generatorState();
    static void seedGenerator(uint64_t seed);
    // One step of the minimal-standard generator (multiplier 48271, modulus
    // 2^31 - 1) on a state in 1 .. 2^31 - 2.
    static uint64_t nextGeneratorState(uint64_t state);

    static constexpr uint64_t kGeneratorModulus = 2147483647;  // 2^31 - 1
    static constexpr uint64_t kGeneratorMultiplier = 48271;
};

// The VM's page size in bytes, 4096 once the module's start-up initializer
// has run, 0 before.
uint32_t vmPageSize();

}  // namespace tuvo
