// A file playing on a Video moves to a StageVideo (or back) mid-way between
// two key frames: the stream builds its decoders again for the new kind of
// display and takes the pictures up at the next key frame. Until then the
// new display keeps the picture shown at the move (with no sound to start
// from) or shows that key frame as soon as the sound plays again (with
// sound); from the key frame's time on every frame is FFmpeg's picture of
// the stream's time. The stage is drawn in software and on the GPU.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/NetStreamScriptSupport.h"
#include "player/api/net/tests/ShownFrames.h"
#include "player/display/tests/OraclePictures.h"
#include "player/stage/StageDisplayPolicy.h"

namespace tuvo {
// Named: the tests are built in unity batches.
namespace net_stream_display_move_test {

constexpr int32_t kWidth = 64, kHeight = 48;
const char kMovie[] = "movie width=64 height=48 rate=10 version=20 class=Main\nframe count=80\n";
// The frame whose script moves the stream (its time is about 300 ms: the
// key frames are 800 ms apart, at 0, 800 and 1600).
constexpr int32_t kMoveFrame = 4;
constexpr int32_t kFrames = 16;

struct MoveCase {
    const char* name;
    const char* file;
    bool sound;
    // From a StageVideo to a Video, else the other way.
    bool fromStageVideo;
    bool gpu;
};

class NetStreamDisplayMove : public ::testing::TestWithParam<MoveCase> {};

TEST_P(NetStreamDisplayMove, ThePicturesGoOnFromTheNextKeyFrame) {
    const MoveCase& k = GetParam();
    std::string path = testing::netStreamFixture(k.file);
    ASSERT_FALSE(path.empty());
    test::FilePictures oracle = test::filePictures(path, kWidth, kHeight);
    ASSERT_GE(oracle.pictures.size(), 16u);
    std::vector<int64_t> keys;
    for (const test::ProbedPacket& p : test::probePackets(path, "-select_streams v"))
        if (p.key)
            keys.push_back(p.pts);
    ASSERT_GE(keys.size(), 2u);
    const char* toPlane = "plane.attachNetStream(stream);";
    const char* toVideo = "v.attachNetStream(stream); addChild(v);";
    std::string program = testing::soundScriptProgram(
        "      var nc:NetConnection = new NetConnection(); nc.connect(null);\n"
        "      stream = new NetStream(nc); stream.client = {};\n"
        "      v = new Video(64, 48);\n"
        "      plane = stage.stageVideos[0];\n"
        "      plane.viewPort = new zarvel.geom.Rectangle(0, 0, 64, 48);\n" +
            std::string(k.fromStageVideo ? toPlane : toVideo) + "\n      stream.play('" + testing::fileUrl(path) +
            "');\n",
        "if (frame == " + std::to_string(kMoveFrame) + ") { " +
            (k.fromStageVideo ? "plane.attachNetStream(null); " + std::string(toVideo)
                              : "v.attachNetStream(null); removeChild(v); " + std::string(toPlane)) +
            " }\n"
            "trace('t', Math.round(stream.time * 1000));",
        std::string(testing::kStreamMember) + "    public var v:Video;\n    public var plane:StageVideo;\n");
    testing::MovieFile file(program, kMovie);
    ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
    setStageGlForced(k.gpu);
    DriverOptions options;
    options.target = file.moviePath;
    options.stageVideoPlanes = 1;
    auto driver = std::make_unique<PlayerDriver>(options);
    ASSERT_TRUE(driver->launch()) << driver->error();
    ASSERT_TRUE(driver->runUntilMovieReady());
    using testing::Shown;
    std::vector<Shown> shown;
    for (int32_t frame = 0; frame < kFrames; ++frame) {
        shown.push_back(testing::showNextFrame(*driver, kWidth, kHeight));
    }
    driver.reset();
    setStageGlForced(false);
    // The frame of the move (its script's frame count is the driver's
    // frame index) still shows its picture; the key frame after it is the
    // next one the decoders take.
    size_t moveIndex = size_t(kMoveFrame);
    int64_t movedAt = shown[moveIndex].timeMs;
    size_t held = 0;
    oracle.due(movedAt, &held);
    int64_t key = -1;
    for (int64_t t : keys)
        if (t > int64_t(oracle.times[held])) {
            key = t;
            break;
        }
    ASSERT_GT(key, movedAt) << "the move comes too late in the file";
    ASSERT_LT(key, shown.back().timeMs);
    size_t keyIndex = 0;
    oracle.due(key, &keyIndex);
    int32_t early = 0;
    // Which of the two the frames between show: the held picture, then
    // (with sound, once the rebuilt decoders gave their first picture) the
    // key frame's, and never one between them.
    bool keyShown = false;
    for (size_t i = 2; i < shown.size(); ++i) {
        const Shown& s = shown[i];
        // Before the file's first picture nothing is shown yet.
        if (s.timeMs < oracle.times.front())
            continue;
        ASSERT_FALSE(s.pixels.empty()) << "frame " << i;
        size_t due = 0;
        oracle.due(s.timeMs, &due);
        std::string what = "frame " + std::to_string(i) + " time " + std::to_string(s.timeMs);
        if (i <= moveIndex || s.timeMs >= key) {
            test::expectShowsPicture(s.pixels, oracle.pictures, due, 40.0, what);
            continue;
        }
        early += 1;
        if (k.sound && !keyShown && i > moveIndex + 1)
            keyShown = test::colourPsnr(s.pixels, oracle.pictures[keyIndex]) >
                       test::colourPsnr(s.pixels, oracle.pictures[held]);
        test::expectShowsPicture(s.pixels, oracle.pictures, keyShown ? keyIndex : held, 40.0, what + " (between)");
    }
    // The sound, played on, lets the key frame show before its time;
    // without sound the clock reaches it at its own time.
    EXPECT_EQ(keyShown, k.sound);
    EXPECT_GE(early, 3);
    // The stream played on through the move.
    EXPECT_GE(shown.back().timeMs - movedAt, 900);
}

INSTANTIATE_TEST_SUITE_P(
    Files, NetStreamDisplayMove,
    ::testing::Values(MoveCase{"VideoToStageVideo", "spark_only.flv", false, false, false},
                      MoveCase{"VideoToStageVideoWithSound", "spark_mp3.flv", true, false, false},
                      MoveCase{"StageVideoToVideo", "spark_only.flv", false, true, false},
                      MoveCase{"VideoToStageVideoOnGl", "spark_only.flv", false, false, true},
                      MoveCase{"StageVideoToVideoWithSoundOnGl", "spark_mp3.flv", true, true, true},
                      // H.264 with B-frames and AAC: the rebuilt decoder
                      // gets the stream's configuration again.
                      MoveCase{"H264VideoToStageVideo", "avc_aac.flv", true, false, false},
                      MoveCase{"H264StageVideoToVideoOnGl", "avc_aac.flv", true, true, true}),
    [](const ::testing::TestParamInfo<MoveCase>& info) { return std::string(info.param.name); });

}  // namespace net_stream_display_move_test
}  // namespace tuvo
