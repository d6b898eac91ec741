// A player run under the remote debugger (tuvo-player --debugger): the
// python client of tools/debugger takes the player before its first
// frame, hears the announcement and the movie's traces, acknowledges each
// halt, and the frames go on; the player's close says so last. A debugger
// that is not there stops the launch.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/debugger/tests/DebugWireText.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

// The constructor traces hello once. The listener increments n before it traces, so the first
// ENTER_FRAME gives "frame 1" and the second "frame 2".
const char kDebuggedProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  public class Doc extends Sprite {\n"
    "    private var n:int = 0;\n"
    "    public function Doc() {\n"
    "      trace('hello');\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace('frame ' + (++n)); });\n"
    "    }\n"
    "  }\n"
    "}\n";
const char kDebuggedMovie[] = "movie width=40 height=40 rate=24 class=Doc\nframe\n";

std::string hexOfText(const std::string& s) { return testing::wireString(s); }

TEST(PlayerDebuggerRunThread, TheClientHearsTheMovieAndReleasesEveryFrame) {
    // mkdtemp writes the name it picks over the six X's, so this must be a writable array and not
    // a pointer to a literal.
    char pattern[] = "/tmp/tuvo-dbg-run-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    std::vector<std::string> messages;
    {
        testing::PythonPeer client("TUVO_DEBUG_CLIENT", {"peer", "--out", log});
        ASSERT_GT(client.port(), 0);
        testing::MovieFile movie(kDebuggedProgram, kDebuggedMovie);
        ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
        {
            // The driver lives in a block of its own: its destruction ends the debugged run while
            // the client is still there to log the last message.
            DriverOptions options;
            options.target = movie.moviePath;
            options.debuggerAddress = "127.0.0.1:" + std::to_string(client.port());
            PlayerDriver driver(options);
            ASSERT_TRUE(driver.launch()) << driver.error();
            ASSERT_NE(driver.debuggerAgent(), nullptr);
            ASSERT_TRUE(driver.runUntilMovieReady());
            driver.frames(3);
            EXPECT_GE(driver.framesProcessed(), 3);
        }
        // Read only after the driver is gone, or the closing "2 " could be absent from the log.
        messages = testing::clientLogLines(log);
    }
    std::filesystem::remove_all(dir);
    // An assertion and not an expectation, since the indexing below needs these elements to exist.
    ASSERT_GE(messages.size(), 6u);
    EXPECT_EQ(messages[0].substr(0, 3), "26 ");
    // A prefix match: the five characters of app:/ take ten hex digits, and cutting there drops
    // whatever wireString puts after them, so the movie's address may go on.
    EXPECT_EQ(messages[1].rfind("12 " + hexOfText("movie") + hexOfText("app:/").substr(0, 10), 0), 0u) << messages[1];
    EXPECT_EQ(messages[2], "15 ");
    EXPECT_EQ(messages[3], "23 ");
    // From here only presence counts; the order is checked just for the first four messages and
    // the last.
    auto has = [&](const std::string& m) { return std::find(messages.begin(), messages.end(), m) != messages.end(); };
    EXPECT_TRUE(has("5 " + hexOfText("hello")));
    EXPECT_TRUE(has("5 " + hexOfText("frame 2")));
    EXPECT_TRUE(has("25 "));
    EXPECT_EQ(messages.back(), "2 ");
}

TEST(PlayerDebuggerRunThread, NoDebuggerThereStopsTheLaunch) {
    // Declared outside the block because the number must outlive the peer: once the peer is
    // destroyed, the port is one that was just in use and has no client behind it.
    int port;
    {
        testing::PythonPeer gone("TUVO_DEBUG_CLIENT", {"peer", "--out", "/dev/null"});
        port = gone.port();
    }
    testing::MovieFile movie(kDebuggedProgram, kDebuggedMovie);
    DriverOptions options;
    options.target = movie.moviePath;
    options.debuggerAddress = "127.0.0.1:" + std::to_string(port);
    PlayerDriver driver(options);
    EXPECT_FALSE(driver.launch());
    EXPECT_EQ(driver.error(), "no debugger at " + options.debuggerAddress);
}

}  // namespace
}  // namespace tuvo
