// Runs a whole program as a child process and reports its CPU time, with
// its standard output kept in a file for the caller to compare.
#pragma once

#include <string>
#include <vector>

namespace tuvo::bench {

struct ProcessRun {
    bool succeeded = false;  // exited with status 0
    double cpuSeconds = 0;   // user and system time of the child
    double wallSeconds = 0;  // from spawn to exit
    double peakRssMb = 0;    // the child's peak resident set size
};

// Starts the command with standard output to outputPath (created or
// emptied) and diagnostics discarded: the child's id, or -1.
int spawnProcess(const std::vector<std::string>& args, const std::string& outputPath);

// Runs the command with standard output to outputPath (created or emptied)
// and diagnostics discarded.
ProcessRun runProcess(const std::vector<std::string>& args, const std::string& outputPath);

// The instructions callgrind counts in one run of the command (0 when
// valgrind is missing or the run failed): the total of its summary line
// "Collected : N". With `toggle` (a function name pattern) only the calls of
// those functions count. Standard output goes to outputPath.
uint64_t callgrindInstructions(const std::string& valgrind, const std::vector<std::string>& command,
                               const std::string& toggle, const std::string& outputPath);

// The CPU seconds of this thread so far (for work timed in process).
double threadCpuSeconds();

}  // namespace tuvo::bench
