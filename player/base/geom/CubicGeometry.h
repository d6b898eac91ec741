// Cubic Bézier curves of the drawing API: their exact bounds and their
// approximation by quadratic pieces, which is all the edge builder and the
// GPU tessellation take. Points are floats in the drawing's own units.
#pragma once

#include <cstdint>

#include "player/base/geom/SPOINT.h"

namespace tuvo {

struct CubicCurve {
    FloatPoint p0, p1, p2, p3;  // start, the two controls, end
};

// A rectangle of floats; a coordinate of 2^27 marks it empty.
struct FloatRect {
    static constexpr float kEmpty = 134217728.0f;
    float xmin = kEmpty, ymin = kEmpty, xmax = kEmpty, ymax = kEmpty;

    bool isEmpty() const { return xmin == kEmpty || ymin == kEmpty || xmax == kEmpty || ymax == kEmpty; }
    // An empty rectangle becomes the point; otherwise each axis grows on the
    // side the point lies beyond.
    void extend(FloatPoint p);
};

// The point at t (0..1).
FloatPoint cubicPoint(const CubicCurve& c, float t);
// de Casteljau at t = 0.5; the halves share the midpoint.
void splitCubicHalf(const CubicCurve& c, CubicCurve& first, CubicCurve& second);
// The exact bounds: the ends and the points where the derivative of either
// coordinate vanishes inside the curve.
FloatRect cubicBounds(const CubicCurve& c);

// The quadratic pieces of a cubic: (control x, control y, end x, end y)
// each, at most 32 (depth 5). The first piece decides the depth by its
// distance from the cubic's control in device space (through `matrix`,
// a 2x3 float matrix a, b, c, d, tx, ty); every later piece is split to the
// same depth.
struct QuadSplitBuffer {
    static constexpr int kMaxPieces = 32;
    static constexpr int kMaxDepth = 5;
    int32_t count = 0;  // floats used
    float pieces[kMaxPieces * 4] = {};
    int32_t depth = -1;  // of the first piece; -1 before any
    float matrix[6] = {1, 0, 0, 1, 0, 0};

    int32_t pieceCount() const { return count / 4; }
};
// Splits into the buffer; `tolerance` is the anti-alias factor of the
// target (device units per pixel).
void splitCubicToQuads(const CubicCurve& c, int32_t depth, float tolerance, QuadSplitBuffer& out);

}  // namespace tuvo
