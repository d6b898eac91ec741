/*
 * Carries out the matrix, quaternion and point arithmetic for 3D display. Builders that take a
 * MatrixBuild fill a local matrix and pass it to setOrAppendMatrix4x4, which replaces the target
 * or goes through multiplyMatrix4x4, so the order of composition is settled in one place.
 * Decomposition makes the first three columns orthonormal, and the Euler, shear and look-at
 * functions start from its result; interpolation instead reads quaternions straight from the
 * matrices. Multiplication and the point transforms compute into locals before writing, which is
 * what lets callers pass the same object as input and output.
 */
#include "player/display/Matrix4x4.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "player/base/geom/FixedPoint.h"

namespace tuvo {

namespace {

// Includes the fourth component, unlike length3, so a column's weight entry takes part in the
// projections made during decomposition.
float dot4(const float* p, const float* q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2] + p[3] * q[3]; }

float length3(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// A scale within a thousandth of 1 is reported as exactly 1.
float snapUnitScale(float s) { return std::fabs(s - 1.0f) < 0.001f ? 1.0f : s; }

// Covers only the upper-left 3x3 part; translation and the weight row have no influence on it.
float det3(const Matrix4x4& m) {
    return m.at(0, 0) * (m.at(1, 1) * m.at(2, 2) - m.at(2, 1) * m.at(1, 2)) -
           m.at(0, 1) * (m.at(1, 0) * m.at(2, 2) - m.at(2, 0) * m.at(1, 2)) +
           m.at(0, 2) * (m.at(1, 0) * m.at(2, 1) - m.at(2, 0) * m.at(1, 1));
}

// The determinant of the 3x3 part of rows r0..r2 and columns c0..c2.
float minor3(const Matrix4x4& m, const int rows[3], const int cols[3]) {
    auto e = [&](int r, int c) { return m.at(rows[r], cols[c]); };
    return e(0, 0) * (e(1, 1) * e(2, 2) - e(2, 1) * e(1, 2)) - e(0, 1) * (e(1, 0) * e(2, 2) - e(2, 0) * e(1, 2)) +
           e(0, 2) * (e(1, 0) * e(2, 1) - e(2, 0) * e(1, 1));
}

// The columns are copied one after another, so none of the sources may lie inside m.
void setColumns(Matrix4x4& m, const float* c0, const float* c1, const float* c2, const float* c3) {
    std::memcpy(m.m, c0, 4 * sizeof(float));
    std::memcpy(m.m + 4, c1, 4 * sizeof(float));
    std::memcpy(m.m + 8, c2, 4 * sizeof(float));
    std::memcpy(m.m + 12, c3, 4 * sizeof(float));
}

// Right-handed: x cross y gives z. The locals allow out to be the same array as p or q.
void cross3(const float* p, const float* q, float* out) {
    float x = p[1] * q[2] - p[2] * q[1];
    float y = p[2] * q[0] - p[0] * q[2];
    float z = p[0] * q[1] - p[1] * q[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// Normalises x, y, z in place when the length is not 0.
void normalize3(float* v) {
    float len = length3(v);
    if (len != 0.0f) {
        v[0] /= len;
        v[1] /= len;
        v[2] /= len;
    }
}

// The three Euler angles of a rotation basis whose columns are r (x), u (y)
// and d (z), with ry from the x column's z component.
void eulerOfColumns(const float* r, const float* u, const float* d, double& rx, double& ry, double& rz) {
    // ry comes first because its cosine decides whether the other two angles can be read. In R =
    // Rz*Ry*Rx that cosine is a factor of u[2], d[2], r[0] and r[1]; near 90 degrees all four
    // approach 0 and atan2 would return noise. The second branch therefore fixes rz at 0 and takes
    // rx from the y column.
    ry = -std::asin(static_cast<double>(r[2]));
    if (std::fabs(std::cos(ry)) >= 1e-5) {
        rx = std::atan2(static_cast<double>(u[2]), static_cast<double>(d[2]));
        rz = std::atan2(static_cast<double>(r[1]), static_cast<double>(r[0]));
    } else {
        rx = std::atan2(static_cast<double>(u[0]), static_cast<double>(u[1]));
        rz = 0.0;
    }
}

}  // namespace

// The value also goes into m15. With 0 the result is an all-zero matrix, which perspectiveMatrix
// relies on to get a weight row without a constant term.
void initMatrix4x4Diagonal(Matrix4x4& out, float value) {
    std::memset(out.m, 0, sizeof(out.m));
    out.m[0] = out.m[5] = out.m[10] = out.m[15] = value;
}

void setOrAppendMatrix4x4(Matrix4x4& matrix, MatrixBuild build, const float values[16]) {
    Matrix4x4 x;
    // Copying first allows values to point into matrix itself, since matrix is overwritten below.
    std::memcpy(x.m, values, sizeof(x.m));
    if (build == MatrixBuild::Set)
        matrix = x;
    else
        multiplyMatrix4x4(matrix, matrix, x);
}

void translationMatrix(Matrix4x4& matrix, MatrixBuild build, float tx, float ty, float tz) {
    Matrix4x4 x = identityMatrix4x4();
    x.m[12] = tx;
    x.m[13] = ty;
    x.m[14] = tz;
    setOrAppendMatrix4x4(matrix, build, x.m);
}

void scaleMatrix(Matrix4x4& matrix, MatrixBuild build, float sx, float sy, float sz) {
    Matrix4x4 x = identityMatrix4x4();
    x.m[0] = sx;
    x.m[5] = sy;
    x.m[10] = sz;
    setOrAppendMatrix4x4(matrix, build, x.m);
}

// Builds a right-handed rotation: a positive quarter turn takes y to z about X, z to x about Y,
// and x to y about Z. That cycle is why the sines about Y have their signs the other way round.
// The target is written only after the switch, so an unknown axis leaves it alone.
Matrix4x4* axisRotationMatrix(Matrix4x4& matrix, int32_t axis, MatrixBuild build, float angle) {
    double s = std::sin(static_cast<double>(angle));
    double c = std::cos(static_cast<double>(angle));
    float fs = static_cast<float>(s), fc = static_cast<float>(c);
    Matrix4x4 x = identityMatrix4x4();
    switch (axis) {
    case kAxisX:
        x.m[5] = fc;
        x.m[6] = fs;
        x.m[9] = -fs;
        x.m[10] = fc;
        break;
    case kAxisY:
        x.m[0] = fc;
        x.m[2] = -fs;
        x.m[8] = fs;
        x.m[10] = fc;
        break;
    case kAxisZ:
        x.m[0] = fc;
        x.m[1] = fs;
        x.m[4] = -fs;
        x.m[5] = fc;
        break;
    default:
        return nullptr;
    }
    setOrAppendMatrix4x4(matrix, build, x.m);
    return &matrix;
}

void prependAxisRotation(Matrix4x4& matrix, int32_t axis, float angle) {
    Matrix4x4 x;
    // When the axis is unknown, x was never filled in, so the return must come before it is read.
    if (!axisRotationMatrix(x, axis, MatrixBuild::Set, angle))
        return;
    multiplyMatrix4x4(matrix, x, matrix);
}

// Rodrigues' formula written out by columns. For the z axis and a quarter turn, c is about 0 and s
// is 1, giving m1 = 1 and m4 = -1, the same sense of turn as axisRotationMatrix. An axis that is
// not of unit length gives a matrix that is no longer a pure rotation.
void axisAngleRotationMatrix(Matrix4x4& matrix, const Vector4& axis, MatrixBuild build, float angle) {
    double x = axis.x, y = axis.y, z = axis.z;
    double s = std::sin(static_cast<double>(angle)), c = std::cos(static_cast<double>(angle));
    double t = 1.0 - c;
    Matrix4x4 r = identityMatrix4x4();
    r.m[0] = static_cast<float>(x * x + (1.0 - x * x) * c);
    r.m[1] = static_cast<float>(x * y * t + z * s);
    r.m[2] = static_cast<float>(x * z * t - y * s);
    r.m[4] = static_cast<float>(x * y * t - z * s);
    r.m[5] = static_cast<float>(y * y + (1.0 - y * y) * c);
    r.m[6] = static_cast<float>(y * z * t + x * s);
    r.m[8] = static_cast<float>(x * z * t + y * s);
    r.m[9] = static_cast<float>(y * z * t - x * s);
    r.m[10] = static_cast<float>(z * z + (1.0 - z * z) * c);
    setOrAppendMatrix4x4(matrix, build, r.m);
}

// Assumes a unit quaternion. For a quarter turn about z, z and w are both about 0.7071, so m0 = 1
// - 2 * 0.5 = 0 and m1 = 2 * 0.5 = 1, which takes x to y.
void quaternionToMatrix(Matrix4x4& matrix, const Quaternion& q, MatrixBuild build) {
    float x = q.x, y = q.y, z = q.z, w = q.w;
    Matrix4x4 r = identityMatrix4x4();
    r.m[0] = 1.0f - 2.0f * (y * y + z * z);
    r.m[1] = 2.0f * x * y + 2.0f * z * w;
    r.m[2] = 2.0f * x * z - 2.0f * y * w;
    r.m[4] = 2.0f * x * y - 2.0f * z * w;
    r.m[5] = 1.0f - 2.0f * (x * x + z * z);
    r.m[6] = 2.0f * y * z + 2.0f * x * w;
    r.m[8] = 2.0f * x * z + 2.0f * y * w;
    r.m[9] = 2.0f * y * z - 2.0f * x * w;
    r.m[10] = 1.0f - 2.0f * (x * x + y * y);
    setOrAppendMatrix4x4(matrix, build, r.m);
}

// With a field of view of 90 degrees the half angle is 45 and f is about 1; a 500 by 250 view then
// gets m5 = 2 and returns about 500. A field of view of 0 makes the sine 0, and a height of 0 also
// divides by zero.
float perspectiveMatrix(Matrix4x4& matrix, MatrixBuild build, float width, float height, float fieldOfView) {
    double half = static_cast<double>(fieldOfView) / 2.0;
    float f = static_cast<float>(std::cos(half) / std::sin(half));
    Matrix4x4 p;
    initMatrix4x4Diagonal(p, 0.0f);
    p.m[0] = f;
    p.m[5] = width / height * f;
    p.m[10] = 1.0f;
    // m11 = 1 with m15 = 0 makes w' equal to the input z, so the later division by w' shrinks
    // distant points. At z = 0 the weight is 0, the case the projecting functions test for.
    p.m[11] = 1.0f;
    setOrAppendMatrix4x4(matrix, build, p.m);
    return f * width;
}

void matrix4x4FromSMATRIX(Matrix4x4& out, const SMATRIX& m, float zScale) {
    float a, b, c, d;
    // Modes 0 and 2 hold a to d as 16.16 fixed point, so 32768 becomes 0.5; mode 1 holds them as
    // floats. The translation is only cast and keeps its unit in either case.
    if (m.mode == 0 || m.mode == 2) {
        a = static_cast<float>(m.a) / 65536.0f;
        b = static_cast<float>(m.b) / 65536.0f;
        c = static_cast<float>(m.c) / 65536.0f;
        d = static_cast<float>(m.d) / 65536.0f;
    } else if (m.mode == 1) {
        a = m.af();
        b = m.bf();
        c = m.cf();
        d = m.df();
    } else {
        return;
    }
    initMatrix4x4Diagonal(out, 0.0f);
    out.m[0] = a;
    out.m[1] = b;
    out.m[4] = c;
    out.m[5] = d;
    out.m[10] = zScale;
    out.m[12] = static_cast<float>(m.tx);
    out.m[13] = static_cast<float>(m.ty);
    out.m[15] = 1.0f;
}

void matrix4x4FromDoubles(Matrix4x4& out, const double values[16]) {
    for (int i = 0; i < 16; ++i)
        out.m[i] = static_cast<float>(values[i]);
}

void transposeMatrix4x4(Matrix4x4& matrix) {
    for (int r = 0; r < 4; ++r) {
        // Starts past the diagonal so that each pair is swapped once; visiting both halves would
        // swap every pair back.
        for (int c = r + 1; c < 4; ++c) {
            float t = matrix.at(r, c);
            matrix.at(r, c) = matrix.at(c, r);
            matrix.at(c, r) = t;
        }
    }
}

void multiplyMatrix4x4(Matrix4x4& dst, const Matrix4x4& a, const Matrix4x4& b) {
    // Column j of B*A is B times column j of A: the four columns of B scaled
    // by A's entries, summed with fused multiply-adds.
    Matrix4x4 r;
    // Each column is finished in r before dst is written, so dst may be a or b. As an example, a
    // translation by 10 as a and a scale by 2 as b give m12 = 20, because a applies first.
    for (int j = 0; j < 4; ++j) {
        const float* col = a.m + j * 4;
        for (int i = 0; i < 4; ++i) {
            float v = b.m[i] * col[0];
            v = std::fma(b.m[4 + i], col[1], v);
            v = std::fma(b.m[8 + i], col[2], v);
            v = std::fma(b.m[12 + i], col[3], v);
            r.m[j * 4 + i] = v;
        }
    }
    dst = r;
}

// Works on a copy beside an identity matrix: the row operations that turn the left half into the
// identity turn the right half into the inverse. The caller's matrix is written only after the
// last column succeeds.
bool invertMatrix4x4(Matrix4x4& matrix) {
    // Rows of the augmented system [M | I].
    float w[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            w[r][c] = matrix.at(r, c);
            w[r][4 + c] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int c = 0; c < 4; ++c) {
        // Takes the largest remaining entry of the column as pivot. This limits rounding error and
        // also handles invertible matrices with a 0 on the diagonal, such as one that swaps x and
        // y.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r) {
            if (std::fabs(w[r][c]) > std::fabs(w[pivot][c]))
                pivot = r;
        }
        if (w[pivot][c] == 0.0f)
            return false;
        if (pivot != c) {
            for (int k = 0; k < 8; ++k) {
                float t = w[c][k];
                w[c][k] = w[pivot][k];
                w[pivot][k] = t;
            }
        }
        // The pivot is copied because the loop overwrites w[c][c] with 1 on the way; dividing by
        // the element itself would leave later entries unscaled. The factor f below is copied for
        // the same reason.
        float p = w[c][c];
        for (int k = 0; k < 8; ++k)
            w[c][k] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            float f = w[r][c];
            if (f == 0.0f)
                continue;
            for (int k = 0; k < 8; ++k)
                w[r][k] -= f * w[c][k];
        }
    }
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c)
            matrix.at(r, c) = w[r][4 + c];
    }
    return true;
}

float determinant4x4(const Matrix4x4& m) {
    // With m3, m7 and m11 all 0, the expansion along row 3 has a single term left, m15 times the
    // 3x3 determinant, so affine matrices take this short way.
    if (m.m[3] == 0.0f && m.m[7] == 0.0f && m.m[11] == 0.0f)
        return m.m[15] * det3(m);
    // Expansion along row 3.
    static const int kRows[3] = {0, 1, 2};
    float sum = 0.0f;
    for (int i = 0; i < 4; ++i) {
        int cols[3];
        for (int k = 0, n = 0; k < 4; ++k) {
            if (k != i)
                cols[n++] = k;
        }
        float term = m.at(3, i) * minor3(m, kRows, cols);
        // The cofactor sign is (-1)^(3 + i): minus for columns 0 and 2, plus for 1 and 3.
        sum += ((3 + i) & 1) ? -term : term;
    }
    return sum;
}

float legacyDeterminant4x4(const Matrix4x4& m) {
    // Row 3, then row 2 of the remaining columns, then the 2x2 minor of rows
    // 0 and 1; the outer signs start with + where a Laplace expansion along
    // row 3 starts with -, so the result is the negated determinant.
    float sum = 0.0f;
    // For the identity only i = 3 and j = 2 contribute: the minor is 1, inner is 1, and the odd i
    // turns the sum into -1. Zero entries are skipped, since their terms would add nothing.
    for (int i = 0; i < 4; ++i) {
        float e3 = m.at(3, i);
        if (e3 == 0.0f)
            continue;
        int rest[3];
        for (int k = 0, n = 0; k < 4; ++k) {
            if (k != i)
                rest[n++] = k;
        }
        float inner = 0.0f;
        for (int j = 0; j < 3; ++j) {
            float e2 = m.at(2, rest[j]);
            if (e2 == 0.0f)
                continue;
            // Picks the two columns left after i and rest[j], in ascending order: positions 1 and
            // 2 for j = 0, 0 and 2 for j = 1, 0 and 1 for j = 2. Swapping them would flip the sign
            // of the minor.
            int p = rest[j == 0 ? 1 : 0], q = rest[j == 2 ? 1 : 2];
            float minor = m.at(0, p) * m.at(1, q) - m.at(0, q) * m.at(1, p);
            float term = e2 * minor;
            inner += (j & 1) ? -term : term;
        }
        float term = e3 * inner;
        sum += (i & 1) ? -term : term;
    }
    return sum;
}

bool scaleMatrixColumns(Matrix4x4& matrix, ScaleCheck check, float sx, float sy, float sz) {
    if (check == ScaleCheck::KeepInvertible && !scaleKeepsInvertible(matrix, sx, sy, sz))
        return false;
    // Scaling columns is the same as applying the scale before the matrix, so the translation in
    // the fourth column stays as it is.
    const float s[3] = {sx, sy, sz};
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 4; ++r)
            matrix.m[c * 4 + r] *= s[c];
    }
    return true;
}

bool scaleKeepsInvertible(const Matrix4x4& matrix, float sx, float sy, float sz) {
    if (std::fabs(sx) < 1e-5f || std::fabs(sy) < 1e-5f || std::fabs(sz) < 1e-5f)
        return false;
    // Factors all above 1 are accepted without looking at the matrix. Other factors, negative ones
    // included, go on to the decomposition, which tests the scales the matrix already has, without
    // the new factors.
    if (sx > 1.0f && sy > 1.0f && sz > 1.0f)
        return true;
    Decomposition d;
    if (!decomposeMatrix4x4(matrix, d))
        return false;
    return !(std::fabs(d.scale.x) < 1e-5f || std::fabs(d.scale.y) < 1e-5f || std::fabs(d.scale.z) < 1e-5f);
}

void normalizeVector3(Vector4& v) {
    float len = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    if (len == 0.0f)
        return;
    v.x /= len;
    v.y /= len;
    v.z /= len;
    v.w /= len;
}

// Gram-Schmidt over the first three columns: each has its share along the earlier axes removed,
// and its remaining length is the scale. The rotation output must be a different object from
// matrix, because the translation is read from matrix after rotation has been written.
bool decomposeMatrix4x4(const Matrix4x4& matrix, Vector4& translation, Matrix4x4& rotation, Scale3& scale) {
    if (det3(matrix) == 0.0f)
        return false;
    const float* c0 = matrix.m;
    const float* c1 = matrix.m + 4;
    const float* c2 = matrix.m + 8;
    float r0[4], r1[4], r2[4];

    std::memcpy(r0, c0, sizeof(r0));
    float sx = length3(r0);
    // Divides by the measured length and snaps afterwards, so the axis has unit length even when
    // the reported scale is rounded to 1.
    for (float& v : r0)
        v /= sx;
    sx = snapUnitScale(sx);

    float k0 = dot4(c1, r0);
    for (int i = 0; i < 4; ++i)
        r1[i] = c1[i] - k0 * r0[i];
    float sy = length3(r1);
    for (float& v : r1)
        v /= sy;
    sy = snapUnitScale(sy);

    // Both projections are taken of the original third column.
    float k1 = dot4(c2, r0), k2 = dot4(c2, r1);
    for (int i = 0; i < 4; ++i)
        r2[i] = c2[i] - k1 * r0[i] - k2 * r1[i];
    float sz = length3(r2);
    for (float& v : r2)
        v /= sz;
    sz = snapUnitScale(sz);

    float cross[3];
    cross3(r1, r2, cross);
    // The triple product of the three axes is 1 for a rotation and -1 for a mirrored basis. For a
    // diagonal of 1, 1, -1 it is -1, so sz becomes -1 and r2 turns from (0, 0, -1) to (0, 0, 1),
    // leaving a proper rotation.
    if (std::fabs(r0[0] * cross[0] + r0[1] * cross[1] + r0[2] * cross[2] + 1.0f) < 1e-5f) {
        // A reflection: reported as a negative z scale.
        sz = -sz;
        r2[0] = -r2[0];
        r2[1] = -r2[1];
        r2[2] = -r2[2];
    }
    static const float kOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    setColumns(rotation, r0, r1, r2, kOrigin);
    translation = {matrix.m[12], matrix.m[13], matrix.m[14], 0.0f};
    scale = {sx, sy, sz};
    return true;
}

bool decomposeEuler(const Matrix4x4& matrix, Vector4& translation, Vector4& euler, Scale3& scale) {
    Matrix4x4 rotation;
    if (!decomposeMatrix4x4(matrix, translation, rotation, scale))
        return false;
    euler = eulerFromRotation(rotation);
    return true;
}

Vector4 eulerFromRotation(const Matrix4x4& rotation) {
    double rx, ry, rz;
    eulerOfColumns(rotation.m, rotation.m + 4, rotation.m + 8, rx, ry, rz);
    return {static_cast<float>(rx), static_cast<float>(ry), static_cast<float>(rz), 0.0f};
}

// Expects a rotation in the 3x3 part; scale is not removed here. With a positive trace s is twice
// w: the identity has trace 3, so s = 2, w = 1 and f = 0.25.
Quaternion matrixToQuaternion(const Matrix4x4& m, QuaternionNorm norm) {
    Quaternion q;
    float trace = m.m[0] + m.m[5] + m.m[10];
    if (trace > 0.0f) {
        float s = std::sqrt(trace + 1.0f);
        q.w = s / 2.0f;
        float f = 0.5f / s;
        q.x = f * (m.m[6] - m.m[9]);
        q.y = f * (m.m[8] - m.m[2]);
        q.z = f * (m.m[1] - m.m[4]);
    } else {
        // Otherwise the largest diagonal entry chooses the component to solve first, which keeps
        // the root away from 0 and the division by s accurate. For a half turn about z the
        // diagonal is -1, -1, 1, so i = 2, s = 2 and z = 1, with the other components 0.
        int i = 0;
        if (m.m[10] > std::max(m.m[0], m.m[5]))
            i = 2;
        else if (m.m[0] < m.m[5])
            i = 1;
        static const int kNext[3] = {1, 2, 0};
        int j = kNext[i], k = kNext[j];
        // e(a, b): row b of column a.
        auto e = [&](int a, int b) { return m.m[a * 4 + b]; };
        float s = std::sqrt(e(i, i) - (e(j, j) + e(k, k)) + 1.0f);
        float v[3];
        v[i] = s / 2.0f;
        float sp = s != 0.0f ? 0.5f / s : 0.0f;
        q.w = (e(j, k) - e(k, j)) * sp;
        v[j] = (e(i, j) + e(j, i)) * sp;
        v[k] = (e(i, k) + e(k, i)) * sp;
        q.x = v[0];
        q.y = v[1];
        q.z = v[2];
    }
    if (norm == QuaternionNorm::Normalize) {
        float sq = q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w;
        if (sq != 0.0f && sq != 1.0f) {
            float len = std::sqrt(sq);
            q = {q.x / len, q.y / len, q.z / len, q.w / len};
        }
    }
    return q;
}

// w is the cosine of half the angle, so it must lie in -1 to 1 or acos returns NaN. For w = 0 the
// angle is pi and s is 1. With no turn at all s is 0 and no axis can be found, hence the zero
// axis.
void quaternionToAxisAngle(const Quaternion& q, Vector4& axis, float& angle) {
    double a = 2.0 * std::acos(static_cast<double>(q.w));
    double s = std::sin(a / 2.0);
    if (s == 0.0)
        axis = {0.0f, 0.0f, 0.0f, 1.0f};
    else
        axis = {static_cast<float>(q.x / s), static_cast<float>(q.y / s), static_cast<float>(q.z / s), 1.0f};
    angle = static_cast<float>(a);
}

Quaternion slerpQuaternion(const Quaternion& q0, const Quaternion& q1, float t) {
    float d = q0.x * q1.x + q0.y * q1.y + q0.z * q1.z + q0.w * q1.w;
    Quaternion b = q1;
    // q and -q stand for the same rotation, so a negative dot product means the other sign is
    // nearer. Negating q1 makes the blend take the shorter way round.
    if (d < 0.0f) {
        d = -d;
        b = {-q1.x, -q1.y, -q1.z, -q1.w};
    }
    float w0 = 1.0f - t, w1 = t;
    // Below this gap, about 8 degrees between the quaternions, the sine nears 0 and the plain
    // linear weights are used instead; identical inputs would otherwise divide 0 by 0. At d = 0
    // and t = 0.5 both weights are about 0.707.
    if (1.0f - d > 0.01f) {
        double theta = std::acos(static_cast<double>(d));
        float sinTheta = static_cast<float>(std::sin(theta));
        w0 = static_cast<float>(std::sin((1.0 - t) * theta)) / sinTheta;
        w1 = static_cast<float>(std::sin(t * theta)) / sinTheta;
    }
    return {w0 * q0.x + w1 * b.x, w0 * q0.y + w1 * b.y, w0 * q0.z + w1 * b.z, w0 * q0.w + w1 * b.w};
}

void interpolateMatrix4x4(Matrix4x4& matrix, const Matrix4x4& target, float t) {
    Quaternion q0 = matrixToQuaternion(matrix, QuaternionNorm::Normalize);
    Quaternion q1 = matrixToQuaternion(target, QuaternionNorm::Normalize);
    Quaternion q = slerpQuaternion(q0, q1, t);
    // The blended translation has to be computed before quaternionToMatrix, which replaces the
    // whole matrix and resets its translation to 0. The new 3x3 part is built from the quaternion
    // alone, so scale and shear are not carried over.
    float tx = (1.0f - t) * matrix.m[12] + t * target.m[12];
    float ty = (1.0f - t) * matrix.m[13] + t * target.m[13];
    float tz = (1.0f - t) * matrix.m[14] + t * target.m[14];
    quaternionToMatrix(matrix, q, MatrixBuild::Set);
    matrix.m[12] = tx;
    matrix.m[13] = ty;
    matrix.m[14] = tz;
    matrix.m[15] = 1.0f;
}

// Expresses as two matrices the slant that decomposition removes. shearA holds the share of the y
// column along the x axis, and shearB the share of the z column along both earlier axes. Both are
// read from matrix after rotation is filled in, so the two must be separate objects.
bool shearMatrices(const Matrix4x4& matrix, Vector4& translation, Matrix4x4& shearA, Matrix4x4& shearB,
                   Matrix4x4& rotation, Scale3& scale) {
    if (!decomposeMatrix4x4(matrix, translation, rotation, scale))
        return false;
    const float* r0 = rotation.m;
    const float* r1 = rotation.m + 4;
    const float* r2 = rotation.m + 8;
    const float* c1 = matrix.m + 4;
    const float* c2 = matrix.m + 8;
    shearA = identityMatrix4x4();
    float k = dot4(c1, r0) / scale.y;
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i)
            shearA.m[j * 4 + i] += k * r0[i] * r1[j];
    }
    shearB = identityMatrix4x4();
    float a = dot4(c2, r0), b = dot4(c2, r1);
    float s = std::sqrt(a * a + b * b) / scale.z;
    // With no slant in the z column s is 0, n would divide by 0, and shearB stays the identity.
    if (s != 0.0f) {
        float n[3];
        for (int i = 0; i < 3; ++i)
            n[i] = (a * r0[i] + b * r1[i]) / (scale.z * s);
        for (int j = 0; j < 3; ++j) {
            for (int i = 0; i < 3; ++i)
                shearB.m[j * 4 + i] += s * n[i] * r2[j];
        }
    }
    return true;
}

// Replaces the rotation but keeps position, shear and scale, so those are split off first and
// multiplied back at the end. The matrix is assigned only on success.
bool pointAtMatrix4x4(Matrix4x4& matrix, const Vector4& target, const Vector4& up, int32_t constraint) {
    Vector4 position;
    Matrix4x4 shearA, shearB, rotation;
    Scale3 scale;
    if (!shearMatrices(matrix, position, shearA, shearB, rotation, scale))
        return false;
    if (target.x == position.x && target.y == position.y && target.z == position.z)
        return false;
    // The direction runs from the target to the position, so the local z axis points away from the
    // target. From the origin towards (0, 0, -10) with up (0, 1, 0), d is (0, 0, 1), r is (1, 0,
    // 0) and u is (0, 1, 0): no turn.
    float d[4] = {position.x - target.x, position.y - target.y, position.z - target.z, 0.0f};
    normalize3(d);
    float u0[3] = {up.x, up.y, up.z};
    float r[4] = {0, 0, 0, 0};
    cross3(u0, d, r);
    normalize3(r);
    // normalize3 leaves a zero vector alone, so the squared length is 0 when up is zero or
    // parallel to d and about 1 otherwise.
    if (r[0] * r[0] + r[1] * r[1] + r[2] * r[2] < 1e-5f)
        return false;
    float u[4] = {0, 0, 0, 0};
    cross3(d, r, u);
    static const float kOrigin[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    Matrix4x4 basis;
    setColumns(basis, r, u, d, kOrigin);
    // A constraint rebuilds the basis from only some of its Euler angles: 1, 2 and 3 leave out x,
    // y and z, while 4, 5 and 6 keep only z, y and x. Another non-zero value leaves the identity.
    // The appends run in x, y, z order because eulerOfColumns reads its angles for that order.
    if (constraint != 0) {
        double rx, ry, rz;
        eulerOfColumns(r, u, d, rx, ry, rz);
        basis = identityMatrix4x4();
        auto append = [&](int axis, double angle) {
            axisRotationMatrix(basis, axis, MatrixBuild::Append, static_cast<float>(angle));
        };
        switch (constraint) {
        case 1:
            append(kAxisY, ry);
            append(kAxisZ, rz);
            break;
        case 2:
            append(kAxisX, rx);
            append(kAxisZ, rz);
            break;
        case 3:
            append(kAxisX, rx);
            append(kAxisY, ry);
            break;
        case 4:
            append(kAxisZ, rz);
            break;
        case 5:
            append(kAxisY, ry);
            break;
        case 6:
            append(kAxisX, rx);
            break;
        default:
            break;
        }
    }
    Matrix4x4 place;
    translationMatrix(place, MatrixBuild::Set, position.x, position.y, position.z);
    // P*A*B*basis: the basis first.
    Matrix4x4 m = basis;
    multiplyMatrix4x4(m, m, shearB);
    multiplyMatrix4x4(m, m, shearA);
    multiplyMatrix4x4(m, m, place);
    // Scaling the columns last makes the scale apply first to a point, ahead of the rotation and
    // shears.
    scaleMatrixColumns(m, ScaleCheck::None, scale.x, scale.y, scale.z);
    matrix = m;
    return true;
}

// p.w is not read; the translation is added in full whatever it holds. The local result allows out
// and p to be the same vector.
void transformPoint3D(const Matrix4x4& m, Vector4& out, const Vector4& p) {
    Vector4 r;
    r.x = m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12];
    r.y = m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13];
    r.z = m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14];
    r.w = m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15];
    out = r;
}

void projectPoint3D(const Matrix4x4& m, Vector4& out, const Vector4& p) {
    transformPoint3D(m, out, p);
    // Only x and y are divided, so z and w stay available undivided. A weight of 0 leaves x and y
    // as they are.
    if (out.w != 0.0f) {
        out.x /= out.w;
        out.y /= out.w;
    }
}

void transformVectors4D(const Matrix4x4& m, Vector4* out, const Vector4* in, int32_t count) {
    for (int32_t i = 0; i < count; ++i) {
        // The copy allows in and out to be the same array. Here the input's own w counts, so a
        // vector with w = 0 is turned and scaled but not moved.
        Vector4 p = in[i];
        out[i] = {m.m[0] * p.x + m.m[4] * p.y + m.m[8] * p.z + m.m[12] * p.w,
                  m.m[1] * p.x + m.m[5] * p.y + m.m[9] * p.z + m.m[13] * p.w,
                  m.m[2] * p.x + m.m[6] * p.y + m.m[10] * p.z + m.m[14] * p.w,
                  m.m[3] * p.x + m.m[7] * p.y + m.m[11] * p.z + m.m[15] * p.w};
    }
}

void transformPoints3D(const Matrix4x4& matrix, const Point3D* in, Point3D* out, int32_t count) {
    const double a0 = matrix.m[0], a1 = matrix.m[1], a2 = matrix.m[2];
    const double b0 = matrix.m[4], b1 = matrix.m[5], b2 = matrix.m[6];
    const double c0 = matrix.m[8], c1 = matrix.m[9], c2 = matrix.m[10];
    const double t0 = matrix.m[12], t1 = matrix.m[13], t2 = matrix.m[14];
    for (int32_t i = 0; i < count; ++i) {
        // Copied before out[i] is written, which transformPoints3DInPlace depends on when it
        // passes one array for both.
        Point3D p = in[i];
        out[i] = {a0 * p.x + b0 * p.y + c0 * p.z + t0, a1 * p.x + b1 * p.y + c1 * p.z + t1,
                  a2 * p.x + b2 * p.y + c2 * p.z + t2};
    }
}

void transformPoints3DInPlace(const Matrix4x4& matrix, Point3D* points, int32_t count) {
    transformPoints3D(matrix, points, points, count);
}

void transformStridedPoints(const Matrix4x4& matrix, const uint8_t* input, int32_t stride, int32_t count,
                            Vector4* out) {
    for (int32_t i = 0; i < count; ++i) {
        float xyz[3];
        // The stride is in bytes and need not suit float alignment, hence memcpy. The offset is
        // computed in 64 bits because count times stride can pass the 32-bit range: 100000 points
        // of 30000 bytes reach 3000000000.
        std::memcpy(xyz, input + static_cast<int64_t>(i) * stride, sizeof(xyz));
        transformPoint3D(matrix, out[i], {xyz[0], xyz[1], xyz[2], 1.0f});
    }
}

void projectPointToInt(const Matrix4x4& matrix, const SPOINT& point, SPOINT& out, const Matrix4x4* projection) {
    // The projection is appended, so the point goes through matrix first. Working on a copy keeps
    // both inputs unchanged.
    Matrix4x4 m = matrix;
    if (projection)
        multiplyMatrix4x4(m, matrix, *projection);
    Vector4 r;
    transformPoint3D(m, r, {static_cast<float>(point.x), static_cast<float>(point.y), 0.0f, 1.0f});
    if (r.w != 0.0f) {
        r.x /= r.w;
        r.y /= r.w;
    }
    out = {rintToInt32(r.x), rintToInt32(r.y)};
}

void projectPoint3DToInt(const Matrix4x4& matrix, const int32_t point[3], int32_t out[3],
                         const Matrix4x4* projection) {
    Matrix4x4 m = matrix;
    if (projection)
        multiplyMatrix4x4(m, matrix, *projection);
    Vector4 r;
    transformPoint3D(m, r,
                     {static_cast<float>(point[0]), static_cast<float>(point[1]), static_cast<float>(point[2]), 1.0f});
    // Unlike projectPoint3D, this divides z as well, so all three outputs are on the projected
    // scale before rounding.
    if (r.w != 0.0f) {
        r.x /= r.w;
        r.y /= r.w;
        r.z /= r.w;
    }
    out[0] = rintToInt32(r.x);
    out[1] = rintToInt32(r.y);
    out[2] = rintToInt32(r.z);
}

}  // namespace tuvo
