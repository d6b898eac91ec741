// FixedMalloc allocate+free against glibc malloc+free on the same pattern:
// a window of 256 live blocks, single thread; each step frees a random slot
// and allocates into it again. A row named N draws its sizes uniformly from
// (N/2, N], so it spreads over every size class in that range (the 2048 row
// holds the largest classes and a few single-page requests; the 4096 row is
// the single-page path). Both sides replay the same precomputed sequence of
// slots and sizes, and their rows run in alternation (FixedMalloc/N, then
// malloc/N), so that drift of the machine touches both alike. Prints each
// row's CPU time as a ratio to malloc's (CPU time, because the machine may be
// shared: waiting for a core is no allocator's cost).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <vector>

#include "vm/gc/FixedMalloc.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace {

using namespace tuvo;

constexpr int kWindow = 256;
constexpr size_t kSteps = 1 << 16;  // length of the replayed sequence (a power of two)
std::map<int64_t, double> fixedNs, mallocNs;

void ensureHeap() {
    if (!gPageHeap) {
        initHeapInstanceLock();
        HeapConfig config;
        createPageHeap(config);
    }
}

struct Step {
    uint32_t slot;
    uint32_t size;
};

// The sequence of one row: slots and sizes from a fixed-seed generator.
const std::vector<Step>& stepsFor(size_t maxSize) {
    static std::map<size_t, std::vector<Step>> cache;
    std::vector<Step>& steps = cache[maxSize];
    if (steps.empty()) {
        uint64_t rng = 0x9E3779B97F4A7C15ull ^ maxSize;
        const size_t low = maxSize / 2 + 1;
        const size_t span = maxSize - low + 1;
        steps.resize(kSteps);
        for (Step& s : steps) {
            rng ^= rng << 13;
            rng ^= rng >> 7;
            rng ^= rng << 17;
            s.slot = static_cast<uint32_t>(rng % kWindow);
            s.size = static_cast<uint32_t>(low + (rng >> 20) % span);
        }
    }
    return steps;
}

template <class Alloc, class Free>
void churn(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<Step>& steps = stepsFor(static_cast<size_t>(state.range(0)));
    std::vector<void*> live(kWindow, nullptr);
    size_t i = 0;
    for (auto _ : state) {
        const Step s = steps[i];
        i = (i + 1) & (kSteps - 1);
        release(live[s.slot]);
        live[s.slot] = alloc(s.size);
        benchmark::DoNotOptimize(live[s.slot]);
    }
    for (void* p : live)
        release(p);
    state.SetItemsProcessed(state.iterations());
}

void BM_FixedMalloc(benchmark::State& state) {
    ensureHeap();
    FixedMalloc* fm = gFixedMalloc;
    churn(state, [fm](size_t n) { return fm->alloc(n, 0); }, [fm](void* p) { fm->free(p); });
}

void BM_Malloc(benchmark::State& state) {
    churn(state, [](size_t n) { return std::malloc(n); }, [](void* p) { std::free(p); });
}

// Alternating registration: the runner keeps this order.
[[maybe_unused]] const bool registered = [] {
    for (int64_t size = 16; size <= 4096; size *= 2) {
        benchmark::RegisterBenchmark("BM_FixedMalloc", BM_FixedMalloc)->Arg(size);
        benchmark::RegisterBenchmark("BM_Malloc", BM_Malloc)->Arg(size);
    }
    return true;
}();

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            auto slash = name.find('/');
            int64_t size = std::atoll(name.c_str() + slash + 1);
            double ns = r.GetAdjustedCPUTime();
            (name.rfind("BM_FixedMalloc", 0) == 0 ? fixedNs : mallocNs)[size] = ns;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFixedMalloc time / malloc time (alloc+free, lower is better; sizes in (N/2, N]):\n");
    for (auto& [size, ns] : fixedNs)
        if (mallocNs.count(size))
            std::printf("  size %5lld: %.2f\n", static_cast<long long>(size), ns / mallocNs[size]);
    benchmark::Shutdown();
    return 0;
}
