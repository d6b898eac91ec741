// tuvo-shell: boots the builtin block, loads each block given (ABC files,
// or ActionScript sources compiled first) and runs its main script. trace
// writes to standard output; an uncaught error writes its stack trace text
// to standard error and ends the run with status 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vm/core/DebugMode.h"

namespace tuvo {

struct aotInfoRecord;

struct ShellOptions {
    std::vector<std::string> files;
    aotInfoRecord* program = nullptr; // a program carried compiled, run after the files
    uint32_t verbose = 0;          // the core's verbose switch word
    std::string verboseOnly;       // method filter of the verbose traces
    bool eagerVerify = false;      // verify everything reachable before running
    bool verifyOnly = false;       // verify, run nothing
    bool interpret = false;        // ignore code compiled ahead of time
    uint32_t timeoutSeconds = 0;   // script timeout (0: none)
    // --debug: error messages with their texts, stack traces with files
    // and lines (sources given as .as compile with source lines).
    DebugMode debug = DebugMode::Off;
    bool help = false;
};

// Parses the command line; false (with a message in error) for a bad one.
bool parseShellOptions(int argc, char** argv, ShellOptions& out, std::string& error);
const char* shellUsage();

// Runs the files in order; the process's exit status.
int runShell(const ShellOptions& options);

// The main of a program compiled ahead of time into an executable of its
// own (add_aot_program): runs the program's block with the shell's options
// (files given on the command line run before it).
int runProgram(aotInfoRecord* program, int argc, char** argv);

}  // namespace tuvo
