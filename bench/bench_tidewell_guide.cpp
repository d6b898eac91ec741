// The Tidewell guide as a user meets it, each run a fresh tidewell-guide
// --headless process on the virtual clock at 640 x 1136, drawn by the
// software rasterizer:
// - BM_GuideColdStartToFirstFrame: from process start to the home screen's
//   first frame drawn and written out as a PNG, then exiting (goal: 150 ms).
// - BM_GuideOverviewMenuFrames: the busiest animated menu, the system
//   overview on its first visit (its picture built at the narration's cues,
//   the narration decoded and mixed, the light's loop clip) and its wireless
//   switch (four fading tweens): the processor time of its frames, beside a
//   run that stops at the home screen, divided by the frames. The first
//   frame of the menu, which paints the whole window, is reported apart:
//   the median of the iterations' differences of two runs (goal: 4 ms a
//   frame).
// - BM_GuideJourneyPeakRss: one run through every section (overview and
//   installation with their narrations, the system map, the OS chooser, the
//   PC note, a troubleshooting tree to its result, the how-to and about
//   pages): the peak resident set size (goal: 80 MB).
// Processor time is reported beside wall time: a busy machine disturbs it
// less. Each figure is the mean over the iterations.
#include <benchmark/benchmark.h>

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/FirstFrameRuns.h"
#include "bench/ProcessRun.h"

namespace {

using tuvo::bench::measureFirstFrames;
using tuvo::bench::ProcessRun;
using tuvo::bench::runProcess;

// 10 August 2025, 12:00 UTC: inside a usage period, so no report is due.
const char kEpoch[] = "1754827200000";
const char kOutput[] = "/tmp/tuvo_bench_tidewell_guide.out";
constexpr double kFrameMs = 1000.0 / 24;

// The folder of the runs' scripts, frames and storage.
const std::string& workFolder() {
    static const std::string dir = [] {
        std::string path = "/tmp/tuvo_bench_tidewell_guide";
        mkdir(path.c_str(), 0700);
        return path;
    }();
    return dir;
}

// A fresh storage folder per run: every start is a first installation's.
std::string freshStorage() {
    std::string dir = workFolder() + "/storage";
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
    return dir;
}

std::string writeScript(const char* name, const std::vector<std::string>& lines) {
    std::string path = workFolder() + "/" + name;
    std::ofstream out(path);
    for (const std::string& line : lines)
        out << line << "\n";
    return path;
}

ProcessRun runGuide(const std::string& script, const std::vector<std::string>& more = {}) {
    std::vector<std::string> args = {TUVO_GUIDE_PLAYER, "--headless", "--size", "640,1136", "--time-zone", "UTC",
                                     "--epoch", kEpoch, "--storage", freshStorage(), "--script", script};
    args.insert(args.end(), more.begin(), more.end());
    return runProcess(args, kOutput);
}

// The journeys' scripts: a tap, then frames for what it shows.
std::vector<std::string> taps(const std::vector<std::string>& paths) {
    std::vector<std::string> lines;
    for (const std::string& p : paths) {
        lines.push_back("tap-object " + p);
        lines.push_back("frames 2");
    }
    return lines;
}

void BM_GuideColdStartToFirstFrame(benchmark::State& state) {
    const std::string pngDir = workFolder() + "/frames";
    std::string script = writeScript("first_frame.txt", {"frames 1"});
    measureFirstFrames(
        state, pngDir, [&] { return runGuide(script, {"--png", pngDir}); }, "the guide did not write its first frame");
}
BENCHMARK(BM_GuideColdStartToFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

void BM_GuideOverviewMenuFrames(benchmark::State& state) {
    // The home screen; the menu's first frame; the menu's first visit to
    // its end and the wireless switch with its fade and narration.
    std::string home = writeScript("home.txt", {"frames 2"});
    std::string first = writeScript("menu_first.txt", {"frames 2", "tap-object OvBtn", "frames 1"});
    const int32_t visitMs = 30000, wirelessMs = 11000;
    std::string menu = writeScript("menu.txt", {"frames 2", "tap-object OvBtn", "advance " + std::to_string(visitMs),
                                                "tap-object wirelessBtn", "advance " + std::to_string(wirelessMs)});
    double homeCpu = 0, menuCpu = 0, menuWall = 0, homeWall = 0;
    // The first frame is a few milliseconds beside a few hundred of a whole
    // process, whose start-up varies by more than that from run to run: its
    // figure is the median of each iteration's difference, which one slow
    // start cannot move.
    std::vector<double> firstFrame;
    int64_t runs = 0;
    for (auto _ : state) {
        ProcessRun a = runGuide(home);
        ProcessRun b = runGuide(first);
        ProcessRun c = runGuide(menu);
        if (!a.succeeded || !b.succeeded || !c.succeeded) {
            state.SkipWithError("the guide did not play the overview menu");
            return;
        }
        homeCpu += a.cpuSeconds * 1e3;
        homeWall += a.wallSeconds * 1e3;
        firstFrame.push_back((b.cpuSeconds - a.cpuSeconds) * 1e3);
        menuCpu += c.cpuSeconds * 1e3;
        menuWall += c.wallSeconds * 1e3;
        ++runs;
    }
    double n = double(runs);
    double frames = (visitMs + wirelessMs) / kFrameMs;
    state.counters["menu_frame_cpu_ms"] = (menuCpu - homeCpu) / n / frames;
    state.counters["menu_frame_wall_ms"] = (menuWall - homeWall) / n / frames;
    std::sort(firstFrame.begin(), firstFrame.end());
    size_t mid = firstFrame.size() / 2;
    state.counters["menu_first_frame_cpu_ms"] =
        firstFrame.size() % 2 ? firstFrame[mid] : (firstFrame[mid - 1] + firstFrame[mid]) / 2;
    state.counters["frame_goal_ms"] = 4;
}
BENCHMARK(BM_GuideOverviewMenuFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_GuideJourneyPeakRss(benchmark::State& state) {
    std::vector<std::string> lines = {"frames 2", "tap-object OvBtn", "advance 30000", "tap-object wirelessBtn",
                                      "advance 11000"};
    auto add = [&](const std::vector<std::string>& more) { lines.insert(lines.end(), more.begin(), more.end()); };
    add(taps({"antennae", "homebutton", "INSTALLbtn"}));
    add({"advance 28000"});
    add(taps({"SW", "Windows_Name", "homebutton", "INSTALLbtn", "fon", "pc_btn", "taphereBtn", "okBtn", "homebutton",
              "TrubleBtn", "troubleBtn", "noControlBtn", "wirelessBtn", "yes4", "no3", "homebutton", "howtobtn",
              "updateBtn", "taphereBtn", "taphere_4Btn", "homebutton", "AboutBtn", "OviewBtn", "homebtn"}));
    std::string script = writeScript("journey.txt", lines);
    double rssMb = 0, cpuMs = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ProcessRun run = runGuide(script);
        if (!run.succeeded) {
            state.SkipWithError("the journey through the guide failed");
            return;
        }
        rssMb += run.peakRssMb;
        cpuMs += run.cpuSeconds * 1e3;
        ++runs;
    }
    state.counters["peak_rss_mb"] = rssMb / double(runs);
    state.counters["journey_cpu_ms"] = cpuMs / double(runs);
    state.counters["peak_rss_goal_mb"] = 80;
}
BENCHMARK(BM_GuideJourneyPeakRss)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
