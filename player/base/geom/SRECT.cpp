/*
 * Computes integer rectangles edge by edge: growing, snapping, clipping and comparing them, and
 * making them from doubles. Emptiness is a marker value in xmin, an ordinary number to arithmetic,
 * so the operations that treat empty input specially test for it before they touch the edges.
 */
#include "player/base/geom/SRECT.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "player/base/geom/FixedPoint.h"

namespace tuvo {

namespace {

// The shift rounds toward minus infinity: -3 and 0 give -2, where dividing by 2 would give -1.
int32_t middle(int32_t a, int32_t b) { return wrapAdd(a, b) >> 1; }

// 32-bit division toward zero; the one overflowing case wraps.
int32_t divideWrapping(int32_t n, int32_t d) {
    // INT32_MIN / -1 does not fit 32 bits and is undefined in C++, so a divisor of -1 becomes a
    // negation.
    if (d == -1)
        return wrapNeg(n);
    return n / d;
}

int32_t scaledGrowth(int32_t change, int32_t size, int32_t fromSize) {
    if (fromSize == 0 || fromSize == 1)
        fromSize = 1;
    return divideWrapping(wrapMul(change, size), fromSize);
}

}  // namespace

SPOINT SRECT::anchorPoint(int index) const {
    switch (index) {
    case 0: return {xmin, ymax};
    case 1: return {xmax, ymax};
    case 2: return {xmax, ymin};
    case 3: return {xmin, ymin};
    case 4: return {middle(xmin, xmax), ymax};
    case 5: return {xmax, middle(ymin, ymax)};
    case 6: return {middle(xmin, xmax), ymin};
    case 7: return {xmin, middle(ymin, ymax)};
    default: return {middle(xmin, xmax), middle(ymin, ymax)};
    }
}

SRECT& SRECT::growLike(const SRECT& from, const SRECT& to) {
    // Sizes are read before an edge moves. With from 0 to 100, to -10 to 120 and this rectangle 0
    // to 50, xmin moves by -10 * 50 / 100 = -5 and xmax by 20 * 50 / 100 = 10, giving -5 to 60.
    int32_t w = wrapSub(xmax, xmin);
    int32_t fw = wrapSub(from.xmax, from.xmin);
    int32_t h = wrapSub(ymax, ymin);
    int32_t fh = wrapSub(from.ymax, from.ymin);
    xmin = wrapAdd(xmin, scaledGrowth(wrapSub(to.xmin, from.xmin), w, fw));
    xmax = wrapAdd(xmax, scaledGrowth(wrapSub(to.xmax, from.xmax), w, fw));
    ymin = wrapAdd(ymin, scaledGrowth(wrapSub(to.ymin, from.ymin), h, fh));
    ymax = wrapAdd(ymax, scaledGrowth(wrapSub(to.ymax, from.ymax), h, fh));
    return *this;
}

SRECT& SRECT::inflate(int32_t n) {
    if (isEmpty())
        return *this;
    *this = {xmin - n, xmax + n, ymin - n, ymax + n};
    if (xmax < xmin || ymax < ymin)
        setEmpty();
    return *this;
}

SRECT& SRECT::snapOut(int32_t unit) {
    if (isEmpty() || unit <= 1)
        return *this;
    auto down = [&](int32_t v) {
        // Integer division truncates toward zero, so negative values need their own branch to
        // round down: with unit 4, -5 gives -((5 + 3) / 4) * 4 = -8.
        int64_t q = v >= 0 ? v / unit : -((-int64_t(v) + unit - 1) / unit);
        return int32_t(q * unit);
    };
    // The maxima round up and stay within range.
    auto up = [&](int32_t v) {
        int64_t r = -int64_t(down(int32_t(-int64_t(v) > INT32_MAX ? INT32_MAX : -int64_t(v))));
        return int32_t(r > INT32_MAX ? r - unit : r);
    };
    xmin = down(xmin);
    ymin = down(ymin);
    xmax = up(xmax);
    ymax = up(ymax);
    return *this;
}

SRECT SRECT::intersect(const SRECT& a, const SRECT& b) {
    if (a.isEmpty() || b.isEmpty())
        return empty();
    SRECT r{std::max(a.xmin, b.xmin), std::min(a.xmax, b.xmax), std::max(a.ymin, b.ymin),
            std::min(a.ymax, b.ymax)};
    // Rectangles that only touch still intersect: 0 to 10 and 10 to 20 give a zero-width 10 to 10.
    if (r.xmin > r.xmax || r.ymin > r.ymax)
        return empty();
    return r;
}

bool SRECT::equalsWithin(const SRECT& a, const SRECT& b, int32_t tolerance) {
    if (a.isEmpty() && b.isEmpty())
        return true;
    if (a.isEmpty() || b.isEmpty())
        return false;
    auto near = [tolerance](int32_t p, int32_t q) {
        int64_t d = static_cast<int64_t>(p) - q;
        return (d < 0 ? -d : d) <= tolerance;
    };
    return near(a.xmin, b.xmin) && near(a.xmax, b.xmax) && near(a.ymin, b.ymin) && near(a.ymax, b.ymax);
}

namespace {

int32_t rectangleEdge(double v) {
    // NaN would pass through clamp, and converting it to an integer is undefined.
    if (std::isnan(v))
        return 0;
    return int32_t(std::nearbyint(std::clamp(v, -1073741823.0, 1073741823.0)));
}

}  // namespace

SRECT toSRECT(double x, double y, double width, double height) {
    return {rectangleEdge(x), rectangleEdge(x + width), rectangleEdge(y), rectangleEdge(y + height)};
}

}  // namespace tuvo
