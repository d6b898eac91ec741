// The native video road: a local MP4 file a NetStream shows on a StageVideo
// plays on the platform's movie player, not through the stream engine's
// decoders. The picture on the stage at each tick is FFmpeg's own decode
// (edit lists applied, as the ffmpeg command applies them) of the frame due
// at the stream's time; the status events, "renderState" and onMetaData
// come in the order the road gives them; seek and pause move the player.
// Headless, on the virtual clock.
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/NativeVideoSurface.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/display/tests/OraclePictures.h"

namespace tuvo {
namespace native_video {

constexpr int32_t kWidth = 64, kHeight = 48;

const char kMovie[] = "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n";

// The H.264 and AAC file of the stream tests: libx264's B-frames give its
// video track an edit list that trims the start.
std::string fixture() { return testing::netStreamFixture("avc_aac.mp4"); }

std::string program(const std::string& url, const std::string& body, const std::string& each) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n"
           "  import zarvel.geom.*;\n  import zarvel.net.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var stream:NetStream;\n    public var plane:StageVideo;\n    public var frame:int = 0;\n"
           "    public function Main() {\n"
           "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      stream = new NetStream(nc);\n"
           "      stream.client = {onMetaData: function(m:Object):void {\n"
           "          trace('meta', m.duration, m.width, m.height); },\n"
           "        onPlayStatus: function(i:Object):void { trace('playStatus', i.code); }};\n"
           "      stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
           "        trace('status', e.info.code, e.info.level); });\n"
           "      plane = stage.stageVideos[0];\n"
           "      plane.addEventListener('renderState', function(e:StageVideoEvent):void {\n"
           "        trace('render', e.status); });\n"
           "      plane.viewPort = new Rectangle(0, 0, 64, 48);\n"
           "      plane.attachNetStream(stream);\n" +
           body + "      stream.play('" + url +
           "');\n"
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        frame++; " +
           each +
           "\n"
           "        trace('t', Math.round(stream.time * 1000), stream.decodedFrames);\n"
           "      });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

struct Shown {
    int64_t timeMs = -1;
    std::vector<uint32_t> pixels;  // ARGB, the top row first
};

struct Played {
    std::vector<Shown> shown;
    Lines trace;
};

Played play(const std::string& url, const std::string& body, const std::string& each, int32_t count) {
    testing::MovieFile file(program(url, body, each), kMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    options.stageVideoPlanes = 1;
    PlayerDriver driver(options);
    Played run;
    if (!driver.launch()) {
        ADD_FAILURE() << driver.error();
        return run;
    }
    EXPECT_TRUE(driver.runUntilMovieReady());
    for (int32_t i = 0; i < count; ++i) {
        driver.frames(1);
        Shown s;
        for (const std::string& line : driver.takeTrace()) {
            if (line.rfind("t ", 0) == 0)
                s.timeMs = std::stoll(line.substr(2));
            run.trace.push_back(line);
        }
        PixelFrame f = driver.captureStage();
        if (f.width == kWidth && f.height == kHeight)
            s.pixels.assign(f.pixels.begin(), f.pixels.end());
        run.shown.push_back(std::move(s));
    }
    return run;
}

// FFmpeg's pictures of the file in presentation order, through the
// codecs' BT.601 converter, and their times (ms).
struct Oracle {
    std::vector<std::vector<uint32_t>> pictures;
    std::vector<int64_t> times;
    const std::vector<uint32_t>* due(int64_t timeMs, size_t* index = nullptr) const {
        auto at = std::upper_bound(times.begin(), times.end(), timeMs);
        size_t i = at == times.begin() ? 0 : size_t(at - times.begin()) - 1;
        if (index)
            *index = i;
        return pictures.empty() ? nullptr : &pictures[i];
    }
};

Oracle oracle(const std::string& path) {
    Oracle o;
    std::string raw = path + "." + std::to_string(getpid()) + ".yuv";
    EXPECT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y -i '" + path +
                                 "' -f rawvideo -pix_fmt yuv420p -fps_mode passthrough '" + raw + "'"));
    std::vector<uint8_t> yuv = test::fileBytes(raw);
    std::remove(raw.c_str());
    size_t frameBytes = size_t(kWidth) * kHeight * 3 / 2;
    YuvConverter* c = createYuvConverter(0, 0);
    for (size_t at = 0; at + frameBytes <= yuv.size(); at += frameBytes) {
        std::vector<uint32_t> argb(size_t(kWidth) * kHeight);
        PixelTarget target;
        target.width = kWidth;
        target.rows = kHeight;
        target.stride = kWidth * 4;
        target.pixels = reinterpret_cast<uint8_t*>(argb.data());
        const uint8_t* y = yuv.data() + at;
        convertYuv420ToArgb(c, y, y + kWidth * kHeight, y + kWidth * kHeight * 5 / 4, kWidth, kWidth / 2, kWidth,
                            kHeight, target);
        o.pictures.push_back(std::move(argb));
    }
    destroyYuvConverter(c);
    std::string times = test::commandOutput("ffprobe -v error -select_streams v -show_entries "
                                            "frame=best_effort_timestamp_time -of csv=p=0 '" + path + "'");
    for (size_t start = 0; start < times.size();) {
        size_t end = times.find('\n', start);
        std::string line = times.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            o.times.push_back(std::llround(std::stod(line) * 1000));
        start = end == std::string::npos ? times.size() : end + 1;
    }
    EXPECT_EQ(o.pictures.size(), o.times.size());
    return o;
}

Lines linesStarting(const Lines& trace, const std::string& head) {
    Lines out;
    for (const std::string& l : trace)
        if (l.rfind(head, 0) == 0)
            out.push_back(l);
    return out;
}

TEST(NativeVideoRoad, TheNameChoosesTheRoad) {
    struct Case {
        const char* name;
        bool native;
    };
    const Case cases[] = {{"video/clip.mp4", true},   {"CLIP.MP4", true},   {"x.mp4?q=1", true},
                          {"a.mp4", true},            {".mp4", false},      {"a.m3u8", true},
                          {".m3u8", false},           {"x.mov", true},      {"x.m4v", true},
                          {"x.f4v", true},            {"x.3gp", true},      {"x.3G2", true},
                          {"x.m4a", true},            {"x.flv", false},     {"x.mp4.flv", false},
                          {"x.flv?y.mp4", false},     {"mp4", false},       {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(nativeVideoName(c.name), c.native) << c.name;
}

TEST(NativeVideoRoad, ThePlaneShowsFfmpegsDecodeOfTheDueFrame) {
    std::string path = fixture();
    Oracle o = oracle(path);
    ASSERT_GE(o.pictures.size(), 15u);
    Played run = play(testing::fileUrl(path), "", "", 24);
    int32_t compared = 0;
    std::vector<size_t> indices;
    for (const Shown& s : run.shown) {
        if (s.timeMs < 0 || s.pixels.empty())
            continue;
        size_t index = 0;
        const std::vector<uint32_t>* due = o.due(s.timeMs, &index);
        ASSERT_NE(due, nullptr);
        double psnr = test::colourPsnr(s.pixels, *due);
        EXPECT_GE(psnr, 40.0) << "time " << s.timeMs << " frame " << index;
        // And no other frame of the file matches it better.
        for (size_t k = 0; k < o.pictures.size(); ++k)
            if (k != index && o.pictures[k] != *due)
                EXPECT_LT(test::colourPsnr(s.pixels, o.pictures[k]), psnr) << "time " << s.timeMs << " frame " << k;
        indices.push_back(index);
        compared += 1;
    }
    EXPECT_GE(compared, 18);
    // The pictures move on with the clock.
    ASSERT_FALSE(indices.empty());
    EXPECT_GE(indices.back(), 15u);
}

TEST(NativeVideoRoad, StatusRenderStateAndMetaDataComeInTheRoadsOrder) {
    std::string path = fixture();
    Played run = play(testing::fileUrl(path), "", "", 40);
    Lines events;
    for (const std::string& l : run.trace)
        if (l.rfind("status ", 0) == 0 || l.rfind("render ", 0) == 0 || l.rfind("meta ", 0) == 0 ||
            l.rfind("playStatus ", 0) == 0)
            events.push_back(l);
    // ffprobe's length and size.
    std::string duration = test::commandOutput("ffprobe -v error -show_entries format=duration -of csv=p=0 '" + path + "'");
    double seconds = std::stod(duration);
    ASSERT_GE(events.size(), 7u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "render accelerated");
    EXPECT_EQ(events[1], "status NetStream.Play.Start status");
    EXPECT_EQ(events[2], "status NetStream.Buffer.Full status");
    ASSERT_EQ(events[3].rfind("meta ", 0), 0u) << events[3];
    double metaDuration = 0;
    int width = 0, height = 0;
    ASSERT_EQ(std::sscanf(events[3].c_str(), "meta %lf %d %d", &metaDuration, &width, &height), 3) << events[3];
    EXPECT_NEAR(metaDuration, seconds, 0.001);
    EXPECT_EQ(width, kWidth);
    EXPECT_EQ(height, kHeight);
    EXPECT_EQ(events[4], "status NetStream.Play.Stop status");
    EXPECT_EQ(events[5], "playStatus NetStream.Play.Complete");
    EXPECT_EQ(events[6], "status NetStream.Buffer.Empty status");
    // Nothing went through the engine's own decoders: the stream's decoded
    // frames are the player's, as many as ffprobe's.
    Lines ticks = linesStarting(run.trace, "t ");
    ASSERT_FALSE(ticks.empty());
    Oracle o = oracle(path);
    int64_t endTime = 0, frames = 0;
    ASSERT_EQ(std::sscanf(ticks.back().c_str(), "t %ld %ld", &endTime, &frames), 2);
    EXPECT_EQ(frames, int64_t(o.pictures.size()));
    EXPECT_GE(endTime, std::llround(seconds * 1000) - 50);
}

TEST(NativeVideoRoad, AMissingFileIsNotFound) {
    Played run = play(testing::fileUrl("/nonexistent/clip.mp4"), "", "", 4);
    Lines codes = testing::codesOf(run.trace);
    ASSERT_EQ(codes.size(), 1u) << ::testing::PrintToString(run.trace);
    EXPECT_EQ(codes[0], "NetStream.Play.StreamNotFound");
    EXPECT_TRUE(linesStarting(run.trace, "render ").empty());
}

TEST(NativeVideoRoad, AFileThePlayerCannotReadFails) {
    // An FLV file named as an MP4: the movie player finds no movie in it.
    std::string flv = testing::netStreamFixture("spark_only.flv");
    std::string named = flv + "." + std::to_string(getpid()) + ".mp4";
    ASSERT_TRUE(runCommand("cp '" + flv + "' '" + named + "'"));
    Played run = play(testing::fileUrl(named), "", "", 4);
    std::remove(named.c_str());
    Lines events;
    for (const std::string& l : run.trace)
        if (l.rfind("status ", 0) == 0 || l.rfind("render ", 0) == 0)
            events.push_back(l);
    ASSERT_EQ(events.size(), 2u) << ::testing::PrintToString(events);
    EXPECT_EQ(events[0], "render unavailable");
    EXPECT_EQ(events[1], "status NetStream.Play.Failed error");
}

TEST(NativeVideoRoad, SeekShowsTheFrameAtTheTargetAndRefusesTheEnd) {
    std::string path = fixture();
    Oracle o = oracle(path);
    // Frame 3 seeks to 1.2 s; frame 8 seeks to the end, which is refused.
    Played run = play(testing::fileUrl(path), "",
                   "if (frame == 3) stream.seek(1.2); if (frame == 8) stream.seek(2.5);", 10);
    Lines codes = testing::codesOf(run.trace);
    ASSERT_GE(codes.size(), 4u) << ::testing::PrintToString(codes);
    EXPECT_EQ(codes[2], "NetStream.Seek.Notify");
    EXPECT_EQ(codes[3], "NetStream.Seek.InvalidTime");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Seek.Notify"), 1);
    // The tick after the seek stands at its target and shows its frame.
    const Shown& after = run.shown[3];
    EXPECT_GE(after.timeMs, 1200);
    EXPECT_LT(after.timeMs, 1400);
    size_t index = 0;
    const std::vector<uint32_t>* due = o.due(after.timeMs, &index);
    ASSERT_NE(due, nullptr);
    EXPECT_GE(test::colourPsnr(after.pixels, *due), 40.0) << "frame " << index;
}

TEST(NativeVideoRoad, PauseHoldsTheClockAndThePicture) {
    std::string path = fixture();
    Played run = play(testing::fileUrl(path), "", "if (frame == 4) stream.pause(); if (frame == 9) stream.resume();", 12);
    Lines codes = testing::codesOf(run.trace);
    EXPECT_NE(std::find(codes.begin(), codes.end(), "NetStream.Pause.Notify"), codes.end());
    EXPECT_NE(std::find(codes.begin(), codes.end(), "NetStream.Unpause.Notify"), codes.end());
    // Paused from the tick after frame 4 to frame 9: time and picture stand.
    for (size_t i = 5; i < 9; ++i) {
        EXPECT_EQ(run.shown[i].timeMs, run.shown[4].timeMs) << i;
        EXPECT_EQ(run.shown[i].pixels, run.shown[4].pixels) << i;
    }
    EXPECT_GT(run.shown[11].timeMs, run.shown[4].timeMs);
}

TEST(NativeVideoRoad, WithoutAStageVideoTheFileTakesTheEnginesRoad) {
    // The same file on a Video: the engine's decoders play it, and no
    // "renderState" comes from a StageVideo.
    std::string path = fixture();
    std::string body = "      plane.attachNetStream(null);\n      var v:Video = new Video(64, 48); addChild(v);\n"
                       "      v.attachNetStream(stream);\n";
    Played run = play(testing::fileUrl(path), body, "", 6);
    EXPECT_TRUE(linesStarting(run.trace, "render ").empty());
    Lines codes = testing::codesOf(run.trace);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], "NetStream.Play.Start");
}

}  // namespace native_video
}  // namespace tuvo
