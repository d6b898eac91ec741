// A launched application for the file tests: scripts run as its content,
// the storage directory lies in its data directory, python3 is the oracle
// that writes and reads the files the scripts read and write, and
// asynchronous work is pumped until the script says it is done.
#pragma once

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/tests/HostTestSupport.h"
#include "vm/builtins/tests/DateTestSupport.h"

namespace tuvo::testing {

class FileHost : public LaunchedHost {
protected:
    static constexpr const char* kImports =
        "import zarvel.filesystem.*;\nimport zarvel.utils.*;\nimport zarvel.events.*;\nimport zarvel.errors.*;\n";

    std::vector<std::string> runFiles(const std::string& source) { return run(std::string(kImports) + source); }
    // Runs a program, then the main thread's posted work until a line
    // "done" was traced (bounded: only a failing run meets the limit).
    std::vector<std::string> runUntilDone(const std::string& source) {
        std::vector<std::string> lines = runFiles(source);
        for (int round = 0; round < 100000; ++round) {
            for (const std::string& l : lines)
                if (l == "done")
                    return lines;
            if (!mainThreadQueue().waitForWork(std::chrono::seconds(60))) {
                ADD_FAILURE() << "the script never said done";
                return lines;
            }
            mainThreadQueue().runPending();
            for (std::string& l : trace())
                lines.push_back(std::move(l));
        }
        return lines;
    }
    std::string storageDirectory() const { return app.path + "/data/Local Store"; }

    // A python3 program's output lines (its argument after the program).
    static std::vector<std::string> python(const std::string& program, const std::string& argument = "") {
        char path[] = "/tmp/tuvo-file-oracle-XXXXXX.py";
        int fd = mkstemps(path, 3);
        if (fd < 0)
            return {"no temporary file"};
        FILE* f = fdopen(fd, "w");
        std::fputs(program.c_str(), f);
        std::fclose(f);
        std::vector<std::string> lines =
            commandLines("python3 -S -E '" + std::string(path) + "' '" + argument + "' 2>&1");
        std::remove(path);
        return lines;
    }
};

}  // namespace tuvo::testing
