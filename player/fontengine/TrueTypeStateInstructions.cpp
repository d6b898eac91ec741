// The graphics state instructions: vectors, reference points, zone
// pointers, the loop count, rounding, cut-ins and the other settings.

#include "player/fontengine/TrueTypeExecution.h"
#include "player/fontengine/TrueTypeInstructions.h"

namespace tuvo {

namespace {

// A unit vector along the line between two points (current positions, or
// the original ones), or perpendicular to it.
// Which positions of the two points a vector is taken from.
enum class LinePoints : uint8_t { Current, Original };

// Takes the vector from p2 (top of the stack, in zp2) to p1 (below it, in zp1) and stores it in v
// at unit length. If either point fails pointOk, v keeps its old value.
void setVectorToLine(TrueTypeExecution& e, HintVector* v, bool perpendicular, LinePoints points) {
    const bool useOriginal = points == LinePoints::Original;
    int32_t p2 = e.pop(), p1 = e.pop();
    if (!e.pointOk(e.zp2, p2) || !e.pointOk(e.zp1, p1)) return;
    int32_t dx = useOriginal ? e.zp1->ox[p1] - e.zp2->ox[p2] : e.zp1->cx[p1] - e.zp2->cx[p2];
    int32_t dy = useOriginal ? e.zp1->oy[p1] - e.zp2->oy[p2] : e.zp1->cy[p1] - e.zp2->cy[p2];
    // A quarter turn counter-clockwise: (64, 0) becomes (0, 64). t is needed because dx is
    // overwritten before dy is set.
    if (perpendicular) {
        int32_t t = dx;
        dx = -dy;
        dy = t;
    }
    normalizeToUnit2Dot14(dx, dy, &v->x, &v->y);
}

}  // namespace

void TrueTypeExecution::executeGraphicsState(uint8_t op) {
    uint8_t first = trueTypeInstruction(op).first;
    switch (first) {
    case kOpSVTCA: case kOpSPVTCA: case kOpSFVTCA: {
        HintVector axis = (op & 1) ? HintVector{0x4000, 0} : HintVector{0, 0x4000};  // [1] x, [0] y
        // SVTCA passes both tests and sets all three vectors; SPVTCA leaves freedom alone, and
        // SFVTCA changes nothing else.
        if (first != kOpSFVTCA) gs.projection = gs.dual = axis;
        if (first != kOpSPVTCA) gs.freedom = axis;
        break;
    }
    case kOpSPVTL: setVectorToLine(*this, &gs.projection, op & 1, LinePoints::Current); gs.dual = gs.projection; break;
    case kOpSFVTL: setVectorToLine(*this, &gs.freedom, op & 1, LinePoints::Current); break;
    case kOpSDPVTL:
        setVectorToLine(*this, &gs.dual, op & 1, LinePoints::Original);
        setVectorToLine(*this, &gs.projection, op & 1, LinePoints::Current);
        break;
    case kOpSPVFS: case kOpSFVFS: {
        int32_t y = pop(), x = pop();
        HintVector v;
        // Only the low 16 bits of each operand count, as 2.14 numbers with 0x4000 for 1.0. The
        // pair is normalized because a program can supply a vector of another length.
        normalizeToUnit2Dot14(int16_t(x), int16_t(y), &v.x, &v.y);
        if (op == kOpSPVFS) gs.projection = gs.dual = v;
        else gs.freedom = v;
        break;
    }
    case kOpGPV: push(gs.projection.x); push(gs.projection.y); break;
    case kOpGFV: push(gs.freedom.x); push(gs.freedom.y); break;
    case kOpSFVTPV: gs.freedom = gs.projection; break;
    case kOpSRP0: gs.rp0 = pop(); break;
    case kOpSRP1: gs.rp1 = pop(); break;
    case kOpSRP2: gs.rp2 = pop(); break;
    // The zone number and the zone pointer have to change together: point lookups go through the
    // pointer, so setting gep0 alone would not redirect them.
    case kOpSZP0: gs.gep0 = pop(); zp0 = zoneOf(gs.gep0); break;
    case kOpSZP1: gs.gep1 = pop(); zp1 = zoneOf(gs.gep1); break;
    case kOpSZP2: gs.gep2 = pop(); zp2 = zoneOf(gs.gep2); break;
    case kOpSZPS: gs.gep0 = gs.gep1 = gs.gep2 = pop(); zp0 = zp1 = zp2 = zoneOf(gs.gep0); break;
    case kOpSLOOP: {
        int32_t n = pop();
        if (n < 0) fail(kHintNegativeLoopCount);
        gs.loop = n;
        break;
    }
    case kOpRTG: gs.roundState = kRoundToGrid; break;
    case kOpRTHG: gs.roundState = kRoundToHalfGrid; break;
    case kOpRTDG: gs.roundState = kRoundToDoubleGrid; break;
    case kOpRDTG: gs.roundState = kRoundDownToGrid; break;
    case kOpRUTG: gs.roundState = kRoundUpToGrid; break;
    case kOpROFF: gs.roundState = kRoundOff; break;
    case kOpSROUND: case kOpS45ROUND: {
        // Periods in 26.6; the 45-degree ones are multiples of sqrt(2)/2
        // pixel, whose 2.14 factors do the rounding. The reserved selector
        // gives the odd period 999 (factor 999 at 45 degrees) fonts rely on.
        static constexpr int32_t kPeriods[4] = {32, 64, 128, 999};
        // Each entry is its factor below turned from 2.14 into 26.6 and rounded: 11591 / 256 is
        // 45.3, so 45, and 999 / 256 is 3.9, so 4.
        static constexpr int32_t kPeriods45[4] = {23, 45, 91, 4};
        static constexpr int32_t kFactors45[4] = {5795, 11591, 23182, 999};
        int32_t s = pop();
        // Bits 7-6 of the operand choose the period, bits 5-4 the phase and bits 3-0 the
        // threshold. SROUND with 0x48 gives period 64, phase 0 and threshold (64 * 4 + 4) >> 3 =
        // 32.
        int32_t p = (s >> 6) & 3;
        gs.period = op == kOpSROUND ? kPeriods[p] : kPeriods45[p];
        gs.superFactor = op == kOpSROUND ? 0 : kFactors45[p];
        const int32_t period = gs.period;
        switch ((s >> 4) & 3) {
        case 0: gs.phase = 0; break;
        case 1: gs.phase = (period + 2) >> 2; break;
        case 2: gs.phase = (period + 1) >> 1; break;
        default: gs.phase = (3 * period + 2) >> 2; break;
        }
        // A zero nibble means one less than the period, 63 for 64. The others count eighths of the
        // period from -3 to 11, so the threshold can be negative: nibble 1 gives -188 >> 3 = -24.
        gs.threshold = (s & 0x0F) == 0 ? period - 1 : (period * ((s & 0x0F) - 4) + 4) >> 3;
        gs.roundState = op == kOpSROUND ? kRoundSuper : kRoundSuper45;
        break;
    }
    case kOpSMD: gs.minimumDistance = pop(); break;
    case kOpSCVTCI: gs.controlValueCutIn = pop(); break;
    case kOpSSWCI: gs.singleWidthCutIn = pop(); break;
    case kOpSSW: gs.singleWidthValue = fixedMul(pop(), h->yScale > h->xScale ? h->yScale : h->xScale); break;
    case kOpFLIPON: gs.autoFlip = true; break;
    case kOpFLIPOFF: gs.autoFlip = false; break;
    case kOpSDB: gs.deltaBase = pop(); break;
    // The mask keeps the shift in 0..7, so the 1 << deltaShift that the DELTAC instructions divide
    // by stays between 1 and 128.
    case kOpSDS: gs.deltaShift = pop() & 7; break;
    case kOpSANGW: case kOpAA: pop(); break;  // angle weight: no effect
    case kOpSCANCTRL: gs.scanControl = pop(); break;
    case kOpSCANTYPE: gs.scanType = pop(); break;
    case kOpINSTCTRL: {  // changes only outside glyph programs
        int32_t selector = pop(), value = pop();
        // A glyph program still pops both operands, which keeps its stack in step. Elsewhere
        // selector 1 clears bit 0 and selector 2 clears bit 1 before value is ORed in, so a value
        // of 0 switches that setting off.
        if (!glyphProgram) {
            if (selector == 1 || selector == 2) gs.instructControl &= ~(1 << (selector - 1));
            gs.instructControl |= value;
        }
        if (gs.instructControl & 1) flags |= kHintFlagGridFittingOff;
        break;
    }
    }
}

}  // namespace tuvo
