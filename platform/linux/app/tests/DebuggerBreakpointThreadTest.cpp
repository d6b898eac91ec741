// Breakpoints and steps in a movie's ActionScript 3 code under the remote
// debugger, as the python client of tools/debugger drives them: the movie's
// script is announced before its code runs, a breakpoint on a line of a
// called method stops there with the call stack, the frame shows the
// arguments and locals, a step over stops on the next line, continue lets
// the movie go on. Both with the movie's code interpreted and compiled.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/linux/app/tests/DebuggedMovie.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayList.h"
#include "player/debugger/tests/DebugWireText.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

// Line numbers matter: the breakpoint and the stops name them.
const char kSteppedProgram[] =
    "package {\n"                                          // 1
    "  import zarvel.display.Sprite;\n"                    // 2
    "  public class Doc extends Sprite {\n"                // 3
    "    public function Doc() {\n"                        // 4
    "      var total:int = add(2, 3);\n"                   // 5
    "      trace('total ' + total);\n"                     // 6
    "    }\n"                                              // 7
    "    private function add(a:int, b:int):int {\n"       // 8
    "      var sum:int = a + b;\n"                         // 9
    "      return sum;\n"                                  // 10
    "    }\n"                                              // 11
    "  }\n"                                                // 12
    "}\n";
const char kSteppedMovie[] = "movie width=40 height=40 rate=24 class=Doc\nframe\n";

std::string hexOfBytes(const std::string& s) { return testing::wireHex(s); }
std::string textField(const std::string& s) { return testing::wireString(s); }
// A number variable record's name, type, flags and text.
std::string numberRecord(const std::string& name, const std::string& value) {
    return textField(name) + "0000" + "00000000" + textField(value);
}


// Plays the stepped movie (compiled with source lines) for two frames under
// a debugger client started with the arguments, then runs whenDone while
// the client still runs; the player's trace.
std::vector<std::string> playUnderClient(std::vector<std::string> clientArguments,
                                         const std::function<void()>& whenDone) {
    return testing::playUnderDebugClient(kSteppedProgram, kSteppedMovie, std::move(clientArguments), 2,
                                         testing::DebugClientRole::CommandLine, whenDone)
        .trace;
}

TEST(PlayerDebuggerBreakpointThread, BreakStepInspectContinue) {
    char pattern[] = "/tmp/tuvo-dbg-bp-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    std::vector<std::string> messages;
    std::vector<std::string> trace = playUnderClient(
        {"peer", "--out", log, "--break", "program.as:9", "--on-break", "26:00000000,20:", "--on-break",
         "26:00000000,15:"},
        [&] {
            messages = testing::clientLogLines(log);
        });
    std::filesystem::remove_all(dir);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "total 5"), trace.end());

    // The script's number, from its announcement.
    uint32_t script = 0;
    for (const std::string& m : messages)
        if (m.rfind("14 ", 0) == 0 && m.find(hexOfBytes("program.as")) != std::string::npos)
            script = uint32_t(std::stoul(m.substr(3, 2), nullptr, 16));
    ASSERT_NE(script, 0u);
    auto location = [&](int line) { return testing::wireU32(script | uint32_t(line) << 16); };
    std::vector<std::string> stops, frames;
    bool breakpointSet = false;
    for (const std::string& m : messages) {
        if (m.rfind("16 ", 0) == 0)
            stops.push_back(m.substr(3, 8));
        if (m.rfind("31 ", 0) == 0)
            frames.push_back(m);
        if (m == "19 01000000" + location(9))
            breakpointSet = true;
    }
    EXPECT_TRUE(breakpointSet);
    ASSERT_EQ(stops.size(), 2u);
    EXPECT_EQ(stops[0], location(9));
    EXPECT_EQ(stops[1], location(10));
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_NE(frames[0].find(numberRecord("a", "2")), std::string::npos) << frames[0];
    EXPECT_NE(frames[0].find(numberRecord("b", "3")), std::string::npos) << frames[0];
    EXPECT_NE(frames[1].find(numberRecord("sum", "5")), std::string::npos) << frames[1];
    // The stack at the first stop: add, called from the constructor at line 5.
    auto stack = std::find_if(messages.begin(), messages.end(), [](const std::string& m) { return m.rfind("27 ", 0) == 0; });
    ASSERT_NE(stack, messages.end());
    EXPECT_NE(stack->find(location(5)), std::string::npos) << *stack;
}

// At a stop the debugger sets an argument (the sum then uses the new
// value), asks why the script stopped (a breakpoint: reason 0, the root
// movie, no legacy code positions) and clears every breakpoint, so the
// second one no longer stops.
TEST(PlayerDebuggerBreakpointThread, SetAVariableAskWhyAndClearEveryBreakpoint) {
    char pattern[] = "/tmp/tuvo-dbg-set-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    std::vector<std::string> messages;
    std::string setA = "11:0000000000000000" + textField("a") + textField("number") + textField("20");
    std::vector<std::string> trace = playUnderClient(
        {"peer", "--out", log, "--break", "program.as:9", "--break", "program.as:10", "--on-break",
         setA + ",35:,40:0100000000000000,40:010000000a000000,19:,15:"},
        [&] { messages = testing::clientLogLines(log); });
    std::filesystem::remove_all(dir);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "total 23"), trace.end()) << ::testing::PrintToString(trace);
    size_t stops = size_t(std::count_if(messages.begin(), messages.end(),
                                        [](const std::string& m) { return m.rfind("16 ", 0) == 0; }));
    EXPECT_EQ(stops, 1u);
    EXPECT_NE(std::find(messages.begin(), messages.end(), "40 00000000ffffffffffffffffffffffff"), messages.end());
    // The script's methods (program.as is script 1): the constructor's code
    // on lines 5 and 6, add's (the VM names it Doc/add) on 9 and 10; line 10 names add alone.
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [](const std::string& m) { return m.rfind("14 01000000", 0) == 0; }),
              messages.end());
    std::vector<std::string> functions;
    for (const std::string& m : messages)
        if (m.rfind("45 ", 0) == 0)
            functions.push_back(m.substr(3));
    auto u32 = testing::wireU32;
    std::string add = u32(9) + u32(10) + u32(9) + textField("Doc/add");
    ASSERT_EQ(functions.size(), 2u);
    EXPECT_NE(functions[0].find(u32(5) + u32(6) + u32(5)), std::string::npos) << functions[0];
    EXPECT_NE(functions[0].find(add), std::string::npos) << functions[0];
    EXPECT_EQ(functions[1], u32(1) + u32(1) + add);
}

// At a stop the debugger calls a method of the stopped frame's this (a
// private one) with typed arguments and gets its result; a name that is no function, and a
// type operator whose right side is no class, come back as the error's
// text marked 0x40000; the evaluation flag is stored and echoed.
TEST(PlayerDebuggerBreakpointThread, CallAFunctionAndEvaluateOperatorsAtAStop) {
    char pattern[] = "/tmp/tuvo-dbg-call-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    std::vector<std::string> messages;
    auto u32 = testing::wireU32;
    std::string call = "48:" + u32(0) + u32(0) + textField("undefined") + textField("") + textField("add") + u32(2) +
                       textField("number") + textField("7") + textField("number") + textField("8");
    std::string missing = "48:" + u32(0) + u32(0) + textField("undefined") + textField("") + textField("nothing") +
                          u32(0);
    std::string is = "52:" + u32(5) + "00" + textField("number") + textField("1") + textField("number") + textField("3");
    std::string as = "52:" + u32(6) + "03" + textField("string") + textField("x") + textField("null") + textField("");
    std::vector<std::string> trace = playUnderClient(
        {"peer", "--out", log, "--break", "program.as:9", "--on-break",
         call + "," + missing + "," + is + "," + as + ",51:01,15:"},
        [&] { messages = testing::clientLogLines(log); });
    std::filesystem::remove_all(dir);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "total 5"), trace.end());
    std::vector<std::string> calls, operators;
    for (const std::string& m : messages) {
        if (m.rfind("54 ", 0) == 0)
            calls.push_back(m);
        if (m.rfind("57 ", 0) == 0)
            operators.push_back(m);
    }
    ASSERT_EQ(calls.size(), 2u);
    // add(7, 8) on the Doc that is stopped: the record's parent is its id.
    EXPECT_NE(calls[0].find(numberRecord("add", "15")), std::string::npos) << calls[0];
    EXPECT_EQ(calls[0].substr(3, 16).find_first_not_of('0'), 0u) << calls[0];
    // Doc has no "nothing": a string record with the error's text (the
    // sealed class's ReferenceError 1069).
    std::string errorText = textField("nothing") + "0200" + "00000400";
    EXPECT_NE(calls[1].find(errorText), std::string::npos) << calls[1];
    EXPECT_NE(calls[1].find(testing::wireHex("1069")), std::string::npos) << calls[1];
    ASSERT_EQ(operators.size(), 2u);
    // "is" against a number: TypeError 1041; "as" against null: a null
    // right side is an error too (1009).
    EXPECT_EQ(operators[0].rfind("57 " + u32(5) + "0000000000000000" + "00" + "0200" + "00000400", 0), 0u) << operators[0];
    EXPECT_NE(operators[0].find(testing::wireHex("1041")), std::string::npos) << operators[0];
    EXPECT_EQ(operators[1].rfind("57 " + u32(6) + "0000000000000000" + "00" + "0200" + "00000400", 0), 0u) << operators[1];
    EXPECT_NE(std::find(messages.begin(), messages.end(), "56 01"), messages.end());
}

// The focus object: at a second stop the debugger picks the stopped
// document by the id the first stop's frame showed; each of its display
// properties is reported once, then only what changed: setting its _x to
// 15 through the focus moves it, and what that changed is reported again.
TEST(PlayerDebuggerBreakpointThread, TheFocusObjectReportsItsPropertiesAndTakesANewX) {
    char pattern[] = "/tmp/tuvo-dbg-focus-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    std::vector<std::string> messages;
    std::string setX = std::string("12:") + "0000000000000000" + "0000" + textField("number") + textField("15");
    std::vector<std::string> trace = playUnderClient(
        {"peer", "--out", log, "--break", "program.as:9", "--break", "program.as:10", "--on-break",
         "26:00000000,15:", "--on-break", "14:THIS," + setX + ",15:"},
        [&] { messages = testing::clientLogLines(log); });
    std::filesystem::remove_all(dir);
    EXPECT_NE(std::find(trace.begin(), trace.end(), "total 5"), trace.end());
    std::vector<std::string> reports;
    for (const std::string& m : messages)
        if (m.rfind("1 ", 0) == 0)
            reports.push_back(m.substr(2));
    ASSERT_FALSE(reports.empty());
    std::string id = reports[0].substr(0, 16);
    EXPECT_NE(id, std::string(16, '0'));
    std::vector<std::string> indices;
    std::vector<std::string> xs;
    for (const std::string& r : reports) {
        EXPECT_EQ(r.substr(0, 16), id) << r;
        indices.push_back(r.substr(16, 4));
        if (r.substr(16, 4) == "0000")
            xs.push_back(r.substr(20));
    }
    // Every property the document has (22, the frame ones included: it is
    // the root of a movie), then what the move changed: _x, and _xmouse
    // (the pointer, at the stage's origin, is now left of it).
    ASSERT_EQ(reports.size(), 24u) << ::testing::PrintToString(reports);
    EXPECT_EQ(std::set<std::string>(indices.begin(), indices.begin() + 22).size(), 22u);
    EXPECT_EQ(xs, (std::vector<std::string>{textField("0"), textField("15")}));
    EXPECT_EQ(reports[22], id + "0000" + textField("15"));
    EXPECT_EQ(reports[23], id + "1400" + textField("-15"));
    EXPECT_NE(std::find(reports.begin(), reports.end(), id + "0d00" + textField("root1")), reports.end())
        << ::testing::PrintToString(reports);
}

// The command-line client as a developer types it: a breakpoint from its
// command line, continue from the hold before the movie's code, the locals
// at the stop, a step over, a print, a call of the stopped object's
// method, continue.
TEST(PlayerDebuggerBreakpointThread, TheCommandLineClientBreaksStepsAndPrints) {
    char pattern[] = "/tmp/tuvo-dbg-cli-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::ofstream(dir + "/commands") << "continue\nlocals\nnext\nprint sum\ncall add 10 20\nlocals\ncontinue\n";
    std::string transcript;
    std::vector<std::string> trace = playUnderClient(
        {"--port", "0", "--break", "program.as:9", "--commands", dir + "/commands", "--output", dir + "/transcript"},
        // The client ends when the player closes the connection.
        [&] { transcript = testing::clientTranscript(dir + "/transcript"); });
    EXPECT_NE(std::find(trace.begin(), trace.end(), "total 5"), trace.end());
    std::filesystem::remove_all(dir);
    auto at = [&](const std::string& text, size_t from) { return transcript.find(text, from); };
    size_t first = at("program.as:9 in ", 0);
    ASSERT_NE(first, std::string::npos) << transcript;
    size_t a = at("  a = 2\n", first);
    EXPECT_NE(a, std::string::npos) << transcript;
    EXPECT_NE(at("  b = 3\n", first), std::string::npos) << transcript;
    size_t second = at("program.as:10 in ", first);
    ASSERT_NE(second, std::string::npos) << transcript;
    EXPECT_NE(at("  sum = 5\n", second), std::string::npos) << transcript;
    EXPECT_NE(at("  add() = 30\n", second), std::string::npos) << transcript;
}

// A fault under break_on_fault: the error goes to the debugger, the script
// stops where it threw, with the stack; continue lets the error take its
// course.
const char kFaultingProgram[] =
    "package {\n"                                                              // 1
    "  import zarvel.display.Sprite;\n"                                        // 2
    "  public class Doc extends Sprite {\n"                                    // 3
    "    public function Doc() {\n"                                            // 4
    "      touch(null);\n"                                                     // 5
    "    }\n"                                                                  // 6
    "    private function touch(o:Object):void {\n"                            // 7
    "      o.x = 1;\n"                                                         // 8
    "    }\n"                                                                  // 9
    "  }\n"                                                                    // 10
    "}\n";

TEST(PlayerDebuggerBreakpointThread, AFaultStopsWhereItWasThrownUnderBreakOnFault) {
    char pattern[] = "/tmp/tuvo-dbg-fault-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    std::vector<std::string> messages;
    {
        testing::PythonPeer client("TUVO_DEBUG_CLIENT",
                                   {"peer", "--out", log, "--send", "28:" + textField("break_on_fault") + textField("on"),
                                    "--on-break", "35:,15:"});
        ASSERT_GT(client.port(), 0);
        as3c::CompileOptions lines;
        lines.debugInfo = true;
        testing::MovieFile movie(kFaultingProgram, kSteppedMovie, lines);
        ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
        {
            DriverOptions options;
            options.target = movie.moviePath;
            options.debuggerAddress = "127.0.0.1:" + std::to_string(client.port());
            PlayerDriver driver(options);
            ASSERT_TRUE(driver.launch()) << driver.error();
            driver.runUntilMovieReady();
            driver.frames(1);
        }
        messages = testing::clientLogLines(log);
    }
    std::filesystem::remove_all(dir);
    auto first = [&](const char* prefix) {
        return std::find_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    };
    auto fault = first("36 ");
    ASSERT_NE(fault, messages.end());
    EXPECT_NE(fault->find(hexOfBytes("TypeError")), std::string::npos) << *fault;
    auto stop = first("16 ");
    ASSERT_NE(stop, messages.end());
    EXPECT_GT(stop, fault);
    // Stopped at line 8, in touch, called from line 5.
    EXPECT_EQ(stop->substr(7, 4), "0800") << *stop;
    auto stack = first("27 ");
    ASSERT_NE(stack, messages.end());
    EXPECT_NE(stack->find(hexOfBytes("touch")), std::string::npos) << *stack;
    EXPECT_NE(first("17 "), messages.end());
    // Why: a fault (reason 3) in the root movie.
    auto reason = first("40 ");
    ASSERT_NE(reason, messages.end());
    EXPECT_EQ(reason->substr(0, 11), "40 03000000") << *reason;
}

// The player commands of the debugger: frame steps of the main timeline
// (each runs the new frame's script), the quality by name, a zoom in, the
// loop switched off and play, then the movie information, its bytes and
// the (absent) debug-information file.
const char kFramedProgram[] =
    "package {\n"
    "  import zarvel.display.MovieClip;\n"
    "  public class Doc extends MovieClip {\n"
    "    public function Doc() {\n"
    "      stop();\n"
    "      var say:Function = function():void { trace('frame ' + currentFrame); };\n"
    "      addFrameScript(0, say, 1, say, 2, say);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(PlayerDebuggerBreakpointThread, PlayerCommandsAndMovieInformation) {
    char pattern[] = "/tmp/tuvo-dbg-cmd-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::string log = dir + "/messages.log";
    std::vector<std::string> messages, trace;
    testing::PythonPeer client("TUVO_DEBUG_CLIENT",
                               {"peer", "--out", log, "--send", "38:ffff", "--send", "32:0000", "--send", "33:0000",
                                "--on-trace", "frame 1=8:", "--on-trace", "frame 2=8:", "--on-trace",
                                "frame 3=9:,4:" + textField("low") + ",0:,6:,5:"});
    ASSERT_GT(client.port(), 0);
    testing::MovieFile movie(kFramedProgram, "movie width=40 height=40 rate=24 class=Doc\nframe\nframe\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    uint32_t quality = 99;
    int32_t zoomWidth = 0;
    {
        DriverOptions options;
        options.target = movie.moviePath;
        options.debuggerAddress = "127.0.0.1:" + std::to_string(client.port());
        PlayerDriver driver(options);
        ASSERT_TRUE(driver.launch()) << driver.error();
        ASSERT_TRUE(driver.runUntilMovieReady());
        driver.frames(10);
        trace = driver.takeTrace();
        quality = driver.player()->frameSettings().stageQuality();
        zoomWidth = driver.player()->displayList()->zoomRect.xmax - driver.player()->displayList()->zoomRect.xmin;
    }
    messages = testing::clientLogLines(log);
    std::filesystem::remove_all(dir);
    // Forward twice, back once; then playing without the loop ends on the
    // last frame.
    EXPECT_EQ(trace, (std::vector<std::string>{"frame 1", "frame 2", "frame 3", "frame 2", "frame 3"}));
    EXPECT_EQ(quality, 0u);
    EXPECT_EQ(zoomWidth, 400);  // half of the 40 pixels' 800 twips
    auto first = [&](const char* prefix) {
        return std::find_if(messages.begin(), messages.end(), [&](const std::string& m) { return m.rfind(prefix, 0) == 0; });
    };
    auto info = first("42 ");
    auto bytes = first("34 ");
    ASSERT_NE(info, messages.end());
    ASSERT_NE(bytes, messages.end());
    // One movie, index 0, its id, no debug file, ActionScript 3, then its size.
    ASSERT_GE(info->size(), 3u + 4 + 8 + 16 + 8 + 8);
    EXPECT_EQ(info->substr(3, 12), "010000000000") << *info;
    EXPECT_EQ(info->substr(31, 8), "01010000") << *info;
    std::string size = info->substr(39, 8);
    uint32_t swfSize = uint32_t(std::stoul(size.substr(6, 2) + size.substr(4, 2) + size.substr(2, 2) + size.substr(0, 2),
                                           nullptr, 16));
    EXPECT_EQ((bytes->size() - 3) / 2, swfSize);
    EXPECT_GT(swfSize, 0u);
    // The movie is the application's own: its URL is in the app: scheme.
    std::string name = std::filesystem::path(movie.moviePath).filename().string();
    EXPECT_NE(info->find(textField("app:/" + name)), std::string::npos) << *info;
    EXPECT_NE(std::find(messages.begin(), messages.end(), "35 "), messages.end());
}

}  // namespace
}  // namespace tuvo

