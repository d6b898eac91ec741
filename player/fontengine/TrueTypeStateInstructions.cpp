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

void setVectorToLine(TrueTypeExecution& e, HintVector* v, bool perpendicular, LinePoints points) {
    const bool useOriginal = points == LinePoints::Original;
    int32_t p2 = e.pop(), p1 = e.pop();
    if (!e.pointOk(e.zp2, p2) || !e.pointOk(e.zp1, p1)) return;
    int32_t dx = useOriginal ? e.zp1->ox[p1] - e.zp2->ox[p2] : e.zp1->cx[p1] - e.zp2->cx[p2];
    int32_t dy = useOriginal ? e.zp1->oy[p1] - e.zp2->oy[p2] : e.zp1->cy[p1] - e.zp2->cy[p2];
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
        int32_t s = pop();
        int32_t grid = op == kOpSROUND ? 64 : 46;  // 45 degrees: sqrt(2)/2 pixel
        switch (s & 0xC0) {
        case 0x00: gs.period = grid / 2; break;
        case 0x40: gs.period = grid; break;
        case 0x80: gs.period = grid * 2; break;
        default: gs.period = grid; break;
        }
        switch (s & 0x30) {
        case 0x00: gs.phase = 0; break;
        case 0x10: gs.phase = gs.period / 4; break;
        case 0x20: gs.phase = gs.period / 2; break;
        default: gs.phase = gs.period * 3 / 4; break;
        }
        gs.threshold = (s & 0x0F) == 0 ? gs.period - 1 : ((s & 0x0F) - 4) * gs.period / 8;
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
    case kOpSDS: gs.deltaShift = pop() & 7; break;
    case kOpSANGW: case kOpAA: pop(); break;  // angle weight: no effect
    case kOpSCANCTRL: gs.scanControl = pop(); break;
    case kOpSCANTYPE: gs.scanType = pop(); break;
    case kOpINSTCTRL: {  // changes only outside glyph programs
        int32_t selector = pop(), value = pop();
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
