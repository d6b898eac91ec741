// Cold start to the first presented frame: tuvo-player started as a fresh
// process on a small movie, run until the root's first frame is drawn and
// written out as a PNG, then exiting: headless (the process's end), and in
// the desktop window under a virtual X server of the benchmark's own (until
// the frame the window showed is written, and until the process's end,
// which closes the window and the sound device). Reported in wall time and
// in the process's CPU time (which a busy machine disturbs less), with the
// peak resident set size. Goals: the first frame within 150 ms, the
// window's peak memory within 80 MB.
//
// BM_WindowAtRest: the same movie (nothing in it moves) in the window once
// it has settled: the player's processor time over five seconds of wall
// time, per second and per frame of the movie's 30 a second. Goal: next to
// nothing.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/FirstFrameRuns.h"
#include "bench/ProcessRun.h"
#include "bench/WindowRuns.h"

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

void BM_WindowColdStartToFirstFrame(benchmark::State& state) {
    if (!tuvo::bench::useVirtualDisplay()) {
        state.SkipWithError("no virtual X server (Xvfb) could be started");
        return;
    }
    const std::string pngDir = "/tmp/tuvo_bench_window_first_frame";
    tuvo::bench::measureWindowStarts(state, [&] {
        return tuvo::bench::startWindow({TUVO_PLAYER_PATH, "--frames", "1", "--png", pngDir, TUVO_FIRST_FRAME_MOVIE},
                                        pngDir + "/frame-0001.png");
    });
}
BENCHMARK(BM_WindowColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_WindowAtRest(benchmark::State& state) {
    if (!tuvo::bench::useVirtualDisplay()) {
        state.SkipWithError("no virtual X server (Xvfb) could be started");
        return;
    }
    constexpr double kFramesPerSecond = 30;
    double cpu = 0, span = 0;
    for (auto _ : state) {
        tuvo::bench::RestSample s =
            tuvo::bench::sampleAtRest({TUVO_PLAYER_PATH, "--advance", "60000", TUVO_FIRST_FRAME_MOVIE}, 2000, 5000);
        if (!s.succeeded) {
            state.SkipWithError("the window did not play");
            return;
        }
        cpu += s.cpuSeconds;
        span += s.spanSeconds;
    }
    state.counters["rest_cpu_ms_per_s"] = cpu / span * 1e3;
    state.counters["rest_cpu_ms_per_frame"] = cpu / span * 1e3 / kFramesPerSecond;
}
BENCHMARK(BM_WindowAtRest)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
