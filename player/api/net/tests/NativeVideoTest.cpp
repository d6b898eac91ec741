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
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/NativeVideoSurface.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/display/tests/OraclePictures.h"
#include "player/stage/StageDisplayPolicy.h"

namespace tuvo {
namespace native_video {

using testing::Lines;
using testing::linesStarting;

constexpr int32_t kWidth = 64, kHeight = 48;

const char kMovie[] = "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n";

// The H.264 and AAC file of the stream tests: libx264's B-frames give its
// video track an edit list that trims the start.
std::string fixture() { return testing::netStreamFixture("avc_aac.mp4"); }

std::string program(const std::string& url, const std::string& body, const std::string& each,
                    const std::string& afterPlay = "") {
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
           body + "      stream.play('" + url + "');\n" + afterPlay +
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        frame++; " +
           each +
           "\n"
           "        trace('t', Math.round(stream.time * 1000), stream.decodedFrames, stream.info.droppedFrames);\n"
           "      });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// The body that shows the stream on a Video instead: the engine's road.
const char kVideoRoad[] =
    "      plane.attachNetStream(null);\n      var v:Video = new Video(64, 48); addChild(v);\n"
    "      v.attachNetStream(stream);\n";

struct Shown {
    int64_t timeMs = -1;
    std::vector<uint32_t> pixels;  // ARGB, the top row first
};

struct Played {
    std::vector<Shown> shown;
    Lines trace;
};

// With gl the stage is drawn by OpenGL; `display` tells which display drew
// it.
// With appDir the movie runs as the application of that folder (its
// descriptor and the movie as Main.swf are written there).
// afterFrame runs after each frame's picture was taken (its index).
Played play(const std::string& url, const std::string& body, const std::string& each, int32_t count,
            bool gl = false, std::string* display = nullptr, const std::string& afterPlay = "",
            const std::string& appDir = "",
            const std::function<void(PlayerDriver&, int32_t)>& afterFrame = nullptr) {
    setStageGlForced(gl);
    static std::string reported;
    reported.clear();
    setStageDisplayReporter([](const std::string& line) { reported = line; });
    testing::MovieFile file(program(url, body, each, afterPlay), kMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    if (!appDir.empty()) {
        EXPECT_TRUE(runCommand("mkdir -p '" + appDir + "/META-INF/TUVO' && cp '" + file.moviePath + "' '" + appDir +
                               "/Main.swf'"));
        std::ofstream(appDir + "/META-INF/TUVO/application.xml")
            << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
               "<application xmlns=\"http://ns.korvani.com/tuvo/application/51.1\">\n"
               "  <id>com.example.video</id>\n  <filename>Video</filename>\n"
               "  <versionNumber>1.0.0</versionNumber>\n"
               "  <initialWindow><content>Main.swf</content></initialWindow>\n"
               "</application>\n";
        options.target = appDir;
    }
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
        if (afterFrame)
            afterFrame(driver, i);
    }
    setStageGlForced(false);
    setStageDisplayReporter(nullptr);
    if (display)
        *display = reported;
    return run;
}

using Oracle = test::FilePictures;

Oracle oracle(const std::string& path) { return test::filePictures(path, kWidth, kHeight); }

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

// Both roads (the platform's player on a StageVideo, the engine's decoders
// on a Video), each on the software rasterizer's display and on OpenGL's
// (Mesa's, where an EGL device answers); and the engine's road with the
// same pictures in FLV. The files' B-frames come out of the decoder in a
// different order than they go in: each picture must still show at its
// own presentation time (before the first one's, nothing is compared).
struct DisplayCase {
    bool native;
    bool gl;
    const char* file = "avc_aac.mp4";
};

void PrintTo(const DisplayCase& c, std::ostream* out) {
    *out << (c.native ? "native " : "engine ") << (c.gl ? "OpenGL " : "software ") << c.file;
}

class NativeVideoDisplays : public ::testing::TestWithParam<DisplayCase> {};

TEST_P(NativeVideoDisplays, TheStageShowsFfmpegsDecodeOfTheDueFrame) {
    const DisplayCase c = GetParam();
    std::string path = testing::netStreamFixture(c.file);
    Oracle o = oracle(path);
    ASSERT_GE(o.pictures.size(), 15u);
    // libx264's B-frames: some picture is shown before one decoded earlier.
    std::vector<int64_t> decodeOrder;
    for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
        decodeOrder.push_back(p.pts);
    ASSERT_FALSE(std::is_sorted(decodeOrder.begin(), decodeOrder.end()));
    std::string display;
    Played run = play(testing::fileUrl(path), c.native ? "" : kVideoRoad, "", 24, c.gl, &display);
    if (c.gl && display.find("OpenGL") == std::string::npos)
        GTEST_SKIP() << "no OpenGL display here: " << display;
    int32_t compared = 0;
    std::vector<size_t> indices;
    for (const Shown& s : run.shown) {
        if (s.timeMs < o.times.front() || s.pixels.empty())
            continue;
        size_t index = 0;
        ASSERT_NE(o.due(s.timeMs, &index), nullptr);
        // And no other frame of the file matches it better.
        test::expectShowsPicture(s.pixels, o.pictures, index, 40.0, "time " + std::to_string(s.timeMs));
        indices.push_back(index);
        compared += 1;
    }
    EXPECT_GE(compared, 16);
    // The pictures move on with the clock.
    ASSERT_FALSE(indices.empty());
    EXPECT_GE(indices.back(), 15u);
}

INSTANTIATE_TEST_SUITE_P(Displays, NativeVideoDisplays,
                         ::testing::Values(DisplayCase{true, false}, DisplayCase{true, true}, DisplayCase{false, false},
                                           DisplayCase{false, true}, DisplayCase{false, false, "avc_aac.flv"}),
                         [](const ::testing::TestParamInfo<DisplayCase>& info) {
                             std::string file = info.param.file;
                             return std::string(info.param.native ? "Native" : "Engine") +
                                    (info.param.gl ? "OpenGL" : "Software") + (file.find(".flv") != std::string::npos ? "Flv" : "");
                         });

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
    // Each seek is announced ("SeekStart"), then taken or refused.
    ASSERT_GE(codes.size(), 6u) << ::testing::PrintToString(codes);
    EXPECT_EQ(codes[2], "NetStream.SeekStart.Notify");
    EXPECT_EQ(codes[3], "NetStream.Seek.Notify");
    EXPECT_EQ(codes[4], "NetStream.SeekStart.Notify");
    EXPECT_EQ(codes[5], "NetStream.Seek.InvalidTime");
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

// A seek right after play, before the player started: it starts there
// (a file without sound, whose clock is the player's alone).
TEST(NativeVideoRoad, ASeekBeforeTheStartStartsThere) {
    std::string path = testing::netStreamFixture("avc_30fps.mp4");
    Oracle o = oracle(path);
    Played run = play(testing::fileUrl(path), "", "", 4, false, nullptr, "      stream.seek(1.2);\n");
    Lines codes = testing::codesOf(run.trace);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Seek.Notify"), 1) << ::testing::PrintToString(codes);
    auto first = std::find_if(run.shown.begin(), run.shown.end(), [](const Shown& s) { return s.timeMs >= 0; });
    ASSERT_NE(first, run.shown.end());
    EXPECT_GE(first->timeMs, 1200);
    EXPECT_LT(first->timeMs, 1400);
    size_t index = 0;
    const std::vector<uint32_t>* due = o.due(first->timeMs, &index);
    ASSERT_NE(due, nullptr);
    EXPECT_GE(test::colourPsnr(first->pixels, *due), 40.0) << "frame " << index;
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

// The application leaves the foreground for longer than the file lasts
// (the player pauses): the platform's playback stands where it was,
// silently, and goes on from there when the application comes back,
// without a status event of the script's pause.
TEST(NativeVideoRoad, TheApplicationInTheBackgroundHoldsThePlayback) {
    std::string path = fixture();
    Lines during;
    Played run = play(testing::fileUrl(path), "", "", 12, false, nullptr, "", "",
                      [&](PlayerDriver& driver, int32_t frame) {
                          if (frame != 4)
                              return;
                          driver.setActive(false);
                          driver.advance(3000);
                          during = driver.takeTrace();
                          driver.setActive(true);
                      });
    ASSERT_EQ(run.shown.size(), 12u);
    EXPECT_TRUE(during.empty()) << ::testing::PrintToString(during);
    EXPECT_GT(run.shown[4].timeMs, 0);
    // At most a frame on, give or take the sound's blocks, and playing on.
    EXPECT_GE(run.shown[5].timeMs, run.shown[4].timeMs);
    EXPECT_LE(run.shown[5].timeMs, run.shown[4].timeMs + 150);
    EXPECT_GE(run.shown[11].timeMs - run.shown[5].timeMs, 400);
    Lines codes = testing::codesOf(run.trace);
    for (const char* code : {"NetStream.Pause.Notify", "NetStream.Unpause.Notify", "NetStream.Play.Stop"})
        EXPECT_EQ(std::find(codes.begin(), codes.end(), code), codes.end()) << code;
}

TEST(NativeVideoRoad, WithoutAStageVideoTheFileTakesTheEnginesRoad) {
    // The same file on a Video: the engine's decoders play it, and no
    // "renderState" comes from a StageVideo.
    std::string path = fixture();
    Played run = play(testing::fileUrl(path), kVideoRoad, "", 6);
    EXPECT_TRUE(linesStarting(run.trace, "render ").empty());
    Lines codes = testing::codesOf(run.trace);
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes[0], "NetStream.Play.Start");
}

// A file whose edit list cuts its first half second shows, on both roads,
// what FFmpeg shows (its edit list applied): the picture of 0.5 s first,
// then the others at their times from there.
class NativeVideoEditList : public ::testing::TestWithParam<bool> {};

TEST_P(NativeVideoEditList, TheCutStartIsNotShown) {
    std::string path = testing::netStreamFixture("avc_cut.mp4");
    Oracle o = oracle(path);
    ASSERT_GE(o.pictures.size(), 20u);
    ASSERT_EQ(o.times.front(), 0);
    bool native = GetParam();
    std::string body = native ? "" : kVideoRoad;
    Played run = play(testing::fileUrl(path), body, "", 16);
    EXPECT_EQ(linesStarting(run.trace, "render accelerated").size(), native ? 1u : 0u);
    int32_t compared = 0;
    for (const Shown& s : run.shown) {
        if (s.timeMs < 0 || s.pixels.empty())
            continue;
        size_t index = 0;
        const std::vector<uint32_t>* due = o.due(s.timeMs, &index);
        ASSERT_NE(due, nullptr);
        EXPECT_GE(test::colourPsnr(s.pixels, *due), 40.0) << "time " << s.timeMs << " frame " << index;
        compared += 1;
    }
    EXPECT_GE(compared, 12);
}

// Cut and damaged copies of the file end cleanly on the native road: the
// player fails ("unavailable", Play.Failed) or plays what it can read and
// stops; nothing more follows, nothing crashes or hangs.
TEST(NativeVideoRoad, HostileFilesEndCleanly) {
    std::vector<uint8_t> bytes = test::fileBytes(fixture());
    ASSERT_GT(bytes.size(), 4000u);
    test::TempDirectory dir;
    // The same file with its index first: what follows it is the media.
    std::string first = dir.file("first.mp4");
    ASSERT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y -i '" + fixture() +
                           "' -c copy -movflags +faststart '" + first + "'"));
    std::vector<uint8_t> indexFirst = test::fileBytes(first);
    ASSERT_EQ(indexFirst.size(), bytes.size());
    struct Damage {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<Damage> cases;
    for (size_t cut : {size_t(8), size_t(40), bytes.size() / 4, bytes.size() / 2, bytes.size() - 100})
        cases.push_back({"cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(cut))});
    for (size_t cut : {indexFirst.size() / 2, indexFirst.size() - 100})
        cases.push_back({"cut after the index", std::vector<uint8_t>(indexFirst.begin(), indexFirst.begin() + long(cut))});
    // Every 97th byte after the first 64 flipped; and in the media after
    // the index, every 31st.
    std::vector<uint8_t> flipped = bytes;
    for (size_t i = 64; i < flipped.size(); i += 97)
        flipped[i] ^= 0xff;
    cases.push_back({"flipped", flipped});
    std::vector<uint8_t> flippedMedia = indexFirst;
    for (size_t i = indexFirst.size() / 3; i < flippedMedia.size(); i += 31)
        flippedMedia[i] ^= 0xff;
    cases.push_back({"media flipped", flippedMedia});
    // The header of an MP4, then noise.
    std::vector<uint8_t> noise(bytes.begin(), bytes.begin() + 32);
    for (uint32_t i = 0, x = 12345; i < 20000; ++i, x = x * 1103515245 + 12345)
        noise.push_back(uint8_t(x >> 16));
    cases.push_back({"noise", noise});
    for (size_t k = 0; k < cases.size(); ++k) {
        std::string path = dir.file("damaged" + std::to_string(k) + ".mp4");
        test::writeFileBytes(path, cases[k].bytes);
        Played run = play(testing::fileUrl(path), "", "", 40);
        Lines codes = testing::codesOf(run.trace);
        std::string what = std::string(cases[k].name) + " " + std::to_string(cases[k].bytes.size()) + ": " +
                           ::testing::PrintToString(codes);
        ASSERT_FALSE(codes.empty()) << what;
        bool failed = codes.front() == "NetStream.Play.Failed";
        if (failed) {
            EXPECT_EQ(codes.size(), 1u) << what;
            EXPECT_EQ(linesStarting(run.trace, "render ").size(), 1u) << what;
            EXPECT_EQ(linesStarting(run.trace, "render unavailable").size(), 1u) << what;
        } else {
            EXPECT_EQ(codes.front(), "NetStream.Play.Start") << what;
            EXPECT_NE(std::find(codes.begin(), codes.end(), "NetStream.Play.Stop"), codes.end()) << what;
            EXPECT_EQ(codes.back(), "NetStream.Buffer.Empty") << what;
        }
    }
}

// A close at any tick, or from any of the road's events, ends it: nothing
// more is heard, the plane shows nothing, and the stream plays again.
TEST(NativeVideoRoad, ACloseAtAnyStepEndsItAndTheStreamPlaysAgain) {
    std::string url = testing::fileUrl(fixture());
    for (int32_t at : {1, 2, 3, 8, 24, 30}) {
        Played run = play(url, "",
                          "if (frame == " + std::to_string(at) + ") { stream.close(); trace('closed'); }\n"
                          "if (frame == " + std::to_string(at + 3) + ") stream.play('" + url + "');\n",
                          at + 8);
        std::vector<std::string> after;
        bool closed = false;
        for (const std::string& l : run.trace) {
            if (l == "closed")
                closed = true;
            else if (closed && (l.rfind("status ", 0) == 0 || l.rfind("render ", 0) == 0))
                after.push_back(l);
        }
        ASSERT_TRUE(closed);
        // The next events are the new play's.
        ASSERT_GE(after.size(), 2u) << "closed at " << at << ": " << ::testing::PrintToString(after);
        EXPECT_EQ(after[0], "render accelerated") << at;
        EXPECT_EQ(after[1], "status NetStream.Play.Start status") << at;
        // The tick after the close shows the stage's background alone.
        const Shown& s = run.shown[size_t(at)];
        EXPECT_TRUE(std::all_of(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p == 0xffffffffu; }))
            << "closed at " << at;
    }
    // From each event of the road, a listener closes the stream.
    for (const char* event : {"render", "NetStream.Play.Start", "NetStream.Buffer.Full", "meta", "NetStream.Play.Stop"}) {
        std::string body = std::string("      var closer:Function = function(what:String):void {\n"
                                       "        if (what == '") + event + "') { stream.close(); trace('closed'); } };\n"
                           "      stream.addEventListener('netStatus', function(e:NetStatusEvent):void {\n"
                           "        closer(e.info.code); });\n"
                           "      plane.addEventListener('renderState', function(e:StageVideoEvent):void {\n"
                           "        closer('render'); });\n"
                           "      stream.client.onMetaData = function(m:Object):void { trace('meta'); closer('meta'); };\n";
        Played run = play(url, body, "", 36);
        std::vector<std::string> after;
        bool closed = false;
        for (const std::string& l : run.trace) {
            if (l == "closed")
                closed = true;
            else if (closed && (l.rfind("status ", 0) == 0 || l.rfind("render ", 0) == 0 || l.rfind("meta", 0) == 0))
                after.push_back(l);
        }
        ASSERT_TRUE(closed) << event;
        EXPECT_TRUE(after.empty()) << event << ": " << ::testing::PrintToString(after);
    }
}

// The first frame louder than a threshold (-1: none) of interleaved stereo.
int64_t onsetFrame(const std::vector<int16_t>& samples) {
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs(int32_t(samples[i])) > 256)
            return int64_t(i / 2);
    return -1;
}

// The sound goes to the mixer: the tone that starts 1 s into the file is
// heard when the stream's time (which the picture follows) passes it,
// within one mixer buffer, and what is heard is FFmpeg's decode of it at
// 44.1 kHz stereo (its edit list applied).
TEST(NativeVideoRoad, TheSoundIsFfmpegsDecodeInStepWithTheClock) {
    std::string path = testing::netStreamFixture("avc_delayed_tone.mp4");
    test::TempDirectory dir;
    testing::MovieFile file(program(testing::fileUrl(path), "", ""), kMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    std::vector<std::pair<double, double>> clock;  // (virtual clock ms, stream time ms)
    Lines trace;
    test::Pcm out = test::playMovieToWav(
        file.moviePath, dir, 0,
        [&](PlayerDriver& driver) {
            for (int32_t frame = 0; frame < 30; ++frame) {
                // The stream's time is the clock as the tick's update read
                // it, after the tick's sound was presented.
                driver.frames(1);
                double at = double(driver.now());
                for (const std::string& line : driver.takeTrace()) {
                    trace.push_back(line);
                    if (line.rfind("t ", 0) == 0)
                        clock.emplace_back(at, std::stod(line.substr(2)));
                }
            }
        },
        "", 1);
    ASSERT_FALSE(linesStarting(trace, "render accelerated").empty()) << ::testing::PrintToString(trace);
    ASSERT_EQ(out.rate, 44100);
    ASSERT_EQ(out.channels, 2);
    std::string raw = test::commandOutput("ffmpeg -nostdin -loglevel error -i '" + path +
                                          "' -map 0:a -f s16le -ac 2 -ar 44100 -");
    std::vector<int16_t> reference(raw.size() / 2);
    std::memcpy(reference.data(), raw.data(), reference.size() * 2);
    int64_t refOnset = onsetFrame(reference), onset = onsetFrame(out.samples);
    ASSERT_GE(refOnset, 0);
    ASSERT_GE(onset, 0);
    double toneMs = double(refOnset) * 1000.0 / 44100.0;
    double dueMs = testing::clockWhenStreamReached(clock, toneMs);
    ASSERT_GE(dueMs, 0) << "the stream's time never reached the tone";
    const double bufferMs = 1024 * 1000.0 / 44100.0;
    EXPECT_NEAR(double(onset) * 1000.0 / 44100.0, dueMs, bufferMs + 1);
    // Half a second of the tone, as FFmpeg decodes it (the same decoder and
    // resampler: the samples agree but for where they start).
    const int64_t span = 22050;
    double best = 0;
    for (int64_t shift = -4; shift <= 4; ++shift) {
        double signal = 0, noise = 0;
        for (int64_t k = 0; k < span * 2; ++k) {
            size_t a = size_t((onset + shift) * 2 + k), b = size_t(refOnset * 2 + k);
            if (a >= out.samples.size() || b >= reference.size())
                break;
            double d = double(out.samples[a]) - double(reference[b]);
            signal += double(reference[b]) * double(reference[b]);
            noise += d * d;
        }
        if (signal > 0)
            best = std::max(best, noise == 0 ? 200.0 : 10 * std::log10(signal / noise));
    }
    EXPECT_GE(best, 60.0);
}

// A 30 fps file in a 10 fps movie: of the pictures due in one tick only
// the last shows, the others count as dropped. By ffprobe's times and the
// stream's time at each tick, the pictures decoded so far are those due,
// and the dropped ones all of those but the distinct ones shown.
class NativeVideoDroppedFrames : public ::testing::TestWithParam<bool> {};

TEST_P(NativeVideoDroppedFrames, InfoCountsThePicturesDecodedAndNeverShown) {
    std::string path = testing::netStreamFixture("avc_30fps.mp4");
    Oracle o = oracle(path);
    ASSERT_GE(o.times.size(), 50u);
    bool native = GetParam();
    std::string body = native ? "" : kVideoRoad;
    Played run = play(testing::fileUrl(path), body, "", 16);
    std::vector<size_t> shownIndices;
    int32_t checked = 0;
    for (const std::string& line : linesStarting(run.trace, "t ")) {
        long time = 0, decoded = 0, dropped = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "t %ld %ld %ld", &time, &decoded, &dropped), 3) << line;
        if (decoded == 0)
            continue;
        size_t index = 0;
        o.due(time, &index);
        if (shownIndices.empty() || shownIndices.back() != index)
            shownIndices.push_back(index);
        EXPECT_EQ(decoded, long(index) + 1) << line;
        EXPECT_EQ(dropped, long(index) + 1 - long(shownIndices.size())) << line;
        checked += 1;
    }
    EXPECT_GE(checked, 10);
    // Most pictures went unshown.
    ASSERT_FALSE(shownIndices.empty());
    EXPECT_GE(shownIndices.back() + 1 - shownIndices.size(), 20u);
}

// The sums of ffprobe's packet sizes of one kind of a file ("v" or "a").
double probedPacketBytes(const std::string& path, const char* kind) {
    std::string sizes = test::commandOutput(std::string("ffprobe -v error -select_streams ") + kind +
                                            " -show_entries packet=size -of csv=p=0 '" + path + "'");
    double total = 0;
    for (size_t start = 0; start < sizes.size();) {
        size_t end = sizes.find('\n', start);
        std::string line = sizes.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!line.empty())
            total += std::stod(line);
        start = end == std::string::npos ? sizes.size() : end + 1;
    }
    return total;
}

// On the native road the stream still meters what the player shows and
// reads: one "render" in each tick whose picture (by ffprobe's times and
// the stream's time) is new, currentFPS the file's rate (ffprobe's) once 16
// showed, and 0 after four seconds paused; once played to the end, the
// bytes of each kind that ffprobe's packet sizes add up to.
TEST(NativeVideoRoad, RenderFrameRateAndByteMetersFollowThePlayer) {
    std::string path = fixture();
    Oracle o = oracle(path);
    std::string rate = test::commandOutput("ffprobe -v error -select_streams v -show_entries stream=r_frame_rate "
                                           "-of csv=p=0 '" + path + "'");
    int num = 0, den = 1;
    ASSERT_EQ(std::sscanf(rate.c_str(), "%d/%d", &num, &den), 2) << rate;
    double fileRate = double(num) / den;
    // Played out by frame 30 (2 s at 10 frames a second), then back to the
    // start and paused for 4 s more.
    Played run = play(testing::fileUrl(path), "      stream.addEventListener('render', function(e:Event):void {\n"
                                              "        trace('shown'); });\n",
                      "var i:Object = stream.info;\n"
                      "trace('m', frame, stream.currentFPS, i.byteCount, i.videoByteCount, i.audioByteCount,\n"
                      "  Math.round(stream.time * 1000), stream.decodedFrames);\n"
                      "if (frame == 30) { stream.seek(0); stream.pause(); }", 75);
    int renders = 0, fresh = 0, tick = 0;
    size_t lastIndex = SIZE_MAX;
    std::string endMeters;
    double fps = -1;
    for (const std::string& line : run.trace) {
        if (line == "shown") {
            renders += 1;
            continue;
        }
        if (line.rfind("m ", 0) != 0)
            continue;
        // The time before this frame's script seeks.
        int frame = 0;
        long time = 0, decoded = 0;
        ASSERT_EQ(std::sscanf(line.c_str(), "m %d %lf %*s %*s %*s %ld %ld", &frame, &fps, &time, &decoded), 4) << line;
        if (frame == 29)
            endMeters = line;
        tick += 1;
        size_t index = SIZE_MAX;
        if (decoded > 0)
            o.due(time, &index);
        bool isNew = index != SIZE_MAX && index != lastIndex;
        EXPECT_EQ(renders, isNew ? 1 : 0) << "tick " << tick << " at " << time;
        if (isNew) {
            lastIndex = index;
            fresh += 1;
            if (fresh >= 17 && tick < 30) {
                EXPECT_NEAR(fps, fileRate, 0.01) << "tick " << tick;
            }
        }
        if (fresh < 16) {
            EXPECT_EQ(fps, 0) << "tick " << tick;
        }
        renders = 0;
    }
    // Every picture, and the first again after the seek.
    EXPECT_EQ(size_t(fresh), o.pictures.size() + 1);
    EXPECT_EQ(fps, 0);
    double total = 0, video = 0, sound = 0;
    ASSERT_EQ(std::sscanf(endMeters.c_str(), "m %*d %*s %lf %lf %lf", &total, &video, &sound), 3) << endMeters;
    EXPECT_EQ(video, probedPacketBytes(path, "v"));
    EXPECT_EQ(sound, probedPacketBytes(path, "a"));
    EXPECT_EQ(total, video + sound);
}

// An application's "app:/" names play the files of its folder on both
// roads (the picture FFmpeg's decode of the frame due), and never one
// outside it: "app:/../" names a file that is there, beside the folder,
// and is not found.
class NativeVideoAppNames : public ::testing::TestWithParam<bool> {};

TEST_P(NativeVideoAppNames, AppNamesPlayTheApplicationsFilesOnly) {
    std::string path = testing::netStreamFixture("avc_30fps.mp4");
    Oracle o = oracle(path);
    bool native = GetParam();
    std::string body = native ? "" : kVideoRoad;
    test::TempDirectory dir;
    std::string app = dir.file("app");
    ASSERT_TRUE(runCommand("mkdir -p '" + app + "/media' && cp '" + path + "' '" + app + "/media/clip.mp4' && cp '" +
                           path + "' '" + dir.file("outside.mp4") + "'"));
    Played run = play("app:/media/clip.mp4", body, "", 12, false, nullptr, "", app);
    Lines codes = testing::codesOf(run.trace);
    ASSERT_FALSE(codes.empty()) << ::testing::PrintToString(run.trace);
    EXPECT_EQ(codes[0], "NetStream.Play.Start");
    int32_t compared = 0;
    for (const Shown& s : run.shown) {
        if (s.timeMs <= 0 || s.pixels.empty())
            continue;
        size_t index = 0;
        const std::vector<uint32_t>* due = o.due(s.timeMs, &index);
        ASSERT_NE(due, nullptr);
        EXPECT_GE(test::colourPsnr(s.pixels, *due), 40.0) << "time " << s.timeMs << " frame " << index;
        compared += 1;
    }
    EXPECT_GE(compared, 8);
    for (const char* outside : {"app:/../outside.mp4", "app:/media/../../outside.mp4", "app:/%2e%2e/outside.mp4"}) {
        Played refused = play(outside, body, "", 4, false, nullptr, "", app);
        EXPECT_EQ(testing::codesOf(refused.trace), Lines{"NetStream.Play.StreamNotFound"})
            << outside << ": " << ::testing::PrintToString(refused.trace);
    }
}

// The guide's road: an application plays "video/vivedovuv.mp4", a name
// relative to its movie, on a StageVideo. The name resolves against the
// movie's URL (the application's folder), whatever the letter case of
// its extension and with a query after it; info tells the name as given
// and the URL it resolved to.
TEST(NativeVideoRoad, ARelativeNameResolvesAgainstTheMoviesUrl) {
    std::string path = fixture();
    test::TempDirectory dir;
    std::string app = dir.file("guide");
    ASSERT_TRUE(runCommand("mkdir -p '" + app + "/video' && cp '" + path + "' '" + app + "/video/vivedovuv.MP4'"));
    const char kInfo[] = "if (frame == 3) trace('info', stream.info.uri, stream.info.resourceName);";
    for (const char* name : {"video/vivedovuv.MP4", "video/vivedovuv.MP4?part=1", "./video/../video/vivedovuv.MP4"}) {
        Played run = play(name, "", kInfo, 6, false, nullptr, "", app);
        Lines codes = testing::codesOf(run.trace);
        ASSERT_FALSE(codes.empty()) << name << ": " << ::testing::PrintToString(run.trace);
        EXPECT_EQ(codes[0], "NetStream.Play.Start") << name;
        EXPECT_EQ(linesStarting(run.trace, "render ").front(), "render accelerated") << name;
        Lines info = linesStarting(run.trace, "info ");
        ASSERT_EQ(info.size(), 1u) << name;
        std::string resolved = std::string(name).rfind("./", 0) == 0 ? "video/vivedovuv.MP4" : name;
        // Which of the two fields holds which is the info object's
        // constructor's business: both are there.
        std::string given = std::string(name), url = "app:/" + resolved;
        EXPECT_TRUE(info[0] == "info " + given + " " + url || info[0] == "info " + url + " " + given)
            << name << ": " << info[0];
        // The picture is the file's, on the plane below the stage.
        bool shown = false;
        for (const Shown& s : run.shown)
            shown = shown || std::any_of(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p != 0xffffffffu; });
        EXPECT_TRUE(shown) << name;
    }
}

// The local connection's commands: play2 plays its options' streamName as
// play does (from its start), and does nothing without one; publish and
// commands no local stream knows post nothing and change nothing.
TEST(NativeVideoRoad, Play2PlaysTheOptionsStreamAndPublishDoesNothing) {
    std::string url = testing::fileUrl(fixture());
    const char kNoName[] =
        "      var none:NetStreamPlayOptions = new NetStreamPlayOptions(); stream.play2(none);\n"
        "      stream.publish('mine'); trace('published');\n";
    std::string body = std::string(kNoName) +
                       "      var o:NetStreamPlayOptions = new NetStreamPlayOptions();\n"
                       "      o.streamName = '" + url + "'; o.start = 0;\n"
                       "      stream.play2(o); trace('played2');\n";
    // The options played instead of a plain play: the body runs before the
    // play of the helper, so stop that one first.
    Played run = play(url, body + "      return;\n", "", 12);
    Lines codes = testing::codesOf(run.trace);
    ASSERT_FALSE(codes.empty()) << ::testing::PrintToString(run.trace);
    EXPECT_EQ(codes[0], "NetStream.Play.Start");
    EXPECT_EQ(std::count(codes.begin(), codes.end(), "NetStream.Play.Start"), 1);
    // Nothing was posted before the options' play began.
    auto published = std::find(run.trace.begin(), run.trace.end(), "published");
    auto played2 = std::find(run.trace.begin(), run.trace.end(), "played2");
    ASSERT_NE(published, run.trace.end());
    ASSERT_NE(played2, run.trace.end());
    EXPECT_EQ(std::count_if(published, played2, [](const std::string& l) { return l.rfind("status ", 0) == 0; }), 0);
}

// The video view's place for the stage's rectangles: the destination in
// stage pixels, the part of the video shown, the screen's scale and the
// view's translation; an empty viewport places nothing.
TEST(NativeVideoLayout, TheViewIsPlacedSoTheSourcePartFillsTheDestination) {
    struct Case {
        SurfaceRect destination, source;
        int32_t width, height;
        double scale, ty;
        bool placed;
        VideoViewFrame frame;
    } cases[] = {
        // The whole video in its own size.
        {{0, 64, 0, 48}, {0, 64, 0, 48}, 64, 48, 1, 0, true, {0, 0, 64, 48}},
        // Twice the size, moved; on a screen of two pixels a point.
        {{10, 138, 20, 116}, {0, 64, 0, 48}, 64, 48, 1, 0, true, {10, 20, 128, 96}},
        {{10, 138, 20, 116}, {0, 64, 0, 48}, 64, 48, 2, 0, true, {5, 10, 64, 48}},
        // The right half zoomed to the viewport: the view is wider than
        // the viewport and starts left of it.
        {{0, 64, 0, 48}, {32, 64, 0, 48}, 64, 48, 1, 0, true, {-64, 0, 128, 48}},
        // The view's translation moves it down.
        {{0, 64, 0, 48}, {0, 64, 0, 48}, 64, 48, 1, 6, true, {0, 6, 64, 48}},
        // No source width: no horizontal factor.
        {{0, 64, 0, 48}, {5, 5, 0, 48}, 64, 48, 1, 0, true, {0, 0, 0, 48}},
        {{3, 3, 0, 48}, {0, 64, 0, 48}, 64, 48, 1, 0, false, {}},
        {{0, 64, 7, 7}, {0, 64, 0, 48}, 64, 48, 1, 0, false, {}},
    };
    for (const Case& c : cases) {
        VideoViewFrame f;
        EXPECT_EQ(videoViewFrame(c.destination, c.source, c.width, c.height, c.scale, c.ty, &f), c.placed);
        if (c.placed) {
            EXPECT_EQ(f, c.frame) << f.x << " " << f.y << " " << f.width << " " << f.height;
        }
    }
}

// An empty viewport hides the native view; once the viewport has an area
// again the view shows the picture due, FFmpeg's decode of it.
TEST(NativeVideoRoad, AnEmptyViewportHidesTheViewUntilItHasAnAreaAgain) {
    std::string path = fixture();
    Oracle o = oracle(path);
    Played run = play(testing::fileUrl(path), "",
                      "if (frame == 5) plane.viewPort = new Rectangle(0, 0, 0, 0);\n"
                      "if (frame == 9) plane.viewPort = new Rectangle(0, 0, 64, 48);\n",
                      16);
    ASSERT_EQ(run.shown.size(), 16u);
    auto background = [](const Shown& s) {
        return std::all_of(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p == 0xffffffffu; });
    };
    for (size_t i = 5; i < 8; ++i)
        EXPECT_TRUE(background(run.shown[i])) << "tick " << i;
    int32_t compared = 0;
    for (size_t i = 9; i < run.shown.size(); ++i) {
        const Shown& s = run.shown[i];
        ASSERT_FALSE(s.pixels.empty());
        EXPECT_FALSE(background(s)) << "tick " << i;
        size_t index = 0;
        const std::vector<uint32_t>* due = o.due(s.timeMs, &index);
        ASSERT_NE(due, nullptr) << s.timeMs;
        EXPECT_GE(test::colourPsnr(s.pixels, *due), 40.0) << "tick " << i << " time " << s.timeMs;
        compared += 1;
    }
    EXPECT_GE(compared, 6);
}

// Displays attached and detached while the file plays. On the native road
// the StageVideo detached mid-play shows nothing more while the player
// plays on (its time moves), and attached again it shows the picture due
// at once.
TEST(NativeVideoRoad, DisplaysAttachedAndDetachedMidPlay) {
    std::string path = fixture();
    Oracle o = oracle(path);
    auto background = [](const Shown& s) {
        return std::all_of(s.pixels.begin(), s.pixels.end(), [](uint32_t p) { return p == 0xffffffffu; });
    };
    auto matches = [&](const Shown& s) {
        size_t index = 0;
        const std::vector<uint32_t>* due = o.due(s.timeMs, &index);
        return due && test::colourPsnr(s.pixels, *due) >= 40.0;
    };
    Played native = play(testing::fileUrl(path), "",
                         "if (frame == 6) plane.attachNetStream(null);\n"
                         "if (frame == 10) plane.attachNetStream(stream);\n",
                         14);
    ASSERT_EQ(native.shown.size(), 14u);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_TRUE(matches(native.shown[i])) << "tick " << i;
    for (size_t i = 6; i < 9; ++i)
        EXPECT_TRUE(background(native.shown[i])) << "tick " << i;
    for (size_t i = 10; i < 14; ++i)
        EXPECT_TRUE(matches(native.shown[i])) << "tick " << i << " time " << native.shown[i].timeMs;
    // The clock ran on while nothing showed it.
    EXPECT_GT(native.shown[9].timeMs, native.shown[5].timeMs);

    // The engine's road: the Video detached is cleared; attached again it
    // shows the pictures from the next key frame (every 0.5 s) on.
    std::string keyed = testing::netStreamFixture("avc_30fps.mp4");
    o = oracle(keyed);
    Played engine = play(testing::fileUrl(keyed), kVideoRoad,
                         "if (frame == 6) v.attachNetStream(null);\n"
                         "if (frame == 9) v.attachNetStream(stream);\n",
                         19);
    ASSERT_EQ(engine.shown.size(), 19u);
    for (size_t i = 2; i < 5; ++i)
        EXPECT_TRUE(matches(engine.shown[i])) << "tick " << i;
    for (size_t i = 6; i < 9; ++i)
        EXPECT_TRUE(background(engine.shown[i])) << "tick " << i;
    int32_t after = 0;
    for (size_t i = 9; i < engine.shown.size(); ++i)
        if (engine.shown[i].timeMs >= 1000 && engine.shown[i].timeMs < 2000) {
            EXPECT_TRUE(matches(engine.shown[i])) << "tick " << i << " time " << engine.shown[i].timeMs;
            after += 1;
        }
    EXPECT_GE(after, 4);
}

INSTANTIATE_TEST_SUITE_P(Roads, NativeVideoAppNames, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "StageVideo" : "Video"; });

INSTANTIATE_TEST_SUITE_P(Roads, NativeVideoDroppedFrames, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "StageVideo" : "Video"; });

INSTANTIATE_TEST_SUITE_P(Roads, NativeVideoEditList, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "StageVideo" : "Video"; });

}  // namespace native_video
}  // namespace tuvo
