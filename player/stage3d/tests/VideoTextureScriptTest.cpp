// A VideoTexture as script sees it, headless on llvmpipe: a NetStream's
// pictures, attached to a video texture, are drawn by a quad that covers
// the back buffer texel for texel, and every frame's readback is FFmpeg's
// decode of the stream's latest due message (through the codecs' BT.601
// converter, within the Sorenson decoders' bound); the texture tells
// "renderState" once and then "textureReady" for each shown frame, is
// refused by draws before its first frame, and is silent after dispose.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerEntry.h"
#include "player/render/gl/GlContextBase.h"
#include "player/render/gl/GlDisplaySurface.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/stage3d/tests/Stage3DScriptSupport.h"
#include "player/display/tests/OraclePictures.h"
#include "player/api/net/tests/StreamFrameFeed.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/NetStreamCore.h"
#include "player/net/netstream/NetStreamService.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

constexpr int32_t kWidth = 64, kHeight = 48;

// Sorenson video of 64x48 at 10 frames a second, a key frame every 8.
std::string sparkFixture() {
    return test::ffmpegFixture("video_texture_spark.flv",
                               "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v flv -g 8 -f flv");
}

// The movie: a context with a 64x48 back buffer, a video texture drawn by
// the textured quad (sampled nearest, so texel centres fall on pixel
// centres), and `setup` run once the context exists (c, vt,
// ib, stream and url are there). Each frame with a picture the readback's
// rows are traced after "t" and the stream's time.
std::string videoTextureMovie(const std::string& url, const std::string& setup, const std::string& eachFrame) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.display3D.*;\n  import zarvel.display3D.textures.*;\n"
           "  import zarvel.events.*;\n  import zarvel.media.*;\n  import zarvel.net.*;\n  import zarvel.utils.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var stream:NetStream;\n"
           "    public var c:Context3D;\n"
           "    public var vt:VideoTexture;\n"
           "    public var ib:IndexBuffer3D;\n"
           "    public var readies:int = 0;\n"
           "    public var frame:int = 0;\n"
           "    public var created:int = 0;\n" +
           std::string(testing::kStage3DScriptHelpers) +
           "    public function drawn():void {\n"
           "      c.clear(0, 0, 0, 1);\n"
           "      c.drawTriangles(ib);\n"
           "      var b:BitmapData = new BitmapData(64, 48, false, 0);\n"
           "      c.drawToBitmapData(b);\n"
           "      c.present();\n"
           "      trace('t', Math.round(stream.time * 1000));\n"
           "      for (var y:int = 0; y < 48; y++) {\n"
           "        var row:Array = [];\n"
           "        for (var x:int = 0; x < 64; x++) row.push(b.getPixel(x, y).toString(16));\n"
           "        trace('row', row.join(','));\n"
           "      }\n"
           "    }\n"
           "    public function Main() {\n"
           "      var url:String = 'file://" + url + "';\n"
           "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      stream = new NetStream(nc); stream.client = {};\n"
           "      var s3d:Stage3D = stage.stage3Ds[0];\n"
           "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
           "        c = s3d.context3D;\n"
           "        created++;\n"
           "        c.enableErrorChecking = true;\n"
           "        c.configureBackBuffer(64, 48, 0, false);\n"
           "        ib = texturedQuad(c);\n"
           "        vt = c.createVideoTexture();\n"
           "        c.setTextureAt(0, vt);\n"
           "        vt.addEventListener('renderState', function(e:VideoTextureEvent):void {\n"
           "          trace('event renderState', e.status, e.colorSpace, readies);\n"
           "        });\n"
           "        vt.addEventListener('textureReady', function(e:Event):void {\n"
           "          readies++;\n"
           "          if (readies == 1) trace('event textureReady', vt.videoWidth + 'x' + vt.videoHeight);\n"
           "        });\n" +
           setup +
           "      });\n"
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        frame++;\n" +
           eachFrame +
           "      });\n"
           "      s3d.requestContext3D();\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// Runs the movie (rendered on the GPU, so the Stage3D gets its device)
// for `frames` frames; the trace. `beforeFrame` (when given) runs before
// each frame with its index, and once more with `frames` after the last.
Lines runVideoTextureMovie(const std::string& source, int32_t frames,
                           const std::function<void(PlayerDriver&, int32_t)>& beforeFrame = nullptr) {
    testing::MovieFile file(source, "movie width=64 height=48 rate=10 version=30 class=Main\nframe count=80\n");
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    DriverOptions options;
    options.target = file.moviePath;
    PlayerDriver driver(options);
    EXPECT_TRUE(driver.launch()) << driver.error();
    if (driver.player())
        driver.player()->setRenderMode(kRenderDirect);
    EXPECT_TRUE(driver.runUntilMovieReady());
    Lines trace;
    for (int32_t i = 0; i < frames; ++i) {
        if (beforeFrame)
            beforeFrame(driver, i);
        driver.frames(1);
        Lines more = driver.takeTrace();
        trace.insert(trace.end(), more.begin(), more.end());
    }
    if (beforeFrame)
        beforeFrame(driver, frames);
    return trace;
}

struct Drawn {
    int64_t timeMs;
    std::vector<uint32_t> pixels;
};

// The readbacks traced after "t": each time with its 48 rows as
// 0xffRRGGBB words.
std::vector<Drawn> drawnFrames(const Lines& trace) {
    std::vector<Drawn> out;
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].rfind("t ", 0) != 0)
            continue;
        Drawn d{std::atoll(trace[i].c_str() + 2), {}};
        for (size_t r = i + 1; r < trace.size() && r <= i + kHeight && trace[r].rfind("row ", 0) == 0; ++r) {
            std::string row = trace[r].substr(4);
            size_t at = 0;
            while (at <= row.size()) {
                size_t comma = row.find(',', at);
                std::string cell = row.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
                d.pixels.push_back(0xff000000u | uint32_t(std::strtoul(cell.c_str(), nullptr, 16)));
                if (comma == std::string::npos)
                    break;
                at = comma + 1;
            }
        }
        if (d.pixels.size() == size_t(kWidth) * kHeight)
            out.push_back(std::move(d));
    }
    return out;
}

std::vector<std::string> eventsOf(const Lines& trace) {
    std::vector<std::string> events;
    for (const std::string& line : trace)
        if (line.rfind("event ", 0) == 0 || line.rfind("early ", 0) == 0 || line.rfind("after ", 0) == 0)
            events.push_back(line);
    return events;
}

// The Sorenson fixture, FFmpeg's pictures of it and their times.
struct SparkPictures {
    std::string path;
    std::vector<std::vector<uint32_t>> expected;
    std::vector<int64_t> times;
};

void loadSparkPictures(SparkPictures& out) {
    out.path = sparkFixture();
    ASSERT_FALSE(out.path.empty());
    FlvVideoStream flv;
    ASSERT_TRUE(readFlvVideo(out.path, flv));
    out.expected = test::oraclePictures(flv);
    for (const test::ProbedPacket& p : test::probePackets(out.path, "-select_streams v"))
        out.times.push_back(p.pts);
    ASSERT_EQ(out.expected.size(), out.times.size());
}

// The index of the picture due at a time (the last one at or before it;
// none before the first).
bool dueIndexOf(const std::vector<int64_t>& times, int64_t t, size_t* index) {
    auto due = std::upper_bound(times.begin(), times.end(), t);
    if (due == times.begin())
        return false;
    *index = size_t(due - times.begin()) - 1;
    return true;
}

TEST(VideoTextureScript, AQuadShowsTheDecodeOfTheLatestDueFrame) {
    SparkPictures spark;
    ASSERT_NO_FATAL_FAILURE(loadSparkPictures(spark));
    const std::string& path = spark.path;
    const std::vector<std::vector<uint32_t>>& expected = spark.expected;
    const std::vector<int64_t>& times = spark.times;
    ASSERT_GT(times.size(), 16u);
    Lines trace = runVideoTextureMovie(videoTextureMovie(path,
                              // Before any frame the texture is invalid: the draw is refused.
                              "        c.clear(0, 0, 0, 1);\n"
                              "        try { c.drawTriangles(ib); } catch (err:Error) { trace('early', err.errorID); }\n"
                              "        vt.attachNetStream(stream); vt.attachNetStream(stream);\n"
                              "        stream.play(url);\n"
                              "        trace('early', vt.videoWidth);\n",
                              "        if (readies > 0) drawn();\n"),
                      40);
    std::vector<std::string> events = eventsOf(trace);
    ASSERT_GE(events.size(), 4u) << ::testing::PrintToString(trace);
    EXPECT_EQ(events[0], "early 3605");
    // The render state comes first, with the first picture: the software
    // decoder's, BT.601 at video range. The size read just after play
    // runs the stream's update, which decodes that picture.
    EXPECT_EQ(events[1], "event renderState software BT.601 0");
    EXPECT_EQ(events[2], "event textureReady 64x48");
    EXPECT_EQ(events[3], "early 64");
    EXPECT_EQ(std::count(events.begin(), events.end(), "event renderState software BT.601 0"), 1);

    std::vector<Drawn> drawn = drawnFrames(trace);
    int32_t checked = 0;
    for (const Drawn& d : drawn) {
        size_t index = 0;
        if (!dueIndexOf(times, d.timeMs, &index))
            continue;
        test::expectShowsPicture(d.pixels, expected, index, 40.0, "time " + std::to_string(d.timeMs));
        checked += 1;
    }
    EXPECT_GE(checked, int32_t(times.size()) - 2);
}

// A stream that decodes in its decoding pipeline: each record handed to
// the stream's displays (as its engine hands them) is delivered to the
// texture, which the quad draws as FFmpeg decodes it; the texture tells
// its render state once and "textureReady" for each picture.
TEST(VideoTextureScript, TheQuadShowsEachPictureOfTheDecodingPipeline) {
    std::string path = sparkFixture();
    ASSERT_FALSE(path.empty());
    FlvVideoStream flv;
    ASSERT_TRUE(readFlvVideo(path, flv));
    std::vector<std::vector<uint32_t>> expected = test::oraclePictures(flv);
    ASSERT_GT(expected.size(), 16u);
    StreamDecoder* decoder = nullptr;
    NetStreamCoreClient* client = nullptr;
    int32_t presented = 0;
    Lines trace = runVideoTextureMovie(
        videoTextureMovie(path, "        vt.attachNetStream(stream);\n", "        if (readies > 0) drawn();\n"), 18,
        [&](PlayerDriver& driver, int32_t frame) {
            if (frame == 18) {
                // The pictures go back before the pipeline and the player go.
                if (decoder) {
                    EXPECT_TRUE(enterPlayer(driver.player(), [&] { client->streamDetachFrames(); }));
                    decoder->stop(0);
                    decoder->release();
                }
                return;
            }
            if (!client) {
                std::vector<NetStreamCore*> streams = NetStreamService::streamsOf(driver.player());
                if (streams.size() != 1)
                    return;
                client = streams[0]->client();
                decoder = testing::feedStreamDecoder(driver.player(), path, 2);
                ASSERT_TRUE(decoder);
            }
            VideoFrameRecord r;
            ASSERT_TRUE(testing::nextStreamPicture(decoder, r));
            EXPECT_TRUE(enterPlayer(driver.player(), [&] {
                client->streamPresentFrame(decoder, r);
                client->streamRenderState();
            }));
            presented++;
        });
    std::vector<std::string> events = eventsOf(trace);
    ASSERT_GE(events.size(), 2u) << ::testing::PrintToString(trace);
    EXPECT_EQ(events[0], "event renderState software BT.601 0");
    EXPECT_EQ(events[1], "event textureReady 64x48");
    EXPECT_EQ(std::count(events.begin(), events.end(), "event renderState software BT.601 0"), 1);
    std::vector<Drawn> drawn = drawnFrames(trace);
    ASSERT_GE(drawn.size(), 12u);
    // Drawn frames are the last ones of the run: the n-th from the end
    // shows the n-th record from the end.
    for (size_t i = 0; i < drawn.size(); ++i) {
        size_t index = size_t(presented) - drawn.size() + i;
        test::expectShowsPicture(drawn[i].pixels, expected, index, 40.0, "record " + std::to_string(index));
    }
}

// One "textureReady" a shown frame while the stream plays (the frames
// come a tick apart), none after the texture's dispose or the context's;
// after the context's dispose the texture's attach calls raise 3694 while
// its own dispose succeeds.
TEST(VideoTextureScript, FramesAreToldUntilDisposeAndADisposedContextRefusesAttaching) {
    std::string path = sparkFixture();
    ASSERT_FALSE(path.empty());
    int32_t frames = int32_t(test::probePackets(path, "-select_streams v").size());
    ASSERT_GT(frames, 16);
    struct Case {
        const char* name;
        const char* atFrame12;
        bool silentAfter;
    } cases[] = {
        {"playing", "", false},
        {"texture disposed", "vt.dispose(); trace('after dispose', readies);", true},
        {"context disposed",
         "c.dispose(false); trace('after dispose', readies);"
         "try { vt.attachNetStream(stream); } catch (err:Error) { trace('after attachNetStream', err.errorID); }"
         "try { vt.attachCamera(null); } catch (err:Error) { trace('after attachCamera', err.errorID); }"
         "vt.dispose(); trace('after texture dispose');",
         true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Lines trace = runVideoTextureMovie(videoTextureMovie(path, "        vt.attachNetStream(stream); stream.play(url);\n",
                                  std::string("        if (frame == 12) { ") + k.atFrame12 +
                                      " }\n        if (frame == 35) trace('event readies', readies);\n"),
                          38);
        std::vector<std::string> events = eventsOf(trace);
        std::string last = events.empty() ? "" : events.back();
        ASSERT_EQ(last.rfind("event readies ", 0), 0u) << ::testing::PrintToString(trace);
        int32_t readies = std::atoi(last.c_str() + 14);
        if (!k.silentAfter) {
            EXPECT_GE(readies, frames - 1) << last;
            EXPECT_LE(readies, frames) << last;
            continue;
        }
        std::string after;
        for (const std::string& e : events)
            if (e.rfind("after dispose ", 0) == 0)
                after = e;
        ASSERT_FALSE(after.empty()) << ::testing::PrintToString(trace);
        EXPECT_GT(std::atoi(after.c_str() + 14), 0) << after;
        EXPECT_EQ(readies, std::atoi(after.c_str() + 14));
        if (std::string(k.name) == "context disposed") {
            EXPECT_NE(std::find(events.begin(), events.end(), "after attachNetStream 3694"), events.end());
            EXPECT_NE(std::find(events.begin(), events.end(), "after attachCamera 3694"), events.end());
            EXPECT_NE(std::find(events.begin(), events.end(), "after texture dispose"), events.end());
        }
    }
}

// H.264 of 64x48 at 10 frames a second in MP4: a file of the platform's
// movie player.
std::string avcFixture() {
    return test::ffmpegFixture("video_texture_avc.mp4", "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v libx264 "
                                                        "-g 8 -pix_fmt yuv420p -f mp4");
}

// A local MP4 file played by a stream attached to a texture takes the
// platform's movie player: "renderState" tells "accelerated" with RGB
// once, each shown picture is FFmpeg's decode of the one due at the
// stream's time and is told by "textureReady"; detaching the stream, or
// disposing the texture, silences it while the stream plays on.
TEST(VideoTextureScript, AnMp4FilePlaysOnThePlatformPlayerIntoTheTexture) {
    std::string path = avcFixture();
    ASSERT_FALSE(path.empty());
    test::FilePictures expected = test::filePictures(path, kWidth, kHeight);
    ASSERT_GT(expected.pictures.size(), 16u);
    struct Case {
        const char* name;
        const char* atFrame10;
    } cases[] = {
        {"playing", ""},
        {"detached", "vt.attachNetStream(null); trace('after detach', readies);"},
        {"texture disposed", "vt.dispose(); trace('after detach', readies);"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Lines trace = runVideoTextureMovie(
            videoTextureMovie(path,
                              "        vt.attachNetStream(stream); stream.play(url);\n"
                              "        trace('early', vt.videoWidth);\n",
                              std::string("        if (readies > 0 && frame < 10) drawn();\n"
                                          "        if (frame == 10) { ") +
                                  k.atFrame10 +
                                  " }\n"
                                  "        if (frame == 30) trace('event readies', readies, "
                                  "Math.round(stream.time * 1000));\n"),
            32);
        std::vector<std::string> events = eventsOf(trace);
        ASSERT_GE(events.size(), 4u) << ::testing::PrintToString(trace);
        // Read before the stream's first update, the size runs it: the
        // player starts and shows its first picture.
        EXPECT_EQ(events[0], "event renderState accelerated RGB 0");
        EXPECT_EQ(events[1], "event textureReady 64x48");
        EXPECT_EQ(events[2], "early 64");
        EXPECT_EQ(std::count(events.begin(), events.end(), "event renderState accelerated RGB 0"), 1);
        std::string last = events.back();
        ASSERT_EQ(last.rfind("event readies ", 0), 0u) << ::testing::PrintToString(trace);
        int32_t readies = std::atoi(last.c_str() + 14);
        // The stream played on to its end in every case.
        EXPECT_GE(std::atoll(last.c_str() + last.rfind(' ')), 1800) << last;
        if (std::string(k.name) == "playing") {
            EXPECT_GE(readies, int32_t(expected.pictures.size()) - 1) << last;
            EXPECT_LE(readies, int32_t(expected.pictures.size())) << last;
        } else {
            auto after = std::find_if(events.begin(), events.end(),
                                      [](const std::string& e) { return e.rfind("after detach ", 0) == 0; });
            ASSERT_NE(after, events.end());
            EXPECT_GT(std::atoi(after->c_str() + 13), 0);
            EXPECT_EQ(readies, std::atoi(after->c_str() + 13));
        }

        int32_t checked = 0;
        for (const Drawn& d : drawnFrames(trace)) {
            size_t index = 0;
            ASSERT_NE(expected.due(d.timeMs, &index), nullptr);
            test::expectShowsPicture(d.pixels, expected.pictures, index, 40.0, "time " + std::to_string(d.timeMs));
            checked += 1;
        }
        EXPECT_GE(checked, 6);
    }
}

// A stream playing on a Video moves to the texture mid-way between two key
// frames: its decoders are built again for the texture and take the
// pictures up at the next key frame. The quad shows the picture of the
// move until then (the texture takes it at once and tells it ready at the
// next frame), then each frame FFmpeg's decode of the stream's latest due
// picture.
TEST(VideoTextureScript, AStreamMovedFromAVideoGoesOnFromTheNextKeyFrame) {
    std::string path = sparkFixture();
    ASSERT_FALSE(path.empty());
    FlvVideoStream flv;
    ASSERT_TRUE(readFlvVideo(path, flv));
    std::vector<std::vector<uint32_t>> expected = test::oraclePictures(flv);
    std::vector<int64_t> times, keys;
    for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v")) {
        times.push_back(p.pts);
        if (p.key)
            keys.push_back(p.pts);
    }
    ASSERT_EQ(expected.size(), times.size());
    Lines trace = runVideoTextureMovie(
        videoTextureMovie(path,
                          "        var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(stream);\n"
                          "        stream.play(url);\n"
                          "        addEventListener('enterFrame', function(e:Event):void {\n"
                          "          if (v.parent && stream.time >= 0.3) {\n"
                          "            trace('moved', Math.round(stream.time * 1000));\n"
                          "            v.attachNetStream(null); removeChild(v); vt.attachNetStream(stream);\n"
                          "          }\n"
                          "        });\n",
                          "        if (readies > 0) drawn();\n"),
        24);
    std::string moved;
    for (const std::string& line : trace)
        if (line.rfind("moved ", 0) == 0)
            moved = line;
    ASSERT_FALSE(moved.empty()) << ::testing::PrintToString(trace);
    int64_t movedAt = std::atoll(moved.c_str() + 6);
    auto dueIndex = [&](int64_t t) {
        auto due = std::upper_bound(times.begin(), times.end(), t);
        return due == times.begin() ? size_t(0) : size_t(due - times.begin()) - 1;
    };
    size_t held = dueIndex(movedAt);
    auto key = std::upper_bound(keys.begin(), keys.end(), times[held]);
    ASSERT_NE(key, keys.end());
    std::vector<Drawn> drawn = drawnFrames(trace);
    int32_t between = 0, after = 0;
    for (const Drawn& d : drawn) {
        std::string what = "time " + std::to_string(d.timeMs);
        if (d.timeMs < *key) {
            test::expectShowsPicture(d.pixels, expected, held, 40.0, what + " (before the key frame)");
            between += 1;
        } else {
            test::expectShowsPicture(d.pixels, expected, dueIndex(d.timeMs), 40.0, what);
            after += 1;
        }
    }
    EXPECT_GE(between, 3) << moved << ::testing::PrintToString(eventsOf(trace));
    EXPECT_GE(after, 8);
}

// The stream feeds the texture and a Video on the stage at once: the
// decoders write the texture's frames themselves and still make images for
// the Video, so the quad (read back; the Stage3D is hidden) and the stage
// both show FFmpeg's decode of the picture due at the stream's time.
TEST(VideoTextureScript, ATextureAndAVideoBesideItBothShowEachPicture) {
    SparkPictures spark;
    ASSERT_NO_FATAL_FAILURE(loadSparkPictures(spark));
    const std::string& path = spark.path;
    const std::vector<std::vector<uint32_t>>& expected = spark.expected;
    const std::vector<int64_t>& times = spark.times;
    // The stage as each frame left it.
    std::vector<std::vector<uint32_t>> stages;
    Lines trace = runVideoTextureMovie(
        videoTextureMovie(path,
                          "        vt.attachNetStream(stream);\n"
                          "        var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(stream);\n"
                          "        s3d.visible = false;\n"
                          "        stream.play(url);\n",
                          "        if (readies > 0) drawn();\n"),
        30, [&](PlayerDriver& driver, int32_t frame) {
            if (frame == 0)
                return;
            PixelFrame stage = driver.captureStage();
            stages.push_back(stage.width == kWidth && stage.height == kHeight ? stage.pixels
                                                                             : std::vector<uint32_t>());
        });
    // Each frame traces its time and readback; the stage of the same frame
    // follows it.
    std::vector<int64_t> frameTimes;
    for (const std::string& line : trace)
        if (line.rfind("t ", 0) == 0)
            frameTimes.push_back(std::atoll(line.c_str() + 2));
    std::vector<Drawn> drawn = drawnFrames(trace);
    ASSERT_EQ(drawn.size(), frameTimes.size());
    ASSERT_GE(drawn.size(), 16u) << ::testing::PrintToString(eventsOf(trace));
    size_t firstDrawnFrame = stages.size() - drawn.size();
    int32_t checked = 0;
    for (size_t i = 0; i < drawn.size(); ++i) {
        size_t index = 0;
        if (!dueIndexOf(times, drawn[i].timeMs, &index))
            continue;
        std::string what = "time " + std::to_string(drawn[i].timeMs);
        test::expectShowsPicture(drawn[i].pixels, expected, index, 40.0, what + " (texture)");
        const std::vector<uint32_t>& stage = stages[firstDrawnFrame + i];
        ASSERT_EQ(stage.size(), size_t(kWidth) * kHeight) << what;
        std::vector<uint32_t> opaque(stage.size());
        for (size_t p = 0; p < stage.size(); ++p)
            opaque[p] = 0xff000000u | stage[p];
        test::expectShowsPicture(opaque, expected, index, 40.0, what + " (Video)");
        checked += 1;
    }
    EXPECT_GE(checked, int32_t(times.size()) - 4);
}

// After a second context was made: every frame drawn with it shows
// FFmpeg's decode of the picture due at the stream's time, and the stream
// played on to its last pictures.
void expectTheNewContextShowsThePictures(const Lines& trace, const SparkPictures& spark) {
    std::vector<std::string> events = eventsOf(trace);
    auto again = std::find(events.begin(), events.end(), "event created 2");
    ASSERT_NE(again, events.end()) << ::testing::PrintToString(events);
    size_t from = 0;
    for (size_t i = 0; i < trace.size(); ++i)
        if (trace[i] == "event created 2")
            from = i;
    Lines after(trace.begin() + std::ptrdiff_t(from), trace.end());
    std::vector<Drawn> drawn = drawnFrames(after);
    ASSERT_GE(drawn.size(), 10u) << ::testing::PrintToString(events);
    for (const Drawn& d : drawn) {
        size_t index = 0;
        ASSERT_TRUE(dueIndexOf(spark.times, d.timeMs, &index));
        test::expectShowsPicture(d.pixels, spark.expected, index, 40.0, "time " + std::to_string(d.timeMs));
    }
    EXPECT_GE(drawn.back().timeMs, spark.times[spark.times.size() - 3]);
}

// The GPU display loses its GL context mid-play: the stream lets go of the
// lost texture, the next present disposes the Context3D, and the new one's
// texture, attached to the same stream, takes the pictures up again at the
// next frame: each readback after the loss is FFmpeg's decode of the
// picture due at the stream's time, and the stream played on unbroken.
TEST(VideoTextureScript, AContextLostMidPlayComesBackWithTheNextFrames) {
    SparkPictures spark;
    ASSERT_NO_FATAL_FAILURE(loadSparkPictures(spark));
    const std::string& path = spark.path;
    bool lost = false;
    Lines trace = runVideoTextureMovie(
        videoTextureMovie(path,
                          "        vt.attachNetStream(stream);\n"
                          "        trace('event created', created);\n"
                          "        if (created == 1) stream.play(url);\n",
                          "        if (readies > 0) {\n"
                          "          try { drawn(); } catch (err:Error) { trace('event draw', err.errorID); c.present(); }\n"
                          "        }\n"),
        30, [&](PlayerDriver& driver, int32_t frame) {
            if (frame != 8)
                return;
            DisplaySurface* shown = driver.player()->frameContent()->stageDisplay();
            ASSERT_TRUE(shown && shown->kind() == kDisplayWindowGl);
            static_cast<GlDisplaySurface*>(shown)->context()->markLost();
            lost = true;
        });
    ASSERT_TRUE(lost);
    expectTheNewContextShowsThePictures(trace, spark);
}

// The script disposes its Context3D mid-play, a Video beside the texture:
// the stream lets go of the disposed texture, and the context made again
// ("context3DCreate" once more) gets its new texture attached to the same
// stream, which shows FFmpeg's decode of the picture due at the stream's
// time from its next frame on, and the stream plays on to its end.
TEST(VideoTextureScript, AContextTheScriptDisposesMidPlayComesBackWithTheNextFrames) {
    SparkPictures spark;
    ASSERT_NO_FATAL_FAILURE(loadSparkPictures(spark));
    const std::string& path = spark.path;
    Lines trace = runVideoTextureMovie(
        videoTextureMovie(path,
                          "        vt.attachNetStream(stream);\n"
                          "        trace('event created', created);\n"
                          "        if (created == 1) { var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(stream); stream.play(url); }\n",
                          "        if (frame == 8) { trace('event dispose'); c.dispose(); }\n"
                          "        else if (readies > 0) {\n"
                          "          try { drawn(); } catch (err:Error) { trace('event draw', err.errorID); }\n"
                          "        }\n"),
        30);
    expectTheNewContextShowsThePictures(trace, spark);
}

}  // namespace
}  // namespace tuvo
