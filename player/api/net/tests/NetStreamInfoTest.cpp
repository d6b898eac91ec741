// NetStream.info: the bytes that arrived per kind, what is buffered and
// what was played, against what ffprobe reads from the fixture; the
// metadata and the names of what plays; and a closed stream's zeros.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/net/tests/PythonPeer.h"

namespace tuvo {
namespace {

using testing::kStreamMember;
using testing::Lines;
using testing::lineStarting;

// The fixture as ffprobe sees it: per kind the packets, their bytes and
// the span of their times (ms); the file's size.
struct Probed {
    struct Kind {
        int packets = 0;
        double bytes = 0;
        double firstMs = -1, lastMs = -1;
    };
    std::map<std::string, Kind> kinds;
    double fileSize = 0;
};

Probed probe(const std::string& path) {
    Probed p;
    std::istringstream rows(test::commandOutput("ffprobe -v error -show_entries packet=codec_type,pts_time,size "
                                                "-of csv=p=0 '" + path + "'"));
    std::string row;
    while (std::getline(rows, row)) {
        std::string type = row.substr(0, row.find(','));
        std::string rest = row.substr(row.find(',') + 1);
        double t = std::atof(rest.c_str()) * 1000;
        double size = std::atof(rest.substr(rest.find(',') + 1).c_str());
        Probed::Kind& k = p.kinds[type];
        k.packets += 1;
        k.bytes += size;
        if (k.firstMs < 0)
            k.firstMs = t;
        k.lastMs = t;
    }
    p.fileSize = std::atof(test::commandOutput("ffprobe -v error -show_entries format=size -of csv=p=0 '" + path +
                                               "'").c_str());
    return p;
}

// The value of "name=" in a traced NetStreamInfo text.
double field(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos)
        return -1;
    return std::atof(line.c_str() + at + name.size() + 2);
}

std::string text(const std::string& line, const std::string& name) {
    size_t at = line.find(" " + name + "=");
    if (at == std::string::npos)
        return "?";
    size_t from = at + name.size() + 2;
    return line.substr(from, line.find(' ', from) - from);
}

// An FLV tag is an 11-byte header, its data and a 4-byte size after it;
// the file begins with a 9-byte header and a 4-byte size of no tag. The
// FLV muxer writes one data tag (onMetaData) and a packet per tag, whose
// data is the packet and one byte of format (Sorenson video, MP3 sound).
TEST(NetStreamInfo, TheCountsAreTheFixturesTagBytes) {
    std::string path = testing::netStreamFixture("spark_mp3.flv");
    ASSERT_FALSE(path.empty());
    Probed p = probe(path);
    const Probed::Kind& video = p.kinds["video"];
    const Probed::Kind& audio = p.kinds["audio"];
    ASSERT_GT(video.packets, 10);
    ASSERT_GT(audio.packets, 10);
    double videoBytes = video.bytes + video.packets, audioBytes = audio.bytes + audio.packets;
    double dataBytes = p.fileSize - 13 - 15.0 * (video.packets + audio.packets + 1) - videoBytes - audioBytes;
    ASSERT_GT(dataBytes, 0);
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      var ns:NetStream = new NetStream(nc); stream = ns;\n"
        "      ns.client = {onMetaData: function(o:Object):void {}};\n"
        "      trace('before', ns.info);\n"
        "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code == 'NetStream.Buffer.Flush' || e.info.code == 'NetStream.Play.Stop')\n"
        "          trace(e.info.code, ns.info, ' ');\n"
        "      });\n"
        "      ns.play('" + testing::fileUrl(path) + "');\n",
        "if (frame == 45) { trace('quiet', stream.info, ' '); var i:NetStreamInfo = stream.info;\n"
        "  trace('meta', i.metaData.width, i.metaData.height, i.metaData.duration); }\n"
        "if (frame == 46) { stream.close(); trace('closed', stream.info, ' '); }\n",
        5000, nullptr, kStreamMember);
    // The whole small file is read before anything plays: at its end
    // everything is buffered, and spans what ffprobe's times span.
    std::string flushed = lineStarting(trace, "NetStream.Buffer.Flush ");
    ASSERT_FALSE(flushed.empty()) << ::testing::PrintToString(trace);
    EXPECT_EQ(field(flushed, "videoByteCount"), videoBytes) << flushed;
    EXPECT_EQ(field(flushed, "audioByteCount"), audioBytes) << flushed;
    EXPECT_EQ(field(flushed, "dataByteCount"), dataBytes) << flushed;
    EXPECT_EQ(field(flushed, "byteCount"), videoBytes + audioBytes + dataBytes) << flushed;
    EXPECT_EQ(field(flushed, "videoBufferByteLength"), videoBytes) << flushed;
    EXPECT_EQ(field(flushed, "audioBufferByteLength"), audioBytes) << flushed;
    EXPECT_NEAR(field(flushed, "videoBufferLength"), (video.lastMs - video.firstMs) / 1000, 0.0015) << flushed;
    EXPECT_NEAR(field(flushed, "audioBufferLength"), (audio.lastMs - audio.firstMs) / 1000, 0.0015) << flushed;
    // It all came in one tick: a second's rate of it.
    EXPECT_EQ(field(flushed, "currentBytesPerSecond"), videoBytes + audioBytes + dataBytes) << flushed;
    EXPECT_EQ(text(flushed, "isLive"), "false");
    EXPECT_EQ(text(flushed, "resourceName"), testing::fileUrl(path));
    // Played out: nothing buffered, and what the decoders were given over
    // the span of its times.
    std::string stopped = lineStarting(trace, "NetStream.Play.Stop ");
    ASSERT_FALSE(stopped.empty()) << ::testing::PrintToString(trace);
    EXPECT_EQ(field(stopped, "videoBufferByteLength"), 0) << stopped;
    EXPECT_EQ(field(stopped, "audioBufferLength"), 0) << stopped;
    double first = std::min(video.firstMs, audio.firstMs), last = std::max(video.lastMs, audio.lastMs);
    EXPECT_NEAR(field(stopped, "playbackBytesPerSecond"), (videoBytes + audioBytes) * 1000 / (last - first), 1)
        << stopped;
    // Seconds later nothing arrives: no current rate, the counts stay.
    std::string quiet = lineStarting(trace, "quiet ");
    EXPECT_EQ(field(quiet, "currentBytesPerSecond"), 0) << quiet;
    EXPECT_EQ(field(quiet, "byteCount"), videoBytes + audioBytes + dataBytes) << quiet;
    // The metadata ffmpeg wrote, as ffprobe reads it.
    std::string size = test::commandOutput("ffprobe -v error -select_streams v -show_entries stream=width,height "
                                           "-of csv=p=0:s=x '" + path + "'");
    double duration = std::atof(test::commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" +
                                                    path + "'").c_str());
    std::string meta = lineStarting(trace, "meta ");
    std::istringstream values(meta.substr(5));
    int width = 0, height = 0;
    double metaDuration = 0;
    values >> width >> height >> metaDuration;
    EXPECT_EQ(std::to_string(width) + "x" + std::to_string(height) + "\n", size) << meta;
    EXPECT_NEAR(metaDuration, duration, 0.001) << meta;
    std::string closed = lineStarting(trace, "closed ");
    for (const char* name : {"byteCount", "maxBytesPerSecond", "audioByteCount", "videoBufferByteLength",
                             "playbackBytesPerSecond", "srtt"})
        EXPECT_EQ(field(closed, name), 0) << name << ": " << closed;
    // Before any play: zeros, and no names.
    std::string before = lineStarting(trace, "before ");
    EXPECT_EQ(text(before, "resourceName"), "null") << before;
    EXPECT_EQ(field(before, "byteCount"), 0) << before;
}

// The record is a script class of its own: what it was made with, NaN
// where nothing was given, and its text in its own order.
TEST(NetStreamInfo, TheRecordKeepsWhatItWasMadeWith) {
    Lines trace = testing::runSoundScript(
        "      var i:NetStreamInfo = new NetStreamInfo(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16,\n"
        "                                              17, 18, 19, 20);\n"
        "      trace(i.SRTT, i.audioBufferLength, i.videoLossRate, i.metaData, i.uri, i.isLive);\n"
        "      trace(i);\n",
        "", 100);
    EXPECT_EQ(trace.at(0), "18 15 20 null null true");
    EXPECT_EQ(trace.at(1),
              "currentBytesPerSecond=1 byteCount=2 maxBytesPerSecond=3 audioBytesPerSecond=4 audioByteCount=5 "
              "videoBytesPerSecond=6 videoByteCount=7 dataBytesPerSecond=8 dataByteCount=9 "
              "playbackBytesPerSecond=10 droppedFrames=11 audioBufferLength=15 videoBufferLength=16 "
              "dataBufferLength=17 audioBufferByteLength=12 videoBufferByteLength=13 dataBufferByteLength=14 "
              "srtt=18 audioLossRate=19 videoLossRate=20 metaData=null xmpData=null uri=null resourceName=null "
              "isLive=true");
}

// A media server's stream is named by what its "NetStream.Play.Start"
// details: the engine's resource name from then on (none before), which
// the info gives first (in the place of its uri).
TEST(NetStreamInfo, AServersStreamIsNamedByItsPlayStartDetails) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    testing::PythonPeer peer("TUVO_RTMP_TEST_PEER", {"media", path});
    ASSERT_GT(peer.port(), 0);
    Lines trace = testing::playAlongServer(
        testing::mediaPeerStream(peer.port(), "NetStream.Play.Start",
            "          trace('named', e.info.details, ns.info.uri);\n"
            "          nc.close(); trace('reported');\n",
            "        ns.play('clip-one');\n"
            "        trace('before', ns.info.uri);\n"),
        "reported", 8000);
    ASSERT_EQ(lineStarting(trace, "reported"), "reported") << ::testing::PrintToString(trace);
    EXPECT_EQ(lineStarting(trace, "before "), "before null");
    EXPECT_EQ(lineStarting(trace, "named "), "named clip-one clip-one");
}

// What arrives inside a pause of the server's sending (its user control
// events 31 and 32 around the file's tags) counts in the byte counts but
// in no rate; the same tags sent without the pause make a rate. Read as
// the buffer fills, within a second of their coming.
TEST(NetStreamInfo, WhatComesInAServersPauseCountsInNoRate) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::map<std::string, std::string> seen;
    for (const char* name : {"clip", "paused"}) {
        Lines trace = testing::playFromMediaPeer(
            path,
            "        ns.client = {}; ns.bufferTime = 1;\n"
            "        ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
            "          if (e.info.code != 'NetStream.Buffer.Full') return;\n"
            "          var i:NetStreamInfo = ns.info;\n"
            "          trace('full', i.byteCount > 0, Math.round(i.currentBytesPerSecond));\n"
            "          nc.close(); trace('reported');\n"
            "        });\n"
            "        ns.play('" + std::string(name) + "');\n",
            "reported", 8000);
        seen[name] = lineStarting(trace, "full ");
    }
    EXPECT_EQ(seen["paused"], "full true 0");
    ASSERT_EQ(seen["clip"].rfind("full true ", 0), 0u) << seen["clip"];
    EXPECT_GT(std::stoi(seen["clip"].substr(10)), 0) << seen["clip"];
}

}  // namespace
}  // namespace tuvo
