// The instructions that move single points: to rounded or control value
// positions (MDAP, MIAP, SCFS), to distances from the reference point
// (MDRP, MIRP, MSIRP, ALIGNRP), to each other (ALIGNPTS, ISECT), and that
// change a point's touched or on-curve flags.

#include "player/fontengine/TrueTypeExecution.h"
#include "player/fontengine/TrueTypeInstructions.h"
#include "player/fontengine/TrueTypeLegacyRoutines.h"

namespace tuvo {

namespace {

// Puts p where the line a0-a1 meets the line b0-b1, at the fraction v / discriminant of the way
// from a0 to a1. For a (0,0)-(64,0) and b (32,-32)-(32,32) the discriminant is -4096 and v is
// -2048, so p lands halfway, at (32,0).
void intersect(TrueTypeExecution& e) {
    int32_t b1 = e.pop(), b0 = e.pop(), a1 = e.pop(), a0 = e.pop(), p = e.pop();
    HintZone *zp0 = e.zp0, *zp1 = e.zp1, *zp2 = e.zp2;
    if (!e.pointOk(zp2, p) || !e.pointOk(zp1, a0) || !e.pointOk(zp1, a1) || !e.pointOk(zp0, b0) ||
        !e.pointOk(zp0, b1))
        return;
    int64_t dax = zp1->cx[a1] - zp1->cx[a0], day = zp1->cy[a1] - zp1->cy[a0];
    int64_t dbx = zp0->cx[b1] - zp0->cx[b0], dby = zp0->cy[b1] - zp0->cy[b0];
    int64_t dx = zp0->cx[b0] - zp1->cx[a0], dy = zp0->cy[b0] - zp1->cy[a0];
    int64_t discriminant = dax * -dby + day * dbx;
    int64_t dotProduct = dax * dbx + day * dby;
    // The ratio of the two is the tangent of the angle between the lines, so they must differ by
    // more than about 3 degrees (1/19). A zero discriminant fails this test too, which keeps the
    // divisions below from dividing by zero.
    if (std::llabs(discriminant) * 19 > std::llabs(dotProduct)) {
        int64_t v = dx * -dby + dy * dbx;
        zp2->cx[p] = int32_t(zp1->cx[a0] + dax * v / discriminant);
        zp2->cy[p] = int32_t(zp1->cy[a0] + day * v / discriminant);
    } else {
        // Nearly parallel lines: the middle of the four points.
        zp2->cx[p] = (zp1->cx[a0] + zp1->cx[a1] + zp0->cx[b0] + zp0->cx[b1]) / 4;
        zp2->cy[p] = (zp1->cy[a0] + zp1->cy[a1] + zp0->cy[b0] + zp0->cy[b1]) / 4;
    }
    // Both axes are marked whatever the freedom vector, since x and y were both set; IUP then
    // leaves the point alone on either axis.
    zp2->touch[p] |= 3;
}

}  // namespace

// ip: the position after the opcode, by which one routine's MIRP is known.
void TrueTypeExecution::executePointMove(int32_t ip, uint8_t op) {
    // Variants share the case of their first opcode; op itself keeps the flag bits.
    uint8_t first = trueTypeInstruction(op).first;
    switch (first) {
    case kOpISECT: intersect(*this); break;
    case kOpALIGNPTS: {
        int32_t p2 = pop(), p1 = pop();
        if (!pointOk(zp0, p2) || !pointOk(zp1, p1)) return;
        // Half the gap, measured before either point moves: with projections 0 for p1 and 100 for
        // p2, both end at 50.
        int32_t d = project(wrapSub(zp0->cx[p2], zp1->cx[p1]), wrapSub(zp0->cy[p2], zp1->cy[p1])) / 2;
        move(zp1, p1, d);
        move(zp0, p2, -d);
        break;
    }
    case kOpUTP: {
        int32_t p = pop();
        if (!pointOk(zp0, p)) return;
        // Clearing an axis bit makes IUP treat the point as untouched along that axis.
        if (gs.freedom.x) zp0->touch[p] &= uint8_t(~1);
        if (gs.freedom.y) zp0->touch[p] &= uint8_t(~2);
        break;
    }
    case kOpMDAP: {
        int32_t p = pop();
        if (!pointOk(zp0, p)) return;
        int32_t d = 0;
        // Rounding to whole pixels turns a coordinate of 70 into 64, a move of -6; without the
        // flag the move is zero.
        if (op & 1) {
            int32_t c = project(zp0->cx[p], zp0->cy[p]);
            d = wrapSub(round(c), c);
        }
        move(zp0, p, d);
        noteWholePixelMove();
        gs.rp0 = gs.rp1 = p;
        break;
    }
    case kOpMIAP: {
        int32_t entry = pop(), p = pop();
        if (!pointOk(zp0, p)) return;
        int32_t d = cvtRead(entry);
        // A point in zone 0, the twilight zone, has no outline position, so the control value
        // supplies both its original and its current one.
        if (gs.gep0 == 0) {
            zp0->ox[p] = fixedMul(d, gs.freedom.x * 4);
            zp0->oy[p] = fixedMul(d, gs.freedom.y * 4);
            zp0->cx[p] = zp0->ox[p];
            zp0->cy[p] = zp0->oy[p];
        }
        int32_t org = project(zp0->cx[p], zp0->cy[p]);
        if (op & 1) {
            // The cut-in is tested before rounding. With a factor of 1 and a cut-in of 68, a
            // control value of 200 against a position of 100 is dropped and 100 is rounded
            // instead; a difference of exactly 68 keeps the control value.
            if (std::llabs(int64_t(d) - org) * fineFactor() > gs.controlValueCutIn) d = org;
            d = round(d);
        }
        move(zp0, p, wrapSub(d, org));
        noteWholePixelMove();
        gs.rp0 = gs.rp1 = p;
        break;
    }
    case kOpSCFS: {
        int32_t v = pop(), p = pop();
        if (!pointOk(zp2, p)) return;
        int32_t c = project(zp2->cx[p], zp2->cy[p]);
        move(zp2, p, wrapSub(v, c));
        // Copied after the move, so that later measurements of original distances see the new
        // position.
        if (gs.gep2 == 0) {
            zp2->ox[p] = zp2->cx[p];
            zp2->oy[p] = zp2->cy[p];
        }
        break;
    }
    case kOpMSIRP: {
        int32_t d = pop(), p = pop();
        if (!pointOk(zp1, p) || !pointOk(zp0, gs.rp0)) return;
        // The twilight point starts at the reference's original position; the move below then sets
        // its distance from the reference's current one.
        if (gs.gep1 == 0) {
            zp1->ox[p] = zp0->ox[gs.rp0];
            zp1->oy[p] = zp0->oy[gs.rp0];
            zp1->cx[p] = zp1->ox[p];
            zp1->cy[p] = zp1->oy[p];
        }
        int32_t c = project(int64_t(zp1->cx[p]) - zp0->cx[gs.rp0], int64_t(zp1->cy[p]) - zp0->cy[gs.rp0]);
        move(zp1, p, wrapSub(d, c));
        // rp1 must take the old rp0 before the flag can replace it with p.
        gs.rp1 = gs.rp0;
        gs.rp2 = p;
        if (op & 1) gs.rp0 = p;
        break;
    }
    case kOpALIGNRP: {
        int32_t n = gs.loop;
        if (!spend(n)) return;
        if (!pointOk(zp0, gs.rp0)) return;
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t p = pop();
            if (!pointOk(zp1, p)) return;
            int32_t d = project(int64_t(zp1->cx[p]) - zp0->cx[gs.rp0], int64_t(zp1->cy[p]) - zp0->cy[gs.rp0]);
            move(zp1, p, -d);
        }
        noteWholePixelMoveFromPhantom();
        // A loop count serves one instruction, then falls back to 1.
        gs.loop = 1;
        break;
    }
    case kOpMDRP: case kOpMIRP: {
        // Flag bits: 16 set rp0, 8 keep the minimum distance, 4 round,
        // 3 the distance type (no engine compensation).
        bool mirp = first == kOpMIRP;
        // The control value entry lies above the point on the stack, so it is popped first.
        int32_t entry = mirp ? pop() : 0;
        int32_t p = pop();
        if (!pointOk(zp1, p) || !pointOk(zp0, gs.rp0)) return;
        int32_t distance, orgDist;
        if (mirp) {
            int32_t cvtDist = cvtRead(entry);
            // A distance close to the single width becomes that width but keeps its sign: with a
            // width of 64 and a cut-in of 10, 70 becomes 64.
            if (std::llabs(int64_t(cvtDist) - gs.singleWidthValue) < gs.singleWidthCutIn)
                cvtDist = cvtDist >= 0 ? gs.singleWidthValue : wrapSub(0, gs.singleWidthValue);
            if (gs.gep1 == 0) {
                zp1->ox[p] = zp0->ox[gs.rp0] + fixedMul(cvtDist, gs.freedom.x * 4);
                zp1->oy[p] = zp0->oy[gs.rp0] + fixedMul(cvtDist, gs.freedom.y * 4);
                zp1->cx[p] = zp1->ox[p];
                zp1->cy[p] = zp1->oy[p];
            }
            orgDist = dualProject(int64_t(zp1->ox[p]) - zp0->ox[gs.rp0], int64_t(zp1->oy[p]) - zp0->oy[gs.rp0]);
            // The exclusive or is negative when the signs differ. Flipping has to come before the
            // cut-in test: an original distance of -90 and a control value of 100 differ by 190,
            // but by 10 once flipped.
            if (gs.autoFlip && ((orgDist ^ cvtDist) < 0)) cvtDist = wrapSub(0, cvtDist);
            // The cut-in keeps the outline's own distance when the
            // control value is far from it; an unrounded MIRP tests it
            // only on a fine axis (one font routine excepted).
            bool cutIn = (op & 4) != 0 ||
                         (grid() == 4 && !(op == kOpMIRP && rangeIs(kMirpPattern5, sizeof kMirpPattern5)));
            if (cutIn && gs.gep0 == gs.gep1 &&
                std::llabs(int64_t(cvtDist) - orgDist) * fineFactor() > gs.controlValueCutIn)
                cvtDist = orgDist;
            distance = (op & 4) ? round(cvtDist) : cvtDist;
        } else {
            orgDist = originalDistance(zp1, p, zp0, gs.rp0);
            if (std::llabs(int64_t(orgDist) - gs.singleWidthValue) < gs.singleWidthCutIn)
                orgDist = orgDist >= 0 ? gs.singleWidthValue : wrapSub(0, gs.singleWidthValue);
            distance = (op & 4) ? round(orgDist) : orgDist;
        }
        // The sign comes from the original distance, not the rounded one: with a minimum of 64, an
        // original 20 rounded to 0 becomes 64, and -20 becomes -64.
        if (op & 8) {
            int32_t minimum = gs.minimumDistance / fineFactor();
            if (orgDist >= 0) {
                if (distance < minimum) distance = minimum;
            } else if (distance > wrapSub(0, minimum)) {
                distance = wrapSub(0, minimum);
            }
        }
        int32_t curDist = project(int64_t(zp1->cx[p]) - zp0->cx[gs.rp0], int64_t(zp1->cy[p]) - zp0->cy[gs.rp0]);
        // One widespread routine's MIRP distorts small sizes: it is not
        // applied there.
        bool skip = op == kOpMIRP + 4 && h->ppem <= 10 && rangeLength == 231 && ip - rangeStart == 178;
        // Skipping drops just the move; the reference points below are still updated for the
        // instructions that follow.
        if (!skip) move(zp1, p, wrapSub(distance, curDist));
        noteWholePixelMoveFromPhantom();
        gs.rp1 = gs.rp0;
        gs.rp2 = p;
        if (op & 16) gs.rp0 = p;
        break;
    }
    case kOpFLIPPT: {
        int32_t n = gs.loop;
        if (!spend(n)) return;
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t p = pop();
            if (!pointOk(zp0, p)) return;
            // A toggle, so a point popped twice ends as it began.
            zp0->on[p] ^= 1;
        }
        gs.loop = 1;
        break;
    }
    case kOpFLIPRGON: case kOpFLIPRGOFF: {
        int32_t hi = pop(), lo = pop();
        // Both ends are included, so hi must be a valid index; the checks also keep the count
        // passed to spend at 1 or more.
        if (lo < 0 || hi >= zp0->points || lo > hi) {
            fail(kHintPointOutOfRange);
            return;
        }
        if (!spend(hi - lo + 1)) return;
        for (int32_t p = lo; p <= hi; p++) zp0->on[p] = op == kOpFLIPRGON ? 1 : 0;
        break;
    }
    }
}

}  // namespace tuvo
