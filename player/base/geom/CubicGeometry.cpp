/*
 * Bounds a cubic curve and breaks it into quadratic pieces. The bounds start from the two end
 * points and grow by the curve's points at the derivative's roots, one coordinate at a time. The
 * splitter halves the curve recursively and appends its leaves to the caller's buffer in curve
 * order. That buffer also carries the depth chosen at the first leaf, so it is the state shared by
 * the whole recursion.
 */
#include "player/base/geom/CubicGeometry.h"

#include <cmath>

namespace tuvo {

void FloatRect::extend(FloatPoint p) {
    if (isEmpty()) {
        xmin = xmax = p.x;
        ymin = ymax = p.y;
        return;
    }
    if (p.x < xmin)
        xmin = p.x;
    else if (p.x > xmax)
        xmax = p.x;
    if (p.y < ymin)
        ymin = p.y;
    else if (p.y > ymax)
        ymax = p.y;
}

FloatPoint cubicPoint(const CubicCurve& c, float t) {
    float u = 1 - t;
    float a = u * u * u, b = 3 * u * u * t, d = 3 * u * t * t, e = t * t * t;
    return {a * c.p0.x + b * c.p1.x + d * c.p2.x + e * c.p3.x, a * c.p0.y + b * c.p1.y + d * c.p2.y + e * c.p3.y};
}

namespace {

FloatPoint mid(FloatPoint a, FloatPoint b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

// The roots of the derivative of one coordinate (a, b, c, d: the four
// control values) strictly inside (0, 1), extending the rectangle by the
// curve's points there.
template <typename Coordinate>
void extendAtExtrema(const CubicCurve& curve, Coordinate coordinate, FloatRect& out) {
    float p0 = coordinate(curve.p0), p1 = coordinate(curve.p1), p2 = coordinate(curve.p2), p3 = coordinate(curve.p3);
    // The derivative is r*t^2 + s*t + u. Control values 0, 1, 1, 0 give r = 0, s = -6, u = 3, so
    // the linear branch finds the single root 0.5.
    float r = -3 * p0 + 9 * p1 - 9 * p2 + 3 * p3;
    float s = 6 * p0 - 12 * p1 + 6 * p2;
    float u = -3 * p0 + 3 * p1;
    float roots[2];
    int n = 0;
    if (r != 0) {
        float discriminant = s * s - 4 * r * u;
        if (discriminant >= 0) {
            float root = std::sqrt(discriminant);
            roots[n++] = (root - s) / (2 * r);
            roots[n++] = (-s - root) / (2 * r);
        }
    } else if (s != 0) {
        roots[n++] = -u / s;
    }
    for (int i = 0; i < n; ++i) {
        if (roots[i] > 0 && roots[i] < 1)
            out.extend(cubicPoint(curve, roots[i]));
    }
}

FloatPoint mapped(const float* m, FloatPoint p) { return {m[0] * p.x + m[2] * p.y + m[4], m[1] * p.x + m[3] * p.y + m[5]}; }

}  // namespace

void splitCubicHalf(const CubicCurve& c, CubicCurve& first, CubicCurve& second) {
    FloatPoint a = mid(c.p0, c.p1), b = mid(c.p1, c.p2), d = mid(c.p2, c.p3);
    FloatPoint e = mid(a, b), f = mid(b, d);
    FloatPoint m = mid(e, f);
    first = {c.p0, a, e, m};
    second = {m, f, d, c.p3};
}

FloatRect cubicBounds(const CubicCurve& c) {
    FloatRect out;
    out.extend(c.p0);
    out.extend(c.p3);
    extendAtExtrema(c, [](FloatPoint p) { return p.x; }, out);
    extendAtExtrema(c, [](FloatPoint p) { return p.y; }, out);
    return out;
}

void splitCubicToQuads(const CubicCurve& c, int32_t depth, float tolerance, QuadSplitBuffer& out) {
    // The quadratic's control passes through the cubic's midpoint.
    FloatPoint q = {2 * (c.p0.x / 8 + 3 * c.p1.x / 8 + 3 * c.p2.x / 8 + c.p3.x / 8) - (c.p0.x + c.p3.x) / 2,
                    2 * (c.p0.y / 8 + 3 * c.p1.y / 8 + 3 * c.p2.y / 8 + c.p3.y / 8) - (c.p0.y + c.p3.y) / 2};
    float g = 1, h = 0;
    // Once a depth is set, g = 1 and h = 0 keep the distance test false, so the depth alone ends
    // the recursion.
    if (out.depth < 0) {
        // One third of the start plus two thirds of q is the first control of the cubic that
        // equals the quadratic. Its squared distance from the real control is compared with the
        // squared limit, which needs no root.
        FloatPoint onQuad = mapped(out.matrix, {c.p0.x / 3 + 2 * q.x / 3, c.p0.y / 3 + 2 * q.y / 3});
        FloatPoint control = mapped(out.matrix, c.p1);
        float ex = onQuad.x - control.x, ey = onQuad.y - control.y;
        g = ex * ex + ey * ey;
        h = (2 * tolerance) * (2 * tolerance);
    }
    if (depth == out.depth || depth >= QuadSplitBuffer::kMaxDepth || g < h) {
        if (out.count + 4 <= QuadSplitBuffer::kMaxPieces * 4) {
            float* p = out.pieces + out.count;
            p[0] = q.x;
            p[1] = q.y;
            p[2] = c.p3.x;
            p[3] = c.p3.y;
            out.count += 4;
        }
        out.depth = depth;
        return;
    }
    CubicCurve first, second;
    splitCubicHalf(c, first, second);
    // The first half must go first: its leaf fixes the depth for the rest. Acceptance at depth 2
    // gives four pieces.
    splitCubicToQuads(first, depth + 1, tolerance, out);
    splitCubicToQuads(second, depth + 1, tolerance, out);
}

}  // namespace tuvo
