// The integer rectangle: xmin, xmax, ymin, ymax in this order (the x pair
// first). A rectangle is empty when xmin is kRectEmpty; operations that make
// an empty rectangle set all four words to it.
#pragma once

#include <cstdint>

#include "player/base/geom/SPOINT.h"

namespace tuvo {

constexpr int32_t kRectEmpty = 0x7ffffff;
constexpr int32_t kRectHugeMin = -4194304;  // -2^22
constexpr int32_t kRectHugeMax = 4194303;   // 2^22 - 1

struct SRECT {
    int32_t xmin;
    int32_t xmax;
    int32_t ymin;
    int32_t ymax;

    friend bool operator==(const SRECT&, const SRECT&) = default;

    static SRECT empty() { return {kRectEmpty, kRectEmpty, kRectEmpty, kRectEmpty}; }
    bool isEmpty() const { return xmin == kRectEmpty; }
    void setEmpty() { *this = empty(); }
    // Bounds of a set of points, as the rectangle operations build them:
    // the first point sets all four bounds (an empty rectangle counts as
    // unset); each later one lowers the minimum or else raises the maximum
    // on each axis.
    void includePoint(SPOINT p) {
        if (xmin == kRectEmpty) {
            *this = {p.x, p.x, p.y, p.y};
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

    // xmin = ymin = -2^22, xmax = ymax = 2^22 - 1.
    void setHuge() { *this = {kRectHugeMin, kRectHugeMax, kRectHugeMin, kRectHugeMax}; }

    // Corners and edge middles by index: 0 (xmin, ymax), 1 (xmax, ymax),
    // 2 (xmax, ymin), 3 (xmin, ymin), 4 (x middle, ymax), 5 (xmax, y middle),
    // 6 (x middle, ymin), 7 (xmin, y middle), any other the centre. Middles
    // are 32-bit sums shifted right arithmetically.
    SPOINT anchorPoint(int index) const;

    // Carries a filter's growth of `from` into `to` over to this rectangle of
    // another size: each edge moves by the edge's change scaled by this
    // rectangle's size over from's size (32-bit products, division toward
    // zero; a from size of 0 or 1 counts as 1).
    SRECT& growLike(const SRECT& from, const SRECT& to);

    // Moves every edge out by n (in for a negative n); an empty rectangle
    // stays empty, one that ends up inverted becomes empty.
    SRECT& inflate(int32_t n);

    // Rounds out to whole multiples of `unit` (an anti-alias factor): the
    // minima down, the maxima up, a maximum that would pass the 32-bit range
    // to the multiple below it; an empty rectangle stays empty.
    SRECT& snapOut(int32_t unit);

    // The intersection; empty when either is empty or they do not overlap.
    static SRECT intersect(const SRECT& a, const SRECT& b);

    // Both empty, or every coordinate within the tolerance.
    static bool equalsWithin(const SRECT& a, const SRECT& b, int32_t tolerance);
};

// A script Rectangle's x, y, width and height as an integer rectangle, in
// the caller's unit (nothing is scaled): the far edges are summed from the
// unclamped inputs, then each edge is clamped to +-1073741823 and rounded to
// nearest, ties to even; NaN gives 0.
SRECT toSRECT(double x, double y, double width, double height);

}  // namespace tuvo
