// The quadratic curve record every outline travels as: start, control and
// end point in integer coordinates (twips in shape space, sub-pixels in
// device space) and a straight flag. A straight edge is a curve whose control
// point is the midpoint of its ends. Averages are 32-bit sums shifted right
// arithmetically by one.
#pragma once

#include <cstdint>

#include "player/base/geom/SPOINT.h"
#include "player/base/geom/SRECT.h"

namespace tuvo {

struct SCURVE {
    int32_t x1, y1;  // start
    int32_t cx, cy;  // control
    int32_t x2, y2;  // end
    uint8_t straight;

    SPOINT start() const { return {x1, y1}; }
    SPOINT control() const { return {cx, cy}; }
    SPOINT end() const { return {x2, y2}; }

    // A curve (straight flag 0).
    void set(SPOINT s, SPOINT c, SPOINT e);
    // A curve from float points, each coordinate rounded to nearest even.
    void fromFloats(FloatPoint s, FloatPoint c, FloatPoint e);

    // The bounds of the ends, and of the control point for a curve.
    SRECT hullBounds() const;
    // The bounds of the curve itself.
    SRECT tightBounds() const;
    // 0 for a straight edge; otherwise how far the control point lies from
    // the chord's midpoint (quickVectorLength).
    int32_t flatness() const;

    // De Casteljau at one half with integer halving.
    void splitHalf(SCURVE& first, SCURVE& second) const;
    // De Casteljau at t (16.16) with 16.16 products.
    void splitAt(int32_t t, SCURVE& first, SCURVE& second) const;

    void reverse();
    void reversedInto(SCURVE& out) const;

    // How often the half-line from p toward +x crosses the curve; callers
    // start at depth 0 and apply their fill rule to the count.
    uint16_t crossings(SPOINT p, int depth) const;

    // Whether a stroke must split this curve before offsetting it: the
    // control point lies far from the chord compared with the chord's length.
    bool needsStrokeSplit() const;

    // The curve offset to new end points s and e. The control point keeps
    // the direction of one arm: the start arm, anchored at s, when the end
    // arm is the shorter one, else the end arm anchored at e; the arm is
    // scaled by the ratio of the new chord to the old (1.0 for a degenerate
    // old chord).
    SCURVE offsetCurve(SPOINT s, SPOINT e) const;
};

// A straight edge: control at the midpoint, straight flag 1.
void makeLineCurve(SCURVE& out, SPOINT start, SPOINT end);
// The same from float ends (rounded to nearest even; the midpoint computed
// in single precision).
void makeLineCurveF(SCURVE& out, FloatPoint start, FloatPoint end);

}  // namespace tuvo
