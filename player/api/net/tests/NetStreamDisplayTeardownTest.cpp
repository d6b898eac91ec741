// A file plays on a StageVideo or a Stage3D video texture, and each way
// the display or the stream can go while the pictures come is taken in
// turn: the display lets go of the stream, the stream is closed or
// disposed, the texture or its context is disposed, the stream is dropped
// and collected with its display, or the player closes mid-play. Each
// road runs on (frames drawn, the collector run twice) without reading
// what was given back (the sanitizer runs of these tests watch for it); a
// StageVideo that let go of its stream, or whose stream was disposed,
// shows nothing of it; one whose stream closed keeps its last picture,
// and one given another stream shows that stream's pictures. Sorenson pictures (copied
// into pooled images) and H.264 ones (the codec's own frames, held).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/stage3d/tests/Stage3DScriptSupport.h"
#include "vm/gc/GC.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace net_stream_display_teardown_test {

using testing::Lines;

constexpr int32_t kWidth = 64, kHeight = 48;
// The frame whose script tears down, the frames after which the collector
// runs, and the frames played in all.
constexpr int32_t kTeardownFrame = 6, kFrames = 16;

enum class Display { StageVideo, VideoTexture };

struct TeardownCase {
    const char* name;
    Display display;
    // The script run at kTeardownFrame (stream, other, plane or c and vt
    // are there).
    const char* teardown;
    // What the StageVideo shows afterwards: nothing of a stream, the other
    // stream's pictures, or (unchecked) whatever it does.
    enum class After { Nothing, Pictures, Unchecked } after;
};

// The movie: the stream plays `url` on the display; `other` is a second
// stream playing the same file, shown nowhere until a teardown attaches
// it. A video texture is drawn by the textured quad every frame while it
// lives ("drawn" traced; a refused draw is traced too).
std::string teardownMovie(Display display, const std::string& url, const std::string& teardown) {
    std::string attach = display == Display::StageVideo
                             ? "      plane = stage.stageVideos[0];\n"
                               "      plane.viewPort = new zarvel.geom.Rectangle(0, 0, 64, 48);\n"
                               "      plane.attachNetStream(stream); stream.play(url);\n"
                             : "      var s3d:Stage3D = stage.stage3Ds[0];\n"
                               "      s3d.addEventListener('context3DCreate', function(e:Event):void {\n"
                               "        c = s3d.context3D;\n"
                               "        c.configureBackBuffer(64, 48, 0, false);\n"
                               "        ib = texturedQuad(c);\n"
                               "        vt = c.createVideoTexture();\n"
                               "        c.setTextureAt(0, vt);\n"
                               "        vt.attachNetStream(stream); stream.play(url);\n"
                               "      });\n"
                               "      s3d.requestContext3D();\n";
    std::string draw = display == Display::VideoTexture
                           ? "        if (c && vt) {\n"
                             "          try { c.clear(0, 0, 0, 1); c.drawTriangles(ib); c.present(); trace('drawn'); }\n"
                             "          catch (err:Error) { trace('refused', err.errorID); }\n"
                             "        }\n"
                           : "";
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.display3D.*;\n  import zarvel.display3D.textures.*;\n"
           "  import zarvel.events.*;\n  import zarvel.media.*;\n  import zarvel.net.*;\n  import zarvel.utils.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var stream:NetStream;\n    public var other:NetStream;\n"
           "    public var plane:StageVideo;\n"
           "    public var c:Context3D;\n    public var vt:VideoTexture;\n    public var ib:IndexBuffer3D;\n"
           "    public var frame:int = 0;\n" +
           std::string(testing::kStage3DScriptHelpers) +
           "    public function Main() {\n"
           "      var url:String = '" + url + "';\n"
           "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
           "      stream = new NetStream(nc); stream.client = {};\n"
           "      other = new NetStream(nc); other.client = {};\n" +
           attach +
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        frame++;\n"
           "        if (frame == " + std::to_string(kTeardownFrame) + ") { " + teardown + " trace('torn'); }\n" +
           draw +
           "        trace('frame', frame);\n"
           "      });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

// The number of distinct pixel values: a picture of the test source has
// many, a stage showing nothing of a stream one.
size_t colours(const PixelFrame& f) {
    std::set<uint32_t> seen(f.pixels.begin(), f.pixels.end());
    return seen.size();
}

class NetStreamDisplayTeardown : public ::testing::TestWithParam<TeardownCase> {};

TEST_P(NetStreamDisplayTeardown, EachRoadRunsOnWithoutTheGivenBackPictures) {
    const TeardownCase& k = GetParam();
    for (const char* fixture : {"spark_only.flv", "avc_aac.flv"}) {
        SCOPED_TRACE(fixture);
        std::string path = testing::netStreamFixture(fixture);
        ASSERT_FALSE(path.empty());
        testing::MovieFile file(teardownMovie(k.display, testing::fileUrl(path), k.teardown),
                                "movie width=64 height=48 rate=10 version=30 class=Main\nframe count=80\n");
        ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
        DriverOptions options;
        options.target = file.moviePath;
        options.stageVideoPlanes = k.display == Display::StageVideo ? 1 : 0;
        auto driver = std::make_unique<PlayerDriver>(options);
        ASSERT_TRUE(driver->launch()) << driver->error();
        if (k.display == Display::VideoTexture)
            driver->player()->setRenderMode(kRenderDirect);
        ASSERT_TRUE(driver->runUntilMovieReady());
        Lines trace;
        std::vector<size_t> shownColours;
        for (int32_t i = 0; i < kFrames; ++i) {
            driver->frames(1);
            // The collector runs twice after the teardown, between frames.
            if (i == kTeardownFrame + 2 || i == kTeardownFrame + 5) {
                ASSERT_TRUE(enterPlayer(driver->player(), [&] {
                    driver->player()->collector()->collect();
                    driver->player()->collector()->collect();
                }));
            }
            Lines more = driver->takeTrace();
            trace.insert(trace.end(), more.begin(), more.end());
            PixelFrame f = driver->captureStage();
            shownColours.push_back(f.width == kWidth && f.height == kHeight ? colours(f) : 0);
        }
        // The player closes with whatever still plays.
        driver.reset();
        ASSERT_NE(std::find(trace.begin(), trace.end(), "torn"), trace.end()) << ::testing::PrintToString(trace);
        EXPECT_NE(std::find(trace.begin(), trace.end(), "frame " + std::to_string(kFrames - 1)), trace.end())
            << ::testing::PrintToString(trace);
        if (k.display == Display::VideoTexture) {
            // Drawn before the teardown: the texture had pictures.
            auto torn = std::find(trace.begin(), trace.end(), "torn");
            EXPECT_NE(std::find(trace.begin(), torn, "drawn"), torn) << ::testing::PrintToString(trace);
            continue;
        }
        // The plane showed the stream's pictures before the teardown.
        EXPECT_GT(shownColours[size_t(kTeardownFrame) - 2], 8u);
        for (size_t i = size_t(kTeardownFrame) + 1; i < shownColours.size(); ++i) {
            if (k.after == TeardownCase::After::Nothing)
                EXPECT_EQ(shownColours[i], 1u) << "frame " << i;
            // A stream given to the plane shows its first picture a few
            // frames on (H.264 reorders).
            else if (k.after == TeardownCase::After::Pictures && i >= size_t(kTeardownFrame) + 4) {
                EXPECT_GT(shownColours[i], 8u) << "frame " << i;
            }
        }
    }
}

using After = TeardownCase::After;

INSTANTIATE_TEST_SUITE_P(
    Roads, NetStreamDisplayTeardown,
    ::testing::Values(
        TeardownCase{"StageVideoLetsGo", Display::StageVideo, "plane.attachNetStream(null);", After::Nothing},
        // A closed stream's last picture stays until the display is
        // cleared or shows another stream.
        TeardownCase{"StageVideoStreamClosed", Display::StageVideo, "stream.close();", After::Pictures},
        TeardownCase{"StageVideoStreamDisposed", Display::StageVideo, "stream.dispose();", After::Nothing},
        TeardownCase{"StageVideoTakesAnotherStream", Display::StageVideo,
                     "other.play(url); plane.attachNetStream(other); stream = null;", After::Pictures},
        TeardownCase{"StageVideoAndStreamCollected", Display::StageVideo,
                     "plane.attachNetStream(null); plane = null; stream = null;", After::Nothing},
        TeardownCase{"StageVideoPlayerCloses", Display::StageVideo, "", After::Unchecked},
        TeardownCase{"TextureDisposed", Display::VideoTexture, "vt.dispose(); vt = null;", After::Unchecked},
        TeardownCase{"TexturesContextDisposed", Display::VideoTexture, "c.dispose(false); c = null;",
                     After::Unchecked},
        TeardownCase{"TexturesStreamDisposed", Display::VideoTexture, "stream.dispose();", After::Unchecked},
        TeardownCase{"TextureAndStreamCollected", Display::VideoTexture,
                     "vt.attachNetStream(null); vt = null; stream = null;", After::Unchecked},
        TeardownCase{"TexturesPlayerCloses", Display::VideoTexture, "", After::Unchecked}),
    [](const ::testing::TestParamInfo<TeardownCase>& info) { return std::string(info.param.name); });

}  // namespace net_stream_display_teardown_test
}  // namespace tuvo
