// The data a stream carries beside its sound: an MP4 file's timed text
// reaches the client's onTextData when the stream's time comes to it, with
// the texts and times FFmpeg reads from the file, and the end of playback
// calls onPlayStatus with "NetStream.Play.Complete"; what a handler throws
// becomes the stream's "asyncError"; a cue point reaches onCuePoint with
// what FFmpeg reads of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/media/ScriptDataWriter.h"
#include "player/media/tests/MediaTestSupport.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::linesStarting;

// Script: dataTag(d) is an FLV data tag at time 0 of the AMF0 values in
// d, with the tag size after it; flvHeader() the 13 bytes an FLV file
// begins with (its header and the size of no tag).
const char kFlvTagScript[] =
    "      var dataTag:Function = function(d:ByteArray):ByteArray {\n"
    "        var t:ByteArray = new ByteArray(); t.writeByte(18); t.writeByte(0); t.writeShort(d.length);\n"
    "        t.writeUnsignedInt(0); t.writeByte(0); t.writeShort(0); t.writeBytes(d);\n"
    "        t.writeUnsignedInt(11 + d.length); return t;\n"
    "      };\n"
    "      var flvHeader:Function = function():ByteArray {\n"
    "        var h:ByteArray = new ByteArray(); h.writeUTFBytes('FLV'); h.writeByte(1); h.writeByte(0);\n"
    "        h.writeUnsignedInt(9); h.writeUnsignedInt(0); return h;\n"
    "      };\n";

// Script: loads the file of url and runs `then` with its bytes in `all`.
std::string withFileBytes(const std::string& url, const std::string& then) {
    return "      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
           "      l.addEventListener('complete', function(e:Event):void {\n"
           "        var all:ByteArray = l.data;\n" + then +
           "      });\n"
           "      l.load(new URLRequest('" + url + "'));\n";
}

// MP3 sound with two timed texts, in MP4.
std::string timedTextFixture() {
    std::string srt = test::mediaFixtureDir() + "/stream_texts.srt";
    test::writeFileBytes(srt, [] {
        std::string text = "1\n00:00:00,500 --> 00:00:01,200\nHello there\n\n2\n00:00:01,400 --> 00:00:01,900\nSecond line\n";
        return std::vector<uint8_t>(text.begin(), text.end());
    }());
    return test::ffmpegFixture("mp3_text.mp4", "-f lavfi -i sine=frequency=440:sample_rate=22050 -i '" + srt +
                                                   "' -t 2 -c:a libmp3lame -c:s mov_text -f mp4");
}

struct TimedText {
    int64_t startMs;
    std::string text;
};

// The texts as FFmpeg decodes them (SubRip out), with their start times.
std::vector<TimedText> ffmpegTexts(const std::string& path) {
    std::string srt = test::commandOutput("ffmpeg -nostdin -loglevel error -i '" + path + "' -map 0:s -f srt -");
    std::vector<TimedText> out;
    std::istringstream lines(srt);
    std::string line;
    while (std::getline(lines, line)) {
        size_t arrow = line.find(" --> ");
        if (arrow == std::string::npos)
            continue;
        int h = 0, m = 0, s = 0, ms = 0;
        std::sscanf(line.c_str(), "%d:%d:%d,%d", &h, &m, &s, &ms);
        std::string text;
        std::getline(lines, text);
        out.push_back({((int64_t(h) * 60 + m) * 60 + s) * 1000 + ms, text});
    }
    return out;
}

TEST(NetStreamData, TimedTextReachesTheClientWhenItsTimeComes) {
    std::string path = timedTextFixture();
    ASSERT_FALSE(path.empty());
    std::vector<TimedText> expected = ffmpegTexts(path);
    ASSERT_EQ(expected.size(), 2u);
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.client = {\n"
        "        onTextData: function(o:Object):void {\n"
        "          if (o.text) trace('text', Math.round(stream.time * 1000), o.text); },\n"
        "        onPlayStatus: function(o:Object):void {\n"
        "          var keys:Array = []; for (var k:String in o) keys.push(k);\n"
        "          trace('playStatus', o.code, o.level, keys.length); }\n"
        "      };\n"
        "      stream.play('" + testing::fileUrl(path) + "');\n",
        "", 3500, nullptr, testing::kStreamMember);
    std::vector<std::string> texts;
    for (const std::string& line : trace) {
        if (line.rfind("text ", 0) != 0)
            continue;
        size_t space = line.find(' ', 5);
        int64_t at = std::stoll(line.substr(5, space - 5));
        std::string text = line.substr(space + 1);
        size_t i = texts.size();
        ASSERT_LT(i, expected.size()) << line;
        EXPECT_EQ(text, expected[i].text);
        // Delivered at the first frame whose time reached it (frames are
        // 100 ms apart).
        EXPECT_GE(at, expected[i].startMs) << text;
        EXPECT_LT(at, expected[i].startMs + 100 + 50) << text;
        texts.push_back(text);
    }
    EXPECT_EQ(texts.size(), expected.size()) << ::testing::PrintToString(trace);
    EXPECT_EQ(testing::lineStarting(trace, "playStatus "), "playStatus NetStream.Play.Complete status 2");
}

// Appended FLV bytes report their seek points to the client: every tag
// before the first picture (the metadata), then each key frame, at its time
// and at the byte position FFmpeg gives its packet.
TEST(NetStreamData, AppendedBytesReportTheirSeekPoints) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Lines expected{"seek 0 13"};
    for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
        if (p.key)
            expected.push_back("seek " + std::to_string(p.pts) + " " + std::to_string(p.pos));
    ASSERT_GE(expected.size(), 3u);
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.client = { onSeekPoint: function(time:Number, position:Number):void {\n"
        "        trace('seek', Math.round(time * 1000), position); } };\n"
        + withFileBytes(testing::fileUrl(path),
                        "        stream.play(null); stream.appendBytesAction('resetBegin');\n"
                        "        for (var at:uint = 0; at < all.length; at += 4096) {\n"
                        "          var piece:ByteArray = new ByteArray();\n"
                        "          piece.writeBytes(all, at, Math.min(4096, all.length - at)); stream.appendBytes(piece);\n"
                        "        }\n"),
        "", 500, nullptr, testing::kStreamMember);
    EXPECT_EQ(linesStarting(trace, "seek "), expected);
}

// A client handler that throws raises one "asyncError" on the stream with
// error 2095 and the thrown value (a thrown string as an Error with its
// text), and playback goes on; a data message whose handler the client
// lacks raises nothing.
TEST(NetStreamData, AHandlerThatThrowsRaisesAsyncErrorOnTheStream) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.client = {\n"
        "        onMetaData: function(o:Object):void { throw new ArgumentError('boom'); },\n"
        "        onPlayStatus: function(o:Object):void { throw 'late'; }\n"
        "      };\n"
        "      stream.addEventListener('asyncError', function(e:AsyncErrorEvent):void {\n"
        "        trace('async', e.type, e.text, e.error is Error, e.error.message);\n"
        "      });\n"
        "      stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        if (e.info.code == 'NetStream.Play.Stop') trace('stop');\n"
        "      });\n"
        "      stream.play('" + testing::fileUrl(path) + "');\n",
        "", 3500, nullptr, testing::kStreamMember);
    Lines seen;
    for (const std::string& line : trace)
        if (line.rfind("async ", 0) == 0 || line == "stop")
            seen.push_back(line);
    EXPECT_EQ(seen, (Lines{"async asyncError Error #2095 true boom", "stop", "async asyncError Error #2095 true late"}))
        << ::testing::PrintToString(trace);
}

// Data messages that name the stream's own commands or callbacks reach no
// client handler, whatever the letter case, nor a "mediaTypeData" event;
// other names do, the event after the handler.
TEST(NetStreamData, ReservedHandlerNamesAreNotCalled) {
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.client = { close: function():void { trace('called close'); },\n"
        "        seek: function():void { trace('called seek'); },\n"
        "        appendBytes: function():void { trace('called appendBytes'); },\n"
        "        onCustom: function(v:String):void { trace('called onCustom', v); } };\n"
        + std::string(kFlvTagScript) +
        "      var tag:Function = function(name:String):ByteArray {\n"
        "        var d:ByteArray = new ByteArray(); d.writeByte(2); d.writeUTF(name);\n"
        "        d.writeByte(2); d.writeUTF('x'); return dataTag(d);\n"
        "      };\n"
        "      stream.addEventListener('mediaTypeData', function(e:NetDataEvent):void {\n"
        "        trace('called event', e.info.handler, e.info.args.join(','), e.timestamp, e is NetDataEvent);\n"
        "      });\n"
        "      stream.play(null); stream.appendBytesAction('resetBegin'); stream.appendBytes(flvHeader());\n"
        "      stream.appendBytes(tag('close')); stream.appendBytes(tag('SEEK'));\n"
        "      stream.appendBytes(tag('appendbytes')); stream.appendBytes(tag('onCustom'));\n"
        "      stream.appendBytesAction('endSequence');\n",
        "", 1000, nullptr, testing::kStreamMember);
    EXPECT_EQ(linesStarting(trace, "called"), (Lines{"called onCustom x", "called event onCustom x 0 true"}))
        << ::testing::PrintToString(trace);
}

// A publisher's "onPlayStatus" of "NetStream.Play.Complete" reaches the
// client once the pictures before it played out, not when its own time
// comes: appended first (time 0) before FFmpeg's file's tags, it is heard
// after the last picture, once.
TEST(NetStreamData, ThePlayCompleteDataMessageWaitsForTheMediaToPlayOut) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::vector<test::ProbedPacket> packets = test::probePackets(path);
    ASSERT_FALSE(packets.empty());
    int64_t lastPicture = packets.back().pts;
    ASSERT_GT(lastPicture, 1000);
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.client = { onPlayStatus: function(info:Object):void {\n"
        "        trace('complete', info.code, Math.round(stream.time * 1000), stream.decodedFrames); } };\n"
        + std::string(kFlvTagScript) +
        "      var d:ByteArray = new ByteArray(); d.writeByte(2); d.writeUTF('onPlayStatus');\n"
        "      d.writeByte(3); d.writeUTF('code'); d.writeByte(2); d.writeUTF('NetStream.Play.Complete');\n"
        "      d.writeUTF('level'); d.writeByte(2); d.writeUTF('status'); d.writeShort(0); d.writeByte(9);\n"
        + withFileBytes(testing::fileUrl(path),
                        "        stream.play(null); stream.appendBytesAction('resetBegin');\n"
                        "        stream.appendBytes(flvHeader()); stream.appendBytes(dataTag(d));\n"
                        "        var rest:ByteArray = new ByteArray(); rest.writeBytes(all, 13); stream.appendBytes(rest);\n"
                        "        stream.appendBytesAction('endSequence');\n"),
        "", 4000, nullptr, testing::kStreamMember);
    Lines complete = linesStarting(trace, "complete ");
    ASSERT_EQ(complete.size(), 1u) << ::testing::PrintToString(trace);
    std::istringstream words(complete[0]);
    std::string word, code;
    int64_t at = -1;
    uint32_t frames = 0;
    words >> word >> code >> at >> frames;
    EXPECT_EQ(code, "NetStream.Play.Complete");
    EXPECT_GE(at, lastPicture) << complete[0];
    EXPECT_EQ(frames, packets.size()) << complete[0];
}

// A stream hands at most 17 data messages to its client in one tick: 40
// due at once take three ticks, in their order.
TEST(NetStreamData, AtMostSeventeenDataMessagesATick) {
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      var heard:Array = [];\n"
        "      stream.client = { onCustom: function(i:int):void { heard.push(i + '@' + frame); } };\n"
        + std::string(kFlvTagScript) +
        "      var tag:Function = function(i:int):ByteArray {\n"
        "        var d:ByteArray = new ByteArray(); d.writeByte(2); d.writeUTF('onCustom');\n"
        "        d.writeByte(0); d.writeDouble(i); return dataTag(d);\n"
        "      };\n"
        "      stream.play(null); stream.appendBytesAction('resetBegin'); stream.appendBytes(flvHeader());\n"
        "      for (var i:int = 0; i < 40; i++) stream.appendBytes(tag(i));\n"
        "      stream.appendBytesAction('endSequence');\n"
        "      addEventListener('exitFrame', function(e:Event):void {\n"
        "        if (heard.length) { trace('heard', heard.join(' ')); heard.length = 0; } });\n",
        "", 1500, nullptr, testing::kStreamMember);
    Lines heard = linesStarting(trace, "heard ");
    ASSERT_EQ(heard.size(), 3u) << ::testing::PrintToString(trace);
    int next = 0, firstFrame = -1;
    for (size_t tick = 0; tick < heard.size(); ++tick) {
        std::istringstream words(heard[tick].substr(6));
        std::string word;
        int count = 0;
        while (words >> word) {
            int i = std::atoi(word.c_str()), at = std::atoi(word.c_str() + word.find('@') + 1);
            EXPECT_EQ(i, next++) << heard[tick];
            if (firstFrame < 0)
                firstFrame = at;
            EXPECT_EQ(at, firstFrame + int(tick)) << heard[tick];
            count += 1;
        }
        EXPECT_EQ(count, tick < 2 ? 17 : 6) << heard[tick];
    }
    EXPECT_EQ(next, 40);
}

// Every client call of a file's data is followed by a "mediaTypeData"
// event with the handler's name and arguments at the message's time: the
// metadata ffmpeg wrote (its size as ffprobe reads it), and the end of
// playback's onPlayStatus.
TEST(NetStreamData, ClientCallsAreFollowedByMediaTypeDataEvents) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::map<std::string, std::string> probed = test::probeStreams(path)[0];
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.client = { onMetaData: function(o:Object):void { trace('client onMetaData'); },\n"
        "        onPlayStatus: function(o:Object):void { trace('client onPlayStatus'); } };\n"
        "      stream.addEventListener('mediaTypeData', function(e:NetDataEvent):void {\n"
        "        var a:Object = e.info.args[0];\n"
        "        trace('event', e.info.handler, e.info.args.length, e.timestamp,\n"
        "              e.info.handler == 'onMetaData' ? a.width + 'x' + a.height : a.code);\n"
        "      });\n"
        "      stream.play('" + testing::fileUrl(path) + "');\n",
        "", 4000, nullptr, testing::kStreamMember);
    Lines seen;
    for (const std::string& line : trace)
        if (line.rfind("event ", 0) == 0 || line.rfind("client ", 0) == 0)
            seen.push_back(line);
    ASSERT_EQ(seen.size(), 4u) << ::testing::PrintToString(trace);
    EXPECT_EQ(seen[0], "client onMetaData");
    EXPECT_EQ(seen[1], "event onMetaData 1 0 " + probed["width"] + "x" + probed["height"]);
    EXPECT_EQ(seen[2], "client onPlayStatus");
    EXPECT_EQ(seen[3].substr(0, seen[3].rfind(' ')).substr(0, 19), "event onPlayStatus ");
    EXPECT_EQ(seen[3].substr(seen[3].rfind(' ') + 1), "NetStream.Play.Complete");
}

// The fixture with an onCuePoint tag (an ECMA array of name, time and
// type, as encoders write them) put among its tags at 1 s, where the cue
// point's own time says.
std::string withCuePoint(const std::string& path) {
    ScriptDataWriter w(false);
    w.beginPayload("onCuePoint");
    w.member("name", std::string("chapter2"));
    w.member("time", 1.0);
    w.member("type", std::string("navigation"));
    std::vector<uint8_t> payload = w.endPayload();
    std::vector<uint8_t> tag = test::flvWithScriptData(payload);
    tag.erase(tag.begin(), tag.begin() + 13);
    tag[5] = 0x03, tag[6] = 0xe8;  // 1000 ms
    std::vector<uint8_t> bytes = test::fileBytes(path), out(bytes.begin(), bytes.begin() + 13);
    bool placed = false;
    for (size_t at = 13; at + 11 <= bytes.size();) {
        size_t end = at + 11 + (size_t(bytes[at + 1]) << 16 | size_t(bytes[at + 2]) << 8 | bytes[at + 3]) + 4;
        uint32_t t = uint32_t(bytes[at + 7]) << 24 | uint32_t(bytes[at + 4]) << 16 | uint32_t(bytes[at + 5]) << 8 |
                     bytes[at + 6];
        if (!placed && t >= 1000) {
            out.insert(out.end(), tag.begin(), tag.end());
            placed = true;
        }
        out.insert(out.end(), bytes.begin() + long(at), bytes.begin() + long(std::min(end, bytes.size())));
        at = end;
    }
    std::string file = test::mediaFixtureDir() + "/cue_point.flv";
    test::writeFileBytes(file, out);
    return file;
}

// The cue point reaches the client's onCuePoint when the stream's time
// comes to it, with the members FFmpeg's FLV reader takes from the same
// tag (ffprobe lists them among the format's tags; it writes the number
// without decimals).
TEST(NetStreamData, ACuePointReachesTheClientWithWhatFfprobeReads) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::string file = withCuePoint(path);
    std::map<std::string, std::string> tags;
    std::istringstream lines(test::commandOutput("ffprobe -v error -show_entries format_tags -of flat=s=_ '" + file + "'"));
    for (std::string line; std::getline(lines, line);) {
        size_t eq = line.find('=');
        if (line.rfind("format_tags_", 0) == 0 && eq != std::string::npos)
            tags[line.substr(12, eq - 12)] = line.substr(eq + 2, line.size() - eq - 3);  // the value is quoted
    }
    ASSERT_EQ(tags["name"], "chapter2") << ::testing::PrintToString(tags);
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.client = { onCuePoint: function(o:Object):void {\n"
        "        trace('cue', o.name, o.time, o.type, Math.round(stream.time * 1000)); } };\n"
        "      stream.play('" + testing::fileUrl(file) + "');\n",
        "", 3000, nullptr, testing::kStreamMember);
    std::string cue = testing::lineStarting(trace, "cue ");
    std::vector<std::string> f = test::splitFields(cue, ' ');
    ASSERT_EQ(f.size(), 5u) << ::testing::PrintToString(trace);
    EXPECT_EQ(f[1], tags["name"]);
    EXPECT_EQ(f[2], tags["time"]);
    EXPECT_EQ(f[3], tags["type"]);
    // At the first frame whose time reached it (frames are 100 ms apart).
    EXPECT_GE(std::stoi(f[4]), 1000) << cue;
    EXPECT_LT(std::stoi(f[4]), 1150) << cue;
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(), [](const std::string& l) { return l.rfind("cue ", 0) == 0; }), 1);
}

void appendU29(std::vector<uint8_t>& out, uint32_t n) {
    if (n >= 0x200000) {
        out.insert(out.end(), {uint8_t(n >> 22 | 0x80), uint8_t((n >> 15 & 0x7F) | 0x80),
                               uint8_t((n >> 8 & 0x7F) | 0x80), uint8_t(n)});
        return;
    }
    if (n >= 0x4000)
        out.push_back(uint8_t(n >> 14 | 0x80));
    if (n >= 0x80)
        out.push_back(uint8_t((n >> 7 & 0x7F) | 0x80));
    out.push_back(uint8_t(n & 0x7F));
}

// The data message "onMetaData" whose value is, behind the AMF0 marker
// 0x11, an AMF3 array of count arrays, the i-th holding the integer i and
// the string "n" + i % 1000 (inline the first time, a reference after).
std::vector<uint8_t> manyArraysMetaData(uint32_t count) {
    std::vector<uint8_t> out = {0x02, 0x00, 10};
    for (char c : std::string("onMetaData"))
        out.push_back(uint8_t(c));
    out.insert(out.end(), {0x11, 0x09});
    appendU29(out, count << 1 | 1);
    out.push_back(0x01);
    for (uint32_t i = 0; i < count; ++i) {
        out.insert(out.end(), {0x09, 0x05, 0x01, 0x04});
        appendU29(out, i);
        out.push_back(0x06);
        if (i < 1000) {
            std::string text = "n" + std::to_string(i);
            appendU29(out, uint32_t(text.size()) << 1 | 1);
            out.insert(out.end(), text.begin(), text.end());
        } else {
            appendU29(out, (i % 1000) << 1);
        }
    }
    return out;
}

// Metadata large enough that collections run while it is read (300,000
// small arrays, 2 MB) reaches the client whole.
TEST(NetStreamData, LargeAmf3MetaDataReachesTheClientWhole) {
    std::string file = test::mediaFixtureDir() + "/large_metadata." + std::to_string(getpid()) + ".flv";
    test::writeFileBytes(file, test::flvWithScriptData(manyArraysMetaData(300000)));
    Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      stream.client = { onMetaData: function(r:Array):void {\n"
        "        var sum:Number = 0; for each (var a:Array in r) sum += a[0];\n"
        "        trace('metadata', r.length, sum, r[299999][1]); } };\n"
        "      stream.play('" + testing::fileUrl(file) + "');\n",
        "", 2000, nullptr, testing::kStreamMember);
    unlink(file.c_str());
    EXPECT_EQ(testing::lineStarting(trace, "metadata "), "metadata 300000 44999850000 n999")
        << ::testing::PrintToString(trace);
}

}  // namespace
}  // namespace tuvo
