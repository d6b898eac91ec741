/*
 * Builds, measures, splits and offsets quadratic curves held in integer coordinates. The builders
 * fill a record with its straight flag, which the bounds and the stroke test read to leave the
 * control point out. Both splits compute their halves in locals before storing them, so an output
 * may be the curve being split. The crossing count combines these pieces: it rejects by hull,
 * halves the curve while the point lies within the hull's width, then tests the chord.
 */
#include "player/base/geom/SCURVE.h"

#include <algorithm>

#include "player/base/geom/FixedPoint.h"
#include "player/base/geom/VectorMath.h"

namespace tuvo {

namespace {

// The shift rounds toward minus infinity: 3 and 0 give 1, -3 and 0 give -2. The sum wraps, so this
// is a true average only while a + b fits in 32 bits.
int32_t average(int32_t a, int32_t b) { return wrapAdd(a, b) >> 1; }

SPOINT averagePoint(SPOINT a, SPOINT b) { return {average(a.x, b.x), average(a.y, b.y)}; }

SCURVE curveOf(SPOINT s, SPOINT c, SPOINT e, uint8_t straight) {
    return {s.x, s.y, c.x, c.y, e.x, e.y, straight};
}

// The range of one axis of a curve widened by its extremum, when the
// extremum lies inside the curve.
void widenByExtremum(int32_t w1, int32_t wc, int32_t w2, int32_t& low, int32_t& high) {
    // The axis value is w1 - 2Dt + Att, so the extremum lies at t = D / A, inside the curve only
    // when D and A agree in sign and |D| <= |A|. For 0, 100, 0: A = -200, D = -100, t = 0x8000,
    // and the extreme is 50.
    int64_t A = static_cast<int64_t>(w1) - 2 * static_cast<int64_t>(wc) + w2;
    int64_t D = static_cast<int64_t>(w1) - wc;
    bool sameSign = D == 0 || (A > 0 && D > 0) || (A < 0 && D < 0);
    int64_t absA = A < 0 ? -A : A;
    int64_t absD = D < 0 ? -D : D;
    if (!sameSign || absD > absA)
        return;
    int64_t t = D == 0 ? 0 : fixedDivWide(D, A);
    int64_t tt = (t * t + 0x8000) >> 16;
    // Clearing the low bit makes the last term exactly twice the rounded product D * t.
    int64_t extreme = w1 + ((A * tt + 0x8000) >> 16) - (((D * t + 0x8000) >> 15) & ~int64_t(1));
    int32_t e = static_cast<int32_t>(extreme);
    low = std::min(low, e);
    high = std::max(high, e);
}

}  // namespace

void SCURVE::set(SPOINT s, SPOINT c, SPOINT e) { *this = curveOf(s, c, e, 0); }

void SCURVE::fromFloats(FloatPoint s, FloatPoint c, FloatPoint e) {
    *this = {rintToInt32(s.x), rintToInt32(s.y), rintToInt32(c.x), rintToInt32(c.y),
             rintToInt32(e.x), rintToInt32(e.y), 0};
}

void makeLineCurve(SCURVE& out, SPOINT start, SPOINT end) {
    out = curveOf(start, averagePoint(start, end), end, 1);
}

void makeLineCurveF(SCURVE& out, FloatPoint start, FloatPoint end) {
    out = {rintToInt32(start.x),
           rintToInt32(start.y),
           rintToInt32((start.x + end.x) * 0.5f),
           rintToInt32((start.y + end.y) * 0.5f),
           rintToInt32(end.x),
           rintToInt32(end.y),
           1};
}

SRECT SCURVE::hullBounds() const {
    SRECT r = SRECT::empty();
    r.includePoint(start());
    r.includePoint(end());
    if (!straight)
        r.includePoint(control());
    return r;
}

SRECT SCURVE::tightBounds() const {
    SRECT r{std::min(x1, x2), std::max(x1, x2), std::min(y1, y2), std::max(y1, y2)};
    if (!straight) {
        widenByExtremum(x1, cx, x2, r.xmin, r.xmax);
        widenByExtremum(y1, cy, y2, r.ymin, r.ymax);
    }
    return r;
}

int32_t SCURVE::flatness() const {
    if (straight)
        return 0;
    return quickVectorLength(wrapSub(cx, average(x1, x2)), wrapSub(cy, average(y1, y2)));
}

void SCURVE::splitHalf(SCURVE& first, SCURVE& second) const {
    SPOINT a = averagePoint(start(), control());
    SPOINT b = averagePoint(control(), end());
    SPOINT m = averagePoint(a, b);
    SCURVE f = curveOf(start(), a, m, straight);
    SCURVE s = curveOf(m, b, end(), straight);
    first = f;
    second = s;
}

void SCURVE::splitAt(int32_t t, SCURVE& first, SCURVE& second) const {
    auto lerp = [t](int32_t p, int32_t q) { return wrapAdd(p, fixedMul(wrapSub(q, p), t)); };
    SPOINT q0{lerp(x1, cx), lerp(y1, cy)};
    SPOINT q1{lerp(cx, x2), lerp(cy, y2)};
    SPOINT m{lerp(q0.x, q1.x), lerp(q0.y, q1.y)};
    SCURVE f = curveOf(start(), q0, m, straight);
    SCURVE s = curveOf(m, q1, end(), straight);
    first = f;
    second = s;
}

void SCURVE::reverse() {
    std::swap(x1, x2);
    std::swap(y1, y2);
}

void SCURVE::reversedInto(SCURVE& out) const {
    SCURVE r = *this;
    r.reverse();
    out = r;
}

uint16_t SCURVE::crossings(SPOINT p, int depth) const {
    SRECT h = hullBounds();
    // ymax is excluded, so a joint between two rising pieces is counted once, not twice.
    if (h.xmax < p.x || p.y < h.ymin || p.y >= h.ymax)
        return 0;
    if (depth <= 11 && p.x >= h.xmin &&
        approxVectorLength(wrapSub(h.xmax, h.xmin), wrapSub(h.ymax, h.ymin)) > 4) {
        SCURVE first, second;
        splitHalf(first, second);
        return static_cast<uint16_t>(first.crossings(p, depth + 1) + second.crossings(p, depth + 1));
    }
    if (y1 == y2)
        return 0;
    // The chord stands for the piece: one that crosses p.y and comes back counts 0, which leaves
    // the parity of the total unchanged.
    return (std::min(y1, y2) <= p.y && p.y < std::max(y1, y2)) ? 1 : 0;
}

bool SCURVE::needsStrokeSplit() const {
    if (straight)
        return false;
    SPOINT m{average(x1, x2), average(y1, y2)};
    int32_t a = quickDistance(control(), m);
    // Ends (0, 0) and (100, 0) with control (50, 60) give a of about 60; the chord of about 100 is
    // below 120, so the curve is split.
    return a > 6 && quickDistance(start(), end()) < 2 * a;
}

SCURVE SCURVE::offsetCurve(SPOINT s, SPOINT e) const {
    int32_t r = kFixedOne;
    int32_t chord = approxDistance(start(), end());
    if (chord > 0) {
        int32_t offsetChord = approxDistance(s, e);
        // Coinciding new ends give ratio 0, which puts the control point on the anchor.
        r = offsetChord == 0 ? 0 : fixedDiv(offsetChord, chord);
    }
    SPOINT u{wrapSub(cx, x1), wrapSub(cy, y1)};
    SPOINT w{wrapSub(cx, x2), wrapSub(cy, y2)};
    SPOINT anchor = e;
    SPOINT arm = w;
    if (quickVectorLength(w) < quickVectorLength(u)) {
        anchor = s;
        arm = u;
    }
    SPOINT c{wrapAdd(anchor.x, fixedMul(r, arm.x)), wrapAdd(anchor.y, fixedMul(r, arm.y))};
    return curveOf(s, c, e, 0);
}

}  // namespace tuvo
