// Cold starts to a first frame: a fresh process per iteration, which must
// write its first frame as pngDir/frame-0001.png and exit; the means of
// their wall and processor times and peak resident sets go to the
// benchmark's counters (first_frame_ms, first_frame_cpu_ms, peak_rss_mb)
// beside the goal of 150 ms.
#pragma once

#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <cstdint>
#include <functional>
#include <string>

#include "bench/ProcessRun.h"

namespace tuvo::bench {

inline void measureFirstFrames(benchmark::State& state, const std::string& pngDir,
                               const std::function<ProcessRun()>& start, const char* failure) {
    mkdir(pngDir.c_str(), 0700);
    double wallMs = 0, cpuMs = 0, rssMb = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ProcessRun run = start();
        struct stat st {};
        if (!run.succeeded || stat((pngDir + "/frame-0001.png").c_str(), &st) != 0) {
            state.SkipWithError(failure);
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

}  // namespace tuvo::bench
