// A movie compiled with source lines, played by the player driver under
// the python debugger client of tools/debugger (started with the given
// arguments): what the movie traced and every message the client logged.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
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

// The command-line client's transcript (its --output file) once it says
// the player closed the connection, or after about four seconds as far as
// it got.
inline std::string clientTranscript(const std::string& path) {
    std::string transcript;
    for (int i = 0; i < 2000; ++i) {
        std::ifstream in(path);
        transcript.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (transcript.find("the player closed the connection") != std::string::npos)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return transcript;
}

// The client's role: the tests' peer (its arguments follow "peer --out
// LOG") or the command-line debugger (its arguments as given; whenDone runs
// once the player has gone, while the client still runs).
enum class DebugClientRole { Peer, CommandLine };

inline DebuggedRun playUnderDebugClient(const char* program, const char* movieText,
                                        std::vector<std::string> clientArguments, int frames,
                                        DebugClientRole role = DebugClientRole::Peer,
                                        const std::function<void()>& whenDone = {}) {
    DebuggedRun run;
    char pattern[] = "/tmp/tuvo-dbg-run-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    if (role == DebugClientRole::Peer)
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
        if (role == DebugClientRole::Peer)
            run.messages = clientLogLines(log);
        if (whenDone)
            whenDone();
    }
    std::filesystem::remove_all(dir);
    return run;
}

}  // namespace tuvo::testing
