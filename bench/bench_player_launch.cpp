// Player launch: a headless player launched on an empty application, from
// process start to the first script instruction of its (empty) program, and
// the resident set size once it is idle; beside tuvo-shell running the same
// empty program from start to exit. Each run is a fresh process. The launch
// is reported in wall time and in the probe's CPU time (from process start:
// loading and relocation included), which a busy machine disturbs less.
// Goals: launch within 50 ms, idle RSS within 40 MB.
#include <benchmark/benchmark.h>

#include "bench/ProcessRun.h"

#include <sys/stat.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

using tuvo::bench::ProcessRun;
using tuvo::bench::runProcess;

const std::string kOutputPath = "/tmp/tuvo_bench_player_launch.out";

std::string readOutput() {
    std::ifstream in(kOutputPath);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

double valueAfter(const std::string& text, const char* key) {
    size_t at = text.find(key);
    return at == std::string::npos ? -1 : std::strtod(text.c_str() + at + std::strlen(key), nullptr);
}

// An application directory with its descriptor, made once.
const std::string& applicationDirectory() {
    static const std::string path = [] {
        std::string dir = "/tmp/tuvo_bench_player_app";
        mkdir(dir.c_str(), 0700);
        mkdir((dir + "/META-INF").c_str(), 0700);
        mkdir((dir + "/META-INF/TUVO").c_str(), 0700);
        std::ofstream(dir + "/META-INF/TUVO/application.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
               "  <id>com.example.empty</id>\n  <filename>Empty</filename>\n"
               "  <versionNumber>1.0.0</versionNumber>\n"
               "  <initialWindow><content>main.swf</content></initialWindow>\n"
               "</application>\n";
        return dir;
    }();
    return path;
}

void BM_PlayerLaunchToFirstInstruction(benchmark::State& state) {
    double launchMs = 0, launchCpuMs = 0, idleRssMb = 0, peakRssMb = 0, wallMs = 0, cpuMs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ProcessRun run = runProcess({TUVO_PLAYER_LAUNCH_PROBE, applicationDirectory(), TUVO_EMPTY_PROGRAM_ABC},
                                    kOutputPath);
        if (!run.succeeded) {
            state.SkipWithError("the launch probe failed");
            return;
        }
        std::string output = readOutput();
        launchMs += valueAfter(output, "launch_ms ");
        launchCpuMs += valueAfter(output, "launch_cpu_ms ");
        idleRssMb += valueAfter(output, "idle_rss_kb ") / 1024.0;
        peakRssMb += valueAfter(output, "peak_rss_kb ") / 1024.0;
        wallMs += run.wallSeconds * 1e3;
        cpuMs += run.cpuSeconds * 1e3;
        ++runs;
    }
    state.counters["launch_ms"] = launchMs / double(runs);
    state.counters["launch_cpu_ms"] = launchCpuMs / double(runs);
    state.counters["launch_goal_ms"] = 50;
    state.counters["idle_rss_mb"] = idleRssMb / double(runs);
    state.counters["idle_rss_goal_mb"] = 40;
    state.counters["peak_rss_mb"] = peakRssMb / double(runs);
    state.counters["process_ms"] = wallMs / double(runs);
    state.counters["process_cpu_ms"] = cpuMs / double(runs);
}
BENCHMARK(BM_PlayerLaunchToFirstInstruction)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ShellEmptyProgram(benchmark::State& state) {
    double wallMs = 0, cpuMs = 0, rssMb = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ProcessRun run = runProcess({TUVO_SHELL_PATH, TUVO_EMPTY_PROGRAM_ABC}, kOutputPath);
        if (!run.succeeded) {
            state.SkipWithError("tuvo-shell failed");
            return;
        }
        wallMs += run.wallSeconds * 1e3;
        cpuMs += run.cpuSeconds * 1e3;
        rssMb += run.peakRssMb;
        ++runs;
    }
    state.counters["process_ms"] = wallMs / double(runs);
    state.counters["process_cpu_ms"] = cpuMs / double(runs);
    state.counters["peak_rss_mb"] = rssMb / double(runs);
}
BENCHMARK(BM_ShellEmptyProgram)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
