/*
 * Inverts and chains 2D affine maps of the form x' = a*x + c*y + tx, y' = b*x + d*y + ty, with a
 * shorter path when b and c are zero.
 */
#include "player/base/geom/AffineF.h"

#include <cmath>

namespace tuvo {

AffineF AffineF::invert(const AffineF& m) {
    // Scale 2 with tx 10 gives scale 0.5 and tx -5.
    if (m.b == 0.0f && m.c == 0.0f) {
        float ia = 1.0f / m.a;
        float id = 1.0f / m.d;
        return {ia, 0.0f, 0.0f, id, m.tx * -ia, m.ty * -id};
    }
    float det = std::fma(m.a, m.d, -(m.b * m.c));
    // A map without an inverse gives the identity.
    if (det == 0.0f)
        return {1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f};
    float cd = m.c / det;
    float dd = m.d / det;
    float bd = m.b / det;
    float ad = m.a / det;
    return {dd, -m.b / det, -m.c / det, ad, std::fma(cd, m.ty, -(dd * m.tx)), std::fma(bd, m.tx, -(ad * m.ty))};
}

// The result applies m1 first, then m2; swapping them generally changes it.
AffineF AffineF::concat(const AffineF& m1, const AffineF& m2) {
    if (m1.b == 0.0f && m1.c == 0.0f && m2.b == 0.0f && m2.c == 0.0f)
        return {m1.a * m2.a, 0.0f, 0.0f, m1.d * m2.d, std::fma(m1.tx, m2.a, m2.tx), std::fma(m1.ty, m2.d, m2.ty)};
    AffineF r;
    r.a = std::fma(m1.a, m2.a, m1.b * m2.c);
    r.b = std::fma(m1.a, m2.b, m1.b * m2.d);
    r.c = std::fma(m1.c, m2.a, m1.d * m2.c);
    r.d = std::fma(m1.c, m2.b, m1.d * m2.d);
    r.tx = m1.ty * m2.c + (m1.tx * m2.a + m2.tx);
    r.ty = m1.tx * m2.b + (m1.ty * m2.d + m2.ty);
    return r;
}

}  // namespace tuvo
