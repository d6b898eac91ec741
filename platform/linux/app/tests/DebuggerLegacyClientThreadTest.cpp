// The command-line client of tools/debugger against a legacy movie (whose
// code does not run): the player announces the clips, and the client lists
// them, sets a clip's member and prints it and the clip's members.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/app/tests/DebuggedMovie.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

const char kLegacyMovie[] =
    "movie width=40 height=40 rate=24 version=8\n"
    "sprite inner\n"
    "end\n"
    "place inner depth=1 name=a x=7\n"
    "frame\n";

TEST(PlayerDebuggerLegacyThread, TheCommandLineClientListsSetsAndPrintsALegacyClip) {
    char pattern[] = "/tmp/tuvo-dbg-legacy-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::ofstream(dir + "/commands") << "clips\nset /a.score 4\nprint /a.score\nprint /a\n";
    std::vector<uint8_t> swf = test::compileDescription(kLegacyMovie);
    std::string moviePath = dir + "/legacy.swf";
    std::ofstream(moviePath, std::ios::binary).write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    std::string transcript;
    {
        testing::PythonPeer client("TUVO_DEBUG_CLIENT", {"--port", "0", "--commands", dir + "/commands", "--output",
                                                         dir + "/transcript"});
        ASSERT_GT(client.port(), 0);
        DriverOptions options;
        options.target = moviePath;
        options.debuggerAddress = "127.0.0.1:" + std::to_string(client.port());
        {
            PlayerDriver driver(options);
            ASSERT_TRUE(driver.launch()) << driver.error();
            ASSERT_TRUE(driver.runUntilMovieReady());
            // The client reads a command once the answer to the one before
            // came; each frame that talked waits for its acknowledgement.
            auto answered = [&] {
                std::ifstream in(dir + "/transcript");
                std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
                return text.find("._name") != std::string::npos;
            };
            // The client answers on its own time: frames go on (bounded)
            // until its last answer is there.
            for (int i = 0; i < 2000 && !answered(); ++i) {
                driver.frames(1);
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        }
        transcript = testing::clientTranscript(dir + "/transcript");
    }
    std::filesystem::remove_all(dir);
    auto at = [&](const std::string& text) { return transcript.find(text); };
    EXPECT_NE(at("  /a\n"), std::string::npos) << transcript;
    EXPECT_NE(at("  score = 4\n"), std::string::npos) << transcript;
    EXPECT_NE(at("    .score = 4\n"), std::string::npos) << transcript;
    EXPECT_NE(at("    ._x = 7\n"), std::string::npos) << transcript;
    EXPECT_NE(at("    ._name = \"a\"\n"), std::string::npos) << transcript;
}

}  // namespace
}  // namespace tuvo
