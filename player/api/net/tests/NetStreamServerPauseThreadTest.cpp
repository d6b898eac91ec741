// How a buffering stream of a media server pauses and seeks, against a
// server of the RTMP protocol (rtmp_test_peer.py, which sends the whole
// ffmpeg-made fixture at once and logs every command with its values).
// A pause while little is buffered asks the server to keep sending
// ("pauseRaw" true with the time in whole seconds as ms) and its resume
// says "pauseRaw" false; once the paused stream holds its allowance it
// stops the server ("pause" true at its position). A pause with more
// than 600 s buffered is a plain "pause". A seek inside the buffer says
// "seekRaw"; one that leaves more than 90 s ahead stops the server's
// sending ("stopTransmit") and one that leaves less than the buffer time
// restarts it ("startTransmit"), each once.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::lineStarting;

// The script's stream: bufferTime 2 s, in-buffer seeking asked for, the
// fixture played from the peer; `each` runs every frame once the buffer
// was full (`at` counts the frames since), and at frame 60 the server's
// log is traced ("server" and its line) and then "reported".
Lines playFromPeer(const std::string& fixture, const std::string& each) {
    std::string path = testing::netStreamFixture(fixture);
    EXPECT_FALSE(path.empty());
    if (path.empty())
        return {};
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    EXPECT_GT(peer.port(), 0);
    std::string name = fixture.substr(0, fixture.rfind('.'));
    return testing::playAlongServer(
        "      var nc:NetConnection = new NetConnection();\n"
        "      var self:Object = this;\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code != 'NetConnection.Connect.Success') return;\n"
        "        var ns:NetStream = new NetStream(nc);\n"
        "        self.stream = ns; self.connection = nc;\n"
        "        ns.bufferTime = 2; ns.inBufferSeek = true;\n"
        "        ns.client = {};\n"
        "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "          if (e.info.code == 'NetStream.Buffer.Full' && started < 0) started = frame;\n"
        "        });\n"
        "        ns.play('" + name + "');\n"
        "      });\n"
        "      nc.connect('rtmp://127.0.0.1:" + std::to_string(peer.port()) + "/media');\n",
        "reported", 20000,
        "if (started >= 0) {\n"
        "  var at:int = frame - started;\n" + each +
        "  if (at == 60) {\n"
        "    connection.call('report', new Responder(function(lines:Array):void {\n"
        "      for each (var l:String in lines) trace('server', l);\n"
        "      trace('reported');\n"
        "    }));\n"
        "  }\n"
        "}\n",
        "    public var connection:NetConnection;\n"
        "    public var started:int = -1;\n");
}

// The server's log of the stream's pause, seek and transmit commands: the
// name, the transaction number, then the values after the null.
Lines streamControl(const Lines& trace) {
    Lines out;
    for (const std::string& line : trace) {
        if (line.rfind("server ", 0) != 0)
            continue;
        std::string command = line.substr(7, line.find(' ', 7) - 7);
        if (command == "pause" || command == "pauseRaw" || command == "seek" || command == "seekRaw" ||
            command == "startTransmit" || command == "stopTransmit")
        {
            // The script's times (seconds × 1000) to the ms.
            std::string rest = line.substr(7);
            size_t last = rest.rfind(' ');
            char* end = nullptr;
            double v = std::strtod(rest.c_str() + last + 1, &end);
            if (end && *end == '\0' && end != rest.c_str() + last + 1)
                rest = rest.substr(0, last + 1) + std::to_string(std::llround(v));
            out.push_back(rest);
        }
    }
    return out;
}

// The time (ms) a traced "label ms" line gives, -1 when there is none.
double tracedMs(const Lines& trace, const std::string& label) {
    std::string line = lineStarting(trace, label + " ");
    return line.empty() ? -1 : std::atof(line.c_str() + label.size() + 1);
}

std::string ms(double v) {
    std::ostringstream s;
    s << std::llround(v);
    return s.str();
}

TEST(NetStreamServerPauseThread, AShortBufferPausesSmartlyUntilItHoldsItsAllowance) {
    Lines trace = playFromPeer(
        "spark_only_20s.flv",
        "  if (at == 10) { trace('first', stream.time * 1000); stream.pause(); }\n"
        "  if (at == 14) { trace('resumed', stream.time * 1000); stream.resume(); }\n"
        // An allowance of 5 s: the 18 s or so held is beyond it at once.
        "  if (at == 20) { stream.maxPauseBufferTime = 5; trace('second', stream.time * 1000);\n"
        "    stream.pause(); }\n"
        "  if (at == 26) { trace('again', stream.time * 1000); stream.resume(); }\n");
    Lines control = streamControl(trace);
    double first = tracedMs(trace, "first"), resumed = tracedMs(trace, "resumed");
    double second = tracedMs(trace, "second"), again = tracedMs(trace, "again");
    ASSERT_GE(first, 0) << ::testing::PrintToString(trace);
    ASSERT_GE(again, 0) << ::testing::PrintToString(trace);
    auto whole = [](double t) { return ms(std::floor(t / 1000) * 1000); };
    // A paused stream's time stands still: the limit's "pause" carries the
    // time it paused at.
    EXPECT_EQ(control, (Lines{"pauseRaw 0 true " + whole(first), "pauseRaw 0 false " + whole(resumed),
                              "pauseRaw 0 true " + whole(second), "pause 0 true " + ms(second),
                              "pause 0 false " + ms(again)}))
        << ::testing::PrintToString(trace);
}

TEST(NetStreamServerPauseThread, ALongBufferPausesPlainlyAndSeeksSteerTheServersSending) {
    Lines trace = playFromPeer(
        "spark_only_700s.flv",
        "  if (at == 10) { trace('paused', stream.time * 1000); stream.pause(); }\n"
        "  if (at == 14) { trace('resumed', stream.time * 1000); stream.resume(); }\n"
        // 5 s on: some 695 s stay ahead.
        "  if (at == 20) { stream.seek(5); }\n"
        "  if (at == 22) { stream.seek(6); }\n"
        // Near the end: less than the buffer time stays ahead.
        "  if (at == 26) { stream.seek(698.5); }\n"
        "  if (at == 30) { trace('ahead', stream.bufferLength); }\n");
    Lines control = streamControl(trace);
    double paused = tracedMs(trace, "paused"), resumed = tracedMs(trace, "resumed");
    ASSERT_GE(paused, 0) << ::testing::PrintToString(trace);
    ASSERT_GE(resumed, 0) << ::testing::PrintToString(trace);
    EXPECT_EQ(control, (Lines{"pause 0 true " + ms(paused), "pause 0 false " + ms(resumed),
                              "seekRaw 0 5000", "stopTransmit 0 false 5000", "seekRaw 0 6000",
                              "seekRaw 0 698500", "startTransmit 0 false 698500"}))
        << ::testing::PrintToString(trace);
}

}  // namespace
}  // namespace tuvo
