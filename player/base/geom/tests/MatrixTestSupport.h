// Helpers of the geometry tests: matrices built from real numbers, and the
// exact (double) mapping the fixed and float forms approximate.
#pragma once

#include <cmath>
#include <cstdint>

#include "player/base/geom/SMATRIX.h"

namespace tuvo {

struct RealMatrix {
    double a, b, c, d, tx, ty;
};

inline RealMatrix realOf(const SMATRIX& m) {
    return {m.getA(), m.getB(), m.getC(), m.getD(), static_cast<double>(m.tx), static_cast<double>(m.ty)};
}

inline SMATRIX fixedMatrix(double a, double b, double c, double d, int32_t tx, int32_t ty) {
    SMATRIX m{};
    m.mode = kMatrixFixed;
    m.a = static_cast<int32_t>(std::lround(a * 65536.0));
    m.b = static_cast<int32_t>(std::lround(b * 65536.0));
    m.c = static_cast<int32_t>(std::lround(c * 65536.0));
    m.d = static_cast<int32_t>(std::lround(d * 65536.0));
    m.tx = tx;
    m.ty = ty;
    return m;
}

inline SMATRIX floatMatrix(float a, float b, float c, float d, int32_t tx, int32_t ty) {
    SMATRIX m{};
    m.mode = kMatrixFloat;
    m.setFloats(a, b, c, d);
    m.tx = tx;
    m.ty = ty;
    return m;
}

inline void mapReal(const RealMatrix& m, double x, double y, double& ox, double& oy) {
    ox = m.a * x + m.c * y + m.tx;
    oy = m.b * x + m.d * y + m.ty;
}

}  // namespace tuvo
