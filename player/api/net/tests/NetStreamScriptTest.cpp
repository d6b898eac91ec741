// NetConnection and NetStream from script: the local connection, and
// FFmpeg-made FLV files played through it with their status events in
// order, the stream's clock against the files' timestamps as ffprobe reads
// them, and the metadata the files carry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/net/tests/HttpTestServer.h"

namespace tuvo {
namespace {

using testing::codesOf;
using testing::kStreamMember;
using testing::Lines;
using testing::lineStarting;

// The status handler every stream test installs: the code and level, and
// the stream's time (ms) when the event came.
const char kStatusTrace[] =
    "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
    "        trace('status', e.info.code, e.info.level, Math.round(ns.time * 1000));\n"
    "      });\n";

std::string streamOn(const std::string& body) {
    return "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      var ns:NetStream = new NetStream(nc);\n"
           "      this.stream = ns;\n" +
           std::string(kStatusTrace) + body;
}

int64_t timeOf(const Lines& trace, const std::string& code) {
    for (const std::string& line : trace)
        if (line.rfind("status " + code + " ", 0) == 0)
            return std::stoll(line.substr(line.rfind(' ') + 1));
    return -1;
}

// A stream's time base as ffprobe gives it ("1/22050"), in ms per tick.
double msPerTick(const std::string& timeBase) {
    size_t slash = timeBase.find('/');
    return slash == std::string::npos ? 1 : std::stod(timeBase) * 1000.0 / std::stod(timeBase.substr(slash + 1));
}

// The latest packet time (ms) of any stream.
int64_t lastPacketMs(const std::string& path) {
    auto streams = test::probeStreams(path);
    double last = 0;
    for (const test::ProbedPacket& p : test::probePackets(path))
        if (p.pts != test::ProbedPacket::kNoTime)
            last = std::max(last, double(p.pts) * msPerTick(streams[p.stream]["time_base"]));
    return int64_t(std::llround(last));
}

// The duration onMetaData gives: the file's (an MP4's, that of its longest
// track as its media header gives it, without the edit lists).
double metaDataDuration(const std::string& path) {
    auto streams = test::probeStreams(path, "-ignore_editlist 1");
    if (path.size() < 4 || path.compare(path.size() - 4, 4, ".mp4") != 0)
        return std::stod(streams[-1]["duration"]);
    double longest = 0;
    for (auto& [index, s] : streams)
        if (index >= 0)
            longest = std::max(longest, std::stod(s["duration_ts"]) * msPerTick(s["time_base"]) / 1000.0);
    return longest;
}

TEST(NetConnectionScript, TheLocalConnectionAndTheConnectionsThisPlayerCannotMake) {
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection();\n"
        "      nc.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code, e.info.level, nc.connected);\n"
        "        try { nc.connect(null); } catch (err:IOError) { trace('inside', err.errorID); }\n"
        "      });\n"
        "      trace('before', nc.connected, nc.uri);\n"
        "      try { new NetStream(nc); } catch (e:ArgumentError) { trace('unconnected', e.errorID); }\n"
        "      nc.connect(null);\n"
        "      trace('after', nc.connected, nc.uri, nc.protocol);\n"
        "      nc.connect(null);\n"
        "      try { nc.connect('rtmpe://127.0.0.1/vod'); } catch (e:IOError) { trace('rtmp', e.errorID, nc.connected); }\n"
        "      try { nc.connect('rtmp:vod'); } catch (e:ArgumentError) { trace('incomplete', e.errorID); }\n"
        "      try { nc.connect('asfunction:f'); } catch (e:SecurityError) { trace('asfunction', e.errorID); }\n"
        "      nc.connect('http://127.0.0.1/gateway');\n"
        "      trace('remoting', nc.connected, nc.uri);\n"
        "      try { nc.protocol; } catch (e:ArgumentError) { trace('protocol', e.errorID); }\n"
        "      try { nc.objectEncoding = 1; } catch (e:ArgumentError) { trace('encoding', e.errorID); }\n"
        "      try { nc.httpIdleTimeout = -1; } catch (e:RangeError) { trace('timeout', e.errorID); }\n"
        "      try { nc.client = null; } catch (e:TypeError) { trace('client', e.errorID); }\n",
        "", 100);
    EXPECT_EQ(trace, (Lines{"before false null", "unconnected 2126",
                            "status NetConnection.Connect.Success status true", "inside 2132",
                            "after true null rtmp",
                            "status NetConnection.Connect.Closed status false", "inside 2132",
                            "status NetConnection.Connect.Success status true", "inside 2132",
                            "status NetConnection.Connect.Closed status false", "inside 2132",
                            "status NetConnection.Connect.Failed error false", "inside 2132", "rtmp 2129 false",
                            "incomplete 2004", "asfunction 2157", "remoting false http://127.0.0.1/gateway",
                            "protocol 2126", "encoding 2008", "timeout 2006", "client 2004"}));
}

// Where the file comes from: its URL, the HTTP test server (played as it
// downloads), or its bytes the script read and plays: a ByteArray (behind
// three bytes its position passes over), or the URLStream that read them.
enum class PlaySource { kFile, kHttp, kByteArray, kDataInput };

struct PlayCase {
    const char* fixture;
    PlaySource source;
};

class NetStreamPlay : public ::testing::TestWithParam<PlayCase> {};

// The file plays to its end: the events in order, the clock at the end at
// the file's last timestamp (within a tick and the last sound block), the
// metadata as ffprobe reads it.
TEST_P(NetStreamPlay, AFilePlaysToItsEndWithItsEventsInOrder) {
    std::string path = testing::netStreamFixture(GetParam().fixture);
    ASSERT_FALSE(path.empty());
    std::string url = testing::fileUrl(path);
    std::unique_ptr<testing::HttpTestServer> server;
    PlaySource source = GetParam().source;
    if (source == PlaySource::kHttp) {
        server = std::make_unique<testing::HttpTestServer>(
            std::vector<std::string>{"--files", path.substr(0, path.rfind('/'))});
        ASSERT_GT(server->port(), 0);
        url = server->url("/files" + path.substr(path.rfind('/')));
    }
    std::string play = "      ns.play('" + url + "');\n";
    if (source == PlaySource::kByteArray)
        play = "      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
               "      l.addEventListener('complete', function(e:Event):void {\n"
               "        var b:ByteArray = new ByteArray(); b.writeUTFBytes('xyz'); b.writeBytes(l.data);\n"
               "        b.position = 3; ns.play(b); trace('left', b.position, b.length - l.data.length);\n"
               "      });\n"
               "      l.load(new URLRequest('" + url + "'));\n";
    if (source == PlaySource::kDataInput)
        play = "      var s:URLStream = new URLStream();\n"
               "      s.addEventListener('complete', function(e:Event):void {\n"
               "        ns.play(s); trace('left', s.bytesAvailable);\n"
               "      });\n"
               "      s.load(new URLRequest('" + url + "'));\n";
    std::string body = streamOn("      ns.client = { onMetaData: function(m:Object):void {\n"
                                "        trace('meta', m.duration, m.width, m.height, Math.round(ns.time * 1000)); } };\n" +
                                play);
    // The script's own load of the bytes takes the real time it takes: the
    // virtual clock keeps pace with it until the stream has played out.
    bool bytes = source == PlaySource::kByteArray || source == PlaySource::kDataInput;
    Lines trace = bytes ? testing::playAlongServer(body, "NetStream.Buffer.Empty", 10000)
                        : testing::runSoundScript(body, "", 4000, nullptr, kStreamMember);
    // The bytes were taken from the input's position on; a ByteArray was
    // left as it was, a stream read.
    if (source == PlaySource::kByteArray) {
        EXPECT_EQ(lineStarting(trace, "left"), "left 3 3");
    }
    if (source == PlaySource::kDataInput) {
        EXPECT_EQ(lineStarting(trace, "left"), "left 0");
    }
    Lines codes = codesOf(trace);
    EXPECT_EQ(codes, (Lines{"NetStream.Play.Start", "NetStream.Buffer.Full", "NetStream.Buffer.Flush",
                            "NetStream.Play.Stop", "NetStream.Buffer.Empty"}))
        << ::testing::PrintToString(trace);
    int64_t last = lastPacketMs(path);
    int64_t stop = timeOf(trace, "NetStream.Play.Stop");
    EXPECT_GE(stop, last);
    EXPECT_LE(stop, last + 250);
    double duration = metaDataDuration(path);
    auto found = std::find_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("meta ", 0) == 0; });
    ASSERT_NE(found, trace.end());
    // The metadata comes before the first frame plays.
    EXPECT_EQ(found->substr(found->find(' ', 5)), " 64 48 0");
    EXPECT_NEAR(std::stod(found->substr(5)), duration, 1e-6) << *found;
}

const char* sourceSuffix(PlaySource source) {
    static const char* const kSuffix[] = {"", "OverHttp", "FromAByteArray", "FromAnInputStream"};
    return kSuffix[int(source)];
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NetStreamPlay,
                         ::testing::Values(PlayCase{"spark_mp3.flv", PlaySource::kFile},
                                           PlayCase{"spark_pcm.flv", PlaySource::kFile},
                                           PlayCase{"spark_only.flv", PlaySource::kFile},
                                           PlayCase{"avc_aac.mp4", PlaySource::kFile},
                                           PlayCase{"spark_mp3.flv", PlaySource::kHttp},
                                           PlayCase{"spark_mp3.flv", PlaySource::kByteArray},
                                           PlayCase{"avc_aac.mp4", PlaySource::kDataInput}),
                         [](const ::testing::TestParamInfo<PlayCase>& info) {
                             std::string name = info.param.fixture;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '_'), name.end());
                             return name + sourceSuffix(info.param.source);
                         });

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// play2 plays the options' stream name as play would; options without a
// name play nothing, and no options are too few arguments.
TEST(NetStreamScript, Play2PlaysTheNamedStream) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        streamOn("      var o:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
                 "      trace('new', o.start, o.len, o.offset, o.streamName);\n"
                 "      ns.play2(o);\n"
                 "      try { ns.play2(null); } catch (e:ArgumentError) { trace('none', e.errorID); }\n"
                 "      o.streamName = '" + testing::fileUrl(path) + "'; o.start = 0;\n"
                 "      ns.play2(o);\n"),
        "", 3000, nullptr, kStreamMember);
    EXPECT_EQ(lineStarting(trace, "new "), "new -2 -1 -1 null");
    EXPECT_EQ(lineStarting(trace, "none "), "none 2001");
    Lines codes = codesOf(trace);
    ASSERT_FALSE(codes.empty()) << ::testing::PrintToString(trace);
    EXPECT_EQ(codes.front(), "NetStream.Play.Start");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Start"), 1);
    EXPECT_EQ(timeOf(trace, "NetStream.Play.Stop"), lastPacketMs(path)) << ::testing::PrintToString(trace);
}

// A stream on the local connection is the connection's own: a peer's id,
// a group specifier or "directConnections" name peers it has none of.
TEST(NetStreamScript, TheLocalConnectionMakesOnlyItsOwnStreams) {
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      for each (var peer:* in ['G:0101', 'g:0101', 'directConnections', 'ConnectToQuarn', null]) {\n"
        "        try { new NetStream(nc, peer); trace('made', peer); }\n"
        "        catch (e:ArgumentError) { trace('refused', peer, e.errorID); }\n"
        "      }\n"
        "      try { new NetStream(null); } catch (e:TypeError) { trace('none', e.errorID); }\n"
        "      trace('own', new NetStream(nc) != null, new NetStream(nc, NetStream.CONNECT_TO_QUARN) != null);\n",
        "", 100);
    EXPECT_EQ(trace, (Lines{"refused G:0101 2129", "refused g:0101 2129", "refused directConnections 2129",
                            "refused ConnectToQuarn 2129", "refused null 2129", "none 2007",
                            "own true true"}));
}

// What a script sets on a stream and reads back: the pause buffer (600 s
// again after each close, and each play begins with one), the decoder
// choice fixed once the stream played, and the settings of streams to
// peers, which a stream on the local connection keeps as given.
TEST(NetStreamScript, TheSettingsAScriptReadsBack) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        streamOn("      trace('new', ns.maxPauseBufferTime, ns.useHardwareDecoder, ns.useJitterBuffer,\n"
                 "            ns.checkPolicyFile, ns.audioReliable, ns.videoReliable, ns.dataReliable,\n"
                 "            ns.videoStreamSettings, ns.farID, ns.nearNonce, ns.farNonce, ns.peerStreams.length,\n"
                 "            ns.objectEncoding == nc.objectEncoding);\n"
                 "      ns.maxPauseBufferTime = 30; trace('pause', ns.maxPauseBufferTime);\n"
                 "      ns.maxPauseBufferTime = -5; trace('negative', ns.maxPauseBufferTime);\n"
                 "      ns.maxPauseBufferTime = 2.5;\n"
                 "      ns.useHardwareDecoder = false; ns.useJitterBuffer = true; ns.checkPolicyFile = true;\n"
                 "      ns.audioReliable = false; ns.videoReliable = false; ns.dataReliable = false;\n"
                 "      ns.videoStreamSettings = new VideoStreamSettings();\n"
                 "      trace('set', ns.maxPauseBufferTime, ns.useHardwareDecoder, ns.useJitterBuffer,\n"
                 "            ns.checkPolicyFile, ns.audioReliable, ns.videoReliable, ns.dataReliable,\n"
                 "            ns.videoStreamSettings);\n"
                 "      ns.play('" + testing::fileUrl(path) + "');\n"
                 "      trace('playing', ns.maxPauseBufferTime, ns.useHardwareDecoder);\n"
                 "      try { ns.useHardwareDecoder = true; } catch (e:Error) { trace('decoder', e.errorID); }\n"
                 "      ns.maxPauseBufferTime = 10; ns.close();\n"
                 "      trace('closed', ns.maxPauseBufferTime, ns.useHardwareDecoder);\n"),
        "", 200, nullptr, kStreamMember);
    EXPECT_EQ(lineStarting(trace, "new "), "new 600 true false false true true true null null null null 0 true");
    EXPECT_EQ(lineStarting(trace, "pause "), "pause 30");
    EXPECT_EQ(lineStarting(trace, "negative "), "negative 0");
    EXPECT_EQ(lineStarting(trace, "set "), "set 2.5 false true true false false false null");
    EXPECT_EQ(lineStarting(trace, "playing "), "playing 600 false");
    EXPECT_EQ(lineStarting(trace, "decoder "), "decoder 2037");
    EXPECT_EQ(lineStarting(trace, "closed "), "closed 600 false");
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

class NetStreamPreload : public ::testing::TestWithParam<const char*> {};

// preloadEmbeddedData reads what the file carries before its media: the
// client's onMetaData with ffprobe's values, then onPlayStatus with
// "NetStream.Play.Complete"; no status event, no picture decoded, no
// sound heard, the clock at 0. The stream plays the file afterwards.
TEST_P(NetStreamPreload, OnlyTheMetadataIsRead) {
    std::string path = testing::netStreamFixture(GetParam());
    ASSERT_FALSE(path.empty());
    std::string url = testing::fileUrl(path);
    test::Pcm sound;
    Lines trace = testing::runSoundScript(
        streamOn("      ns.client = {\n"
                 "        onMetaData: function(m:Object):void {\n"
                 "          trace('meta', m.duration, m.width, m.height, ns.time); },\n"
                 "        onPlayStatus: function(info:Object):void {\n"
                 "          trace('complete', info.code, info.level, ns.decodedFrames, ns.time, ns.bufferLength); }\n"
                 "      };\n"
                 "      var o:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
                 "      o.streamName = '" + url + "';\n"
                 "      ns.preloadEmbeddedData(o);\n"
                 "      trace('asked', ns.info.uri == '" + url + "');\n"),
        "", 1500, &sound, kStreamMember);
    ASSERT_GE(trace.size(), 3u) << ::testing::PrintToString(trace);
    EXPECT_EQ(trace[0], "asked true");
    auto streams = test::probeStreams(path);
    int32_t video = streams[0]["codec_type"] == "video" ? 0 : 1;
    std::string meta = trace[1];
    ASSERT_EQ(meta.rfind("meta ", 0), 0u) << ::testing::PrintToString(trace);
    EXPECT_NEAR(std::stod(meta.substr(5)), std::stod(streams[-1]["duration"]), 0.05) << meta;
    EXPECT_EQ(meta.substr(meta.find(' ', 5) + 1), streams[video]["width"] + " " + streams[video]["height"] + " 0");
    EXPECT_EQ(trace[2], "complete NetStream.Play.Complete status 0 0 0");
    EXPECT_EQ(trace.size(), 3u) << ::testing::PrintToString(trace);
    EXPECT_TRUE(std::all_of(sound.samples.begin(), sound.samples.end(), [](int16_t s) { return s == 0; }));

    // After the load the stream plays the file as any stream does.
    trace = testing::runSoundScript(
        streamOn("      var o:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
                 "      o.streamName = '" + url + "';\n"
                 "      ns.client = { onPlayStatus: function(info:Object):void {\n"
                 "        trace('complete', info.code);\n"
                 "        if (ns.decodedFrames == 0) ns.play('" + url + "');\n"
                 "      } };\n"
                 "      ns.preloadEmbeddedData(o);\n"),
        "", 4000, nullptr, kStreamMember);
    Lines codes = codesOf(trace);
    ASSERT_FALSE(codes.empty()) << ::testing::PrintToString(trace);
    EXPECT_EQ(codes.front(), "NetStream.Play.Start");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Stop"), 1) << ::testing::PrintToString(trace);
    EXPECT_EQ(trace.front(), "complete NetStream.Play.Complete");
}

INSTANTIATE_TEST_SUITE_P(Fixtures, NetStreamPreload, ::testing::Values("spark_mp3.flv", "avc_aac.mp4"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             return name.substr(name.find('.') + 1);
                         });

// What play refuses on the local connection: no argument at all
// (ArgumentError 2001); a null name while a file plays, and a name while
// the stream takes appended bytes (TypeError 2004). A closed stream takes
// either again.
TEST(NetStreamScript, PlayRefusesANullNameWhileAFilePlaysAndANameWhileAppending) {
    std::string url = testing::fileUrl(testing::netStreamFixture("spark_mp3.flv"));
    Lines trace = testing::runSoundScript(
        streamOn("      try { ns.play(); } catch (e:ArgumentError) { trace('none', e.errorID); }\n"
                 "      ns.play('" + url + "');\n"
                 "      try { ns.play(null); } catch (e:TypeError) { trace('null while playing', e.errorID); }\n"
                 "      ns.close();\n"
                 "      ns.play(null); trace('appending');\n"
                 "      try { ns.play('" + url + "'); } catch (e:TypeError) { trace('name while appending', e.errorID); }\n"
                 "      ns.close();\n"
                 "      ns.play('" + url + "'); trace('played again');\n"),
        "", 300, nullptr, kStreamMember);
    Lines said;
    for (const std::string& l : trace)
        if (l.rfind("status ", 0) != 0)
            said.push_back(l);
    EXPECT_EQ(said, (Lines{"none 2001", "null while playing 2004", "appending", "name while appending 2004",
                           "played again"}));
    Lines codes = codesOf(trace);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.front(), "NetStream.Play.Start");
}

// What preloadEmbeddedData refuses: no options, a stream in data
// generation mode; options without a name load nothing; a file that is
// not there reports itself not found (once), and the load ends there.
TEST(NetStreamScript, PreloadEmbeddedDataRefusesWhatItCannotLoad) {
    test::TempDirectory dir;
    Lines trace = testing::runSoundScript(
        streamOn("      ns.client = { onPlayStatus: function(info:Object):void { trace('complete', info.code); } };\n"
                 "      var o:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
                 "      try { ns.preloadEmbeddedData(null); } catch (e:ArgumentError) { trace('none', e.errorID); }\n"
                 "      ns.preloadEmbeddedData(o);\n"
                 "      trace('unnamed', ns.info.uri);\n"
                 "      ns.play(null);\n"
                 "      o.streamName = '" + testing::fileUrl(dir.path + "/missing.flv") + "';\n"
                 "      try { ns.preloadEmbeddedData(o); } catch (e:TypeError) { trace('appending', e.errorID); }\n"
                 "      ns.close();\n"
                 "      ns.preloadEmbeddedData(o);\n"),
        "", 1000, nullptr, kStreamMember);
    EXPECT_EQ(trace, (Lines{"none 2001", "unnamed null", "appending 2004", "status NetStream.Play.StreamNotFound error 0"}));
}

}  // namespace
}  // namespace tuvo
