// The probe the launch benchmark runs as a child: launches a headless player
// on the application directory given, runs the empty program given (its
// first script instruction is the end of the launch), then prints the
// milliseconds from the start of main to there (wall time, and the CPU time
// of the process, which a busy machine disturbs much less) and the resident
// set size while idle (and its peak so far), and closes the player.
//
//   tuvo-bench-player-launch APPLICATION_DIRECTORY PROGRAM.abc
#include <chrono>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/PlatformApplication.h"
#include "vm/exec/CompiledBlock.h"

namespace {

// A field of /proc/self/status in kB (VmRSS: resident now, VmHWM: the
// peak so far); -1 when unreadable.
long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    size_t n = std::strlen(field);
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::strtol(line.c_str() + n, nullptr, 10);
    return -1;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) * 1e-6;
}

}  // namespace

int main(int argc, char** argv) {
    auto start = std::chrono::steady_clock::now();
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s APPLICATION_DIRECTORY PROGRAM.abc\n", argv[0]);
        return 2;
    }
    std::ifstream in(argv[2], std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.empty())
        return 2;
    tuvo::aotInfoRecord record{};
    record.abcBytes = bytes.data();
    record.abcLength = bytes.size();

    tuvo::LaunchOptions options;
    options.applicationDirectory = argv[1];
    options.contentPath = "main.swf";
    options.dataDirectory = std::string(argv[1]) + "/data";
    options.applicationId = "com.example.empty";
    options.headless = true;
    tuvo::AppRuntime* host = tuvo::AppRuntime::instance();
    if (!host->launch(options) || !host->runBlock(&record))
        return 1;
    double launchMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    double cpuMs = processCpuMs();
    std::printf("launch_ms %.3f\nlaunch_cpu_ms %.3f\nidle_rss_kb %ld\npeak_rss_kb %ld\n", launchMs, cpuMs,
                statusKilobytes("VmRSS:"), statusKilobytes("VmHWM:"));
    tuvo::AppRuntime::destroyInstance();
    return 0;
}
