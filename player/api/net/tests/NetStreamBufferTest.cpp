// What a stream does with the data it has buffered: a stream fed faster
// than it plays catches up to within bufferTimeMax of the newest data
// (its clock gains on the player's), while a file plays at its own pace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/media/tests/MediaTestSupport.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::lineStarting;

// Two streams on the local connection given the whole of a file at once
// by appendBytes (buffer time 0.1 s): `plain` keeps any length buffered,
// `limited` at most 0.2 s beyond it; `started` is the frame they filled
// in. `before` runs before the file is loaded.
std::string twoAppendedStreams(const std::string& path, const std::string& before) {
    return "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      var plain:NetStream = new NetStream(nc); plain.client = {};\n"
           "      var limited:NetStream = new NetStream(nc); limited.client = {};\n"
           "      streams = [plain, limited];\n"
           "      limited.bufferTimeMax = 0.2;\n" +
           before +
           "      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
           "      l.addEventListener('complete', function(e:Event):void {\n"
           "        for each (var ns:NetStream in streams) {\n"
           "          ns.bufferTime = 0.1; ns.play(null); ns.appendBytesAction('resetBegin'); ns.appendBytes(l.data);\n"
           "          ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "            if (e.info.code == 'NetStream.Buffer.Full' && started < 0) started = frame;\n"
           "          });\n"
           "        }\n"
           "        trace('appended', limited.bufferTimeMax);\n"
           "      });\n"
           "      l.load(new URLRequest('" + testing::fileUrl(path) + "'));\n";
}

// Two streams are given the whole of the same file at once: one keeps
// any length buffered, the other at most 200 ms beyond its 100 ms buffer
// time. The fixture's frames span 1.9 s (ffmpeg's rate=10, 2 s): with
// 1.9 s - t buffered at time t, the one with the limit runs over it by
// more than twice its margin (100 ms) until t = 1.5 s, and its clock
// gains a millisecond every 16 ms of the player's meanwhile.
TEST(NetStreamBuffer, AppendedDataCatchesUpToBufferTimeMax) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        twoAppendedStreams(path, "      trace('unplayed', limited.bufferTimeMax);\n"
                                 "      var file:NetStream = new NetStream(nc); file.client = {};\n"
                                 "      file.play('" + testing::fileUrl(path) + "'); file.bufferTimeMax = 0.5;\n"
                                 "      trace('file', file.bufferTimeMax); file.close();\n"),
        "if (started >= 0 && frame == started + 10)\n"
        "  trace('after', Math.round(streams[0].time * 1000), Math.round(streams[1].time * 1000));\n",
        4000, nullptr,
        "    public var streams:Array;\n"
        "    public var started:int = -1;\n");
    EXPECT_EQ(lineStarting(trace, "unplayed "), "unplayed 0.2");
    // A file plays at its own pace: the limit is not kept.
    EXPECT_EQ(lineStarting(trace, "file "), "file 0");
    EXPECT_EQ(lineStarting(trace, "appended "), "appended 0.2");
    std::string after = lineStarting(trace, "after ");
    ASSERT_FALSE(after.empty()) << ::testing::PrintToString(trace);
    double plain = std::atof(after.c_str() + 6);
    double limited = std::atof(after.c_str() + after.rfind(' ') + 1);
    // About a second played (ten 100 ms ticks): the plain stream at the
    // player's pace, the limited one 1/16 ahead.
    ASSERT_GT(plain, 800) << after;
    ASSERT_LT(plain, 1300) << after;
    EXPECT_NEAR(limited - plain, plain / 16, 3) << after;
}

// The same with sound: the limited stream's clock is the sound the mixer
// played, so it gains by leaving sound unheard (1 ms every 16 ms of the
// player's while it runs over twice its margin, here until 4.5 s of its 5),
// taken from sound not yet handed to the mixer (which runs a second ahead):
// after 3 s it is ahead by what it owed a second before, give or take a
// block, and never by more than it owes now.
TEST(NetStreamBuffer, AppendedSoundCatchesUpBySkippingSound) {
    std::string path = testing::netStreamFixture("pcm_only_5s.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        twoAppendedStreams(path, ""),
        "if (started >= 0 && frame == started + 30)\n"
        "  trace('after', Math.round(streams[0].time * 1000), Math.round(streams[1].time * 1000));\n",
        5000, nullptr,
        "    public var streams:Array;\n"
        "    public var started:int = -1;\n");
    std::string after = lineStarting(trace, "after ");
    ASSERT_FALSE(after.empty()) << ::testing::PrintToString(trace);
    double plain = std::atof(after.c_str() + 6);
    double limited = std::atof(after.c_str() + after.rfind(' ') + 1);
    ASSERT_GT(plain, 2700) << after;
    ASSERT_LT(plain, 3300) << after;
    const double blockMs = 1024 * 1000.0 / 44100.0;
    EXPECT_GE(limited - plain, (plain - 1000) / 16 - blockMs) << after;
    EXPECT_LE(limited - plain, plain / 16 + 2) << after;
}

// A stream that runs empty while playing fills again to at least 5 s
// before it plays on, and to 10 s every later time; the script reads the
// raised bufferTime. Appended bytes come one tag (100 ms of pictures) a
// frame from the first time the buffer runs empty: fed to 7 s, then,
// after it ran empty again, to the end of the 20 s file (cut where
// ffprobe puts its packets), where it runs empty a third time.
TEST(NetStreamBuffer, ARunDryBufferFillsToFiveSecondsThenTen) {
    std::string path = testing::netStreamFixture("spark_only_20s.flv");
    ASSERT_FALSE(path.empty());
    std::vector<test::ProbedPacket> packets = test::probePackets(path);
    ASSERT_EQ(packets.size(), 200u);
    std::string positions, stops;
    size_t oneSecond = 0, sevenSeconds = 0;
    for (size_t i = 0; i < packets.size(); ++i) {
        positions += (i ? "," : "") + std::to_string(packets[i].pos);
        if (packets[i].dts < 1000)
            oneSecond = i + 1;
        if (packets[i].dts < 7000)
            sevenSeconds = i + 1;
    }
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      var ns:NetStream = new NetStream(nc); stream = ns; ns.client = {};\n"
        "      tags = [" + positions + "];\n"
        "      stops = [0, " + std::to_string(sevenSeconds) + ", tags.length];\n"
        "      fed = " + std::to_string(oneSecond) + ";\n"
        "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        var code:String = e.info.code;\n"
        "        if (code == 'NetStream.Buffer.Empty') empties++;\n"
        "        if (code == 'NetStream.Buffer.Full' || code == 'NetStream.Buffer.Empty')\n"
        "          trace(code, Math.round(ns.bufferTime * 1000), Math.round(ns.bufferLength * 1000), fed);\n"
        "      });\n"
        "      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
        "      l.addEventListener('complete', function(e:Event):void {\n"
        "        bytes = l.data; ns.bufferTime = 0.1; ns.play(null); ns.appendBytesAction('resetBegin');\n"
        "        ns.appendBytes(slice(0, tags[fed]));\n"
        "      });\n"
        "      l.load(new URLRequest('" + testing::fileUrl(path) + "'));\n",
        "if (bytes && empties < stops.length && fed < stops[empties]) {\n"
        "  var end:uint = fed + 1 < tags.length ? tags[fed + 1] : bytes.length;\n"
        "  stream.appendBytes(slice(tags[fed], end)); fed++;\n"
        "}\n",
        40000, nullptr,
        std::string(testing::kStreamMember) +
            "    public var bytes:ByteArray;\n    public var tags:Array, stops:Array;\n"
            "    public var fed:int = 0, empties:int = 0;\n"
            "    public function slice(from:uint, to:uint):ByteArray {\n"
            "      var b:ByteArray = new ByteArray(); b.writeBytes(bytes, from, to - from); return b;\n"
            "    }\n");
    // (code, bufferTime, bufferLength, tags fed)
    struct Event {
        std::string code;
        int bufferTime = 0, length = 0, fed = 0;
    };
    std::vector<Event> events;
    for (const std::string& line : trace) {
        char code[64];
        Event e;
        if (std::sscanf(line.c_str(), "%63s %d %d %d", code, &e.bufferTime, &e.length, &e.fed) == 4) {
            e.code = code;
            events.push_back(e);
        }
    }
    ASSERT_EQ(events.size(), 6u) << ::testing::PrintToString(trace);
    const char* codes[] = {"NetStream.Buffer.Full", "NetStream.Buffer.Empty", "NetStream.Buffer.Full",
                           "NetStream.Buffer.Empty", "NetStream.Buffer.Full", "NetStream.Buffer.Empty"};
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_EQ(events[i].code, codes[i]) << i;
    // The first fill is the script's 100 ms; what ran dry had played all
    // it was given.
    EXPECT_EQ(events[0].bufferTime, 100);
    EXPECT_EQ(events[1].bufferTime, 5000);
    EXPECT_EQ(events[1].fed, int(oneSecond));
    // Refilled from a tag a frame: full once 5 s (then 10 s) of pictures
    // lie ahead, the one of the next frame at most beyond.
    EXPECT_EQ(events[2].bufferTime, 5000);
    EXPECT_GE(events[2].length, 4900);
    EXPECT_LE(events[2].length, 5100);
    EXPECT_EQ(events[3].bufferTime, 10000);
    EXPECT_EQ(events[3].fed, int(sevenSeconds));
    EXPECT_GE(events[4].length, 9900);
    EXPECT_LE(events[4].length, 10100);
    // The third time it stays at 10 s.
    EXPECT_EQ(events[5].bufferTime, 10000);
    EXPECT_EQ(events[5].fed, int(packets.size()));
}

// The script changes bufferTime while the stream fills (it plays appended
// bytes, one tag of 100 ms of pictures a frame): the buffer is full once
// the new time lies buffered, whether it was raised past what the old one
// needed or lowered below what is buffered already (full at once then),
// and the script reads the new time.
struct BufferTimeChange {
    int32_t fromMs, toMs;
    int32_t atTags;  // the tags fed when it changes
};

class NetStreamBufferTimeChange : public ::testing::TestWithParam<BufferTimeChange> {};

TEST_P(NetStreamBufferTimeChange, BufferFullComesAtTheNewTime) {
    const BufferTimeChange& c = GetParam();
    std::string path = testing::netStreamFixture("spark_only_20s.flv");
    ASSERT_FALSE(path.empty());
    std::vector<test::ProbedPacket> packets = test::probePackets(path);
    ASSERT_EQ(packets.size(), 200u);
    std::string positions;
    for (size_t i = 0; i < packets.size(); ++i)
        positions += (i ? "," : "") + std::to_string(packets[i].pos);
    auto seconds = [](int32_t ms) { return std::to_string(double(ms) / 1000.0); };
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      var ns:NetStream = new NetStream(nc); stream = ns; ns.client = {};\n"
        "      tags = [" + positions + "];\n"
        "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code == 'NetStream.Buffer.Full')\n"
        "          trace(e.info.code, Math.round(ns.bufferTime * 1000), Math.round(ns.bufferLength * 1000), fed);\n"
        "      });\n"
        "      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
        "      l.addEventListener('complete', function(e:Event):void {\n"
        "        bytes = l.data; ns.bufferTime = " + seconds(c.fromMs) + "; ns.play(null);\n"
        "        ns.appendBytesAction('resetBegin'); ns.appendBytes(slice(0, tags[0]));\n"
        "      });\n"
        "      l.load(new URLRequest('" + testing::fileUrl(path) + "'));\n",
        "if (bytes && fed < 60) {\n"
        "  stream.appendBytes(slice(tags[fed], tags[fed + 1])); fed++;\n"
        "  if (fed == " + std::to_string(c.atTags) + ") stream.bufferTime = " + seconds(c.toMs) + ";\n"
        "}\n",
        20000, nullptr,
        std::string(testing::kStreamMember) +
            "    public var bytes:ByteArray;\n    public var tags:Array;\n    public var fed:int = 0;\n"
            "    public function slice(from:uint, to:uint):ByteArray {\n"
            "      var b:ByteArray = new ByteArray(); b.writeBytes(bytes, from, to - from); return b;\n"
            "    }\n");
    std::string full = lineStarting(trace, "NetStream.Buffer.Full");
    ASSERT_FALSE(full.empty()) << ::testing::PrintToString(trace);
    int bufferTime = 0, length = 0, fed = 0;
    ASSERT_EQ(std::sscanf(full.c_str(), "NetStream.Buffer.Full %d %d %d", &bufferTime, &length, &fed), 3) << full;
    EXPECT_EQ(bufferTime, c.toMs);
    EXPECT_GE(fed, c.atTags);
    // Full within one tag of the new time (at the change itself when that
    // much lay buffered already).
    int32_t atChange = (c.atTags - 1) * 100;
    EXPECT_GE(length, std::min(c.toMs, atChange) - 100) << full;
    EXPECT_LE(length, std::max(c.toMs, atChange) + 100) << full;
    if (c.toMs <= atChange) {
        EXPECT_EQ(fed, c.atTags) << "the lowered time waited for more: " << full;
    }
}

INSTANTIATE_TEST_SUITE_P(Changes, NetStreamBufferTimeChange,
                         ::testing::Values(BufferTimeChange{1000, 2000, 5}, BufferTimeChange{3000, 800, 5},
                                           BufferTimeChange{3000, 400, 10}),
                         [](const ::testing::TestParamInfo<BufferTimeChange>& info) {
                             return "From" + std::to_string(info.param.fromMs) + "To" +
                                    std::to_string(info.param.toMs) + "At" + std::to_string(info.param.atTags);
                         });

}  // namespace
}  // namespace tuvo
