// Screen Video and Screen Video version 2 against FFmpeg: streams its
// encoders make decode to exactly the pixels its decoders give, frame by
// frame; the header and block rules of the format; damaged frames fail
// without a crash and keep what was decoded.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "player/codecs/screen/ScreenVideoCodec.h"
#include "tools/tests/TestData.h"

using namespace tuvo;

namespace {

std::string fixtureDir() {
    std::string dir = tuvo::test::testDataPath("TUVO_SCREEN_FIXTURE_DIR");
    mkdir(dir.c_str(), 0755);
    return dir;
}

std::string flvFixture(const std::string& name, const std::string& options) {
    std::string path = fixtureDir() + "/" + name + ".flv";
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::string tmp = fixtureDir() + "/tmp." + std::to_string(getpid()) + "." + name + ".flv";
    EXPECT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y " + options + " -an '" + tmp + "'")) << name;
    rename(tmp.c_str(), path.c_str());
    return path;
}

// FFmpeg's pictures of every frame, B G R bytes top row first.
std::vector<std::vector<uint8_t>> ffmpegFrames(const std::string& path, int width, int height) {
    std::vector<std::vector<uint8_t>> frames;
    FILE* pipe = popen(("ffmpeg -nostdin -loglevel error -i '" + path + "' -f rawvideo -pix_fmt bgr24 -").c_str(), "r");
    if (!pipe)
        return frames;
    size_t bytes = size_t(width) * size_t(height) * 3;
    std::vector<uint8_t> frame(bytes);
    while (fread(frame.data(), 1, bytes, pipe) == bytes)
        frames.push_back(frame);
    pclose(pipe);
    return frames;
}

// The whole payloads of an FLV file's video tags (tag byte included).
std::vector<std::vector<uint8_t>> videoPayloads(const std::string& path) {
    std::vector<std::vector<uint8_t>> out;
    FILE* f = fopen(path.c_str(), "rb");
    if (!f)
        return out;
    std::vector<uint8_t> d;
    uint8_t buffer[65536];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, f)) > 0)
        d.insert(d.end(), buffer, buffer + n);
    fclose(f);
    size_t p = d.size() >= 9 ? (size_t(d[5]) << 24 | size_t(d[6]) << 16 | size_t(d[7]) << 8 | d[8]) + 4 : d.size();
    while (p + 11 <= d.size()) {
        size_t size = size_t(d[p + 1]) << 16 | size_t(d[p + 2]) << 8 | d[p + 3];
        if (p + 11 + size > d.size())
            break;
        if ((d[p] & 0x1f) == 9)
            out.emplace_back(d.begin() + std::ptrdiff_t(p + 11), d.begin() + std::ptrdiff_t(p + 11 + size));
        p += 11 + size + 4;
    }
    return out;
}

struct ScreenCase {
    const char* name;
    const char* options;
    int width, height;
    int codec;
};

const ScreenCase kStreams[] = {
    {"flashsv_moving", "-f lavfi -i testsrc2=size=200x120:rate=10 -frames:v 12 -g 5 -c:v flashsv", 200, 120, 3},
    {"flashsv_odd_edges", "-f lavfi -i mandelbrot=size=97x75:rate=8 -frames:v 6 -g 3 -c:v flashsv", 97, 75, 3},
    {"flashsv2_moving", "-f lavfi -i testsrc2=size=200x120:rate=10 -frames:v 12 -g 5 -c:v flashsv2", 200, 120, 6},
    {"flashsv2_still", "-f lavfi -i smptebars=size=160x96:rate=10 -frames:v 8 -g 4 -c:v flashsv2", 160, 96, 6},
};

TEST(ScreenVideo, FfmpegStreamsDecodeBitForBit) {
    for (const ScreenCase& c : kStreams) {
        SCOPED_TRACE(c.name);
        std::string path = flvFixture(c.name, c.options);
        std::vector<std::vector<uint8_t>> expected = ffmpegFrames(path, c.width, c.height);
        std::vector<std::vector<uint8_t>> packets = videoPayloads(path);
        ASSERT_EQ(expected.size(), packets.size());
        ASSERT_FALSE(packets.empty());
        ASSERT_EQ(packets[0][0] & 0x0f, c.codec);
        ScreenVideoCodec codec;
        std::vector<uint8_t> pixels(size_t(c.width) * size_t(c.height) * 4);
        for (size_t f = 0; f < packets.size(); ++f) {
            ASSERT_EQ(codec.decodeFrame(packets[f].data(), packets[f].size()), kScreenOk) << "frame " << f;
            ASSERT_EQ(codec.imageWidth(), c.width);
            ASSERT_EQ(codec.imageHeight(), c.height);
            EXPECT_EQ(ScreenVideoCodec::isKeyFrame(packets[f].data(), packets[f].size()), f % (c.codec == 3 ? 1 : 1) == 0 &&
                                                                                                 (packets[f][0] >> 4) == 1);
            codec.paint(pixels.data(), int64_t(c.width) * 4);
            // FFmpeg widens a 15-bit colour's components by repeating their
            // top bits; the format's colour table shifts them (c << 3). A
            // pixel matches when all its bytes do, or when it is such a
            // colour and its bytes are FFmpeg's with the low three bits
            // clear.
            size_t wrong = 0, widened = 0;
            for (size_t i = 0; i < size_t(c.width) * size_t(c.height); ++i) {
                const uint8_t* e = &expected[f][i * 3];
                const uint8_t* o = &pixels[i * 4];
                bool same = o[0] == e[0] && o[1] == e[1] && o[2] == e[2];
                bool shifted = o[0] == (e[0] & 0xf8) && o[1] == (e[1] & 0xf8) && o[2] == (e[2] & 0xf8) &&
                               (e[0] >> 5) == (e[0] & 7) && (e[1] >> 5) == (e[1] & 7) && (e[2] >> 5) == (e[2] & 7);
                wrong += !(same || (c.codec == 6 && shifted)) || o[3] != 255;
                widened += !same;
            }
            EXPECT_EQ(wrong, 0u) << "frame " << f;
            if (c.codec == 3) {
                EXPECT_EQ(widened, 0u) << "frame " << f;
            }
        }
    }
}

std::vector<uint8_t> deflated(const std::vector<uint8_t>& bytes) {
    uLongf n = compressBound(uLong(bytes.size()));
    std::vector<uint8_t> out(n);
    compress(out.data(), &n, bytes.data(), uLong(bytes.size()));
    out.resize(n);
    return out;
}

// A version-1 frame: tag, header, then each block's 16-bit size and data.
std::vector<uint8_t> frame1(int width, int height, int blockWidth, int blockHeight,
                            const std::vector<std::vector<uint8_t>>& blocks) {
    std::vector<uint8_t> f = {0x13, uint8_t((blockWidth / 16 - 1) << 4 | width >> 8), uint8_t(width),
                              uint8_t((blockHeight / 16 - 1) << 4 | height >> 8), uint8_t(height)};
    for (const std::vector<uint8_t>& b : blocks) {
        f.push_back(uint8_t(b.size() >> 8));
        f.push_back(uint8_t(b.size()));
        f.insert(f.end(), b.begin(), b.end());
    }
    return f;
}

TEST(ScreenVideo, HeaderGridAndBlockRules) {
    // 0x13 0x33 0x20 0x21 0xE0: 800 x 480 in 64 x 48 blocks: 13 columns
    // (the last 32 wide) and 10 rows.
    std::vector<uint8_t> header = {0x13, 0x33, 0x20, 0x21, 0xE0};
    std::vector<uint8_t> data = header;
    for (int i = 0; i < 130; ++i)
        data.insert(data.end(), {0, 0});
    ScreenVideoCodec codec;
    ASSERT_EQ(codec.decodeFrame(data.data(), data.size()), kScreenOk);
    EXPECT_EQ(codec.imageWidth(), 800);
    EXPECT_EQ(codec.imageHeight(), 480);
    EXPECT_EQ(codec.columns(), 13);
    EXPECT_EQ(codec.rows(), 10);
    EXPECT_EQ(codec.block(0, 12).columns, 32);
    EXPECT_EQ(codec.block(9, 0).rows, 48);
    // Every block 0: nothing changes, and the frame still decodes.
    std::vector<uint8_t> image(size_t(800) * 480 * 4, 7);
    codec.paint(image.data(), 800 * 4);
    EXPECT_EQ(image[0], 0);
    EXPECT_EQ(image[3], 255);
    // Data of exactly 6 bytes, or of frame type 0, is refused.
    std::vector<uint8_t> six(data.begin(), data.begin() + 6);
    EXPECT_EQ(codec.decodeFrame(six.data(), six.size()), kScreenHeaderRefused);
    data[0] = 0x03;
    EXPECT_EQ(codec.decodeFrame(data.data(), data.size()), kScreenHeaderRefused);

    // Two blocks of 16 x 16 over a 32 x 16 image; the second keeps its
    // pixels when sent with size 0; a block past the end fails the frame
    // after the first block decoded.
    std::vector<uint8_t> red(16 * 16 * 3), blue(16 * 16 * 3);
    for (size_t i = 0; i < red.size(); i += 3) {
        red[i + 2] = 255;
        blue[i] = 255;
    }
    std::vector<uint8_t> f1 = frame1(32, 16, 16, 16, {deflated(red), deflated(blue)});
    ScreenVideoCodec grid;
    ASSERT_EQ(grid.decodeFrame(f1.data(), f1.size()), kScreenOk);
    std::vector<uint8_t> f2 = frame1(32, 16, 16, 16, {deflated(blue), {}});
    ASSERT_EQ(grid.decodeFrame(f2.data(), f2.size()), kScreenOk);
    std::vector<uint8_t> px(32 * 16 * 4);
    grid.paint(px.data(), 32 * 4);
    EXPECT_EQ(px[0], 255);        // left block: now blue
    EXPECT_EQ(px[16 * 4], 255);   // right block: blue from the first frame
    std::vector<uint8_t> f3 = frame1(32, 16, 16, 16, {deflated(red)});
    f3.insert(f3.end(), {0x10, 0x00, 1, 2});  // a size of 4096 with 2 bytes there
    EXPECT_EQ(grid.decodeFrame(f3.data(), f3.size()), kScreenBlockPastEnd);
    grid.paint(px.data(), 32 * 4);
    EXPECT_EQ(px[2], 255);  // the first block decoded before the failure
    std::vector<uint8_t> bad = frame1(32, 16, 16, 16, {{1, 2, 3, 4}, {}});
    EXPECT_EQ(grid.decodeFrame(bad.data(), bad.size()), kScreenInflateFailed);
}

// Version 2: a palette whose inflated size is not 384 bytes leaves the
// palette; a difference block keeps the rows outside its band.
TEST(ScreenVideo, PalettesAndDifferenceBlocks) {
    auto frame2 = [](uint8_t flags, const std::vector<uint8_t>& palette, const std::vector<std::vector<uint8_t>>& blocks) {
        std::vector<uint8_t> f = {0x16, 0x00, 16, 0x00, 16, flags};
        if (flags & 1) {
            f.push_back(uint8_t(palette.size() >> 8));
            f.push_back(uint8_t(palette.size()));
            f.insert(f.end(), palette.begin(), palette.end());
        }
        for (const std::vector<uint8_t>& b : blocks) {
            f.push_back(uint8_t(b.size() >> 8));
            f.push_back(uint8_t(b.size()));
            f.insert(f.end(), b.begin(), b.end());
        }
        return f;
    };
    ScreenVideoCodec codec;
    std::vector<uint8_t> grey(16 * 16 * 3, 0x40);
    std::vector<uint8_t> plain = {0x00};
    std::vector<uint8_t> z = deflated(grey);
    plain.insert(plain.end(), z.begin(), z.end());
    std::vector<uint8_t> f = frame2(1, deflated(std::vector<uint8_t>(383, 9)), {plain});
    ASSERT_EQ(codec.decodeFrame(f.data(), f.size()), kScreenOk);
    EXPECT_EQ(codec.palette()[5], 0xFFFFFFu);  // the default palette still
    // Rows 2 to 4 (from the block's bottom) of a 16-row block change.
    std::vector<uint8_t> band(16 * 3 * 3, 0xC0);
    std::vector<uint8_t> diff = {0x04, 2, 3};
    z = deflated(band);
    diff.insert(diff.end(), z.begin(), z.end());
    f = frame2(0, {}, {diff});
    ASSERT_EQ(codec.decodeFrame(f.data(), f.size()), kScreenOk);
    const std::vector<uint8_t>& image = codec.block(0, 0).image;
    for (int row = 0; row < 16; ++row)
        EXPECT_EQ(image[size_t(row) * 16 * 3], row >= 2 && row < 5 ? 0xC0 : 0x40) << row;
    // A primed block needs a previous image.
    ScreenVideoCodec fresh;
    std::vector<uint8_t> primed = {0x01};
    primed.insert(primed.end(), z.begin(), z.end());
    f = frame2(0, {}, {primed});
    EXPECT_EQ(fresh.decodeFrame(f.data(), f.size()), kScreenPrimingMissing);
}

}  // namespace
