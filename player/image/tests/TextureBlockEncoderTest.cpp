// The S3TC block encoder: the blocks of hand-made pixels, and whole images
// (padded, bottom-up, on worker threads) decoded back by a python decoder
// written from the published BC1 and BC3 block rules, within an error
// bound of the original pixels.
#include "player/image/TextureBlockEncoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "player/base/BackgroundThreadPool.h"
#include "player/movie/swf/tests/PythonOracle.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {
namespace {

// Input: "width height alphaBlocks" then the blocks as hex; output: the
// decoded image's words 0xAARRGGBB (alpha 255 without alpha blocks) as hex.
constexpr const char* kDecoder = R"PY(
import sys
words = sys.stdin.read().split()
w, h, withAlpha = int(words[0]), int(words[1]), words[2] == '1'
data = bytes.fromhex(''.join(words[3:]))
bw, bh = (w + 3) // 4, (h + 3) // 4
size = 16 if withAlpha else 8
out = [0] * (bw * 4 * bh * 4)
def rgb(c):
    r, g, b = (c >> 11) & 31, (c >> 5) & 63, c & 31
    return [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (b << 3) | (b >> 2)]
for by in range(bh):
    for bx in range(bw):
        blk = data[(by * bw + bx) * size:(by * bw + bx + 1) * size]
        alphas = [255] * 16
        if withAlpha:
            a0, a1 = blk[0], blk[1]
            if a0 > a1:
                table = [a0, a1] + [((7 - i) * a0 + i * a1) // 7 for i in range(1, 7)]
            else:
                table = [a0, a1] + [((5 - i) * a0 + i * a1) // 5 for i in range(1, 5)] + [0, 255]
            bits = int.from_bytes(blk[2:8], 'little')
            alphas = [table[(bits >> (3 * k)) & 7] for k in range(16)]
            blk = blk[8:]
        c0, c1 = blk[0] | blk[1] << 8, blk[2] | blk[3] << 8
        p0, p1 = rgb(c0), rgb(c1)
        if c0 > c1:
            colours = [p0, p1, [(2 * a + b) // 3 for a, b in zip(p0, p1)], [(a + 2 * b) // 3 for a, b in zip(p0, p1)]]
        else:
            colours = [p0, p1, [(a + b) // 2 for a, b in zip(p0, p1)], [0, 0, 0]]
        bits = int.from_bytes(blk[4:8], 'little')
        for k in range(16):
            c = colours[(bits >> (2 * k)) & 3]
            x, y = bx * 4 + k % 4, by * 4 + k // 4
            out[y * bw * 4 + x] = alphas[k] << 24 | c[0] << 16 | c[1] << 8 | c[2]
print(' '.join('%08x' % out[y * bw * 4 + x] for y in range(h) for x in range(w)))
)PY";

std::vector<uint32_t> decodedByPython(const uint8_t* blocks, size_t size, int32_t width, int32_t height,
                                      bool withAlpha) {
    std::ostringstream request;
    request << width << ' ' << height << ' ' << (withAlpha ? 1 : 0) << ' ';
    char hex[3];
    for (size_t i = 0; i < size; ++i) {
        std::snprintf(hex, sizeof hex, "%02x", blocks[i]);
        request << hex;
    }
    std::string text = request.str();
    bool ok = false;
    std::vector<uint8_t> answer = test::runPython(kDecoder, std::vector<uint8_t>(text.begin(), text.end()), &ok);
    EXPECT_TRUE(ok) << "python3 must run the decoder";
    std::vector<uint32_t> pixels;
    std::istringstream in(std::string(answer.begin(), answer.end()));
    for (std::string w; in >> w;)
        pixels.push_back(uint32_t(std::stoul(w, nullptr, 16)));
    return pixels;
}

uint16_t u16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t u32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

TEST(TextureBlockEncoder, HandMadeBlocks) {
    uint32_t px[16];
    uint8_t out[16];
    // Eight black pixels, then eight white: colour0 white, black index 1.
    for (int k = 0; k < 16; ++k)
        px[k] = k < 8 ? 0xFF000000u : 0xFFFFFFFFu;
    encodeColorBlock(px, 16, out);
    EXPECT_EQ(u16(out), 65535);
    EXPECT_EQ(u16(out + 2), 0);
    EXPECT_EQ(u32(out + 4), 0x00005555u);
    // Red and blue in turn: blue leads (red's range is not larger), red is
    // colour0.
    for (int k = 0; k < 16; ++k)
        px[k] = k % 2 ? 0xFF0000FFu : 0xFFFF0000u;
    encodeColorBlock(px, 16, out);
    EXPECT_EQ(u16(out), 63488);
    EXPECT_EQ(u16(out + 2), 31);
    EXPECT_EQ(u32(out + 4), 0x44444444u);
    // A uniform block, with its alpha twice and no indices.
    for (uint32_t& p : px)
        p = 0x80336699u;
    encodeAlphaColorBlock(px, 16, out);
    EXPECT_EQ(out[0], 0x80);
    EXPECT_EQ(out[1], 0x80);
    for (int i = 2; i < 8; ++i)
        EXPECT_EQ(out[i], 0) << i;
    EXPECT_EQ(u16(out + 8), (0x33 >> 3) << 11 | (0x66 >> 2) << 5 | (0x99 >> 3));
    EXPECT_EQ(u16(out + 10), 0);
    EXPECT_EQ(u32(out + 12), 0u);
    // Alpha from 0 to 255 across the block: the ends take the endpoints.
    for (int k = 0; k < 16; ++k)
        px[k] = uint32_t(k * 17) << 24;
    encodeAlphaColorBlock(px, 16, out);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(out[1], 0);
    uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= uint64_t(out[2 + b]) << (8 * b);
    EXPECT_EQ(bits & 7, 1u);          // the minimum: alpha1
    EXPECT_EQ((bits >> 45) & 7, 0u);  // the maximum: alpha0
}

TEST(TextureBlockEncoder, RefusesWhatItCannotEncode) {
    std::vector<uint32_t> px(16, 0);
    std::unique_ptr<uint8_t[]> out;
    size_t size = 0;
    EXPECT_FALSE(encodeTextureBlocks(px.data(), 4, 4, 16, 3, &out, &size, nullptr));
    EXPECT_FALSE(encodeTextureBlocks(px.data(), 4, 4, 12, 1, &out, &size, nullptr));
    EXPECT_FALSE(encodeTextureBlocks(px.data(), 0, 4, 16, 1, &out, &size, nullptr));
    EXPECT_FALSE(encodeTextureBlocks(nullptr, 4, 4, 16, 1, &out, &size, nullptr));
    EXPECT_FALSE(encodeTextureBlocks(px.data(), 4, 4, 16, 1, nullptr, &size, nullptr));
}

// A 5 x 3 image is padded to 8 x 4: its blocks are those of the image with
// column 4 repeated three times and row 2 once.
TEST(TextureBlockEncoder, ShortSidesArePaddedWithTheLastColumnAndRow) {
    std::vector<uint32_t> image(15), padded(32);
    for (int i = 0; i < 15; ++i)
        image[size_t(i)] = 0xFF000000u | uint32_t(i * 0x0B1D2F);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 8; ++x)
            padded[size_t(y * 8 + x)] = image[size_t(std::min(y, 2) * 5 + std::min(x, 4))];
    std::unique_ptr<uint8_t[]> a, b;
    size_t sa = 0, sb = 0;
    ASSERT_TRUE(encodeTextureBlocks(image.data(), 5, 3, 20, kTextureBlocksAlphaColor, &a, &sa, nullptr));
    ASSERT_TRUE(encodeTextureBlocks(padded.data(), 8, 4, 32, kTextureBlocksAlphaColor, &b, &sb, nullptr));
    ASSERT_EQ(sa, 32u);
    ASSERT_EQ(sb, 32u);
    EXPECT_EQ(std::memcmp(a.get(), b.get(), 32), 0);
}

// A smooth picture with alpha, 37 x 23 (padded), encoded on worker threads
// and top-down and bottom-up on the calling thread: the same blocks, and
// decoded by python within a few steps of the original.
TEST(TextureBlockEncoder, ImagesOnWorkerThreadsDecodeBackWithinTheFormatsError) {
    const int32_t w = 37, h = 23;
    std::vector<uint32_t> image(size_t(w * h));
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image[size_t(y * w + x)] = uint32_t(255 - 5 * y) << 24 | uint32_t(6 * x) << 16 | uint32_t(10 * y) << 8 |
                                       uint32_t(128 + 3 * x - 2 * y);
    SpinLock claims;
    BackgroundThreadPool pool(&claims, false);
    for (int32_t format : {kTextureBlocksColor, kTextureBlocksAlphaColor}) {
        SCOPED_TRACE(format);
        std::unique_ptr<uint8_t[]> threaded, alone, upward;
        size_t s1 = 0, s2 = 0, s3 = 0;
        ASSERT_TRUE(encodeTextureBlocks(image.data(), w, h, w * 4, format, &threaded, &s1, &pool));
        ASSERT_TRUE(encodeTextureBlocks(image.data(), w, h, w * 4, format, &alone, &s2, nullptr));
        // The same rows walked from the last one up: the image upside down.
        std::vector<uint32_t> flipped(image.size());
        for (int32_t y = 0; y < h; ++y)
            std::memcpy(&flipped[size_t((h - 1 - y) * w)], &image[size_t(y * w)], size_t(w) * 4);
        ASSERT_TRUE(encodeTextureBlocks(&flipped[size_t((h - 1) * w)], w, h, -ptrdiff_t(w) * 4, format, &upward,
                                        &s3, nullptr));
        bool withAlpha = format == kTextureBlocksAlphaColor;
        ASSERT_EQ(s1, size_t(10 * 6 * (withAlpha ? 16 : 8)));
        ASSERT_EQ(s2, s1);
        ASSERT_EQ(s3, s1);
        EXPECT_EQ(std::memcmp(threaded.get(), alone.get(), s1), 0);
        EXPECT_EQ(std::memcmp(upward.get(), alone.get(), s1), 0);
        std::vector<uint32_t> back = decodedByPython(threaded.get(), s1, w, h, withAlpha);
        ASSERT_EQ(back.size(), image.size());
        int worst[4] = {};
        double total[4] = {};
        for (size_t i = 0; i < image.size(); ++i)
            for (int c = 0; c < 4; ++c) {
                int want = int(image[i] >> (8 * c) & 0xFF), got = int(back[i] >> (8 * c) & 0xFF);
                if (c == 3 && !withAlpha)
                    want = 255;
                worst[c] = std::max(worst[c], std::abs(want - got));
                total[c] += std::abs(want - got);
            }
        // Endpoints cut to 5 and 6 bits, four colours (eight alphas) along
        // a line: a step of a few units on the whole, never more than 20.
        const char* names[4] = {"blue", "green", "red", "alpha"};
        for (int c = 0; c < 4; ++c) {
            EXPECT_LE(worst[c], 20) << names[c];
            EXPECT_LE(total[c] / double(image.size()), 6.0) << names[c];
        }
    }
}

}  // namespace
}  // namespace tuvo
