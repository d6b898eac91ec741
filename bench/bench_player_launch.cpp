// Player launch: a headless player launched on an empty application, from
// process start to the first script instruction of its (empty) program, and
// the resident set size once it is idle; beside tuvo-shell running the same
// empty program from start to exit. Each run is a fresh process. The launch
// is reported in wall time and in the probe's CPU time (from process start:
// loading and relocation included), which a busy machine disturbs less.
// Goals: launch within 50 ms, idle RSS within 40 MB.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ChildRun {
    bool succeeded = false;
    double wallMs = 0;
    double maxRssMb = 0;
    std::string output;
};

ChildRun runChild(const std::vector<std::string>& args) {
    ChildRun run;
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const std::string outPath = "/tmp/tuvo_bench_player_launch.out";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    auto start = std::chrono::steady_clock::now();
    pid_t pid;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return run;
    }
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    run.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    posix_spawn_file_actions_destroy(&actions);
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.maxRssMb = double(usage.ru_maxrss) / 1024.0;  // kB on Linux
    std::ifstream in(outPath);
    std::stringstream text;
    text << in.rdbuf();
    run.output = text.str();
    return run;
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
    double launchMs = 0, launchCpuMs = 0, idleRssMb = 0, peakRssMb = 0, wallMs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ChildRun run = runChild({TUVO_PLAYER_LAUNCH_PROBE, applicationDirectory(), TUVO_EMPTY_PROGRAM_ABC});
        if (!run.succeeded) {
            state.SkipWithError("the launch probe failed");
            return;
        }
        launchMs += valueAfter(run.output, "launch_ms ");
        launchCpuMs += valueAfter(run.output, "launch_cpu_ms ");
        idleRssMb += valueAfter(run.output, "idle_rss_kb ") / 1024.0;
        peakRssMb += valueAfter(run.output, "peak_rss_kb ") / 1024.0;
        wallMs += run.wallMs;
        ++runs;
    }
    state.counters["launch_ms"] = launchMs / double(runs);
    state.counters["launch_cpu_ms"] = launchCpuMs / double(runs);
    state.counters["launch_goal_ms"] = 50;
    state.counters["idle_rss_mb"] = idleRssMb / double(runs);
    state.counters["idle_rss_goal_mb"] = 40;
    state.counters["peak_rss_mb"] = peakRssMb / double(runs);
    state.counters["process_ms"] = wallMs / double(runs);
}
BENCHMARK(BM_PlayerLaunchToFirstInstruction)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_ShellEmptyProgram(benchmark::State& state) {
    double wallMs = 0, rssMb = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ChildRun run = runChild({TUVO_SHELL_PATH, TUVO_EMPTY_PROGRAM_ABC});
        if (!run.succeeded) {
            state.SkipWithError("tuvo-shell failed");
            return;
        }
        wallMs += run.wallMs;
        rssMb += run.maxRssMb;
        ++runs;
    }
    state.counters["process_ms"] = wallMs / double(runs);
    state.counters["peak_rss_mb"] = rssMb / double(runs);
}
BENCHMARK(BM_ShellEmptyProgram)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
