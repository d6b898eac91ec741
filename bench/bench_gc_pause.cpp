// Incremental pause lengths: a 256 MB live heap of linked objects under
// steady allocation. Every piece of collection work the allocation budget
// pays for is one pause, measured from its start to its end (the work done,
// which may overrun an increment's deadline), and reported by kind: the
// start of a cycle (root marking and the first increment), a marking
// increment, and the final pause (final mark and sweep). The longest pause of
// each kind is also given among the pauses in which the thread was not
// preempted (no involuntary context switch): on a loaded machine a preempted
// pause's length is another process's time slice, also in processor time on
// a virtual machine that does not report stolen time.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

#include <sys/resource.h>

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

// The thread's processor time in milliseconds: a pause's work without the
// time the thread waited for a processor (the machine may be shared).
double threadCpuMillis() {
    timespec t;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

long involuntarySwitches() {
    rusage r;
    getrusage(RUSAGE_THREAD, &r);
    return r.ru_nivcsw;
}

struct PauseSink : TelemetrySink {
    bool isActive() const override { return true; }
    uint64_t now() override {
        if (depth == 0) {
            // An outermost span begins.
            cpuStart = threadCpuMillis();
            switchesStart = involuntarySwitches();
        }
        return monotonicTicks();
    }
    void recordSpan(const char* label, uint64_t start, uint64_t end, SpanReport) override {
        if (std::strcmp(label, ".gc.CollectionWork") != 0)
            return;
        double ms = double(end - start) * 1000.0 / double(ticksPerSecond());
        double cpu = threadCpuMillis() - cpuStart;
        bool preempted = involuntarySwitches() != switchesStart;
        // Classified by what the work changed: a sweep ends a cycle; marking
        // that was off before the work began a cycle.
        std::vector<double>* kind;
        if (gc->sweeps() != lastSweeps)
            kind = finals;
        else if (gc->isMarking() && !wasMarking)
            kind = starts;
        else if (gc->markIncrements() != lastIncrements)
            kind = increments;
        else
            kind = others;  // no marking: lazy sweeping before a cycle, a reap, an empty step
        kind[0].push_back(ms);
        kind[1].push_back(cpu);
        if (!preempted)
            kind[2].push_back(cpu);
        lastSweeps = gc->sweeps();
        wasMarking = gc->isMarking();
        lastIncrements = gc->markIncrements();
    }
    GC* gc = nullptr;
    uint64_t lastSweeps = 0;
    bool wasMarking = false;
    uint64_t lastIncrements = 0;
    double cpuStart = 0;
    long switchesStart = 0;
    // Per kind: wall-clock lengths, the thread's processor time, and the
    // processor time of the pauses that were not preempted.
    std::vector<double> starts[3], increments[3], finals[3], others[3];
};

struct PauseFigures {
    size_t count;
    double median, max;
};
PauseFigures figures(std::vector<double> pauses) {
    std::sort(pauses.begin(), pauses.end());
    if (pauses.empty())
        return {0, 0, 0};
    return {pauses.size(), pauses[pauses.size() / 2], pauses.back()};
}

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
            // A full collection ends the cycle that building began: its final
            // mark would trace every node made while it marked (they are
            // reachable only from the root array, which the final mark
            // rescans), which measures building, not steady allocation.
            gc->collect();
            PauseSink sink;
            sink.gc = gc;
            sink.lastSweeps = gc->sweeps();
            sink.wasMarking = gc->isMarking();
            sink.lastIncrements = gc->markIncrements();
            gc->setTelemetrySink(&sink);
            for (auto _ : state) {
                uint64_t target = gc->sweeps() + 3;
                uint64_t allocated = 0;
                while (gc->sweeps() < target) {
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
            PauseFigures start = figures(sink.starts[0]);
            PauseFigures inc = figures(sink.increments[0]);
            PauseFigures fin = figures(sink.finals[0]);
            PauseFigures other = figures(sink.others[0]);
            PauseFigures startCpu = figures(sink.starts[1]);
            PauseFigures incCpu = figures(sink.increments[1]);
            PauseFigures finCpu = figures(sink.finals[1]);
            PauseFigures otherCpu = figures(sink.others[1]);
            PauseFigures startQuiet = figures(sink.starts[2]);
            PauseFigures incQuiet = figures(sink.increments[2]);
            PauseFigures finQuiet = figures(sink.finals[2]);
            state.counters["start_max_ms"] = start.max;
            state.counters["increments"] = double(inc.count);
            state.counters["increment_median_ms"] = inc.median;
            state.counters["increment_max_ms"] = inc.max;
            state.counters["final_median_ms"] = fin.median;
            state.counters["final_max_ms"] = fin.max;
            state.counters["other_max_ms"] = other.max;
            state.counters["start_max_cpu_ms"] = startCpu.max;
            state.counters["increment_max_cpu_ms"] = incCpu.max;
            state.counters["final_max_cpu_ms"] = finCpu.max;
            state.counters["increment_max_unpreempted_cpu_ms"] = incQuiet.max;
            std::printf("live heap %zu MB: cycle starts %zu, median %.3f ms, longest %.3f ms; increments %zu, "
                        "median %.3f ms, longest %.3f ms; final pauses %zu, median %.3f ms, longest %.3f ms; "
                        "work without marking (lazy sweeping before a cycle, reaps) %zu, longest %.3f ms\n",
                        kLiveBytes >> 20, start.count, start.median, start.max, inc.count, inc.median, inc.max,
                        fin.count, fin.median, fin.max, other.count, other.max);
            std::printf("processor time of the same pauses: cycle starts median %.3f ms, longest %.3f ms; "
                        "increments median %.3f ms, longest %.3f ms; final pauses median %.3f ms, longest %.3f ms; "
                        "work without marking longest %.3f ms\n",
                        startCpu.median, startCpu.max, incCpu.median, incCpu.max, finCpu.median, finCpu.max,
                        otherCpu.max);
            std::printf("pauses not preempted: cycle starts %zu, longest %.3f ms; increments %zu, longest %.3f ms; "
                        "final pauses %zu, longest %.3f ms (processor time)\n",
                        startQuiet.count, startQuiet.max, incQuiet.count, incQuiet.max, finQuiet.count, finQuiet.max);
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
