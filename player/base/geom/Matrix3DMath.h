// 4 x 4 single-precision matrices for 3D transforms, column-major: element
// (row r, column c) is m[4c + r], m[12..14] the translation, vectors are
// columns. Appending A to m applies A after m (A * m); prepending applies it
// first (m * A). Every stored value is a float; products are formed in
// float as well, except where a routine says otherwise.
#pragma once

#include <cstdint>

namespace tuvo {

struct Matrix3DValues {
    float m[16];

    static Matrix3DValues identity();
    // a * b (b applied first).
    static Matrix3DValues product(const Matrix3DValues& a, const Matrix3DValues& b);
    void append(const Matrix3DValues& a) { *this = product(a, *this); }
    void prepend(const Matrix3DValues& a) { *this = product(*this, a); }
    void transpose();
    // Gauss-Jordan with the largest pivot of each column; false (and the
    // values unchanged) when a pivot is exactly 0.
    bool invert();
    // The full 4 x 4 determinant by 2 x 2 minors (m15 times the 3 x 3
    // determinant when the bottom row's first three elements are 0).
    float determinant() const;
    float determinant3x3() const;

    static Matrix3DValues translation(float x, float y, float z);
    static Matrix3DValues scale(float x, float y, float z);
    // Right-handed rotation by degrees about the axis (x, y, z), used as
    // given (a non-unit axis also scales).
    static Matrix3DValues rotation(double degrees, float x, float y, float z);
};

// Orientation styles of decompose and recompose.
enum class Orientation3D : uint8_t { EulerAngles, AxisAngle, Quaternion };

// Translation, rotation (by style) and scale; each as (x, y, z, w).
struct Matrix3DComponents {
    double translation[4] = {};
    double rotation[4] = {};
    double scale[4] = {};
};

// Gram-Schmidt decomposition; false (components all zero) when the upper
// 3 x 3 part is singular.
bool decomposeMatrix3D(const Matrix3DValues& m, Orientation3D style, Matrix3DComponents& out);
// m = T * R * S from the components. False for a quaternion whose squared
// length lies outside 0.99999..1.00001 (or is not finite).
bool recomposeMatrix3D(const Matrix3DComponents& c, Orientation3D style, Matrix3DValues& out);
// The normalized rotation quaternion (x, y, z, w) of the upper 3 x 3 part.
void rotationQuaternion(const Matrix3DValues& m, double q[4]);
// from interpolated toward to by t (clamped to 0..1): the rotation by
// spherical interpolation of the two quaternions (scales dropped), the
// translation linearly, m15 = 1.
Matrix3DValues interpolateMatrix3D(const Matrix3DValues& from, const Matrix3DValues& to, double t);
// The look-at frame: m's translation and scale kept, its rotation replaced
// by the orthonormal frame whose third axis points from target to m's
// position and whose first axis is up x that direction. False (m
// unchanged) when the target is the position or up is parallel to it.
bool lookAtMatrix3D(Matrix3DValues& m, const double target[3], const double up[3]);

}  // namespace tuvo
