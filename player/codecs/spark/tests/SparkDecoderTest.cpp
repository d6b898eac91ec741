#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/spark/SparkBlock.h"
#include "player/codecs/spark/SparkDecoder.h"
#include "tools/tests/TestData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

using namespace tuvo;

namespace {

// The dequantization table is acquired around every test, as the callers do
// around their decoders.
class Spark : public ::testing::Test {
protected:
    void SetUp() override { acquireClipTable(); }
    void TearDown() override { releaseClipTable(); }
};

std::string fixtureDir()
{
    std::string dir = tuvo::test::testDataPath("TUVO_SPARK_FIXTURE_DIR");
    mkdir(dir.c_str(), 0755);
    return dir;
}

// An FLV made by FFmpeg's Sorenson encoder, once, renamed into place when
// complete.
std::string flvFixture(const std::string& name, const std::string& options)
{
    std::string path = fixtureDir() + "/" + name + ".flv";
    if (access(path.c_str(), R_OK) == 0) {
        return path;
    }
    std::string tmp = fixtureDir() + "/tmp." + std::to_string(getpid()) + "." + name + ".flv";
    EXPECT_TRUE(runCommand("ffmpeg -loglevel error -y " + options + " -an -c:v flv '" + tmp + "'")) << name;
    rename(tmp.c_str(), path.c_str());
    return path;
}

struct StreamCase {
    const char* name;
    const char* options;
    double minimumPsnr;
};

// FFmpeg reconstructs with its own inverse DCT (none of its choices rounds
// exactly like ours, and the format does not fix the rounding), so pictures
// agree to within a small error that grows slightly along inter pictures:
// above 48 dB in every plane of every picture.
const StreamCase kStreams[] = {
    {"qcif_q4", "-f lavfi -i testsrc2=size=176x144:rate=15 -t 2 -g 12 -qscale:v 4", 48.0},
    {"qvga_mv4", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 1.2 -g 30 -qscale:v 3 -flags +mv4", 48.0},
    {"odd_size_rate", "-f lavfi -i mandelbrot=size=100x60:rate=25 -t 1 -g 25 -b:v 150k", 48.0},
    {"coarse_q31", "-f lavfi -i testsrc=size=128x96:rate=10 -t 2 -g 8 -qscale:v 31", 48.0},
};


TEST_F(Spark, FfmpegEncodedStreamsDecodeLikeFfmpeg)
{
    for (const StreamCase& c : kStreams) {
        FlvVideoStream stream;
        ASSERT_TRUE(readFlvVideo(flvFixture(c.name, c.options), stream)) << c.name;
        ASSERT_EQ(stream.codec, 2);
        ASSERT_FALSE(stream.packets.empty());
        FfmpegVideoDecoder oracle("flv");
        ASSERT_TRUE(oracle.valid());
        VideoCodecHandle* handle = nullptr;
        double worst = std::numeric_limits<double>::infinity();
        int decoded = 0;
        for (size_t i = 0; i < stream.packets.size(); i++) {
            const std::vector<uint8_t>& packet = stream.packets[i];
            int type = -1, width = 0, height = 0;
            if (!handle) {
                handle = createSorensonDecoder(320, 240);
                // FFmpeg's encoder sets the deblocking flag and its decoder
                // ignores it; compare unfiltered pictures.
                sorensonSetOption(handle, SparkOption{kSparkOptionDeblocking, 1});
            }
            ASSERT_EQ(sorensonParseFrameHeader(handle, packet.data(), static_cast<int>(packet.size()), &type, &width,
                                               &height),
                      0);
            EXPECT_EQ(type == 0, static_cast<bool>(stream.keyFrames[i]));
            int result = sorensonDecodeFrame(handle, packet.data(), static_cast<int>(packet.size()), nullptr);
            if (result == kSparkSizeChanged) {
                destroySorensonDecoder(handle);
                handle = createSorensonDecoder(width, height);
                sorensonSetOption(handle, SparkOption{kSparkOptionDeblocking, 1});
                result = sorensonDecodeFrame(handle, packet.data(), static_cast<int>(packet.size()), nullptr);
            }
            ASSERT_EQ(result, 0) << c.name << " packet " << i;
            OraclePicture expected;
            ASSERT_TRUE(oracle.decode(packet.data(), static_cast<int>(packet.size()), expected));
            ASSERT_EQ(expected.width, width);
            ASSERT_EQ(expected.height, height);
            FramePlanes planes;
            int32_t lumaStride, chromaStride, alphaStride;
            sorensonGetFrame(handle, &planes, &lumaStride, &chromaStride, &alphaStride);
            int cw = (width + 1) / 2, ch = (height + 1) / 2;
            double psnr = std::min({planePsnr(planes.luma, lumaStride, expected.y.data(), width, width, height),
                                    planePsnr(planes.cb, chromaStride, expected.u.data(), cw, cw, ch),
                                    planePsnr(planes.cr, chromaStride, expected.v.data(), cw, cw, ch)});
            worst = std::min(worst, psnr);
            decoded++;
        }
        destroySorensonDecoder(handle);
        EXPECT_GE(worst, c.minimumPsnr) << c.name;
        EXPECT_EQ(decoded, static_cast<int>(stream.packets.size()));
        std::printf("%s: %d pictures, lowest PSNR against FFmpeg %.2f dB\n", c.name, decoded, worst);
    }
}


struct DecodedPicture {
    std::vector<uint8_t> planes[3];
};

DecodedPicture grab(VideoCodecHandle* h, int width, int height)
{
    FramePlanes p;
    int32_t ls, cs, as;
    sorensonGetFrame(h, &p, &ls, &cs, &as);
    DecodedPicture out;
    const uint8_t* src[3] = {p.luma, p.cb, p.cr};
    for (int c = 0; c < 3; c++) {
        int w = c ? width / 2 : width, hh = c ? height / 2 : height, stride = c ? cs : ls;
        for (int r = 0; r < hh; r++) {
            out.planes[c].insert(out.planes[c].end(), src[c] + r * stride, src[c] + r * stride + w);
        }
    }
    return out;
}


TEST_F(Spark, AlwaysDeblockFiltersTheShownPictureOnly)
{
    FlvVideoStream stream;
    ASSERT_TRUE(readFlvVideo(flvFixture("coarse_q31", kStreams[3].options), stream));
    VideoCodecHandle* never = createSorensonDecoder(128, 96);
    VideoCodecHandle* always = createSorensonDecoder(128, 96);
    sorensonSetOption(never, SparkOption{kSparkOptionDeblocking, 1});
    sorensonSetOption(always, SparkOption{kSparkOptionDeblocking, 2});
    EXPECT_EQ(sorensonSetOption(never, SparkOption{3, 1}), kSparkUnknownOption);
    std::vector<int32_t> quantizers(48);
    for (const auto& packet : stream.packets) {
        ASSERT_EQ(sorensonDecodeFrame(never, packet.data(), static_cast<int>(packet.size()), nullptr), 0);
        ASSERT_EQ(sorensonDecodeFrame(always, packet.data(), static_cast<int>(packet.size()), nullptr), 0);
        DecodedPicture plain = grab(never, 128, 96);
        DecodedPicture filtered = grab(always, 128, 96);
        // Filtering the unfiltered picture by hand gives the shown one, so
        // the filtered pictures never fed back into prediction.
        SparkDecoder* d = static_cast<SparkDecoder*>(never->codec);
        uint8_t* planes[3] = {plain.planes[0].data(), plain.planes[1].data(), plain.planes[2].data()};
        deblockPicture(planes, planes, 128, 64, 128, 96, d->quantizers, d->macroblockCount);
        EXPECT_EQ(plain.planes[0], filtered.planes[0]);
        EXPECT_EQ(plain.planes[1], filtered.planes[1]);
        EXPECT_EQ(plain.planes[2], filtered.planes[2]);
    }
    destroySorensonDecoder(never);
    destroySorensonDecoder(always);
}

// Pictures decoded into buffers that held earlier pictures skip what those
// hold already (skipped macroblocks go uncopied, the filter runs only
// around what was coded since): every shown picture is the one a decoder
// whose every picture goes into a fresh buffer shows (it holds each one
// it showed, as a frame ring that never lets go would). Shown pictures
// held in turn as the player's frame ring holds them (none, the last, the
// last three, every other), filtered, not filtered and switched between
// the two, on a stream of mostly skipped macroblocks.
TEST_F(Spark, BuffersReusedShowWhatFreshBuffersShow) {
    FlvVideoStream stream;
    ASSERT_TRUE(readFlvVideo(
        flvFixture("qvga_skipped", "-f lavfi -i testsrc2=size=320x240:rate=25 -t 2 -g 40 -b:v 150k"), stream));
    ASSERT_GE(stream.packets.size(), 40u);
    struct Holding {
        const char* name;
        size_t kept;   // shown pictures held at once
        int everyNth;  // only every nth picture is held
    };
    const Holding holdings[] = {
        {"none held", 0, 1}, {"the last", 1, 1}, {"the last three", 3, 1}, {"every other", 2, 2}};
    // Deblocking 1 (never), 2 (always), and -1: switched between them every
    // five pictures, as a Video's level set meanwhile does.
    for (int mode : {1, 2, -1}) {
        for (const Holding& h : holdings) {
            VideoCodecHandle* reused = createSorensonDecoder(320, 240);
            VideoCodecHandle* fresh = createSorensonDecoder(320, 240);
            std::vector<SparkPicture*> freshHeld, held;
            for (size_t i = 0; i < stream.packets.size(); i++) {
                const auto& packet = stream.packets[i];
                int level = mode > 0 ? mode : (i / 5 % 2 ? 1 : 2);
                sorensonSetOption(reused, SparkOption{kSparkOptionDeblocking, level});
                sorensonSetOption(fresh, SparkOption{kSparkOptionDeblocking, level});
                ASSERT_EQ(sorensonDecodeFrame(reused, packet.data(), static_cast<int>(packet.size()), nullptr), 0);
                ASSERT_EQ(sorensonDecodeFrame(fresh, packet.data(), static_cast<int>(packet.size()), nullptr), 0);
                freshHeld.push_back(sparkHoldShownPicture(static_cast<SparkDecoder*>(fresh->codec)));
                if (h.kept > 0 && i % h.everyNth == 0) {
                    held.push_back(sparkHoldShownPicture(static_cast<SparkDecoder*>(reused->codec)));
                    if (held.size() > h.kept) {
                        sparkReleasePicture(held.front());
                        held.erase(held.begin());
                    }
                }
                DecodedPicture expected = grab(fresh, 320, 240), shown = grab(reused, 320, 240);
                for (int c = 0; c < 3; c++) {
                    ASSERT_EQ(shown.planes[c], expected.planes[c])
                        << h.name << ", deblocking " << mode << ", picture " << i << ", plane " << c;
                }
            }
            for (SparkPicture* picture : held) {
                sparkReleasePicture(picture);
            }
            for (SparkPicture* picture : freshHeld) {
                sparkReleasePicture(picture);
            }
            destroySorensonDecoder(reused);
            destroySorensonDecoder(fresh);
        }
    }
}

TEST_F(Spark, SizeChangeTruncationAndCorruption)
{
    FlvVideoStream stream;
    ASSERT_TRUE(readFlvVideo(flvFixture("qcif_q4", kStreams[0].options), stream));
    VideoCodecHandle* h = createSorensonDecoder(320, 240);
    const auto& key = stream.packets[0];
    EXPECT_EQ(sorensonDecodeFrame(h, key.data(), static_cast<int>(key.size()), nullptr), kSparkSizeChanged);
    destroySorensonDecoder(h);
    h = createSorensonDecoder(176, 144);
    ASSERT_EQ(sorensonDecodeFrame(h, key.data(), static_cast<int>(key.size()), nullptr), 0);
    DecodedPicture before = grab(h, 176, 144);
    // Cut in the middle: error 4, the handle keeps showing the last picture.
    const auto& next = stream.packets[1];
    EXPECT_EQ(sorensonDecodeFrame(h, next.data(), static_cast<int>(next.size() / 2), nullptr), kSparkReadPastEnd);
    DecodedPicture after = grab(h, 176, 144);
    EXPECT_EQ(before.planes[0], after.planes[0]);
    // Corrupted pictures answer something, read nothing outside their data
    // (the suite runs under AddressSanitizer too) and leave a usable decoder.
    uint32_t x = 99;
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> damaged = stream.packets[round % stream.packets.size()];
        for (int k = 0; k < 1 + round % 8; k++) {
            x = x * 1664525 + 1013904223;
            damaged[(x >> 8) % damaged.size()] ^= static_cast<uint8_t>(1 << ((x >> 4) & 7));
        }
        damaged.resize(damaged.size() - (x >> 20) % (damaged.size() / 2 + 1));
        sorensonDecodeFrame(h, damaged.data(), static_cast<int>(damaged.size()), nullptr);
    }
    EXPECT_EQ(sorensonDecodeFrame(h, key.data(), static_cast<int>(key.size()), nullptr), 0);
    EXPECT_EQ(sorensonDecodeFrame(h, nullptr, 0, nullptr), kSparkBadData);
    destroySorensonDecoder(h);
    EXPECT_EQ(destroySorensonDecoder(nullptr), 0);
}

}  // namespace
