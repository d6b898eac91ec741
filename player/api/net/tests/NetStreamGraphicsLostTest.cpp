// The GPU stage loses its GL objects while a file shows on a Video, paused
// (the display's context goes and is made again, as after a graphics loss):
// the streams give back what the displays held of their decoders, the stage
// draws the picture again at the next frame from what the displays kept,
// and the stream plays on when resumed. Each frame shows FFmpeg's picture
// of the stream's time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/ShownFrames.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/PlayerEntry.h"
#include "player/display/tests/OraclePictures.h"
#include "player/render/gpu/GlScreenSurface.h"
#include "player/stage/StageDisplayPolicy.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace net_stream_graphics_lost_test {

constexpr int32_t kWidth = 64, kHeight = 48;
const char kVideoMovie[] = "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n";

struct LostCase {
    const char* name;
    const char* file;
    // On a StageVideo: the platform's player plays the file (the native
    // road), its pictures on the plane below the stage.
    bool stageVideo;
};

class NetStreamGraphicsLost : public ::testing::TestWithParam<LostCase> {};

TEST_P(NetStreamGraphicsLost, TheStageDrawsThePictureAgainAndPlaysOn) {
    std::string path = testing::netStreamFixture(GetParam().file);
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, kWidth, kHeight);
    ASSERT_GE(oracle.pictures.size(), 16u);
    std::string program = testing::soundScriptProgram(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc); stream.client = {};\n" +
        std::string(GetParam().stageVideo
                        ? "      var plane:StageVideo = stage.stageVideos[0];\n"
                          "      plane.viewPort = new zarvel.geom.Rectangle(0, 0, 64, 48); plane.attachNetStream(stream);\n"
                        : "      var v:Video = new Video(64, 48); addChild(v); v.attachNetStream(stream);\n") +
            "      stream.play('" + testing::fileUrl(path) + "');\n",
        // Paused over the loss: no new picture comes to draw it with.
        "if (frame == 4) stream.pause(); if (frame == 8) stream.resume();\n"
        "trace('t', Math.round(stream.time * 1000));", testing::kStreamMember);
    testing::MovieFile file(program, kVideoMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    setStageGlForced(true);
    DriverOptions options;
    options.target = file.moviePath;
    options.stageVideoPlanes = GetParam().stageVideo ? 1 : 0;
    auto driver = std::make_unique<PlayerDriver>(options);
    ASSERT_TRUE(driver->launch()) << driver->error();
    ASSERT_TRUE(driver->runUntilMovieReady());
    CorePlayer* player = driver->player();
    using testing::Shown;
    std::vector<Shown> shown;
    const int32_t kLost = 5, kFrames = 14;
    bool gpu = true;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        if (frame == kLost) {
            DisplaySurface* display = player->frameContent()->stageDisplay();
            if (!display || display->kind() != kDisplayWindowGl) {
                gpu = false;
                break;
            }
            auto* gl = static_cast<GlScreenSurface*>(display);
            ASSERT_TRUE(enterPlayer(player, [&] {
                gl->destroyGl();
                ASSERT_TRUE(gl->createGl());
            }));
        }
        shown.push_back(testing::showNextFrame(*driver, kWidth, kHeight));
    }
    driver.reset();
    setStageGlForced(false);
    if (!gpu)
        GTEST_SKIP() << "no GPU display on this machine";
    ASSERT_EQ(shown.size(), size_t(kFrames));
    // Paused through the loss, then playing on.
    int64_t pausedAt = shown[kLost - 1].timeMs;
    for (int32_t i = kLost; i < 7; ++i)
        EXPECT_EQ(shown[size_t(i)].timeMs, pausedAt) << "frame " << i;
    EXPECT_GE(shown.back().timeMs - pausedAt, 400);
    for (int32_t i = 2; i < kFrames; ++i) {
        const Shown& s = shown[size_t(i)];
        ASSERT_FALSE(s.pixels.empty()) << "frame " << i;
        size_t due = 0;
        oracle.due(s.timeMs, &due);
        test::expectShowsPicture(s.pixels, oracle.pictures, due, 40.0,
                                 "frame " + std::to_string(i) + " time " + std::to_string(s.timeMs));
    }
}

INSTANTIATE_TEST_SUITE_P(Files, NetStreamGraphicsLost,
                         ::testing::Values(LostCase{"Sorenson", "spark_only.flv", false},
                                           LostCase{"H264", "avc_30fps.mp4", false},
                                           LostCase{"H264OnAStageVideo", "avc_30fps.mp4", true}),
                         [](const ::testing::TestParamInfo<LostCase>& info) { return std::string(info.param.name); });

}  // namespace net_stream_graphics_lost_test
}  // namespace tuvo
