// The picture of a NetStream on a Video: at every frame of the movie the
// stage shows FFmpeg's decode of the stream's latest video message whose
// time has come, and the sound plays in step with it; the stream reports
// the picture's size when it changes, and "render" in each tick that
// showed a frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/display/tests/OraclePictures.h"
#include "player/media/ScriptDataWriter.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/StreamMediaBuffer.h"

namespace tuvo {
namespace {

using testing::Lines;
using testing::lineStarting;

constexpr int32_t kWidth = 64, kHeight = 48;

const char kVideoMovie[] = "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n";

// FFmpeg's pictures of the file's video packets in decode order.
std::vector<std::vector<uint32_t>> oraclePictures(const std::string& path) {
    FlvVideoStream stream;
    EXPECT_TRUE(readFlvVideo(path, stream));
    return test::oraclePictures(stream);
}


std::vector<int64_t> videoTimes(const std::string& path) {
    std::vector<int64_t> times;
    for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
        times.push_back(p.pts);
    return times;
}

struct Shown {
    bool fed;  // the media was handed to the stream
    int64_t timeMs;
    double nowMs = 0;  // the virtual clock
    std::vector<uint32_t> pixels;
    Lines lines = {};  // what the script traced in the frame
};

// Plays the file on a Video covering the stage and keeps, for every frame
// of the movie, the stream's time and the stage's picture. chunk: 0 plays
// the file's URL; kPlayBytes has the script read the file and play its
// bytes; otherwise the script reads the file and appends it in pieces of
// that many bytes.
constexpr uint32_t kPlayBytes = UINT32_MAX;
std::vector<Shown> playOnVideo(const std::string& path, uint32_t chunk, test::Pcm* mixed = nullptr,
                               int32_t frames = 40, const std::string& each = "", int32_t deblocking = 1) {
    std::string play = chunk == 0 ? "      stream.play('" + testing::fileUrl(path) + "'); trace('fed');\n"
                       : chunk == kPlayBytes
                           ? "      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
                             "      l.addEventListener('complete', function(e:Event):void {\n"
                             "        stream.play(l.data); trace('fed');\n"
                             "      });\n"
                             "      l.load(new URLRequest('" + testing::fileUrl(path) + "'));\n"
                           : "      var l:URLLoader = new URLLoader(); l.dataFormat = 'binary';\n"
                                    "      l.addEventListener('complete', function(e:Event):void {\n"
                                    "        var all:ByteArray = l.data; bytes = all; stream.play(null);\n"
                                    "        stream.appendBytesAction('resetBegin');\n"
                                    "        for (var at:uint = 0; at < all.length; at += " + std::to_string(chunk) + ") {\n"
                                    "          var piece:ByteArray = new ByteArray();\n"
                                    "          piece.writeBytes(all, at, Math.min(" + std::to_string(chunk) + ", all.length - at));\n"
                                    "          stream.appendBytes(piece);\n"
                                    "        }\n"
                                    "        stream.appendBytesAction('endSequence'); trace('fed');\n"
                                    "      });\n"
                                    "      l.load(new URLRequest('" + testing::fileUrl(path) + "'));\n";
    std::string program = testing::soundScriptProgram(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        // FFmpeg's decoder does not filter: neither does a Video at level 1.
        "      var v:Video = new Video(64, 48); v.deblocking = " + std::to_string(deblocking) +
            "; addChild(v); v.attachNetStream(stream);\n" + play,
        each + "trace('t', Math.round(stream.time * 1000));",
        "    public var stream:NetStream;\n    public var bytes:ByteArray;\n");
    test::TempDirectory dir;
    testing::MovieFile file(program, kVideoMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    std::vector<Shown> shown;
    test::Pcm out = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        bool fed = false;
        auto note = [&](const std::vector<std::string>& lines, Shown* s) {
            for (const std::string& line : lines) {
                fed = fed || line == "fed";
                if (s && line.rfind("t ", 0) == 0)
                    s->timeMs = std::stoll(line.substr(2));
                if (s)
                    s->lines.push_back(line);
            }
        };
        note(driver.takeTrace(), nullptr);
        for (int32_t frame = 0; frame < frames; ++frame) {
            driver.frames(1);
            Shown s{false, -1, double(driver.now()), {}};
            bool before = fed;
            note(driver.takeTrace(), &s);
            s.fed = before;
            PixelFrame f = driver.captureStage();
            if (f.width == kWidth && f.height == kHeight)
                s.pixels.assign(f.pixels.begin(), f.pixels.end());
            shown.push_back(std::move(s));
        }
    });
    if (mixed)
        *mixed = out;
    return shown;
}

class NetStreamVideo : public ::testing::TestWithParam<uint32_t> {};

// Played from its URL, or appended in pieces of 4 KiB (tags cut anywhere).
TEST_P(NetStreamVideo, TheStageShowsTheDecodeOfTheLatestDueFrame) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::vector<std::vector<uint32_t>> expected = oraclePictures(path);
    std::vector<int64_t> times = videoTimes(path);
    ASSERT_EQ(expected.size(), times.size());
    std::vector<Shown> shown = playOnVideo(path, GetParam());
    int32_t checked = 0;
    for (const Shown& s : shown) {
        auto due = std::upper_bound(times.begin(), times.end(), s.timeMs);
        if (!s.fed || due == times.begin() || s.pixels.empty())
            continue;
        size_t index = size_t(due - times.begin()) - 1;
        // The picture on the stage is FFmpeg's of that message (within the
        // Sorenson decoders' bound: their transforms round apart), and
        // closer to it than to any other message's.
        test::expectShowsPicture(s.pixels, expected, index, 40.0, "time " + std::to_string(s.timeMs));
        checked += 1;
    }
    EXPECT_GE(checked, int32_t(times.size()) - 2);
}

// The Video's deblocking reaches the stream's decoder: at level 2 the
// Sorenson pictures are filtered (still near FFmpeg's unfiltered decode),
// where level 1 shows FFmpeg's own.
TEST(NetStreamVideoDeblocking, TheVideosLevelFiltersTheStreamsPictures) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::vector<std::vector<uint32_t>> expected = oraclePictures(path);
    std::vector<int64_t> times = videoTimes(path);
    ASSERT_EQ(expected.size(), times.size());
    std::vector<Shown> plain = playOnVideo(path, 0);
    std::vector<Shown> filtered = playOnVideo(path, 0, nullptr, 40, "", 2);
    ASSERT_EQ(plain.size(), filtered.size());
    int32_t compared = 0, differing = 0;
    for (size_t i = 0; i < plain.size(); ++i) {
        const Shown& s = filtered[i];
        auto due = std::upper_bound(times.begin(), times.end(), s.timeMs);
        if (!s.fed || due == times.begin() || s.pixels.empty() || plain[i].pixels.empty() ||
            plain[i].timeMs != s.timeMs)
            continue;
        size_t index = size_t(due - times.begin()) - 1;
        EXPECT_GE(test::colourPsnr(s.pixels, expected[index]), 30.0) << "time " << s.timeMs;
        compared += 1;
        differing += s.pixels != plain[i].pixels ? 1 : 0;
    }
    EXPECT_GE(compared, int32_t(times.size()) - 2);
    EXPECT_GE(differing, compared / 2);
}

// The fixture's 20 frames of 64x48 (by ffprobe) at 10 a second, on a movie
// of 10 ticks a second: one "NetStream.Video.DimensionChange" with the
// Video at ffprobe's size before the first "render", and a "render" in the
// ticks that showed a frame.
TEST(NetStreamVideoEvents, TheSizeIsReportedOnceAndEachShownFrameRenders) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::map<std::string, std::string> probed = test::probeStreams(path, "-count_frames")[0];
    std::string size = probed["width"] + "x" + probed["height"];
    int32_t frames = std::atoi(probed["nb_read_frames"].c_str());
    ASSERT_EQ(size, "64x48");
    ASSERT_GT(frames, 16);
    testing::Lines trace = testing::runSoundScript(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      var ns:NetStream = new NetStream(nc); stream = ns; ns.client = {};\n"
        "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(ns);\n"
        "      ns.addEventListener('render', function(e:Event):void {\n"
        "        renders++; if (renders == 1) trace('render', e.type, e is NetStatusEvent);\n"
        "      });\n"
        "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code, e.info.level, v.videoWidth + 'x' + v.videoHeight, renders);\n"
        "      });\n"
        "      ns.play('" + testing::fileUrl(path) + "');\n",
        "if (frame == 35) trace('renders', renders, stream.decodedFrames);\n", 4000, nullptr,
        std::string(testing::kStreamMember) + "    public var renders:int = 0;\n");
    int32_t changes = 0;
    for (const std::string& line : trace)
        changes += line.rfind("status NetStream.Video.DimensionChange ", 0) == 0;
    EXPECT_EQ(changes, 1) << ::testing::PrintToString(trace);
    EXPECT_EQ(testing::lineStarting(trace, "status NetStream.Video.DimensionChange "),
              "status NetStream.Video.DimensionChange status " + size + " 0");
    EXPECT_EQ(testing::lineStarting(trace, "render "), "render render false");
    // One a tick: the frames come 100 ms apart, as the ticks do; a tick
    // may show two when the stream starts between them.
    std::string renders = testing::lineStarting(trace, "renders ");
    EXPECT_EQ(renders.substr(renders.rfind(' ') + 1), std::to_string(frames)) << renders;
    int32_t count = std::atoi(renders.substr(8).c_str());
    EXPECT_GE(count, frames - 1) << renders;
    EXPECT_LE(count, frames) << renders;
}

// The fixture's tags behind onMetaData messages of our own (AMF0, at
// time 0), its pictures 300 ms later, so that the metadata is read first.
std::vector<uint8_t> withMetaData(const std::string& path, const std::vector<std::vector<uint8_t>>& payloads) {
    std::vector<uint8_t> out;
    for (const std::vector<uint8_t>& p : payloads) {
        std::vector<uint8_t> flv = test::flvWithScriptData(p);
        out.insert(out.end(), flv.begin() + (out.empty() ? 0 : 13), flv.end());
    }
    std::vector<uint8_t> bytes = test::fileBytes(path);
    for (size_t at = 13; at + 11 <= bytes.size();) {
        uint32_t size = uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
        size_t end = at + 11 + size + 4;
        if (end > bytes.size())
            break;
        if (bytes[at] != 18) {
            uint32_t t = (uint32_t(bytes[at + 7]) << 24 | uint32_t(bytes[at + 4]) << 16 |
                          uint32_t(bytes[at + 5]) << 8 | bytes[at + 6]) + 300;
            std::vector<uint8_t> tag(bytes.begin() + long(at), bytes.begin() + long(end));
            tag[4] = uint8_t(t >> 16), tag[5] = uint8_t(t >> 8), tag[6] = uint8_t(t), tag[7] = uint8_t(t >> 24);
            out.insert(out.end(), tag.begin(), tag.end());
        }
        at = end;
    }
    return out;
}

std::vector<uint8_t> metaData(const char* handler, double width, double height) {
    ScriptDataWriter w(false);
    w.beginPayload(handler);
    w.member("width", width);
    w.member("height", height);
    return w.endPayload();
}

// The size an onMetaData gives is the stream's until a picture changes
// it: a first picture of that size raises no
// "NetStream.Video.DimensionChange". A negative side announces nothing,
// a second onMetaData changes nothing, and the name counts only as the
// muxers write it. The client hears each onMetaData as before.
TEST(NetStreamVideoEvents, TheSizeTheMetaDataAnnouncesIsNoChange) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    struct Case {
        const char* name;
        std::vector<std::vector<uint8_t>> payloads;
        int32_t changes;
    } cases[] = {
        {"announced", {metaData("onMetaData", kWidth, kHeight)}, 0},
        {"negative height", {metaData("onMetaData", 640, -1)}, 1},
        {"another size", {metaData("onMetaData", 32, 24)}, 1},
        {"a second one", {metaData("onMetaData", kWidth, kHeight), metaData("onMetaData", 640, 480)}, 0},
        {"the second of another size", {metaData("onMetaData", 32, 24), metaData("onMetaData", kWidth, kHeight)}, 1},
        {"letter case", {metaData("onmetadata", kWidth, kHeight)}, 1},
    };
    for (const Case& c : cases) {
        std::string file = test::mediaFixtureDir() + "/meta." + std::to_string(getpid()) + ".flv";
        test::writeFileBytes(file, withMetaData(path, c.payloads));
        testing::Lines trace = testing::runSoundScript(
            "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
            "      var ns:NetStream = new NetStream(nc); stream = ns;\n"
            "      var meta:Function = function(info:Object):void { trace('meta', info.width); };\n"
            "      ns.client = {onMetaData: meta, onmetadata: meta};\n"
            "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(ns);\n"
            "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
            "        trace('status', e.info.code, v.videoWidth + 'x' + v.videoHeight);\n"
            "      });\n"
            "      ns.play('" + testing::fileUrl(file) + "');\n",
            "if (frame == 12) trace('frames', stream.decodedFrames);\n", 1500, nullptr, testing::kStreamMember);
        unlink(file.c_str());
        int32_t changes = 0, metas = 0;
        for (const std::string& line : trace) {
            changes += line.rfind("status NetStream.Video.DimensionChange ", 0) == 0;
            metas += line.rfind("meta ", 0) == 0;
        }
        EXPECT_EQ(changes, c.changes) << c.name << ": " << ::testing::PrintToString(trace);
        if (c.changes) {
            EXPECT_EQ(testing::lineStarting(trace, "status NetStream.Video.DimensionChange "),
                      "status NetStream.Video.DimensionChange 64x48") << c.name;
        }
        // The client's handler of each name hears every one.
        EXPECT_EQ(metas, int32_t(c.payloads.size())) << c.name;
        std::string frames = testing::lineStarting(trace, "frames ");
        EXPECT_GT(std::atoi(frames.c_str() + 7), 5) << c.name << ": " << frames;
    }
}

// The Video tells its render state ("renderState", a VideoEvent: the
// software decoder) once, with its first picture: after the stream's
// DimensionChange and before the tick's "render". A listener that closes
// the stream there ends what the tick had still to tell.
TEST(NetStreamVideoEvents, TheVideoTellsItsRenderStateWithItsFirstPicture) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    for (bool closing : {false, true}) {
        SCOPED_TRACE(closing ? "closing" : "playing");
        testing::Lines trace = testing::runSoundScript(
            "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
            "      var ns:NetStream = new NetStream(nc); stream = ns; ns.client = {};\n"
            "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(ns);\n"
            "      v.addEventListener('renderState', function(e:VideoEvent):void {\n"
            "        trace('event renderState', e.status, e.target == v);\n"
            "        if (" + std::string(closing ? "true" : "false") + ") ns.close();\n"
            "      });\n"
            "      ns.addEventListener('render', function(e:Event):void { trace('event render'); });\n"
            "      ns.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
            "        trace('event', e.info.code);\n"
            "      });\n"
            "      ns.play('" + testing::fileUrl(path) + "');\n",
            "", 800, nullptr, testing::kStreamMember);
        testing::Lines events;
        for (const std::string& line : trace)
            if (line.rfind("event ", 0) == 0 && line.find("Buffer") == std::string::npos)
                events.push_back(line);
        testing::Lines head = {"event NetStream.Play.Start", "event NetStream.Video.DimensionChange",
                               "event renderState software true"};
        ASSERT_GE(events.size(), head.size()) << ::testing::PrintToString(trace);
        EXPECT_EQ(testing::Lines(events.begin(), events.begin() + 3), head) << ::testing::PrintToString(trace);
        EXPECT_EQ(std::count(events.begin(), events.end(), "event renderState software true"), 1);
        if (closing)
            EXPECT_EQ(events.size(), head.size()) << ::testing::PrintToString(trace);
        else
            EXPECT_EQ(events.at(3), "event render");
    }
}

// The stage shows FFmpeg's decode of the latest frame due at the tick's
// time; false when none was due or nothing was on the stage.
bool expectShowsDueFrame(const Shown& s, const std::vector<int64_t>& times,
                         const std::vector<std::vector<uint32_t>>& expected) {
    auto due = std::upper_bound(times.begin(), times.end(), s.timeMs);
    if (due == times.begin() || s.pixels.empty())
        return false;
    test::expectShowsPicture(s.pixels, expected, size_t(due - times.begin()) - 1, 40.0,
                             "time " + std::to_string(s.timeMs));
    return true;
}

// The virtual clock's ms at which each stretch of sound in the output
// begins after at least 200 ms of quiet (and at its very start).
std::vector<double> soundOnsets(const test::Pcm& out) {
    const int32_t threshold = 256;
    const int64_t quiet = out.rate / 5;
    std::vector<double> onsets;
    int64_t lastLoud = -quiet - 1;
    for (size_t i = 0; i < out.samples.size(); ++i) {
        if (std::abs(int32_t(out.samples[i])) <= threshold)
            continue;
        int64_t frame = int64_t(i) / out.channels;
        if (frame - lastLoud > quiet)
            onsets.push_back(double(frame) * 1000.0 / out.rate);
        lastLoud = frame;
    }
    return onsets;
}

// The timestamps (ms) at which the file's sound messages resume after a
// gap of more than 60 ms (and the first one).
std::vector<int64_t> soundStarts(const std::string& path) {
    std::vector<int64_t> starts;
    int64_t last = -1000;
    for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams a")) {
        if (p.pts - last > 60 || starts.empty())
            starts.push_back(p.pts);
        last = p.pts;
    }
    return starts;
}

// Sound that begins later than the pictures, or that stops for a while:
// the clock runs on through the silence at the player's pace (no jump to
// the sound), the stage shows FFmpeg's decode of the picture due at every
// tick, and each stretch of sound is heard when the stream's time reaches
// it (within one mixer buffer). Sound that begins 750 ms after the
// pictures starts the clock 500 ms before it, and so does a seek back to
// the start.
struct SoundGapCase {
    const char* name;
    const char* fixture;
    // The stream's first time after it started (and after the seek) lies
    // in this range.
    int64_t firstTimeAtLeast, firstTimeAtMost;
    int32_t seekFrame;  // the movie's frame that seeks to 0 (0: none)
};

class NetStreamSoundGap : public ::testing::TestWithParam<SoundGapCase> {};

TEST_P(NetStreamSoundGap, TheClockRunsThroughTheSilenceAndTheSoundComesAtItsTime) {
    const SoundGapCase& c = GetParam();
    std::string path = testing::netStreamFixture(c.fixture);
    ASSERT_FALSE(path.empty());
    std::vector<std::vector<uint32_t>> expected = oraclePictures(path);
    std::vector<int64_t> times = videoTimes(path);
    std::vector<int64_t> starts = soundStarts(path);
    ASSERT_FALSE(starts.empty()) << c.fixture;
    test::Pcm mixed;
    std::string seek = c.seekFrame ? "if (frame == " + std::to_string(c.seekFrame) + ") stream.seek(0);\n" : "";
    std::vector<Shown> shown = playOnVideo(path, 0, &mixed, 40, seek);
    // (virtual clock, stream time) of each playback: before and after the
    // seek.
    std::vector<std::vector<std::pair<double, double>>> clocks;
    int64_t lastTime = -1;
    int32_t checked = 0;
    for (const Shown& s : shown) {
        if (!s.fed || s.timeMs <= 0)
            continue;
        if (lastTime < 0 || s.timeMs < lastTime) {
            clocks.emplace_back();
            EXPECT_GE(s.timeMs, c.firstTimeAtLeast) << "playback " << clocks.size();
            EXPECT_LE(s.timeMs, c.firstTimeAtMost) << "playback " << clocks.size();
        } else if (s.timeMs < 2000) {
            // A tick is 100 ms: the clock never leaps ahead.
            EXPECT_LE(s.timeMs - lastTime, 130) << "at " << s.timeMs;
        }
        lastTime = s.timeMs;
        clocks.back().emplace_back(s.nowMs, double(s.timeMs));
        checked += expectShowsDueFrame(s, times, expected) ? 1 : 0;
    }
    EXPECT_EQ(clocks.size(), c.seekFrame ? 2u : 1u);
    EXPECT_GE(checked, 12);
    // When each playback's time reached each later stretch of sound.
    std::vector<double> dues;
    for (const auto& clock : clocks)
        for (int64_t start : starts) {
            double due = start > 0 ? testing::clockWhenStreamReached(clock, double(start)) : -1;
            if (due >= 0)
                dues.push_back(due);
        }
    std::vector<double> onsets = soundOnsets(mixed);
    // A sound from 0 is heard as each playback starts.
    size_t atStart = starts[0] == 0 ? clocks.size() : 0;
    ASSERT_EQ(onsets.size(), dues.size() + atStart) << ::testing::PrintToString(onsets);
    const double bufferMs = 1024 * 1000.0 / 44100.0;
    for (size_t i = 0, j = 0; i < onsets.size() && j < dues.size(); ++i) {
        if (atStart && i == 0)
            continue;
        EXPECT_NEAR(onsets[i], dues[j], bufferMs + 1) << "stretch " << j;
        j += 1;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, NetStreamSoundGap,
                         ::testing::Values(SoundGapCase{"SoundBeginsLater", "spark_late_pcm.flv", 250, 350, 0},
                                           SoundGapCase{"SeekBackBeforeALaterSound", "spark_late_pcm.flv", 250, 350, 16},
                                           SoundGapCase{"SoundStopsAWhile", "spark_pcm_gap.flv", 1, 150, 0}),
                         [](const ::testing::TestParamInfo<SoundGapCase>& info) {
                             return std::string(info.param.name);
                         });

// Two FLV files joined into one: the second's tags after the first's,
// their times moved on by offsetMs (its header and its script data left
// out).
std::vector<uint8_t> joinFlv(const std::string& first, const std::string& second, uint32_t offsetMs) {
    std::vector<uint8_t> out = test::fileBytes(first);
    std::vector<uint8_t> more = test::fileBytes(second);
    size_t at = more.size() >= 9 ? (size_t(more[5]) << 24 | size_t(more[6]) << 16 | size_t(more[7]) << 8 | more[8]) + 4 : 0;
    while (at + 11 <= more.size()) {
        size_t size = size_t(more[at + 1]) << 16 | size_t(more[at + 2]) << 8 | more[at + 3];
        size_t end = at + 11 + size + 4;
        if (end > more.size())
            break;
        if (more[at] != 18) {
            std::vector<uint8_t> tag(more.begin() + long(at), more.begin() + long(end));
            uint32_t t = (uint32_t(tag[7]) << 24 | uint32_t(tag[4]) << 16 | uint32_t(tag[5]) << 8 | tag[6]) + offsetMs;
            tag[4] = uint8_t(t >> 16), tag[5] = uint8_t(t >> 8), tag[6] = uint8_t(t), tag[7] = uint8_t(t >> 24);
            out.insert(out.end(), tag.begin(), tag.end());
        }
        at = end;
    }
    return out;
}

// A file whose sound changes codec and rate half way (MP3 at 22 kHz, then
// PCM at 44.1 kHz, made by joining two ffmpeg files): the first sound plays
// out before the second begins, the clock runs on at the player's pace
// through the change, the stage shows FFmpeg's decode of the picture due
// at every tick, all four seconds of sound are heard, and the status
// codes come in the order of any file.
TEST(NetStreamFormatChange, TheFirstSoundPlaysOutAndTheSecondFollowsInStep) {
    std::string first = testing::netStreamFixture("spark_mp3.flv");
    std::string second = test::ffmpegFixture(
        "spark_pcm44.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=880:sample_rate=44100 "
                           "-t 2 -c:v flv -g 8 -c:a pcm_s16le -f flv");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    test::TempDirectory dir;
    std::string path = dir.file("joined.flv");
    test::writeFileBytes(path, joinFlv(first, second, 2000));
    std::vector<std::vector<uint32_t>> expected = oraclePictures(path);
    std::vector<int64_t> times = videoTimes(path);
    ASSERT_EQ(expected.size(), times.size());
    ASSERT_EQ(times.size(), 40u);
    test::Pcm mixed;
    std::vector<Shown> shown = playOnVideo(path, 0, &mixed, 60);
    int64_t lastTime = -1;
    int32_t checked = 0;
    for (const Shown& s : shown) {
        if (!s.fed || s.timeMs <= 0)
            continue;
        if (lastTime >= 0 && s.timeMs < 3900) {
            EXPECT_LE(s.timeMs - lastTime, 130) << "at " << s.timeMs;
        }
        lastTime = s.timeMs;
        checked += expectShowsDueFrame(s, times, expected) ? 1 : 0;
    }
    EXPECT_GE(checked, 36);
    EXPECT_GE(lastTime, 3900);
    std::vector<double> onsets = soundOnsets(mixed);
    ASSERT_FALSE(onsets.empty());
    // The sound sounds from its first onset to the end of the second file
    // with no pause of 200 ms: one stretch of four seconds.
    EXPECT_EQ(onsets.size(), 1u) << ::testing::PrintToString(onsets);
    const int32_t threshold = 256;
    int64_t lastLoud = 0;
    for (size_t i = 0; i < mixed.samples.size(); ++i)
        if (std::abs(int32_t(mixed.samples[i])) > threshold)
            lastLoud = int64_t(i) / mixed.channels;
    double heardMs = double(lastLoud) * 1000.0 / mixed.rate - onsets[0];
    EXPECT_NEAR(heardMs, 4000, 80);
}

// The stream's sound and pictures go through one decoding pipeline. A pause
// takes back the sound not yet heard (its track starts again on resume) and
// leaves the pictures' track as it is: H.264 decoded ahead of its time and
// the frames its codec holds for reordering. Before, during and after the
// pause the stage shows FFmpeg's decode of the picture due at the stream's
// time, and the sound is heard again after the resume.
TEST(NetStreamOneDecoder, APauseTakesTheSoundBackAndKeepsThePicturesDecodedAhead) {
    std::string path = test::ffmpegFixture(
        "avc_mp3.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 "
                       "-c:v libx264 -preset fast -g 8 -pix_fmt yuv420p -c:a libmp3lame -ar 22050 -f flv");
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, kWidth, kHeight);
    ASSERT_EQ(oracle.pictures.size(), 30u);
    test::Pcm mixed;
    std::vector<Shown> shown =
        playOnVideo(path, 0, &mixed, 40, "if (frame == 10) stream.pause(); if (frame == 15) stream.resume();\n");
    int32_t checked = 0;
    int64_t lastTime = -1;
    bool stood = false, standing = false;
    for (const Shown& s : shown) {
        if (!s.fed || s.timeMs < oracle.times[0] || s.pixels.empty())
            continue;
        bool stands = s.timeMs == lastTime;
        bool restarts = standing && !stands;
        stood = stood || stands;
        standing = stands;
        lastTime = s.timeMs;
        // The tick the clock starts again shows the picture where it
        // stood; the script reads the time after the clock moved on.
        if (restarts)
            continue;
        size_t index = 0;
        oracle.due(s.timeMs, &index);
        test::expectShowsPicture(s.pixels, oracle.pictures, index, 35.0, "time " + std::to_string(s.timeMs));
        checked += 1;
    }
    EXPECT_TRUE(stood) << "the pause did not hold the clock";
    EXPECT_GE(lastTime, 2500);
    EXPECT_GE(checked, 32);
    // Heard from the start, and again after the pause.
    EXPECT_EQ(soundOnsets(mixed).size(), 2u) << ::testing::PrintToString(soundOnsets(mixed));
}

// The sound and the pictures share the decoder's threads, and a run on the
// virtual clock waits for both before it reads either: two runs of a file
// of H.264 and MP3 show the same stage at every frame and write the same
// samples.
TEST(NetStreamOneDecoder, EveryRunShowsAndHearsTheSame) {
    std::string path = test::ffmpegFixture(
        "avc_mp3.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 "
                       "-c:v libx264 -preset fast -g 8 -pix_fmt yuv420p -c:a libmp3lame -ar 22050 -f flv");
    ASSERT_FALSE(path.empty());
    std::vector<std::vector<Shown>> runs;
    std::vector<test::Pcm> sounds;
    for (int32_t run = 0; run < 2; ++run) {
        test::Pcm mixed;
        runs.push_back(playOnVideo(path, 0, &mixed, 40));
        sounds.push_back(mixed);
    }
    ASSERT_EQ(runs[0].size(), runs[1].size());
    int32_t pictures = 0;
    for (size_t i = 0; i < runs[0].size(); ++i) {
        EXPECT_EQ(runs[0][i].timeMs, runs[1][i].timeMs) << "frame " << i;
        EXPECT_TRUE(runs[0][i].pixels == runs[1][i].pixels) << "frame " << i;
        pictures += runs[0][i].pixels.empty() ? 0 : 1;
    }
    EXPECT_GE(pictures, 30);
    ASSERT_FALSE(sounds[0].samples.empty());
    EXPECT_FALSE(soundOnsets(sounds[0]).empty());
    EXPECT_TRUE(sounds[0].samples == sounds[1].samples) << "the runs' sound differs";
}

// A stream whose pictures change codec half way (Sorenson, then Screen
// Video, made by joining two ffmpeg files): the decoder's video track
// changes its stage at the first picture of the new codec, and the stage
// shows FFmpeg's decode of the picture due at every tick, of either file.
TEST(NetStreamOneDecoder, AVideoCodecChangeKeepsThePicturesInStep) {
    std::string first = testing::netStreamFixture("spark_only.flv");
    std::string second = test::ffmpegFixture("screen_only.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 "
                                                                "-vf hflip -c:v flashsv -g 8 -f flv");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    test::TempDirectory dir;
    std::string path = dir.file("joined.flv");
    test::writeFileBytes(path, joinFlv(first, second, 2000));
    // FFmpeg's pictures of each file, the second's times moved on.
    test::FilePictures oracle = test::filePictures(first, kWidth, kHeight);
    test::FilePictures more = test::filePictures(second, kWidth, kHeight);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    ASSERT_EQ(more.pictures.size(), 20u);
    for (size_t i = 0; i < more.pictures.size(); ++i) {
        oracle.pictures.push_back(more.pictures[i]);
        oracle.times.push_back(more.times[i] + 2000);
    }
    std::vector<Shown> shown = playOnVideo(path, 0, nullptr, 50);
    int32_t checked = 0, secondHalf = 0;
    for (const Shown& s : shown) {
        if (!s.fed || s.timeMs < 0 || s.pixels.empty())
            continue;
        size_t index = 0;
        oracle.due(s.timeMs, &index);
        // Screen Video's pictures are FFmpeg's through 4:2:0 here.
        test::expectShowsPicture(s.pixels, oracle.pictures, index, index < 20 ? 40.0 : 30.0,
                                 "time " + std::to_string(s.timeMs));
        checked += 1;
        secondHalf += index >= 20 ? 1 : 0;
    }
    EXPECT_GE(checked, 38);
    EXPECT_GE(secondHalf, 18);
}

// Two H.264 encodes joined (made by ffmpeg; the second's AVC sequence
// header comes half way): one of another profile and pictures, whose
// header configures the codec anew, or one whose header equals the
// first's, which changes nothing. The first encode holds pictures back
// for reordering (B-frames): they all show before the second's. At every
// tick the stage shows FFmpeg's decode of the picture due, of either file.
struct AvcJoinCase {
    const char* name;
    const char* fixture;
    const char* arguments;
    bool sameHeader;
};

class NetStreamAvcConfiguration : public ::testing::TestWithParam<AvcJoinCase> {};

TEST_P(NetStreamAvcConfiguration, ThePicturesOfBothShowInStep) {
    const AvcJoinCase& c = GetParam();
    std::string first = test::ffmpegFixture(
        "avc_main_bframes.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v libx264 -preset fast "
                                "-profile:v main -bf 3 -g 8 -pix_fmt yuv420p -an -f flv");
    std::string second = test::ffmpegFixture(c.fixture, c.arguments);
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    auto header = [](const std::string& path) {
        for (std::unique_ptr<MediaMessage>& m : test::readFlvMessages(path))
            if (m->isVideo() && isAvcSequenceHeader(*m))
                return std::vector<uint8_t>(m->payload(), m->payload() + m->length());
        return std::vector<uint8_t>();
    };
    ASSERT_FALSE(header(first).empty());
    EXPECT_EQ(header(first) == header(second), c.sameHeader);
    test::FilePictures oracle = test::filePictures(first, kWidth, kHeight);
    test::FilePictures more = test::filePictures(second, kWidth, kHeight);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    ASSERT_EQ(more.pictures.size(), 20u);
    // The second begins a frame after the first's last picture (its B-frames
    // show up to 200 ms after their decode times).
    int64_t join = oracle.times.back() + 100;
    test::TempDirectory dir;
    std::string path = dir.file("joined.flv");
    test::writeFileBytes(path, joinFlv(first, second, uint32_t(join)));
    for (size_t i = 0; i < more.pictures.size(); ++i) {
        oracle.pictures.push_back(more.pictures[i]);
        oracle.times.push_back(more.times[i] + join);
    }
    std::vector<Shown> shown = playOnVideo(path, 0, nullptr, 55);
    int32_t checked = 0, aroundTheJoin = 0;
    for (const Shown& s : shown) {
        if (!s.fed || s.timeMs < oracle.times[0] || s.pixels.empty())
            continue;
        size_t index = 0;
        oracle.due(s.timeMs, &index);
        test::expectShowsPicture(s.pixels, oracle.pictures, index, 35.0, "time " + std::to_string(s.timeMs));
        checked += 1;
        aroundTheJoin += s.timeMs >= join - 300 && s.timeMs < join + 300 ? 1 : 0;
    }
    EXPECT_GE(checked, 36);
    EXPECT_GE(aroundTheJoin, 5);
}

INSTANTIATE_TEST_SUITE_P(
    Joined, NetStreamAvcConfiguration,
    ::testing::Values(AvcJoinCase{"AnotherProfile", "avc_baseline_bars.flv",
                                  "-f lavfi -i smptebars=size=64x48:rate=10 -t 2 -c:v libx264 -preset fast "
                                  "-profile:v baseline -g 8 -pix_fmt yuv420p -an -f flv",
                                  false},
                      AvcJoinCase{"TheSameHeader", "avc_main_bframes_bars.flv",
                                  "-f lavfi -i smptebars=size=64x48:rate=10 -t 2 -c:v libx264 -preset fast "
                                  "-profile:v main -bf 3 -g 8 -pix_fmt yuv420p -an -f flv",
                                  true}),
    [](const ::testing::TestParamInfo<AvcJoinCase>& info) { return std::string(info.param.name); });

// The tags of an FLV file (each with its previous-tag size), after its
// header.
std::vector<std::vector<uint8_t>> flvTags(const std::vector<uint8_t>& all, std::vector<uint8_t>* header) {
    std::vector<std::vector<uint8_t>> tags;
    if (all.size() < 13)
        return tags;
    size_t at = (size_t(all[5]) << 24 | size_t(all[6]) << 16 | size_t(all[7]) << 8 | all[8]) + 4;
    header->assign(all.begin(), all.begin() + long(at));
    while (at + 11 <= all.size()) {
        size_t end = at + 11 + (size_t(all[at + 1]) << 16 | size_t(all[at + 2]) << 8 | all[at + 3]) + 4;
        if (end > all.size())
            break;
        tags.emplace_back(all.begin() + long(at), all.begin() + long(end));
        at = end;
    }
    return tags;
}

void retimeTag(std::vector<uint8_t>& tag, uint32_t t) {
    tag[4] = uint8_t(t >> 16), tag[5] = uint8_t(t >> 8), tag[6] = uint8_t(t), tag[7] = uint8_t(t >> 24);
}

// A video info frame of H.264 (frame type 5) with its command: 0 begins a
// client-side seeking sequence, 1 ends it.
std::vector<uint8_t> infoFrameTag(uint32_t t, uint8_t command) {
    std::vector<uint8_t> tag = {9, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0x57, command, 0, 0, 0, 13};
    retimeTag(tag, t);
    return tag;
}

// A server's client-side seek inside a group of pictures, as a file holds
// it: ffmpeg's H.264 (no B-frames, a key frame every 8 pictures at 10 a
// second) plays to picture 9; then a seeking sequence (info frames 0 and 1)
// brings pictures 9 to 11 again, without the key frame 8 they follow, which
// the player has; the pictures go on 100 ms later than in the encode. The
// decoder set up again at the sequence gets the stored configuration and
// key frame first: the pictures after the seek up to the next key frame
// decode as FFmpeg decodes them in the encode, and so do the ones after.
TEST(NetStreamClientSeek, TheStoredKeyFrameGoesBeforeThePicturesThatFollowIt) {
    std::string encode = test::ffmpegFixture(
        "avc_baseline_testsrc.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v libx264 -preset fast "
                                    "-profile:v baseline -g 8 -pix_fmt yuv420p -an -f flv");
    ASSERT_FALSE(encode.empty());
    test::FilePictures oracle = test::filePictures(encode, kWidth, kHeight);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    std::vector<uint8_t> header;
    std::vector<std::vector<uint8_t>> tags = flvTags(test::fileBytes(encode), &header);
    // The pictures (after the AVC configuration) in order.
    std::vector<size_t> pictures;
    for (size_t i = 0; i < tags.size(); ++i)
        if (tags[i][0] == 9 && tags[i].size() > 13 && tags[i][12] == 1)
            pictures.push_back(i);
    ASSERT_EQ(pictures.size(), 20u);
    ASSERT_EQ(tags[pictures[8]][11] >> 4, 1) << "picture 8 is a key frame";
    ASSERT_EQ(tags[pictures[9]][11] >> 4, 2);
    std::vector<uint8_t> file = header;
    auto add = [&](std::vector<uint8_t> tag) { file.insert(file.end(), tag.begin(), tag.end()); };
    for (size_t i = 0; i <= pictures[9]; ++i)
        add(tags[i]);
    add(infoFrameTag(950, 0));
    for (size_t p = 9; p <= 11; ++p) {
        std::vector<uint8_t> tag = tags[pictures[p]];
        retimeTag(tag, uint32_t(oracle.times[p]) + 100);
        add(tag);
    }
    add(infoFrameTag(1250, 1));
    for (size_t p = 12; p < 20; ++p) {
        std::vector<uint8_t> tag = tags[pictures[p]];
        retimeTag(tag, uint32_t(oracle.times[p]) + 100);
        add(tag);
    }
    test::TempDirectory dir;
    std::string path = dir.file("client_seek.flv");
    test::writeFileBytes(path, file);
    std::vector<Shown> shown = playOnVideo(path, 0, nullptr, 30);
    int32_t beforeKey = 0, afterKey = 0;
    for (const Shown& s : shown) {
        if (!s.fed || s.timeMs < 1300 || s.timeMs > oracle.times.back() + 100 || s.pixels.empty())
            continue;
        size_t index = 0;
        oracle.due(s.timeMs - 100, &index);
        test::expectShowsPicture(s.pixels, oracle.pictures, index, 40.0, "time " + std::to_string(s.timeMs));
        (index < 16 ? beforeKey : afterKey) += 1;
    }
    // Pictures 12 to 15 decode only from the key frame resent.
    EXPECT_GE(beforeKey, 3);
    EXPECT_GE(afterKey, 3);
}

// An FLV file's tags split in two: its header with the tags of the kinds
// in `kinds` before untilMs, and every other tag (in the file's order).
std::pair<std::vector<uint8_t>, std::vector<uint8_t>> splitFlv(const std::string& path, std::vector<uint8_t> kinds,
                                                               uint32_t untilMs) {
    std::vector<uint8_t> all = test::fileBytes(path);
    std::vector<uint8_t> first, rest;
    if (all.size() < 13)
        return {first, rest};
    size_t at = (size_t(all[5]) << 24 | size_t(all[6]) << 16 | size_t(all[7]) << 8 | all[8]) + 4;
    first.assign(all.begin(), all.begin() + long(at));
    while (at + 11 <= all.size()) {
        size_t end = at + 11 + (size_t(all[at + 1]) << 16 | size_t(all[at + 2]) << 8 | all[at + 3]) + 4;
        if (end > all.size())
            break;
        uint32_t t = uint32_t(all[at + 7]) << 24 | uint32_t(all[at + 4]) << 16 | uint32_t(all[at + 5]) << 8 | all[at + 6];
        bool early = std::find(kinds.begin(), kinds.end(), all[at]) != kinds.end() && t < untilMs;
        std::vector<uint8_t>& to = early ? first : rest;
        to.insert(to.end(), all.begin() + long(at), all.begin() + long(end));
        at = end;
    }
    return {first, rest};
}

// Appended bytes whose pictures come after their sound began to play (the
// sound's first second and the data first, the rest a second later): the
// decoder set up for the sound alone takes the late video track (with AAC
// sound, by being set up again for both and feeding the sound not yet
// heard again), and from the tick after the pictures came the stage shows
// FFmpeg's decode of the picture due, the sound playing on.
TEST(NetStreamOneDecoder, PicturesThatComeAfterTheSoundBeganPlayBesideIt) {
    std::string path = testing::netStreamFixture("avc_aac.flv");
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, kWidth, kHeight);
    ASSERT_EQ(oracle.pictures.size(), 20u);
    test::TempDirectory dir;
    auto [sound, rest] = splitFlv(path, {8, 18}, 1000);
    std::string first = dir.file("sound.flv"), second = dir.file("rest.flv");
    test::writeFileBytes(first, sound);
    test::writeFileBytes(second, rest);
    auto load = [](const char* name, const std::string& file, const std::string& then) {
        return std::string("      var ") + name + ":URLLoader = new URLLoader(); " + name + ".dataFormat = 'binary';\n"
               "      " + name + ".addEventListener('complete', function(e:Event):void { " + then + " });\n"
               "      " + name + ".load(new URLRequest('" + testing::fileUrl(file) + "'));\n";
    };
    std::string program = testing::soundScriptProgram(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc);\n"
        "      var v:Video = new Video(64, 48); v.deblocking = 1; addChild(v); v.attachNetStream(stream);\n" +
            load("a", first,
                 "stream.play(null); stream.appendBytesAction('resetBegin'); stream.appendBytes(a.data); "
                 "trace('fed');") +
            load("b", second, "more = b.data;"),
        "if (frame == 12 && more) { stream.appendBytes(more); stream.appendBytesAction('endSequence'); "
        "trace('more'); }\n"
        "trace('t', Math.round(stream.time * 1000));",
        "    public var stream:NetStream;\n    public var more:ByteArray;\n");
    testing::MovieFile file(program, kVideoMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    // (stream time, stage) of the ticks after the pictures were appended.
    std::vector<std::pair<int64_t, std::vector<uint32_t>>> after;
    bool fed = false, more = false;
    test::Pcm out = test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        for (int32_t frame = 0; frame < 40; ++frame) {
            driver.frames(1);
            bool appended = more;
            int64_t timeMs = -1;
            for (const std::string& line : driver.takeTrace()) {
                fed = fed || line == "fed";
                more = more || line == "more";
                if (line.rfind("t ", 0) == 0)
                    timeMs = std::stoll(line.substr(2));
            }
            PixelFrame f = driver.captureStage();
            if (appended && f.width == kWidth && f.height == kHeight)
                after.emplace_back(timeMs, std::vector<uint32_t>(f.pixels.begin(), f.pixels.end()));
        }
    });
    ASSERT_TRUE(fed);
    ASSERT_TRUE(more);
    ASSERT_GE(after.size(), 10u);
    // The sound played before the pictures came: the stream's time moved.
    EXPECT_GT(after.front().first, 500);
    int32_t checked = 0;
    for (const auto& [timeMs, pixels] : after) {
        if (timeMs > oracle.times.back() + 100)
            break;
        size_t index = 0;
        oracle.due(timeMs, &index);
        test::expectShowsPicture(pixels, oracle.pictures, index, 35.0, "time " + std::to_string(timeMs));
        checked += 1;
    }
    EXPECT_GE(checked, 6);
    // The sound is heard for about the file's two seconds.
    const int32_t threshold = 256;
    int64_t loud = 0;
    for (size_t i = 0; i < out.samples.size(); i += size_t(out.channels))
        loud += std::abs(int32_t(out.samples[i])) > threshold ? 1 : 0;
    EXPECT_GT(double(loud) / out.rate, 1.5);
}

// The byte offset of the first video key frame tag of an FLV at or after
// atMs (where a script appends from to seek there), or 0.
size_t keyFrameTagAt(const std::vector<uint8_t>& flv, int64_t atMs) {
    size_t at = 13;
    while (at + 11 <= flv.size()) {
        size_t size = size_t(flv[at + 1]) << 16 | size_t(flv[at + 2]) << 8 | flv[at + 3];
        int64_t time = int64_t(flv[at + 7]) << 24 | int64_t(flv[at + 4]) << 16 | int64_t(flv[at + 5]) << 8 | flv[at + 6];
        if (at + 11 + size > flv.size())
            break;
        bool key = flv[at] == 9 && size > 0 && (flv[at + 11] >> 4) == 1;
        // An AVC key frame after its configuration (packet type 1).
        bool picture = (flv[at + 11] & 0x0f) != 7 || (size > 1 && flv[at + 12] == 1);
        if (key && picture && time >= atMs)
            return at;
        at += 11 + size + 4;
    }
    return 0;
}

struct PausedSeekCase {
    const char* name;
    const char* file;
    const char* arguments;  // ffmpeg's, or null for a shared fixture
    uint32_t chunk;
    int64_t targetMs;
    // The seek lands on the key frame at or after the target (an FLV's;
    // the script appends from there), else on the one before, from which
    // it decodes up to the target.
    bool landsAfter;
};

class NetStreamPausedSeek : public ::testing::TestWithParam<PausedSeekCase> {};

// A seek while the stream is paused shows the picture at the seek's time
// at once, the stream standing still: from within a few frames of the
// seek on, the stage holds FFmpeg's decode of the picture due at the time
// the stream reports, near the target and apart from the picture the pause
// began on, and the seek is notified and completes.
TEST_P(NetStreamPausedSeek, ThePictureOfTheSeeksTimeShowsWhilePaused) {
    const PausedSeekCase& c = GetParam();
    std::string path = c.arguments ? test::ffmpegFixture(c.file, c.arguments) : testing::netStreamFixture(c.file);
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, kWidth, kHeight);
    ASSERT_GT(oracle.pictures.size(), 10u);
    std::string append;
    if (c.chunk != 0) {
        size_t offset = keyFrameTagAt(test::fileBytes(path), c.targetMs);
        ASSERT_GT(offset, 0u);
        append = "        stream.appendBytesAction('resetSeek'); var piece:ByteArray = new ByteArray();\n"
                 "        piece.writeBytes(bytes, " + std::to_string(offset) + "); stream.appendBytes(piece);\n";
    }
    std::string each =
        "if (frame == 1) stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "  trace('status', e.info.code);\n"
        "  if (e.info.code == 'NetStream.Seek.Notify') {\n" + append + "  }\n"
        "});\n"
        "if (frame == 8) stream.pause(); if (frame == 12) stream.seek(" + std::to_string(double(c.targetMs) / 1000.0) + ");\n";
    std::vector<Shown> shown = playOnVideo(path, c.chunk, nullptr, 30, each);
    ASSERT_EQ(shown.size(), 30u);
    ASSERT_FALSE(shown[10].pixels.empty());
    size_t pausedOn = 0;
    oracle.due(shown[10].timeMs, &pausedOn);
    bool notified = false, completed = false;
    for (size_t frame = 12; frame < shown.size(); ++frame)
        for (const std::string& line : shown[frame].lines) {
            notified = notified || line == "status NetStream.Seek.Notify";
            completed = completed || line == "status NetStream.Seek.Complete";
        }
    EXPECT_TRUE(notified);
    EXPECT_TRUE(completed) << "the seek did not complete while paused";
    // FFmpeg's picture at the target, or at the key frame the seek landed
    // on after it.
    size_t expected = 0;
    oracle.due(c.targetMs, &expected);
    if (c.landsAfter) {
        int64_t key = -1;
        for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
            if (p.key && p.pts >= c.targetMs && (key < 0 || p.pts < key))
                key = p.pts;
        ASSERT_GE(key, 0);
        oracle.due(key, &expected);
    }
    ASSERT_NE(expected, pausedOn);
    int64_t stands = shown[20].timeMs;
    EXPECT_GE(stands, c.targetMs - 1000);
    EXPECT_LE(stands, c.targetMs + 1000);
    for (size_t frame = 16; frame < shown.size(); ++frame) {
        const Shown& s = shown[frame];
        ASSERT_FALSE(s.pixels.empty()) << "frame " << frame;
        EXPECT_EQ(s.timeMs, stands) << "frame " << frame << ": the paused stream's time moved";
        test::expectShowsPicture(s.pixels, oracle.pictures, expected, 40.0,
                                 "frame " + std::to_string(frame) + " time " + std::to_string(s.timeMs));
    }
}

const char kAvcMp3[] = "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 "
                       "-c:v libx264 -preset fast -g 8 -pix_fmt yuv420p -c:a libmp3lame -ar 22050 -f flv";
const char kAvcAacMp4[] = "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i sine=frequency=440:sample_rate=22050 -t 3 "
                          "-c:v libx264 -preset fast -g 8 -pix_fmt yuv420p -c:a aac -ar 22050 -f mp4";

INSTANTIATE_TEST_SUITE_P(
    Sources, NetStreamPausedSeek,
    ::testing::Values(PausedSeekCase{"SorensonFlv", "spark_mp3.flv", nullptr, 0, 1300, true},
                      PausedSeekCase{"H264Flv", "avc_mp3.flv", kAvcMp3, 0, 2000, true},
                      PausedSeekCase{"H264Mp4", "avc_aac_g8.mp4", kAvcAacMp4, 0, 2000, false},
                      PausedSeekCase{"SorensonAppended", "spark_mp3.flv", nullptr, 4096, 1300, true},
                      PausedSeekCase{"H264Appended", "avc_mp3.flv", kAvcMp3, 4096, 2000, true}),
    [](const ::testing::TestParamInfo<PausedSeekCase>& info) { return std::string(info.param.name); });

// A file whose only key frame is its first (x264 with a long group of
// pictures, AAC) has a tone at 0.2 to 0.5 s and at 2.0 to 2.3 s. A seek
// to 1 s reads it again from that key frame: the pictures before the
// target are decoded and passed over, the sound before it is not heard,
// and the stream plays on from the target at once, its sound in step.
struct SeekSoundCase {
    const char* name;
    const char* each;  // the script's seek (and pause) by frame
    int32_t playsFrom;  // the movie's frame from which the stream plays on
};

class NetStreamSeekSound : public ::testing::TestWithParam<SeekSoundCase> {};

TEST_P(NetStreamSeekSound, TheSoundBeforeTheTargetIsNotHeardAndThePlayGoesOnAtOnce) {
    const SeekSoundCase& c = GetParam();
    std::string path = test::ffmpegFixture(
        "avc_aac_one_key_tones.mp4",
        "-f lavfi -i testsrc2=size=64x48:rate=10 -f lavfi -i \"sine=frequency=1000:sample_rate=22050:samples_per_frame=441,"
        "volume='between(t\\,0.2\\,0.5)+between(t\\,2\\,2.3)':eval=frame\" -t 4 "
        "-c:v libx264 -preset fast -g 250 -pix_fmt yuv420p -c:a aac -ar 22050 -f mp4");
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, kWidth, kHeight);
    ASSERT_GT(oracle.pictures.size(), 30u);
    test::Pcm mixed;
    std::vector<Shown> shown = playOnVideo(path, 0, &mixed, 45, c.each);
    ASSERT_EQ(shown.size(), 45u);
    // (virtual clock, stream time) from the frame the play goes on.
    std::vector<std::pair<double, double>> clock;
    for (size_t frame = size_t(c.playsFrom); frame < shown.size(); ++frame) {
        const Shown& s = shown[frame];
        clock.emplace_back(s.nowMs, double(s.timeMs));
        ASSERT_GE(s.timeMs, 1000) << "frame " << frame;
        // A tick is 100 ms: two ticks after it goes on the stream has
        // moved on with the clock, not stood at the target.
        if (frame >= size_t(c.playsFrom) + 2 && s.timeMs < 3900) {
            EXPECT_GE(s.timeMs, 1000 + (int64_t(frame) - c.playsFrom - 2) * 100) << "frame " << frame;
            size_t index = 0;
            oracle.due(s.timeMs, &index);
            test::expectShowsPicture(s.pixels, oracle.pictures, index, 40.0,
                                     "frame " + std::to_string(frame) + " time " + std::to_string(s.timeMs));
        }
    }
    // After the seek only the second tone is heard, when the stream's time
    // reaches it (within a mixer buffer).
    double since = shown[size_t(c.playsFrom)].nowMs;
    std::vector<double> after;
    for (double onset : soundOnsets(mixed))
        if (onset >= since)
            after.push_back(onset);
    double due = testing::clockWhenStreamReached(clock, 2000);
    ASSERT_GE(due, 0);
    ASSERT_EQ(after.size(), 1u) << "the sound before the target was heard: " << ::testing::PrintToString(after)
                                << " (the second tone is due at " << due << ")";
    EXPECT_NEAR(after[0], due, 1024 * 1000.0 / 44100.0 + 1);
}

INSTANTIATE_TEST_SUITE_P(
    Seeks, NetStreamSeekSound,
    ::testing::Values(SeekSoundCase{"WhilePlaying", "if (frame == 15) stream.seek(1);\n", 15},
                      SeekSoundCase{"WhilePaused",
                                    "if (frame == 12) stream.pause(); if (frame == 15) stream.seek(1);\n"
                                    "if (frame == 18) stream.resume();\n",
                                    18}),
    [](const ::testing::TestParamInfo<SeekSoundCase>& info) { return std::string(info.param.name); });

// close ends the play and leaves its last picture on the Video, and the
// stream plays again; dispose lets the Video go blank (the stage as it
// was before the play), forgets what the play named and takes no command
// after it: a play then plays nothing.
class NetStreamEnd : public ::testing::TestWithParam<const char*> {};

TEST_P(NetStreamEnd, CloseKeepsTheLastPictureAndDisposeLetsTheVideoGo) {
    std::string path = testing::netStreamFixture("spark_only.flv");
    ASSERT_FALSE(path.empty());
    std::string how = GetParam();
    std::string url = testing::fileUrl(path);
    std::string program = testing::soundScriptProgram(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc); stream.client = {};\n"
        "      stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
        "        trace('status', e.info.code, frame); });\n"
        "      var v:Video = new Video(64, 48); v.deblocking = 1; addChild(v); v.attachNetStream(stream);\n",
        "if (frame == 2) stream.play('" + url + "');\n"
        "if (frame == 12) { stream." + how + "(); trace('ended', stream.time, stream.info.resourceName); }\n"
        "if (frame == 14) stream.play('" + url + "');\n",
        "    public var stream:NetStream;\n");
    test::TempDirectory dir;
    testing::MovieFile file(program, kVideoMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    std::vector<std::vector<uint32_t>> stage;
    Lines trace;
    test::playMovieToWav(file.moviePath, dir, 0, [&](PlayerDriver& driver) {
        for (int32_t frame = 1; frame <= 20; ++frame) {
            driver.frames(1);
            PixelFrame f = driver.captureStage();
            stage.emplace_back(f.pixels.begin(), f.pixels.end());
        }
        trace = driver.takeTrace();
    });
    ASSERT_EQ(stage.size(), 20u);
    // stage[i] is the stage after the script of frame i (the stream's
    // picture of a frame shows before its script runs): the first play
    // shows its first picture at frame 3, the end comes at frame 12 and
    // the second play at 14.
    const std::vector<uint32_t>& blank = stage[0];
    ASSERT_NE(stage[3], blank) << "the stream showed nothing";
    bool dispose = how == "dispose";
    if (dispose)
        EXPECT_EQ(stage[12], blank);
    else
        EXPECT_NE(stage[12], blank);
    for (size_t i : {13u, 14u})
        EXPECT_EQ(stage[i], stage[12]) << "frame " << i;
    // The second play shows the file from its first picture on.
    EXPECT_EQ(stage[15], dispose ? blank : stage[3]);
    EXPECT_EQ(stage[19], dispose ? blank : stage[7]);
    EXPECT_EQ(lineStarting(trace, "ended"), dispose ? "ended 0 null" : "ended 0 " + url);
    // Every event after the end comes from the second play (none after a
    // dispose).
    Lines after;
    for (const std::string& line : trace)
        if (line.rfind("status ", 0) == 0 && std::stoi(line.substr(line.rfind(' ') + 1)) >= 12)
            after.push_back(line.substr(0, line.rfind(' ')));
    if (dispose) {
        EXPECT_TRUE(after.empty()) << ::testing::PrintToString(after);
    } else {
        ASSERT_FALSE(after.empty());
        EXPECT_EQ(after.front(), "status NetStream.Play.Start") << ::testing::PrintToString(after);
    }
}

INSTANTIATE_TEST_SUITE_P(Ends, NetStreamEnd, ::testing::Values("close", "dispose"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param) == "close" ? "Close" : "Dispose";
                         });

INSTANTIATE_TEST_SUITE_P(Sources, NetStreamVideo, ::testing::Values(0u, 4096u, kPlayBytes),
                         [](const ::testing::TestParamInfo<uint32_t>& info) {
                             return info.param == 0            ? std::string("PlayedFromItsUrl")
                                    : info.param == kPlayBytes ? std::string("PlayedFromAByteArray")
                                                    : "AppendedInPiecesOf" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace tuvo
