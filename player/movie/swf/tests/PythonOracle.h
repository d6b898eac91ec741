// Runs a python3 program as an independent oracle: the program reads the
// bytes given on standard input and writes its answer to standard output.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace tuvo::test {

// The program's standard output, or an empty vector with `ok` false when it
// fails. Programs that import numpy name the system's interpreter
// (kSystemPython), where python3-numpy installs it.
constexpr const char* kSystemPython = "/usr/bin/python3";
inline std::vector<uint8_t> runPython(const std::string& program, const std::vector<uint8_t>& input,
                                      bool* ok = nullptr, const char* interpreter = "python3") {
    char inPath[] = "/tmp/tuvo_oracle_inXXXXXX";
    char pyPath[] = "/tmp/tuvo_oracle_pyXXXXXX";
    int inFd = mkstemp(inPath);
    int pyFd = mkstemp(pyPath);
    std::vector<uint8_t> out;
    bool good = inFd >= 0 && pyFd >= 0;
    if (good) {
        good = write(inFd, input.data(), input.size()) == static_cast<ssize_t>(input.size()) &&
               write(pyFd, program.data(), program.size()) == static_cast<ssize_t>(program.size());
        close(inFd);
        close(pyFd);
    }
    if (good) {
        std::string command = std::string(interpreter) + " " + pyPath + " < " + inPath;
        FILE* pipe = popen(command.c_str(), "r");
        good = pipe != nullptr;
        if (pipe) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                out.insert(out.end(), buffer, buffer + n);
            good = pclose(pipe) == 0;
        }
    }
    unlink(inPath);
    unlink(pyPath);
    if (ok)
        *ok = good;
    if (!good)
        out.clear();
    return out;
}

// A shell command's exit status with the bytes given on its standard input
// and its output collected.
inline int runCommand(const std::string& command, const std::vector<uint8_t>& input, std::vector<uint8_t>& output) {
    char inPath[] = "/tmp/tuvo_oracle_cmdXXXXXX";
    int inFd = mkstemp(inPath);
    if (inFd < 0)
        return -1;
    bool wrote = write(inFd, input.data(), input.size()) == static_cast<ssize_t>(input.size());
    close(inFd);
    int status = -1;
    if (wrote) {
        FILE* pipe = popen(("(" + command + ") < " + inPath).c_str(), "r");
        if (pipe) {
            uint8_t buffer[65536];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0)
                output.insert(output.end(), buffer, buffer + n);
            status = pclose(pipe);
        }
    }
    unlink(inPath);
    return status;
}

}  // namespace tuvo::test
