/*
 * Finds the object whose outline passes nearest to a touch point. Outline points go one by one
 * through TouchCandidate::consider, which keeps the closest, and the candidate is then put to
 * TouchSearchState::offer, which replaces the best node on a strictly smaller distance, so of two
 * equal candidates the first offered stays. After clear the best distance is 0 and offer takes
 * nothing until init runs again.
 */
#include "player/display/TouchSearch.h"

#include <algorithm>

#include "player/base/geom/FixedPoint.h"
#include "player/base/geom/VectorMath.h"

namespace tuvo {

namespace {

int64_t magnitude(int64_t v) { return v < 0 ? -v : v; }

}  // namespace

void TouchCandidate::consider(SPOINT point) {
    int64_t dx = magnitude(static_cast<int64_t>(point.x) - reference.x);
    int64_t dy = magnitude(static_cast<int64_t>(point.y) - reference.y);
    // The differences are 64-bit because two int32 coordinates can lie further apart than an int32
    // holds. Past this test both are below distance, so the casts that follow lose nothing.
    if (dx >= distance || dy >= distance)
        return;
    int32_t len = approxVectorLength(static_cast<int32_t>(dx), static_cast<int32_t>(dy));
    if (len < distance) {
        distance = len;
        closest = point;
    }
}

void TouchSearchState::init(SPOINT at, int32_t tolX, int32_t tolY, const SRECT& inArea) {
    point = at;
    toleranceX = tolX;
    toleranceY = tolY;
    area = inArea;
    limit = bestDistance = std::max(tolX, tolY);
    bestNode = nullptr;
    candidate = nullptr;
    bestPoint = at;
}

void TouchSearchState::clear() {
    limit = 0;
    bestDistance = 0;
    bestNode = nullptr;
    candidate = nullptr;
}

void TouchSearchState::offer(DisplayNode* node, const TouchCandidate& c) {
    if (bestDistance <= 0 || c.distance >= bestDistance)
        return;
    if (c.closest.x < area.xmin || c.closest.x > area.xmax || c.closest.y < area.ymin || c.closest.y > area.ymax)
        return;
    bestNode = node;
    bestPoint = c.closest;
    bestDistance = c.distance;
}

void matrixAxisScales(const SMATRIX& m, int32_t out[2]) {
    int32_t a = m.a, b = m.b, c = m.c, d = m.d;
    if (m.isFloat()) {
        a = floatToFixed(m.af());
        b = floatToFixed(m.bf());
        c = floatToFixed(m.cf());
        d = floatToFixed(m.df());
    }
    out[0] = approxVectorLength(a, b);
    out[1] = approxVectorLength(c, d);
}

SPOINT clampPointToRect(const SRECT& rect, SPOINT point) {
    // The inner max keeps the bounds in order, as std::clamp requires; a rectangle with xmax below
    // xmin yields xmin.
    return {std::clamp(point.x, rect.xmin, std::max(rect.xmin, rect.xmax)),
            std::clamp(point.y, rect.ymin, std::max(rect.ymin, rect.ymax))};
}

bool withinTouchTolerance(const SMATRIX& m, int32_t tolerance, SPOINT point, const SRECT& rect) {
    if (rect.isEmpty())
        return false;
    int32_t scales[2];
    matrixAxisScales(m, scales);
    int64_t halfW = (static_cast<int64_t>(rect.xmax) - rect.xmin) / 2;
    int64_t halfH = (static_cast<int64_t>(rect.ymax) - rect.ymin) / 2;
    // With a scale of 2.0 (0x20000), a tolerance of 100 and a width of 120, this gives 200 - 60 =
    // 140; from a width of 400 on it is 0.
    int64_t ex = std::max<int64_t>(0, ((static_cast<int64_t>(scales[0]) * tolerance + 0x8000) >> 16) - halfW);
    int64_t ey = std::max<int64_t>(0, ((static_cast<int64_t>(scales[1]) * tolerance + 0x8000) >> 16) - halfH);
    return point.x >= rect.xmin - ex && point.x <= rect.xmax + ex && point.y >= rect.ymin - ey &&
           point.y <= rect.ymax + ey;
}

}  // namespace tuvo
