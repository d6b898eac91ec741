// The debugger's named options against a movie with ActionScript 3 code,
// as the python client of tools/debugger sets and reads them over
// loopback; and the time limits that script the debugger runs at a stop
// keeps: a getter that never returns is cut off after the getter time-out
// and reads as its timeout error, and the stop itself does not count
// against the stopped script's time limit.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/linux/app/tests/DebuggedMovie.h"
#include "player/debugger/tests/DebugWireText.h"

namespace tuvo {
namespace debugger_options_test {

// Line numbers matter: the breakpoints name them.
const char kProgram[] =
    "package {\n"                                          // 1
    "  import zarvel.display.Sprite;\n"                    // 2
    "  public class Doc extends Sprite {\n"                // 3
    "    public function Doc() {\n"                        // 4
    "      var n:int = 1;\n"                               // 5
    "      n = n + 1;\n"                                   // 6
    "      trace('went on ' + n);\n"                       // 7
    "    }\n"                                              // 8
    "    public function get spin():int {\n"               // 9
    "      var i:int = 0;\n"                               // 10
    "      while (true) { i = i + 1; }\n"                  // 11
    "      return i;\n"                                    // 12
    "    }\n"                                              // 13
    "  }\n"                                                // 14
    "}\n";
const char kMovie[] = "movie width=40 height=40 rate=24 class=Doc\nframe\n";

std::string field(const std::string& s) { return testing::wireString(s); }
std::string getOption(const std::string& name) { return "27:" + field(name); }
std::string setOption(const std::string& name, const std::string& value) {
    return "28:" + field(name) + field(value);
}
std::string optionReply(const std::string& name, const std::string& value) {
    return "32 " + field(name) + field(value);
}

bool traced(const std::vector<std::string>& trace, const std::string& line) {
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

std::vector<std::string> optionReplies(const std::vector<std::string>& messages) {
    std::vector<std::string> replies;
    for (const std::string& m : messages)
        if (m.rfind("32 ", 0) == 0)
            replies.push_back(m);
    return replies;
}

// Each request, in order, and the reply 32 it gets. Sets answer with what
// the option reads afterwards: the stuck-script switch cannot be set, the
// script trace level is written as "astrace" and read as "trace", and
// names match in any letter case.
TEST(PlayerDebuggerOptionsThread, EachOptionReadsAndSetsAsTheDebuggerExpects) {
    struct Case {
        std::string request;
        std::string name;
        std::string value;
    };
    const std::vector<Case> cases = {
        {getOption("disable_script_stuck"), "disable_script_stuck", "false"},
        {setOption("disable_script_stuck", "on"), "disable_script_stuck", "false"},
        {getOption("disable_script_stuck_dialog"), "disable_script_stuck_dialog", "false"},
        {setOption("Disable_Script_Stuck_Dialog", "TRUE"), "Disable_Script_Stuck_Dialog", "true"},
        {getOption("disable_script_stuck_dialog"), "disable_script_stuck_dialog", "true"},
        {getOption("getter_timeout"), "getter_timeout", "1500"},
        {setOption("GETTER_TIMEOUT", "250"), "GETTER_TIMEOUT", "250"},
        {getOption("setter_timeout"), "setter_timeout", "5000"},
        {setOption("setter_timeout", "700"), "setter_timeout", "700"},
        {getOption("verbose"), "verbose", "false"},
        {setOption("verbose", "1"), "verbose", "true"},
        {setOption("verbose", "off"), "verbose", "false"},
        {getOption("trace"), "trace", "0"},
        {getOption("astrace"), "astrace", "undefined"},
        {setOption("astrace", "2"), "astrace", "undefined"},
        {getOption("trace"), "trace", "2"},
        {setOption("astrace", "0"), "astrace", "undefined"},
        {setOption("trace", "4"), "trace", "0"},
        // The player's host is the desktop application's: it can end it.
        {getOption("can_terminate"), "can_terminate", "true"},
        {getOption("no_such_option"), "no_such_option", "undefined"},
    };
    std::vector<std::string> arguments = {"--after-scripts"};
    for (const Case& c : cases) {
        arguments.push_back("--send");
        arguments.push_back(c.request);
    }
    testing::DebuggedRun run = testing::playUnderDebugClient(kProgram, kMovie, arguments, 2);
    EXPECT_TRUE(traced(run.trace, "went on 2")) << ::testing::PrintToString(run.trace);
    std::vector<std::string> expected;
    for (const Case& c : cases)
        expected.push_back(optionReply(c.name, c.value));
    EXPECT_EQ(optionReplies(run.messages), expected);
}

// At a stop the debugger reads the getter that never returns: with a
// getter time-out of 200 ms the read comes back as the timeout error's
// text (marked 0x40000), not after the script's own limit of a minute,
// and the script then goes on as if nothing happened.
TEST(PlayerDebuggerOptionsThread, AGetterThatNeverReturnsIsCutOffAfterTheGetterTimeout) {
    std::string readSpin = "34:THIS" + field("spin");
    auto start = std::chrono::steady_clock::now();
    testing::DebuggedRun run = testing::playUnderDebugClient(
        kProgram, kMovie,
        {"--break", "program.as:5", "--send", setOption("script_timeout", "60000"), "--send",
         setOption("getter_timeout", "200"), "--on-break", "26:00000000,20:", "--on-break",
         "26:00000000," + readSpin + ",15:"},
        2);
    // The watchdog looks once a second: the getter ends within about
    // that; the script's own limit would take sixty.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_TRUE(traced(run.trace, "went on 2")) << ::testing::PrintToString(run.trace);
    std::vector<std::string> reads;
    for (const std::string& m : run.messages)
        if (m.rfind("30 ", 0) == 0)
            reads.push_back(m);
    ASSERT_EQ(reads.size(), 1u) << ::testing::PrintToString(run.messages);
    // A string record named spin whose text is the error's.
    EXPECT_NE(reads[0].find(field("spin") + "0200" + "00000400"), std::string::npos) << reads[0];
    EXPECT_NE(reads[0].find(testing::wireHex("1502")), std::string::npos) << reads[0];
}

// The script may run one second; the debugger holds it at a breakpoint for
// two and a half. Time spent stopped is not the script's: it goes on.
TEST(PlayerDebuggerOptionsThread, AStopLongerThanTheScriptTimeLimitLetsTheScriptGoOn) {
    testing::DebuggedRun run = testing::playUnderDebugClient(
        kProgram, kMovie,
        {"--break", "program.as:6", "--send", setOption("script_timeout", "1000"), "--on-break", "sleep:2500,15:"},
        2);
    EXPECT_TRUE(traced(run.trace, "went on 2")) << ::testing::PrintToString(run.trace);
    EXPECT_NE(std::find(run.messages.begin(), run.messages.end(), optionReply("script_timeout", "1000")),
              run.messages.end());
}

}  // namespace debugger_options_test
}  // namespace tuvo
