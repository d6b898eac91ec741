// The Sorenson encoder of camera frames: its messages decode in FFmpeg
// close to the camera picture (upright: cameras deliver rows bottom-up),
// key frames come at the interval, the byte budget and quality follow the
// settings, a frame over the bandwidth is dropped and the next one is a
// key frame, and a new frame size starts a new encoder; the frame rate
// meter it measures with keeps about one second of frames.
#include <gtest/gtest.h>

#include <cmath>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/display/FrameRateMeter.h"
#include "player/display/SorensonVideoEncoder.h"
#include "player/media/MediaMessage.h"

namespace tuvo {
namespace {

// A camera picture: bytes blue, green, red, alpha, rows bottom-up, a
// pattern moving by (2, 1) pixels a frame.
std::vector<uint8_t> cameraPicture(int width, int height, int frame) {
    std::vector<uint8_t> p(size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int sx = x + 2 * frame, sy = y + frame;
            uint8_t* px = &p[(size_t(height - 1 - y) * width + x) * 4];
            px[2] = uint8_t(128 + 100 * std::sin(sx * 0.07) * std::cos(sy * 0.05));
            px[1] = uint8_t((sx * 3 + sy * 2) & 255);
            px[0] = ((sx / 16 + sy / 16) & 1) ? 200 : 40;
            px[3] = 255;
        }
    }
    return p;
}

// The picture's luma plane (BT.601, video range), rows top first.
std::vector<uint8_t> lumaOf(const std::vector<uint8_t>& bgra, int width, int height) {
    std::vector<uint8_t> y(size_t(width) * height);
    for (int row = 0; row < height; ++row) {
        for (int x = 0; x < width; ++x) {
            const uint8_t* px = &bgra[(size_t(height - 1 - row) * width + x) * 4];
            double v = 16 + (65.738 * px[2] + 129.057 * px[1] + 25.064 * px[0]) / 256.0;
            y[size_t(row) * width + x] = uint8_t(std::lround(v));
        }
    }
    return y;
}

CameraFrame frameOf(const std::vector<uint8_t>& pixels, int width, int height) {
    CameraFrame f;
    f.pixels = pixels.data();
    f.width = width;
    f.height = height;
    return f;
}

TEST(SorensonVideoEncoder, MessagesDecodeInFfmpegWithKeyFramesAtTheInterval) {
    SorensonVideoEncoder encoder;
    EXPECT_EQ(encoder.codecId(), 2);
    VideoEncodeSettings settings;
    settings.bandwidth = 0;
    settings.quality = 80;
    settings.keyFrameInterval = 15;
    FfmpegVideoDecoder oracle("flv");
    ASSERT_TRUE(oracle.valid());
    double worst = 1e9;
    int decoded = 0;
    for (int f = 0; f < 45; ++f) {
        std::vector<uint8_t> pixels = cameraPicture(176, 144, f);
        int32_t motion = -1;
        std::unique_ptr<MediaMessage> m = encoder.encode(frameOf(pixels, 176, 144), settings, 1000 + f * 66, &motion);
        ASSERT_TRUE(m) << f;
        EXPECT_EQ(m->type(), kMessageVideo);
        EXPECT_EQ(m->timestamp(), uint32_t(1000 + f * 66));
        uint8_t tag = m->payload()[0];
        EXPECT_EQ(tag & 0x0f, 2);
        EXPECT_EQ(tag == 0x12, f % 15 == 0) << f;
        EXPECT_TRUE(tag == 0x12 || tag == 0x22 || tag == 0x32) << f;
        EXPECT_GE(motion, 0);
        EXPECT_LE(motion, 100);
        OraclePicture picture;
        if (!oracle.decode(m->payload() + 1, int(m->length() - 1), picture))
            continue;
        ++decoded;
        ASSERT_EQ(picture.width, 176);
        ASSERT_EQ(picture.height, 144);
        std::vector<uint8_t> luma = lumaOf(pixels, 176, 144);
        worst = std::min(worst, planePsnr(picture.y.data(), 176, luma.data(), 176, 176, 144));
    }
    // FFmpeg shows no picture for a disposable one right after the first
    // key picture; every other one decodes.
    EXPECT_GE(decoded, 44);
    EXPECT_GE(worst, 28.0);
}

TEST(SorensonVideoEncoder, SettingsGiveTheBudgetAndQuality) {
    SorensonVideoEncoder encoder;
    std::vector<uint8_t> pixels = cameraPicture(64, 48, 0);
    VideoEncodeSettings settings;
    settings.bandwidth = 16384;
    settings.quality = 0;
    settings.fps = 15;
    ASSERT_TRUE(encoder.encode(frameOf(pixels, 64, 48), settings, 10, nullptr));
    EXPECT_EQ(encoder.frameBudget(), 1092);
    EXPECT_EQ(encoder.encodeQuality(), 0);
    settings.quality = 70;
    ASSERT_TRUE(encoder.encode(frameOf(pixels, 64, 48), settings, 80, nullptr));
    EXPECT_EQ(encoder.frameBudget(), 0);
    EXPECT_EQ(encoder.encodeQuality(), 70);
    // No pixels, or pixels of a format no camera has, give nothing.
    CameraFrame empty;
    EXPECT_FALSE(encoder.encode(empty, settings, 90, nullptr));
    CameraFrame odd = frameOf(pixels, 64, 48);
    odd.format = 7;
    EXPECT_FALSE(encoder.encode(odd, settings, 90, nullptr));
}

TEST(SorensonVideoEncoder, FramesOverTheBandwidthAreDroppedAndAKeyFrameFollows) {
    SorensonVideoEncoder encoder;
    VideoEncodeSettings settings;
    settings.bandwidth = 8000;
    settings.quality = 90;
    settings.keyFrameInterval = 300;
    int dropped = 0;
    bool keyAfterDrop = false;
    bool afterDrop = false;
    // Frames of some kilobytes, 15 a second: well over 8000 bytes a second.
    for (int f = 0; f < 60; ++f) {
        std::vector<uint8_t> pixels = cameraPicture(160, 120, f);
        std::unique_ptr<MediaMessage> m = encoder.encode(frameOf(pixels, 160, 120), settings, 1 + f * 66, nullptr);
        if (!m) {
            ++dropped;
            afterDrop = true;
            continue;
        }
        if (afterDrop) {
            keyAfterDrop = keyAfterDrop || m->payload()[0] == 0x12;
            EXPECT_EQ(m->payload()[0], 0x12) << f;
            afterDrop = false;
        }
    }
    EXPECT_GT(dropped, 0);
    EXPECT_TRUE(keyAfterDrop);
}

TEST(SorensonVideoEncoder, ANewSizeStartsWithAKeyFrame) {
    SorensonVideoEncoder encoder;
    VideoEncodeSettings settings;
    settings.quality = 80;
    std::vector<uint8_t> small = cameraPicture(96, 64, 0), large = cameraPicture(128, 96, 1);
    ASSERT_TRUE(encoder.encode(frameOf(small, 96, 64), settings, 1, nullptr));
    ASSERT_TRUE(encoder.encode(frameOf(small, 96, 64), settings, 67, nullptr));
    std::unique_ptr<MediaMessage> m = encoder.encode(frameOf(large, 128, 96), settings, 133, nullptr);
    ASSERT_TRUE(m);
    EXPECT_EQ(m->payload()[0], 0x12);
    FfmpegVideoDecoder oracle("flv");
    OraclePicture picture;
    ASSERT_TRUE(oracle.decode(m->payload() + 1, int(m->length() - 1), picture));
    EXPECT_EQ(picture.width, 128);
    EXPECT_EQ(picture.height, 96);
}

TEST(FrameRateMeter, KeepsAboutOneSecondOfFrames) {
    FrameRateMeter meter;
    double fps = 0, bytes = -1;
    EXPECT_EQ(meter.measure(&fps, &bytes), 0);
    EXPECT_EQ(fps, 0);
    EXPECT_EQ(bytes, -1);  // nothing recorded: no byte rate
    // 40 frames of 500 bytes at 10 fps: ten are kept, over one second.
    for (int i = 0; i < 40; ++i)
        meter.record(1000 + i * 100, 500, 10);
    EXPECT_EQ(meter.entries(), 10u);
    EXPECT_EQ(meter.measure(&fps, &bytes), 1000);
    EXPECT_DOUBLE_EQ(fps, 10.0);
    EXPECT_DOUBLE_EQ(bytes, 5000.0);
    // Drops count in the time, not in the frames; the list grows past them
    // until a frame is among the kept ones.
    meter.clear();
    meter.record(100, 1, 2);
    for (int i = 1; i <= 4; ++i)
        meter.record(100 + i * 100, 0, 2);
    EXPECT_EQ(meter.entries(), 4u);
    bytes = -1;
    meter.measure(&fps, &bytes);
    EXPECT_EQ(fps, 0);
    EXPECT_EQ(bytes, -1);
    // accept: a frame at the rate is taken, one too early is not.
    meter.clear();
    EXPECT_TRUE(meter.accept(1000, 10));
    EXPECT_FALSE(meter.accept(1050, 10));
    EXPECT_TRUE(meter.accept(1100, 10));
    EXPECT_TRUE(meter.accept(1300, 10));
    // A late frame before lets an early one through while the average
    // holds, but not once it would fall under the rate.
    EXPECT_TRUE(meter.accept(1330, 10));
    EXPECT_FALSE(meter.accept(1340, 10));
}

}  // namespace
}  // namespace tuvo
