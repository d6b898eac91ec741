// The instructions that move many points at once: shifts by a reference
// point's move (SHP, SHC, SHZ) or by a distance (SHPIX), interpolation
// between reference points (IP) and of untouched points (IUP), and deltas
// at single sizes (DELTAP).

#include "player/fontengine/TrueTypeExecution.h"
#include "player/fontengine/TrueTypeInstructions.h"
#include "player/fontengine/TrueTypeLegacyRoutines.h"

namespace tuvo {

namespace {

// IUP along one axis: every untouched point of the glyph zone follows the
// touched points of its contour.
void interpolateUntouched(TrueTypeExecution& e, bool xAxis) {
    HintZone* z = &e.zones[1];
    uint8_t mask = xAxis ? 1 : 2;
    int32_t* cur = xAxis ? z->cx : z->cy;
    int32_t* org = xAxis ? z->ox : z->oy;
    int32_t* orus = xAxis ? z->ux : z->uy;
    int32_t first = 0;
    if (!e.spend(z->points)) return;
    for (int32_t c = 0; c < z->contours; first = z->ends[c] + 1, c++) {
        int32_t last = z->ends[c];
        if (last < first || last >= z->points) continue;
        int32_t firstTouched = -1;
        for (int32_t i = first; i <= last; i++)
            if (z->touch[i] & mask) {
                firstTouched = i;
                break;
            }
        if (firstTouched < 0) continue;
        // Untouched points between two touched ones: outside the pair's
        // original span they move as the nearer one did, inside they are
        // placed in proportion to their unscaled positions.
        auto interpolate = [&](int32_t from, int32_t to, int32_t ref1, int32_t ref2) {
            if (from > to) return;
            int32_t o1 = org[ref1], o2 = org[ref2], u1 = orus[ref1], u2 = orus[ref2];
            int32_t c1 = cur[ref1], c2 = cur[ref2];
            if (u1 > u2) {
                int32_t t;
                t = o1; o1 = o2; o2 = t;
                t = u1; u1 = u2; u2 = t;
                t = c1; c1 = c2; c2 = t;
            }
            int32_t delta1 = c1 - o1, delta2 = c2 - o2;
            bool flat = c1 == c2 || u1 == u2;
            int32_t ratio = flat ? 0 : TrueTypeExecution::roundedDiv(c2 - c1, u2 - u1);
            for (int32_t i = from; i <= to; i++) {
                int32_t v = org[i];
                if (v <= o1) v += delta1;
                else if (v >= o2) v += delta2;
                else v = flat ? c1 : c1 + fixedMulSymmetric(orus[i] - u1, ratio);
                cur[i] = v;
            }
        };
        int32_t ref = firstTouched;
        for (int32_t i = firstTouched + 1; i <= last; i++)
            if (z->touch[i] & mask) {
                interpolate(ref + 1, i - 1, ref, i);
                ref = i;
            }
        // Wrap around: from the last touched point to the first.
        if (ref == firstTouched) {
            int32_t delta = cur[ref] - org[ref];
            if (delta != 0)
                for (int32_t i = first; i <= last; i++)
                    if (i != ref) cur[i] += delta;
        } else {
            interpolate(ref + 1, last, ref, firstTouched);
            interpolate(first, firstTouched - 1, ref, firstTouched);
        }
    }
}

// IP: each point keeps its original position relative to rp1 and rp2.
void interpolatePoints(TrueTypeExecution& e) {
    HintGraphicsState& gs = e.gs;
    HintZone *zp0 = e.zp0, *zp1 = e.zp1, *zp2 = e.zp2;
    int32_t n = gs.loop;
    if (!e.spend(n)) return;
    bool twilight = gs.gep0 == 0 || gs.gep1 == 0 || gs.gep2 == 0;
    int32_t oldRange = 0, curRange = 0;
    bool rangesOk = gs.rp1 >= 0 && gs.rp1 < zp0->points && gs.rp2 >= 0 && gs.rp2 < zp1->points;
    if (rangesOk) {
        oldRange = twilight ? e.dualProject(int64_t(zp1->ox[gs.rp2]) - zp0->ox[gs.rp1],
                                            int64_t(zp1->oy[gs.rp2]) - zp0->oy[gs.rp1])
                            : e.originalDistance(zp1, gs.rp2, zp0, gs.rp1);
        curRange = e.project(int64_t(zp1->cx[gs.rp2]) - zp0->cx[gs.rp1], int64_t(zp1->cy[gs.rp2]) - zp0->cy[gs.rp1]);
    }
    for (int32_t k = 0; k < n && !e.stop; k++) {
        int32_t p = e.pop();
        if (!e.pointOk(zp2, p)) return;
        if (!rangesOk) continue;
        int32_t orgDist = twilight ? e.dualProject(int64_t(zp2->ox[p]) - zp0->ox[gs.rp1],
                                                   int64_t(zp2->oy[p]) - zp0->oy[gs.rp1])
                                   : e.originalDistance(zp2, p, zp0, gs.rp1);
        int32_t curDist = e.project(int64_t(zp2->cx[p]) - zp0->cx[gs.rp1], int64_t(zp2->cy[p]) - zp0->cy[gs.rp1]);
        int32_t newDist = 0;
        if (orgDist) newDist = oldRange ? mulDivWide(orgDist, curRange, oldRange) : curDist;
        e.move(zp2, p, TrueTypeExecution::wrapSub(newDist, curDist));
    }
    gs.loop = 1;
}

}  // namespace

void TrueTypeExecution::executePointShift(uint8_t op) {
    uint8_t first = trueTypeInstruction(op).first;
    switch (first) {
    case kOpIUP: interpolateUntouched(*this, op & 1); break;
    case kOpIP: interpolatePoints(*this); break;
    case kOpSHP: case kOpSHC: case kOpSHZ: {
        // Variant bit 1: the reference is rp1 in zp0, else rp2 in zp1.
        HintZone* rz = (op & 1) ? zp0 : zp1;
        int32_t rp = (op & 1) ? gs.rp1 : gs.rp2;
        int32_t zoneArg = first != kOpSHP ? pop() : 0;
        int32_t contour = zoneArg;
        if (!pointOk(rz, rp)) return;
        int32_t d = project(int64_t(rz->cx[rp]) - rz->ox[rp], int64_t(rz->cy[rp]) - rz->oy[rp]);
        int32_t f = fDotP();
        int32_t dx = int32_t(int64_t(d) * gs.freedom.x / f), dy = int32_t(int64_t(d) * gs.freedom.y / f);
        if (first == kOpSHP) {
            int32_t n = gs.loop;
            if (!spend(n)) return;
            for (int32_t k = 0; k < n && !stop; k++) {
                int32_t p = pop();
                if (!pointOk(zp2, p)) return;
                moveBy(zp2, p, dx, dy, PointTouch::Mark);
            }
            gs.loop = 1;
        } else if (first == kOpSHC) {
            if (contour < 0 || contour >= zp2->contours) {
                fail(kHintContourOutOfRange);
                return;
            }
            int32_t start = contour == 0 ? 0 : zp2->ends[contour - 1] + 1;
            int32_t last = zp2->ends[contour];
            if (!spend(last - start + 1)) return;
            for (int32_t p = start; p <= last && p < zp2->points; p++)
                if (rz != zp2 || p != rp) moveBy(zp2, p, dx, dy, PointTouch::Mark);
        } else {
            HintZone* z = zoneOf(zoneArg);
            int32_t last = z == &zones[0] ? z->points : z->points - kHintPhantomPoints;
            if (!spend(last)) return;
            for (int32_t p = 0; p < last; p++)
                if (rz != z || p != rp) moveBy(z, p, dx, dy, PointTouch::Leave);
        }
        break;
    }
    case kOpSHPIX: {
        int32_t d = pop();
        int32_t n = gs.loop;
        if (!spend(n)) return;
        int32_t dx = fixedMul(d, gs.freedom.x * 4), dy = fixedMul(d, gs.freedom.y * 4);
        if (oversampled) {
            // Routines that shift points to work around whole-pixel
            // rasterizers: their shifts are dropped (or y shifts kept
            // within a pixel).
            if ((glyphProgram && rangeIs(kShiftPattern1, sizeof kShiftPattern1)) ||
                rangeIs(kShiftPattern3, sizeof kShiftPattern3) || rangeIs(kShiftPattern4, sizeof kShiftPattern4)) {
                dx = dy = 0;
            } else if (rangeIs(kShiftPattern2, sizeof kShiftPattern2)) {
                dx = 0;
                if (dy < -64 || dy > 64) dy = 0;
            }
        }
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t p = pop();
            if (!pointOk(zp2, p)) return;
            moveBy(zp2, p, dx, dy, PointTouch::Mark);
        }
        gs.loop = 1;
        break;
    }
    case kOpDELTAP1: case kOpDELTAP2: case kOpDELTAP3: {
        int32_t n = pop();
        if (n < 0 || !spend(n)) return;
        int32_t base = gs.deltaBase + (op == kOpDELTAP1 ? 0 : (op == kOpDELTAP2 ? 16 : 32));
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t p = pop(), arg = pop();
            if (p < 0 || p >= zp0->points) continue;
            if (base + ((arg >> 4) & 15) != currentPpem()) continue;
            int32_t step = (arg & 15) - 8;
            if (step >= 0) step++;
            int32_t d = step * 64 / (1 << gs.deltaShift);
            // Oversampled output has no use for sub-pixel deltas, nor for
            // deltas along the fine axis.
            if (oversampled && (std::abs(d) < 64 || grid() == 4)) continue;
            move(zp0, p, d);
        }
        break;
    }
    }
}

}  // namespace tuvo
