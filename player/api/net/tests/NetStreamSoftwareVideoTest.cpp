// The software video display the stage host gives a stream's pictures:
// a movie whose folder's kvs.cfg sets DisableHWVideoPlanes plays a stream
// on a Video, and every frame the display made carries its marker (four
// pixels ff 00 00 ff at the second pixel and six before the end of the
// first four rows); the stage is otherwise the same as without the
// setting. Screen Video's 32-bit pictures are surfaces of the stream's
// display; a Sorenson picture a Video shows larger than its size is
// converted in a surface of the Video's decoder's display.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/media/tests/MediaTestSupport.h"

namespace tuvo {
namespace {

constexpr int32_t kStageWidth = 128, kStageHeight = 96;
// The marker's pixel as the stage's 0xAARRGGBB words read it.
constexpr uint32_t kMarker = 0xFF0000FFu;

const char kMovie[] = "movie width=128 height=96 rate=10 version=20 class=Main\nframe count=80\n";

// The stage after `frames` frames of the movie playing `path` on a Video of
// scale × the stream's 64 x 48, from a folder whose kvs.cfg holds config.
PixelFrame stageWithVideo(const std::string& path, int32_t scale, const std::string& config, int32_t frames) {
    test::TempDirectory dir;
    std::string size = std::to_string(64 * scale) + ", " + std::to_string(48 * scale);
    testing::MovieFile file(
        testing::soundScriptProgram("      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
                                    "      stream = new NetStream(nc); stream.client = {};\n"
                                    "      var v:Video = new Video(" + size + "); addChild(v); v.attachNetStream(stream);\n"
                                    "      stream.play('" + testing::fileUrl(path) + "');\n",
                                    "", testing::kStreamMember),
        kMovie);
    EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
    PixelFrame stage;
    testing::playFromConfiguredFolder(file.moviePath, dir, config, -1, [&](PlayerDriver& driver) {
        driver.frames(frames);
        stage = driver.captureStage();
    });
    return stage;
}

struct MarkerCase {
    const char* name;
    const char* fixture;  // a file of netStreamFixture, or empty for Screen Video
    int32_t scale;
};

class SoftwareVideoMarker : public ::testing::TestWithParam<MarkerCase> {};

TEST_P(SoftwareVideoMarker, FramesOfTheDisplayCarryTheMarkerTheSettingAsksFor) {
    const MarkerCase& c = GetParam();
    std::string path = *c.fixture ? testing::netStreamFixture(c.fixture)
                                  : test::ffmpegFixture("screen_only.flv",
                                                        "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 "
                                                        "-vf hflip -c:v flashsv -g 8 -f flv");
    ASSERT_FALSE(path.empty());
    PixelFrame plain = stageWithVideo(path, c.scale, "", 12);
    PixelFrame marked = stageWithVideo(path, c.scale, "DisableHWVideoPlanes=1\n", 12);
    ASSERT_EQ(plain.width, kStageWidth);
    ASSERT_EQ(plain.height, kStageHeight);
    ASSERT_EQ(marked.width, kStageWidth);
    ASSERT_EQ(marked.height, kStageHeight);
    // The marker's stage pixels: the picture's x 1..4 and 58..61 of its
    // rows 0..3, scaled.
    auto inMarker = [&](int32_t x, int32_t y) {
        int32_t px = x / c.scale, py = y / c.scale;
        return px < 64 && py < 4 && ((px >= 1 && px <= 4) || (px >= 58 && px <= 61));
    };
    int32_t markerPixels = 0, otherPixelsDiffering = 0, plainMarkers = 0;
    for (int32_t y = 0; y < kStageHeight; ++y) {
        for (int32_t x = 0; x < kStageWidth; ++x) {
            size_t i = size_t(y) * kStageWidth + size_t(x);
            if (inMarker(x, y)) {
                markerPixels += marked.pixels[i] == kMarker ? 1 : 0;
                plainMarkers += plain.pixels[i] == kMarker ? 1 : 0;
            } else {
                otherPixelsDiffering += marked.pixels[i] != plain.pixels[i] ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(markerPixels, 2 * 4 * 4 * c.scale * c.scale);
    EXPECT_EQ(plainMarkers, 0);
    EXPECT_EQ(otherPixelsDiffering, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, SoftwareVideoMarker,
                         ::testing::Values(MarkerCase{"ScreenVideo", "", 1}, MarkerCase{"ScreenVideoScaled", "", 2},
                                           MarkerCase{"SorensonScaled", "spark_only.flv", 2}),
                         [](const ::testing::TestParamInfo<MarkerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace tuvo
