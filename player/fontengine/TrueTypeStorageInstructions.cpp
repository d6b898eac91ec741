// The storage instructions: the storage area, the control value table and
// its deltas, and the measurements and queries a program reads (positions,
// distances, the size, the rasterizer).

#include "player/fontengine/TrueTypeExecution.h"
#include "player/fontengine/TrueTypeInstructions.h"
#include "player/fontengine/TrueTypeLegacyRoutines.h"

namespace tuvo {

void TrueTypeExecution::executeStorage(int32_t program, int32_t ip, int32_t end, uint8_t op) {
    const uint8_t* code = programs[program].code;
    switch (trueTypeInstruction(op).first) {
    case kOpWS: {
        int32_t v = pop(), i = pop();
        if (i < 0 || i >= h->maxp[7]) {
            fail(kHintStorageIndexOutOfRange);
            return;
        }
        storage[i] = v;
        break;
    }
    case kOpRS: {
        int32_t i = pop();
        if (i < 0 || i >= h->maxp[7]) {
            fail(kHintStorageIndexOutOfRange);
            return;
        }
        // Routines that read whether a whole-pixel rasterizer runs: in the
        // oversampled mode they are told it does not.
        if (oversampled && glyphProgram &&
            ((i == 22 && rangeStartsWith(kReadPattern22, sizeof kReadPattern22, 4)) ||
             (i == 24 && (rangeStartsWith(kReadPattern24a, sizeof kReadPattern24a, 6) ||
                          rangeStartsWith(kReadPattern24b, sizeof kReadPattern24b, 6))))) {
            push(0);
            break;
        }
        push(storage[i]);
        break;
    }
    case kOpWCVTP: { int32_t v = pop(), i = pop(); cvtWrite(i, v); break; }
    case kOpWCVTF: {
        int32_t v = pop(), i = pop();
        if (oversampled && !glyphProgram && !fontProgram && i == 0 && end - ip >= int32_t(sizeof kCvtPattern) &&
            std::memcmp(code + ip, kCvtPattern, sizeof kCvtPattern) == 0) {
            // A control value program that only works on whole-pixel
            // rasterizers: the size is left unhinted.
            flags |= kHintFlagGridFittingOff;
            fail(kHintControlProgramRefused);
            return;
        }
        cvtStore(i, fixedMul(v, h->yScale > h->xScale ? h->yScale : h->xScale));
        break;
    }
    case kOpRCVT: push(cvtRead(pop())); break;
    case kOpDELTAC1: case kOpDELTAC2: case kOpDELTAC3: {
        int32_t n = pop();
        if (n < 0 || !spend(n)) return;
        int32_t base = gs.deltaBase + (op == kOpDELTAC1 ? 0 : (op == kOpDELTAC2 ? 16 : 32));
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t c = pop(), arg = pop();
            if (base + ((arg >> 4) & 15) != currentPpem()) continue;
            int32_t step = (arg & 15) - 8;
            if (step >= 0) step++;
            if (c >= 0 && c < h->cvtCount) {
                int32_t delta = step * 64 / (1 << gs.deltaShift);
                cvt[c] = wrapAdd(cvt[c], h->stretched ? fixedDiv(delta, currentRatio()) : delta);
            }
        }
        break;
    }
    case kOpGC: {
        int32_t p = pop();
        if (!pointOk(zp2, p)) return;
        push((op & 1) ? dualProject(zp2->ox[p], zp2->oy[p]) : project(zp2->cx[p], zp2->cy[p]));
        break;
    }
    case kOpMD: {  // from the top point (zp1) to the deeper one (zp0)
        int32_t top = pop(), deeper = pop();
        if (!pointOk(zp0, deeper) || !pointOk(zp1, top)) return;
        if (op == kOpMD)
            push(project(int64_t(zp0->cx[deeper]) - zp1->cx[top], int64_t(zp0->cy[deeper]) - zp1->cy[top]));
        else
            push(originalDistance(zp0, deeper, zp1, top));
        break;
    }
    case kOpMPPEM: case kOpMPS: push(currentPpem()); break;
    case kOpGETINFO: {
        int32_t selector = pop();
        // Rasterizer version 37; a skewed glyph counts as rotated (a
        // rotation itself comes after hinting, on points already fitted),
        // and no gray answer is given.
        int32_t result = 0;
        if (selector & 1) result |= 37;
        if ((selector & 2) && h->skewed) result |= 0x100;
        if ((selector & 4) && h->stretched) result |= 0x200;
        push(result);
        break;
    }
    }
}

}  // namespace tuvo
