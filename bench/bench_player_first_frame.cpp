// Cold start to the first presented frame: tuvo-player --headless started
// as a fresh process on a small movie, run until the root's first frame is
// drawn and written out as a PNG, then exiting. Reported in wall time and
// in the process's CPU time (which a busy machine disturbs less), with the
// peak resident set size. Goal: the first frame within 150 ms.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/FirstFrameRuns.h"
#include "bench/ProcessRun.h"

namespace {

using tuvo::bench::measureFirstFrames;
using tuvo::bench::runProcess;

void BM_ColdStartToFirstFrame(benchmark::State& state) {
    const std::string pngDir = "/tmp/tuvo_bench_first_frame";
    measureFirstFrames(
        state, pngDir,
        [&] {
            return runProcess({TUVO_PLAYER_PATH, "--headless", "--frames", "1", "--png", pngDir, TUVO_FIRST_FRAME_MOVIE},
                              "/tmp/tuvo_bench_first_frame.out");
        },
        "tuvo-player did not write its first frame");
}
BENCHMARK(BM_ColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
