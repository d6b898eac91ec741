// The unhandled-error reports of a connection, a stream and a socket name
// the script functions that made the object, innermost first, when the
// player runs in debug mode; in a plain run they end after the event's
// code or text. The reports reach uncaughtError listeners first: one that
// only looks leaves the report to the trace, one that prevents the default
// keeps it out.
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

// Makes a NetConnection and a NetStream over it, then a Socket, each in a
// function of its own, called from functions that do not make anything:
// the stream plays a file that is not there (its "NetStream.Play.
// StreamNotFound" at level error comes from the player), the connection
// and the socket are handed error events by a later frame's script, from a
// function that made neither; so is a plain EventDispatcher, which keeps
// no stack. `listen` is 0 (no uncaughtError listener),
// 1 (one that traces what it heard) or 2 (one that also prevents the
// default).
std::string program(int listen) {
    return "package {\n"
           "  import zarvel.display.*;\n"
           "  import zarvel.events.*;\n"
           "  import zarvel.net.*;\n"
           "  public class Made extends Sprite {\n"
           "    private var connection:NetConnection;\n"
           "    private var stream:NetStream;\n"
           "    private var socket:Socket;\n"
           "    private var plain:EventDispatcher;\n"
           "    private var frame:int = 0;\n"
           "    public function Made() {\n"
           "      var listen:int = " + std::to_string(listen) + ";\n"
           "      if (listen > 0)\n"
           "        loaderInfo.uncaughtErrorEvents.addEventListener('uncaughtError', function(e:UncaughtErrorEvent):void {\n"
           "          var what:String = e.error is NetStatusEvent ? e.error.info.code : e.error.text;\n"
           "          trace('heard ' + e.error.type + ' ' + what);\n"
           "          if (listen == 2) e.preventDefault();\n"
           "        });\n"
           "      startStream();\n"
           "      socket = makeSocket();\n"
           "      plain = makePlain();\n"
           "      addEventListener(Event.ENTER_FRAME, later);\n"
           "    }\n"
           "    private function makeConnection():NetConnection {\n"
           "      var c:NetConnection = new NetConnection();\n"
           "      c.connect(null);\n"
           "      return c;\n"
           "    }\n"
           "    private function makeStream(c:NetConnection):NetStream { return new NetStream(c); }\n"
           "    private function startStream():void {\n"
           "      connection = makeConnection();\n"
           "      stream = makeStream(connection);\n"
           "      stream.client = {};\n"
           "      stream.play('missing-fixture.flv');\n"
           "    }\n"
           "    private function makeSocket():Socket { return new Socket(); }\n"
           "    private function makePlain():EventDispatcher { return new EventDispatcher(); }\n"
           "    private function later(e:Event):void {\n"
           "      if (++frame != 3) return;\n"
           "      connection.dispatchEvent(new NetStatusEvent('netStatus', false, false,\n"
           "          {level: 'error', code: 'NetConnection.Call.Failed'}));\n"
           "      socket.dispatchEvent(new IOErrorEvent('ioError', false, false, 'refused', 2031));\n"
           "      plain.dispatchEvent(new IOErrorEvent('ioError', false, false, 'quiet'));\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// The trace of the first frames of the program's run.
Lines runTrace(int listen, DebugMode debug) {
    testing::MovieFile file(program(listen), "movie width=40 height=30 rate=12 version=13 class=Made\nframe\n");
    std::unique_ptr<PlayerDriver> driver = testing::launchHeadlessMovie(file, debug);
    if (!driver)
        return {};
    driver->frames(6);
    return driver->takeTrace();
}

struct Case {
    const char* name;
    int listen;
    DebugMode debug;
    Lines trace;
};

const Lines kStreamReport = {
    "Error #2044: Unhandled NetStatusEvent:. level=error, code=NetStream.Play.StreamNotFound",
    "\tat Made/makeStream()", "\tat Made/startStream()", "\tat Made()"};
// The connection and the socket were made by other functions than the one
// that hands them their events.
const Lines kConnectionAndSocketReports = {
    "Error #2044: Unhandled NetStatusEvent:. level=error, code=NetConnection.Call.Failed",
    "\tat Made/makeConnection()", "\tat Made/startStream()", "\tat Made()",
    "Error #2044: Unhandled ioError:. text=refused", "\tat Made/makeSocket()", "\tat Made()",
    "Error #2044: Unhandled ioError:. text=quiet"};

Lines joined(std::initializer_list<Lines> parts) {
    Lines all;
    for (const Lines& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

TEST(CreationStack, UnhandledReportsEndWithTheStackThatMadeTheDispatcherInDebugRuns) {
    const Case cases[] = {
        {"debug", 0, DebugMode::On, joined({kStreamReport, kConnectionAndSocketReports})},
        // Without texts the reports are the ids and what the events carry.
        {"plain", 0, DebugMode::Off,
         {"Error #2044 level=error, code=NetStream.Play.StreamNotFound",
          "Error #2044 level=error, code=NetConnection.Call.Failed", "Error #2044 text=refused",
          "Error #2044 text=quiet"}},
        {"heard", 1, DebugMode::On,
         joined({{"heard netStatus NetStream.Play.StreamNotFound"}, kStreamReport,
                 {"heard netStatus NetConnection.Call.Failed"}, Lines(kConnectionAndSocketReports.begin(),
                                                                      kConnectionAndSocketReports.begin() + 4),
                 {"heard ioError refused"},
                 Lines(kConnectionAndSocketReports.begin() + 4, kConnectionAndSocketReports.begin() + 7),
                 {"heard ioError quiet", "Error #2044: Unhandled ioError:. text=quiet"}})},
        {"handled", 2, DebugMode::On,
         {"heard netStatus NetStream.Play.StreamNotFound", "heard netStatus NetConnection.Call.Failed",
          "heard ioError refused", "heard ioError quiet"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(runTrace(c.listen, c.debug), c.trace);
    }
}

}  // namespace
}  // namespace tuvo
