// The Tidewell guide as a user meets it, each run a fresh tidewell-guide
// --headless process on the virtual clock at 640 x 1136, drawn by the
// software rasterizer:
// - BM_GuideColdStartToFirstFrame: from process start to the home screen's
//   first frame drawn and written out as a PNG, then exiting (goal: 150 ms).
// - BM_GuideOverviewMenuFrames: the busiest animated menu, the system
//   overview on its first visit (its picture built at the narration's cues,
//   the narration decoded and mixed, the light's loop clip) and its wireless
//   switch (four fading tweens): the processor time of its frames, beside a
//   run that stops at the home screen, divided by the frames (goal: 4 ms a
//   frame).
// - BM_GuideOverviewMenuFirstFrame: the menu's first frame, which builds the
//   screen and paints the whole window, timed inside the player by its own
//   telemetry: the tap's handler (where the screen is built) and the frame
//   after it (its scripts and its paint), each the span the player reports
//   to a telemetry listener on loopback, the median over the iterations
//   (goal: 4 ms for the frame). Two whole processes differ by more than the
//   frame costs, so a difference of runs cannot tell this figure.
// - BM_GuideJourneyPeakRss: one run through every section (overview and
//   installation with their narrations, the system map, the OS chooser, the
//   PC note, a troubleshooting tree to its result, the how-to and about
//   pages): the peak resident set size (goal: 80 MB).
// - BM_GuideWindowFirstFrame, BM_GuideWindowAtRest: the same in the desktop
//   window under a virtual X server: the first frame it shows with the
//   start's peak memory, and the home screen's cost at rest.
// Processor time is reported beside wall time: a busy machine disturbs it
// less. Each figure is the mean over the iterations.
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/FirstFrameRuns.h"
#include "bench/ProcessRun.h"
#include "bench/WindowRuns.h"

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
    // The home screen; the menu's first visit to its end and the wireless
    // switch with its fade and narration.
    std::string home = writeScript("home.txt", {"frames 2"});
    const int32_t visitMs = 30000, wirelessMs = 11000;
    std::string menu = writeScript("menu.txt", {"frames 2", "tap-object OvBtn", "advance " + std::to_string(visitMs),
                                                "tap-object wirelessBtn", "advance " + std::to_string(wirelessMs)});
    double homeCpu = 0, menuCpu = 0, menuWall = 0, homeWall = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        ProcessRun a = runGuide(home);
        ProcessRun c = runGuide(menu);
        if (!a.succeeded || !c.succeeded) {
            state.SkipWithError("the guide did not play the overview menu");
            return;
        }
        homeCpu += a.cpuSeconds * 1e3;
        homeWall += a.wallSeconds * 1e3;
        menuCpu += c.cpuSeconds * 1e3;
        menuWall += c.wallSeconds * 1e3;
        ++runs;
    }
    double n = double(runs);
    double frames = (visitMs + wirelessMs) / kFrameMs;
    state.counters["menu_frame_cpu_ms"] = (menuCpu - homeCpu) / n / frames;
    state.counters["menu_frame_wall_ms"] = (menuWall - homeWall) / n / frames;
    state.counters["frame_goal_ms"] = 4;
}
BENCHMARK(BM_GuideOverviewMenuFrames)->Unit(benchmark::kMillisecond)->Iterations(10);

// The standard output of a shell command, or "" when it could not run.
std::string commandOutput(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        size_t got;
        while ((got = fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, got);
        pclose(p);
    }
    return out;
}

// The microseconds of a decoded ".span" record line, or -1.
double spanMicros(const std::string& line) {
    size_t at = line.find("\"span\": ");
    return at == std::string::npos ? -1 : std::strtod(line.c_str() + at + 8, nullptr);
}

// The median of the values (0 when there are none).
double median(std::vector<double> v) {
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t mid = v.size() / 2;
    return v.size() % 2 ? v[mid] : (v[mid - 1] + v[mid]) / 2;
}

// The telemetry listener of tools/telemetry as a child process: started on
// a free loopback port, it writes the one session it takes to a file.
class TelemetryListener {
public:
    TelemetryListener(const std::string& script, const std::string& out) {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            dup2(fds[1], 1);
            close(fds[0]);
            close(fds[1]);
            execlp("python3", "python3", "-S", "-u", script.c_str(), "listen", "--port", "0", "--out", out.c_str(),
                   static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[1]);
        char line[64] = {};
        size_t used = 0;
        while (used + 1 < sizeof line && read(fds[0], line + used, 1) == 1 && line[used] != '\n')
            ++used;
        close(fds[0]);
        port_ = std::atoi(line);
    }
    ~TelemetryListener() { finish(false); }

    int port() const { return port_; }

    // Waits for the listener to end after the session; kills it when the
    // player may never have connected.
    void finish(bool sessionEnded) {
        if (pid_ <= 0)
            return;
        if (!sessionEnded)
            kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

void BM_GuideOverviewMenuFirstFrame(benchmark::State& state) {
    std::string script = writeScript("menu_first.txt", {"frames 2", "tap-object OvBtn", "frames 1"});
    const std::string session = workFolder() + "/session.tlm";
    const std::string listener = TUVO_TELEMETRY_LISTENER;
    std::vector<double> tapMs, frameMs;
    for (auto _ : state) {
        std::remove(session.c_str());
        std::remove((session + ".done").c_str());
        // The listener prints its port, takes the player's one session and
        // ends when the player closes it (killed if the player never came).
        TelemetryListener listen(listener, session);
        if (listen.port() <= 0) {
            state.SkipWithError("the telemetry listener did not start");
            return;
        }
        ProcessRun run = runGuide(script, {"--telemetry", "127.0.0.1:" + std::to_string(listen.port())});
        listen.finish(run.succeeded);
        if (!run.succeeded) {
            state.SkipWithError("the guide did not play the overview menu");
            return;
        }
        // The tap's release builds the menu; the next tick is its first frame.
        double tap = -1, frame = -1;
        std::string records = commandOutput("python3 -S '" + listener + "' decode '" + session + "'");
        size_t start = 0;
        while (start < records.size()) {
            size_t end = records.find('\n', start);
            std::string rec = records.substr(start, end == std::string::npos ? std::string::npos : end - start);
            start = end == std::string::npos ? records.size() : end + 1;
            if (rec.find("\".player.mouse.up\"") != std::string::npos) {
                tap = spanMicros(rec);
                frame = -1;
            } else if (tap >= 0 && frame < 0 && rec.find("\".tlm.doplay\"") != std::string::npos) {
                frame = spanMicros(rec);
            }
        }
        if (tap < 0 || frame < 0) {
            state.SkipWithError("the session has no span of the tap or of the frame after it");
            return;
        }
        tapMs.push_back(tap / 1e3);
        frameMs.push_back(frame / 1e3);
    }
    state.counters["menu_tap_ms"] = median(tapMs);
    state.counters["menu_first_frame_ms"] = median(frameMs);
    state.counters["frame_goal_ms"] = 4;
}
BENCHMARK(BM_GuideOverviewMenuFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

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

// The guide as a user starts it, in its desktop window (at its descriptor's
// 360 x 639 on a virtual X server of the benchmark's own, the system clock):
// from process start to the first frame the window showed, written out as a
// PNG (goal: 150 ms), and to the process's end, with the peak memory of that
// start (goal: 80 MB).
void BM_GuideWindowFirstFrame(benchmark::State& state) {
    if (!tuvo::bench::useVirtualDisplay()) {
        state.SkipWithError("no virtual X server (Xvfb) could be started");
        return;
    }
    const std::string pngDir = workFolder() + "/window-frames";
    tuvo::bench::measureWindowStarts(state, [&] {
        return tuvo::bench::startWindow(
            {TUVO_GUIDE_PLAYER, "--storage", freshStorage(), "--frames", "1", "--png", pngDir},
            pngDir + "/frame-0001.png");
    });
}
BENCHMARK(BM_GuideWindowFirstFrame)->Unit(benchmark::kMillisecond)->Iterations(20);

// The guide's home screen at rest in its window (from 8 s after the start,
// the splash and the home screen's entry over, for 5 s): its processor time
// per second and per frame at the guide's 24 frames a second, with the peak
// memory of the run (goal: next to nothing at rest).
void BM_GuideWindowAtRest(benchmark::State& state) {
    if (!tuvo::bench::useVirtualDisplay()) {
        state.SkipWithError("no virtual X server (Xvfb) could be started");
        return;
    }
    double cpu = 0, span = 0, rss = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        tuvo::bench::RestSample s =
            tuvo::bench::sampleAtRest({TUVO_GUIDE_PLAYER, "--storage", freshStorage(), "--advance", "60000"}, 8000, 5000);
        if (!s.succeeded) {
            state.SkipWithError("the guide's window did not play");
            return;
        }
        cpu += s.cpuSeconds;
        span += s.spanSeconds;
        rss += s.peakRssMb;
        ++runs;
    }
    state.counters["rest_cpu_ms_per_s"] = cpu / span * 1e3;
    state.counters["rest_cpu_ms_per_frame"] = cpu / span * 1e3 / 24;
    state.counters["peak_rss_mb"] = rss / double(runs);
}
BENCHMARK(BM_GuideWindowAtRest)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
