/*
 * Does the arithmetic of 4 x 4 matrices stored by columns, with the translation in elements 12 to
 * 14. Decomposition orthonormalizes the three axis columns in double precision and reads
 * translation, scale and rotation from them; recomposition builds a matrix back from those parts,
 * and both must be given the same orientation style. Interpolation takes its rotations through the
 * decomposition, so it blends orientations rather than matrix elements. Results are stored in
 * single precision, and the operations that can fail report it by returning false.
 */
#include "player/base/geom/Matrix3DMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace tuvo {

namespace {

constexpr double kPi = 3.14159265358979323846;

double length3(const double v[3]) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }

// The components are finished in locals before any is stored, so out may be the same array as a or
// b.
void cross(const double a[3], const double b[3], double out[3]) {
    double x = a[1] * b[2] - a[2] * b[1], y = a[2] * b[0] - a[0] * b[2], z = a[0] * b[1] - a[1] * b[0];
    out[0] = x;
    out[1] = y;
    out[2] = z;
}

// The rotation matrix of a unit quaternion (x, y, z, w).
void quaternionToRotation(const double q[4], double r[16]) {
    // Only the nine rotation elements are written; the caller sets up the rest. The formulas hold
    // for a quaternion of length one, and another length would distort the axes.
    double x = q[0], y = q[1], z = q[2], w = q[3];
    r[0] = 1 - 2 * (y * y + z * z);
    r[1] = 2 * (x * y + z * w);
    r[2] = 2 * (x * z - y * w);
    r[4] = 2 * (x * y - z * w);
    r[5] = 1 - 2 * (x * x + z * z);
    r[6] = 2 * (y * z + x * w);
    r[8] = 2 * (x * z + y * w);
    r[9] = 2 * (y * z - x * w);
    r[10] = 1 - 2 * (x * x + y * y);
}

// The quaternion of an orthonormal rotation (upper 3 x 3 of r, column-major).
void rotationToQuaternion(const double r[16], double q[4]) {
    auto at = [&](int row, int column) { return r[4 * column + row]; };
    double trace = at(0, 0) + at(1, 1) + at(2, 2);
    // The trace plus one is four times the square of w, so a positive trace means w above 0.5 and
    // a divisor well away from zero.
    if (trace > 0) {
        double w = std::sqrt(trace + 1) / 2, f = 1 / (4 * w);
        q[0] = (at(2, 1) - at(1, 2)) * f;
        q[1] = (at(0, 2) - at(2, 0)) * f;
        q[2] = (at(1, 0) - at(0, 1)) * f;
        q[3] = w;
        return;
    }
    // Otherwise the component with the largest diagonal element is solved first, which keeps its
    // divisor large. A half turn about z has the diagonal -1, -1, 1: i becomes 2, qi is 1 and w is
    // 0.
    int i = 0;
    if (at(1, 1) > at(0, 0))
        i = 1;
    if (at(2, 2) > at(i, i))
        i = 2;
    // j and k follow i in cyclic order; swapping them would flip the sign of w.
    int j = (i + 1) % 3, k = (i + 2) % 3;
    double qi = std::sqrt(at(i, i) - at(j, j) - at(k, k) + 1) / 2;
    double f = qi != 0 ? 1 / (4 * qi) : 0;
    q[i] = qi;
    q[3] = (at(k, j) - at(j, k)) * f;
    q[j] = (at(j, i) + at(i, j)) * f;
    q[k] = (at(k, i) + at(i, k)) * f;
}

void toDoubles(const Matrix3DValues& m, double out[16]) {
    for (int i = 0; i < 16; ++i)
        out[i] = m.m[i];
}

}  // namespace

Matrix3DValues Matrix3DValues::identity() {
    Matrix3DValues r{};
    r.m[0] = r.m[5] = r.m[10] = r.m[15] = 1;
    return r;
}

// With column vectors b acts first and a second. The product of translation(5, 0, 0) and scale(2,
// 2, 2) takes x = 1 to 7. The sum goes into a separate result, so a and b may be the same matrix.
Matrix3DValues Matrix3DValues::product(const Matrix3DValues& a, const Matrix3DValues& b) {
    Matrix3DValues r{};
    for (int c = 0; c < 4; ++c) {
        for (int row = 0; row < 4; ++row) {
            float sum = 0;
            for (int k = 0; k < 4; ++k)
                sum += a.m[4 * k + row] * b.m[4 * c + k];
            r.m[4 * c + row] = sum;
        }
    }
    return r;
}

// Visiting only the elements above the diagonal swaps each pair once; a full loop would swap
// everything back.
void Matrix3DValues::transpose() {
    for (int r = 0; r < 4; ++r)
        for (int c = r + 1; c < 4; ++c)
            std::swap(m[4 * c + r], m[4 * r + c]);
}

// Gauss-Jordan elimination: the row operations that turn the left half into the identity turn the
// right half into the inverse. The matrix is written only after all four columns succeed, so a
// false return leaves it unchanged.
bool Matrix3DValues::invert() {
    // a holds the matrix by rows beside the identity.
    float a[4][8];
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            a[r][c] = m[4 * c + r];
            a[r][c + 4] = r == c ? 1.0f : 0.0f;
        }
    }
    for (int c = 0; c < 4; ++c) {
        // The row with the largest magnitude in this column becomes the pivot, which limits the
        // growth of rounding errors and avoids a zero diagonal element when another row can serve.
        int pivot = c;
        for (int r = c + 1; r < 4; ++r)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c]))
                pivot = r;
        if (a[pivot][c] == 0.0f)
            return false;
        if (pivot != c)
            for (int k = 0; k < 8; ++k)
                std::swap(a[pivot][k], a[c][k]);
        // The pivot is copied because the loop overwrites a[c][c] on its way through the row; f
        // below is a copy for the same reason.
        float p = a[c][c];
        for (int k = 0; k < 8; ++k)
            a[c][k] /= p;
        for (int r = 0; r < 4; ++r) {
            if (r == c)
                continue;
            float f = a[r][c];
            if (f == 0.0f)
                continue;
            for (int k = 0; k < 8; ++k)
                a[r][k] -= f * a[c][k];
        }
    }
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            m[4 * c + r] = a[r][c + 4];
    return true;
}

float Matrix3DValues::determinant3x3() const {
    return m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) +
           m[8] * (m[1] * m[6] - m[5] * m[2]);
}

float Matrix3DValues::determinant() const {
    // With these three elements zero, expanding along the bottom row leaves a single term.
    if (m[3] == 0 && m[7] == 0 && m[11] == 0)
        return m[15] * determinant3x3();
    // Minors of the top two rows (columns i, j) and the bottom two.
    auto at = [&](int row, int column) { return m[4 * column + row]; };
    // Laplace expansion by row pairs: each s minor is multiplied by the c minor of the two columns
    // it does not use, so s0 (columns 0 and 1) goes with c5 (columns 2 and 3).
    float s0 = at(0, 0) * at(1, 1) - at(1, 0) * at(0, 1);
    float s1 = at(0, 0) * at(1, 2) - at(1, 0) * at(0, 2);
    float s2 = at(0, 0) * at(1, 3) - at(1, 0) * at(0, 3);
    float s3 = at(0, 1) * at(1, 2) - at(1, 1) * at(0, 2);
    float s4 = at(0, 1) * at(1, 3) - at(1, 1) * at(0, 3);
    float s5 = at(0, 2) * at(1, 3) - at(1, 2) * at(0, 3);
    float c5 = at(2, 2) * at(3, 3) - at(3, 2) * at(2, 3);
    float c4 = at(2, 1) * at(3, 3) - at(3, 1) * at(2, 3);
    float c3 = at(2, 1) * at(3, 2) - at(3, 1) * at(2, 2);
    float c2 = at(2, 0) * at(3, 3) - at(3, 0) * at(2, 3);
    float c1 = at(2, 0) * at(3, 2) - at(3, 0) * at(2, 2);
    float c0 = at(2, 0) * at(3, 1) - at(3, 0) * at(2, 1);
    return s0 * c5 - s1 * c4 + s2 * c3 + s3 * c2 - s4 * c1 + s5 * c0;
}

Matrix3DValues Matrix3DValues::translation(float x, float y, float z) {
    Matrix3DValues r = identity();
    r.m[12] = x;
    r.m[13] = y;
    r.m[14] = z;
    return r;
}

Matrix3DValues Matrix3DValues::scale(float x, float y, float z) {
    Matrix3DValues r = identity();
    r.m[0] = x;
    r.m[5] = y;
    r.m[10] = z;
    return r;
}

// The axis must have length one, since it is not normalized here. A positive angle about z turns
// the x axis towards y: at 90 degrees the first column becomes (0, 1, 0), up to rounding.
Matrix3DValues Matrix3DValues::rotation(double degrees, float x, float y, float z) {
    double theta = degrees * kPi / 180;
    double c = std::cos(theta), s = std::sin(theta), g = 1 - c;
    double X = x, Y = y, Z = z;
    Matrix3DValues r = identity();
    r.m[0] = float(X * X + (1 - X * X) * c);
    r.m[1] = float(X * Y * g + Z * s);
    r.m[2] = float(X * Z * g - Y * s);
    r.m[4] = float(X * Y * g - Z * s);
    r.m[5] = float(Y * Y + (1 - Y * Y) * c);
    r.m[6] = float(Y * Z * g + X * s);
    r.m[8] = float(X * Z * g + Y * s);
    r.m[9] = float(Y * Z * g - X * s);
    r.m[10] = float(Z * Z + (1 - Z * Z) * c);
    return r;
}

// The components are reset first, so a singular matrix returns false with default values in out.
// Shear is removed by the orthogonalization and is not reported.
bool decomposeMatrix3D(const Matrix3DValues& values, Orientation3D style, Matrix3DComponents& out) {
    out = Matrix3DComponents();
    if (values.determinant3x3() == 0)
        return false;
    double r[16];
    toDoubles(values, r);
    // These point into r, so the loop orthonormalizes r in place and the style cases below read a
    // rotation from it.
    double* col[3] = {&r[0], &r[4], &r[8]};
    double scale[3];
    auto dot = [](const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    for (int i = 0; i < 3; ++i) {
        // Gram-Schmidt: the parts along the earlier columns are subtracted before this column is
        // measured, so the order x, y, z decides which axis keeps its direction.
        for (int j = 0; j < i; ++j) {
            double d = dot(col[i], col[j]);
            for (int k = 0; k < 3; ++k)
                col[i][k] -= d * col[j][k];
        }
        scale[i] = std::sqrt(dot(col[i], col[i]));
        // A length this close to one is reported as exactly 1 and the column is left undivided, so
        // 1.0005 gives a scale of 1.
        if (std::fabs(scale[i] - 1) < 0.001) {
            scale[i] = 1;
        } else {
            for (int k = 0; k < 3; ++k)
                col[i][k] /= scale[i];
        }
    }
    double det = col[0][0] * (col[1][1] * col[2][2] - col[1][2] * col[2][1]) -
                 col[1][0] * (col[0][1] * col[2][2] - col[0][2] * col[2][1]) +
                 col[2][0] * (col[0][1] * col[1][2] - col[0][2] * col[1][1]);
    // A determinant of -1 means a mirrored frame, which no rotation can express, so the reflection
    // moves into the z scale. For scale(-1, 1, 1) the result is a half turn about y with the scale
    // (1, 1, -1).
    if (std::fabs(det + 1) < 1e-5) {
        scale[2] = -scale[2];
        for (int k = 0; k < 3; ++k)
            col[2][k] = -col[2][k];
    }
    out.translation[0] = values.m[12];
    out.translation[1] = values.m[13];
    out.translation[2] = values.m[14];
    for (int i = 0; i < 3; ++i)
        out.scale[i] = scale[i];
    switch (style) {
        case Orientation3D::EulerAngles: {
            // Rounding can push the element slightly past one, where asin would give NaN.
            double y = -std::asin(std::clamp(r[2], -1.0, 1.0));
            double x, z;
            // Both arguments of each atan2 here carry the factor cos(y). It is not negative within
            // asin's range and so leaves the angles alone, but near zero it would leave little
            // more than rounding noise.
            if (std::fabs(std::cos(y)) >= 1e-5) {
                x = std::atan2(r[6], r[10]);
                z = std::atan2(r[1], r[0]);
            } else {
                x = std::atan2(r[4], r[5]);
                z = 0;
            }
            out.rotation[0] = x;
            out.rotation[1] = y;
            out.rotation[2] = z;
            break;
        }
        case Orientation3D::Quaternion:
            rotationToQuaternion(r, out.rotation);
            break;
        case Orientation3D::AxisAngle: {
            double q[4];
            rotationToQuaternion(r, q);
            // The vector part is the axis times sin(angle / 2). Without a turn that sine is zero
            // and the axis is returned as zeros, which recomposeMatrix3D accepts as no rotation.
            double angle = 2 * std::acos(std::clamp(q[3], -1.0, 1.0));
            double s = std::sin(angle / 2);
            for (int i = 0; i < 3; ++i)
                out.rotation[i] = s != 0 ? q[i] / s : 0;
            out.rotation[3] = angle;
            break;
        }
    }
    return true;
}

// The components are narrowed to single precision before use. A false return comes before anything
// is written to out.
bool recomposeMatrix3D(const Matrix3DComponents& c, Orientation3D style, Matrix3DValues& out) {
    double r[16] = {};
    r[15] = 1;
    switch (style) {
        case Orientation3D::EulerAngles: {
            double cx = std::cos(float(c.rotation[0])), sx = std::sin(float(c.rotation[0]));
            double cy = std::cos(float(c.rotation[1])), sy = std::sin(float(c.rotation[1]));
            double cz = std::cos(float(c.rotation[2])), sz = std::sin(float(c.rotation[2]));
            // Rz * Ry * Rx.
            r[0] = cz * cy;
            r[1] = sz * cy;
            r[2] = -sy;
            r[4] = cz * sy * sx - sz * cx;
            r[5] = sz * sy * sx + cz * cx;
            r[6] = cy * sx;
            r[8] = cz * sy * cx + sz * sx;
            r[9] = sz * sy * cx - cz * sx;
            r[10] = cy * cx;
            break;
        }
        case Orientation3D::AxisAngle: {
            double axis[3] = {float(c.rotation[0]), float(c.rotation[1]), float(c.rotation[2])};
            double len = length3(axis);
            // A zero axis stays zero, and the quaternion then yields the identity rotation
            // whatever the angle.
            if (len != 0)
                for (double& a : axis)
                    a /= len;
            double theta = float(c.rotation[3]);
            double q[4] = {axis[0] * std::sin(theta / 2), axis[1] * std::sin(theta / 2), axis[2] * std::sin(theta / 2),
                           std::cos(theta / 2)};
            quaternionToRotation(q, r);
            break;
        }
        case Orientation3D::Quaternion: {
            double q[4] = {float(c.rotation[0]), float(c.rotation[1]), float(c.rotation[2]), float(c.rotation[3])};
            double n = q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3];
            // The squared length must be within 0.00001 of one; the quaternion is rejected rather
            // than normalized. NaN needs the isfinite test because it passes both comparisons.
            if (!std::isfinite(n) || n < 0.99999 || n > 1.00001)
                return false;
            quaternionToRotation(q, r);
            break;
        }
    }
    // T * R * S: the columns of R scaled, then the translation.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out.m[4 * column + row] = float(r[4 * column + row] * float(c.scale[column]));
    out.m[3] = out.m[7] = out.m[11] = 0;
    out.m[12] = float(c.translation[0]);
    out.m[13] = float(c.translation[1]);
    out.m[14] = float(c.translation[2]);
    out.m[15] = 1;
    return true;
}

void rotationQuaternion(const Matrix3DValues& m, double q[4]) {
    // The rotation of the orthonormalized columns, so that scales (and a
    // scale's sign) do not bend it.
    Matrix3DComponents c;
    // A singular matrix cannot be decomposed; its raw columns are used in that case.
    if (decomposeMatrix3D(m, Orientation3D::Quaternion, c)) {
        for (int i = 0; i < 4; ++i)
            q[i] = c.rotation[i];
    } else {
        double r[16];
        toDoubles(m, r);
        rotationToQuaternion(r, q);
    }
    double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n > 0)
        for (int i = 0; i < 4; ++i)
            q[i] /= n;
}

// Rotations are blended along the arc between the two quaternions and translations linearly. The
// scales of both matrices are left out, so the result is a pure rotation with a translation, even
// at t = 0 or 1.
Matrix3DValues interpolateMatrix3D(const Matrix3DValues& from, const Matrix3DValues& to, double t) {
    t = t >= 0 ? std::min(t, 1.0) : 0.0;  // NaN counts as 0
    double qa[4], qb[4];
    rotationQuaternion(from, qa);
    rotationQuaternion(to, qb);
    double d = qa[0] * qb[0] + qa[1] * qb[1] + qa[2] * qb[2] + qa[3] * qb[3];
    // A quaternion and its negative describe the same rotation; flipping one makes the blend take
    // the shorter way round.
    if (d < 0) {
        for (double& v : qb)
            v = -v;
        d = -d;
    }
    double wa = 1 - t, wb = t;
    // For nearly equal rotations sin(theta) approaches zero, so the linear weights are kept and
    // the normalization below restores the length. From no turn to 90 degrees about z at t = 0.5,
    // theta is 45 degrees and both weights are about 0.541, which gives a 45 degree turn.
    if (1 - d > 0.01) {
        double theta = std::acos(std::min(d, 1.0));
        wa = std::sin((1 - t) * theta) / std::sin(theta);
        wb = std::sin(t * theta) / std::sin(theta);
    }
    double q[4];
    for (int i = 0; i < 4; ++i)
        q[i] = wa * qa[i] + wb * qb[i];
    double n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
    if (n > 0)
        for (double& v : q)
            v /= n;
    double r[16] = {};
    quaternionToRotation(q, r);
    Matrix3DValues out = Matrix3DValues::identity();
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            out.m[4 * column + row] = float(r[4 * column + row]);
    for (int i = 12; i < 15; ++i)
        out.m[i] = float((1 - t) * from.m[i] + t * to.m[i]);
    out.m[15] = 1;
    return out;
}

// Turns the matrix in place while keeping its position and the lengths of its axis columns. It
// returns false, with the matrix untouched, when the target coincides with the position or up has
// no part across the viewing direction.
bool lookAtMatrix3D(Matrix3DValues& m, const double target[3], const double up[3]) {
    // The direction runs from the target to the position, so the third column points away from the
    // target. From (0, 0, 10) towards the origin with up (0, 1, 0), the three axes come out as x,
    // y and z unchanged.
    double d[3] = {m.m[12] - target[0], m.m[13] - target[1], m.m[14] - target[2]};
    double len = length3(d);
    if (len == 0)
        return false;
    for (double& v : d)
        v /= len;
    double first[3];
    cross(up, d, first);
    double firstLength = length3(first);
    if (firstLength == 0)
        return false;
    for (double& v : first)
        v /= firstLength;
    double second[3];
    // Both factors are perpendicular unit vectors, so the product already has length one.
    cross(d, first, second);
    const double* frame[3] = {first, second, d};
    for (int column = 0; column < 3; ++column) {
        // The old length has to be read before the loop below overwrites the column.
        double scale = std::sqrt(double(m.m[4 * column]) * m.m[4 * column] +
                                 double(m.m[4 * column + 1]) * m.m[4 * column + 1] +
                                 double(m.m[4 * column + 2]) * m.m[4 * column + 2]);
        for (int row = 0; row < 3; ++row)
            m.m[4 * column + row] = float(frame[column][row] * scale);
    }
    return true;
}

}  // namespace tuvo
