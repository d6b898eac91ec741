// The road from a user's ActionScript to their application's player, as
// scripts/build-app walks it in this build folder, for two applications:
// road-lamps, the example application of two files (examples/pool-lights),
// and road-physics, 113 files of a 2D physics library and its demo made by
// bench/buildroad/make_physics_app.py.
// - BM_ColdBuild: the first build of the application (scripts/build-app of
//   a folder the build does not know yet, configuration included) with
//   nothing of its code in the compiler cache (CCACHE_RECACHE).
// - BM_OneLineChange: scripts/build-app again after one line of one class
//   has changed (a constant of a method's body, a new value each iteration
//   and each run, so that the compiler cache has never seen the text):
//   goals 2 s for road-lamps and 5 s for road-physics.
// Wall time is the figure; the processor time of the build's processes is
// reported beside it (a busy machine stretches the first more). The
// applications live in bench/build-road/ of the build folder, and the
// build forgets them afterwards (TUVO_APPS as it was). TUVO_BUILD_ROAD_TREE
// and TUVO_BUILD_ROAD_BUILD run the same road in another tree and build
// folder (to compare two versions of the toolchain).
#include <benchmark/benchmark.h>

#include <sys/resource.h>
#include <sys/time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/ProcessRun.h"

namespace {

namespace fs = std::filesystem;
using tuvo::bench::runProcess;

std::string setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

const std::string& tree() {
    static const std::string path = setting("TUVO_BUILD_ROAD_TREE", TUVO_SOURCE_DIR);
    return path;
}

const std::string& buildFolder() {
    static const std::string path = setting("TUVO_BUILD_ROAD_BUILD", TUVO_BINARY_DIR);
    return path;
}

std::string work() { return buildFolder() + "/bench/build-road"; }

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeText(const std::string& path, const std::string& text) { std::ofstream(path) << text; }

// The applications' folders' entry in the build's cache, as the build
// had it before the benchmark.
std::string cachedApps() {
    std::istringstream lines(readText(buildFolder() + "/CMakeCache.txt"));
    std::string line;
    const std::string key = "TUVO_APPS:STRING=";
    while (std::getline(lines, line))
        if (line.compare(0, key.size(), key) == 0)
            return line.substr(key.size());
    return "";
}

bool configureWithApps(const std::string& apps) {
    return runProcess({"/usr/bin/env", "cmake", "-S", tree(), "-B", buildFolder(), "-DTUVO_APPS=" + apps},
                      work() + "/configure.out")
        .succeeded;
}

// The changed line: its constant, between a prefix and a suffix, takes a
// value of `digits` digits after `lead`.
struct Application {
    const char* name;
    std::string file;  // the file of the changed line, below the folder
    const char* prefix;
    const char* suffix;
    const char* lead;
    int digits;
    bool hex;
};

const Application kLamps{"road-lamps", "src/pool/Lamp.as", "graphics.lineStyle(3, 0x", ");", "", 6, true};
const Application kPhysics{"road-physics", "src/phys/dynamics/joints/RevoluteJoint.as", "f0 *= ", "; // tunable",
                           "0.9", 8, false};

// A value never given before: from the clock, which no two runs share.
std::string freshConstant(const Application& app) {
    uint64_t n = uint64_t(std::chrono::system_clock::now().time_since_epoch().count());
    std::string digits;
    for (int k = 0; k < app.digits; ++k, n /= app.hex ? 16 : 10)
        digits += "0123456789abcdef"[n % (app.hex ? 16 : 10)];
    return app.lead + digits;
}

// Gives the changed line a fresh constant; false when it is not there.
bool changeLine(const Application& app, const std::string& path) {
    std::string text = readText(path);
    size_t at = text.find(app.prefix);
    size_t end = at == std::string::npos ? at : text.find(app.suffix, at);
    if (end == std::string::npos || text.find('\n', at) < end)
        return false;
    at += std::string(app.prefix).size();
    text.replace(at, end - at, freshConstant(app));
    writeText(path, text);
    return true;
}

std::string folderOf(const Application& app) { return work() + "/" + app.name; }

// Writes the application's folder anew (the large one from its generator).
bool makeApplication(const Application& app) {
    std::error_code ignored;
    fs::remove_all(folderOf(app), ignored);
    fs::create_directories(work());
    if (&app == &kLamps) {
        fs::copy(tree() + "/examples/pool-lights", folderOf(app), fs::copy_options::recursive, ignored);
        return !ignored && fs::exists(folderOf(app) + "/" + app.file);
    }
    return runProcess({"/usr/bin/env", "python3", tree() + "/bench/buildroad/make_physics_app.py", folderOf(app)},
                      work() + "/make.out")
        .succeeded;
}

// What the build made of the application: its generated code, objects and
// application folder, so that nothing of it is left to reuse.
void forgetBuiltFiles(const Application& app) {
    std::string id = "app_" + std::string(app.name);
    for (char& c : id)
        if (c == '-')
            c = '_';
    std::error_code ignored;
    const std::string generated = buildFolder() + "/platform/linux/app";
    for (const auto& entry : fs::directory_iterator(generated, ignored))
        if (entry.path().filename().string().compare(0, id.size() + 1, id + "_") == 0 ||
            entry.path().filename().string() == id + ".abc" || entry.path().filename().string() == id + ".cpp")
            fs::remove_all(entry.path(), ignored);
    for (const auto& entry : fs::directory_iterator(generated + "/CMakeFiles", ignored))
        if (entry.path().filename().string().compare(0, id.size(), id) == 0)
            fs::remove_all(entry.path(), ignored);
    fs::remove_all(buildFolder() + "/apps/" + app.name, ignored);
}

// Runs scripts/build-app on the application; the seconds of wall and
// processor time it took, or false.
bool buildApp(const Application& app, bool cold, double& wall, double& cpu) {
    std::vector<std::string> args = {"/usr/bin/env", "TUVO_BUILD_DIR=" + buildFolder()};
    if (cold)
        args.push_back("CCACHE_RECACHE=1");
    args.push_back(tree() + "/scripts/build-app");
    args.push_back(folderOf(app));
    tuvo::bench::ProcessRun run = runProcess(args, work() + "/build-app.out");
    wall = run.wallSeconds;
    cpu = run.cpuSeconds;
    return run.succeeded;
}

// One timed build of an iteration: its wall time is the iteration's, its
// processor time adds to the total; false (the benchmark skipped with the
// reason) when the build failed.
bool timedBuild(benchmark::State& state, const Application& app, bool cold, double& cpuTotal, int& runs) {
    double wall = 0, cpu = 0;
    if (!buildApp(app, cold, wall, cpu)) {
        state.SkipWithError(("scripts/build-app failed: see " + work() + "/build-app.out").c_str());
        return false;
    }
    state.SetIterationTime(wall);
    cpuTotal += cpu;
    ++runs;
    return true;
}

void reportTimes(benchmark::State& state, double cpu, int runs) {
    state.counters["cpu_s"] = benchmark::Counter(cpu / runs);
}

void BM_ColdBuild(benchmark::State& state, const Application* app) {
    const std::string before = cachedApps();
    if (!makeApplication(*app)) {
        state.SkipWithError("the application could not be written");
        return;
    }
    double cpuTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        // The build knows the application no more, nor its files.
        if (!configureWithApps(before)) {
            state.SkipWithError("the build folder does not configure");
            break;
        }
        forgetBuiltFiles(*app);
        if (!timedBuild(state, *app, true, cpuTotal, runs))
            break;
    }
    configureWithApps(before);
    if (runs)
        reportTimes(state, cpuTotal, runs);
}

void BM_OneLineChange(benchmark::State& state, const Application* app) {
    const std::string before = cachedApps();
    if (!makeApplication(*app)) {
        state.SkipWithError("the application could not be written");
        return;
    }
    double wall = 0, cpu = 0;
    if (!buildApp(*app, false, wall, cpu)) {
        state.SkipWithError(("scripts/build-app failed: see " + work() + "/build-app.out").c_str());
        configureWithApps(before);
        return;
    }
    const std::string path = folderOf(*app) + "/" + app->file;
    double cpuTotal = 0;
    int runs = 0;
    for (auto _ : state) {
        if (!changeLine(*app, path)) {
            state.SkipWithError(("the line to change is not in " + path).c_str());
            break;
        }
        if (!timedBuild(state, *app, false, cpuTotal, runs))
            break;
    }
    configureWithApps(before);
    if (runs)
        reportTimes(state, cpuTotal, runs);
}

BENCHMARK_CAPTURE(BM_ColdBuild, road_lamps, &kLamps)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(3);
BENCHMARK_CAPTURE(BM_ColdBuild, road_physics, &kPhysics)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(2);
BENCHMARK_CAPTURE(BM_OneLineChange, road_lamps, &kLamps)->UseManualTime()->Unit(benchmark::kSecond)->Iterations(6);
BENCHMARK_CAPTURE(BM_OneLineChange, road_physics, &kPhysics)
    ->UseManualTime()
    ->Unit(benchmark::kSecond)
    ->Iterations(6);

}  // namespace

BENCHMARK_MAIN();
