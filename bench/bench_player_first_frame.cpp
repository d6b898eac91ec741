// Cold start to the first presented frame: tuvo-player --headless started
// as a fresh process on a small movie, run until the root's first frame is
// drawn and written out as a PNG, then exiting. Reported in wall time and
// in the process's CPU time (which a busy machine disturbs less), with the
// peak resident set size. Goal: the first frame within 150 ms.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <string>

#include "bench/ProcessRun.h"

namespace {

using tuvo::bench::ProcessRun;
using tuvo::bench::runProcess;

void BM_ColdStartToFirstFrame(benchmark::State& state) {
    const std::string pngDir = "/tmp/tuvo_bench_first_frame";
    mkdir(pngDir.c_str(), 0700);
    double wallMs = 0, cpuMs = 0, rssMb = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ProcessRun run = runProcess({TUVO_PLAYER_PATH, "--headless", "--frames", "1", "--png", pngDir,
                                     TUVO_FIRST_FRAME_MOVIE},
                                    "/tmp/tuvo_bench_first_frame.out");
        struct stat st {};
        if (!run.succeeded || stat((pngDir + "/frame-0001.png").c_str(), &st) != 0) {
            state.SkipWithError("tuvo-player did not write its first frame");
            return;
        }
        wallMs += run.wallSeconds * 1e3;
        cpuMs += run.cpuSeconds * 1e3;
        rssMb += run.peakRssMb;
        ++runs;
    }
    state.counters["first_frame_ms"] = wallMs / double(runs);
    state.counters["first_frame_cpu_ms"] = cpuMs / double(runs);
    state.counters["first_frame_goal_ms"] = 150;
    state.counters["peak_rss_mb"] = rssMb / double(runs);
}
BENCHMARK(BM_ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
