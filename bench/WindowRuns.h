// Runs of the player's desktop window for the benchmarks: a virtual X
// server of the benchmark's own (Xvfb, started once and ended at exit; the
// server picks its display number, so benchmarks side by side never share
// one) that every window run's process opens its window on, and a window
// run sampled while it plays (its processor time over a span of wall time,
// read from /proc, while the window sits at rest).
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/ProcessRun.h"

namespace tuvo::bench {

// Starts the server on first use and points DISPLAY at it (children
// inherit it); false when Xvfb cannot start.
inline bool useVirtualDisplay() {
    static int state = 0;  // 0 not tried, 1 up, -1 failed
    static pid_t server = -1;
    if (state)
        return state > 0;
    state = -1;
    int fds[2];
    if (pipe(fds) != 0)
        return false;
    server = fork();
    if (server == 0) {
        // The server writes its display number to descriptor 3.
        if (fds[0] != 3)
            close(fds[0]);
        dup2(fds[1], 3);
        if (fds[1] != 3)
            close(fds[1]);
        int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 2);
        execlp("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", "1280x1024x24", "-nolisten", "tcp",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c;
    while (read(fds[0], &c, 1) == 1 && c != '\n')
        number += c;
    close(fds[0]);
    if (server < 0 || number.empty())
        return false;
    static const pid_t stopAtExit = server;
    std::atexit([] { kill(stopAtExit, SIGTERM), waitpid(stopAtExit, nullptr, 0); });
    setenv("DISPLAY", (":" + number).c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    unsetenv("WAYLAND_DISPLAY");
    state = 1;
    return true;
}

// A process's user and system time so far (seconds), from /proc; -1 once
// it is gone.
inline double processCpuSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    double ticks = 0;
    // After the name: state is field 3; utime and stime are 14 and 15.
    for (int i = 3; i <= 15 && fields >> field; ++i)
        if (i >= 14)
            ticks += std::strtod(field.c_str(), nullptr);
    return ticks / double(sysconf(_SC_CLK_TCK));
}

struct RestSample {
    bool succeeded = false;
    double cpuSeconds = 0;   // the process's processor time over the span
    double spanSeconds = 0;  // the wall time of the span
    double peakRssMb = 0;    // the whole run's peak resident set
};

// Starts the command (standard output and errors discarded), waits
// settleMs, then measures its processor time over spanMs of wall time, and
// ends it (SIGTERM, a quit for the player).
inline RestSample sampleAtRest(const std::vector<std::string>& args, int settleMs, int spanMs) {
    RestSample sample;
    pid_t pid = spawnProcess(args, "/dev/null");
    if (pid < 0)
        return sample;
    std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));
    double before = processCpuSeconds(pid);
    auto from = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(spanMs));
    double after = processCpuSeconds(pid);
    sample.spanSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - from).count();
    kill(pid, SIGTERM);
    int status = 0;
    struct rusage usage {};
    wait4(pid, &status, 0, &usage);
    sample.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    sample.cpuSeconds = after - before;
    sample.succeeded = before >= 0 && after >= 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return sample;
}

struct WindowStart {
    bool succeeded = false;
    double shownSeconds = 0;  // from the start to the first frame's file
    double exitSeconds = 0;   // from the start to the process's end
    double cpuSeconds = 0;    // the whole run's processor time
    double peakRssMb = 0;
};

// Whether a PNG file is whole (its last chunk, IEND, written).
inline bool pngComplete(const std::string& path) {
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in || in.tellg() < 12)
        return false;
    in.seekg(-8, std::ios::end);
    char tail[4] = {};
    in.read(tail, 4);
    return std::string(tail, 4) == "IEND";
}

// Starts a window run that writes its first shown frame to framePath and
// quits (--frames 1 --png): the time until that file is whole (the window
// showed the frame and wrote it), and until the process ended (closing the
// window, the sound device and the player).
inline WindowStart startWindow(const std::vector<std::string>& args, const std::string& framePath) {
    std::remove(framePath.c_str());
    WindowStart run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawnProcess(args, "/dev/null");
    if (pid < 0)
        return run;
    int status = 0;
    struct rusage usage {};
    bool shown = false;
    while (true) {
        if (!shown && pngComplete(framePath)) {
            shown = true;
            run.shownSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        }
        if (wait4(pid, &status, WNOHANG, &usage) == pid)
            break;
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    run.exitSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!shown && pngComplete(framePath)) {
        shown = true;
        run.shownSeconds = run.exitSeconds;
    }
    run.peakRssMb = double(usage.ru_maxrss) / 1024.0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    run.succeeded = shown && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return run;
}

// The means of window starts, as the benchmark's counters.
template <typename State, typename Start>
void measureWindowStarts(State& state, const Start& start) {
    double shown = 0, exit = 0, cpu = 0, rss = 0;
    int64_t runs = 0;
    for (auto _ : state) {
        WindowStart run = start();
        if (!run.succeeded) {
            state.SkipWithError("the window did not show its first frame");
            return;
        }
        shown += run.shownSeconds * 1e3;
        exit += run.exitSeconds * 1e3;
        cpu += run.cpuSeconds * 1e3;
        rss += run.peakRssMb;
        ++runs;
    }
    state.counters["first_frame_ms"] = shown / double(runs);
    state.counters["first_frame_goal_ms"] = 150;
    state.counters["process_ms"] = exit / double(runs);
    state.counters["process_cpu_ms"] = cpu / double(runs);
    state.counters["peak_rss_mb"] = rss / double(runs);
    state.counters["peak_rss_goal_mb"] = 80;
}

}  // namespace tuvo::bench
