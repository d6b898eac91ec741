// Quadratic curve records: construction, bounds against dense sampling of
// the real curve, subdivision, and the crossing count against the roots of
// the curve's equation.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "player/base/geom/SCURVE.h"

namespace tuvo {
namespace {

struct RealPoint {
    double x, y;
};

RealPoint curveAt(const SCURVE& c, double t) {
    double u = 1 - t;
    return {u * u * c.x1 + 2 * u * t * c.cx + t * t * c.x2, u * u * c.y1 + 2 * u * t * c.cy + t * t * c.y2};
}

SCURVE randomCurve(std::mt19937& random, int32_t range) {
    std::uniform_int_distribution<int32_t> coordinate(-range, range);
    SCURVE c;
    c.set({coordinate(random), coordinate(random)}, {coordinate(random), coordinate(random)},
          {coordinate(random), coordinate(random)});
    return c;
}

TEST(SCurve, LineRecords) {
    SCURVE line;
    makeLineCurve(line, {0, 0}, {3, -3});
    EXPECT_EQ(line.control(), (SPOINT{1, -2}));  // arithmetic shifts
    EXPECT_EQ(line.straight, 1);
    makeLineCurveF(line, {0.5f, 1.5f}, {3.0f, 4.0f});
    EXPECT_EQ(line.start(), (SPOINT{0, 2}));
    EXPECT_EQ(line.control(), (SPOINT{2, 3}));  // 1.75 -> 2, 2.75 -> 3
    EXPECT_EQ(line.end(), (SPOINT{3, 4}));
    SCURVE curve;
    curve.fromFloats({2.5f, 3.5f}, {0, 0}, {-2.5f, 1});
    EXPECT_EQ(curve.start(), (SPOINT{2, 4}));
    EXPECT_EQ(curve.end(), (SPOINT{-2, 1}));
    EXPECT_EQ(curve.straight, 0);
}

TEST(SCurve, FlatnessAndSplits) {
    SCURVE line;
    makeLineCurve(line, {0, 0}, {10, 0});
    line.cy = 50;  // a straight record is flat whatever its control point
    EXPECT_EQ(line.flatness(), 0);
    SCURVE first, second;
    line.splitHalf(first, second);
    EXPECT_EQ(first.straight, 1);
    EXPECT_EQ(second.straight, 1);
    SCURVE curve;
    curve.set({0, 0}, {10, 20}, {20, 0});
    EXPECT_EQ(curve.flatness(), 20);
    curve.splitHalf(first, second);
    EXPECT_EQ(first.end(), (SPOINT{10, 10}));
    EXPECT_EQ(first.control(), (SPOINT{5, 10}));
    EXPECT_EQ(second.control(), (SPOINT{15, 10}));
    // Splitting at a parameter lands on the real curve.
    std::mt19937 random(1);
    for (int i = 0; i < 2000; ++i) {
        SCURVE c = randomCurve(random, 100000);
        int32_t t = static_cast<int32_t>(random() % 65537);
        c.splitAt(t, first, second);
        RealPoint p = curveAt(c, t / 65536.0);
        ASSERT_NEAR(first.x2, p.x, 2.0);
        ASSERT_NEAR(first.y2, p.y, 2.0);
        ASSERT_EQ(first.end(), second.start());
        ASSERT_EQ(first.start(), c.start());
        ASSERT_EQ(second.end(), c.end());
    }
    SCURVE reversed;
    curve.reversedInto(reversed);
    EXPECT_EQ(reversed.start(), curve.end());
    EXPECT_EQ(reversed.control(), curve.control());
    reversed.reverse();
    EXPECT_EQ(reversed.start(), curve.start());
}

TEST(SCurve, TightBoundsHoldTheCurve) {
    std::mt19937 random(2);
    for (int i = 0; i < 3000; ++i) {
        SCURVE c = randomCurve(random, 1 << 20);
        SRECT tight = c.tightBounds();
        SRECT hull = c.hullBounds();
        double lx = 1e18, hx = -1e18, ly = 1e18, hy = -1e18;
        for (int k = 0; k <= 4096; ++k) {
            RealPoint p = curveAt(c, k / 4096.0);
            lx = std::min(lx, p.x), hx = std::max(hx, p.x), ly = std::min(ly, p.y), hy = std::max(hy, p.y);
        }
        // The extremum's parameter and its square are rounded to 16.16, so
        // the extreme value is off by up to |A| / 2^16 (A the second
        // difference of the axis) plus a few units.
        double ax = std::fabs(double(c.x1) - 2.0 * c.cx + c.x2), ay = std::fabs(double(c.y1) - 2.0 * c.cy + c.y2);
        double slack = std::max(ax, ay) / 65536.0 + 4.0;
        ASSERT_NEAR(tight.xmin, lx, slack) << i;
        ASSERT_NEAR(tight.xmax, hx, slack) << i;
        ASSERT_NEAR(tight.ymin, ly, slack) << i;
        ASSERT_NEAR(tight.ymax, hy, slack) << i;
        ASSERT_LE(hull.xmin, tight.xmin);
        ASSERT_GE(hull.xmax, tight.xmax);
    }
}

// Crossings of the half-line from p toward +x, from the roots of y(t) = p.y
// on [0, 1), counted where x(t) > p.x.
int realCrossings(const SCURVE& c, RealPoint p) {
    double A = c.y1 - 2.0 * c.cy + c.y2, B = 2.0 * (c.cy - c.y1), C = c.y1 - p.y;
    double roots[2];
    int n = 0;
    if (std::fabs(A) < 1e-12) {
        if (B != 0)
            roots[n++] = -C / B;
    } else {
        double disc = B * B - 4 * A * C;
        if (disc >= 0) {
            roots[n++] = (-B - std::sqrt(disc)) / (2 * A);
            roots[n++] = (-B + std::sqrt(disc)) / (2 * A);
        }
    }
    int count = 0;
    for (int k = 0; k < n; ++k)
        if (roots[k] >= 0 && roots[k] < 1 && curveAt(c, roots[k]).x > p.x)
            ++count;
    return count;
}

TEST(SCurve, CrossingsMatchTheRootsOfTheCurve) {
    std::mt19937 random(3);
    std::uniform_int_distribution<int32_t> coordinate(-5000, 5000);
    int tested = 0;
    for (int i = 0; i < 20000; ++i) {
        SCURVE c = randomCurve(random, 4000);
        SPOINT p{coordinate(random), coordinate(random)};
        // Keep away from the ends, the turning point and the curve itself,
        // where a subdivision of a few units decides.
        double ty = (c.y1 - c.cy) / double(c.y1 - 2 * c.cy + c.y2);
        double turn = (ty > 0 && ty < 1) ? curveAt(c, ty).y : 1e18;
        if (std::fabs(p.y - c.y1) < 8 || std::fabs(p.y - c.y2) < 8 || std::fabs(p.y - turn) < 8)
            continue;
        bool near = false;
        for (int k = 0; k <= 512 && !near; ++k) {
            RealPoint q = curveAt(c, k / 512.0);
            near = std::hypot(q.x - p.x, q.y - p.y) < 24;
        }
        if (near)
            continue;
        ++tested;
        // A part of the curve that lies wholly right of p is decided by its
        // chord, so two real crossings there count as none: the count is
        // right in its parity, which is what a fill rule reads.
        int expected = realCrossings(c, {double(p.x), double(p.y)});
        ASSERT_EQ(c.crossings(p, 0) & 1, expected & 1)
            << i << ": " << c.x1 << "," << c.y1 << " " << c.cx << "," << c.cy << " " << c.x2 << "," << c.y2 << " p "
            << p.x << "," << p.y;
    }
    EXPECT_GT(tested, 10000);
    // The edge's larger y is excluded, its smaller y included.
    SCURVE edge;
    makeLineCurve(edge, {10, 0}, {10, 100});
    EXPECT_EQ(edge.crossings({0, 100}, 0), 0);
    EXPECT_EQ(edge.crossings({0, 0}, 0), 1);
    EXPECT_EQ(edge.crossings({20, 50}, 0), 0);
}

TEST(SCurve, StrokeSplitAndOffset) {
    SCURVE shallow, sharp;
    shallow.set({0, 0}, {50, 5}, {100, 0});
    sharp.set({0, 0}, {50, 200}, {100, 0});
    EXPECT_FALSE(shallow.needsStrokeSplit());
    EXPECT_TRUE(sharp.needsStrokeSplit());
    SCURVE line;
    makeLineCurve(line, {0, 0}, {100, 0});
    line.cy = 400;
    EXPECT_FALSE(line.needsStrokeSplit());
    // A degenerate chord scales the arm by exactly 1.
    SCURVE loop;
    loop.set({0, 0}, {30, 40}, {0, 0});
    SCURVE offset = loop.offsetCurve({5, 5}, {9, 9});
    EXPECT_EQ(offset.control(), (SPOINT{39, 49}));  // equal arms: the end arm
    EXPECT_EQ(offset.straight, 0);
    // The chord doubles: the arm doubles, from the end whose arm is shorter.
    SCURVE c;
    c.set({0, 0}, {10, 10}, {100, 0});
    SCURVE o = c.offsetCurve({0, 0}, {200, 0});
    EXPECT_EQ(o.control(), (SPOINT{20, 20}));
}

}  // namespace
}  // namespace tuvo
