/*
 * Checks the Spark encoder by decoding what it writes. Generated pictures are encoded in order,
 * the same bytes go to FFmpeg and to our own decoder, and the lowest PSNR between the results is
 * held to a floor. An unchanging picture then checks the header's picture counter, the coded size
 * and the error codes, and the rate control is called directly, without an encoder. Order matters
 * within a stream, because inter pictures predict from pictures coded before them.
 */
#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/spark/SparkDecoder.h"
#include "player/codecs/spark/SparkEncoder.h"
#include "player/codecs/spark/SparkRateControl.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace tuvo;

namespace {

// Holds the clip and quantizer tables for the length of a test body. Encoders and decoders are
// therefore created and destroyed inside the body, before TearDown gives the tables back in
// reverse order.
class SparkEncoding : public ::testing::Test {
protected:
    void SetUp() override
    {
        acquireClipTable();
        acquireQuantTable();
    }
    void TearDown() override
    {
        releaseQuantTable();
        releaseClipTable();
    }
};

// A camera picture: 32-bit BGRA, stored bottom-up, with a pattern that
// moves by (dx, dy) pixels per picture.
std::vector<uint32_t> cameraPicture(int width, int height, int frame)
{
    std::vector<uint32_t> p(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; y++) {
        for (int x = 0; x < width; x++) {
            // The pattern is sampled further right and down as frame grows, so what is seen moves
            // 2 pixels left and 1 up per picture: what stood at x = 10 in picture 0 stands at x =
            // 8 in picture 1.
            int sx = x + 2 * frame, sy = y + frame;
            // Stays within 28 to 228, so the value fits its byte without clamping and cannot spill
            // into the neighbouring channel.
            int r = static_cast<int>(128 + 100 * std::sin(sx * 0.07) * std::cos(sy * 0.05));
            int g = (sx * 3 + sy * 2) & 255;
            int b = ((sx / 16 + sy / 16) & 1) ? 200 : 40;
            // Bottom-up storage: with a height of 144, the top row y = 0 lands in stored row 143.
            p[static_cast<size_t>(height - 1 - y) * width + x] =
                0xFF000000u | static_cast<uint32_t>(r) << 16 | static_cast<uint32_t>(g) << 8 | static_cast<uint32_t>(b);
        }
    }
    return p;
}

// The target only points at the caller's pixels, so the vector must outlive it and must not be
// resized while it is in use.
PixelTarget describe(std::vector<uint32_t>& pixels, int width, int height)
{
    PixelTarget t;
    t.format = PixelTarget::kFormat32;
    t.width = width;
    t.rows = static_cast<uint32_t>(height);
    t.bottomUp = 1;
    t.stride = static_cast<uint32_t>(width * 4);
    t.pixels = reinterpret_cast<uint8_t*>(pixels.data());
    return t;
}

// A case sets either a fixed quality, with bytesPerPicture 0, or a byte budget, with quality 0.
// minimumPsnr is the floor for the worst luma plane against the camera picture; agreement between
// the two decoders has its own fixed floor.
struct EncodeCase {
    const char* name;
    int width, height;
    int quality;
    int bytesPerPicture;
    intptr_t noMotionSearch;
    double minimumPsnr;
};


// Our encoder's pictures decode in FFmpeg close to the camera picture, and
// our decoder agrees with FFmpeg on them.
TEST_F(SparkEncoding, OurStreamsDecodeInFfmpeg)
{
    const EncodeCase cases[] = {
        {"qcif_q80_still_search", 176, 144, 80, 0, 1, 30.0},
        {"qcif_q80_motion_search", 176, 144, 80, 0, 0, 30.0},
        {"odd_size_rate", 180, 120, 0, 3000, 0, 26.0},
        {"qvga_q50", 320, 240, 50, 0, 0, 28.0},
    };
    for (const EncodeCase& c : cases) {
        VideoCodecHandle* encoder = createSorensonEncoderHandle(c.width, c.height);
        ASSERT_NE(encoder->codec, nullptr);
        SparkEncoderOptions options;
        options.noMotionSearch = c.noMotionSearch;
        ASSERT_EQ(sorensonSetEncoderOptions(encoder, options), 0);
        FfmpegVideoDecoder oracle("flv");
        VideoCodecHandle* decoder = createSorensonDecoder(c.width, c.height);
        sorensonSetOption(decoder, SparkOption{kSparkOptionDeblocking, 1});
        std::vector<int> types;
        double worstSource = 1e9, worstDecoders = 1e9;
        for (int f = 0; f < 24; f++) {
            std::vector<uint32_t> pixels = cameraPicture(c.width, c.height, f);
            PixelTarget source = describe(pixels, c.width, c.height);
            std::vector<uint8_t> buffer(200000);
            // Goes in as the room in the buffer and comes back as the bytes written, so it has to
            // be set again before every call.
            int length = static_cast<int>(buffer.size());
            int type = -1, motion = -1;
            ASSERT_EQ(sorensonEncodeFrame(encoder, source, f % 10 == 0, c.bytesPerPicture, c.quality, buffer.data(),
                                          &length, &motion, 15, &type),
                      0)
                << c.name << " " << f;
            ASSERT_GT(length, 0);
            types.push_back(type);
            OraclePicture expected;
            // FFmpeg's decoder shows no picture for a disposable picture
            // that follows the stream's first key picture directly (it keeps
            // two references and has only one); every other one must decode.
            if (!oracle.decode(buffer.data(), length, expected)) {
                // Only picture 1 may be missing from FFmpeg. Our decoder must still accept it, but
                // there is nothing to compare it with.
                EXPECT_EQ(f, 1) << c.name;
                ASSERT_EQ(sorensonDecodeFrame(decoder, buffer.data(), length, nullptr), 0);
                continue;
            }
            ASSERT_EQ(expected.width, c.width);
            ASSERT_EQ(sorensonDecodeFrame(decoder, buffer.data(), length, nullptr), 0) << c.name << " " << f;
            FramePlanes planes;
            int32_t ls, cs, as;
            sorensonGetFrame(decoder, &planes, &ls, &cs, &as);
            // The encoder's source planes are as wide as whole macroblocks, so their stride is the
            // width rounded up to 16: 180 becomes 192, while 176 and 320 stay as they are.
            int pw = (c.width + 15) & ~15;
            worstSource = std::min(worstSource, planePsnr(encoder->sourcePlanes[0], pw, expected.y.data(), c.width,
                                                          c.width, c.height));
            worstDecoders = std::min(worstDecoders,
                                     planePsnr(planes.luma, ls, expected.y.data(), c.width, c.width, c.height));
            worstDecoders = std::min(worstDecoders, planePsnr(planes.cb, cs, expected.u.data(), c.width / 2,
                                                              c.width / 2, c.height / 2));
            // The first picture is a key picture with nothing before it to move from, so the
            // motion percentage is checked from the second one on.
            if (f > 0) {
                EXPECT_GE(motion, 0);
                EXPECT_LE(motion, 100);
            }
        }
        std::printf("%s: FFmpeg's decode vs camera %.2f dB, our decoder vs FFmpeg %.2f dB\n", c.name, worstSource,
                    worstDecoders);
        EXPECT_GE(worstSource, c.minimumPsnr) << c.name;
        // Kept apart from the source floor: coding loss lowers that one, while here both decoders
        // read the same bytes and may differ only by rounding.
        EXPECT_GE(worstDecoders, 45.0) << c.name;
        // Key every 10 pictures, disposable and kept inter pictures alternate.
        const int expectedTypes[12] = {0, 2, 1, 2, 1, 2, 1, 2, 1, 2, 0, 2};
        // Type 0 is key, 1 is kept inter and 2 is disposable. The forced key at picture 10
        // restarts the alternation, so picture 11 is disposable again.
        for (int i = 0; i < 12; i++) {
            EXPECT_EQ(types[i], expectedTypes[i]) << c.name << " " << i;
        }
        destroySorensonDecoder(decoder);
        destroySorensonEncoder(encoder);
    }
}

TEST_F(SparkEncoding, SkippedPictureTemporalReferenceAndSmallBuffer)
{
    VideoCodecHandle* encoder = createSorensonEncoderHandle(176, 144);
    SparkEncoder* e = static_cast<SparkEncoder*>(encoder->codec);
    // A flat picture: intra coding reproduces it exactly, so every later
    // copy of it skips every macroblock.
    std::vector<uint32_t> pixels(176 * 144, 0xFF336699u);
    PixelTarget source = describe(pixels, 176, 144);
    std::vector<uint8_t> buffer(100000);
    // Runs two pictures beyond 256 so that the 8-bit temporal reference is seen to wrap: picture
    // 256 carries 0 and picture 257 carries 1.
    for (int f = 0; f < 258; f++) {
        int length = static_cast<int>(buffer.size());
        int type = -1;
        ASSERT_EQ(sorensonEncodeFrame(encoder, source, f == 0, 0, 60, buffer.data(), &length, nullptr, 15, &type), 0);
        // The temporal reference is the byte after the start code and version.
        int reference = ((buffer[2] & 0x03) << 6) | (buffer[3] >> 2);
        EXPECT_EQ(reference, f % 256) << f;
        if (f == 0) {
            // No forced intra refresh: the next picture repeats the last.
            std::fill(e->refreshCounters, e->refreshCounters + e->sizes.count, 0);
        } else if (f < 120) {
            // 42 header bits and 99 COD bits of 1.
            EXPECT_EQ(length, 18) << f;
        }
    }
    // The buffer itself is large; the claimed length of 20 is what makes the key picture run out
    // of room.
    int length = 20;
    int type = -1;
    EXPECT_EQ(sorensonEncodeFrame(encoder, source, 1, 0, 60, buffer.data(), &length, nullptr, 15, &type),
              kSparkWriteFull);
    source.format = 7;
    length = static_cast<int>(buffer.size());
    EXPECT_EQ(sorensonEncodeFrame(encoder, source, 1, 0, 60, buffer.data(), &length, nullptr, 15, &type),
              kSparkBadSource);
    SparkEncoderOptions wrong;
    wrong.recordSize = 40;
    EXPECT_EQ(sorensonSetEncoderOptions(encoder, wrong), kSparkUnknownOption);
    destroySorensonEncoder(encoder);
    EXPECT_EQ(destroySorensonEncoder(nullptr), 0);
}

TEST(SparkRateControl, FixedQualityAndBudgets)
{
    RateControl rc;
    SparkBitStream s;
    // A budget of 0 means fixed quality: higher quality gives a smaller quantizer, and 200 is
    // treated like 100. Nothing adjusts the quantizer afterwards, so the macroblock type stays 0.
    for (auto [quality, qp] : {std::pair{100, 1}, std::pair{50, 16}, std::pair{0, 31}, std::pair{200, 1}}) {
        rateControlConfigure(rc, 0, 99, quality, 1);
        rateControlStartPicture(rc, &s, SparkPictureKind::Inter);
        EXPECT_EQ(rc.quantizer, qp) << quality;
        int type = 0;
        rateControlPickQuantizer(rc, type);
        EXPECT_EQ(type, 0);
    }
    RateControl budget;
    rateControlConfigure(budget, 8000, 99, 0, 1);
    // With a budget of 8000 a picture is dropped once the balance is below minus half of it.
    // Dropping pays one budget back: -4001 + 8000 = 3999.
    budget.balance = -4000;
    EXPECT_EQ(rateControlShouldDrop(budget), 0);
    budget.balance = -4001;
    EXPECT_EQ(rateControlShouldDrop(budget), 1);
    EXPECT_EQ(budget.balance, 3999);
    RateControl first;
    rateControlConfigure(first, 8000, 99, 0, 1);
    rateControlStartPicture(first, &s, SparkPictureKind::Key);
    EXPECT_EQ(first.quantizer, 5);
    // A macroblock 5 below its row target moves up by two with DQUANT.
    first.rowTarget = 10;
    int type = 3;
    rateControlPickQuantizer(first, type);
    EXPECT_EQ(first.quantizer, 7);
    // Type 3 becomes 4, the intra type that carries DQUANT, because the decoder has to be told
    // about the step.
    EXPECT_EQ(type, 4);
    // Type 2, four motion vectors, has no variant with DQUANT here, so the quantizer stays at 7
    // although the target is still 3 away.
    type = 2;
    rateControlPickQuantizer(first, type);
    EXPECT_EQ(first.quantizer, 7);
    EXPECT_EQ(type, 2);
}

// Two disposable pictures in a row both predict from the last kept picture;
// FFmpeg and our decoder agree on every picture.
TEST_F(SparkEncoding, DisposableRunsPredictFromTheKeptPicture)
{
    VideoCodecHandle* encoder = createSorensonEncoderHandle(128, 96);
    SparkEncoderOptions options;
    options.disposableRun = 2;
    options.noMotionSearch = 0;
    ASSERT_EQ(sorensonSetEncoderOptions(encoder, options), 0);
    FfmpegVideoDecoder oracle("flv");
    VideoCodecHandle* decoder = createSorensonDecoder(128, 96);
    sorensonSetOption(decoder, SparkOption{kSparkOptionDeblocking, 1});
    // With a run of 2, a kept picture (1) follows every two disposable ones (2). Only picture 0 is
    // forced to be a key.
    const int expectedTypes[9] = {0, 2, 2, 1, 2, 2, 1, 2, 2};
    for (int f = 0; f < 9; f++) {
        std::vector<uint32_t> pixels = cameraPicture(128, 96, f);
        PixelTarget source = describe(pixels, 128, 96);
        std::vector<uint8_t> buffer(100000);
        int length = static_cast<int>(buffer.size());
        int type = -1;
        ASSERT_EQ(sorensonEncodeFrame(encoder, source, f == 0, 0, 70, buffer.data(), &length, nullptr, 15, &type), 0);
        EXPECT_EQ(type, expectedTypes[f]);
        ASSERT_EQ(sorensonDecodeFrame(decoder, buffer.data(), length, nullptr), 0);
        OraclePicture expected;
        if (!oracle.decode(buffer.data(), length, expected)) {
            EXPECT_LE(f, 2);  // FFmpeg shows disposable pictures only once it holds two references
            continue;
        }
        FramePlanes planes;
        int32_t ls, cs, as;
        sorensonGetFrame(decoder, &planes, &ls, &cs, &as);
        EXPECT_GE(planePsnr(planes.luma, ls, expected.y.data(), 128, 128, 96), 45.0) << f;
    }
    destroySorensonDecoder(decoder);
    destroySorensonEncoder(encoder);
}

}  // namespace
