#include "vm/builtins/TickClock.h"

#include <atomic>

#include "platform/linux/port/VMPlatform.h"
#include "vm/core/EventJitter.h"

namespace tuvo {

namespace {

const ClockSources kPortSources = {&monotonicTicks, &ticksPerSecond, &vmCurrentTimeMillis};

std::atomic<const ClockSources*> gSources{&kPortSources};
// 0 means not yet computed.
std::atomic<uint64_t> gTicksPerSecond{0};
// Process-wide and unlocked: concurrent splits may interleave their updates,
// which only affects the randomness.
std::atomic<uint64_t> gGeneratorState{0};
std::atomic<bool> gStarted{false};

// Reduces a seed into the generator's domain 1 .. 2^31 - 2. The generator
// maps 0 to 0 forever, so a seed that is a multiple of the modulus would
// leave every split at "before = 0".
uint64_t seedState(uint64_t seed) {
    uint64_t s = seed % TickClock::kGeneratorModulus;
    return s == 0 ? 1 : s;
}

// A callback waits only the first part of its split: the call starts at a
// random point of the budget.
void waitBeforeEvent(uint32_t budgetMicros) {
    uint64_t before = 0, after = 0;
    TickClock::timingJitterSplit(budgetMicros, &before, &after);
    TickClock::spinWaitTicks(before);
}

struct StartUp {
    StartUp() {
        TickClock::ticksPerSecond();
        installEventJitterWait(&waitBeforeEvent);
        gStarted.store(true, std::memory_order_release);
    }
};
StartUp gStartUp;

}  // namespace

void TickClock::setSources(const ClockSources* sources) {
    gSources.store(sources ? sources : &kPortSources, std::memory_order_release);
    gTicksPerSecond.store(0, std::memory_order_release);
}

uint64_t TickClock::ticks() { return gSources.load(std::memory_order_acquire)->ticks(); }

uint64_t TickClock::ticksPerSecond() {
    uint64_t rate = gTicksPerSecond.load(std::memory_order_acquire);
    if (rate == 0) {
        rate = gSources.load(std::memory_order_acquire)->ticksPerSecond();
        gTicksPerSecond.store(rate, std::memory_order_release);
    }
    return rate;
}

double TickClock::currentTimeMillis() { return gSources.load(std::memory_order_acquire)->currentTimeMillis(); }

uint64_t TickClock::nextGeneratorState(uint64_t state) { return (state * kGeneratorMultiplier) % kGeneratorModulus; }

uint64_t TickClock::generatorState() { return gGeneratorState.load(std::memory_order_relaxed); }

void TickClock::seedGenerator(uint64_t seed) { gGeneratorState.store(seedState(seed), std::memory_order_relaxed); }

uint64_t TickClock::timingJitterSplit(uint32_t budgetMicros, uint64_t* before, uint64_t* after) {
    uint64_t rate = ticksPerSecond();
    uint64_t state = gGeneratorState.load(std::memory_order_relaxed);
    if (state == 0) {
        uint64_t seed;
        do {
            seed = ticks();
        } while (seed == 0);
        state = seedState(seed);
    } else if (state >= kGeneratorModulus) {
        state = seedState(state);
    }
    // The count is used as a 32-bit number; a budget is at most a few
    // thousand microseconds, far inside it.
    uint64_t n = static_cast<uint32_t>(static_cast<uint64_t>(budgetMicros) * rate / 1000000);
    if (n == 0) {
        *before = 0;
        *after = 0;
        return rate;
    }
    // Rejecting states at and above the largest multiple of n below the
    // modulus makes every residue below n equally likely.
    uint64_t limit = (kGeneratorModulus / n) * n;
    do {
        state = nextGeneratorState(state);
    } while (state >= limit);
    gGeneratorState.store(state, std::memory_order_relaxed);
    *before = state % n;
    *after = n - *before;
    return rate;
}

void TickClock::spinWaitTicks(uint64_t count) {
    if (count == 0)
        return;
    uint64_t start = ticks();
    while (ticks() - start < count) {
    }
}

uint32_t vmPageSize() { return gStarted.load(std::memory_order_acquire) ? 4096 : 0; }

}  // namespace tuvo
