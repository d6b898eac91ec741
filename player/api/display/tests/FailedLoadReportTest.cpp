// A load that fails ("Error #2032") names what it tried to load where the
// player runs in debug mode: in the text of the event a listener gets, and
// in the report of an event nobody listens for. A plain run keeps the bare
// text, which content may compare.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Two loads of a file that is not beside the movie: one with an ioError
// listener that traces the event's text, one without.
const char kProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.net.*;\n"
    "  public class Loads extends Sprite {\n"
    "    private var heard:URLLoader = new URLLoader();\n"
    "    private var unheard:URLLoader = new URLLoader();\n"
    "    public function Loads() {\n"
    "      heard.addEventListener(IOErrorEvent.IO_ERROR, function(e:IOErrorEvent):void {\n"
    "        trace('heard ' + e.text);\n"
    "      });\n"
    "      heard.load(new URLRequest('missing-heard.json'));\n"
    "      unheard.load(new URLRequest('missing-unheard.json'));\n"
    "    }\n"
    "  }\n"
    "}\n";

Lines runTrace(DebugMode debug) {
    testing::MovieFile file(kProgram, "movie width=40 height=30 rate=12 version=13 class=Loads\nframe\n");
    std::unique_ptr<PlayerDriver> driver = testing::launchHeadlessMovie(file, debug);
    if (!driver)
        return {};
    driver->frames(8);
    return driver->takeTrace();
}

// The line of the trace that starts so, or "(none)".
std::string lineStarting(const Lines& trace, const std::string& start) {
    for (const std::string& line : trace)
        if (line.rfind(start, 0) == 0)
            return line;
    return "(none)";
}

TEST(FailedLoadReport, NamesTheURLInDebugRuns) {
    Lines trace = runTrace(DebugMode::On);
    std::string heard = lineStarting(trace, "heard ");
    std::string report = lineStarting(trace, "Error #2044: Unhandled ioError:. text=");
    EXPECT_EQ(heard.rfind("heard Error #2032: Stream Error. URL: ", 0), 0u) << heard;
    EXPECT_NE(heard.find("/missing-heard.json"), std::string::npos) << heard;
    EXPECT_NE(report.find("text=Error #2032: Stream Error. URL: "), std::string::npos) << report;
    EXPECT_NE(report.find("/missing-unheard.json"), std::string::npos) << report;
}

TEST(FailedLoadReport, KeepsTheBareTextInPlainRuns) {
    Lines trace = runTrace(DebugMode::Off);
    EXPECT_EQ(lineStarting(trace, "heard "), "heard Error #2032");
    EXPECT_EQ(lineStarting(trace, "Error #2044"), "Error #2044 text=Error #2032");
}

}  // namespace
}  // namespace tuvo
