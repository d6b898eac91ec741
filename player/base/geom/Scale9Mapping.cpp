/*
 * Maps points, rectangles and widths through a nine-cell stretch. init sets a neutral state with
 * identity cells; build then fills grid and cells, while inner and outer stay as init or the
 * caller left them. The point methods apply inner, pick the cell by where the result lies in the
 * grid, and finish with outer, so grid and cells must come from the same build.
 */
#include "player/base/geom/Scale9Mapping.h"

#include <algorithm>
#include <cmath>

#include "player/base/geom/FixedPoint.h"

namespace tuvo {

namespace {

int32_t clamp32(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

// The boundaries of one axis of the target: the margins keep their size
// unless the object is narrower than both together, then both shrink in
// proportion.
void targetBoundaries(int64_t v0, int64_t v1, int64_t before, int64_t after, int32_t out[4]) {
    int64_t inner0 = v0 + before, inner1 = v1 - after;
    if (inner0 >= inner1) {
        // t is a 16.16 ratio and 0x8000 rounds to nearest. For a target of 0 to 60 with margins 60
        // and 40, t is about 60 / 101 = 0.594, the margins become 36 and 24, and both inner
        // boundaries land on 36, leaving a centre of zero width.
        int64_t t = fixedDivWide(v1 - v0, before + after + 1);
        inner0 = v0 + ((before * t + 0x8000) >> 16);
        inner1 = v1 - ((after * t + 0x8000) >> 16);
    }
    out[0] = clamp32(v0);
    out[1] = clamp32(inner0);
    out[2] = clamp32(inner1);
    out[3] = clamp32(v1);
}

FloatPoint mapF(const SMATRIX& m, FloatPoint p) {
    // toFloat rewrites its matrix and must not run on one already in float mode, so a copy is
    // converted, and only when fixed.
    SMATRIX f = m;
    if (!f.isFloat())
        f.toFloat();
    return f.transformPointF(p);
}

}  // namespace

void Scale9Mapping::init(PlayerRules rules, const SMATRIX& parentMatrix) {
    grid.setEmpty();
    for (SMATRIX& c : cells)
        c.setIdentity(rules);
    outer = parentMatrix;
    inner.setIdentity(rules);
}

int32_t Scale9Mapping::cellOf(const SRECT& g, SPOINT p) {
    int32_t row = p.y <= g.ymin ? 0 : p.y >= g.ymax ? 2 : 1;
    int32_t column = p.x <= g.xmin ? 0 : p.x >= g.xmax ? 2 : 1;
    return 3 * row + column;
}

bool Scale9Mapping::checkScale9Grid(const SMATRIX& nodeMatrix, const SRECT& b, const SRECT& grid) {
    if (grid.isEmpty() || grid.xmin >= grid.xmax || grid.ymin >= grid.ymax)
        return false;
    if (!nodeMatrix.isPositiveAxisScale() || b.isEmpty())
        return false;
    return grid.xmin > b.xmin && b.xmax > grid.xmax && grid.ymin > b.ymin && b.ymax > grid.ymax;
}

bool Scale9Mapping::build(const SMATRIX& nodeMatrix, const SRECT& sourceBounds, const SRECT& inGrid,
                          PlayerRules rules, const SMATRIX* cacheMatrix) {
    grid = inGrid;
    if (!checkScale9Grid(nodeMatrix, sourceBounds, grid))
        return false;
    const SRECT& b = sourceBounds;
    SMATRIX working = nodeMatrix;
    // The check lets tiny rotation or skew terms through; clearing them makes x depend on x alone.
    // A zero word means 0 in both modes.
    working.b = working.c = 0;
    if (cacheMatrix) {
        // concat may convert its operands to float in place, so the caller's cache matrix is
        // copied first.
        SMATRIX cache = *cacheMatrix;
        SMATRIX::concat(cache, working, working);
    }
    int64_t left = static_cast<int64_t>(grid.xmin) - b.xmin;
    int64_t right = static_cast<int64_t>(b.xmax) - grid.xmax;
    int64_t top = static_cast<int64_t>(grid.ymin) - b.ymin;
    int64_t bottom = static_cast<int64_t>(b.ymax) - grid.ymax;
    SPOINT p0 = working.transformPoint({b.xmin, b.ymin});
    SPOINT p1 = working.transformPoint({b.xmax, b.ymax});
    int32_t columns[4], rows[4];
    // Bounds 0 to 100 with grid 20 to 80 at scale 2 give columns 0, 20, 180, 200: the margins stay
    // 20 and the centre goes from 60 to 160.
    targetBoundaries(p0.x, p1.x, left, right, columns);
    targetBoundaries(p0.y, p1.y, top, bottom, rows);
    const int32_t sourceColumns[4] = {b.xmin, grid.xmin, grid.xmax, b.xmax};
    const int32_t sourceRows[4] = {b.ymin, grid.ymin, grid.ymax, b.ymax};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            SRECT from{sourceColumns[c], sourceColumns[c + 1], sourceRows[r], sourceRows[r + 1]};
            SRECT to{columns[c], columns[c + 1], rows[r], rows[r + 1]};
            cells[3 * r + c].setRectToRect(from, to, rules);
        }
    }
    return true;
}

SPOINT Scale9Mapping::mapPoint(SPOINT p) const {
    SPOINT local = inner.transformPoint(p);
    SPOINT stretched = cells[cellOf(grid, local)].transformPoint(local);
    return outer.transformPoint(stretched);
}

FloatPoint Scale9Mapping::mapPointF(FloatPoint p) const {
    FloatPoint local = mapF(inner, p);
    // Rounding only chooses the cell; the unrounded point is what gets mapped.
    SPOINT rounded{rintToInt32(local.x), rintToInt32(local.y)};
    FloatPoint stretched = mapF(cells[cellOf(grid, rounded)], local);
    return mapF(outer, stretched);
}

SRECT Scale9Mapping::mapRectBounds(const SRECT& r) const {
    if (r.isEmpty())
        return r;
    SRECT out = SRECT::empty();
    // A rotating or mirroring outer matrix can swap which corner is the minimum, so the bounds are
    // rebuilt from the mapped points.
    for (SPOINT corner : {SPOINT{r.xmin, r.ymin}, SPOINT{r.xmax, r.ymin}, SPOINT{r.xmin, r.ymax},
                          SPOINT{r.xmax, r.ymax}})
        out.includePoint(mapPoint(corner));
    return out;
}

int32_t Scale9Mapping::mapLength(int32_t length) const {
    SMATRIX first = inner, second = outer, both;
    SMATRIX::concat(first, second, both);
    return both.transformWidth(length);
}

}  // namespace tuvo
