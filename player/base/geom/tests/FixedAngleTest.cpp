// Fixed-point sine, cosine and arctangent against libm.
#include <cmath>

#include <gtest/gtest.h>

#include "player/base/geom/FixedAngle.h"

namespace tuvo {
namespace {

constexpr double kPi = 3.14159265358979323846;

TEST(FixedAngle, SineAndCosineFollowLibmWithinOneUnit) {
    // Every 1/64 degree over more than a full turn in both directions; the
    // quarter-degree table with linear interpolation is good to well under
    // one 16.16 unit, plus the final rounding.
    for (int32_t angle = -400 * 65536; angle <= 400 * 65536; angle += 1024 + 7) {
        double radians = angle / 65536.0 * kPi / 180.0;
        EXPECT_NEAR(fixedSinDeg(angle), std::sin(radians) * 65536.0, 1.0) << angle;
        EXPECT_NEAR(fixedCosDeg(angle), std::cos(radians) * 65536.0, 1.0) << angle;
    }
}

TEST(FixedAngle, ExactValuesAtTheAxes) {
    struct Case {
        int32_t degrees;
        int32_t sine;
        int32_t cosine;
    };
    const Case cases[] = {
        {0, 0, 65536},    {90, 65536, 0},   {180, 0, -65536}, {270, -65536, 0},
        {-90, -65536, 0}, {360, 0, 65536},  {450, 65536, 0},  {-180, 0, -65536},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fixedSinDeg(c.degrees << 16), c.sine) << c.degrees;
        EXPECT_EQ(fixedCosDeg(c.degrees << 16), c.cosine) << c.degrees;
    }
}

TEST(FixedAngle, OtherFractionWidths) {
    // 30 degrees with 8 fraction bits in and 30 out, against libm.
    EXPECT_NEAR(fixedSin(30 << 8, 8, 30), 0.5 * (1 << 30), 256.0);
    EXPECT_NEAR(fixedCos(60 << 8, 8, 30), 0.5 * (1 << 30), 256.0);
    EXPECT_EQ(fixedSin(90, 0, 0), 1);
}

TEST(FixedAngle, ArctangentFollowsLibm) {
    // Directions all round, including steep and shallow ones: the polynomial
    // is good to a thousandth of a degree.
    for (int i = 0; i < 3600; ++i) {
        double radians = (i / 10.0 - 180.0) * kPi / 180.0 + 1e-4;
        for (double length : {7.0, 1000.0, 1.0e6}) {
            int32_t x = static_cast<int32_t>(std::lround(std::cos(radians) * length));
            int32_t y = static_cast<int32_t>(std::lround(std::sin(radians) * length));
            if (x == 0 && y == 0)
                continue;
            double expected = std::atan2(static_cast<double>(y), static_cast<double>(x)) * 180.0 / kPi;
            double got = fixedAtan2Deg(y, x) / 65536.0;
            if (std::fabs(expected - 180.0) < 1e-3 && got < 0)
                got += 360.0;
            if (std::fabs(expected + 180.0) < 1e-3 && got > 0)
                got -= 360.0;
            EXPECT_NEAR(got, expected, 1e-3) << x << "," << y;
        }
    }
}

TEST(FixedAngle, ArctangentAxesAndDiagonals) {
    EXPECT_EQ(fixedAtan2Deg(5, 0), 90 << 16);
    EXPECT_EQ(fixedAtan2Deg(-5, 0), -(90 << 16));
    EXPECT_EQ(fixedAtan2Deg(0, -1), 180 << 16);
    EXPECT_EQ(fixedAtan2Deg(0, 1), 0);
    EXPECT_NEAR(fixedAtan2Deg(1, 1), 45 << 16, 2);
    EXPECT_NEAR(fixedAtan2Deg(-1, -1), -(135 << 16), 2);
    // The ratio saturates at 32 bits (2^15 in 16.16), so the steepest
    // direction is 90 degrees less atan(2^-15): 115 units short.
    EXPECT_EQ(fixedAtan2Deg(INT32_MIN, 1), -(90 << 16) + 115);
}

}  // namespace
}  // namespace tuvo
