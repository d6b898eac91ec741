// The 4x4 matrix library behind everything three-dimensional in the display
// list: Matrix3D and its static helpers, the 3D position and rotation of
// display objects, projection of points to the stage, and the 3D matrices of
// layers. Plain single-precision arithmetic: nothing here allocates or
// raises a script error; callers check their inputs.
//
// Layout: 16 floats in column-major order (the order of Matrix3D.rawData):
// m0..m3 the image of the x axis, m4..m7 of y, m8..m11 of z, m12..m14 the
// translation, m15 the homogeneous weight. A point maps as
// x' = m0*x + m4*y + m8*z + m12 (likewise rows 1 and 2), w' = m3*x + m7*y +
// m11*z + m15.
//
// Composition: multiplyMatrix4x4(dst, A, B) applies A first, then B (B*A for
// column vectors). Appending X to M gives X*M (X after M); prepending gives
// M*X (X before M). Angles are radians.
#pragma once

#include <cstdint>

#include "player/base/geom/SMATRIX.h"

namespace tuvo {

struct Matrix4x4 {
    float m[16];

    // Element at row r of column c.
    float& at(int r, int c) { return m[c * 4 + r]; }
    float at(int r, int c) const { return m[c * 4 + r]; }
};

struct Vector4 {
    float x, y, z, w;
};

struct Quaternion {
    float x, y, z, w;  // w is the scalar part
};

struct Scale3 {
    float x, y, z;
};

// A matrix split into translation (w = 0), an orthonormal rotation and a
// scale per axis.
struct Decomposition {
    Vector4 translation;
    Matrix4x4 rotation;
    Scale3 scale;
};

// Whether a builder replaces its matrix or appends the new transform to it.
enum class MatrixBuild : uint8_t { Append, Set };

enum Axis3D : int32_t { kAxisX = 0, kAxisY = 1, kAxisZ = 2 };

// ---- construction ----
void initMatrix4x4Diagonal(Matrix4x4& out, float value);
inline Matrix4x4 identityMatrix4x4() {
    Matrix4x4 r;
    initMatrix4x4Diagonal(r, 1.0f);
    return r;
}
// 16 values in column order, set or appended.
void setOrAppendMatrix4x4(Matrix4x4& matrix, MatrixBuild build, const float values[16]);
void translationMatrix(Matrix4x4& matrix, MatrixBuild build, float tx, float ty, float tz);
void scaleMatrix(Matrix4x4& matrix, MatrixBuild build, float sx, float sy, float sz);
// The rotation about one axis; null (matrix unchanged) for another axis.
Matrix4x4* axisRotationMatrix(Matrix4x4& matrix, int32_t axis, MatrixBuild build, float angle);
// Builds the axis rotation and prepends it (it applies before the matrix).
void prependAxisRotation(Matrix4x4& matrix, int32_t axis, float angle);
// Rotation about a unit axis (not normalised here), computed in double.
void axisAngleRotationMatrix(Matrix4x4& matrix, const Vector4& axis, MatrixBuild build, float angle);
// The rotation of a quaternion (not normalised here).
void quaternionToMatrix(Matrix4x4& matrix, const Quaternion& q, MatrixBuild build);
// The projection with focal factor f = cot(fov / 2); returns f * width.
float perspectiveMatrix(Matrix4x4& matrix, MatrixBuild build, float width, float height, float fieldOfView);
// A 2D placement matrix as a 3D one (tx and ty from twips to float); a
// matrix of an unknown mode leaves the output untouched.
void matrix4x4FromSMATRIX(Matrix4x4& out, const SMATRIX& m, float zScale);
inline void matrix4x4FromSMATRIX1(Matrix4x4& out, const SMATRIX& m) { matrix4x4FromSMATRIX(out, m, 1.0f); }
void matrix4x4FromDoubles(Matrix4x4& out, const double values[16]);
inline void copyMatrix4x4(Matrix4x4& out, const Matrix4x4& in) { out = in; }
void transposeMatrix4x4(Matrix4x4& matrix);

// ---- arithmetic ----
// dst = B*A (A applied first); dst may be A or B.
void multiplyMatrix4x4(Matrix4x4& dst, const Matrix4x4& a, const Matrix4x4& b);
// Gauss-Jordan with partial pivoting; false (matrix unchanged) when a pivot
// is exactly 0.
bool invertMatrix4x4(Matrix4x4& matrix);
float determinant4x4(const Matrix4x4& matrix);
// The expansion older content reads: the negated determinant.
float legacyDeterminant4x4(const Matrix4x4& matrix);
// Whether the scale may be applied: invertible before and after.
enum class ScaleCheck : uint8_t { None, KeepInvertible };
bool scaleMatrixColumns(Matrix4x4& matrix, ScaleCheck check, float sx, float sy, float sz);
bool scaleKeepsInvertible(const Matrix4x4& matrix, float sx, float sy, float sz);
// Divides x, y, z and w by the length of (x, y, z); a zero length leaves it.
void normalizeVector3(Vector4& v);

// ---- decomposition and interpolation ----
// False (outputs untouched) when the 3x3 part is singular.
bool decomposeMatrix4x4(const Matrix4x4& matrix, Vector4& translation, Matrix4x4& rotation, Scale3& scale);
inline bool decomposeMatrix4x4(const Matrix4x4& matrix, Decomposition& out) {
    return decomposeMatrix4x4(matrix, out.translation, out.rotation, out.scale);
}
bool decomposeEuler(const Matrix4x4& matrix, Vector4& translation, Vector4& euler, Scale3& scale);
// Angles of R = Rz*Ry*Rx (x applied first).
Vector4 eulerFromRotation(const Matrix4x4& rotation);
enum class QuaternionNorm : uint8_t { Raw, Normalize };
Quaternion matrixToQuaternion(const Matrix4x4& rotation, QuaternionNorm norm);
void quaternionToAxisAngle(const Quaternion& q, Vector4& axis, float& angle);
Quaternion slerpQuaternion(const Quaternion& q0, const Quaternion& q1, float t);
// matrix := the rotation-and-translation interpolation toward target.
void interpolateMatrix4x4(Matrix4x4& matrix, const Matrix4x4& target, float t);
// Turns the matrix to look from its position at the target; false when the
// target is at the position or the up vector is parallel to the direction.
bool pointAtMatrix4x4(Matrix4x4& matrix, const Vector4& target, const Vector4& up, int32_t constraint);
bool shearMatrices(const Matrix4x4& matrix, Vector4& translation, Matrix4x4& shearA, Matrix4x4& shearB,
                   Matrix4x4& rotation, Scale3& scale);

// ---- point transforms ----
struct Point3D {
    double x, y, z;
};
// The full product with w = 1, no division.
void transformPoint3D(const Matrix4x4& matrix, Vector4& out, const Vector4& point);
// As transformPoint3D, then x and y divided by w' when w' != 0.
void projectPoint3D(const Matrix4x4& matrix, Vector4& out, const Vector4& point);
void transformVectors4D(const Matrix4x4& matrix, Vector4* out, const Vector4* in, int32_t count);
// Affine transforms of double triples (the weight row ignored).
void transformPoints3D(const Matrix4x4& matrix, const Point3D* in, Point3D* out, int32_t count);
void transformPoints3DInPlace(const Matrix4x4& matrix, Point3D* points, int32_t count);
void transformStridedPoints(const Matrix4x4& matrix, const uint8_t* input, int32_t stride, int32_t count,
                            Vector4* out);
// projection * matrix applied to (x, y, 0), divided by w' when w' != 0,
// rounded to nearest (ties to even).
void projectPointToInt(const Matrix4x4& matrix, const SPOINT& point, SPOINT& out, const Matrix4x4* projection);
void projectPoint3DToInt(const Matrix4x4& matrix, const int32_t point[3], int32_t out[3],
                         const Matrix4x4* projection);

}  // namespace tuvo
