// When collection work runs and how much: allocation charges a signed budget,
// and an overdraft does collection work. After each sweep the next cycle's
// budget follows from the live size and a load factor L that adapts to the
// share of time spent collecting. Times are tick-clock values.
#pragma once

#include <cstdint>

namespace tuvo {

class GC;
class PageHeap;
struct HeapConfig;

enum PolicyEvent : uint32_t {
    NO_EVENT = 0,
    START_StartIncrementalMark = 1,
    END_StartIncrementalMark = 2,
    START_IncrementalMark = 3,
    END_IncrementalMark = 4,
    START_FinalRootAndStackScan = 5,
    END_FinalRootAndStackScan = 6,
    START_FinalizeAndSweep = 7,
    END_FinalizeAndSweep = 8,
    END_FinalizeAndSweepNoShrink = 9,
    START_ReapZCT = 10,
    END_ReapZCT = 11,
};

class CollectionPolicy {
public:
    static constexpr double kIncrementSeconds = 0.005;           // T
    static constexpr double kInitialMarkRate = 104857600.0;      // bytes per second
    static constexpr double kMinimumMarkRate = 10485760.0;
    static constexpr int64_t kGreedyBudget = -1073741823;
    static constexpr int64_t kMaxStep = 2147483647;

    void init(GC* gc, PageHeap* heap, const HeapConfig* config, uint32_t initialBlocks,
              bool incremental, bool greedy);

    void signal(PolicyEvent event);
    uint32_t incrementMilliseconds() const;
    // After a step of lazy sweeping that had to precede the cycle's start:
    // lets the program allocate about one marking step's bytes before the
    // next step (the overdraft so far is forgiven, not charged to the cycle).
    void grantSweepStep();
    bool finalMarkDue() const { return remainingCycleBudget <= 0; }
    double fractionUsed() const;

    // Charges bytes; true when the budget is overdrawn (work is due). The
    // budget is 64-bit: a charge of 2 GiB or more cannot wrap it.
    bool charge(uint64_t bytes) {
        int64_t b = static_cast<int64_t>(bytes > uint64_t(INT64_MAX / 2) ? uint64_t(INT64_MAX / 2) : bytes);
        allocationBudget -= b;
        if (allocationBudget < INT64_MIN / 4)
            allocationBudget = INT64_MIN / 4;  // saturate far below any real budget
        return allocationBudget < 0;
    }
    // Whether charging bytes (an item's size) leaves the budget not overdrawn.
    bool covers(uint32_t bytes) const { return allocationBudget >= int64_t(bytes); }
    void giveBack(uint64_t bytes) {
        int64_t b = static_cast<int64_t>(bytes > uint64_t(INT64_MAX / 4) ? uint64_t(INT64_MAX / 4) : bytes);
        if (allocationBudget < INT64_MAX / 2)
            allocationBudget += b;
    }
    void blocksAdded(uint64_t n) {
        blocksOwned += n;
        pagesTakenThisCycle += n;
        if (blocksOwned > maxBlocksOwned)
            maxBlocksOwned = blocksOwned;
    }
    void blocksRemoved(uint64_t n) { blocksOwned -= n; }
    void externalAdded(uint64_t bytes) { externalBytes += bytes; }
    void externalRemoved(uint64_t bytes) { externalBytes = bytes > externalBytes ? 0 : externalBytes - bytes; }

    void countExact(uint64_t bytes) { exactObjects += 1; exactBytes += bytes; }
    void countConservative(uint64_t bytes) { conservativeObjects += 1; conservativeBytes += bytes; }
    void countLeaf(uint64_t bytes) { leafObjects += 1; leafBytes += bytes; }
    uint64_t objectsMarkedThisCycle() const { return exactObjects + conservativeObjects + leafObjects; }
    uint64_t bytesMarkedThisCycle() const { return exactBytes + conservativeBytes + leafBytes; }

    // Adjusts L for a live size (bytes) given the cycle's times.
    void adjustLoadFactor(double liveBytes);
    double configuredLoadFactor(double liveBytes) const;

    struct PhaseStats {
        uint64_t total = 0;
        uint64_t count = 0;
        uint64_t longest = 0;
        uint64_t longestInCycle = 0;
    };
    static constexpr int kPhases = 5;  // start mark, increment, final scan, sweep, reap
    PhaseStats phases[kPhases];
    uint64_t reapTimeInCycle = 0;

    GC* gc = nullptr;
    PageHeap* heap = nullptr;
    uint64_t lastIncrementEnd = 0;
    uint64_t cycleStart = 0;
    uint64_t lastSweepEnd = 0;
    uint64_t blocksOwned = 0;
    uint64_t maxBlocksOwned = 0;
    // Pages taken from the page heap since the last sweep ended, and by the
    // cycle before it: about what the next cycle takes again, so that the
    // heap keeps that many freed pages with their bytes instead of giving
    // them to the system and faulting them in again (a page fault and the
    // kernel's zeroing each, against a memset of a page kept).
    uint64_t pagesTakenThisCycle = 0;
    uint64_t pagesTakenLastCycle = 0;
    uint64_t externalBytes = 0;
    uint64_t exactObjects = 0, exactBytes = 0;
    uint64_t conservativeObjects = 0, conservativeBytes = 0;
    uint64_t leafObjects = 0, leafBytes = 0;
    uint64_t totalObjects = 0, totalBytes = 0;  // completed cycles
    PolicyEvent phase = NO_EVENT;
    uint64_t phaseStart = 0;
    uint32_t initialBlocks = 256;
    uint8_t cycleEnded = 0;
    const double* loadFactors = nullptr;
    const double* loadThresholds = nullptr;
    double L = 2.5;
    double f = 0.6;
    double gcWork = 0.25;
    double loadCeiling = 1.15;
    double liveEstimate = 0;
    double cycleBudget = 0;           // C
    double remainingCycleBudget = 0;
    int64_t stepBudget = 0;
    int64_t allocationBudget = 0;
    uint64_t markingPeriodStart = 0;
    uint64_t accumulatedMarkingTicks = 0;
    double T = kIncrementSeconds;
    double R = kInitialMarkRate;

    uint64_t cycleCollectionTicks = 0;
    uint64_t cycleElapsedTicks = 0;
    uint64_t cycles = 0;  // completed cycles
    bool incremental = true;
    bool greedy = false;

    // Public for tests.
    void updateMarkRate(uint64_t now);

private:
    void setNextCycleBudgets(bool mayShrink);
    void computeStepBudget();
};

}  // namespace tuvo
