// Interpolation of morph values: exact ends and the rounding rule.
#include <gtest/gtest.h>

#include "player/display/MorphLerp.h"

namespace tuvo {
namespace {

TEST(MorphLerp, EndsAndRounding) {
    EXPECT_EQ(lerpRgba(0x00000000, 0x000000ff, 0x8000), 0x00000080u);
    EXPECT_EQ(lerpRgba(0x11223344, 0xffffffff, 0), 0x11223344u);
    EXPECT_EQ(lerpRgba(0x11223344, 0xffffffff, 0x10000), 0xffffffffu);
    // A quarter of the way, alpha is 255 - 63.75 = 191.25, hence 0xbf, and red is 63.75, hence
    // 0x40.
    EXPECT_EQ(lerpRgba(0xff000000, 0x00ff0000, 0x4000), 0xbf400000u);

    SRECT a{0, 100, -100, 0}, b{100, 300, 100, 200}, out;
    lerpRect(a, b, 0, out);
    EXPECT_EQ(out, a);
    lerpRect(a, b, 0x10000, out);
    EXPECT_EQ(out, b);
    lerpRect(a, b, 0x8000, out);
    EXPECT_EQ(out, (SRECT{50, 200, 0, 100}));
    lerpRect(a, b, 0xffff, out);  // within one unit of the end
    EXPECT_NEAR(out.xmax, 300, 1);

    SMATRIX m0{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    SMATRIX m1{0x30000, 0x10000, 0, 0x10000, 100, -100, kMatrixFixed};
    SMATRIX r;
    lerpMatrix(m0, m1, 0x8000, r, PlayerRules::BeforeSwf8);
    EXPECT_EQ(r.a, 0x20000);
    EXPECT_EQ(r.b, 0x8000);
    EXPECT_EQ(r.tx, 50);
    EXPECT_EQ(r.ty, -50);
    lerpMatrix(m0, m1, 0x8000, r, PlayerRules::Swf8);
    EXPECT_TRUE(r.isFloat());
    EXPECT_FLOAT_EQ(r.af(), 2.0f);
    EXPECT_FLOAT_EQ(r.bf(), 0.5f);
    EXPECT_EQ(m0.mode, kMatrixFixed);  // the inputs are not converted

    uint16_t u0[4] = {0, 10, 65535, 7}, u1[4] = {100, 10, 0, 8}, uo[4];
    lerpU16x4(u0, u1, 0x8000, uo);
    EXPECT_EQ(uo[0], 50);
    EXPECT_EQ(uo[1], 10);
    EXPECT_EQ(uo[2], 32768);
    EXPECT_EQ(uo[3], 8);
}

}  // namespace
}  // namespace tuvo
