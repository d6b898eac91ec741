// The texture formats beyond 8-bit BGRA on the OpenGL ES device (llvmpipe):
// half floats stored as half floats (uploaded from BGRA pixels or from
// their own bytes, drawn into), sRGB stored as it is, the formats the GPU
// has no storage for refused at upload, render targets only of formats
// that can be drawn into, and samplers that must declare their texture's
// read mode. The conversions themselves against the half-float and packed
// layouts decoded here by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <unistd.h>
#include <cstring>
#include <vector>

#include "player/stage3d/gl/Context3DDevice.h"
#include "player/stage3d/gl/TextureFormatInfo.h"
#include "player/stage3d/gl/TexturePixels.h"
#include "player/stage3d/gl/tests/KgalAssembler.h"
#include "player/stage3d/gl/tests/Stage3DScene.h"

namespace tuvo {
namespace {

using testing::expectPixels;
using testing::KgalAssembler;
using testing::kSize;
using testing::Scene;

// A half float's value (normal numbers and zero only).
double halfValue(uint16_t h) {
    if ((h & 0x7fff) == 0)
        return 0;
    int exponent = (h >> 10) & 31;
    double mantissa = 1 + (h & 1023) / 1024.0;
    return (h & 0x8000 ? -1 : 1) * std::ldexp(mantissa, exponent - 15);
}

uint16_t halfAt(const std::vector<uint8_t>& bytes, size_t index) {
    return uint16_t(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

TEST(TexturePixels, BytesBecomeTruncatedHalfFloatsAndFloats) {
    // Every byte value as red, green, blue and alpha of one pixel each.
    std::vector<uint8_t> bgra(256 * 4);
    for (int v = 0; v < 256; ++v) {
        bgra[size_t(v) * 4 + 0] = uint8_t(255 - v);  // blue
        bgra[size_t(v) * 4 + 1] = uint8_t(v / 2);    // green
        bgra[size_t(v) * 4 + 2] = uint8_t(v);        // red
        bgra[size_t(v) * 4 + 3] = uint8_t(v);        // alpha
    }
    std::vector<uint8_t> halves = convertTexturePixels(kFormatBgra, bgra.data(), 256 * 4, 256, 1, kFormatRgbaHalfFloat);
    std::vector<uint8_t> floats = convertTexturePixels(kFormatBgra, bgra.data(), 256 * 4, 256, 1, kFormatRgbaFloat);
    std::vector<uint8_t> reds = convertTexturePixels(kFormatBgra, bgra.data(), 256 * 4, 256, 1, kFormatRFloat);
    std::vector<uint8_t> pairs = convertTexturePixels(kFormatBgra, bgra.data(), 256 * 4, 256, 1, kFormatRgHalfFloat);
    ASSERT_EQ(halves.size(), 256u * 8);
    ASSERT_EQ(floats.size(), 256u * 16);
    ASSERT_EQ(reds.size(), 256u * 4);
    ASSERT_EQ(pairs.size(), 256u * 4);
    for (int v = 0; v < 256; ++v) {
        double want = v * double(0.003921569f);
        // R, G, B, A order; the half float cut, never rounded up, and
        // within one step of 2^-10 of its exponent.
        double red = halfValue(halfAt(halves, size_t(v) * 4));
        EXPECT_LE(red, want + 1e-7) << v;
        EXPECT_GT(red, want - (want > 0 ? std::ldexp(1.0, std::ilogb(want) - 10) : 1e-9)) << v;
        EXPECT_EQ(halfAt(halves, size_t(v) * 4 + 2), textureHalfFloat(float((255 - v) * 0.003921569f))) << v;
        EXPECT_EQ(halfAt(pairs, size_t(v) * 2 + 1), textureHalfFloat(float((v / 2) * 0.003921569f))) << v;
        float f[4], r;
        std::memcpy(f, floats.data() + size_t(v) * 16, 16);
        std::memcpy(&r, reds.data() + size_t(v) * 4, 4);
        EXPECT_EQ(f[0], float(v) * 0.003921569f);
        EXPECT_EQ(f[2], float(255 - v) * 0.003921569f);
        EXPECT_EQ(f[3], float(v) * 0.003921569f);
        EXPECT_EQ(r, f[0]);
    }
    EXPECT_EQ(textureHalfFloat(1.0f), 0x3c00);
    EXPECT_EQ(textureHalfFloat(0.0f), 0);
}

TEST(TexturePixels, PackedFormatsNarrowAndWiden) {
    // B 255, G 0, R 128, A 255.
    const uint8_t pixel[4] = {255, 0, 128, 255};
    std::vector<uint8_t> p565 = convertTexturePixels(kFormatBgra, pixel, 4, 1, 1, kFormatBgrPacked565);
    std::vector<uint8_t> p4444 = convertTexturePixels(kFormatBgra, pixel, 4, 1, 1, kFormatBgraPacked4444);
    ASSERT_EQ(p565.size(), 2u);
    EXPECT_EQ(halfAt(p565, 0), 0x801f);  // red 16, green 0, blue 31
    ASSERT_EQ(p4444.size(), 2u);
    EXPECT_EQ(halfAt(p4444, 0), 0xf80f);  // alpha 15, red 8, green 0, blue 15
    const uint8_t white565[2] = {0xff, 0xff};
    EXPECT_EQ(convertTexturePixels(kFormatBgrPacked565, white565, 2, 1, 1, kFormatBgra),
              (std::vector<uint8_t>{255, 255, 255, 255}));
    // No conversion between two float formats, nor into a block format.
    EXPECT_TRUE(convertTexturePixels(kFormatRgbaHalfFloat, pixel, 8, 1, 1, kFormatRgbaFloat).empty());
    EXPECT_TRUE(convertTexturePixels(kFormatBgra, pixel, 4, 1, 1, kFormatCompressed).empty());
}

// Half-float levels are halved as floats: every 2 x 2 block's average, to
// the nearest half, equals what numpy makes of the same halves (normal,
// subnormal, above 1.0, negative, infinite), for both half-float layouts
// and sides of 1 and odd sides.
TEST(TexturePixels, HalfFloatTexelsAreHalvedByAveragingAsNumpyDoes) {
    struct Case {
        int32_t format, width, height;
        const uint16_t* fixed = nullptr;
    };
    // Blocks whose average lies half-way between two halves: red and blue
    // go down to the even one, green and alpha up.
    const uint16_t ties[16] = {0x3c00, 0x3c01, 0x3c00, 0x4400, 0x3c00, 0x3c01, 0x3c01, 0x4401,
                               0x3c01, 0x3c02, 0x3c00, 0x4402, 0x3c01, 0x3c02, 0x3c01, 0x4403};
    const Case cases[] = {{kFormatRgbaHalfFloat, 2, 2, ties}, {kFormatRgbaHalfFloat, 1, 1}, {kFormatRgbaHalfFloat, 1, 4}, {kFormatRgbaHalfFloat, 4, 1},
                          {kFormatRgbaHalfFloat, 2, 2}, {kFormatRgbaHalfFloat, 5, 3}, {kFormatRgbaHalfFloat, 16, 16},
                          {kFormatRgHalfFloat, 8, 2},   {kFormatRgHalfFloat, 3, 7}};
    uint32_t seed = 81;
    auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    std::vector<std::vector<uint8_t>> inputs;
    std::string request;
    for (const Case& c : cases) {
        int32_t channels = c.format == kFormatRgbaHalfFloat ? 4 : 2;
        std::vector<uint8_t> texels(size_t(c.width) * size_t(c.height) * size_t(channels) * 2);
        request += std::to_string(c.width) + " " + std::to_string(c.height) + " " + std::to_string(channels);
        for (size_t i = 0; i < texels.size() / 2; ++i) {
            uint32_t r = next();
            // Mostly ordinary values, some subnormal, some infinite (no
            // NaN: its bits are not one number).
            uint16_t h = c.fixed       ? c.fixed[i]
                         : r % 16 == 0 ? uint16_t(r >> 4 & 0x83ff)
                         : r % 16 == 1 ? uint16_t(0x7c00)
                                       : uint16_t((r >> 4) % 0x7c00 | (r & 0x20 ? 0x8000 : 0));
            texels[2 * i] = uint8_t(h);
            texels[2 * i + 1] = uint8_t(h >> 8);
            char hex[8];
            std::snprintf(hex, sizeof hex, " %04x", h);
            request += hex;
        }
        request += "\n";
        inputs.push_back(std::move(texels));
    }
    std::string input = "/tmp/half_average_" + std::to_string(getpid()) + ".txt";
    std::FILE* f = std::fopen(input.c_str(), "w");
    ASSERT_TRUE(f);
    std::fputs(request.c_str(), f);
    std::fclose(f);
    std::string command = "/usr/bin/python3 " TUVO_STAGE3D_GL_TEST_DIR "/half_average_oracle.py < " + input;
    std::vector<std::string> answers;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char line[65536];
        while (std::fgets(line, sizeof line, p))
            answers.emplace_back(line);
        pclose(p);
    }
    std::remove(input.c_str());
    ASSERT_EQ(answers.size(), std::size(cases));
    for (size_t k = 0; k < std::size(cases); ++k) {
        const Case& c = cases[k];
        std::vector<uint8_t> halved = downsampleTexels2x2(c.format, inputs[k].data(), c.width, c.height);
        std::istringstream words(answers[k]);
        std::vector<uint16_t> want;
        std::string word;
        while (words >> word)
            want.push_back(uint16_t(std::stoul(word, nullptr, 16)));
        ASSERT_EQ(halved.size(), want.size() * 2) << k;
        for (size_t i = 0; i < want.size(); ++i)
            ASSERT_EQ(halfAt(halved, i), want[i]) << "case " << k << " half " << i;
    }
    // The value of a half and back, for every half but NaN.
    for (uint32_t h = 0; h < 0x10000; ++h)
        if ((h & 0x7c00) != 0x7c00 || (h & 0x3ff) == 0) {
            ASSERT_EQ(roundedHalfFloat(halfFloatValue(uint16_t(h))), h) << h;
        }
}

uint32_t at(const std::vector<uint32_t>& frame, int x, int y) { return frame[size_t(y) * kSize + size_t(x)]; }

// A 2 x 2 texture of four greys (0, 85, 170, 255; alpha 255) from BGRA
// pixels, and one of halves (0.25, 0.5, 0.75, 1.0 in red, green and blue)
// from their own bytes: each quarter of the frame shows its texel.
TEST(TextureFormats, HalfFloatTexturesTakeBitmapPixelsAndTheirOwnBytes) {
    SCENE_AT_LEAST(s, 3);
    Stage3DError e;
    Context3DTextureBase* fromPixels = s.device()->createTexture(kResourceTexture, 2, 2, kFormatRgbaHalfFloat, false, 0, e);
    ASSERT_TRUE(fromPixels);
    const uint8_t greys[16] = {0, 0, 0, 255, 85, 85, 85, 255, 170, 170, 170, 255, 255, 255, 255, 255};
    ASSERT_FALSE(s.device()->uploadTextureLevel(fromPixels, 0, 0, greys, 8));
    Context3DTextureBase* fromHalves =
        s.device()->createTexture(kResourceTexture, 2, 2, kFormatRgbaHalfFloat, false, 0, e);
    const uint16_t values[4] = {0x3400, 0x3800, 0x3a00, 0x3c00};  // 0.25, 0.5, 0.75, 1
    std::vector<uint8_t> halves;
    for (uint16_t v : values)
        for (int channel = 0; channel < 4; ++channel) {
            uint16_t h = channel == 3 ? 0x3c00 : v;
            halves.push_back(uint8_t(h));
            halves.push_back(uint8_t(h >> 8));
        }
    ASSERT_FALSE(s.device()->uploadTextureLevel(fromHalves, 0, 0, halves.data(), 16, kFormatRgbaHalfFloat));
    const uint32_t wantPixels[4] = {0, 85, 170, 255};
    const uint32_t wantHalves[4] = {64, 128, 191, 255};
    for (auto [texture, want] : {std::pair{fromPixels, wantPixels}, std::pair{fromHalves, wantHalves}}) {
        expectPixels(s.showTexture(texture->id), [&](int x, int y) -> int64_t {
            if (x == 15 || x == 16 || y == 15 || y == 16)
                return -1;
            uint32_t g = want[(y / 16) * 2 + x / 16];
            return int64_t(0xff000000u | g << 16 | g << 8 | g);
        });
    }
}

// A value below what 8 bits hold (1/1024) drawn into a half-float render
// texture survives: sampled and multiplied by 256 it shows as a quarter
// grey. The same through a "bgra" render texture is black.
TEST(TextureFormats, AHalfFloatRenderTextureKeepsWhatEightBitsLose) {
    SCENE_AT_LEAST(s, 3);
    Stage3DError e;
    uint32_t shown[2] = {};
    int32_t formats[2] = {kFormatRgbaHalfFloat, kFormatBgra};
    for (int i = 0; i < 2; ++i) {
        Context3DTextureBase* target = s.device()->createTexture(kResourceTexture, 16, 16, formats[i], true, 0, e);
        ASSERT_TRUE(target);
        s.useColorProgram();
        s.device()->setRenderTarget(target->id, false, 0, 0, 0);
        s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
        s.color(1.0f / 1024, 1.0f / 1024, 1.0f / 1024, 1);
        s.draw(s.rectangle(-1, -1, 1, 1, 0));
        s.device()->setRenderTarget(0, false, 0, 0, 0);
        shown[i] = at(s.showTextureScaled(target->id, 256), 8, 8);
    }
    EXPECT_NEAR(int(shown[0] & 255), 64, 1);
    EXPECT_EQ(shown[1] & 0xffffff, 0u);
}

TEST(TextureFormats, WhatTheGpuCannotStoreOrDrawIntoIsRefused) {
    SCENE_AT_LEAST(s, 3);
    Stage3DError e;
    const uint8_t pixels[4 * 4 * 16] = {};
    // Without storage: the 32-bit floats, the two-channel half floats and
    // the YCoCg block formats.
    for (int32_t format : {kFormatRgFloat, kFormatRgbaFloat, kFormatRFloat, kFormatRgHalfFloat,
                           kFormatCompressedYCoCgAlpha, kFormatCompressedYCoCgAlphaSrgb}) {
        SCOPED_TRACE(format);
        Context3DTextureBase* t = s.device()->createTexture(kResourceTexture, 4, 4, format, false, 0, e);
        ASSERT_TRUE(t);
        EXPECT_EQ(s.device()->uploadTextureLevel(t, 0, 0, pixels, 16).id, 3675);
        int32_t own = textureFormatInfo(format).blockSize == 1 ? format : kFormatBgra;
        EXPECT_EQ(s.device()->uploadTextureLevel(t, 0, 0, pixels, 4 * textureBytesPerPixel(own), own).id, 3675);
        EXPECT_TRUE(t->missingLevels(0) & 1u);
    }
    // sRGB is stored and sampled as it is, and cannot be drawn into; nor
    // can the block formats.
    Context3DTextureBase* srgb = s.device()->createTexture(kResourceTexture, 2, 2, kFormatBgraSrgb, false, 0, e);
    const uint8_t texels[16] = {10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255, 10, 20, 30, 255};
    ASSERT_FALSE(s.device()->uploadTextureLevel(srgb, 0, 0, texels, 8));
    EXPECT_EQ(at(s.showTexture(srgb->id), 5, 5), 0xff1e140au);
    s.device()->setTextureAt(0, 0);
    s.useColorProgram();
    for (int32_t format : {kFormatBgraSrgb, kFormatCompressed, kFormatCompressedAlphaSrgb}) {
        Context3DTextureBase* t = s.device()->createTexture(kResourceTexture, 4, 4, format, true, 0, e);
        s.device()->setRenderTarget(t->id, false, 0, 0, 0);
        EXPECT_EQ(s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll).id, 0);
        EXPECT_EQ(s.device()->drawTriangles(s.rectangle(-1, -1, 1, 1, 0), 0, -1).id, 3746) << format;
    }
}

// The read mode of a texture's requested format: a compressed texture
// (its pixels uploaded decoded) sampled as plain colour is 3763, or 3606
// for content that does not throw for it, and passes without the strict
// checks; declared compressed, it draws.
TEST(TextureFormats, SamplersDeclareTheReadModeOfTheirTexture) {
    SCENE_AT_LEAST(s, 3);
    Stage3DError e;
    Context3DTextureBase* t = s.device()->createTexture(kResourceTexture, 4, 4, kFormatCompressed, false, 0, e);
    std::vector<uint8_t> red(4 * 4 * 4);
    for (size_t i = 0; i < red.size(); i += 4)
        red[i + 2] = red[i + 3] = 255;
    ASSERT_FALSE(s.device()->uploadTextureLevel(t, 0, 0, red.data(), 16));
    s.device()->setTextureAt(0, t->id);
    s.useTextureProgram(KgalAssembler::sampler(0));
    Context3DIndexBuffer* all = s.rectangle(-1, -1, 1, 1, 0);
    s.device()->clear(0, 0, 0, 1, 1, 0, kClearAll);
    Stage3DError mismatch = s.device()->drawTriangles(all, 0, -1);
    EXPECT_EQ(mismatch.id, 3763);
    EXPECT_EQ(mismatch.args[0], "0");
    s.device()->samplerFormatMismatchThrows = false;
    EXPECT_EQ(s.device()->drawTriangles(all, 0, -1).id, 3606);
    s.device()->strictTextureChecks = false;
    EXPECT_FALSE(s.device()->drawTriangles(all, 0, -1));
    s.device()->strictTextureChecks = true;
    s.useTextureProgram(KgalAssembler::sampler(0, 0, 0, 0, 0, 0, 0, 1));
    all = s.rectangle(-1, -1, 1, 1, 0);
    EXPECT_FALSE(s.device()->drawTriangles(all, 0, -1));
    EXPECT_EQ(at(s.frame(), 16, 16), 0xffff0000u);
}

}  // namespace
}  // namespace tuvo
