#pragma once
// Curves to straight lines, shared by the scan converter and the line form
// of the outline recorder so that a recorded polygon fills exactly as the
// bitmap does: a quadratic is raised to its cubic, a cubic is halved until
// each piece is flat (see kFlatness and kFlattenLevels in PathSink.h); a
// quadratic whose flatness fixes the number of halvings skips the tests.
// Inline, with the line's consumer a template parameter: the scan
// converter flattens every curve of a glyph this way.

#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "player/fontengine/PathSink.h"

namespace tuvo {

namespace flattening {

// fixedDiv(v, 3.0), spelled out (halves rounded as fixedDiv rounds them) so
// that the division by a constant is inlined.
inline int32_t divideBy3(int32_t v) {
    uint64_t n = v < 0 ? 0 - uint64_t(int64_t(v)) : uint64_t(v);
    n <<= 16;
    if (v < 0) return -int32_t((n + 98303) / 196608);
    return int32_t((n + 98304) / 196608);
}

// A cubic in 8.8 relative to the curve's minimum corner.
struct SmallCubic {
    int32_t x[4], y[4];
};

inline bool monotonic(const int32_t v[4]) {
    bool up = v[0] <= v[1] && v[1] <= v[2] && v[2] <= v[3];
    bool down = v[0] >= v[1] && v[1] >= v[2] && v[2] >= v[3];
    return up || down;
}

inline bool flatAxis(const int32_t v[4], int32_t tolerance) {
    int32_t c1 = std::abs(v[1] - v[0]), c2 = std::abs(v[2] - v[0]), e = std::abs(v[3] - v[0]);
    return std::abs(3 * c1 - e) <= tolerance && std::abs(2 * e - 3 * c2) <= tolerance;
}

// Splits v at its middle: the first half into a, the second into v itself.
inline void halve(int32_t v[4], int32_t a[4]) {
    int32_t p01 = (v[0] + v[1]) >> 1, p12 = (v[1] + v[2]) >> 1, p23 = (v[2] + v[3]) >> 1;
    int32_t p012 = (p01 + p12) >> 1, p123 = (p12 + p23) >> 1, mid = (p012 + p123) >> 1;
    a[0] = v[0];
    a[1] = p01;
    a[2] = p012;
    a[3] = mid;
    v[0] = mid;
    v[1] = p123;
    v[2] = p23;
}

}  // namespace flattening

// Raises a quadratic (kind 3) to the equivalent cubic.
inline PathSegment raiseQuadratic(const PathSegment& q) {
    using flattening::divideBy3;
    PathSegment c = q;
    c.x1 = q.x1 + divideBy3(q.x0 - q.x1);
    c.y1 = q.y1 + divideBy3(q.y0 - q.y1);
    c.x2 = q.x1 + divideBy3(q.x2 - q.x1);
    c.y2 = q.y1 + divideBy3(q.y2 - q.y1);
    c.x3 = q.x2;
    c.y3 = q.y2;
    c.kind = kSegmentCubic;
    return c;
}

namespace flattening {

// level is 1 for the whole curve; a halving gives the first half (which
// goes on top of the stack) one more than the piece, and the tests leave
// the second half (in the piece's place) at the piece's level.
struct Piece {
    SmallCubic c;
    int level;
};

// The halving tests: a piece is flat when monotonic on both axes with its
// control points within kFlatness of the chord's thirds, or at the last
// level.
struct FlatByTest {
    static constexpr bool kBothHalvesDeeper = false;
    bool operator()(const Piece& p) const {
        return p.level >= kFlattenLevels || (monotonic(p.c.x) && monotonic(p.c.y) && flatAxis(p.c.x, kFlatness) &&
                                             flatAxis(p.c.y, kFlatness));
    }
};

// Every piece at one level flat and none above it: the level comes from
// the curve's flatness before the first halving (uniformQuadraticLevel),
// and both halves of a piece are a level deeper.
struct FlatAtLevel {
    static constexpr bool kBothHalvesDeeper = true;
    int level;
    bool operator()(const Piece& p) const { return p.level >= level; }
};

// A cubic whose box (minimum corner minX, minY) spans less than 127 pixels,
// halved in 8.8 relative to that corner until flat says so: line(x, y) for
// each piece's end, the last one the curve's own end exactly.
template <typename Flat, typename Line>
[[gnu::always_inline]] inline void flattenSmallCubic(const PathSegment& c, int32_t minX, int32_t minY, Flat flat,
                                                     Line& line) {
    int32_t xs[4] = {c.x0, c.x1, c.x2, c.x3}, ys[4] = {c.y0, c.y1, c.y2, c.y3};
    Piece stack[kFlattenLevels + 2];
    int top = 0;
    for (int i = 0; i < 4; i++) {
        stack[0].c.x[i] = (xs[i] - minX) >> 8;
        stack[0].c.y[i] = (ys[i] - minY) >> 8;
    }
    stack[0].level = 1;
    while (top >= 0) {
        Piece& p = stack[top];
        if (flat(p)) {
            int32_t ex = top == 0 ? c.x3 : minX + p.c.x[3] * 256;
            int32_t ey = top == 0 ? c.y3 : minY + p.c.y[3] * 256;
            line(ex, ey);
            top--;
            continue;
        }
        // The second half stays in place; the first goes on top.
        Piece& first = stack[top + 1];
        halve(p.c.x, first.c.x);
        halve(p.c.y, first.c.y);
        first.level = p.level + 1;
        if constexpr (Flat::kBothHalvesDeeper) p.level = first.level;
        top++;
    }
}

// A cubic's box as pairwise minima and maxima (no loop over arrays in
// memory), and whether it spans 127 pixels or more on an axis.
struct CubicBox {
    int32_t minX, minY;
    bool large;
};

inline CubicBox cubicBox(const PathSegment& c) {
    int32_t minX = std::min(std::min(c.x0, c.x1), std::min(c.x2, c.x3));
    int32_t maxX = std::max(std::max(c.x0, c.x1), std::max(c.x2, c.x3));
    int32_t minY = std::min(std::min(c.y0, c.y1), std::min(c.y2, c.y3));
    int32_t maxY = std::max(std::max(c.y0, c.y1), std::max(c.y2, c.y3));
    bool large = int64_t(maxX) - minX >= (int64_t(127) << 16) || int64_t(maxY) - minY >= (int64_t(127) << 16);
    return {minX, minY, large};
}

}  // namespace flattening

template <typename Line>
[[gnu::always_inline]] inline bool flattenCubicInto(const PathSegment& c, int depth, Line& line);

namespace flattening {

// A curve spanning 127 pixels or more: halved in 16.16 and each half
// flattened in turn. Out of line, so that the common case inlines into the
// caller (nearly every curve of a glyph is small and flat in one piece).
template <typename Line>
[[gnu::noinline]] bool flattenLargeCubic(const PathSegment& c, int depth, Line& line) {
    auto mid = [](int32_t a, int32_t b) { return int32_t((int64_t(a) + b) >> 1); };
    int32_t x01 = mid(c.x0, c.x1), x12 = mid(c.x1, c.x2), x23 = mid(c.x2, c.x3);
    int32_t y01 = mid(c.y0, c.y1), y12 = mid(c.y1, c.y2), y23 = mid(c.y2, c.y3);
    int32_t x012 = mid(x01, x12), x123 = mid(x12, x23), y012 = mid(y01, y12), y123 = mid(y12, y23);
    int32_t xm = mid(x012, x123), ym = mid(y012, y123);
    PathSegment a = {c.x0, c.y0, x01, y01, x012, y012, xm, ym, kSegmentCubic};
    PathSegment b = {xm, ym, x123, y123, x23, y23, c.x3, c.y3, kSegmentCubic};
    return flattenCubicInto(a, depth + 1, line) && flattenCubicInto(b, depth + 1, line);
}

}  // namespace flattening

// Flattens a cubic into lines, line(x, y) for each end after the start in
// order; false when the curve is too large to flatten within 10 halvings
// (a curve spanning 127 pixels or more is halved before its pieces are
// flattened in 8.8).
template <typename Line>
[[gnu::always_inline]] inline bool flattenCubicInto(const PathSegment& c, int depth, Line& line) {
    using namespace flattening;
    if (depth > 10) return false;
    CubicBox box = cubicBox(c);
    if (box.large) return flattenLargeCubic(c, depth, line);
    flattenSmallCubic(c, box.minX, box.minY, FlatByTest{}, line);
    return true;
}

namespace flattening {

// The level at which every piece of a quadratic's cubic passes the halving
// tests and no piece above it does, or 0 when the tests must decide piece
// by piece. For a quadratic monotonic on both axes (then so is its cubic
// and every piece of it: each halving's values are floored means of
// neighbours), each test measures the second difference d = |p0 - 2 p1 +
// p2| of the larger axis, quartered at each halving, off by less than three
// times the pieces' rounding in 8.8 (1 unit for the first truncation, 1.5
// more per halving, and under 0.05 for the division by 3). Each band below
// keeps d clear of the kFlatness threshold by those margins at its level
// and the one above; a d between bands goes to the tests.
inline int uniformQuadraticLevel(const PathSegment& q) {
    auto monotone = [](int32_t a, int32_t b, int32_t c) { return (a <= b && b <= c) || (a >= b && b >= c); };
    if (!monotone(q.x0, q.x1, q.x2) || !monotone(q.y0, q.y1, q.y2)) return 0;
    int64_t dx = std::llabs(int64_t(q.x0) - 2 * int64_t(q.x1) + q.x2);
    int64_t dy = std::llabs(int64_t(q.y0) - 2 * int64_t(q.y1) + q.y2);
    int64_t d = std::max(dx, dy);  // 16.16: 256 units to one of 8.8
    static_assert(kFlatness == 150 && kFlattenLevels == 6, "the bands below are worked out for these");
    constexpr int64_t u = 256;
    if (d <= 146 * u) return 1;
    if (d > 154 * u && d <= 569 * u) return 2;
    if (d > 631 * u && d <= 2206 * u) return 3;
    if (d > 2594 * u && d <= 8538 * u) return 4;
    if (d > 10663 * u && d <= 33000 * u) return 5;
    return 0;
}

}  // namespace flattening

// Flattens a quadratic into the lines its cubic gives (flattenCubicInto):
// where its flatness fixes the level of every piece in one step, the
// pieces are halved down to it without the tests.
template <typename Line>
[[gnu::always_inline]] inline bool flattenQuadraticInto(const PathSegment& q, Line& line) {
    using namespace flattening;
    int level = uniformQuadraticLevel(q);
    // Flat in one piece: the line to its end. Its cubic's control values lie
    // between the ends (the quadratic is monotonic), so the ends give its box.
    constexpr int64_t kLarge = int64_t(127) << 16;
    if (level == 1 && std::llabs(int64_t(q.x2) - q.x0) < kLarge && std::llabs(int64_t(q.y2) - q.y0) < kLarge) {
        line(q.x2, q.y2);
        return true;
    }
    PathSegment c = raiseQuadratic(q);
    if (level == 0) return flattenCubicInto(c, 0, line);
    CubicBox box = cubicBox(c);
    if (box.large) return flattenLargeCubic(c, 0, line);
    flattenSmallCubic(c, box.minX, box.minY, FlatAtLevel{level}, line);
    return true;
}

}  // namespace tuvo
