// Watches under the remote debugger, as the python client of tools/debugger
// sets them: a watch on a variable of a shown object stops the script at
// the line after a write changed it, with the watch reason; a value the
// debugger itself assigns during a stop fires nothing; getters and unknown
// watches are refused; a removed watch stops nothing more.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/app/tests/DebuggedMovie.h"

namespace tuvo {
namespace {

// Line numbers matter: the breakpoint and the stops name them.
const char kCountingProgram[] =
    "package {\n"                                          // 1
    "  import zarvel.display.Sprite;\n"                    // 2
    "  public class Doc extends Sprite {\n"                // 3
    "    public var count:int = 0;\n"                      // 4
    "    public function Doc() {\n"                        // 5
    "      var a:int = 1;\n"                               // 6
    "      var b:int = a + 1;\n"                           // 7
    "      bump();\n"                                      // 8
    "      trace('count ' + count);\n"                     // 9
    "      bump();\n"                                      // 10
    "      trace('count ' + count);\n"                     // 11
    "    }\n"                                              // 12
    "    private function bump():void {\n"                 // 13
    "      count = count + 1;\n"                           // 14
    "      trace('bumped ' + count);\n"                    // 15
    "    }\n"                                              // 16
    "  }\n"                                                // 17
    "}\n";
const char kCountingMovie[] = "movie width=40 height=40 rate=24 class=Doc\nframe\n";

TEST(PlayerDebuggerWatchThread, AWriteToAWatchedVariableStopsWithTheWatchReason) {
    auto text = testing::wireString;
    auto starts = [](const std::string& m, const std::string& prefix) { return m.rfind(prefix, 0) == 0; };
    // Stop 1 (line 6): show the frame, step over. Stop 2 (line 7): show the
    // frame again (its this becomes nameable), watch count for writes (kind
    // 2, tag 7), try a getter and the removal of an unknown watch, set count
    // to 5 from the debugger, continue. Stop 3 (after count changed): ask
    // why, remove the watch, continue.
    std::string frame = "26:00000000";
    std::string watchCount = "49:THIS" + text("count") + "0200" + "0700";
    std::string watchWidth = "49:THIS" + text("width") + "0200" + "0800";
    std::string removeUnknown = "50:THIS" + text("nothing");
    std::string setCount = "11:THIS" + text("count") + text("number") + text("5");
    std::string removeCount = "50:THIS" + text("count");
    testing::DebuggedRun run = testing::playUnderDebugClient(
        kCountingProgram, kCountingMovie,
        {"--break", "program.as:6", "--on-break", frame + ",20:", "--on-break",
         frame + "," + watchCount + "," + watchWidth + "," + removeUnknown + "," + setCount + ",15:", "--on-break",
         "35:," + removeCount + ",15:"},
        2);
    const std::vector<std::string>& messages = run.messages;

    // The debugger's 5 fired nothing; the first bump's write did; the
    // second, after the removal, did not stop.
    for (const char* line : {"bumped 6", "count 6", "bumped 7", "count 7"})
        EXPECT_NE(std::find(run.trace.begin(), run.trace.end(), line), run.trace.end())
            << line << " in " << ::testing::PrintToString(run.trace);

    uint32_t script = 0;
    for (const std::string& m : messages)
        if (starts(m, "14 ") && m.find(testing::wireHex("program.as")) != std::string::npos)
            script = uint32_t(std::stoul(m.substr(3, 2), nullptr, 16));
    ASSERT_NE(script, 0u);
    std::vector<std::string> stops, watches, reasons;
    for (const std::string& m : messages) {
        if (starts(m, "16 "))
            stops.push_back(m.substr(3, 8));
        if (starts(m, "55 "))
            watches.push_back(m.substr(3));
        if (starts(m, "40 "))
            reasons.push_back(m.substr(3));
    }
    auto location = [&](int line) { return testing::wireU32(script | uint32_t(line) << 16); };
    ASSERT_EQ(stops.size(), 3u) << ::testing::PrintToString(messages);
    EXPECT_EQ(stops[0], location(6));
    EXPECT_EQ(stops[1], location(7));
    // The line after the write (count = count + 1).
    EXPECT_EQ(stops[2], location(15));
    ASSERT_EQ(reasons.size(), 1u);
    EXPECT_TRUE(starts(reasons[0], "0200")) << reasons[0];

    // Replies: {success, old kind, old tag, kind, tag, id, name}.
    ASSERT_EQ(watches.size(), 4u) << ::testing::PrintToString(watches);
    auto ends = [](const std::string& m, const std::string& tail) {
        return m.size() >= tail.size() && m.compare(m.size() - tail.size(), tail.size(), tail) == 0;
    };
    EXPECT_TRUE(starts(watches[0], "0100" "0000" "0000" "0200" "0700") && ends(watches[0], text("count")))
        << watches[0];
    EXPECT_TRUE(starts(watches[1], "0000") && ends(watches[1], text("width"))) << watches[1];
    EXPECT_TRUE(starts(watches[2], "0000") && ends(watches[2], text("nothing"))) << watches[2];
    // The removal names the watch's kind code 2 and its tag.
    EXPECT_TRUE(starts(watches[3], "0100" "0200" "0700" "0000" "0000") && ends(watches[3], text("count")))
        << watches[3];
    // The same object throughout.
    EXPECT_EQ(watches[0].substr(20, 16), watches[3].substr(20, 16));
}

// The command-line client's watch and unwatch: the stop says a watched
// variable changed, and after the unwatch the movie runs to its end.
TEST(PlayerDebuggerWatchThread, TheCommandLineClientWatchesAVariable) {
    char pattern[] = "/tmp/tuvo-dbg-watch-cli-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::ofstream(dir + "/commands") << "continue\nwatch count\nwatch width\ncontinue\nunwatch count\ncontinue\n";
    std::string transcript;
    testing::DebuggedRun run = testing::playUnderDebugClient(
        kCountingProgram, kCountingMovie,
        {"--port", "0", "--break", "program.as:7", "--commands", dir + "/commands", "--output", dir + "/transcript"},
        2, testing::DebugClientRole::CommandLine,
        // The client ends when the player closes the connection.
        [&] { transcript = testing::clientTranscript(dir + "/transcript"); });
    std::filesystem::remove_all(dir);
    EXPECT_NE(std::find(run.trace.begin(), run.trace.end(), "count 2"), run.trace.end())
        << ::testing::PrintToString(run.trace);
    auto at = [&](const std::string& text, size_t from) { return transcript.find(text, from); };
    size_t first = at("stopped at program.as:7 ", 0);
    ASSERT_NE(first, std::string::npos) << transcript;
    size_t watching = at("watching count\n", first);
    ASSERT_NE(watching, std::string::npos) << transcript;
    EXPECT_NE(at("cannot watch width", watching), std::string::npos) << transcript;
    size_t second = at("stopped at program.as:15 ", watching);
    ASSERT_NE(second, std::string::npos) << transcript;
    EXPECT_NE(at("  a watched variable changed\n", second), std::string::npos) << transcript;
    size_t removed = at("no longer watching count\n", second);
    EXPECT_NE(removed, std::string::npos) << transcript;
    // No stop after the removal.
    EXPECT_EQ(at("stopped at", second + 1), std::string::npos) << transcript;
}

}  // namespace
}  // namespace tuvo
