// Stepping an active edge from one (sub-)row to the next: lines by their
// slope, curves by forward differences. Inline: the scan steps every active
// edge of every sub-row.
#pragma once

#include <cmath>
#include <cstdint>

#include "player/base/geom/FixedPoint.h"
#include "player/render/raster/RasterScan.h"

namespace tuvo {

inline int32_t fixedRoundToInt(int32_t pos) { return wrapAdd(pos, 0x8000) >> 16; }

// Steps a curve until its position reaches row r (or its steps run out) and
// takes its column there. The state lives in locals while it steps.
[[gnu::always_inline]] inline void advanceCurveTo(ActiveEdge* e, int32_t r) {
    bool chord = e->stepKind == kStepFixedCurveChord || e->stepKind == kStepFloatCurveChord;
    int32_t steps = e->stepsLeft;
    if (e->stepKind >= kStepFloatLine) {
        float target = static_cast<float>(r);
        float x = e->fposX, y = e->fposY, dx = e->fdx, dy = e->fdy;
        const float ddx = e->fddx, ddy = e->fddy;
        float x0 = x, y0 = y;
        while (y < target && steps >= 0) {
            x += dx;
            y += dy;
            dx += ddx;
            dy += ddy;
            --steps;
        }
        e->fposX = x, e->fposY = y, e->fdx = dx, e->fdy = dy, e->stepsLeft = steps;
        if (chord && y != y0)
            e->x = rintToInt32(x + (x - x0) * (target - y) / (y - y0));
        else
            e->x = rintToInt32(x);
        return;
    }
    int32_t target = static_cast<int32_t>(static_cast<uint32_t>(r) << 16);
    int32_t x = e->posX, y = e->posY;
    int64_t dx = e->dx, dy = e->dy;
    const int64_t ddx = e->ddx, ddy = e->ddy;
    int32_t x0 = x, y0 = y;
    while (y < target && steps >= 0) {
        x = wrapAdd(x, static_cast<int32_t>(dx >> 8));
        y = wrapAdd(y, static_cast<int32_t>(dy >> 8));
        dx += ddx;
        dy += ddy;
        --steps;
    }
    e->posX = x, e->posY = y, e->dx = dx, e->dy = dy, e->stepsLeft = steps;
    if (chord && y != y0) {
        int32_t t = fixedDiv(wrapSub(target, y), wrapSub(y, y0));
        e->x = fixedRoundToInt(wrapAdd(x, fixedMul(wrapSub(x, x0), t)));
    } else {
        e->x = fixedRoundToInt(x);
    }
}

// Moves an edge that stays active on row + 1 to its column there; false
// when the edge ends before that row (the caller removes it).
[[gnu::always_inline]] inline bool stepActiveEdge(ActiveEdge* e, int32_t row) {
    if (row + 1 >= e->yEnd)
        return false;
    switch (e->stepKind) {
    case kStepVertical:
        break;
    case kStepFixedLine:
        e->posX = wrapAdd(e->posX, static_cast<int32_t>(e->dx));
        e->x = fixedRoundToInt(e->posX);
        break;
    case kStepFloatLine:
        e->x = rintToInt32(std::fma(e->fdx, static_cast<float>(row + 1) - e->fposY, e->fposX));
        break;
    default:
        advanceCurveTo(e, row + 1);
        break;
    }
    return true;
}

// e's predecessor has a larger column: e moves back past every entry with a
// larger column (it stays after those of its own column).
inline void moveEdgeBack(ActiveEdge*& head, ActiveEdge* e) {
    ActiveEdge* p = e->prev;
    ActiveEdge* next = e->next;
    p->next = next;
    if (next)
        next->prev = p;
    while (p->prev && p->prev->x > e->x)
        p = p->prev;
    e->next = p;
    e->prev = p->prev;
    if (p->prev)
        p->prev->next = e;
    else
        head = e;
    p->prev = e;
}

}  // namespace tuvo
