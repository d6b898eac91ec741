// A Video on the stage shows the picture of the decoder its node is given,
// on both render paths: an H.264 frame decoded through the platform's
// decoder, drawn headless in software exactly as ffmpeg's decode of the
// frame converted by the BT.601 matrix, and on the GPU display within the
// rounding of its shader conversion. Borrowed decoders (a stream's, shown
// by several Videos) stay with their owner when the node lets them go.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/core/PlayerEntry.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/media/MediaMessage.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/stage/tests/gpu/StageCompareSupport.h"

namespace tuvo {
namespace {

using VideoStage = StageCompareTest;

constexpr int32_t kVideoX = 8, kVideoY = 12, kWidth = 64, kHeight = 48;

const char kVideoProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.media.Video;\n"
    "  public class Main extends Sprite {\n"
    "    public function Main() {\n"
    "      var v:Video = new Video(64, 48);\n"
    "      v.x = 8; v.y = 12;\n"
    "      addChild(v);\n"
    "    }\n"
    "  }\n"
    "}\n";

// The video node of the display list (the one Video made).
DisplayNode* videoNode(DisplayNode* node) {
    if (!node)
        return nullptr;
    if (node->def && node->def->kind == kCharVideo)
        return node;
    for (DisplayNode* child = node->firstChild.get(); child; child = child->nextSibling.get())
        if (DisplayNode* found = videoNode(child))
            return found;
    return nullptr;
}

// ffmpeg's decode of the stream's first picture as 32-bit pixels
// (0xAARRGGBB), converted by the BT.601 video-range matrix.
std::vector<uint32_t> expectedPicture(const std::string& path) {
    std::string raw = path + "." + std::to_string(getpid()) + ".yuv";
    EXPECT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y -i '" + path +
                           "' -frames:v 1 -f rawvideo -pix_fmt yuv420p '" + raw + "'"));
    std::vector<uint8_t> yuv = test::fileBytes(raw);
    std::remove(raw.c_str());
    std::vector<uint32_t> out(size_t(kWidth) * kHeight);
    if (yuv.size() != out.size() * 3 / 2)
        return {};
    YuvConverter* c = createYuvConverter(0, 0);
    PixelTarget target;
    target.width = kWidth;
    target.rows = kHeight;
    target.stride = kWidth * 4;
    target.pixels = reinterpret_cast<uint8_t*>(out.data());
    const uint8_t* y = yuv.data();
    convertYuv420ToArgb(c, y, y + kWidth * kHeight, y + kWidth * kHeight * 5 / 4, kWidth, kWidth / 2, kWidth,
                        kHeight, target);
    destroyYuvConverter(c);
    return out;
}

// A decoder that notes that it went.
class NotedDecoder final : public VideoDecoder {
public:
    explicit NotedDecoder(bool* gone) : gone_(gone) {}
    ~NotedDecoder() override { *gone_ = true; }
    int32_t codecId(int32_t) const override { return -1; }
    bool decodeMessage(DisplayNode*, const MediaMessage&, VideoSurfaceUse, VideoOutput) override { return false; }
    bool decodeData(DisplayNode*, const uint8_t*, uint32_t) override { return false; }
    bool isKeyFrame(const uint8_t*, uint32_t) override { return false; }
    VideoCodecHandle* codecHandle() override { return nullptr; }

private:
    bool* gone_;
};

TEST_F(VideoStage, AVideoShowsItsDecodersPictureOnBothPaths) {
    std::string path = test::ffmpegFixture(
        "h264_stage.flv", "-f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 2 -c:v libx264 -bf 0 -pix_fmt yuv420p");
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> video = test::videoMessages(all);
    ASSERT_GE(video.size(), 2u);
    std::vector<uint32_t> expected = expectedPicture(path);
    ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight);

    testing::MovieFile file(kVideoProgram, "movie width=160 height=120 rate=12 version=20 background=#ffffff "
                                           "class=Main\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    bool shown = false;
    ASSERT_TRUE(enterPlayer(driver.player(), [&] {
        DisplayNode* node = videoNode(driver.player()->displayList()->root);
        ASSERT_TRUE(node);
        std::unique_ptr<VideoDecoder> decoder = VideoDecoder::create(kVideoCodecH264);
        ASSERT_TRUE(decoder);
        decoder->decodeMessage(node, *video[0], VideoSurfaceUse::Yes, VideoOutput::Paint);
        shown = decoder->decodeMessage(node, *video[1], VideoSurfaceUse::Yes, VideoOutput::Paint);
        node->setMediaSource(decoder.release());
    }));
    ASSERT_TRUE(shown);
    driver.frames(1);
    PixelFrame stage = driver.captureStage();
    ASSERT_EQ(stage.width, kStageWidth);
    ASSERT_EQ(stage.height, kStageHeight);
    int wrong = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            uint32_t got = stage.pixels[size_t(y + kVideoY) * kStageWidth + size_t(x + kVideoX)] & 0xffffff;
            wrong += got != (expected[size_t(y) * kWidth + size_t(x)] & 0xffffff);
        }
    EXPECT_EQ(wrong, 0);
    // Around the picture the stage stays white.
    EXPECT_EQ(stage.pixels[size_t(kVideoY - 1) * kStageWidth + kVideoX] & 0xffffff, 0xffffffu);
    EXPECT_EQ(stage.pixels[size_t(kVideoY) * kStageWidth + kVideoX + kWidth] & 0xffffff, 0xffffffu);

    std::vector<uint32_t> gpu = gpuPictureOfPlayer(driver.player());
    ASSERT_EQ(gpu.size(), size_t(kStageWidth) * kStageHeight);
    // The shader converts in floating point where the software path reads
    // its tables: each channel within the stage comparison's 6, the worst
    // channel of a pixel 1.5 on average.
    int worst = 0;
    double total = 0;
    for (int32_t y = 0; y < kHeight; ++y)
        for (int32_t x = 0; x < kWidth; ++x) {
            int d = channelDifference(gpu[size_t(y + kVideoY) * kStageWidth + size_t(x + kVideoX)] | 0xff000000u,
                                      expected[size_t(y) * kWidth + size_t(x)] | 0xff000000u);
            worst = std::max(worst, d);
            total += d;
        }
    EXPECT_LE(worst, 6);
    EXPECT_LE(total / (kWidth * kHeight), 1.5);
    EXPECT_EQ(gpu[size_t(kVideoY - 1) * kStageWidth + kVideoX] & 0xffffff, 0xffffffu);

    // A lent decoder stays its owner's when the node lets it go; one the
    // node owns goes with it.
    ASSERT_TRUE(enterPlayer(driver.player(), [&] {
        DisplayNode* node = videoNode(driver.player()->displayList()->root);
        ASSERT_TRUE(node);
        bool gone = false;
        auto lent = std::make_unique<NotedDecoder>(&gone);
        node->setMediaSource(lent.get(), MediaSourceOwner::Caller);
        node->setMediaSource(nullptr);
        EXPECT_FALSE(gone);
        node->setMediaSource(lent.get(), MediaSourceOwner::Caller);
        node->setMediaSource(lent.release());
        EXPECT_FALSE(gone);
        node->setMediaSource(nullptr);
        EXPECT_TRUE(gone);
    }));
}

}  // namespace
}  // namespace tuvo
