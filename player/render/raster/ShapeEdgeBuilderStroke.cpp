// The stroke half of the edge builder: strokes are rasterized as filled
// outlines. Each segment of a stroked path becomes offset curves on both
// sides (left = point + n, right = point - n for the normal n = (dy, -dx) of
// the tangent); every segment contributes its left edge from end to start
// and its right edge from start to end, so the outline is consistently
// oriented, and joins and caps close it. Widths of at most 3 sub-pixels take
// a thin path that offsets along the minor axis instead of along the normal.
#include <cmath>
#include <cstdlib>

#include "player/base/geom/FixedAngle.h"
#include "player/base/geom/FixedPoint.h"
#include "player/base/geom/VectorMath.h"
#include "player/render/raster/RasterFill.h"
#include "player/render/raster/ShapeEdgeBuilder.h"

namespace tuvo {

namespace {

// Stands for "no segment seen yet" in lastPoint.
constexpr SPOINT kNoPoint = {INT32_MIN, INT32_MIN};

SPOINT add(SPOINT a, SPOINT b) { return {wrapAdd(a.x, b.x), wrapAdd(a.y, b.y)}; }
SPOINT sub(SPOINT a, SPOINT b) { return {wrapSub(a.x, b.x), wrapSub(a.y, b.y)}; }

int32_t signOf(int32_t v) { return v > 0 ? 1 : (v < 0 ? -1 : 0); }

SCURVE lineCurve(SPOINT a, SPOINT b) {
    SCURVE c;
    makeLineCurve(c, a, b);
    return c;
}

}  // namespace

// Horizontal lines are dropped further down, so joins and caps can pass any pair of points, equal
// ones included.
void ShapeEdgeBuilder::addLine(SPOINT p, SPOINT q) { addCurve(lineCurve(p, q)); }

// Has to run before beginStroke, which clamps the width to the minWidth set here. The display is
// kept by pointer and read again for each segment, so it must outlive the stroke. Its anti-alias
// factor makes minWidth one pixel, and the snapping code uses the same field as the pixel size.
void ShapeEdgeBuilder::initStroke(const StrokeDisplay* display, uint16_t styleFlags, uint16_t miterLimit) {
    stroke().display = display;
    stroke().minWidth = display ? display->aaFactor : 1;
    stroke().style = styleFlags;
    stroke().miterLimit = miterLimit;
    stroke().wide = 0;
    stroke().width = 0;
    stroke().hasPrevious = 0;
    stroke().firstL0 = stroke().firstStart = stroke().firstR0 = {0, 0};
    stroke().prevL1 = stroke().prevEnd = stroke().prevR1 = {0, 0};
    stroke().lastPoint = kNoPoint;
    rule_ = kRuleNonZero;
    fill2_ = nullptr;
}

// Evaluated afresh by beginStroke, addStrokeSegment and endStroke. The fill, the style and the
// display's flags must therefore stay the same through a stroke, or its segments and its ending
// would be handled in different modes.
bool ShapeEdgeBuilder::centreLineMode() const {
    if (!stroke().display)
        return false;
    return stroke().display->centreLines || (stroke().style == 0 && stroke().display->solidHairlines && fill_ && fill_->kind == kFillSolid);
}

void ShapeEdgeBuilder::beginStroke(int32_t width, RasterFill* fill) {
    fill_ = fill;
    fill2_ = nullptr;
    rule_ = kRuleNonZero;
    stroke().width = std::max(width, stroke().minWidth);
    // The outline state can stay stale here, since the other two entry points also leave before
    // reading it in this mode.
    if (centreLineMode())
        return;
    stroke().hasPrevious = 0;
    stroke().wide = stroke().width > 3 ? 1 : 0;
    stroke().lastPoint = kNoPoint;
    int32_t f = stroke().minWidth;
    // Hinted widths are cut down to whole pixels: 11 sub-pixels at factor 4 become 8. The choice
    // between wide and thin was made above, from the unrounded width.
    if ((stroke().style & kStrokePixelHinting) && (f == 2 || f == 4 || f == 8 || f == 16) && stroke().width % f != 0) {
        int32_t rounded = stroke().width / f * f;
        if (rounded != 0)
            stroke().width = rounded;
    }
}

// Needs a factor that is a power of two, because it masks with f - 1. An odd k moves the
// coordinate to the centre of its pixel, an even one to the nearest pixel boundary. At factor 4, v
// = 13 becomes 14 for width 4, so the stroke covers 12 to 16, exactly one pixel; for width 8 it
// becomes 12, and the stroke covers 8 to 16.
int32_t ShapeEdgeBuilder::snapCoordinate(int32_t v) const {
    int32_t f = stroke().minWidth;
    int32_t divisor = f == 8 ? 7 : (f == 16 ? 15 : f);
    int32_t k = stroke().width / divisor;
    if (k & 1)
        return f == 2 ? (v | 1) : ((v & ~(f - 1)) | (f / 2));
    return wrapAdd(v, f / 2) & ~(f - 1);
}

SCURVE ShapeEdgeBuilder::snapped(const SCURVE& curve) const {
    int32_t f = stroke().minWidth;
    if (!(f == 2 || f == 4 || f == 8 || f == 16))
        return curve;
    SCURVE c = curve;
    // With hinting each coordinate is snapped by itself. The result depends only on the value and
    // the stroke's settings, so the shared end point of two segments lands on the same place in
    // both.
    if (stroke().style & kStrokePixelHinting) {
        c.x1 = snapCoordinate(c.x1);
        c.y1 = snapCoordinate(c.y1);
        c.cx = snapCoordinate(c.cx);
        c.cy = snapCoordinate(c.cy);
        c.x2 = snapCoordinate(c.x2);
        c.y2 = snapCoordinate(c.y2);
        return c;
    }
    // Without hinting only long horizontal or vertical lines move, and only across their
    // direction, so their length is kept.
    if (!c.straight || (f != 2 && f != 4))
        return c;
    // Three pixels at either factor.
    int32_t bound = f == 2 ? 6 : 12;
    auto snapAxis = [&](int32_t v) {
        // Widths of one or three pixels are centred on a pixel: at factor 4 and width 12, x = 21
        // becomes 22, and the stroke covers 16 to 28. A width of two pixels goes on a boundary,
        // and other widths stay unsnapped.
        if (stroke().width == f || stroke().width == 3 * f)
            return (v & ~(f - 1)) | (f / 2);
        if (stroke().width == 2 * f)
            return wrapAdd(v, f / 2) & ~(f - 1);
        return v;
    };
    if (c.x1 == c.x2 && std::abs(c.y1 - c.y2) > bound) {
        c.x1 = c.x2 = c.cx = snapAxis(c.x1);
    } else if (c.y1 == c.y2 && std::abs(c.x1 - c.x2) > bound) {
        c.y1 = c.y2 = c.cy = snapAxis(c.y1);
    }
    return c;
}

void ShapeEdgeBuilder::addStrokeSegment(const SCURVE& curve) {
    if (centreLineMode()) {
        addCurve(curve);
        return;
    }
    // The control point has to coincide too: a curve that returns to its start by way of another
    // point is still stroked.
    if (curve.x1 == curve.x2 && curve.y1 == curve.y2 && curve.x1 == curve.cx && curve.y1 == curve.cy) {
        // Adds no edge, but a path made of such points still gets its dot.
        stroke().lastPoint = curve.end();
        return;
    }
    // This is the exact opposite of wideCaps(), and the two must stay so. The thin path does not
    // record prevLeft and prevRight, which the miter joins in endStroke read.
    if (!stroke().wide && (!(stroke().style & kStrokePixelHinting) || stroke().minWidth == 1)) {
        if (curve.straight)
            strokeThinLine(curve);
        else
            strokeThinCurve(curve);
        stroke().lastPoint = curve.end();
        return;
    }
    strokeWide(snapped(curve));
    stroke().lastPoint = curve.end();
}

// Closes the gap between the previous segment and the new one on both sides. The left line runs
// from the new segment back to the previous one and the right line forwards, matching the sides
// filed by strokeWide. Bevels and miters need the segments to meet exactly. When they don't, for
// instance because snapped() moved only one of them, roundArc bridges the gap around the previous
// end.
void ShapeEdgeBuilder::join(SPOINT start, SPOINT l0, SPOINT r0, const SCURVE& left, const SCURVE& right) {
    SPOINT centre = stroke().prevEnd;
    switch (strokeJoin(stroke().style)) {
    case kJoinRound:
        roundArc(l0, stroke().prevL1, centre);
        roundArc(stroke().prevR1, r0, centre);
        break;
    case kJoinBevel:
        if (start == centre) {
            addLine(l0, stroke().prevL1);
            addLine(stroke().prevR1, r0);
        } else {
            roundArc(l0, stroke().prevL1, centre);
            roundArc(stroke().prevR1, r0, centre);
        }
        break;
    case kJoinMiter:
        if (start == centre) {
            miterJoin(stroke().prevLeft, left, centre, StrokeSide::Left);
            miterJoin(stroke().prevRight, right, centre, StrokeSide::Right);
        } else {
            roundArc(l0, stroke().prevL1, centre);
            roundArc(stroke().prevR1, r0, centre);
        }
        break;
    default:
        break;
    }
}

void ShapeEdgeBuilder::strokeWide(const SCURVE& c) {
    // Allows five levels of halving, so at most 32 pieces. Each piece then counts as a segment of
    // its own and is joined to the one before it.
    if (c.needsStrokeSplit() && recursion_ <= 4) {
        SCURVE first, second;
        c.splitHalf(first, second);
        ++recursion_;
        strokeWide(first);
        strokeWide(second);
        --recursion_;
        return;
    }
    int32_t h = stroke().width / 2;
    // A control point on an end leaves no tangent there, so the chord's normal takes its place.
    // For a line from (0, 0) to (100, 0) of width 8 the normal becomes (0, -4), which puts l0 at
    // (0, -4) and r0 at (0, 4).
    SPOINT chordNormal = {wrapSub(c.y2, c.y1), wrapSub(c.x1, c.x2)};
    SPOINT nS = (c.cx == c.x1 && c.cy == c.y1) ? chordNormal : SPOINT{wrapSub(c.cy, c.y1), wrapSub(c.x1, c.cx)};
    SPOINT nE = (c.cx == c.x2 && c.cy == c.y2) ? chordNormal : SPOINT{wrapSub(c.y2, c.cy), wrapSub(c.cx, c.x2)};
    // One normal for both ends keeps the two sides of a line parallel.
    if (c.straight)
        nE = nS;
    setVectorLength(nS, h);
    setVectorLength(nE, h);
    SPOINT p1 = c.start(), p2 = c.end();
    SPOINT l0 = add(p1, nS), r0 = sub(p1, nS), l1 = add(p2, nE), r1 = sub(p2, nE);
    SCURVE left, right;
    if (c.straight) {
        left = lineCurve(l0, l1);
        right = lineCurve(r0, r1);
        addLine(l1, l0);
        addLine(r0, r1);
    } else {
        left = c.offsetCurve(l0, l1);
        right = c.offsetCurve(r0, r1);
        SCURVE reversed;
        left.reversedInto(reversed);
        addCurve(reversed);
        addCurve(right);
    }
    // The first segment has nothing to join yet; its start is kept so that endStroke can cap it or
    // join it to the last segment.
    if (stroke().hasPrevious) {
        join(p1, l0, r0, left, right);
    } else {
        stroke().firstL0 = l0;
        stroke().firstStart = p1;
        stroke().firstR0 = r0;
        stroke().firstLeft = left;
        stroke().firstRight = right;
        stroke().hasPrevious = 1;
    }
    // Must follow the join, which still reads the previous segment's values.
    stroke().prevL1 = l1;
    stroke().prevEnd = p2;
    stroke().prevR1 = r1;
    stroke().prevLeft = left;
    stroke().prevRight = right;
}

// Draws an arc of half the stroke width around the centre, going from one point to the other by
// decreasing angle, as a chain of quadratic curves. Points at most 4 apart get a straight line.
void ShapeEdgeBuilder::roundArc(SPOINT from, SPOINT to, SPOINT centre) {
    if (quickDistance(from, to) <= 4) {
        addLine(from, to);
        return;
    }
    constexpr int32_t kTurn = 0x1680000;  // 360 degrees
    int32_t alpha = pointAngle(centre, from);
    int32_t beta = pointAngle(centre, to);
    // Brought into the range of 0 up to 360 degrees, with alpha shifted by the same turns so that
    // the two stay consistent.
    int64_t sweep = static_cast<int64_t>(alpha) - beta;
    while (sweep < 0) {
        sweep += kTurn;
        alpha = wrapAdd(alpha, kTurn);
    }
    while (sweep >= kTurn) {
        sweep -= kTurn;
        alpha = wrapSub(alpha, kTurn);
    }
    // Below about one degree a line will do, and n could come out as 0 and be divided by. Above
    // 180 degrees the turn is the inner side of a corner, which also gets a line.
    if (sweep < 65537 || sweep > 11796480) {
        addLine(from, to);
        return;
    }
    int32_t sigma = static_cast<int32_t>(sweep);
    // One piece per 45 degrees or part of it, counted in whole degrees: 90 gives 134 / 45 = 2
    // pieces, 180 gives 224 / 45 = 4.
    int32_t n = ((sigma + 44 * 65536) >> 16) / 45;
    int32_t delta = sigma / n;
    // Half a step back from alpha is the middle of the first piece, where its control point
    // belongs.
    int32_t epsilon = (-delta) >> 1;
    int32_t t;
    int32_t cosine = fixedCosDeg(epsilon);
    if (stroke().width == -1 || stroke().width == 0 || stroke().width == 1)
        t = 0;
    else if (cosine == 0)
        t = 0x7fffffff;
    else
        t = fixedDiv(stroke().width / 2, cosine);
    SPOINT previousEnd = from;
    SPOINT control = pointAtAngle(t, wrapAdd(alpha, epsilon), centre);
    for (int32_t k = 0; k < n; ++k) {
        SPOINT end;
        SPOINT nextControl = control;
        // The last piece ends on the given point itself, so rounding cannot leave the outline
        // open.
        if (k == n - 1) {
            end = to;
        } else {
            nextControl = pointAtAngle(t, wrapSub(wrapAdd(alpha, epsilon), wrapMul(k + 1, delta)), centre);
            // Halfway between two neighbouring controls the arc touches their connecting line, so
            // the pieces meet without a kink.
            end = {wrapAdd(control.x, nextControl.x) >> 1, wrapAdd(control.y, nextControl.y) >> 1};
        }
        SCURVE piece;
        piece.set(previousEnd, control, end);
        addCurve(piece);
        previousEnd = end;
        control = nextControl;
    }
}

// Extends the outline by half the length of a-b, along that vector turned by (x, y) -> (-y, x).
// From (100, 4) to (100, -4) the corners are (104, 4) and (104, -4), beyond the end of a stroke
// running right. The order of the arguments decides which way the cap points: right to left side
// at the end, left to right at the start.
void ShapeEdgeBuilder::squareCap(SPOINT a, SPOINT b) {
    int32_t e = wrapSub(b.y, a.y) / 2;
    int32_t f = wrapSub(b.x, a.x) / 2;
    SPOINT p = {wrapSub(a.x, e), wrapAdd(a.y, f)};
    SPOINT q = {wrapSub(b.x, e), wrapAdd(b.y, f)};
    addLine(a, p);
    addLine(p, q);
    addLine(q, b);
}

void ShapeEdgeBuilder::miterJoin(const SCURVE& previous, const SCURVE& current, SPOINT centre, StrokeSide side) {
    SCURVE a = previous, b = current, unused;
    // Curves are reduced to the sixteenth next to the corner, whose chord stands in for the
    // tangent there.
    if (!a.straight)
        previous.splitAt(61440, unused, a);
    if (!b.straight)
        current.splitAt(4096, b, unused);
    SPOINT a0 = a.start(), a2 = a.end(), b0 = b.start(), b2 = b.end();
    auto joinSides = [&] {
        if (side == StrokeSide::Left)
            addLine(b0, a2);
        else
            addLine(a2, b0);
    };
    float dAx = static_cast<float>(a2.x - a0.x), dAy = static_cast<float>(a2.y - a0.y);
    float dBx = static_cast<float>(b2.x - b0.x), dBy = static_cast<float>(b2.y - b0.y);
    float cross = dAx * dBy - dAy * dBx;
    // Parallel sides, or one of no length, have no single meeting point.
    if (cross == 0.0f) {
        joinSides();
        return;
    }
    float ex = static_cast<float>(a0.x - b0.x), ey = static_cast<float>(a0.y - b0.y);
    // The sides meet at a0 + g * dA = b0 + u * dB. For a width of 8 going right along y = 0 and
    // then down from (100, 0), the left sides give g = 1.04 and u = -0.04, so the tip is (104,
    // -4).
    float g = (ey * dBx - ex * dBy) / cross;
    float u = (ey * dAx - ex * dAy) / cross;
    // The tip must lie past the end of the old side and before the start of the new one. This
    // holds on the outer side of a corner; the inner side gets a plain line.
    if (!(g > 1.0f && u < 0.0f)) {
        joinSides();
        return;
    }
    SPOINT tip = {wrapAdd(a0.x, rintToInt32(static_cast<double>(g * dAx))),
                  wrapAdd(a0.y, rintToInt32(static_cast<double>(g * dAy)))};
    float cix = static_cast<float>(centre.x - tip.x), ciy = static_cast<float>(centre.y - tip.y);
    float m = std::sqrt(cix * cix + ciy * ciy);
    // The limit is in 8.8 and applies to twice the distance from centre to tip. In the example
    // above that is about 11.3, so a limit of 3.0 (24 for width 8) keeps the point, while 1.0 (8)
    // cuts it.
    float limitWidth = static_cast<float>(stroke().miterLimit) * static_cast<float>(stroke().width) / 256.0f;
    if (2.0f * m <= limitWidth) {
        if (side == StrokeSide::Left) {
            addLine(b0, tip);
            addLine(tip, a2);
        } else {
            addLine(a2, tip);
            addLine(tip, b0);
        }
        return;
    }
    // Cut the miter at the limit: a line across the tip through K.
    float s = 1.0f - limitWidth / (2.0f * m);
    float kx = static_cast<float>(tip.x) + cix * s, ky = static_cast<float>(tip.y) + ciy * s;
    float cutX = -ciy, cutY = cix;
    // The intersection of the cut line with the line through o along d.
    auto meet = [&](float ox, float oy, float dx, float dy, SPOINT* out) {
        float den = cutX * dy - cutY * dx;
        // The cut runs parallel to this side and never meets it.
        if (den == 0.0f)
            return false;
        float t = ((ox - kx) * cutY - (oy - ky) * cutX) / den;
        out->x = rintToInt32(static_cast<double>(ox + t * dx));
        out->y = rintToInt32(static_cast<double>(oy + t * dy));
        return true;
    };
    SPOINT p, q;
    if (!meet(static_cast<float>(a0.x), static_cast<float>(a0.y), dAx, dAy, &p) ||
        !meet(static_cast<float>(b0.x), static_cast<float>(b0.y), dBx, dBy, &q)) {
        joinSides();
        return;
    }
    if (side == StrokeSide::Left) {
        addLine(b0, q);
        addLine(q, p);
        addLine(p, a2);
    } else {
        addLine(a2, p);
        addLine(p, q);
        addLine(q, b0);
    }
}

// Moves the two copies apart by the stroke's width along one axis: +1 and -2 for width 3, +1 and
// -1 for width 2 when s is 1. For width 1 a single copy moves, always by +1, so the stroke covers
// the same sub-pixels whichever way the segment is drawn. With s = 0 and width 2 or 3 the copies
// coincide too.
void ShapeEdgeBuilder::thinOffsets(SCURVE& a, SCURVE& b, bool yMoves, int32_t s) const {
    int32_t da = 0, db = 0;
    switch (stroke().width) {
    case 3:
        da = s;
        db = -2 * s;
        break;
    case 2:
        da = s;
        db = -s;
        break;
    default:
        if (s > 0)
            da = 1;
        else if (s < 0)
            db = 1;
        break;
    }
    if (yMoves) {
        a.y1 += da;
        a.cy += da;
        a.y2 += da;
        b.y1 += db;
        b.cy += db;
        b.y2 += db;
    } else {
        a.x1 += da;
        a.cx += da;
        a.x2 += da;
        b.x1 += db;
        b.cx += db;
        b.x2 += db;
    }
}

void ShapeEdgeBuilder::finishThin(const SCURVE& a, const SCURVE& b, SPOINT start, SPOINT end, ThinSides sides) {
    if (sides == ThinSides::Curves) {
        SCURVE reversed;
        a.reversedInto(reversed);
        addCurve(reversed);
        addCurve(b);
    } else {
        addLine(a.end(), a.start());
        addLine(b.start(), b.end());
    }
    // Thin segments are joined by straight lines whatever the join style says.
    if (stroke().hasPrevious) {
        addLine(a.start(), stroke().prevL1);
        addLine(stroke().prevR1, b.start());
    } else {
        stroke().firstL0 = a.start();
        stroke().firstStart = start;
        stroke().firstR0 = b.start();
        stroke().hasPrevious = 1;
    }
    stroke().prevL1 = a.end();
    stroke().prevEnd = end;
    stroke().prevR1 = b.end();
}

void ShapeEdgeBuilder::strokeThinLine(const SCURVE& c) {
    SCURVE a = c, b = c;
    // Offsetting x for steep lines and y for the others keeps the stroke as wide as asked in each
    // row or column it crosses. The sign follows the normal (dy, -dx), so a is the left side here
    // too.
    bool steep = std::abs(c.y2 - c.y1) > std::abs(c.x2 - c.x1);
    int32_t s = steep ? signOf(c.y2 - c.y1) : signOf(c.x1 - c.x2);
    thinOffsets(a, b, !steep, s);
    finishThin(a, b, c.start(), c.end(), ThinSides::Lines);
}

void ShapeEdgeBuilder::strokeThinCurve(const SCURVE& c) {
    // A single offset axis and sign serve the whole curve, so one that changes between steep and
    // shallow or turns back is halved first. Nearly flat curves skip the test, which also ends the
    // recursion.
    if (c.flatness() > 2) {
        bool axisChanges = (std::abs(c.x1 - c.cx) < std::abs(c.cy - c.y1)) != (std::abs(c.cx - c.x2) < std::abs(c.y2 - c.cy));
        bool notMonotonicY = c.y1 != c.cy && signOf(c.cy - c.y1) != signOf(c.y2 - c.cy);
        bool notMonotonicX = c.x1 != c.cx && signOf(c.x1 - c.cx) != signOf(c.cx - c.x2);
        if (axisChanges || notMonotonicY || notMonotonicX) {
            SCURVE first, second;
            c.splitHalf(first, second);
            strokeThinCurve(first);
            strokeThinCurve(second);
            return;
        }
    }
    SCURVE a = c, b = c;
    bool yMoves = std::abs(c.x1 - c.x2) >= std::abs(c.y1 - c.y2);
    int32_t s = yMoves ? signOf(c.x1 - c.x2) : signOf(c.y2 - c.y1);
    thinOffsets(a, b, yMoves, s);
    finishThin(a, b, c.start(), c.end(), ThinSides::Curves);
}

// True when the segments went through strokeWide, even for narrow widths under pixel hinting; only
// then do the cap and join styles apply.
bool ShapeEdgeBuilder::wideCaps() const { return stroke().wide || ((stroke().style & kStrokePixelHinting) && stroke().minWidth != 1); }

void ShapeEdgeBuilder::endStroke() {
    if (centreLineMode())
        return;
    if (stroke().hasPrevious) {
        // A path counts as closed only if its last end equals its first start exactly and the
        // style does not forbid closing.
        bool open = (stroke().style & kStrokeNoClose) || stroke().prevEnd != stroke().firstStart;
        if (open) {
            if (wideCaps()) {
                // The end cap runs from the right side to the left and the start cap from left to
                // right, which completes one consistently oriented outline. Round caps have zero
                // bits and fall under default.
                switch (stroke().style & kEndCapMask) {
                case kEndCapNone:
                    addLine(stroke().prevR1, stroke().prevL1);
                    break;
                case kEndCapSquare:
                    squareCap(stroke().prevR1, stroke().prevL1);
                    break;
                default:
                    roundArc(stroke().prevR1, stroke().prevL1, stroke().prevEnd);
                    break;
                }
                switch (stroke().style & kStartCapMask) {
                case kStartCapNone:
                    addLine(stroke().firstL0, stroke().firstR0);
                    break;
                case kStartCapSquare:
                    squareCap(stroke().firstL0, stroke().firstR0);
                    break;
                default:
                    roundArc(stroke().firstL0, stroke().firstR0, stroke().firstStart);
                    break;
                }
            } else {
                addLine(stroke().firstL0, stroke().firstR0);
                addLine(stroke().prevR1, stroke().prevL1);
            }
        } else {
            // Joins the last segment to the first in the same directions as join() does, with the
            // first segment in the role of the new one.
            uint8_t joinStyle = strokeJoin(stroke().style);
            if (wideCaps() && joinStyle == kJoinRound) {
                roundArc(stroke().firstL0, stroke().prevL1, stroke().prevEnd);
                roundArc(stroke().prevR1, stroke().firstR0, stroke().prevEnd);
            } else if (wideCaps() && joinStyle == kJoinMiter) {
                miterJoin(stroke().prevLeft, stroke().firstLeft, stroke().prevEnd, StrokeSide::Left);
                miterJoin(stroke().prevRight, stroke().firstRight, stroke().prevEnd, StrokeSide::Right);
            } else if (!wideCaps() || joinStyle == kJoinBevel) {
                addLine(stroke().firstL0, stroke().prevL1);
                addLine(stroke().prevR1, stroke().firstR0);
            }
        }
        stroke().hasPrevious = 0;
        return;
    }
    // From here on no segment has produced an outline. If a point was recorded, the stroke becomes
    // a dot around it.
    if (stroke().lastPoint == kNoPoint)
        return;
    SPOINT p = stroke().lastPoint;
    // The odd sub-pixel goes below the point: width 5 reaches 2 up and 3 down.
    int32_t f = stroke().width / 2;
    SPOINT q = {p.x, p.y - f};
    SPOINT s = {p.x, p.y + stroke().width - f};
    uint16_t startCap = stroke().style & kStartCapMask, endCap = stroke().style & kEndCapMask;
    if (wideCaps()) {
        int32_t factor = stroke().minWidth;
        if ((stroke().style & kStrokePixelHinting) && (factor == 2 || factor == 4 || factor == 8 || factor == 16)) {
            p.x = q.x = s.x = snapCoordinate(p.x);
            q.y = snapCoordinate(q.y);
            s.y = snapCoordinate(s.y);
        }
        // Two opposite arcs, one per round cap, make up the full disc.
        if (startCap == kStartCapRound) {
            roundArc(q, s, p);
        } else if (startCap == kStartCapSquare) {
            q.x = s.x = p.x - f;
            addLine(q, s);
        }
        if (endCap == kEndCapRound) {
            roundArc(s, q, p);
        } else if (endCap == kEndCapSquare) {
            q.x += stroke().width - f;
            s.x += stroke().width - f;
            addLine(s, q);
        }
    } else if (endCap != kEndCapNone) {
        q.x = s.x = p.x - f;
        addLine(q, s);
        q.x += stroke().width - f;
        s.x += stroke().width - f;
        addLine(s, q);
    }
    // Keeps a repeated call from drawing the dot twice.
    stroke().lastPoint = kNoPoint;
}

}  // namespace tuvo
