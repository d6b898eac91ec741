// The 256 texels of a GPU gradient ramp against a formula over the stops
// written here.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "player/render/gpu/GpuPaint.h"
#include "player/render/gpu/GradientRampTexture.h"

namespace tuvo {
namespace {

GradientPaint gradientOf(std::initializer_list<std::pair<uint8_t, uint32_t>> stops) {
    GradientPaint g(kGradientLinear);
    uint32_t colors[16];
    uint8_t ratios[16];
    uint32_t n = 0;
    for (auto [ratio, color] : stops) {
        ratios[n] = ratio;
        colors[n] = color;
        ++n;
    }
    g.setRecords(n, colors, ratios);
    return g;
}

// Channel c of texel i (red 0, green 1, blue 2, alpha 3) for increasing
// ratios: the straight colour between the stops around i, rounded, then
// premultiplied by alpha / 256 (opaque texels unchanged).
int expectedTexel(const GradientPaint& g, int i, int c) {
    const int shift[4] = {16, 8, 0, 24};
    auto channel = [&](int stop, int k) { return static_cast<int>((g.colors[stop] >> shift[k]) & 0xff); };
    auto straight = [&](int k) {
        if (i <= g.ratios[0])
            return static_cast<double>(channel(0, k));
        for (uint32_t s = 1; s < g.count; ++s) {
            if (i <= g.ratios[s]) {
                int r0 = g.ratios[s - 1], r1 = g.ratios[s];
                // The exact interpolation, rounded half up.
                int64_t n = int64_t(channel(s - 1, k)) * (r1 - i) + int64_t(channel(s, k)) * (i - r0);
                return static_cast<double>((2 * n + (r1 - r0)) / (2 * (r1 - r0)));
            }
        }
        return static_cast<double>(channel(g.count - 1, k));
    };
    int alpha = static_cast<int>(straight(3));
    int value = static_cast<int>(straight(c));
    if (c == 3 || alpha == 255)
        return value;
    return value * alpha >> 8;
}

TEST(GradientRampTexture, TexelsFollowTheFormula) {
    SCXFORM identity;
    // Two stops black to white: texel i holds i in every colour channel.
    GradientPaint greys = gradientOf({{0, 0xff000000}, {255, 0xffffffff}});
    GradientRampTexture ramp(greys, identity, 0);
    uint8_t texels[1024];
    ramp.buildRamp(texels);
    for (int i = 0; i < 256; ++i) {
        ASSERT_EQ(texels[i * 4], i);
        ASSERT_EQ(texels[i * 4 + 3], 255);
    }
    // An opaque gradient stays opaque between stops whatever their span.
    GradientRampTexture opaque(gradientOf({{0, 0xffff0000}, {200, 0xff00ff00}}), identity, 0);
    opaque.buildRamp(texels);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(texels[i * 4 + 3], 255) << i;
    // Random stops with increasing ratios.
    std::mt19937 random(8);
    for (int round = 0; round < 100; ++round) {
        std::vector<std::pair<uint8_t, uint32_t>> stops;
        int ratio = static_cast<int>(random() % 30);
        while (ratio < 256 && stops.size() < 8) {
            uint32_t color = static_cast<uint32_t>(random());
            if (round % 2)
                color |= 0xff000000;
            stops.push_back({static_cast<uint8_t>(ratio), color});
            ratio += 1 + static_cast<int>(random() % 70);
        }
        GradientPaint g(kGradientLinear);
        uint32_t colors[16];
        uint8_t ratios[16];
        for (size_t s = 0; s < stops.size(); ++s)
            ratios[s] = stops[s].first, colors[s] = stops[s].second;
        g.setRecords(static_cast<uint32_t>(stops.size()), colors, ratios);
        GradientRampTexture r(g, identity, 0);
        r.buildRamp(texels);
        for (int i = 0; i < 256; ++i)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(texels[i * 4 + c], expectedTexel(g, i, c)) << round << " texel " << i << " c " << c;
    }
}

TEST(GradientRampTexture, EdgeCases) {
    SCXFORM identity;
    uint8_t texels[1024];
    GradientRampTexture single(gradientOf({{90, 0xff123456}}), identity, 0);
    single.buildRamp(texels);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(texels[i * 4 + 1], 0x34);
    // Alpha 128 with red 255 stores red 127.
    GradientRampTexture half(gradientOf({{0, 0x80ff0000}}), identity, 0);
    half.buildRamp(texels);
    EXPECT_EQ(texels[0], 127);
    EXPECT_EQ(texels[3], 128);
    // Decreasing ratios give flat segments, not reversed ones.
    GradientRampTexture down(gradientOf({{0, 0xffff0000}, {200, 0xff00ff00}, {100, 0xff0000ff}}), identity, 0);
    down.buildRamp(texels);
    EXPECT_EQ(texels[150 * 4 + 1], expectedTexel(gradientOf({{0, 0xffff0000}, {200, 0xff00ff00}}), 150, 1));
    // The colour transform is baked in.
    SCXFORM redToZero;
    redToZero.redMultiplier = 0;
    redToZero.updateFlags();
    GradientRampTexture transformed(gradientOf({{0, 0xffff8000}}), redToZero, 0);
    transformed.buildRamp(texels);
    EXPECT_EQ(texels[0], 0);
    EXPECT_EQ(texels[1], 0x80);
    // Keys: the type, stops and transform; not the spread.
    GradientPaint a = gradientOf({{0, 0xff000000}, {255, 0xffffffff}});
    GradientRampTexture key(a, identity, 0);
    GradientPaint spread = a;
    spread.setSpread(kSpreadRepeat);
    EXPECT_TRUE(key.matches(spread, identity));
    EXPECT_FALSE(key.matches(a, redToZero));
    GradientPaint moved = gradientOf({{0, 0xff000000}, {254, 0xffffffff}});
    EXPECT_FALSE(key.matches(moved, identity));
}

}  // namespace
}  // namespace tuvo
