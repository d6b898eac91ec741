// Affine matrices in double precision for the bounds tests, and the
// device box of a rectangle carried through one.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/base/geom/SRECT.h"

namespace tuvo::test {

struct Affine {
    double a, b, c, d, tx, ty;  // pixels
};

// The matrix that applies `first`, then `second`.
inline Affine then(const Affine& first, const Affine& second) {
    return {first.a * second.a + first.b * second.c, first.a * second.b + first.b * second.d,
            first.c * second.a + first.d * second.c, first.c * second.b + first.d * second.d,
            first.tx * second.a + first.ty * second.c + second.tx, first.tx * second.b + first.ty * second.d + second.ty};
}

// The box (l, t)-(r, b) pixels through m, in device pixels supersampled by
// `factor`, widened to whole sub-pixels.
inline SRECT boxThrough(const Affine& m, double l, double t, double r, double b, int32_t factor) {
    double xs[4], ys[4];
    const double px[4] = {l, r, r, l}, py[4] = {t, t, b, b};
    for (int i = 0; i < 4; ++i) {
        xs[i] = (m.a * px[i] + m.c * py[i] + m.tx) * factor;
        ys[i] = (m.b * px[i] + m.d * py[i] + m.ty) * factor;
    }
    return {int32_t(std::floor(*std::min_element(xs, xs + 4))), int32_t(std::ceil(*std::max_element(xs, xs + 4))),
            int32_t(std::floor(*std::min_element(ys, ys + 4))), int32_t(std::ceil(*std::max_element(ys, ys + 4)))};
}

}  // namespace tuvo::test
