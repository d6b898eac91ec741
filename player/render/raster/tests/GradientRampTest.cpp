// Gradient ramps against a piecewise-linear formula over the stops written
// here, with the colour-space conversions computed in double precision.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "player/render/raster/GradientRamp.h"
#include "player/render/raster/GradientRampCache.h"

namespace tuvo {
namespace {

double srgbToLinearUnit(double x) { return x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4); }
double linearToSrgbUnit(double x) { return x <= 0.003130805 ? x * 12.92 : 1.055 * std::pow(x, 1 / 2.4) - 0.055; }

// Channel k (0 blue, 1 green, 2 red, 3 alpha) of a colour word.
int channelOf(uint32_t c, int k) { return (c >> (8 * k)) & 0xff; }

// The ramp entry at position i of a gradient with strictly increasing
// ratios: the colour between the two stops around i, straight (not
// premultiplied), in the interpolation space.
double expectedChannel(const GradientRecord& g, int i, int k, bool linear, bool truncate = true) {
    auto value = [&](int stop) {
        double v = channelOf(g.colors[stop], k);
        if (linear && k < 3)
            v = std::floor(srgbToLinearUnit(v / 255.0) * 255.0);
        return v;
    };
    if (i <= g.ratios[0])
        return value(0);
    for (int s = 1; s < g.count; ++s) {
        if (i <= g.ratios[s]) {
            int r0 = g.ratios[s - 1], r1 = g.ratios[s];
            double v = (value(s - 1) * (r1 - i) + value(s) * (i - r0)) / (r1 - r0);
            return truncate ? std::trunc(v) : v;
        }
    }
    return value(g.count - 1);
}

GradientRecord record(std::initializer_list<std::pair<int, uint32_t>> stops) {
    GradientRecord g{};
    for (auto [ratio, color] : stops) {
        g.ratios[g.count] = static_cast<uint8_t>(ratio);
        g.colors[g.count] = color;
        ++g.count;
    }
    return g;
}

TEST(GradientRamp, ByteRampFollowsThePiecewiseFormula) {
    std::mt19937 random(4);
    for (int round = 0; round < 200; ++round) {
        GradientRecord g{};
        int n = 1 + static_cast<int>(random() % 8);
        int ratio = static_cast<int>(random() % 40);
        for (int s = 0; s < n && ratio < 256; ++s) {
            g.ratios[g.count] = static_cast<uint8_t>(ratio);
            g.colors[g.count] = static_cast<uint32_t>(random()) | (round % 3 == 0 ? 0xff000000u : 0u);
            ++g.count;
            ratio += 1 + static_cast<int>(random() % 60);
        }
        for (uint8_t mode : {kInterpolateRgb, kInterpolateLinearRgb}) {
            bool linear = mode == kInterpolateLinearRgb;
            uint8_t ramp[kGradientRampEntries * 4];
            buildGradientRamp(g, ramp, mode);
            for (int i = 0; i < kGradientRampEntries; ++i) {
                double alpha = expectedChannel(g, i, 3, linear);
                for (int k = 0; k < 3; ++k) {
                    double c = expectedChannel(g, i, k, linear);
                    if (linear)
                        c = std::floor(linearToSrgbUnit(c / 255.0) * 255.0);
                    // Premultiplied: alpha 255 keeps, 0 clears, else
                    // c * (alpha + 1) / 256.
                    double expected = alpha == 255 ? c : alpha == 0 ? 0 : std::floor(c * (alpha + 1) / 256.0);
                    ASSERT_NEAR(ramp[i * 4 + k], expected, linear ? 1.0 : 0.0) << round << " entry " << i << " k " << k;
                }
                ASSERT_EQ(ramp[i * 4 + 3], alpha) << round << " entry " << i;
            }
            float floats[kGradientRampEntries * 4];
            buildGradientRampF(g, floats, mode);
            for (int i = 0; i < kGradientRampEntries; ++i) {
                // Red, green, blue and alpha, interpolated without rounding.
                double alpha = expectedChannel(g, i, 3, linear, false);
                for (int k = 0; k < 3; ++k) {
                    double c = expectedChannel(g, i, 2 - k, linear, false);
                    if (linear)
                        c = linearToSrgbUnit(c / 255.0) * 255.0;
                    double expected = alpha >= 255 ? c : alpha <= 0 ? 0 : c * (alpha + 1) / 255.0;
                    ASSERT_NEAR(floats[i * 4 + k], expected, 1e-3 * (expected + 1)) << round << " entry " << i;
                }
                ASSERT_NEAR(floats[i * 4 + 3], alpha, 1e-3 * (alpha + 1));
            }
        }
    }
}

TEST(GradientRamp, EdgeCases) {
    uint8_t ramp[kGradientRampEntries * 4];
    // One stop: every entry equal.
    buildGradientRamp(record({{100, 0xff102030}}), ramp, kInterpolateRgb);
    for (int i = 0; i < kGradientRampEntries; ++i)
        ASSERT_EQ(ramp[i * 4 + 2], 0x10);
    // Black to white: 0 black, 128 mid-grey, 255 and 256 white.
    buildGradientRamp(record({{0, 0xff000000}, {255, 0xffffffff}}), ramp, kInterpolateRgb);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[128 * 4], 128);
    EXPECT_EQ(ramp[255 * 4], 255);
    EXPECT_EQ(ramp[256 * 4], 255);
    // In linear light the middle is lighter: about 187.
    buildGradientRamp(record({{0, 0xff000000}, {255, 0xffffffff}}), ramp, kInterpolateLinearRgb);
    EXPECT_NEAR(ramp[128 * 4], 187, 1);
    // Ratios 0, 0, 255: entry 1 still holds colour 0 (one stop per entry),
    // entry 2 interpolates between colours 1 and 2.
    buildGradientRamp(record({{0, 0xff0000ff}, {0, 0xff000000}, {255, 0xff0000fe}}), ramp, kInterpolateRgb);
    EXPECT_EQ(ramp[1 * 4], 0xff);
    EXPECT_EQ(ramp[2 * 4], 0xfe * 2 / 255);
    // A transparent stop clears its colour bytes.
    buildGradientRamp(record({{0, 0x00ffffff}, {255, 0xffffffff}}), ramp, kInterpolateRgb);
    EXPECT_EQ(ramp[0], 0);
    EXPECT_EQ(ramp[3], 0);
    buildGradientRamp(record({{0, 0xff000000}}), nullptr, kInterpolateRgb);  // no output: nothing happens
}

TEST(GradientRamp, FillAndConversions) {
    GradientRecord g{};
    const uint32_t ratios[2] = {0x100 | 10, 200};
    const uint32_t colors[2] = {0x12345678, 0xabcdef};
    const float alphas[2] = {50.0f, 100.0f};
    g.fill(2, ratios, colors, alphas);
    EXPECT_EQ(g.ratios[0], 10);
    EXPECT_EQ(g.colors[0], 0x7f345678u);  // alpha 50 % is 127
    EXPECT_EQ(g.colors[1], 0xffabcdefu);
    for (int v = 0; v < 256; ++v) {
        uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v), static_cast<uint8_t>(v), 77};
        srgbToLinear8(bytes);
        EXPECT_NEAR(bytes[0], std::floor(srgbToLinearUnit(v / 255.0) * 255.0), 1.0) << v;
        EXPECT_EQ(bytes[3], 77);
        uint8_t back[4] = {static_cast<uint8_t>(v), 0, 0, 0};
        linearToSrgb8(back);
        EXPECT_NEAR(back[0], std::floor(linearToSrgbUnit(v / 255.0) * 255.0), 1.0) << v;
    }
    float rgb[3] = {0.0f, 127.5f, 255.0f};
    linearToSrgbF(rgb);
    EXPECT_FLOAT_EQ(rgb[0], 0.0f);
    EXPECT_NEAR(rgb[1], linearToSrgbUnit(0.5) * 255.0, 1e-3);
    EXPECT_NEAR(rgb[2], 255.0, 1e-3);
}

// Fills with the same stops and interpolation share one ramp, built as the
// ramp builder builds it; the stops beyond the count, and the mode bits
// above the interpolation, take no part; the ramp goes with its last user.
TEST(GradientRampCache, EqualGradientsShareOneRampUntilTheLastRelease) {
    GradientRecord a{};
    a.count = 2;
    a.ratios[0] = 0;
    a.ratios[1] = 255;
    a.colors[0] = 0xff0000ffu;
    a.colors[1] = 0x80ff0000u;
    GradientRecord same = a;
    same.ratios[5] = 9;  // beyond the count
    same.colors[5] = 0x12345678u;
    GradientRecord otherStop = a;
    otherStop.ratios[1] = 254;

    GradientRampCache cache;
    const uint32_t* first = cache.acquireGradientRamp(a, kInterpolateRgb);
    uint32_t built[kGradientRampEntries];
    buildGradientRamp(a, reinterpret_cast<uint8_t*>(built), kInterpolateRgb);
    for (int i = 0; i < kGradientRampEntries; ++i)
        ASSERT_EQ(first[i], built[i]) << i;
    EXPECT_EQ(cache.acquireGradientRamp(same, kInterpolateRgb | 0x10), first);
    const uint32_t* linear = cache.acquireGradientRamp(a, kInterpolateLinearRgb);
    const uint32_t* moved = cache.acquireGradientRamp(otherStop, kInterpolateRgb);
    EXPECT_NE(linear, first);
    EXPECT_NE(moved, first);
    EXPECT_EQ(cache.size(), 3u);

    cache.releaseGradientRamp(first);
    EXPECT_EQ(cache.size(), 3u) << "one user left";
    cache.releaseGradientRamp(first);
    EXPECT_EQ(cache.size(), 2u);
    cache.releaseGradientRamp(first);  // no longer cached: nothing happens
    cache.releaseGradientRamp(linear);
    cache.releaseGradientRamp(moved);
    EXPECT_EQ(cache.size(), 0u);
}

}  // namespace
}  // namespace tuvo
