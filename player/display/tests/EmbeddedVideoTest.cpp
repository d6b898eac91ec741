// Video embedded in a movie: a stream FFmpeg's Sorenson encoder made is
// stored as DefineVideoStream and VideoFrame records; the node's decoder
// reaches the frame it is asked for from the last frame it decoded or from
// the nearest key frame, and its pictures match FFmpeg's decode of the same
// packets. End to end, a movie whose frames move the video through its
// stream paints each picture on the stage, stretched to the definition's
// size.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/vp6/tests/Vp6TestEncoder.h"
#include "player/codecs/yuv/YuvConverter.h"
#include "player/display/DisplayNode.h"
#include "player/display/VideoDecoder.h"
#include "player/display/tests/OraclePictures.h"
#include "player/display/tests/TemporaryMovie.h"
#include "player/display/tests/VideoMovie.h"
#include "player/movie/tests/MoviePlayerSupport.h"
#include "player/moviemodel/CharacterDef.h"
#include "player/render/raster/RasterBitmap.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

// 12 pictures of 64 x 48 with key frames at 0, 5 and 10; made once.
std::string streamFixture() {
    std::string dir = test::testDataPath("TUVO_DISPLAY_FIXTURE_DIR");
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/video_64x48.flv";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::string tmp = dir + "/tmp." + std::to_string(getpid()) + ".video_64x48.flv";
    EXPECT_TRUE(runCommand("ffmpeg -loglevel error -y -f lavfi -i testsrc2=size=64x48:rate=10 -frames:v 12 -g 5 "
                           "-qscale:v 4 -an -c:v flv '" + tmp + "'"));
    rename(tmp.c_str(), path.c_str());
    return path;
}

using test::oraclePictures;

// The largest channel difference and the mean one of two pictures.
struct Difference {
    int largest = 0;
    double mean = 0;
};
Difference compare(const uint32_t* a, const uint32_t* b, size_t count) {
    Difference d;
    double sum = 0;
    for (size_t i = 0; i < count; ++i)
        for (int k = 0; k < 24; k += 8) {
            int diff = std::abs(int(a[i] >> k & 0xff) - int(b[i] >> k & 0xff));
            d.largest = std::max(d.largest, diff);
            sum += diff;
        }
    d.mean = count ? sum / double(count * 3) : 0;
    return d;
}

// Whether two pixels differ: by more than 1 in a colour channel (the
// pictures' planes match FFmpeg's to the bit; the conversions round alike
// but for ties) or at all in alpha.
bool channelsDiffer(uint32_t a, uint32_t b) {
    if ((a >> 24) != (b >> 24))
        return true;
    for (int k = 0; k < 24; k += 8)
        if (std::abs(int(a >> k & 0xff) - int(b >> k & 0xff)) > 1)
            return true;
    return false;
}

// A video stream definition over the packets (the decoder reads only the
// tables and flags).
struct StreamDefinition {
    CharacterDef* def = CharacterDef::create();
    std::vector<const uint8_t*> data;
    std::vector<uint32_t> lengths;
    StreamDefinition(const FlvVideoStream& stream, int32_t width, int32_t height, uint8_t deblocking) {
        def->kind = kCharVideo;
        def->bounds = {0, width * 20, 0, height * 20};
        for (const std::vector<uint8_t>& p : stream.packets) {
            data.push_back(p.data());
            lengths.push_back(uint32_t(p.size()));
        }
        def->payload.video.frameData = data.data();
        def->payload.video.frameLengths = lengths.data();
        def->payload.video.frameCount = uint16_t(data.size());
        def->payload.video.lastDecodedFrame = VideoDecoder::kNoFrame;
        def->payload.video.codec = kVideoCodecSorenson;
        def->payload.video.videoFlags = uint8_t(deblocking << 1);
    }
    ~StreamDefinition() {
        def->payload.video.frameData = nullptr;
        def->payload.video.frameLengths = nullptr;
        CharacterDef::destroy(def);
    }
};

const uint32_t* pixelsOf(const VideoDecoder& video) {
    return reinterpret_cast<const uint32_t*>(video.picture()->pixels());
}

TEST(EmbeddedVideoDecoder, FramesAreReachedFromTheLastDecodedOneOrTheNearestKeyFrame) {
    FlvVideoStream stream;
    ASSERT_TRUE(readFlvVideo(streamFixture(), stream));
    ASSERT_EQ(stream.packets.size(), 12u);
    std::vector<std::vector<uint32_t>> expected = oraclePictures(stream);
    ASSERT_EQ(expected.size(), 12u);
    // Deblocking off: FFmpeg's decoder does not filter.
    StreamDefinition s(stream, 64, 48, 1);
    std::unique_ptr<VideoDecoder> video = VideoDecoder::createEmbedded(s.def);
    ASSERT_TRUE(video);
    // ratio, pictures decoded by the step (from key frames 0, 5, 10 or the
    // frame after the last one).
    struct Step {
        uint16_t ratio;
        int32_t decoded;
        uint16_t shown;
    } steps[] = {
        {2, 3, 2},     // 0, 1, 2
        {2, 0, 2},     // the same frame again: nothing
        {3, 1, 3},     // the next one
        {8, 4, 8},     // from key frame 5
        {6, 2, 6},     // backwards: from key frame 5 again
        {9, 3, 9},     // 7, 8, 9 continue from 6
        {12 + 1, 2, 1},  // modulo the frame count: 0, 1
        {11, 2, 11},   // 10, 11
    };
    for (const Step& step : steps) {
        int32_t before = video->framesDecoded;
        ASSERT_TRUE(video->showFrame(nullptr, s.def, step.ratio)) << step.ratio;
        EXPECT_EQ(video->framesDecoded - before, step.decoded) << "ratio " << step.ratio;
        EXPECT_EQ(video->lastDecodedFrame, step.shown);
        ASSERT_EQ(video->picture()->width(), 64);
        ASSERT_EQ(video->picture()->height(), 48);
        Difference d = compare(pixelsOf(*video), expected[step.shown].data(), expected[step.shown].size());
        // FFmpeg's inverse DCT rounds its own way: tiny differences only.
        EXPECT_LE(d.largest, 12) << "ratio " << step.ratio;
        EXPECT_LT(d.mean, 0.5) << "ratio " << step.ratio;
    }
    EXPECT_FALSE(video->needsFrame);
    EXPECT_FALSE(video->picture()->hasTransparency);
    // Bytes that are no picture, and a picture cut short, are refused and
    // leave the last one shown.
    uint32_t revision = video->revision();
    std::vector<uint8_t> noise(200, 0x5a);
    EXPECT_FALSE(video->decodeEmbedded(nullptr, s.def, noise.data(), uint32_t(noise.size())));
    EXPECT_FALSE(video->decodeEmbedded(nullptr, s.def, stream.packets[0].data(), 6));
    EXPECT_EQ(video->revision(), revision);

    // The definition's own frame number wins over the ratio.
    s.def->payload.video.lastDecodedFrame = 4;
    ASSERT_TRUE(video->showFrame(nullptr, s.def, 11));
    EXPECT_EQ(video->lastDecodedFrame, 4);
    s.def->payload.video.lastDecodedFrame = VideoDecoder::kNoFrame;

    // A frame without data is shown as the nearest earlier frame that has
    // some; a stream whose frames before it are all missing shows nothing.
    s.data[7] = nullptr;
    std::unique_ptr<VideoDecoder> gaps = VideoDecoder::createEmbedded(s.def);
    ASSERT_TRUE(gaps->showFrame(nullptr, s.def, 7));
    EXPECT_EQ(gaps->lastDecodedFrame, 6);
    for (int i = 0; i < 3; ++i)
        s.data[i] = nullptr;
    std::unique_ptr<VideoDecoder> none = VideoDecoder::createEmbedded(s.def);
    EXPECT_FALSE(none->showFrame(nullptr, s.def, 2));
    EXPECT_EQ(none->picture(), nullptr);
}

TEST(EmbeddedVideoDecoder, TheDefinitionsDeblockingFlagFiltersThePictures) {
    FlvVideoStream stream;
    ASSERT_TRUE(readFlvVideo(streamFixture(), stream));
    std::vector<std::vector<uint32_t>> expected = oraclePictures(stream);
    ASSERT_FALSE(expected.empty());
    // 0: as the stream says (FFmpeg's encoder asks for the filter); 2 and
    // up: always. Both filter, so both part from FFmpeg's unfiltered
    // picture, alike; 1 turns the filter off.
    Difference off, follow, on;
    for (auto [deblocking, out] : {std::pair<uint8_t, Difference*>{1, &off}, {0, &follow}, {5, &on}}) {
        StreamDefinition s(stream, 64, 48, deblocking);
        std::unique_ptr<VideoDecoder> video = VideoDecoder::createEmbedded(s.def);
        ASSERT_TRUE(video->showFrame(nullptr, s.def, 3));
        *out = compare(pixelsOf(*video), expected[3].data(), expected[3].size());
    }
    EXPECT_LT(off.mean, 0.5);
    EXPECT_GT(on.mean, off.mean * 2 + 0.2);
    EXPECT_EQ(follow.mean, on.mean);
}

// VP6 streams, with an alpha stream beside the colour one (codec 5: a
// 24-bit offset of the alpha frame first) and without, against FFmpeg's
// decoders of the same packets; the pictures have the definition's size.
TEST(EmbeddedVideoDecoder, Vp6StreamsDecodeLikeFfmpeg) {
    for (bool alpha : {false, true}) {
        Vp6TestEncoder colour(4, 3, 41), mask(4, 3, 42);
        FfmpegVideoDecoder oracle(alpha ? "vp6a" : "vp6f", {0});
        ASSERT_TRUE(oracle.valid());
        YuvConverter* converter = createYuvConverter(0, 0);
        FlvVideoStream stream;
        std::vector<std::vector<uint32_t>> expected;
        for (int32_t f = 0; f < 6; ++f) {
            Vp6FrameSettings s = vp6GroupSettings(f, 15);
            std::vector<uint8_t> packet = encodeVp6Packet(colour, alpha ? &mask : nullptr, s);
            OraclePicture picture;
            ASSERT_TRUE(oracle.decode(packet.data(), int(packet.size()), picture));
            ASSERT_EQ(picture.width, 64);
            std::vector<uint32_t> argb(64 * 48);
            PixelTarget target;
            target.width = 64;
            target.rows = 48;
            target.stride = 64 * 4;
            target.pixels = reinterpret_cast<uint8_t*>(argb.data());
            if (alpha)
                convertYuva420ToArgb(converter, picture.y.data(), picture.u.data(), picture.v.data(), picture.a.data(),
                                     64, 32, 64, 64, 48, target);
            else
                convertYuv420ToArgb(converter, picture.y.data(), picture.u.data(), picture.v.data(), 64, 32, 64, 48,
                                    target);
            expected.push_back(std::move(argb));
            stream.packets.push_back(std::move(packet));
        }
        destroyYuvConverter(converter);
        StreamDefinition s(stream, 64, 48, 0);
        s.def->payload.video.codec = alpha ? kVideoCodecVp6Alpha : kVideoCodecVp6;
        std::unique_ptr<VideoDecoder> video = VideoDecoder::createEmbedded(s.def);
        ASSERT_TRUE(video);
        for (auto [ratio, decoded] : {std::pair<uint16_t, int32_t>{5, 3}, {1, 2}, {2, 1}}) {
            int32_t before = video->framesDecoded;
            ASSERT_TRUE(video->showFrame(nullptr, s.def, ratio));
            EXPECT_EQ(video->framesDecoded - before, decoded) << alpha << " " << ratio;
            ASSERT_EQ(video->picture()->width(), 64);
            EXPECT_EQ(video->picture()->hasTransparency, alpha);
            const uint32_t* got = pixelsOf(*video);
            int wrong = 0;
            for (size_t i = 0; i < expected[ratio].size(); ++i)
                wrong += channelsDiffer(got[i], expected[ratio][i]);
            EXPECT_EQ(wrong, 0) << (alpha ? "alpha" : "plain") << " frame " << ratio;
        }
        // Damaged frames fail and leave the picture as it was: an alpha
        // offset past the end, a frame cut short in its header. (Any bytes
        // after a whole header decode as some inter picture: the
        // arithmetic-coded data carries no check.)
        uint32_t revision = video->revision();
        std::vector<uint8_t> key = stream.packets[0];
        std::vector<std::vector<uint8_t>> damaged = {
            {0x7f, 0xff, 0xff, 0x00, 0x00},
            std::vector<uint8_t>(key.begin(), key.begin() + 2),
        };
        for (const std::vector<uint8_t>& d : damaged)
            EXPECT_FALSE(video->decodeEmbedded(nullptr, s.def, d.data(), uint32_t(d.size()))) << alpha << " " << d.size();
        EXPECT_EQ(video->revision(), revision);
    }
}

TEST(EmbeddedVideoDecoder, CodecsWithoutADecoderGiveNone) {
    CharacterDef* def = CharacterDef::create();
    def->kind = kCharVideo;
    for (uint8_t codec : {0, 1, 7, 8}) {
        def->payload.video.codec = codec;
        EXPECT_FALSE(VideoDecoder::createEmbedded(def)) << int(codec);
    }
    for (uint8_t codec : {2, 3, 4, 5, 6}) {
        def->payload.video.codec = codec;
        EXPECT_TRUE(VideoDecoder::createEmbedded(def)) << int(codec);
    }
    CharacterDef::destroy(def);
}

TEST(EmbeddedVideoDecoder, AMovieShowsItsVideoFrameByFrame) {
    FlvVideoStream stream;
    ASSERT_TRUE(readFlvVideo(streamFixture(), stream));
    std::vector<std::vector<uint32_t>> expected = oraclePictures(stream);
    ASSERT_EQ(expected.size(), stream.packets.size());
    const int32_t fw = 64, fh = 48, w = 2 * fw, h = 2 * fh;
    test::TemporaryMovie movie(test::videoMovie(stream.packets, w, h, kVideoCodecSorenson, 1));
    ASSERT_FALSE(movie.path.empty());
    DriverOptions options;
    options.target = movie.path;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    EXPECT_TRUE(driver.runUntilMovieReady());
    // The stage's picture, brought down to the stream's size by taking
    // the top-left pixel of every 2 x 2 block.
    auto shown = [&] {
        PixelFrame frame = driver.captureStage();
        std::vector<uint32_t> out(size_t(fw) * fh, 0);
        if (frame.width != w || frame.height != h)
            return out;
        for (int32_t y = 0; y < fh; ++y)
            for (int32_t x = 0; x < fw; ++x) {
                uint32_t a = frame.pixels[size_t(2 * y) * size_t(w) + size_t(2 * x)];
                uint32_t b = frame.pixels[size_t(2 * y + 1) * size_t(w) + size_t(2 * x + 1)];
                // Nearest sampling: the block is one colour.
                EXPECT_EQ(a, b) << x << "," << y;
                out[size_t(y) * fw + size_t(x)] = a;
            }
        return out;
    };
    // Which picture the stage shows first depends on where the driver
    // starts; from there every frame shows the next one.
    driver.frames(1);
    std::vector<uint32_t> first = shown();
    int32_t start = -1;
    double best = 1e9;
    for (size_t i = 0; i < expected.size(); ++i) {
        double mean = compare(first.data(), expected[i].data(), first.size()).mean;
        if (mean < best) {
            best = mean;
            start = int32_t(i);
        }
    }
    ASSERT_GE(start, 0);
    for (int32_t k = 0; k < 14; ++k) {
        if (k > 0)
            driver.frames(1);
        size_t index = size_t(start + k) % expected.size();
        std::vector<uint32_t> picture = shown();
        Difference d = compare(picture.data(), expected[index].data(), picture.size());
        EXPECT_LE(d.largest, 12) << "frame " << index;
        EXPECT_LT(d.mean, 0.5) << "frame " << index;
        // The pictures of the stream differ a little from frame to frame:
        // this one is the nearest.
        for (size_t j = 0; j < expected.size(); ++j) {
            if (j != index) {
                EXPECT_GT(compare(picture.data(), expected[j].data(), picture.size()).mean, d.mean)
                    << "frame " << index << " against " << j;
            }
        }
    }
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A video the definition marks as made at run time (flag 0x40) is a child
// that scripts see in content up to SWF 12 and not after.
TEST(EmbeddedVideoDecoder, RuntimeMadeVideosAreNoScriptChildrenAfterSwf12) {
    FlvVideoStream stream;
    ASSERT_TRUE(readFlvVideo(streamFixture(), stream));
    std::vector<std::vector<uint8_t>> first(stream.packets.begin(), stream.packets.begin() + 1);
    struct Case {
        uint8_t version, flags;
        int32_t children;
    } cases[] = {{12, 0x40, 1}, {13, 0x40, 0}, {13, 0, 1}};
    for (const Case& c : cases) {
        test::MoviePlayer p;
        p.load(test::videoMovie(first, 64, 48, kVideoCodecSorenson, 1, c.flags, c.version));
        p.enter([&] {
            DisplayNode* root = p.root()->node;
            ASSERT_NE(root->firstChild.get(), nullptr) << int(c.version);
            root->invalidateChildIndex();
            root->rebuildChildIndex();
            EXPECT_EQ(int32_t(root->indexedChildren().size()), c.children) << int(c.version) << " " << int(c.flags);
        });
    }
}

}  // namespace
}  // namespace tuvo
