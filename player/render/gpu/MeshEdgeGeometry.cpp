#include "player/render/gpu/MeshEdgeGeometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <type_traits>

namespace tuvo {

namespace {

// Halving stops at this depth even when truncation keeps the midpoint off
// x (it converges in about 32 steps for any int32 span).
constexpr int kMaxHalvings = 80;

struct IntegerY {
    using Type = int64_t;
    static Type half(Type v) { return v / 2; }
    static Type quarter(Type v) { return v / 4; }
};

template <typename Y>
typename Y::Type yAtXByHalving(const MeshEdge& e, int32_t x, int64_t* tx, int64_t* ty) {
    using T = typename Y::Type;
    if (x <= e.x0 || e.x0 == e.x1) {
        if (tx) {
            *tx = e.flags & kEdgeStraight ? int64_t{e.x1} - e.x0 : int64_t{e.cx} - e.x0;
            *ty = e.flags & kEdgeStraight ? int64_t{e.y1} - e.y0 : int64_t{e.cy} - e.y0;
        }
        return static_cast<T>(e.y0);
    }
    if (x >= e.x1) {
        if (tx) {
            *tx = e.flags & kEdgeStraight ? int64_t{e.x1} - e.x0 : int64_t{e.x1} - e.cx;
            *ty = e.flags & kEdgeStraight ? int64_t{e.y1} - e.y0 : int64_t{e.y1} - e.cy;
        }
        return static_cast<T>(e.y1);
    }
    if (e.flags & kEdgeStraight) {
        if (tx) {
            *tx = int64_t{e.x1} - e.x0;
            *ty = int64_t{e.y1} - e.y0;
        }
        if constexpr (std::is_same_v<T, int64_t>)
            return e.y0 + (int64_t{x} - e.x0) * (int64_t{e.y1} - e.y0) / (int64_t{e.x1} - e.x0);
        else
            return e.y0 + static_cast<double>(int64_t{x} - e.x0) * (int64_t{e.y1} - e.y0) /
                              static_cast<double>(int64_t{e.x1} - e.x0);
    }
    int64_t sx = e.x0, cx = e.cx, ex = e.x1;
    T sy = static_cast<T>(e.y0), cy = static_cast<T>(e.cy), ey = static_cast<T>(e.y1);
    T my = sy;
    for (int i = 0; i < kMaxHalvings; ++i) {
        int64_t mx = (sx + 2 * cx + ex) / 4;
        my = Y::quarter(sy + 2 * cy + ey);
        if (mx == x || ex - sx <= 1)
            break;
        if (x < mx) {
            cx = (sx + cx) / 2;
            cy = Y::half(sy + cy);
            ex = mx;
            ey = my;
        } else {
            cx = (cx + ex) / 2;
            cy = Y::half(cy + ey);
            sx = mx;
            sy = my;
        }
    }
    if (tx) {
        // The direction at the midpoint of the last half (twice the
        // difference of its two intermediate points).
        *tx = ex - sx;
        *ty = static_cast<int64_t>(ey - sy);
    }
    return my;
}

int32_t clampToInt32(int64_t v) {
    return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Parameter of a monotonic quadratic at x (x within the edge's range).
double tAtX(const MeshEdge& e, double x) {
    double a = double(e.x0) - 2.0 * e.cx + e.x1, b = 2.0 * (double(e.cx) - e.x0), c = e.x0 - x;
    double t;
    if (std::fabs(a) < 1e-9 * (std::fabs(b) + 1)) {
        t = b != 0 ? -c / b : 0.5;
    } else {
        double disc = std::max(0.0, b * b - 4 * a * c);
        double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
        double t1 = q / a, t2 = q != 0 ? c / q : t1;
        t = (t1 >= -1e-9 && t1 <= 1 + 1e-9) ? t1 : t2;
    }
    return std::clamp(t, 0.0, 1.0);
}

double curveX(const MeshEdge& e, double t) {
    return e.x0 + 2 * t * (double(e.cx) - e.x0) + t * t * (double(e.x0) - 2.0 * e.cx + e.x1);
}

}  // namespace

int32_t edgeYAtX(const MeshEdge& e, int32_t x) {
    return clampToInt32(yAtXByHalving<IntegerY>(e, x, nullptr, nullptr));
}

int32_t edgeYAndTangentAtX(const MeshEdge& e, int32_t x, int32_t& tx, int32_t& ty) {
    int64_t dx = 0, dy = 0;
    int32_t y = clampToInt32(yAtXByHalving<IntegerY>(e, x, &dx, &dy));
    // Only the direction matters: scale a long one down into int32.
    while (dx > INT32_MAX || dx < -INT32_MAX || dy > INT32_MAX || dy < -INT32_MAX) {
        dx /= 2;
        dy /= 2;
    }
    tx = static_cast<int32_t>(dx);
    ty = static_cast<int32_t>(dy);
    return y;
}

double edgeYAtXExact(const MeshEdge& e, double x) {
    if (x <= e.x0 || e.x0 == e.x1)
        return e.y0;
    if (x >= e.x1)
        return e.y1;
    if (e.flags & kEdgeStraight)
        return e.y0 + (x - e.x0) * (double(e.y1) - e.y0) / (double(e.x1) - e.x0);
    double t = tAtX(e, x);
    return e.y0 + 2 * t * (double(e.cy) - e.y0) + t * t * (double(e.y0) - 2.0 * e.cy + e.y1);
}

namespace {

int64_t cross(int64_t ax, int64_t ay, int64_t bx, int64_t by) {
    return ax * by - ay * bx;
}

void intersectSegments(const MeshEdge& e, const MeshEdge& f, EdgeCrossings& out) {
    if ((e.x0 == f.x0 && e.y0 == f.y0) || (e.x1 == f.x1 && e.y1 == f.y1))
        return;
    int64_t rx = int64_t{e.x1} - e.x0, ry = int64_t{e.y1} - e.y0;
    int64_t sx = int64_t{f.x1} - f.x0, sy = int64_t{f.y1} - f.y0;
    // Each segment's ends on different sides of the other's line (a zero
    // side counts as non-negative). Exact in 64 bits for int32 twips
    // differences up to 2^31.
    auto side = [](int64_t v) { return v >= 0; };
    if (side(cross(rx, ry, int64_t{f.x0} - e.x0, int64_t{f.y0} - e.y0)) ==
        side(cross(rx, ry, int64_t{f.x1} - e.x0, int64_t{f.y1} - e.y0)))
        return;
    if (side(cross(sx, sy, int64_t{e.x0} - f.x0, int64_t{e.y0} - f.y0)) ==
        side(cross(sx, sy, int64_t{e.x1} - f.x0, int64_t{e.y1} - f.y0)))
        return;
    double denominator = double(rx) * double(sy) - double(ry) * double(sx);
    if (denominator == 0)
        return;
    double s = (double(int64_t{f.x0} - e.x0) * double(sy) - double(int64_t{f.y0} - e.y0) * double(sx)) / denominator;
    out.x[0] = static_cast<float>(e.x0 + s * double(rx));
    out.y[0] = static_cast<float>(e.y0 + s * double(ry));
    out.count = 1;
}

// Samples per curve where the difference of the two edges' y is tested for
// a change of sign; two crossings inside one step are taken as a touch.
constexpr int kCurveSamples = 16;
// Samples halving the distance to a window end where the edges meet.
constexpr int kEndSamples = 12;

}  // namespace

void intersectEdges(const MeshEdge& e, const MeshEdge& f, EdgeCrossings& out) {
    out.count = 0;
    if (std::max(e.y0, e.y1) < std::min(f.y0, f.y1) || std::max(f.y0, f.y1) < std::min(e.y0, e.y1))
        return;
    double xa = std::max(e.x0, f.x0), xb = std::min(e.x1, f.x1);
    if (xa >= xb)
        return;
    bool curveE = !(e.flags & kEdgeStraight), curveF = !(f.flags & kEdgeStraight);
    if (!curveE && !curveF) {
        intersectSegments(e, f, out);
        return;
    }
    if (curveE && curveF && e.x0 == f.x0 && e.y0 == f.y0 && e.cx == f.cx && e.cy == f.cy && e.x1 == f.x1 &&
        e.y1 == f.y1)
        return;
    // The x positions where the sign of yE - yF is read: the window's ends
    // and each curve's samples inside it.
    double xs[2 * kCurveSamples + 2 + 2 * kEndSamples];
    int n = 0;
    xs[n++] = xa;
    xs[n++] = xb;
    for (const MeshEdge* c : {&e, &f}) {
        if (c->flags & kEdgeStraight)
            continue;
        for (int k = 1; k < kCurveSamples; ++k) {
            double x = curveX(*c, double(k) / kCurveSamples);
            if (x > xa && x < xb)
                xs[n++] = x;
        }
    }
    std::sort(xs, xs + n);
    auto difference = [&](double x) { return edgeYAtXExact(e, x) - edgeYAtXExact(f, x); };
    // Edges that meet at an end of the window have no sign there: a
    // crossing between that end and the nearest sample would go unseen,
    // so samples close in on such an end.
    int base = n;
    for (int end = 0; end < 2; ++end) {
        double at = end ? xb : xa, next = end ? xs[base - 2] : xs[1];
        if (difference(at) != 0)
            continue;
        double step = next - at;
        for (int k = 1; k <= kEndSamples; ++k) {
            step *= 0.5;
            xs[n++] = at + step;
        }
    }
    std::sort(xs, xs + n);
    auto add = [&](double lo, double hi, double dLo) {
        // Bisection between two x where the difference has opposite signs.
        for (int k = 0; k < 60 && hi - lo > 1e-7 * (1 + std::fabs(hi)); ++k) {
            double mid = 0.5 * (lo + hi), dm = difference(mid);
            if (dm == 0) {
                lo = hi = mid;
                break;
            }
            if ((dm > 0) == (dLo > 0))
                lo = mid, dLo = dm;
            else
                hi = mid;
        }
        if (out.count < 4) {
            double x = 0.5 * (lo + hi);
            out.x[out.count] = static_cast<float>(x);
            out.y[out.count] = static_cast<float>(edgeYAtXExact(e, x));
            ++out.count;
        }
    };
    double lastX = 0, lastD = 0;
    bool haveLast = false;
    for (int i = 0; i < n && out.count < 4; ++i) {
        double d = difference(xs[i]);
        if (d == 0)
            continue;  // a touch, or a shared end: decided by its neighbours
        if (haveLast && (d > 0) != (lastD > 0)) {
            add(lastX, xs[i], lastD);
        } else if (haveLast && std::fabs(d) + std::fabs(lastD) < 8 * (xs[i] - lastX) + 4) {
            // Close at both ends of a step: the edges may dip through each
            // other and back inside it. The extremum of the difference (one
            // at most in so short a step) tells.
            double lo = lastX, hi = xs[i];
            bool positive = d > 0;
            for (int k = 0; k < 40; ++k) {
                double m1 = lo + (hi - lo) / 3, m2 = hi - (hi - lo) / 3;
                double d1 = difference(m1), d2 = difference(m2);
                if (positive ? d1 < d2 : d1 > d2)
                    hi = m2;
                else
                    lo = m1;
            }
            double xm = 0.5 * (lo + hi), dm = difference(xm);
            if (dm != 0 && (dm > 0) != positive) {
                add(lastX, xm, lastD);
                add(xm, xs[i], dm);
            }
        }
        lastX = xs[i];
        lastD = d;
        haveLast = true;
    }
}

}  // namespace tuvo
