// Rectangle helpers and the integer vector functions, against hypot and
// atan2 from libm and the rectangle rules worked out by hand.
#include <cmath>
#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "player/base/geom/SRECT.h"
#include "player/base/geom/VectorMath.h"

namespace tuvo {
namespace {

TEST(SRect, AnchorsAndHugeAndIntersection) {
    SRECT r{-10, 11, 20, 41};
    const SPOINT anchors[9] = {{-10, 41}, {11, 41}, {11, 20}, {-10, 20}, {0, 41},
                               {11, 30},  {0, 20},  {-10, 30}, {0, 30}};
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ(r.anchorPoint(i), anchors[i]) << i;
    EXPECT_EQ(r.anchorPoint(-1), anchors[8]);
    // Middles shift arithmetically: (-3 + 0) >> 1 = -2.
    EXPECT_EQ((SRECT{-3, 0, -3, 0}).anchorPoint(8), (SPOINT{-2, -2}));
    r.setHuge();
    EXPECT_EQ(r, (SRECT{-4194304, 4194303, -4194304, 4194303}));
    EXPECT_EQ(SRECT::intersect({0, 10, 0, 10}, {5, 20, -5, 5}), (SRECT{5, 10, 0, 5}));
    EXPECT_TRUE(SRECT::intersect({0, 10, 0, 10}, {11, 20, 0, 5}).isEmpty());
    EXPECT_EQ(SRECT::intersect(SRECT::empty(), {0, 1, 0, 1}), SRECT::empty());
    EXPECT_TRUE(SRECT::equalsWithin(SRECT::empty(), SRECT::empty(), 0));
    EXPECT_TRUE(SRECT::equalsWithin({0, 10, 0, 10}, {1, 9, 0, 11}, 1));
    EXPECT_FALSE(SRECT::equalsWithin({0, 10, 0, 10}, {2, 10, 0, 10}, 1));
}

TEST(SRect, InflateMovesEdgesAndEmptiesInvertedRectangles) {
    SRECT r{0, 15, 0, 40};
    EXPECT_EQ(SRECT(r).inflate(5), (SRECT{-5, 20, -5, 45}));
    EXPECT_EQ(SRECT(r).inflate(-7), (SRECT{7, 8, 7, 33}));
    // 15 twips wide: moving each side in by 10 inverts it.
    EXPECT_TRUE(SRECT(r).inflate(-10).isEmpty());
    EXPECT_TRUE(SRECT::empty().inflate(100).isEmpty());
}

TEST(SRect, SnapOutRoundsToWholeUnits) {
    struct Case {
        SRECT in;
        int32_t unit;
        SRECT out;
    };
    const Case cases[] = {
        {{1, 7, 4, 8}, 4, {0, 8, 4, 8}},          // already whole edges stay
        {{-1, 1, -5, -4}, 4, {-4, 4, -8, -4}},    // negatives round toward minus infinity
        {{-16, 17, 3, 33}, 16, {-16, 32, 0, 48}},
        {{5, 6, 7, 9}, 1, {5, 6, 7, 9}},          // a unit of 1 changes nothing
        {{0, INT32_MAX - 1, 0, 3}, 8, {0, INT32_MAX & ~7, 0, 8}},  // held within range
    };
    for (const Case& c : cases)
        EXPECT_EQ(SRECT(c.in).snapOut(c.unit), c.out) << c.in.xmin << ".." << c.in.xmax << " by " << c.unit;
    EXPECT_TRUE(SRECT::empty().snapOut(4).isEmpty());
}

TEST(SRect, GrowLikeCarriesAGrowthOver) {
    // A filter grew a 100-wide rectangle by 10 on each side; a 50-wide one
    // grows by 5.
    SRECT r{0, 50, 0, 20};
    r.growLike({0, 100, 0, 40}, {-10, 110, -4, 44});
    EXPECT_EQ(r, (SRECT{-5, 55, -2, 22}));
    // A from size of 0 or 1 counts as 1; the division truncates toward zero.
    SRECT s{0, 3, 0, 3};
    s.growLike({0, 0, 0, 1}, {-1, 1, -1, 2});
    EXPECT_EQ(s, (SRECT{-3, 6, -3, 6}));
    SRECT t{0, 3, 0, 0};
    t.growLike({0, 2, 0, 2}, {-1, 3, 0, 2});
    EXPECT_EQ(t, (SRECT{-1, 4, 0, 0}));
}

TEST(VectorMath, LengthsAgainstHypot) {
    struct Case {
        int32_t x, y, approx, quick;
    };
    const Case cases[] = {
        {3, 4, 5, 6}, {0, 7, 7, 7}, {0, 0, 0, 0}, {5, 5, 7, 8}, {-3, -4, 5, 6},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(approxVectorLength(c.x, c.y), c.approx) << c.x << "," << c.y;
        EXPECT_EQ(quickVectorLength(c.x, c.y), c.quick) << c.x << "," << c.y;
    }
    std::mt19937 random(21);
    for (int i = 0; i < 100000; ++i) {
        int32_t x = static_cast<int32_t>(random()) >> (random() % 31 + 1);
        int32_t y = static_cast<int32_t>(random()) >> (random() % 31 + 1);
        double h = std::hypot(static_cast<double>(x), static_cast<double>(y));
        // Interpolating sqrt(1 + r^2) in 64 steps is good to 1/30000.
        ASSERT_NEAR(approxVectorLength(x, y), h, h / 30000.0 + 1.0) << x << "," << y;
        double quick = quickVectorLength(x, y);
        ASSERT_GE(quick, h - 1.0);
        ASSERT_LE(quick, h * 1.12 + 1.0);
    }
    EXPECT_EQ(approxDistance({10, 10}, {13, 14}), 5);
    EXPECT_EQ(quickDistance({10, 10}, {13, 14}), 6);
}

TEST(VectorMath, AnglesAndPolarPoints) {
    EXPECT_EQ(pointAngle({0, 0}, {0, 10}), 90 << 16);
    EXPECT_NEAR(pointAngle({5, 5}, {0, 0}) / 65536.0, -135.0, 1e-3);
    SPOINT p = pointAtAngle(1000, 60 << 16, {100, 200});
    EXPECT_NEAR(p.x, 100 + 1000 * 0.5, 1);
    EXPECT_NEAR(p.y, 200 + 1000 * std::sqrt(3.0) / 2, 1);
}

TEST(VectorMath, SetVectorLength) {
    SPOINT v{3, 4};
    setVectorLength(v, 10);
    EXPECT_EQ(v, (SPOINT{6, 8}));
    SPOINT zero{0, 0};
    setVectorLength(zero, 10);
    EXPECT_EQ(zero, (SPOINT{0, 0}));
    SPOINT big{INT32_MAX, INT32_MAX};
    setVectorLength(big, 100);
    EXPECT_NEAR(big.x, 70.7, 1);
    EXPECT_NEAR(big.y, 70.7, 1);
}

TEST(VectorMath, BlurQualityFactor) {
    EXPECT_FLOAT_EQ(blurQualityFactor(0), 0.0f);
    EXPECT_FLOAT_EQ(blurQualityFactor(3), 2.7f);
    EXPECT_FLOAT_EQ(blurQualityFactor(10), 4.6f);
    EXPECT_FLOAT_EQ(blurQualityFactor(15), 7.0f);
    EXPECT_FLOAT_EQ(blurQualityFactor(-3), -1.0f);
}

// A script Rectangle as an integer rectangle: far edges are summed before
// the clamp, rounding is to nearest with ties to even, NaN is 0.
TEST(SRect, FromScriptRectangle) {
    struct Case {
        double x, y, width, height;
        SRECT expected;
    };
    const double nan = std::nan("");
    const Case cases[] = {
        {2000000000, 0, 10, 0, {1073741823, 1073741823, 0, 0}},
        {0.5, 1.5, 0, 0, {0, 0, 2, 2}},
        {2.5, -0.5, 1, -2, {2, 4, 0, -2}},
        {-2e9, 0, 3e9, 1, {-1073741823, 1000000000, 0, 1}},
        {1e300, 0, -1e300, 0, {1073741823, 0, 0, 0}},
        {nan, 3, 1, nan, {0, 0, 3, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(toSRECT(c.x, c.y, c.width, c.height), c.expected) << c.x << " " << c.y << " " << c.width << " " << c.height;
}

}  // namespace
}  // namespace tuvo
