// The two-mode matrix: exact cases of its rounding rules, and random
// matrices against the real-number mapping they stand for.
#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "player/base/geom/SMATRIX.h"
#include "player/base/geom/tests/MatrixTestSupport.h"

namespace tuvo {
namespace {

TEST(SMatrix, FloatRecordOfBothModes) {
    // The record's order is a, b, c, d, tx, ty, and the integer translations become floats in both
    // modes.
    float out[6];
    // Fixed: 16.16 coefficients, -1.25 is 0xFFFEC000.
    SMATRIX::toFloatRecord(out, fixedMatrix(1.5, -1.25, 0.0625, 2, -40, 60));
    const float fixedWant[6] = {1.5f, -1.25f, 0.0625f, 2.0f, -40.0f, 60.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], fixedWant[i]) << i;
    // Float: the stored floats as they are, not read as 16.16.
    SMATRIX::toFloatRecord(out, floatMatrix(0.3f, 1e-3f, -7.0f, 123456.5f, 2147483647, -5));
    // A float has 24 significant bits, so the translation 2147483647 is expected as its nearest
    // neighbour, 2^31.
    const float floatWant[6] = {0.3f, 1e-3f, -7.0f, 123456.5f, 2147483648.0f, -5.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(out[i], floatWant[i]) << i;
}

TEST(SMatrix, PointRoundingOfBothModes) {
    struct Case {
        SMATRIX m;
        SPOINT in, out;
    };
    // In the float case with translation (10, 20), -2.5 rounds to -2 and 1.5 to 2, giving (8, 22).
    // In the last case two halves each round up to 1 and sum to 2, where rounding the sum once
    // would give 1.
    const Case cases[] = {
        // Fixed products round half up: 1.5 -> 2, -1.5 -> -1.
        {fixedMatrix(0.5, 0, 0, 1, 0, 0), {3, 0}, {2, 0}},
        {fixedMatrix(0.5, 0, 0, 1, 0, 0), {-3, 0}, {-1, 0}},
        {fixedMatrix(0.5, 0, 0, 1, 0, 0), {5, 0}, {3, 0}},
        // Float products round to even: 2.5 -> 2, 3.5 -> 4.
        {floatMatrix(0.5f, 0, 0, 1, 0, 0), {5, 0}, {2, 0}},
        {floatMatrix(0.5f, 0, 0, 1, 0, 0), {7, 0}, {4, 0}},
        {floatMatrix(0.5f, 0, 0, 0.5f, 10, 20), {-5, 3}, {8, 22}},
        // A -0.0 in b takes the general path; the result is the same.
        {floatMatrix(0.5f, -0.0f, 0, 1, 0, 0), {5, 4}, {2, 4}},
        // Each product rounds on its own before the sum.
        {fixedMatrix(0.5, 0, 0.5, 1, 0, 0), {1, 1}, {2, 1}},
    };
    for (const Case& c : cases) {
        SPOINT out = c.m.transformPoint(c.in);
        EXPECT_EQ(out, c.out) << c.in.x << "," << c.in.y << " mode " << c.m.mode;
    }
    SMATRIX m = fixedMatrix(2, 0, 0, 2, 7, 9);
    // The expected x is 2 * 1 + 100, without the matrix's own tx of 7, while y is 2 * 1 + 9 and so
    // still includes its ty.
    EXPECT_EQ(m.transformPointAt(100, 0, {1, 1}), (SPOINT{102, 11}));
}

TEST(SMatrix, RandomTransformsFollowTheRealMapping) {
    std::mt19937 random(3);
    std::uniform_real_distribution<double> coefficient(-8.0, 8.0);
    std::uniform_int_distribution<int32_t> coordinate(-100000, 100000);
    for (int i = 0; i < 20000; ++i) {
        double a = coefficient(random), b = coefficient(random), c = coefficient(random), d = coefficient(random);
        int32_t tx = coordinate(random), ty = coordinate(random);
        SPOINT p{coordinate(random), coordinate(random)};
        // The same coefficients are stored in both modes, so one point checks the fixed and the
        // float path against nearly the same mapping.
        SMATRIX fixed = fixedMatrix(a, b, c, d, tx, ty);
        SMATRIX floating = floatMatrix(static_cast<float>(a), static_cast<float>(b), static_cast<float>(c),
                                       static_cast<float>(d), tx, ty);
        for (const SMATRIX& m : {fixed, floating}) {
            double ex, ey;
            // realOf reads the coefficients back as stored, so the error of storing them in 16.16
            // or in single precision does not count against the transform.
            mapReal(realOf(m), p.x, p.y, ex, ey);
            SPOINT out = m.transformPoint(p);
            // Fixed: two products rounded on their own. Float: single
            // precision of values up to 2^20 (a sixteenth of a unit), then
            // the rounding to an integer.
            ASSERT_NEAR(out.x, ex, 1.0) << i;
            ASSERT_NEAR(out.y, ey, 1.0) << i;
            // A vector takes the linear part only, hence the translation is taken off the expected
            // point.
            SPOINT v = m.transformVector(p);
            ASSERT_NEAR(v.x, ex - m.tx, 1.0) << i;
            ASSERT_NEAR(v.y, ey - m.ty, 1.0) << i;
        }
        FloatPoint f = floating.transformPointF({static_cast<float>(p.x), static_cast<float>(p.y)});
        double ex, ey;
        mapReal(realOf(floating), p.x, p.y, ex, ey);
        // This result is not rounded to an integer. The relative part of the tolerance allows for
        // single precision, which grows coarser with the value, and the constant covers results
        // near zero.
        ASSERT_NEAR(f.x, ex, std::fabs(ex) * 1e-6 + 0.2);
        ASSERT_NEAR(f.y, ey, std::fabs(ey) * 1e-6 + 0.2);
    }
}

TEST(SMatrix, ConcatAppliesTheFirstOperandFirst) {
    std::mt19937 random(5);
    std::uniform_real_distribution<double> coefficient(-4.0, 4.0);
    std::uniform_int_distribution<int32_t> coordinate(-20000, 20000);
    for (int i = 0; i < 5000; ++i) {
        SMATRIX m1 = fixedMatrix(coefficient(random), coefficient(random), coefficient(random), coefficient(random),
                                 coordinate(random), coordinate(random));
        SMATRIX m2 = fixedMatrix(coefficient(random), coefficient(random), coefficient(random), coefficient(random),
                                 coordinate(random), coordinate(random));
        // The index cycles through three pairings: both fixed, only the first float, and only the
        // second float.
        if (i % 3 == 1)
            m1.toFloat();
        if (i % 3 == 2)
            m2.toFloat();
        // The real values are captured before concat, because a mixed pair is converted in place
        // by the call.
        RealMatrix r1 = realOf(m1), r2 = realOf(m2);
        SMATRIX out;
        SMATRIX::concat(m1, m2, out);
        // One float operand is enough to make the product float; only two fixed operands give a
        // fixed result.
        EXPECT_EQ(out.isFloat(), i % 3 != 0);
        // A point mapped through the product equals the point mapped twice.
        double x = coordinate(random), y = coordinate(random);
        double x1, y1, x2, y2;
        mapReal(r1, x, y, x1, y1);
        mapReal(r2, x1, y1, x2, y2);
        double ox, oy;
        mapReal(realOf(out), x, y, ox, oy);
        // Two units cover the rounding of translations. The rest grows with the point, because a
        // coefficient error of a few 1/65536 is multiplied by the coordinates.
        double tolerance = 2.0 + (std::fabs(x) + std::fabs(y)) * 16.0 / 65536.0;
        ASSERT_NEAR(ox, x2, tolerance) << i;
        ASSERT_NEAR(oy, y2, tolerance) << i;
    }
}

TEST(SMatrix, ConcatOfMixedModesConvertsTheOperandsInPlace) {
    SMATRIX fixed = fixedMatrix(2, 0, 0, 2, 10, 0);
    SMATRIX floating = floatMatrix(0.5f, 0, 0, 0.5f, 0, 0);
    SMATRIX out;
    SMATRIX::concat(fixed, floating, out);
    EXPECT_TRUE(fixed.isFloat());
    EXPECT_TRUE(floating.isFloat());
    EXPECT_EQ(fixed.af(), 2.0f);
    // The scales multiply to 2 * 0.5 = 1, and the first translation passes through the second
    // matrix: 10 * 0.5 = 5.
    EXPECT_EQ(out.af(), 1.0f);
    EXPECT_EQ(out.tx, 5);
    // concatFloat leaves its operands alone and rounds its translations as
    // asked: 2.5 goes to 2 by even rounding and to 3 half up.
    SMATRIX f1 = fixedMatrix(1, 0, 0, 1, 5, 5);
    SMATRIX f2 = fixedMatrix(0.5, 0, 0, 0.5, 0, 0);
    SMATRIX::concatFloat(f1, f2, out, SMATRIX::TranslationRounding::ToEven);
    EXPECT_FALSE(f1.isFloat());
    EXPECT_EQ(out.tx, 2);
    SMATRIX::concatFloat(f1, f2, out, SMATRIX::TranslationRounding::HalfUp);
    EXPECT_EQ(out.tx, 3);
}

TEST(SMatrix, InverseUndoesTheMatrix) {
    std::mt19937 random(9);
    std::uniform_real_distribution<double> coefficient(-4.0, 4.0);
    std::uniform_int_distribution<int32_t> coordinate(-20000, 20000);
    int inverted = 0;
    for (int i = 0; i < 20000; ++i) {
        double a = coefficient(random), b = coefficient(random), c = coefficient(random), d = coefficient(random);
        // Small matrices exercise the normalised determinant.
        double scale = (i % 4 == 0) ? 1.0 / 512 : 1.0;
        // Only the linear part is scaled down; the translation keeps its full range, so the
        // inverse must multiply it by large coefficients.
        SMATRIX m = fixedMatrix(a * scale, b * scale, c * scale, d * scale, coordinate(random), coordinate(random));
        if (i % 2)
            m.toFloat();
        RealMatrix r = realOf(m);
        double det = r.a * r.d - r.b * r.c;
        // Skip near-singular matrices and those whose inverse does not fit
        // 16.16.
        double largest = std::max({std::fabs(r.a), std::fabs(r.b), std::fabs(r.c), std::fabs(r.d)});
        // The determinant shrinks with the square of the scale, so its threshold does too. The
        // second ratio is the largest coefficient of the inverse: for a plain scale of 1/512 it is
        // 512, well within the limit.
        if (std::fabs(det) < 0.05 * scale * scale || largest / std::fabs(det) > 16000.0)
            continue;
        SMATRIX inverse;
        ASSERT_TRUE(m.invert(inverse, PlayerRules::BeforeSwf8));
        // The rules passed are always BeforeSwf8 here, yet a float matrix must give a float
        // inverse: on success the mode follows the matrix, not the rules.
        EXPECT_EQ(inverse.isFloat(), m.isFloat());
        ++inverted;
        RealMatrix ri = realOf(inverse);
        // The coefficients against the real inverse, relative to their size.
        double expected[4] = {r.d / det, -r.b / det, -r.c / det, r.a / det};
        double got[4] = {ri.a, ri.b, ri.c, ri.d};
        for (int k = 0; k < 4; ++k)
            ASSERT_NEAR(got[k], expected[k], std::fabs(expected[k]) * 2e-3 + 4.0 / 65536.0) << i << " " << k;
        // And the translation takes the image of the origin back.
        double ox, oy;
        // The point (tx, ty) is where the matrix sends the origin, so the inverse must bring it
        // back to about (0, 0).
        mapReal(ri, r.tx, r.ty, ox, oy);
        ASSERT_NEAR(ox, 0.0, 2.0 + std::fabs(r.tx) * 1e-3) << i;
        ASSERT_NEAR(oy, 0.0, 2.0 + std::fabs(r.ty) * 1e-3) << i;
    }
    // The filter above skips matrices, so this count keeps the test from passing with hardly any
    // of them inverted.
    EXPECT_GT(inverted, 15000);
}

TEST(SMatrix, InverseEdgeCases) {
    SMATRIX m = fixedMatrix(1, 0, 0, 1, 100, 0);
    SMATRIX inverse;
    ASSERT_TRUE(m.invert(inverse, PlayerRules::BeforeSwf8));
    // An identity linear part makes the inverse translation the plain negation of 100.
    EXPECT_EQ(inverse.tx, -100);
    EXPECT_EQ(inverse.a, 0x10000);
    // An all-zero matrix is singular and yields the identity in the
    // player's mode.
    SMATRIX zero{};
    EXPECT_FALSE(zero.invert(inverse, PlayerRules::Swf8));
    EXPECT_TRUE(inverse.isFloat());
    EXPECT_TRUE(inverse.isIdentity());
    EXPECT_FALSE(zero.invert(inverse, PlayerRules::BeforeSwf8));
    EXPECT_FALSE(inverse.isFloat());
    EXPECT_TRUE(inverse.isIdentity());
    // Float diagonals of zero or denormal size count as singular.
    SMATRIX denormal = floatMatrix(1e-40f, 0, 0, 1, 0, 0);
    EXPECT_FALSE(denormal.invert(inverse, PlayerRules::BeforeSwf8));
    // The rows are proportional, so the determinant 1 * 4 - 2 * 2 is exactly 0. The fixed copy
    // below must be refused as well.
    SMATRIX rankOne = floatMatrix(1, 2, 2, 4, 0, 0);
    EXPECT_FALSE(rankOne.invert(inverse, PlayerRules::BeforeSwf8));
    SMATRIX fixedRankOne = fixedMatrix(1, 2, 2, 4, 0, 0);
    EXPECT_FALSE(fixedRankOne.invert(inverse, PlayerRules::BeforeSwf8));
}

TEST(SMatrix, TransformRect) {
    SMATRIX flip = fixedMatrix(-1, 0, 0, 2, 10, 0);
    // The rectangle's fields run xmin, xmax, ymin, ymax. The negative scale sends x from 0..20 to
    // 10..-10, which must come out ordered as -10..10; y goes from 5..15 to 10..30.
    SRECT r = flip.transformRect({0, 20, 5, 15});
    EXPECT_EQ(r, (SRECT{-10, 10, 10, 30}));
    EXPECT_TRUE(flip.transformRect(SRECT::empty()).isEmpty());
    // An empty rectangle comes back unchanged, without the scale or the translation of 10 applied
    // to it.
    EXPECT_EQ(flip.transformRect(SRECT::empty()), SRECT::empty());
    // A rotated rectangle: the bounds of its four transformed corners.
    std::mt19937 random(13);
    std::uniform_real_distribution<double> coefficient(-3.0, 3.0);
    for (int i = 0; i < 2000; ++i) {
        SMATRIX m = fixedMatrix(coefficient(random), coefficient(random), coefficient(random), coefficient(random),
                                static_cast<int32_t>(random() % 1000), static_cast<int32_t>(random() % 1000));
        if (i % 2)
            m.toFloat();
        int32_t x0 = static_cast<int32_t>(random() % 2000) - 1000, y0 = static_cast<int32_t>(random() % 2000) - 1000;
        // The sizes run from 0 to 499, so the input may have no width or height but is never
        // inverted.
        SRECT in{x0, x0 + static_cast<int32_t>(random() % 500), y0, y0 + static_cast<int32_t>(random() % 500)};
        SRECT out = m.transformRect(in);
        RealMatrix rm = realOf(m);
        double xs[2] = {static_cast<double>(in.xmin), static_cast<double>(in.xmax)};
        double ys[2] = {static_cast<double>(in.ymin), static_cast<double>(in.ymax)};
        // The bounds start inverted, so the first corner sets all four of them.
        double lx = 1e18, hx = -1e18, ly = 1e18, hy = -1e18;
        for (double x : xs)
            for (double y : ys) {
                double ox, oy;
                mapReal(rm, x, y, ox, oy);
                lx = std::min(lx, ox), hx = std::max(hx, ox), ly = std::min(ly, oy), hy = std::max(hy, oy);
            }
        ASSERT_LE(out.xmin, out.xmax);
        ASSERT_NEAR(out.xmin, lx, 1.0);
        ASSERT_NEAR(out.xmax, hx, 1.0);
        ASSERT_NEAR(out.ymin, ly, 1.0);
        ASSERT_NEAR(out.ymax, hy, 1.0);
    }
    SPOINT p1, p2, p3;
    // The three corners are (xmin, ymin), (xmax, ymin) and (xmin, ymax). The fourth is not
    // returned, but follows from them as p2 + p3 - p1, because an affine map keeps the sides
    // parallel.
    fixedMatrix(1, 0, 0, 1, 5, 6).transformRectCorners({0, 10, 0, 20}, p1, p2, p3);
    EXPECT_EQ(p1, (SPOINT{5, 6}));
    EXPECT_EQ(p2, (SPOINT{15, 6}));
    EXPECT_EQ(p3, (SPOINT{5, 26}));
}

TEST(SMatrix, TransformLengthScalesLineWidths) {
    EXPECT_EQ(fixedMatrix(1, 0, 0, 1, 0, 0).transformWidth(20), 20);
    EXPECT_EQ(fixedMatrix(2, 0, 0, 2, 0, 0).transformWidth(20), 40);
    // The exact width is 0.02, but a line with some width must not vanish, so 1 is expected. A
    // width of 0 stays 0, as the next check shows.
    EXPECT_EQ(fixedMatrix(0.001, 0, 0, 0.001, 0, 0).transformWidth(20), 1);
    EXPECT_EQ(fixedMatrix(0.001, 0, 0, 0.001, 0, 0).transformWidth(0), 0);
    // Unequal scales are averaged as a root mean square: sqrt((3^2 + 1^2) / 2) is about 2.236, so
    // a width of 100 becomes about 224.
    EXPECT_NEAR(floatMatrix(3, 0, 0, 1, 0, 0).transformWidth(100), 100 * std::sqrt(10.0 / 2.0), 1.0);
}

TEST(SMatrix, ConstructorsAndAccessors) {
    SMATRIX m;
    m.setIdentity(PlayerRules::Swf8);
    EXPECT_TRUE(m.isFloat());
    EXPECT_TRUE(m.isIdentity());
    m.setTranslation(3, 4, PlayerRules::BeforeSwf8);
    EXPECT_FALSE(m.isFloat());
    EXPECT_EQ(m.transformPoint({1, 1}), (SPOINT{4, 5}));
    // The angle is in 16.16 degrees. The sine goes to b and its negation to c, so (1, 0) turns to
    // (0, 1).
    m.setRotationFixed(90 << 16);
    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(m.b, 0x10000);
    EXPECT_EQ(m.c, -0x10000);
    EXPECT_FALSE(m.hasRotation());  // a pure 90-degree rotation
    m.setRotationDegrees(30.0f);
    // A tolerance of 1e-7 is far finer than one 16.16 unit, about 1.5e-5, so this passes only if
    // the coefficients are stored as floats.
    EXPECT_NEAR(m.getA(), std::cos(30.0 * 3.141592654 / 180.0), 1e-7);
    EXPECT_NEAR(m.getB(), 0.5, 1e-7);
    EXPECT_TRUE(m.hasRotation());
    // The mode is switched by hand first, because the checks that follow read the coefficients as
    // 16.16 integers.
    m.mode = kMatrixFixed;
    m.setFromDoubles(1, 2, 1.99999, -0.5, 1e12, std::nan(""));
    // 1.99999 * 65536 is about 131071.34, which becomes 131071. Further on, 1e12 saturates and NaN
    // becomes 0.
    EXPECT_EQ(m.a, 131071);
    EXPECT_EQ(m.b, -32768);
    EXPECT_EQ(m.c, INT32_MAX);
    EXPECT_EQ(m.d, 0);
    m.setA(0.5);
    EXPECT_EQ(m.getA(), 0.5);
    // Script-supplied infinities and NaN store saturated fixed values.
    m.setB(std::numeric_limits<double>::infinity());
    EXPECT_EQ(m.b, INT32_MAX);
    m.setC(-std::numeric_limits<double>::infinity());
    EXPECT_EQ(m.c, INT32_MIN);
    m.setD(std::nan(""));
    EXPECT_EQ(m.d, 0);
    m.toFloat();
    EXPECT_EQ(m.af(), 0.5f);
    // Float mode can hold NaN, infinity and 1e30, so their replacement is seen only after toFixed:
    // 0 for NaN and INT32_MAX for the other two.
    m.setFloats(std::nanf(""), std::numeric_limits<float>::infinity(), 1e30f, 0.25f);
    m.toFixed();
    EXPECT_EQ(m.a, 0);
    EXPECT_EQ(m.b, INT32_MAX);
    EXPECT_EQ(m.c, INT32_MAX);
    EXPECT_EQ(m.d, 0x4000);
    // The matrix is in fixed mode at this point. Reading back exactly 3.0 shows that setFloatScale
    // also switches the mode, since the float's bits read as 16.16 would give another number.
    m.setFloatScale(2.0f, 3.0f);
    EXPECT_EQ(m.getD(), 3.0);
}

TEST(SMatrix, Predicates) {
    struct Case {
        SMATRIX m;
        bool positiveAxisScale, nearUnit, rotation;
    };
    // The tolerance is 16 units of 16.16, about 0.000244: a skew of 16 units passes and 17 fails,
    // just as 0.0002 passes and 0.0003 fails in float. hasRotation has no such tolerance, so a
    // tiny skew already counts. Translations play no part in these answers.
    const Case cases[] = {
        {fixedMatrix(2, 0, 0, 3, 5, 5), true, false, false},
        {fixedMatrix(1, 16.0 / 65536, 0, 1, 9, 9), true, true, true},
        {fixedMatrix(1, 17.0 / 65536, 0, 1, 0, 0), false, false, true},
        {fixedMatrix(-1, 0, 0, 1, 0, 0), false, false, false},
        {floatMatrix(1.0002f, 0.0002f, 0, 1, 0, 0), true, true, true},
        {floatMatrix(1, 0.0003f, 0, 1, 0, 0), false, false, true},
        {floatMatrix(0, 1, -1, 0, 0, 0), false, false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.m.isPositiveAxisScale(), c.positiveAxisScale);
        EXPECT_EQ(c.m.isNearUnitLinear(), c.nearUnit);
        EXPECT_EQ(c.m.hasRotation(), c.rotation);
    }
}

TEST(SMatrix, Comparisons) {
    SMATRIX fixed = fixedMatrix(1, 0, 0, 1, 10, 10);
    // In 16.16 the coefficient 1.0001 is about 6.5 units above 1, and ty differs by 1, so both fit
    // a tolerance of 16 once the modes agree.
    SMATRIX floating = floatMatrix(1.0001f, 0, 0, 1, 10, 11);
    // The raw comparison fails for a pair that equalsWithin accepts below, so it must not be used
    // as a substitute when the modes may differ.
    EXPECT_FALSE(SMATRIX::equalsWithinRaw(fixed, floating, 16));
    // A fixed first operand converts the other to fixed in place.
    SMATRIX copy = floating;
    EXPECT_TRUE(SMATRIX::equalsWithin(fixed, copy, 16));
    EXPECT_FALSE(copy.isFloat());
    // A float first operand scales the tolerance by 2^-16, translations too.
    SMATRIX f2 = floatMatrix(1.0f, 0, 0, 1, 10, 10);
    SMATRIX other = fixed;
    // Scaled down, a tolerance of 7 is about 0.000107 and would admit the coefficient 1.0001. The
    // ty difference of a whole unit is what makes this false.
    EXPECT_FALSE(SMATRIX::equalsWithin(f2, copy = floating, 7));
    EXPECT_TRUE(SMATRIX::equalsWithin(f2, other, 0));
    EXPECT_TRUE(other.isFloat());
    SMATRIX l1 = fixedMatrix(1, 0, 0, 1, 0, 0), l2 = floatMatrix(1.5f, 0, 0, 1, 100, 100);
    // Under Swf8 the tolerance of 1 is a whole 1.0, so a gap of 0.5 passes, and the translations 0
    // and 100 are not compared.
    EXPECT_TRUE(SMATRIX::linearEqualsWithin(l1, l2, 1, PlayerRules::Swf8));
    EXPECT_TRUE(l1.isFloat());
    // The pair is built afresh because the call above turned l1 into a float matrix.
    l1 = fixedMatrix(1, 0, 0, 1, 0, 0);
    l2 = floatMatrix(1.5f, 0, 0, 1, 100, 100);
    // Under the older rules the same tolerance is one 16.16 unit, far below the gap of 0.5, and
    // the float operand is the one converted.
    EXPECT_FALSE(SMATRIX::linearEqualsWithin(l1, l2, 1, PlayerRules::BeforeSwf8));
    EXPECT_FALSE(l2.isFloat());
}

TEST(SMatrix, RectToRect) {
    struct Case {
        SRECT from, to;
    };
    const Case cases[] = {
        {{0, 100, 0, 50}, {10, 210, 20, 70}},
        {{-40, 60, 30, 130}, {0, 20, 0, 20}},
        {{5, 5, 0, 1}, {0, 30, 0, 40}},  // width 0 and height 1 count as 1
    };
    for (const Case& c : cases) {
        for (PlayerRules rules : {PlayerRules::BeforeSwf8, PlayerRules::Swf8}) {
            SMATRIX m;
            m.setRectToRect(c.from, c.to, rules);
            EXPECT_EQ(m.isFloat(), rules == PlayerRules::Swf8);
            // The expected divisor repeats the rule for narrow sources. The third case has width 0
            // and target width 30, so its scale is 30 instead of a division by zero.
            double sw = c.from.xmax - c.from.xmin < 2 ? 1.0 : c.from.xmax - c.from.xmin;
            EXPECT_NEAR(m.getA(), (c.to.xmax - c.to.xmin) / sw, 1e-4);
            // x anchored at xmin, y at ymax.
            SPOINT p = m.transformPoint({c.from.xmin, c.from.ymax});
            EXPECT_NEAR(p.x, c.to.xmin, 1);
            EXPECT_NEAR(p.y, c.to.ymax, 1);
        }
    }
}

TEST(SMatrix, TriangleToTriangleMapsTheVertices) {
    std::mt19937 random(17);
    std::uniform_int_distribution<int32_t> coordinate(-3000, 3000);
    for (int i = 0; i < 1000; ++i) {
        SPOINT p[3], q[3];
        for (int k = 0; k < 3; ++k) {
            p[k] = {coordinate(random), coordinate(random)};
            q[k] = {coordinate(random), coordinate(random)};
        }
        // This is twice the signed area of the source triangle. Nearly flat triangles are skipped,
        // since solving for the matrix divides by this value and would magnify rounding errors.
        double area = (double(p[1].x) - p[0].x) * (double(p[2].y) - p[0].y) -
                      (double(p[2].x) - p[0].x) * (double(p[1].y) - p[0].y);
        if (std::fabs(area) < 1e5)
            continue;
        SMATRIX m;
        m.setTriangleToTriangle(p, q);
        ASSERT_TRUE(m.isFloat());
        for (int k = 0; k < 3; ++k) {
            // Vertex k must land on vertex k of the target, so the order of the points matters as
            // well as their positions.
            FloatPoint f = m.transformPointF({static_cast<float>(p[k].x), static_cast<float>(p[k].y)});
            ASSERT_NEAR(f.x, q[k].x, 2.0) << i;
            ASSERT_NEAR(f.y, q[k].y, 2.0) << i;
        }
    }
}

TEST(SMatrix, DecomposeFindsScaleAngleAndSkew) {
    SMATRIX rotation;
    rotation.setRotationFixed(30 << 16);
    SMATRIX scale, m;
    scale.setFixedScale(3 << 16, 3 << 16);
    // The scale is applied first and the rotation second. As the scale is uniform, the product has
    // perpendicular axes and no skew is expected.
    SMATRIX::concat(scale, rotation, m);
    int32_t scales[2], angle;
    // The starting value 9 is neither answer, so the check for 0 also proves that decompose writes
    // the flag.
    uint8_t skew = 9;
    // Both versions must agree on this matrix, within a few units.
    for (int version : {8, 9}) {
        m.decompose(scales, &angle, &skew, version);
        EXPECT_NEAR(scales[0], 3 << 16, 16);
        EXPECT_NEAR(scales[1], 3 << 16, 16);
        EXPECT_NEAR(angle, 30 << 16, 16);  // the arctangent's polynomial
        EXPECT_EQ(skew, 0);
    }
    // The x axis maps to (1, 0.5) and the y axis to (0, 1). They are not perpendicular, which sets
    // the skew flag, and the angle is that of the mapped x axis, about 26.57 degrees.
    SMATRIX sheared = fixedMatrix(1, 0.5, 0, 1, 0, 0);
    sheared.decompose(scales, &angle, &skew, 9);
    EXPECT_EQ(skew, 1);
    EXPECT_NEAR(angle / 65536.0, std::atan2(0.5, 1.0) * 180 / 3.14159265358979, 1e-3);
    SMATRIX floating = floatMatrix(0, 2, -2, 0, 0, 0);
    // The skew output is optional and may be null. The x axis maps to (0, 2), so the length 2 and
    // the angle of 90 degrees are expected exactly.
    floating.decompose(scales, &angle, nullptr, 9);
    EXPECT_EQ(scales[0], 2 << 16);
    EXPECT_EQ(angle, 90 << 16);
}

}  // namespace
}  // namespace tuvo
