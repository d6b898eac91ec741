// The synthetic camera at 15 frames a second, encoded as Sorenson Spark by
// the camera's encoder: FFmpeg decodes every message, and each picture
// carries the frame number the camera wrote into it.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/display/CoreCamera.h"
#include "player/display/SorensonVideoEncoder.h"
#include "player/display/SyntheticCamera.h"
#include "player/media/MediaMessage.h"

namespace tuvo {
namespace {

// The counter row read from a luma plane: 16 squares of 8 pixels.
int32_t counterOfLuma(const uint8_t* luma, int32_t stride) {
    int32_t n = 0;
    for (int32_t bit = 0; bit < 16; ++bit)
        n = (n << 1) | (luma[4 * stride + bit * 8 + 4] > 128 ? 1 : 0);
    return n;
}

TEST(CameraSpark, TheSyntheticCameraAt15FpsDecodesInFfmpeg) {
    auto owned = std::make_unique<SyntheticCamera>();
    SyntheticCamera* synthetic = owned.get();
    CoreCamera camera("0", std::move(owned));
    camera.setMode(160, 120, true, 15);
    camera.addUsers(1);
    ASSERT_TRUE(camera.running());
    SorensonVideoEncoder encoder;
    VideoEncodeSettings settings;
    settings.bandwidth = 0;
    settings.quality = 90;
    settings.fps = 15;
    FfmpegVideoDecoder oracle("flv");
    ASSERT_TRUE(oracle.valid());
    int64_t seen = 0;
    int32_t encoded = 0, matched = 0;
    for (uint64_t now = 1000; now < 3000; now += 10) {
        synthetic->poll(now);
        if (!camera.takeNewFrame(&seen))
            continue;
        int32_t index = 0;
        const uint32_t* front = camera.lockFront(&index);
        ASSERT_NE(front, nullptr);
        int32_t counter = SyntheticCamera::readCounter(front, camera.width(), camera.height());
        CameraFrame frame;
        frame.pixels = reinterpret_cast<const uint8_t*>(front);
        frame.width = camera.width();
        frame.height = camera.height();
        frame.format = CameraFrame::kFormat32;
        frame.topDown = true;
        int32_t motion = -1;
        std::unique_ptr<MediaMessage> m = encoder.encode(frame, settings, int64_t(now), &motion);
        camera.unlockFront(index);
        ASSERT_TRUE(m);
        ++encoded;
        OraclePicture picture;
        if (!oracle.decode(m->payload() + 1, int(m->length() - 1), picture))
            continue;
        ASSERT_EQ(picture.width, 160);
        ASSERT_EQ(picture.height, 120);
        if (counterOfLuma(picture.y.data(), picture.width) == counter)
            ++matched;
    }
    EXPECT_EQ(encoded, 30);
    // FFmpeg holds back the disposable picture after the first key one.
    EXPECT_GE(matched, encoded - 1);
}

}  // namespace
}  // namespace tuvo
