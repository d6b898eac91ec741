// FixedMalloc allocate+free against glibc malloc+free on the same pattern:
// a window of live blocks of mixed small sizes, single thread. Prints each
// size's time as a ratio to malloc's.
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
std::map<int64_t, double> fixedNs, mallocNs;

void ensureHeap() {
    if (!gPageHeap) {
        initHeapInstanceLock();
        HeapConfig config;
        createPageHeap(config);
    }
}

template <class Alloc, class Free>
void churn(benchmark::State& state, Alloc alloc, Free release) {
    const size_t size = static_cast<size_t>(state.range(0));
    std::vector<void*> live(kWindow, nullptr);
    uint32_t rng = 12345;
    for (auto _ : state) {
        rng = rng * 1664525u + 1013904223u;
        size_t slot = (rng >> 8) % kWindow;
        // Sizes spread around the nominal one, as real callers ask.
        size_t n = size - (rng >> 28) % (size / 2 + 1);
        release(live[slot]);
        live[slot] = alloc(n);
        benchmark::DoNotOptimize(live[slot]);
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

BENCHMARK(BM_FixedMalloc)->RangeMultiplier(2)->Range(16, 2048);
BENCHMARK(BM_Malloc)->RangeMultiplier(2)->Range(16, 2048);

class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            std::string name = r.benchmark_name();
            auto slash = name.find('/');
            int64_t size = std::atoll(name.c_str() + slash + 1);
            double ns = r.GetAdjustedRealTime();
            (name.rfind("BM_FixedMalloc", 0) == 0 ? fixedNs : mallocNs)[size] = ns;
        }
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nFixedMalloc time / malloc time (alloc+free, lower is better):\n");
    for (auto& [size, ns] : fixedNs)
        if (mallocNs.count(size))
            std::printf("  size %5lld: %.2f\n", static_cast<long long>(size), ns / mallocNs[size]);
    benchmark::Shutdown();
    return 0;
}
