// Paint styles: the interpolation and hashing rules, worked out by hand.
#include <gtest/gtest.h>

#include "player/render/gpu/GpuPaint.h"
// The rasterizer's style headers build in the same unit: both renderers take
// their gradient and line style numbering from one definition.
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {
namespace {

TEST(GpuPaint, SolidAndLineStyles) {
    SolidColorPaint solid;
    solid.setColor(0xfeffffff);
    EXPECT_EQ(solid.translucent, 1);
    solid.setColor(0xff000000);
    EXPECT_EQ(solid.translucent, 0);
    GpuLineStyle line;
    struct Miter {
        uint16_t value;
        float limit;
    };
    for (Miter m : {Miter{0, 1.0f}, Miter{128, 1.0f}, Miter{768, 3.0f}}) {
        line.setMiterLimit(m.value);
        EXPECT_FLOAT_EQ(line.miterLimit, m.limit) << m.value;
    }
    line.setFill(new SolidColorPaint());  // owned: the destructor deletes it
    MorphLineStyle morph;
    morph.startWidth = 20;
    morph.endWidth = 40;
    morph.setRatio(0.5f);
    EXPECT_FLOAT_EQ(morph.width, 30.0f);
}

TEST(GpuPaint, GradientRecordsHashAndFocus) {
    GradientPaint g(kGradientRadial);
    uint32_t colors[20];
    uint8_t ratios[20];
    for (int i = 0; i < 20; ++i) {
        colors[i] = 0xff000000u | static_cast<uint32_t>(i * 1111);
        ratios[i] = static_cast<uint8_t>(i * 12);
    }
    g.setRecords(20, colors, ratios);
    EXPECT_EQ(g.count, 16u);
    EXPECT_EQ(g.translucent, 0);
    // Ratios and spread do not enter the hash.
    GradientPaint h(kGradientRadial);
    ratios[3] = 99;
    h.setRecords(20, colors, ratios);
    h.setSpread(kSpreadReflect);
    EXPECT_EQ(g.hash, h.hash);
    colors[2] ^= 1;
    h.setRecords(20, colors, ratios);
    EXPECT_NE(g.hash, h.hash);
    g.setFocalPoint(1.0f);
    EXPECT_FLOAT_EQ(g.focalPoint, 0.9765625f);
    g.setFocalPoint(-3.0f);
    EXPECT_FLOAT_EQ(g.focalPoint, -0.9765625f);
    // The gradient square of +-16384 twips: a linear gradient's origin moves
    // to the square's corner.
    GradientPaint linear(kGradientLinear);
    linear.setMatrix({0x10000, 0, 0, 0x10000, 100, 200});
    EXPECT_FLOAT_EQ(linear.matrix.a, 32768.0f);
    EXPECT_FLOAT_EQ(linear.matrix.tx, 100.0f - (0x10000 >> 2));
    g.setMatrix({0x10000, 0, 0, 0x20000, 1, 2});
    EXPECT_FLOAT_EQ(g.matrix.a, 16384.0f);
    EXPECT_FLOAT_EQ(g.matrix.d, 32768.0f);
    EXPECT_FLOAT_EQ(g.matrix.tx, 1.0f);
}

TEST(GpuPaint, MorphInterpolation) {
    // Opaque black to transparent white at one half: 128 in every channel.
    EXPECT_EQ(lerpArgb(0xff000000, 0x00ffffff, 32768), 0x80808080u);
    EXPECT_EQ(lerpArgb(0x00000000, 0xffffffff, 0), 0u);
    EXPECT_EQ(lerpArgb(0x00000000, 0xffffffff, 65536), 0xffffffffu);
    FixedMatrix m = lerpMatrix({0, 0, 0, 0, -10, 0}, {65536, 0, 0, 65536, 10, 3}, 32768);
    EXPECT_EQ(m.a, 32768);
    EXPECT_EQ(m.tx, 0);
    EXPECT_EQ(m.ty, 2);  // 1.5 rounds up
    MorphGradientPaint morph(kGradientLinear);
    const uint32_t starts[2] = {0xff000000, 0xff000000};
    const uint32_t ends[2] = {0xffffffff, 0x00ffffff};
    const uint8_t r0[2] = {0, 100}, r1[2] = {50, 255};
    morph.setRecords(2, starts, r0, ends, r1);
    morph.setRatio(0.5f);
    EXPECT_EQ(morph.count, 2u);
    EXPECT_EQ(morph.ratios[0], 25);
    EXPECT_EQ(morph.translucent, 1);
    uint32_t hash = morph.hash;
    morph.colors[0] = 0;  // a repeated ratio does no work
    morph.setRatio(0.5f);
    EXPECT_EQ(morph.colors[0], 0u);
    EXPECT_EQ(morph.hash, hash);
    MorphSolidPaint solid;
    solid.startColor = 0xff000000;
    solid.endColor = 0xff0000ff;
    solid.setRatio(1.0f);
    EXPECT_EQ(solid.color, 0xff0000ffu);
}

TEST(GpuPaint, MatrixConversionsAndInverse) {
    SMATRIX fixed{0x20000, 0, 0, 0x8000, 5, 6, kMatrixFixed};
    FloatMatrix f = toFloatMatrix(fixed);
    EXPECT_FLOAT_EQ(f.a, 2.0f);
    EXPECT_FLOAT_EQ(f.d, 0.5f);
    SMATRIX floating;
    floating.setFloatScale(1.5f, -0.25f);
    FixedMatrix x = toFixedMatrix(floating);
    EXPECT_EQ(x.a, 98304);
    EXPECT_EQ(x.d, -16384);
    FloatMatrix m{2, 0, 0, 4, 10, 20};
    invertFloatMatrix(m);
    EXPECT_FLOAT_EQ(m.a, 0.5f);
    EXPECT_FLOAT_EQ(m.tx, -5.0f);
    EXPECT_FLOAT_EQ(m.ty, -5.0f);
    FloatMatrix rotation{0, 1, -1, 0, 3, 4};
    invertFloatMatrix(rotation);
    EXPECT_FLOAT_EQ(rotation.b, -1.0f);
    EXPECT_FLOAT_EQ(rotation.tx, -4.0f);
    EXPECT_FLOAT_EQ(rotation.ty, 3.0f);
    FloatMatrix singular{0, 0, 0, 1, 7, 7};
    invertFloatMatrix(singular);
    EXPECT_FLOAT_EQ(singular.a, 1.0f);
    EXPECT_FLOAT_EQ(singular.tx, 0.0f);
}

// A line style's flags word and a gradient's spread and interpolation, as a
// movie stores them, decode to the same join and spread in both renderers
// whatever the neighbouring bits hold.
TEST(GpuPaint, TheRasterizerDecodesTheSameStyleNumbers) {
    for (uint8_t join : {kJoinRound, kJoinBevel, kJoinMiter}) {
        for (uint16_t others : {0x0000, 0x07cf}) {
            uint16_t word = static_cast<uint16_t>((others & ~kStrokeJoinMask) | strokeJoinFlags(LineJoin(join)));
            EXPECT_EQ(strokeJoin(word), join) << others;
        }
    }
    for (uint8_t spread : {kSpreadPad, kSpreadReflect, kSpreadRepeat}) {
        for (uint8_t interpolation : {0, 1}) {
            uint8_t mode = gradientMode(spread, interpolation);
            EXPECT_EQ(gradientModeSpread(mode), spread);
            EXPECT_EQ(mode & 3, interpolation);
        }
    }
}

}  // namespace
}  // namespace tuvo
