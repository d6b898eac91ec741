// A stream's decoding pipeline in texture mode, against a video texture's
// ring of frames (CPU planes only: no GL is needed to fill them): the video
// stage writes each picture into a frame of the ring on its decode thread,
// and the frame holds FFmpeg's decode of that picture; a display beside the
// texture gets the picture as an image too; a record's frame is the
// record's until it is given back, even after the texture showed another;
// and a texture that goes while pictures are on their way leaves the
// pictures after it to images. The pipeline (StreamDecoder::create, through
// feedStreamDecoder) decodes on its own threads.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/api/net/tests/StreamFrameFeed.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/media/tests/MediaTestSupport.h"
#include "player/net/netstream/decoder/StreamDecoder.h"
#include "player/net/netstream/decoder/StreamVideoOutput.h"
#include "player/render/gl/VideoTextureRing.h"
#include "player/stage3d/gl/Context3DDevice.h"

namespace tuvo {
namespace {

constexpr int32_t kFrameWidth = 64, kFrameHeight = 48;

std::string textureFramesFixture() {
    return test::ffmpegFixture("video_texture_spark.flv",
                               "-f lavfi -i testsrc2=size=64x48:rate=10 -t 2 -c:v flv -g 8 -f flv");
}

// The PSNR of a frame's plane bytes against a picture's plane (w x h
// samples, each `step` bytes apart in rows of rowBytes).
double planePsnr(const std::vector<uint8_t>& frame, int32_t rowBytes, int32_t step, const std::vector<uint8_t>& want,
                 int32_t w, int32_t h) {
    double sum = 0;
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            double d = double(frame[size_t(y) * size_t(rowBytes) + size_t(x) * size_t(step)]) -
                       double(want[size_t(y) * size_t(w) + size_t(x)]);
            sum += d * d;
        }
    double mse = sum / double(w * h);
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// The frame shows the oracle's picture: luma and both chroma planes (Cb
// and Cr interleaved in the frame's second plane).
void expectFrameIsPicture(VideoFramePlanes* frame, const OraclePicture& picture, const std::string& where) {
    ASSERT_EQ(frame->frameWidth(), picture.width) << where;
    ASSERT_EQ(frame->frameHeight(), picture.height) << where;
    ASSERT_EQ(frame->planeCount(), 2) << where;
    int32_t cw = (picture.width + 1) / 2, ch = (picture.height + 1) / 2;
    const std::vector<uint8_t>& luma = frame->planeBytes(0);
    const std::vector<uint8_t>& chroma = frame->planeBytes(1);
    int32_t lumaRow = frame->planeWidth(0), chromaRow = frame->planeWidth(1) * 2;
    EXPECT_GE(planePsnr(luma, lumaRow, 1, picture.y, picture.width, picture.height), 40.0) << where << " (luma)";
    std::vector<uint8_t> cb(chroma.begin(), chroma.end()), cr(chroma.begin() + 1, chroma.end());
    EXPECT_GE(planePsnr(cb, chromaRow, 2, picture.u, cw, ch), 40.0) << where << " (Cb)";
    EXPECT_GE(planePsnr(cr, chromaRow, 2, picture.v, cw, ch), 40.0) << where << " (Cr)";
}

// A player runs (its heap is the one the decode threads enter) while a
// test feeds a pipeline of its own.
struct RunningPlayer {
    testing::MovieFile file{"package {\n  import zarvel.display.*;\n  public class Main extends MovieClip {}\n}\n",
                            "movie width=64 height=48 rate=10 version=30 class=Main\nframe count=1\n"};
    std::unique_ptr<PlayerDriver> driver;
    RunningPlayer() {
        DriverOptions options;
        options.target = file.moviePath;
        driver = std::make_unique<PlayerDriver>(options);
        EXPECT_TRUE(driver->launch()) << driver->error();
    }
    CorePlayer* player() const { return driver->player(); }
};

struct RingFixture {
    std::shared_ptr<VideoTextureRing> ring = std::make_shared<VideoTextureRing>(nullptr, VideoRgbaTarget::Fit::Exact);
    std::shared_ptr<VideoTextureProvider> provider = std::make_shared<RingTextureProvider>(ring);
    std::shared_ptr<StreamTextureTarget> target = std::make_shared<StreamTextureTarget>();
};

TEST(StreamTextureFrames, EachPictureIsWrittenIntoAFrameOfTheTextureAsFfmpegDecodesIt) {
    std::string path = textureFramesFixture();
    ASSERT_FALSE(path.empty());
    FlvVideoStream flv;
    ASSERT_TRUE(readFlvVideo(path, flv));
    ASSERT_GT(flv.packets.size(), 16u);
    RunningPlayer running;
    for (bool imagesToo : {false, true}) {
        SCOPED_TRACE(imagesToo ? "a Video beside the texture" : "the texture alone");
        RingFixture f;
        f.target->set(f.provider, imagesToo);
        StreamDecoder* decoder = testing::feedStreamDecoder(running.player(), path, 2, 0, f.target);
        FfmpegVideoDecoder oracle("flv");
        // The record shown before (given back once the next one shows, as
        // the stream's displays do).
        VideoFrameRecord shown;
        for (size_t i = 0; i < flv.packets.size(); ++i) {
            std::string where = "picture " + std::to_string(i);
            OraclePicture picture;
            ASSERT_TRUE(oracle.decode(flv.packets[i].data(), int(flv.packets[i].size()), picture)) << where;
            VideoFrameRecord r;
            ASSERT_TRUE(testing::nextStreamPicture(decoder, r)) << where;
            ASSERT_NE(r.texture, nullptr) << where;
            EXPECT_EQ(r.textureProvider, f.provider) << where;
            EXPECT_EQ(r.textureWidth, kFrameWidth);
            EXPECT_EQ(r.textureHeight, kFrameHeight);
            EXPECT_EQ(r.image != nullptr, imagesToo) << where;
            expectFrameIsPicture(r.texture, picture, where);
            // The texture shows it: the frame the texture showed before
            // stays the earlier record's until that is given back.
            ASSERT_TRUE(f.provider->showFrame(r.texture)) << where;
            int32_t w = 0, h = 0;
            EXPECT_TRUE(f.ring->currentFrameSize(&w, &h));
            EXPECT_EQ(w, kFrameWidth);
            if (shown.holdsFrame()) {
                EXPECT_NE(shown.texture, r.texture) << where;
                decoder->releaseFrame(shown);
            }
            shown = r;
        }
        decoder->releaseFrame(shown);
        // Frames go back as records do: the ring never had to grow past a
        // few frames.
        EXPECT_LE(f.ring->bufferCount(), 4);
        decoder->stop(0);
        decoder->release();
    }
}

TEST(StreamTextureFrames, ATextureThatGoesLeavesThePicturesAfterItToImages) {
    std::string path = textureFramesFixture();
    ASSERT_FALSE(path.empty());
    RunningPlayer running;
    // The texture as a context's device holds it.
    auto texture = std::make_unique<Context3DVideoTexture>();
    texture->ring = std::make_shared<VideoTextureRing>(nullptr, VideoRgbaTarget::Fit::Exact);
    texture->provider = std::make_shared<RingTextureProvider>(texture->ring);
    auto target = std::make_shared<StreamTextureTarget>();
    target->set(texture->provider, false);
    StreamDecoder* decoder = testing::feedStreamDecoder(running.player(), path, 2, 0, target);
    VideoFrameRecord first;
    ASSERT_TRUE(testing::nextStreamPicture(decoder, first));
    ASSERT_NE(first.texture, nullptr);
    EXPECT_EQ(first.image, nullptr);
    // The texture's context disposes it: the record keeps its frame (and
    // the ring) until it is given back.
    std::weak_ptr<VideoTextureRing> ring = texture->ring;
    texture.reset();
    EXPECT_FALSE(ring.expired());
    // Pictures decoded ahead may still hold frames of it; from the next
    // ones on every picture is an image.
    bool imageSeen = false;
    std::vector<VideoFrameRecord> later;
    for (int i = 0; i < 12; ++i) {
        VideoFrameRecord r;
        ASSERT_TRUE(testing::nextStreamPicture(decoder, r));
        if (imageSeen) {
            EXPECT_EQ(r.texture, nullptr) << i;
        }
        if (!r.texture) {
            imageSeen = true;
            EXPECT_NE(r.image, nullptr) << i;
        }
        later.push_back(r);
    }
    EXPECT_TRUE(imageSeen);
    decoder->releaseFrame(first);
    for (VideoFrameRecord& r : later)
        decoder->releaseFrame(r);
    // The last record let go of the ring.
    EXPECT_TRUE(ring.expired());
    decoder->stop(0);
    decoder->release();
}

}  // namespace
}  // namespace tuvo
