// Debug mode in the player (the shells' --debug, the descriptor's
// <debug>true</debug>): an uncaught error carries the text of its message,
// from the VM's table and from the player's (with its arguments put in),
// and is followed by its stack trace, whose lines name the source file and
// line of code compiled with source lines; a caught error's message says
// the same. Without it an error is only its number.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

// Line numbers matter: the expected traces name them.
const char kFailingProgram[] =
    "package {\n"                                                                      // 1
    "  import zarvel.display.Sprite;\n"                                                // 2
    "  import zarvel.events.Event;\n"                                                  // 3
    "  public class Doc extends Sprite {\n"                                            // 4
    "    private var frames:int = 0;\n"                                                // 5
    "    public function Doc() {\n"                                                    // 6
    "      try {\n"                                                                    // 7
    "        removeChild(new Sprite());\n"                                             // 8
    "      } catch (e:Error) {\n"                                                      // 9
    "        trace('caught ' + e.message + ' trace=' + (e.getStackTrace() != null));\n" // 10
    "      }\n"                                                                        // 11
    "      addEventListener(Event.ENTER_FRAME, entered);\n"                            // 12
    "    }\n"                                                                          // 13
    "    private function entered(e:Event):void {\n"                                   // 14
    "      if (++frames == 2)\n"                                                       // 15
    "        touch(null);\n"                                                           // 16
    "    }\n"                                                                          // 17
    "    private function touch(o:Object):void {\n"                                    // 18
    "      o.x = 1;\n"                                                                 // 19
    "    }\n"                                                                          // 20
    "  }\n"                                                                            // 21
    "}\n";

const char kFailingMovie[] = "movie width=40 height=40 rate=24 class=Doc\nframe\n";

// How the run is put in debug mode.
enum class DebugSwitch { None, Option, Descriptor };

struct DebugCase {
    const char* name;
    DebugSwitch debug;
    std::vector<std::string> trace;
};
void PrintTo(const DebugCase& c, std::ostream* out) { *out << c.name; }

// Plays the movie from an application directory whose descriptor asks for
// debug mode or not, for three frames; the trace lines.
std::vector<std::string> playFailingMovie(DebugSwitch debug) {
    as3c::CompileOptions lines;
    lines.debugInfo = true;
    testing::MovieFile movie(kFailingProgram, kFailingMovie, lines);
    if (!movie.compiled->record) {
        ADD_FAILURE() << movie.compiled->errors;
        return {};
    }
    char pattern[] = "/tmp/tuvo-debug-app-XXXXXX";
    std::string dir = mkdtemp(pattern);
    std::filesystem::create_directories(dir + "/META-INF/TUVO");
    std::filesystem::copy_file(movie.moviePath, dir + "/Doc.swf");
    std::ofstream(dir + "/META-INF/TUVO/application.xml")
        << "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
           "  <id>com.example.debug</id>\n"
        << (debug == DebugSwitch::Descriptor ? "  <debug>true</debug>\n" : "")
        << "  <initialWindow><content>Doc.swf</content></initialWindow>\n</application>\n";
    std::vector<std::string> trace;
    {
        DriverOptions options;
        options.target = dir;
        if (debug == DebugSwitch::Option)
            options.debug = DebugMode::On;
        PlayerDriver driver(options);
        if (driver.launch() && driver.runUntilMovieReady()) {
            driver.frames(3);
            trace = driver.takeTrace();
            EXPECT_EQ(driver.status(), kRunScriptError);
        } else {
            ADD_FAILURE() << driver.error();
        }
    }
    std::filesystem::remove_all(dir);
    return trace;
}

const std::vector<std::string> kDebugTrace = {
    "caught Error #2025: The supplied DisplayObject must be a child of the caller. trace=true",
    "TypeError: Error #1009: Cannot access a property or method of a null object reference.",
    "\tat Doc/touch()[program.as:19]",
    "\tat Doc/entered()[program.as:16]",
};

class PlayerDebugMode : public ::testing::TestWithParam<DebugCase> {};

TEST_P(PlayerDebugMode, ErrorsCarryTheirTextsAndStackTraces) {
    const DebugCase& c = GetParam();
    std::vector<std::string> trace = playFailingMovie(c.debug);
    EXPECT_EQ(trace, c.trace);
}

INSTANTIATE_TEST_SUITE_P(
    Switches, PlayerDebugMode,
    ::testing::Values(DebugCase{"Off", DebugSwitch::None, {"caught Error #2025 trace=true", "TypeError: Error #1009"}},
                      DebugCase{"Option", DebugSwitch::Option, kDebugTrace},
                      DebugCase{"Descriptor", DebugSwitch::Descriptor, kDebugTrace}),
    [](const ::testing::TestParamInfo<DebugCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tuvo
