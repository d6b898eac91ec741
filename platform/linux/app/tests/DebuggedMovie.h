// A movie compiled with source lines, played by the player driver under
// the python debugger client of tools/debugger (started with the given
// arguments): what the movie traced and every message the client logged.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/debugger/tests/DebugWireText.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo::testing {

struct DebuggedRun {
    std::vector<std::string> trace;
    std::vector<std::string> messages;
};

// The client's arguments follow "peer --out LOG".
inline DebuggedRun playUnderDebugClient(const char* program, const char* movieText,
                                        std::vector<std::string> clientArguments, int frames) {
    DebuggedRun run;
    char pattern[] = "/tmp/tuvo-dbg-run-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    clientArguments.insert(clientArguments.begin(), {"peer", "--out", log});
    {
        PythonPeer client("TUVO_DEBUG_CLIENT", std::move(clientArguments));
        EXPECT_GT(client.port(), 0);
        as3c::CompileOptions lines;
        lines.debugInfo = true;
        MovieFile movie(program, movieText, lines);
        EXPECT_TRUE(movie.compiled->record) << movie.compiled->errors;
        if (client.port() > 0 && movie.compiled->record) {
            DriverOptions options;
            options.target = movie.moviePath;
            options.debuggerAddress = "127.0.0.1:" + std::to_string(client.port());
            PlayerDriver driver(options);
            bool launched = driver.launch();
            EXPECT_TRUE(launched) << driver.error();
            if (launched && driver.runUntilMovieReady()) {
                driver.frames(frames);
                run.trace = driver.takeTrace();
            }
        }
        run.messages = clientLogLines(log);
    }
    std::filesystem::remove_all(dir);
    return run;
}

}  // namespace tuvo::testing
