/*
 * Interprets TrueType hinting bytecode. init binds the object to a hinter, then run steps through
 * a range of a program and execute hands each opcode to the handler for its family. Function calls
 * and font-defined instructions re-enter run, so nested runs share the stack, the graphics state
 * and the budgets that bound their work. A set stop flag or error word ends the loops at every
 * depth. The last functions are the arithmetic behind point instructions: the current ratio,
 * rounding, and original distances.
 */
#include "player/fontengine/TrueTypeExecution.h"

#include "player/fontengine/TrueTypeInstructions.h"
#include "player/fontengine/TrueTypeLegacyRoutines.h"

namespace tuvo {

// Vectors are in 2.14, so 0x4000 is 1.0 and all three point along x. Distances are in 26.6: the
// minimum distance of 64 is one pixel and the cut-in of 68 is 68 / 64 = 1.0625 pixels. Fields not
// set here start at zero.
HintGraphicsState HintGraphicsState::defaults() {
    HintGraphicsState g = {};
    g.projection = g.freedom = g.dual = {0x4000, 0};
    g.gep0 = g.gep1 = g.gep2 = 1;
    g.loop = 1;
    g.minimumDistance = 64;
    g.roundState = kRoundToGrid;
    g.controlValueCutIn = 68;
    g.deltaBase = 9;
    g.deltaShift = 3;
    g.autoFlip = true;
    g.period = 64;
    g.threshold = 32;
    g.superFactor = 11591;
    return g;
}

void TrueTypeExecution::init(TrueTypeHinter* hinter, int32_t* errorWord) {
    // Wipes the whole object, so it must precede the assignments. zones[1] and the graphics state
    // remain zero after init and have to be filled separately.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    h = hinter;
    err = errorWord;
    jumpBudget = kHintJumpBudget;
    callBudget = kHintCallBudget;
    workBudget = kHintWorkBudget;
    programs[kFontProgram] = h->fpgm;
    programs[kControlValueProgram] = h->prep;
    // Zone 0 is the twilight zone. Its points have no outline in font units, so the same original
    // arrays are passed twice.
    zones[0] = {h->tx, h->ty, h->tox, h->toy, h->tox, h->toy, h->ttouch, h->ttouch, nullptr, h->twilightPoints, 0};
    zp0 = zp1 = zp2 = &zones[1];
    cvt = h->size->cvt;
    storage = h->size->storage;
    scale = h->xScale;
    oversampled = h->mode.renderMode == kHintOversampled;
    xFactor = h->mode.xFactor > 0 ? h->mode.xFactor : 1;
    yFactor = h->mode.yFactor > 0 ? h->mode.yFactor : 1;
}

// Length of the instruction at ip with its inline data; ip must be below end. A push of three
// words by kOpPUSHW + 2 takes 1 + 2 * 3 = 7 bytes. The result may reach past end when the data is
// cut off, so callers compare with end again.
int32_t trueTypeInstructionLength(const uint8_t* code, int32_t ip, int32_t end) {
    uint8_t op = code[ip];
    if (op == kOpNPUSHB) return ip + 1 < end ? 2 + code[ip + 1] : 1;
    if (op == kOpNPUSHW) return ip + 1 < end ? 2 + 2 * code[ip + 1] : 1;
    if (op >= kOpPUSHB && op < kOpPUSHB + 8) return 2 + (op - kOpPUSHB);
    if (op >= kOpPUSHW && op < kOpPUSHW + 8) return 1 + 2 * (op - kOpPUSHW + 1);
    return 1;
}

// Inside run's loop, its one caller: no call per instruction.
[[gnu::always_inline]] inline void TrueTypeExecution::execute(int32_t program, int32_t* ip, int32_t end, uint8_t op) {
    switch (trueTypeInstruction(op).family) {
    case TrueTypeInstructionFamily::GraphicsState: executeGraphicsState(op); break;
    case TrueTypeInstructionFamily::Stack: executeStack(program, ip, end, op); break;
    case TrueTypeInstructionFamily::ControlFlow: executeControlFlow(program, ip, end, op); break;
    case TrueTypeInstructionFamily::Storage: executeStorage(program, *ip, end, op); break;
    case TrueTypeInstructionFamily::PointMove: executePointMove(*ip, op); break;
    case TrueTypeInstructionFamily::PointShift: executePointShift(op); break;
    case TrueTypeInstructionFamily::Undefined: executeDefinedInstruction(op); break;
    }
}

void TrueTypeExecution::run(int32_t program, int32_t start, int32_t end) {
    const uint8_t* code = programs[program].code;
    int32_t ip = start;
    // A definition cut off inside its push data can be recorded with an end beyond the program, so
    // the end is clipped here.
    if (end > programs[program].length) end = programs[program].length;
    const uint8_t* savedBytes = rangeBytes;
    int32_t savedStart = rangeStart, savedLength = rangeLength;
    rangeBytes = code + start;
    rangeStart = start;
    rangeLength = end > start ? end - start : 0;
    // Calls nest, and the caller's range must be back in place when its run continues, because IF
    // inspects the current range. The destructor covers every way out of the loop.
    struct RestoreRange {
        TrueTypeExecution* e;
        const uint8_t* bytes;
        int32_t start, length;
        ~RestoreRange() {
            e->rangeBytes = bytes;
            e->rangeStart = start;
            e->rangeLength = length;
        }
    } restore{this, savedBytes, savedStart, savedLength};
    while (ip < end && !stop && !*err) {
        // ip is already past the opcode when the handler runs; inline data and jump offsets are
        // reckoned from there.
        uint8_t op = code[ip++];
        if (!spend(1)) return;
        // The font program only defines functions and instructions (and
        // pushes their numbers).
        uint8_t first = trueTypeInstruction(op).first;
        if (fontProgram && first != kOpFDEF && first != kOpIDEF && first != kOpNPUSHB && first != kOpNPUSHW &&
            first != kOpPUSHB && first != kOpPUSHW) {
            fail(kHintNotAllowedInFontProgram);
            return;
        }
        execute(program, &ip, end, op);
    }
}

// Leaves ip just after the ELSE or EIF that ends the skip. If none follows, ip reaches end and the
// run finishes without an error.
void TrueTypeExecution::skipConditional(int32_t program, int32_t* ip, int32_t end, SkipTo stop) {
    const bool toElse = stop == SkipTo::ElseOrEndIf;
    const uint8_t* code = programs[program].code;
    // Counts the IF already consumed. In a false IF holding an inner IF ELSE EIF, the count goes
    // 1, 2, 1; the inner ELSE is ignored at 2, and the outer one stops the skip at 1.
    int32_t nesting = 1;
    while (*ip < end) {
        uint8_t op = code[*ip];
        // Stepping by whole instructions keeps a pushed byte that equals an IF or EIF opcode from
        // being taken for one.
        int32_t length = trueTypeInstructionLength(code, *ip, end);
        *ip += length;
        if (!spend(1)) return;
        if (op == kOpIF) nesting++;
        else if (op == kOpEIF) {
            if (--nesting == 0) return;
        } else if (op == kOpELSE && toElse && nesting == 1) {
            return;
        }
    }
}

void TrueTypeExecution::executeControlFlow(int32_t program, int32_t* ipp, int32_t end, uint8_t op) {
    const uint8_t* code = programs[program].code;
    int32_t& ip = *ipp;
    switch (op) {
    case kOpIF: {
        bool condition = pop() != 0;
        // Conditions that ask whether a whole-pixel rasterizer runs: in the
        // oversampled mode they are told it does not.
        if (oversampled && glyphProgram &&
            (rangeStartsWith(kIfPattern9, sizeof kIfPattern9, 18) ||
             (end - ip >= 18 && std::memcmp(code + ip, kIfPattern10, sizeof kIfPattern10) == 0)))
            condition = false;
        if (!condition) skipConditional(program, ipp, end, SkipTo::ElseOrEndIf);
        break;
    }
    case kOpELSE: skipConditional(program, ipp, end, SkipTo::EndIf); break;  // reached from the true branch
    case kOpEIF: break;
    case kOpJMPR: case kOpJROT: case kOpJROF: {
        bool take = true;
        int32_t offset;
        if (op == kOpJMPR) {
            offset = pop();
        } else {
            // The condition lies on top of the offset. Both are popped even when the jump is not
            // taken, so the stack stays balanced.
            int32_t condition = pop();
            offset = pop();
            take = op == kOpJROT ? condition != 0 : condition == 0;
        }
        if (!take) break;
        // Charged for taken jumps only. This bounds loops made of backward jumps, including an
        // offset of 0, which jumps to itself.
        if (--jumpBudget <= 0) {
            fail(kHintJumpBudgetExhausted);
            return;
        }
        // The offset counts from the jump opcode, and ip is one past it: a jump at 10 with offset
        // 5 goes to 11 - 1 + 5 = 15. 64 bits keep the sum from overflowing.
        int64_t target = int64_t(ip) - 1 + offset;
        if (target < 0) {
            fail(kHintJumpBeforeStart);
            return;
        }
        ip = target >= end ? end : int32_t(target);
        break;
    }
    case kOpLOOPCALL: case kOpCALL: {
        int32_t f = pop();
        // The function number is on top, the repeat count below it. A count of zero or less runs
        // nothing, though the function must still be defined.
        int32_t count = op == kOpLOOPCALL ? pop() : 1;
        if (f < 0 || f >= h->functionCount || h->functions[f].program == 0) {
            fail(kHintUndefinedFunction);
            return;
        }
        // Taken here and given back after the call, so it limits how deeply calls nest, not how
        // many are made. All repeats of one LOOPCALL share a single charge.
        if (--callBudget <= 0) {
            fail(kHintCallBudgetExhausted);
            return;
        }
        // A copy, so the repeats keep using the same body even if the called code changes the
        // table entry.
        HintFunction d = h->functions[f];
        for (int32_t i = 0; i < count && !stop && !*err; i++) run(d.program, d.start, d.end);
        callBudget++;
        break;
    }
    case kOpFDEF: {
        int32_t f = pop();
        // The body is recorded, not run: it spans from here up to, but not including, ENDF.
        // Defining the same number again replaces the earlier entry.
        int32_t start = ip;
        while (ip < end && code[ip] != kOpENDF) {
            if (code[ip] == kOpFDEF || code[ip] == kOpIDEF) {
                fail(kHintNestedDefinition);
                return;
            }
            ip += trueTypeInstructionLength(code, ip, end);
        }
        if (f < 0 || f >= h->functionCount) {
            fail(kHintUndefinedFunction);
            return;
        }
        h->functions[f] = {program, start, ip, 0};
        if (ip < end) ip++;  // past ENDF
        break;
    }
    case kOpENDF: ip = end; break;  // ends the function's run
    case kOpIDEF: {
        int32_t opcode = pop();
        int32_t start = ip;
        while (ip < end && code[ip] != kOpENDF) ip += trueTypeInstructionLength(code, ip, end);
        // Takes the first slot that is free or already holds this opcode. Slots fill from the
        // front, so an earlier definition is met before a free slot and is replaced, not
        // duplicated.
        int32_t slot = -1;
        for (int32_t i = 0; i < h->instructionCount; i++)
            if (h->instructions[i].program == 0 || h->instructions[i].opcode == opcode) {
                slot = i;
                break;
            }
        if (slot < 0) {
            fail(kHintTooManyInstructionDefinitions);
            return;
        }
        h->instructions[slot] = {program, start, ip, opcode};
        if (ip < end) ip++;
        break;
    }
    }
}

// An opcode that is no instruction: one the font defined with IDEF, else
// an invalid one.
void TrueTypeExecution::executeDefinedInstruction(uint8_t op) {
    for (int32_t i = 0; i < h->instructionCount; i++)
        if (h->instructions[i].program && h->instructions[i].opcode == op) {
            // Shares the nesting limit with CALL, since a defined instruction may use its own
            // opcode and recurse.
            if (--callBudget <= 0) {
                fail(kHintCallBudgetExhausted);
                return;
            }
            HintFunction d = h->instructions[i];
            run(d.program, d.start, d.end);
            callBudget++;
            return;
        }
    fail(kHintInvalidOpcode);
}

// The scale ratio along the projection vector in 16.16, where 0x10000 means 1.0. On an axis it is
// that axis's ratio exactly, without a square root.
int32_t TrueTypeExecution::currentRatio() const {
    if (!h->stretched) return 0x10000;
    if (gs.projection.y == 0) return h->xRatio;
    if (gs.projection.x == 0) return h->yRatio;
    // Oblique: the length of the projection scaled per axis.
    int64_t x = int64_t(gs.projection.x) * h->xRatio >> 14, y = int64_t(gs.projection.y) * h->yRatio >> 14;
    // Squares of 16.16 values have a root in 16.16 again. With both ratios 1.0 and a projection of
    // 0x2D41 on each axis, x and y are 46340 and the root is close to 0x10000.
    return sqrtWide(x * x + y * y);
}

// Rounds the magnitude and restores the sign, so d and -d give mirrored results. With a grid of
// 64, 70 becomes 64 to the grid, 96 to the half grid and 128 rounded up. The masks need a grid
// that is a power of two. 64-bit values let the smallest int32 be negated, and the result is
// saturated at the end.
int32_t TrueTypeExecution::round(int32_t distance) const {
    int64_t d = distance, v;
    const int64_t g = grid(), half = g / 2;
    switch (gs.roundState) {
    case kRoundToHalfGrid:
        v = d >= 0 ? (d & -g) + half : -((-d & -g) + half);
        break;
    case kRoundToGrid:
        v = d >= 0 ? (d + half) & -g : -((-d + half) & -g);
        break;
    case kRoundToDoubleGrid:
        v = d >= 0 ? (d + half / 2) & -(g / 2) : -((-d + half / 2) & -(g / 2));
        break;
    case kRoundDownToGrid:
        v = d >= 0 ? d & -g : -(-d & -g);
        break;
    case kRoundUpToGrid:
        v = d >= 0 ? (d + g - 1) & -g : -((-d + g - 1) & -g);
        break;
    case kRoundSuper: case kRoundSuper45: {
        // On a fine grid the period applies to the distance scaled up
        // by the fine factor, and the result is scaled back. A result
        // whose sign flipped falls back to the phase.
        const int64_t k = fineFactor(), period = gs.period > 0 ? gs.period : 64;
        int64_t m = gs.threshold + k * (d >= 0 ? d : -d) - gs.phase, r;
        if (gs.roundState == kRoundSuper) {
            r = gs.phase + (m & -period);
        } else {
            int32_t factor = gs.superFactor > 0 ? gs.superFactor : 11591;
            int32_t q = divF2Dot14(int16_t(m), factor) & -64;
            r = gs.phase + mulF2Dot14Short(q, factor);
        }
        // Happens when the phase exceeds the threshold: with phase 32, threshold 0, period 64, k
        // of 1 and distance 10, m is -22, the mask gives -64 and r is -32, so 32 is used. A
        // distance of 0 has no sign to keep and is left alone.
        if (r < 0 && d != 0) r = gs.phase;
        r /= k;
        v = d >= 0 ? r : -r;
        break;
    }
    default:  // off
        v = d;
        break;
    }
    return saturate32(v);
}

// Projected distance from b to a in the original outline. The twilight check compares addresses,
// so both arguments must point into zones and not at copies.
int32_t TrueTypeExecution::originalDistance(HintZone* za, int32_t a, HintZone* zb, int32_t b) const {
    if (za == &zones[0] || zb == &zones[0]) return dualProject(int64_t(za->ox[a]) - zb->ox[b], int64_t(za->oy[a]) - zb->oy[b]);
    int32_t dx = wrapSub(za->ux[a], zb->ux[b]), dy = wrapSub(za->uy[a], zb->uy[b]);
    // No scale is applied to a composite, so its ux and uy must already hold scaled coordinates.
    if (composite) return dualProject(dx, dy);
    // With equal scales, one multiplication after projecting is enough. Otherwise each axis has to
    // be scaled first, because the projection mixes x and y and they could no longer be scaled
    // apart.
    if (h->xScale == h->yScale) return fixedMulSymmetric(dualProject(dx, dy), scale);
    return dualProject(fixedMulSymmetric(dx, h->xScale), fixedMulSymmetric(dy, h->yScale));
}

}  // namespace tuvo
