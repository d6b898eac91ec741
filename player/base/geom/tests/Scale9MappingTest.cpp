// Scale-9 cell mapping against a piecewise-linear mapping computed here: the
// margins keep their size in twips, the edges and centre stretch.
#include <cmath>

#include <gtest/gtest.h>

#include "player/base/geom/Scale9Mapping.h"

namespace tuvo {
namespace {

// Where a source coordinate lands on one axis: margins [s0, g0] and
// [g1, s1] keep their length, [g0, g1] takes the rest of [t0, t1].
double stretchAxis(double v, double s0, double g0, double g1, double s1, double t0, double t1) {
    double before = g0 - s0, after = s1 - g1;
    double i0 = t0 + before, i1 = t1 - after;
    if (v <= g0)
        return t0 + (v - s0) * (i0 - t0) / (g0 - s0);
    if (v >= g1)
        return i1 + (v - g1) * (t1 - i1) / (s1 - g1);
    return i0 + (v - g0) * (i1 - i0) / (g1 - g0);
}

TEST(Scale9Mapping, CellsKeepTheMarginsInTwips) {
    const SRECT bounds{0, 2000, 0, 1000};
    const SRECT grid{200, 1800, 100, 900};
    for (PlayerRules rules : {PlayerRules::BeforeSwf8, PlayerRules::Swf8}) {
        SMATRIX node{0x30000, 0, 0, 0x20000, 100, 50, kMatrixFixed};
        SMATRIX identity;
        identity.setIdentity(rules);
        Scale9Mapping map;
        map.init(rules, identity);
        ASSERT_TRUE(map.build(node, bounds, grid, rules, nullptr));
        for (int32_t y = 0; y <= 1000; y += 50) {
            for (int32_t x = 0; x <= 2000; x += 50) {
                SPOINT p = map.mapPoint({x, y});
                double ex = stretchAxis(x, 0, 200, 1800, 2000, 100, 6100);
                double ey = stretchAxis(y, 0, 100, 900, 1000, 50, 2050);
                ASSERT_NEAR(p.x, ex, 1.0) << x << "," << y;
                ASSERT_NEAR(p.y, ey, 1.0) << x << "," << y;
                FloatPoint f = map.mapPointF({static_cast<float>(x), static_cast<float>(y)});
                ASSERT_NEAR(f.x, ex, 1.0);
                ASSERT_NEAR(f.y, ey, 1.0);
            }
        }
        SRECT mapped = map.mapRectBounds(bounds);
        EXPECT_EQ(mapped, (SRECT{100, 6100, 50, 2050}));
        // Stroke widths go through inner and outer only.
        EXPECT_NEAR(map.mapLength(20), 20, 1);
    }
}

TEST(Scale9Mapping, NarrowObjectsShrinkBothMarginsAndBadGridsFail) {
    const SRECT bounds{0, 2000, 0, 1000};
    const SRECT grid{200, 1800, 100, 900};
    SMATRIX identity;
    identity.setIdentity(PlayerRules::BeforeSwf8);
    Scale9Mapping map;
    map.init(PlayerRules::BeforeSwf8, identity);
    // A tenth of the width: 200 twips across, less than the two margins.
    SMATRIX narrow{6554, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    ASSERT_TRUE(map.build(narrow, bounds, grid, PlayerRules::BeforeSwf8, nullptr));
    EXPECT_EQ(map.mapPoint({200, 500}).x, 100);
    EXPECT_EQ(map.mapPoint({1800, 500}).x, 100);
    EXPECT_EQ(map.mapPoint({2000, 500}).x, 200);

    SMATRIX rotated{0xfff6, 0x400, -0x400, 0xfff6, 0, 0, kMatrixFixed};  // about one degree
    EXPECT_FALSE(map.build(rotated, bounds, grid, PlayerRules::BeforeSwf8, nullptr));
    SMATRIX unit{0x10000, 0, 0, 0x10000, 0, 0, kMatrixFixed};
    EXPECT_FALSE(map.build(unit, bounds, {0, 1800, 100, 900}, PlayerRules::BeforeSwf8, nullptr));  // left margin 0
    EXPECT_FALSE(map.build(unit, bounds, {1800, 200, 100, 900}, PlayerRules::BeforeSwf8, nullptr));
    EXPECT_FALSE(map.build(unit, SRECT::empty(), grid, PlayerRules::BeforeSwf8, nullptr));

    // Points on the grid lines belong to the outer cells.
    EXPECT_EQ(Scale9Mapping::cellOf(grid, {200, 100}), 0);
    EXPECT_EQ(Scale9Mapping::cellOf(grid, {1800, 900}), 8);
    EXPECT_EQ(Scale9Mapping::cellOf(grid, {201, 899}), 4);
    EXPECT_EQ(Scale9Mapping::cellOf(grid, {1000, 900}), 7);
}

}  // namespace
}  // namespace tuvo
