/*
 * Starts commands with posix_spawn and turns what wait4 reports into success, times and peak
 * memory. spawnProcess leaves the child for its caller to reap; runProcess adds the wait and the
 * measuring, and callgrindInstructions goes through runProcess with valgrind put before the
 * command. threadCpuSeconds stands apart and only reads a clock.
 */
#include "bench/ProcessRun.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char** environ;

namespace tuvo::bench {

int spawnProcess(const std::vector<std::string>& args, const std::string& outputPath) {
    std::vector<char*> argv;
    // The pointers borrow the strings of args, so args must outlive the spawn call.
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    // posix_spawn does not search PATH, so the first argument must be a path to the program.
    bool started = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    return started ? pid : -1;
}

ProcessRun runProcess(const std::vector<std::string>& args, const std::string& outputPath) {
    ProcessRun run;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = spawnProcess(args, outputPath);
    if (pid < 0)
        return run;
    int status = 0;
    struct rusage usage {};
    // wait4 reaps the child and gives the usage of that child, where RUSAGE_CHILDREN would mix in
    // earlier runs.
    wait4(pid, &status, 0, &usage);
    run.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    run.peakRssMb = double(usage.ru_maxrss) / 1024.0;  // kB on Linux
    run.succeeded = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    return run;
}

uint64_t callgrindInstructions(const std::string& valgrind, const std::vector<std::string>& command,
                               const std::string& toggle, const std::string& outputPath) {
    if (valgrind.empty())
        return 0;
    // Valgrind reports to standard error by default, which spawnProcess discards, so the summary
    // needs its own file.
    std::string log = outputPath + ".callgrind";
    std::vector<std::string> args = {valgrind, "--tool=callgrind", "--callgrind-out-file=/dev/null",
                                     "--log-file=" + log};
    if (!toggle.empty())
        args.push_back("--toggle-collect=" + toggle);
    args.insert(args.end(), command.begin(), command.end());
    ProcessRun run = runProcess(args, outputPath);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    std::remove(log.c_str());
    std::string all = text.str();
    size_t at = all.find("Collected : ");
    if (!run.succeeded || at == std::string::npos)
        return 0;
    // 12 is the length of "Collected : "; parsing stops at the first non-digit, so "Collected :
    // 4821" gives 4821.
    return std::strtoull(all.c_str() + at + 12, nullptr, 10);
}

double threadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

}  // namespace tuvo::bench
