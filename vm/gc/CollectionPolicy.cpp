/*
 * Paces collection against allocation by turning measured mark speed, live size and time spent
 * collecting into byte budgets. init sets the first budgets, and from then on signal drives the
 * state: a START event stamps the clock, and the matching END event books the time and recomputes
 * what depends on it. The end of a marking increment grants the next step out of the cycle's
 * budget, while the end of a sweep sizes the whole next cycle. START and END must come in pairs
 * without nesting, since one phaseStart serves all phases.
 */
#include "vm/gc/CollectionPolicy.h"

#include <cmath>

#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapConfig.h"

namespace tuvo {

namespace {
int phaseIndex(PolicyEvent e) {
    switch (e) {
    case START_StartIncrementalMark:
    case END_StartIncrementalMark: return 0;
    case START_IncrementalMark:
    case END_IncrementalMark: return 1;
    case START_FinalRootAndStackScan:
    case END_FinalRootAndStackScan: return 2;
    case START_FinalizeAndSweep:
    case END_FinalizeAndSweep:
    case END_FinalizeAndSweepNoShrink: return 3;
    default: return 4;
    }
}
}  // namespace

// Reads the configuration once and keeps pointers to its factor and threshold arrays, so config
// must outlive the policy. With 256 blocks and a first load factor of 2.5, f is 0.6 and B is
// 1048576: an incremental collector gets a step of 629145 bytes and keeps 419431 for the rest of
// the cycle.
void CollectionPolicy::init(GC* owner, PageHeap* pageHeap, const HeapConfig* config, uint32_t blocks,
                            bool isIncremental, bool isGreedy) {
    gc = owner;
    heap = pageHeap;
    initialBlocks = blocks;
    incremental = isIncremental;
    greedy = isGreedy;
    loadFactors = config->loadFactors;
    loadThresholds = config->loadThresholds;
    gcWork = config->gcWork;
    loadCeiling = config->loadCeiling;
    L = loadFactors[0];
    f = 1.0 - 1.0 / L;
    double B = double(initialBlocks) * 4096.0;
    cycleBudget = B;
    if (incremental) {
        stepBudget = static_cast<int64_t>(B * f);
        if (stepBudget < 1)
            stepBudget = 1;
        allocationBudget = stepBudget;
    } else {
        allocationBudget = static_cast<int64_t>(B);
    }
    remainingCycleBudget = B - double(allocationBudget);
    // A negative budget starts out overdrawn, so charge reports work due at once.
    if (greedy)
        allocationBudget = kGreedyBudget;
    uint64_t now = monotonicTicks();
    lastIncrementEnd = cycleStart = lastSweepEnd = now;
}

void CollectionPolicy::updateMarkRate(uint64_t now) {
    accumulatedMarkingTicks += now - markingPeriodStart;
    // Restarting the period here keeps the same ticks from being counted twice.
    markingPeriodStart = now;
    double seconds = double(accumulatedMarkingTicks) / double(ticksPerSecond());
    // With no measurable time yet the rate cannot be measured: keep the last
    // one unless nothing at all has been marked.
    double rate;
    if (seconds > 0)
        rate = double(totalBytes) / seconds;
    else
        rate = totalBytes == 0 ? 0 : R;
    if (!std::isfinite(rate))
        rate = R;
    R = rate > kMinimumMarkRate ? rate : kMinimumMarkRate;
}

void CollectionPolicy::signal(PolicyEvent event) {
    uint64_t now = monotonicTicks();
    switch (event) {
    case START_StartIncrementalMark:
    case START_IncrementalMark:
    case START_FinalRootAndStackScan:
    case START_FinalizeAndSweep:
    case START_ReapZCT:
        phase = event;
        phaseStart = now;
        if (event == START_StartIncrementalMark || event == START_ReapZCT) {
            if (cycleEnded) {
                reapTimeInCycle = 0;
                phases[4].longestInCycle = 0;
            }
        }
        if (event == START_StartIncrementalMark) {
            cycleEnded = 0;
            for (PhaseStats& p : phases)
                p.longestInCycle = 0;
            // The previous cycle's mark counts must reach the totals before the next line clears
            // them.
            totalObjects += objectsMarkedThisCycle();
            totalBytes += bytesMarkedThisCycle();
            exactObjects = exactBytes = conservativeObjects = conservativeBytes = leafObjects = leafBytes = 0;
            cycleStart = now;
            cycleCollectionTicks = 0;
            markingPeriodStart = now;
        }
        // Moves the period's start past the time the program ran between increments, which would
        // otherwise lower the mark rate.
        if (event == START_IncrementalMark || event == START_FinalRootAndStackScan)
            markingPeriodStart = now;
        return;
    case NO_EVENT:
        return;
    default:
        break;
    }
    phase = NO_EVENT;
    uint64_t d = now - phaseStart;
    PhaseStats& s = phases[phaseIndex(event)];
    s.total += d;
    s.count += 1;
    if (d > s.longest)
        s.longest = d;
    if (d > s.longestInCycle)
        s.longestInCycle = d;
    // Reaping has its own statistics and stays out of cycleCollectionTicks, so it does not push
    // the load factor up.
    if (event == END_ReapZCT) {
        reapTimeInCycle += d;
        return;
    }
    cycleCollectionTicks += d;
    if (event == END_StartIncrementalMark || event == END_IncrementalMark || event == END_FinalRootAndStackScan)
        updateMarkRate(now);
    if (event == END_IncrementalMark) {
        lastIncrementEnd = now;
        computeStepBudget();
    } else if (event == END_FinalizeAndSweep || event == END_FinalizeAndSweepNoShrink) {
        // Must be set before setNextCycleBudgets, which weighs collection time against it.
        cycleElapsedTicks = now - cycleStart;
        lastSweepEnd = now;
        setNextCycleBudgets(event == END_FinalizeAndSweep);
        pagesTakenLastCycle = pagesTakenThisCycle;
        pagesTakenThisCycle = 0;
        cycleEnded = 1;
        cycles += 1;
    }
}

void CollectionPolicy::computeStepBudget() {
    // An overdraft is charged to the cycle, which brings the final mark nearer.
    if (allocationBudget < 0)
        remainingCycleBudget += double(allocationBudget);
    // With T 0.005, R 104857600, L 2.5 and f 0.6 this gives 125829 bytes.
    double step = T * R * (L - 1) * (1 - f) / L;
    // Written as a negation so that NaN also becomes 1.
    if (!(step >= 1))
        step = 1;
    if (step > double(kMaxStep))
        step = double(kMaxStep);
    stepBudget = allocationBudget = static_cast<int64_t>(step);
    remainingCycleBudget -= double(stepBudget);
    if (greedy)
        allocationBudget = kGreedyBudget;
}

void CollectionPolicy::grantSweepStep() {
    if (greedy)
        return;
    double step = T * R * (L - 1) * (1 - f) / L;
    if (!(step >= 1))
        step = 1;
    if (step > double(kMaxStep))
        step = double(kMaxStep);
    // Only ever raises the budget, and leaves remainingCycleBudget alone.
    if (allocationBudget < static_cast<int64_t>(step))
        allocationBudget = static_cast<int64_t>(step);
}

uint32_t CollectionPolicy::incrementMilliseconds() const {
    if (gc && gc->shortSlices)
        return 1;
    if (stepBudget <= 0)
        return static_cast<uint32_t>(T * 1000);
    // Time grows with the overdraft: a budget just used up gives 5 ms, one overdrawn by a whole
    // step gives 10.
    double ms = T * 1000.0 * double(stepBudget - allocationBudget) / double(stepBudget);
    if (ms < 0)
        ms = 0;
    if (ms > 4294967295.0)
        ms = 4294967295.0;
    return static_cast<uint32_t>(ms);
}

double CollectionPolicy::fractionUsed() const {
    if (cycleBudget <= 0)
        return 0;
    double q = (remainingCycleBudget + double(allocationBudget)) / cycleBudget;
    if (q < 0)
        return 1;
    // Possible because cycleBudget holds C while the remaining budget may come from the larger
    // floor in setNextCycleBudgets.
    if (q > 1)
        return 0;
    return 1 - q;
}

// Thresholds are in units of 1048576 bytes; sizes beyond the last one use the last factor.
double CollectionPolicy::configuredLoadFactor(double liveBytes) const {
    double mb = liveBytes / 1048576.0;
    for (int i = 0; i < HeapConfig::kLoadBands; ++i)
        if (mb < loadThresholds[i])
            return loadFactors[i];
    return loadFactors[HeapConfig::kLoadBands - 1];
}

void CollectionPolicy::adjustLoadFactor(double liveBytes) {
    double Lc = configuredLoadFactor(liveBytes);
    // With gcWork 0.25, 30 collecting ticks out of 100 are too many: L 2.5 would rise by 1, the
    // most per cycle, but a ceiling of 1.15 over a configured 2.5 holds it at 2.875. A cheaper
    // cycle then moves it halfway back, to 2.6875.
    if (gcWork * double(cycleElapsedTicks) < double(cycleCollectionTicks)) {
        uint64_t quotient = cycleElapsedTicks ? cycleCollectionTicks / cycleElapsedTicks : 0;
        double raise = (L - 1) * double(quotient + 1);
        L += raise < 1 ? raise : 1;
        if (loadCeiling != 0 && L > Lc * loadCeiling)
            L = Lc * loadCeiling;
    } else {
        L = (Lc + L) / 2;
    }
}

void CollectionPolicy::setNextCycleBudgets(bool mayShrink) {
    double live = double(gc->bytesInUse()) + double(externalBytes);
    // Without permission to shrink, a smaller live size does not lower the estimate.
    if (!mayShrink && live < liveEstimate)
        live = liveEstimate;
    liveEstimate = live;
    adjustLoadFactor(live);
    double C = live * (L - 1);
    cycleBudget = C;
    // Lets a small heap grow to its initial size before the next cycle; negative once live data
    // exceeds that.
    double floorBudget = double(initialBlocks) * 4096.0 - live;
    double D = C > floorBudget ? C : floorBudget;
    // Keeps the casts below within int64_t range.
    if (D > 4.0e18)
        D = 4.0e18;
    if (incremental) {
        stepBudget = static_cast<int64_t>(D * f);
        if (stepBudget < 1)
            stepBudget = 1;
        allocationBudget = stepBudget;
    } else {
        allocationBudget = static_cast<int64_t>(D);
    }
    remainingCycleBudget = D - double(allocationBudget);
    if (greedy)
        allocationBudget = kGreedyBudget;
}

}  // namespace tuvo
