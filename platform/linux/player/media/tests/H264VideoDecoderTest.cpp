// The H.264 decoder as a NetStream drives it, one FLV video message at a
// time: its pictures are ffmpeg's own decode of the same file, exactly (the
// same decoder), in ffmpeg's order, the flush at the end included; a seek
// (the configuration sent again before a key frame) starts at that key
// frame's picture; other chroma layouts come out as 4:2:0 as ffmpeg's
// conversion makes them; the colour space of the stream reaches the
// picture's conversion; damaged and out-of-order messages give no picture
// and no crash.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstring>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/display/VideoDecoder.h"
#include "player/media/MediaMessage.h"
#include "player/media/tests/MediaTestSupport.h"
#include "platform/linux/player/media/H264VideoDecoder.h"

namespace tuvo {
namespace {

// ffmpeg's decode of the file's video as 4:2:0 frames (the conversion
// flags apply to a stream that is no 4:2:0; a full-range stream is kept in
// its range by the yuvj420p output).
std::vector<OraclePicture> ffmpegFrames(const std::string& path, int width, int height, const std::string& flags = "",
                                        const char* format = "yuv420p") {
    // Tests running at once decode the same file: each into its own file.
    std::string raw = path + "." + std::to_string(getpid()) + ".yuv";
    EXPECT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y " + flags + " -i '" + path +
                           "' -f rawvideo -pix_fmt " + format + " -fps_mode passthrough '" + raw + "'"));
    std::vector<uint8_t> bytes = test::fileBytes(raw);
    std::remove(raw.c_str());
    int cw = (width + 1) / 2, ch = (height + 1) / 2;
    size_t frameBytes = size_t(width) * height + 2 * size_t(cw) * ch;
    std::vector<OraclePicture> out;
    for (size_t at = 0; at + frameBytes <= bytes.size(); at += frameBytes) {
        OraclePicture p;
        p.width = width;
        p.height = height;
        const uint8_t* f = bytes.data() + at;
        p.y.assign(f, f + size_t(width) * height);
        p.u.assign(f + p.y.size(), f + p.y.size() + size_t(cw) * ch);
        p.v.assign(f + p.y.size() + p.u.size(), f + frameBytes);
        out.push_back(std::move(p));
    }
    return out;
}

// The decoder's current planes, packed like ffmpeg's frames.
OraclePicture decodedPicture(VideoDecoder& video) {
    OraclePicture p;
    FramePlanes planes;
    int32_t ls = 0, cs = 0, as = 0;
    if (!video.planes(planes, ls, cs, as))
        return p;
    VideoCodecHandle* h = video.codecHandle();
    p.width = h->width;
    p.height = h->height;
    int cw = (p.width + 1) / 2, ch = (p.height + 1) / 2;
    for (int y = 0; y < p.height; ++y)
        p.y.insert(p.y.end(), planes.luma + ptrdiff_t(y) * ls, planes.luma + ptrdiff_t(y) * ls + p.width);
    for (int y = 0; y < ch; ++y) {
        p.u.insert(p.u.end(), planes.cb + ptrdiff_t(y) * cs, planes.cb + ptrdiff_t(y) * cs + cw);
        p.v.insert(p.v.end(), planes.cr + ptrdiff_t(y) * cs, planes.cr + ptrdiff_t(y) * cs + cw);
    }
    return p;
}

bool samePicture(const OraclePicture& a, const OraclePicture& b) {
    return a.width == b.width && a.height == b.height && a.y == b.y && a.u == b.u && a.v == b.v;
}

// Every picture the messages give, then those the flush hands out.
std::vector<OraclePicture> decodeAll(H264VideoDecoder& video, const std::vector<const MediaMessage*>& messages) {
    std::vector<OraclePicture> out;
    for (const MediaMessage* m : messages) {
        if (video.decodeMessage(nullptr, *m, VideoSurfaceUse::No, VideoOutput::Paint))
            out.push_back(decodedPicture(video));
    }
    for (int i = 0; i < 64 && video.flush(nullptr, VideoSurfaceUse::No, VideoOutput::Paint); ++i)
        out.push_back(decodedPicture(video));
    return out;
}

constexpr const char* kStream = "-f lavfi -i testsrc2=size=176x144:rate=15 -frames:v 24 -c:v libx264 -preset fast "
                                "-bf 2 -g 8 -keyint_min 8 -sc_threshold 0 -pix_fmt yuv420p -colorspace bt709 "
                                "-color_primaries bt709 -color_trc bt709";

TEST(H264VideoDecoder, PicturesAreFfmpegsDecode) {
    std::string path = test::ffmpegFixture("h264_bframes.flv", kStream);
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> messages = test::videoMessages(all);
    ASSERT_EQ(messages.size(), 26u);  // the configuration, 24 frames, the end of the sequence
    EXPECT_EQ(messages.back()->payload()[1], H264VideoDecoder::kEndOfSequence);
    std::vector<OraclePicture> expected = ffmpegFrames(path, 176, 144);
    ASSERT_EQ(expected.size(), 24u);

    // The player's factory gives the platform's decoder for codec 7.
    std::unique_ptr<VideoDecoder> made = VideoDecoder::create(kVideoCodecH264);
    ASSERT_TRUE(made);
    auto& video = static_cast<H264VideoDecoder&>(*made);
    EXPECT_EQ(video.codecId(0), 7);
    std::vector<OraclePicture> got = decodeAll(video, messages);
    ASSERT_EQ(got.size(), expected.size());
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(samePicture(got[i], expected[i])) << "frame " << i;

    // The stream's BT.709 matrix in limited range converts the picture.
    EXPECT_EQ(video.colorSpace(), 1);
    EXPECT_FALSE(video.fullRange());
    ASSERT_TRUE(video.picture());
    YuvConverter* c = createYuvConverter(1, 0);
    const OraclePicture& last = expected.back();
    std::vector<uint8_t> pixels(size_t(176) * 144 * 4);
    PixelTarget target;
    target.width = 176;
    target.rows = 144;
    target.stride = 176 * 4;
    target.pixels = pixels.data();
    convertYuv420ToArgb(c, last.y.data(), last.u.data(), last.v.data(), 176, 88, 176, 144, target);
    destroyYuvConverter(c);
    EXPECT_EQ(std::memcmp(video.picture()->pixels(), pixels.data(), pixels.size()), 0);
    EXPECT_EQ(video.videoWidth(), 176);
    EXPECT_EQ(video.videoHeight(), 144);
}

TEST(H264VideoDecoder, SeekStartsAtTheKeyFrame) {
    std::string path = test::ffmpegFixture("h264_bframes.flv", kStream);
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> messages = test::videoMessages(all);
    std::vector<OraclePicture> expected = ffmpegFrames(path, 176, 144);
    ASSERT_EQ(expected.size(), 24u);
    H264VideoDecoder video;
    // Half the stream, then the configuration again and the second key
    // frame's group on.
    for (size_t i = 0; i < 13; ++i)
        video.decodeMessage(nullptr, *messages[i], VideoSurfaceUse::No, VideoOutput::Paint);
    std::vector<size_t> keys;
    for (size_t i = 1; i < messages.size(); ++i) {
        if (video.isKeyFrame(messages[i]->payload(), messages[i]->length()))
            keys.push_back(i);
    }
    ASSERT_EQ(keys.size(), 3u);
    std::vector<const MediaMessage*> resumed = {messages[0]};
    resumed.insert(resumed.end(), messages.begin() + long(keys[1]), messages.end());
    std::vector<OraclePicture> got = decodeAll(video, resumed);
    ASSERT_EQ(got.size(), 16u);
    for (size_t i = 0; i < got.size(); ++i)
        EXPECT_TRUE(samePicture(got[i], expected[8 + i])) << "frame " << 8 + i;
}

TEST(H264VideoDecoder, OtherLayoutsBecome420AsFfmpegConvertsThem) {
    std::string path = test::ffmpegFixture(
        "h264_444_full.flv", "-f lavfi -i testsrc2=size=96x64:rate=10 -frames:v 4 -c:v libx264 -preset fast "
                             "-pix_fmt yuvj444p -color_range pc");
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<OraclePicture> expected = ffmpegFrames(path, 96, 64, "-sws_flags bilinear", "yuvj420p");
    ASSERT_EQ(expected.size(), 4u);
    H264VideoDecoder video;
    std::vector<OraclePicture> got = decodeAll(video, test::videoMessages(all));
    ASSERT_EQ(got.size(), expected.size());
    // Luma passes unchanged (in its own range); chroma is filtered down
    // with the samples centred on their 2x2 blocks, where ffmpeg places
    // 4:2:0 chroma by the left column: the pictures' sharp colour edges
    // leave some 35 dB between the two (a swapped or range-shifted plane
    // is far below).
    for (size_t i = 0; i < got.size(); ++i) {
        EXPECT_GE(planePsnr(got[i].y.data(), 96, expected[i].y.data(), 96, 96, 64), 50.0) << i;
        EXPECT_GE(planePsnr(got[i].u.data(), 48, expected[i].u.data(), 48, 48, 32), 33.0) << i;
        EXPECT_GE(planePsnr(got[i].v.data(), 48, expected[i].v.data(), 48, 48, 32), 33.0) << i;
        EXPECT_LT(planePsnr(got[i].u.data(), 48, expected[i].v.data(), 48, 48, 32), 25.0) << i;
    }
    EXPECT_TRUE(video.fullRange());
}

TEST(H264VideoDecoder, DamagedMessagesGiveNoPicture) {
    std::string path = test::ffmpegFixture("h264_bframes.flv", kStream);
    ASSERT_FALSE(path.empty());
    std::vector<std::unique_ptr<MediaMessage>> all = test::readFlvMessages(path);
    std::vector<const MediaMessage*> messages = test::videoMessages(all);
    H264VideoDecoder video;
    // Frames before any configuration, a message of another codec, short
    // messages and an unknown packet type.
    EXPECT_FALSE(video.decodeMessage(nullptr, *messages[1], VideoSurfaceUse::No, VideoOutput::Paint));
    EXPECT_FALSE(video.configured());
    MediaMessage other(9);
    const uint8_t spark[] = {0x22, 0, 0, 0, 0, 0};
    other.append(spark, sizeof spark);
    EXPECT_FALSE(video.decodeMessage(nullptr, other, VideoSurfaceUse::No, VideoOutput::Paint));
    MediaMessage tiny(9);
    const uint8_t one[] = {0x17};
    tiny.append(one, 1);
    EXPECT_FALSE(video.decodeMessage(nullptr, tiny, VideoSurfaceUse::No, VideoOutput::Paint));
    MediaMessage unknown(9);
    const uint8_t type5[] = {0x17, 5, 0, 0, 0, 1, 2, 3};
    unknown.append(type5, sizeof type5);
    EXPECT_FALSE(video.decodeMessage(nullptr, unknown, VideoSurfaceUse::No, VideoOutput::Paint));
    // A configuration record cut short opens nothing.
    MediaMessage cut(9);
    cut.append(messages[0]->payload(), 9);
    EXPECT_FALSE(video.decodeMessage(nullptr, cut, VideoSurfaceUse::No, VideoOutput::Paint));
    // Then the real configuration, and frames cut in half and filled with
    // noise: never a crash, and the intact key frame after them decodes.
    video.decodeMessage(nullptr, *messages[0], VideoSurfaceUse::No, VideoOutput::Paint);
    EXPECT_TRUE(video.configured());
    uint32_t noise = 12345;
    for (size_t i = 1; i < 9; ++i) {
        MediaMessage damaged(9);
        damaged.append(messages[i]->payload(), messages[i]->length() / 2);
        for (uint32_t k = 9; k < damaged.length(); k += 7) {
            noise = noise * 1103515245u + 12345u;
            damaged.payload()[k] = uint8_t(noise >> 16);
        }
        video.decodeMessage(nullptr, damaged, VideoSurfaceUse::No, VideoOutput::Paint);
    }
    std::vector<OraclePicture> expected = ffmpegFrames(path, 176, 144);
    ASSERT_EQ(expected.size(), 24u);
    std::vector<const MediaMessage*> rest = {messages[0]};
    rest.insert(rest.end(), messages.begin() + 17, messages.end());
    std::vector<OraclePicture> got = decodeAll(video, rest);
    ASSERT_FALSE(got.empty());
    EXPECT_TRUE(samePicture(got.back(), expected.back()));
}

}  // namespace
}  // namespace tuvo
