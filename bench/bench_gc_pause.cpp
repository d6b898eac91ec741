// Incremental pause lengths: a 256 MB live heap of linked objects under
// steady allocation. Every piece of collection work the allocation budget
// pays for (start of a cycle, a marking increment, the final mark and sweep)
// is one pause; prints the median and the longest increment and the longest
// final pause.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/GC.h"
#include "vm/gc/GCEntryGuard.h"
#include "vm/gc/HeapConfig.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/RootRegion.h"
#include "vm/gc/Telemetry.h"
#include "vm/gc/WriteBarrier.h"

namespace {

using namespace tuvo;

constexpr size_t kLiveBytes = size_t(256) << 20;
constexpr size_t kNodeBytes = 64;
constexpr size_t kLists = 4096;

struct PauseSink : TelemetrySink {
    bool isActive() const override { return true; }
    uint64_t now() override { return monotonicTicks(); }
    void recordSpan(const char* label, uint64_t start, uint64_t end) override {
        if (std::strcmp(label, ".gc.CollectionWork") != 0)
            return;
        double ms = double(end - start) * 1000.0 / double(ticksPerSecond());
        if (gc->sweepCount != lastSweeps) {
            finals.push_back(ms);
            lastSweeps = gc->sweepCount;
        } else {
            increments.push_back(ms);
        }
    }
    GC* gc = nullptr;
    uint64_t lastSweeps = 0;
    std::vector<double> increments, finals;
};

inline uint32_t nextRandom(uint32_t& s) {
    s = s * 1664525u + 1013904223u;
    return s;
}

void BM_IncrementalPauses(benchmark::State& state) {
    initHeapInstanceLock();
    HeapConfig config;
    createPageHeap(config);
    {
        EnterFrame frame;
        GC* gc = new GC(gPageHeap, GCConfig());
        {
            GCEntryGuard guard(gc);
            auto** heads = static_cast<void**>(std::calloc(kLists, sizeof(void*)));
            auto* root = new RootRegion(gc, heads, kLists * sizeof(void*));
            uint32_t rng = 99;
            // Build the live heap: linked lists of 64-byte pointer objects.
            for (size_t n = 0; n < kLiveBytes / kNodeBytes; ++n) {
                size_t list = nextRandom(rng) % kLists;
                auto** node = static_cast<void**>(gc->alloc(kNodeBytes, AllocWithPointers));
                writeBarrier(gc, node, &node[0], heads[list]);
                heads[list] = node;
            }
            PauseSink sink;
            sink.gc = gc;
            sink.lastSweeps = gc->sweepCount;
            gc->setTelemetrySink(&sink);
            for (auto _ : state) {
                uint64_t target = gc->sweepCount + 3;
                uint64_t allocated = 0;
                while (gc->sweepCount < target) {
                    uint32_t r = nextRandom(rng);
                    auto** p = static_cast<void**>(gc->alloc(16 + (r >> 4) % 241, AllocWithPointers));
                    // Keep some churn in the live graph: splice a fresh node
                    // into a random list now and then.
                    if ((r & 63) == 0) {
                        size_t list = (r >> 8) % kLists;
                        writeBarrier(gc, p, &p[0], heads[list]);
                        heads[list] = p;
                    }
                    allocated += 1;
                }
                benchmark::DoNotOptimize(allocated);
            }
            gc->setTelemetrySink(nullptr);
            std::vector<double> inc = sink.increments;
            std::sort(inc.begin(), inc.end());
            double median = inc.empty() ? 0 : inc[inc.size() / 2];
            double maxInc = inc.empty() ? 0 : inc.back();
            double maxFinal = sink.finals.empty() ? 0 : *std::max_element(sink.finals.begin(), sink.finals.end());
            state.counters["increments"] = double(inc.size());
            state.counters["median_ms"] = median;
            state.counters["max_ms"] = maxInc;
            state.counters["final_max_ms"] = maxFinal;
            std::printf("live heap %zu MB, %zu increments: median %.3f ms, max %.3f ms; final pauses: %zu, "
                        "longest %.3f ms\n",
                        kLiveBytes >> 20, inc.size(), median, maxInc, sink.finals.size(), maxFinal);
            delete root;
            std::free(heads);
        }
        delete gc;
    }
    destroyPageHeap();
}

BENCHMARK(BM_IncrementalPauses)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
