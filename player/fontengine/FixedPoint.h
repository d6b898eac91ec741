#pragma once
// Bit-exact fixed-point arithmetic beyond the 16.16 helpers of EngineBase:
// 2.30 and 26.6 and 2.14 products and quotients, square roots, and the small
// 2x3 and 3x3 matrix operations of the scalers. Hinting decisions and pixel
// coverage depend on these results, so every rounding is spelled out.
//
// Formats: 16.16 (coordinates, scales), 2.30 (CFF font matrix), 26.6
// (TrueType interpreter), 2.14 (unit vectors), 21.11 (metric defaults),
// 8.8 (curve flattening).

#include <cstdint>

#include "player/fontengine/EngineBase.h"

namespace tuvo {

constexpr int32_t kFixedOne = 0x10000;
constexpr int32_t kFixed30One = 0x40000000;

struct WideProduct {
    int32_t high;
    uint32_t low;
};

int32_t fixedMul30(int32_t a, int32_t b);
int32_t fixedDiv30(int32_t a, int32_t b);
int32_t divWide(int64_t n, int32_t b);
WideProduct mulWide(int32_t a, int32_t b);
int32_t mulDivWide(int32_t a, int32_t b, int32_t c);
// a x b / 65536 rounded half away from zero (so that a value and its
// negation scale to negations of each other), saturated. Inline: the glyph
// loader scales every point with it.
inline int32_t fixedMulSymmetric(int32_t a, int32_t b) {
    int64_t p = int64_t(a) * b;
    int64_t q = p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16);
    return q > INT32_MAX ? INT32_MAX : (q < INT32_MIN ? INT32_MIN : int32_t(q));
}
int32_t mulF2Dot14(int32_t a, int32_t b);
int16_t mulF2Dot14Short(int32_t a, int32_t b);
int32_t mulF26Dot6(int32_t a, int32_t b);
int32_t divF26Dot6(int32_t a, int32_t b);
int16_t divF2Dot14(int32_t a, int32_t b);

int32_t sqrt2Dot30(int32_t a);
int32_t sqrtWide(int64_t n);
int32_t floorToMultipleOf3(int32_t a);
int32_t ceilToMultipleOf3(int32_t a);
int32_t log2Exact(uint32_t a);
int32_t trailingZeros(uint32_t a);
int32_t maxAbs(int32_t a, int32_t b);
void normalizeToUnit2Dot14(int32_t x, int32_t y, int32_t* ux, int32_t* uy);

// m00 m01 m10 m11 m20 m21: (x, y) -> (x*m00 + y*m10 + m20, x*m01 + y*m11 + m21).
struct Matrix2x3 {
    int32_t m00, m01, m10, m11, m20, m21;
};
// Row by row.
struct Matrix3x3 {
    int32_t m[3][3];
};

void composeMatrix30(Matrix2x3* dst, const Matrix2x3& m, const Matrix2x3& k);
void premultiply2x3(const Matrix3x3& v, Matrix2x3* m);
void foldPerspective(Matrix3x3* m);
void transformPointArrays(int n, int32_t* xs, int32_t* ys, const Matrix3x3& m, int32_t sx, int32_t sy, int32_t kx,
                          int32_t ky);
void scaleMatrixForSize(int32_t size, int32_t resX, int32_t resY, Matrix2x3* m);
bool isUniformScale(const Matrix2x3& m);
bool isIdentity2x2(const Matrix2x3& m);
bool isPositiveAxisScale(const Matrix2x3& m);
bool isUnitAxisFlip(const Matrix2x3& m);
bool hasOffDiagonal(const Matrix2x3& m);
bool hasNearDiagonalRow(const Matrix2x3& m);
int quarterTurnOf(const Matrix2x3& m);

}  // namespace tuvo
