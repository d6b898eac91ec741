// The 4x4 matrix library against computations in double precision made here
// from the definitions (products, Laplace expansion, recomposition), and the
// exact cases of its rules.
#include <cmath>
#include <random>

#include <gtest/gtest.h>

#include "player/display/Matrix4x4.h"

namespace tuvo {
namespace {

// Seeded random matrices go through the library in float and through double-precision reference
// helpers, and the two results are compared within a tolerance. Where the arithmetic is exact or a
// result must be bit-identical, equality is demanded instead. Storage is column-major with column
// vectors, so element (r, c) is m[c * 4 + r], the translation sits in m[12] to m[14], and in a
// product B*A the right factor A acts first. Fixed seeds make a failure repeatable, and the tests
// share no state.
constexpr double kPi = 3.14159265358979323846;

// Row r, column c of a column-major matrix, in double.
double el(const Matrix4x4& m, int r, int c) { return m.m[c * 4 + r]; }

// (B*A) in double: A applied first.
void referenceProduct(const Matrix4x4& a, const Matrix4x4& b, double out[4][4]) {
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            double s = 0;
            for (int k = 0; k < 4; ++k)
                s += el(b, r, k) * el(a, k, c);
            out[r][c] = s;
        }
    }
}

// Expands along rows[0] and recurses on the rows after it, with one column left out. Works for n
// from 1 to 4, the size of sub. With n = 4 and i = 1, sub becomes {0, 2, 3} and the term is
// subtracted.
double referenceDeterminant(const double m[4][4], int n, const int* rows, const int* cols) {
    if (n == 1)
        return m[rows[0]][cols[0]];
    double sum = 0;
    for (int i = 0; i < n; ++i) {
        int sub[4], k = 0;
        for (int j = 0; j < n; ++j) {
            if (j != i)
                sub[k++] = cols[j];
        }
        // Passing rows + 1 drops the expanded row without copying the list, whereas the columns
        // need a new list because the gap moves with i.
        double term = m[rows[0]][cols[i]] * referenceDeterminant(m, n - 1, rows + 1, sub);
        sum += (i & 1) ? -term : term;
    }
    return sum;
}

double referenceDeterminant(const Matrix4x4& a) {
    double m[4][4];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            m[r][c] = el(a, r, c);
    }
    const int idx[4] = {0, 1, 2, 3};
    return referenceDeterminant(m, 4, idx, idx);
}

// An affine matrix gets the bottom row 0 0 0 1, which is m[3], m[7], m[11] and m[15] in
// column-major order. All 16 values are drawn first, so both kinds use up the same number of
// random values.
Matrix4x4 randomMatrix(std::mt19937& random, bool affine) {
    std::uniform_real_distribution<float> v(-3.0f, 3.0f);
    Matrix4x4 m;
    for (float& e : m.m)
        e = v(random);
    if (affine) {
        m.m[3] = m.m[7] = m.m[11] = 0.0f;
        m.m[15] = 1.0f;
    }
    return m;
}

TEST(Matrix4x4, MultiplyAppliesTheFirstOperandFirstAndMayAlias) {
    std::mt19937 random(11);
    for (int i = 0; i < 200; ++i) {
        Matrix4x4 a = randomMatrix(random, false), b = randomMatrix(random, false);
        double expect[4][4];
        referenceProduct(a, b, expect);
        Matrix4x4 out;
        multiplyMatrix4x4(out, a, b);
        // The destination is an operand here, so the product must not overwrite elements it has
        // still to read. The results must equal the unaliased one exactly, not just nearly.
        Matrix4x4 aliasA = a, aliasB = b;
        multiplyMatrix4x4(aliasA, aliasA, b);
        multiplyMatrix4x4(aliasB, a, aliasB);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                ASSERT_NEAR(el(out, r, c), expect[r][c], 1e-4);
                ASSERT_EQ(out.m[c * 4 + r], aliasA.m[c * 4 + r]);
                ASSERT_EQ(out.m[c * 4 + r], aliasB.m[c * 4 + r]);
            }
        }
    }
    // Translate then scale: the point (1, 0, 0) goes to ((1 + 5) * 2, 0, 0).
    Matrix4x4 t, s, ts;
    translationMatrix(t, MatrixBuild::Set, 5, 0, 0);
    scaleMatrix(s, MatrixBuild::Set, 2, 2, 2);
    // Scaling first would give 1 * 2 + 5 = 7, so 12 proves the order. Small whole numbers are
    // exact in float, which allows the equality check.
    multiplyMatrix4x4(ts, t, s);
    Vector4 p;
    transformPoint3D(ts, p, {1, 0, 0, 1});
    EXPECT_EQ(p.x, 12.0f);
    // The append form of the builders does the same.
    Matrix4x4 built;
    translationMatrix(built, MatrixBuild::Set, 5, 0, 0);
    // Append composes the scale after the translation already held, so the calls read in the order
    // in which they act on a point.
    scaleMatrix(built, MatrixBuild::Append, 2, 2, 2);
    transformPoint3D(built, p, {1, 0, 0, 1});
    EXPECT_EQ(p.x, 12.0f);
}

TEST(Matrix4x4, InverseAndDeterminants) {
    std::mt19937 random(5);
    for (int i = 0; i < 300; ++i) {
        // Odd rounds use affine matrices and even rounds general ones, so both kinds are covered.
        Matrix4x4 a = randomMatrix(random, i & 1);
        double det = referenceDeterminant(a);
        // The bound grows with the determinant, since float error scales with the products summed,
        // and stays at 1e-3 when the determinant is near zero.
        ASSERT_NEAR(determinant4x4(a), det, 1e-3 * (1 + std::fabs(det))) << i;
        ASSERT_NEAR(legacyDeterminant4x4(a), -det, 1e-3 * (1 + std::fabs(det))) << i;
        // Near-singular matrices magnify rounding in the inverse beyond a fixed bound. They are
        // skipped only after both determinants have been checked.
        if (std::fabs(det) < 1.0)
            continue;
        // Inversion works in place, so a copy is inverted and the original is kept for the
        // product.
        Matrix4x4 inv = a;
        ASSERT_TRUE(invertMatrix4x4(inv));
        double prod[4][4];
        referenceProduct(inv, a, prod);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c)
                ASSERT_NEAR(prod[r][c], r == c ? 1.0 : 0.0, 2e-3) << i;
        }
    }
    Matrix4x4 id = identityMatrix4x4();
    EXPECT_EQ(determinant4x4(id), 1.0f);
    EXPECT_EQ(legacyDeterminant4x4(id), -1.0f);
    Matrix4x4 s;
    scaleMatrix(s, MatrixBuild::Set, 2, 3, 4);
    EXPECT_EQ(determinant4x4(s), 24.0f);
    EXPECT_EQ(legacyDeterminant4x4(s), -24.0f);
    // A zero column cannot be inverted and the matrix stays as it was.
    Matrix4x4 singular = s;
    singular.m[4] = singular.m[5] = singular.m[6] = singular.m[7] = 0.0f;
    Matrix4x4 before = singular;
    EXPECT_FALSE(invertMatrix4x4(singular));
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(singular.m[k], before.m[k]);
}

TEST(Matrix4x4, DecompositionRecomposes) {
    std::mt19937 random(7);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f), sc(0.3f, 3.0f), tr(-100, 100);
    for (int i = 0; i < 200; ++i) {
        // Odd rounds mirror x. The sign can move to z because diag(-1, 1, 1) equals diag(-1, 1,
        // -1) * diag(1, 1, -1), and the first factor is a half turn about y that the rotation
        // absorbs. Magnitudes start at 0.3, so no matrix here is singular.
        float sx = sc(random) * ((i & 1) ? -1.0f : 1.0f), sy = sc(random), sz = sc(random);
        Matrix4x4 m;
        scaleMatrix(m, MatrixBuild::Set, sx, sy, sz);
        axisRotationMatrix(m, kAxisX, MatrixBuild::Append, angle(random));
        axisRotationMatrix(m, kAxisY, MatrixBuild::Append, angle(random));
        axisRotationMatrix(m, kAxisZ, MatrixBuild::Append, angle(random));
        // The translation is appended last, so neither scale nor rotation alters it and m[12] can
        // be compared exactly below.
        translationMatrix(m, MatrixBuild::Append, tr(random), tr(random), tr(random));
        Decomposition d;
        ASSERT_TRUE(decomposeMatrix4x4(m, d));
        // T * R * S rebuilt in double.
        for (int r = 0; r < 3; ++r) {
            for (int c = 0; c < 3; ++c) {
                const float s3[3] = {d.scale.x, d.scale.y, d.scale.z};
                // Scale acts before rotation, so it multiplies whole columns of the rotation: the
                // factor is picked by c, not by r.
                ASSERT_NEAR(el(d.rotation, r, c) * s3[c], el(m, r, c), 1e-4) << i;
            }
        }
        EXPECT_EQ(d.translation.x, m.m[12]);
        EXPECT_EQ(d.translation.w, 0.0f);
        // A negative x scale comes back as a negative z scale.
        if (i & 1)
            ASSERT_LT(d.scale.z, 0.0f) << i;
        else
            ASSERT_GT(d.scale.z, 0.0f) << i;
        // The rotation is orthonormal with determinant 1.
        ASSERT_NEAR(referenceDeterminant(d.rotation), 1.0, 1e-4);
    }
    Matrix4x4 s;
    // A scale of 1.0005 comes back as exactly 1, so recomposing this matrix would be off by
    // 0.0005. The scales 2 and 3 return unchanged and the rotation is exactly the identity.
    scaleMatrix(s, MatrixBuild::Set, 1.0005f, 2, 3);
    Decomposition d;
    ASSERT_TRUE(decomposeMatrix4x4(s, d));
    EXPECT_EQ(d.scale.x, 1.0f);
    EXPECT_EQ(d.scale.y, 2.0f);
    EXPECT_EQ(d.scale.z, 3.0f);
    Matrix4x4 id = identityMatrix4x4();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(d.rotation.m[k], id.m[k]);
    // A singular 3x3 part writes nothing.
    Matrix4x4 flat;
    scaleMatrix(flat, MatrixBuild::Set, 1, 0, 1);
    // The nines are marker values: flat has translation 0 and x scale 1, so a partial write to
    // either field would show.
    Decomposition untouched{{9, 9, 9, 9}, id, {9, 9, 9}};
    EXPECT_FALSE(decomposeMatrix4x4(flat, untouched));
    EXPECT_EQ(untouched.scale.x, 9.0f);
    EXPECT_EQ(untouched.translation.x, 9.0f);
}

TEST(Matrix4x4, EulerAnglesQuaternionsAndAxes) {
    std::mt19937 random(9);
    // Staying within 1.4, below pi / 2 (about 1.571), keeps the y angle clear of the degenerate
    // case, so the three angles can be recovered uniquely.
    std::uniform_real_distribution<float> angle(-1.4f, 1.4f);
    for (int i = 0; i < 100; ++i) {
        float rx = angle(random), ry = angle(random), rz = angle(random);
        // Rz * Ry * Rx, x applied first.
        Matrix4x4 m = identityMatrix4x4();
        // A prepended rotation acts before those already held, so the calls run z, y, x to make x
        // act first.
        prependAxisRotation(m, kAxisZ, rz);
        prependAxisRotation(m, kAxisY, ry);
        prependAxisRotation(m, kAxisX, rx);
        Vector4 e = eulerFromRotation(m);
        ASSERT_NEAR(e.x, rx, 1e-4);
        ASSERT_NEAR(e.y, ry, 1e-4);
        ASSERT_NEAR(e.z, rz, 1e-4);
        // The quaternion describes the same rotation.
        Quaternion q = matrixToQuaternion(m, QuaternionNorm::Normalize);
        Matrix4x4 back;
        quaternionToMatrix(back, q, MatrixBuild::Set);
        for (int k = 0; k < 16; ++k)
            ASSERT_NEAR(back.m[k], m.m[k], 1e-5) << i;
        // Axis and angle rebuild it too.
        Vector4 axis;
        float a;
        quaternionToAxisAngle(q, axis, a);
        Matrix4x4 viaAxis;
        axisAngleRotationMatrix(viaAxis, axis, MatrixBuild::Set, a);
        for (int k = 0; k < 16; ++k)
            ASSERT_NEAR(viaAxis.m[k], m.m[k], 1e-4) << i;
    }
    // The degenerate case at 90 degrees about y.
    Matrix4x4 y90;
    // With y at 90 degrees, the x and z rotations turn about the same line and cannot be told
    // apart. The expected answer puts zero in both.
    axisRotationMatrix(y90, kAxisY, MatrixBuild::Set, static_cast<float>(kPi / 2));
    Vector4 e = eulerFromRotation(y90);
    EXPECT_NEAR(e.y, kPi / 2, 1e-6);
    EXPECT_EQ(e.x, 0.0f);
    EXPECT_EQ(e.z, 0.0f);
    // An unknown axis builds nothing.
    Matrix4x4 keep = identityMatrix4x4();
    EXPECT_EQ(axisRotationMatrix(keep, 3, MatrixBuild::Set, 1.0f), nullptr);
    EXPECT_EQ(keep.m[0], 1.0f);
}

TEST(Matrix4x4, SlerpAndInterpolation) {
    Quaternion q0{0, 0, 0, 1};
    float h = static_cast<float>(std::sin(0.05));
    // The linear weights are not followed by normalising: the midpoint's length is cos(0.025),
    // about 0.9997, as the expected z and w show.
    Quaternion q1{0, 0, h, static_cast<float>(std::cos(0.05))};  // dot 0.9988: linear weights
    Quaternion r = slerpQuaternion(q0, q1, 0.5f);
    EXPECT_FLOAT_EQ(r.z, 0.5f * h);
    EXPECT_FLOAT_EQ(r.w, 0.5f + 0.5f * q1.w);
    Quaternion at0 = slerpQuaternion(q0, q1, 0.0f);
    EXPECT_EQ(at0.w, 1.0f);
    EXPECT_EQ(at0.z, 0.0f);
    // Far apart: the spherical weights keep the length 1.
    Quaternion q2{0, 0, static_cast<float>(std::sin(kPi / 4)), static_cast<float>(std::cos(kPi / 4))};
    // A linear blend would give z = 0.354 here, while the spherical one gives sin(pi / 8) = 0.383,
    // half of the 90-degree turn.
    Quaternion mid = slerpQuaternion(q0, q2, 0.5f);
    EXPECT_NEAR(mid.z, std::sin(kPi / 8), 1e-6);
    EXPECT_NEAR(mid.w, std::cos(kPi / 8), 1e-6);

    // Interpolation keeps rotation and translation, drops the scale.
    Matrix4x4 a;
    scaleMatrix(a, MatrixBuild::Set, 2, 2, 2);
    translationMatrix(a, MatrixBuild::Append, 10, 0, 0);
    Matrix4x4 b;
    axisRotationMatrix(b, kAxisZ, MatrixBuild::Set, static_cast<float>(kPi / 2));
    translationMatrix(b, MatrixBuild::Append, 30, 0, 0);
    // The first matrix is both the start and the destination. Blending the scales 2 and 1 would
    // give a determinant of 1.5 cubed, 3.375, so the 1 checked below shows that scale is gone.
    interpolateMatrix4x4(a, b, 0.5f);
    EXPECT_NEAR(a.m[12], 20.0f, 1e-5);
    EXPECT_NEAR(a.m[0], std::cos(kPi / 4), 1e-5);
    EXPECT_NEAR(a.m[1], std::sin(kPi / 4), 1e-5);
    EXPECT_NEAR(referenceDeterminant(a), 1.0, 1e-5);
}

TEST(Matrix4x4, PointAt) {
    Matrix4x4 m;
    translationMatrix(m, MatrixBuild::Set, 0, 0, -10);
    // Looking at the origin from z = -10 with y up: the z column points from
    // the target to the position, and the matrix keeps its place.
    ASSERT_TRUE(pointAtMatrix4x4(m, {0, 0, 0, 1}, {0, 1, 0, 0}, 0));
    EXPECT_NEAR(m.m[8], 0, 1e-6);
    EXPECT_NEAR(m.m[10], -1, 1e-6);
    EXPECT_NEAR(m.m[14], -10, 1e-6);
    EXPECT_NEAR(referenceDeterminant(m), 1.0, 1e-5);
    // Taken after the successful call, which kept the position at z = -10. The next call relies on
    // that to put its target exactly there.
    Matrix4x4 before = m;
    EXPECT_FALSE(pointAtMatrix4x4(m, {0, 0, -10, 1}, {0, 1, 0, 0}, 0));  // target at the position
    EXPECT_FALSE(pointAtMatrix4x4(m, {0, 0, 0, 1}, {0, 0, 1, 0}, 0));    // up along the direction
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(m.m[k], before.m[k]);
}

TEST(Matrix4x4, ScaleChecksAndProjections) {
    Matrix4x4 id = identityMatrix4x4();
    EXPECT_FALSE(scaleKeepsInvertible(id, 0.0f, 1, 1));
    EXPECT_TRUE(scaleKeepsInvertible(id, 2, 2, 2));
    EXPECT_TRUE(scaleKeepsInvertible(id, 0.5f, 1, 1));
    Matrix4x4 m = id;
    // A factor of 1e-6 is refused although it is not zero, and the refusal leaves the columns
    // unscaled.
    EXPECT_FALSE(scaleMatrixColumns(m, ScaleCheck::KeepInvertible, 1e-6f, 1, 1));
    EXPECT_EQ(m.m[0], 1.0f);
    EXPECT_TRUE(scaleMatrixColumns(m, ScaleCheck::KeepInvertible, 3, 1, 1));
    EXPECT_EQ(m.m[0], 3.0f);

    Matrix4x4 p;
    float focal = perspectiveMatrix(p, MatrixBuild::Set, 100, 50, static_cast<float>(kPi / 2));
    // Half of the 90-degree angle is 45 degrees, whose cotangent 1 is the x coefficient. The
    // aspect 100 / 50 doubles it for y.
    EXPECT_NEAR(p.m[0], 1.0f, 1e-6);
    EXPECT_NEAR(p.m[5], 2.0f, 1e-6);
    EXPECT_NEAR(focal, 100.0f, 1e-4);

    // With w' = 0 the coordinates are rounded without dividing; ties go to
    // even.
    Matrix4x4 zeroW = id;
    zeroW.m[15] = 0.0f;
    zeroW.m[0] = 0.5f;
    SPOINT out;
    // x' is 0.5 * 5 = 2.5, which goes to the even 2; rounding halves up would give 3.
    projectPointToInt(zeroW, {5, 3}, out, nullptr);
    EXPECT_EQ(out, (SPOINT{2, 3}));
    // A projection applies after the matrix.
    Matrix4x4 half;
    scaleMatrix(half, MatrixBuild::Set, 1, 1, 1);
    half.m[15] = 2.0f;
    Matrix4x4 shift;
    translationMatrix(shift, MatrixBuild::Set, 7, 0, 0);
    // The shift gives (10, 8), then w' = 2 halves it to (5, 4). In the other order the shift would
    // be weighted by w, giving x = (3 + 14) / 2 = 8.5.
    projectPointToInt(shift, {3, 8}, out, &half);
    EXPECT_EQ(out, (SPOINT{5, 4}));

    // A 2D placement: fixed coefficients divided by 65536, twips kept.
    SMATRIX two{0x20000, 0, 0, 0x8000, 40, -20, kMatrixFixed};
    Matrix4x4 from;
    matrix4x4FromSMATRIX1(from, two);
    Vector4 q;
    // The coefficients are 2 and 0.5, so x = 10 * 2 + 40 = 60 and y = 10 * 0.5 - 20 = -15, while z
    // passes through.
    transformPoint3D(from, q, {10, 10, 3, 1});
    EXPECT_EQ(q.x, 60.0f);
    EXPECT_EQ(q.y, -15.0f);
    EXPECT_EQ(q.z, 3.0f);
    Matrix4x4 untouched = id;
    SMATRIX odd = two;
    odd.mode = 3;
    // A mode of 3 writes nothing; a conversion would have put 2 in m[0].
    matrix4x4FromSMATRIX(untouched, odd, 1.0f);
    EXPECT_EQ(untouched.m[0], 1.0f);
}

}  // namespace
}  // namespace tuvo
