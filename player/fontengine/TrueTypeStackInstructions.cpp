// The stack instructions: pushes of inline data, stack shuffling,
// arithmetic on 26.6 values, rounding, logic and comparisons.

#include "player/fontengine/TrueTypeExecution.h"
#include "player/fontengine/TrueTypeInstructions.h"

namespace tuvo {

// Dispatch goes by the first opcode of the instruction's range, so the variants of a push share a
// case and op - first tells them apart. Only the pushes move ipp, to step over their inline data.
// In the two-operand cases b is the top value and a the one below it.
void TrueTypeExecution::executeStack(int32_t program, int32_t* ipp, int32_t end, uint8_t op) {
    const uint8_t* code = programs[program].code;
    int32_t& ip = *ipp;
    uint8_t first = trueTypeInstruction(op).first;
    switch (first) {
    case kOpNPUSHB: case kOpNPUSHW: case kOpPUSHB: case kOpPUSHW: {
        bool counted = first == kOpNPUSHB || first == kOpNPUSHW;
        bool words = first == kOpNPUSHW || first == kOpPUSHW;
        if (counted && ip >= end) {
            fail(kHintInlineDataPastEnd);
            return;
        }
        int32_t n = counted ? code[ip++] : op - first + 1;
        // Tested before any data is read, so the copy below stays inside the program. Words take
        // two bytes each: n = 3 needs 6.
        if (ip + n * (words ? 2 : 1) > end) {
            fail(kHintInlineDataPastEnd);
            return;
        }
        // The values that fit go on in one copy; a push past the stack's
        // size then fails as a single push would.
        int32_t room = h->stackSize - sp;
        int32_t fits = n < room ? n : room;
        int32_t* to = h->stack + sp;
        const uint8_t* from = code + ip;
        // Words are big-endian and sign-extended, bytes are not: FF C0 becomes -64, while a single
        // FF becomes 255.
        if (words)
            for (int32_t i = 0; i < fits; i++) to[i] = int16_t(from[2 * i] << 8 | from[2 * i + 1]);
        else
            for (int32_t i = 0; i < fits; i++) to[i] = from[i];
        sp += fits;
        ip += n * (words ? 2 : 1);
        if (fits < n) fail(kHintStackOverflow);
        break;
    }
    case kOpDUP: { int32_t v = pop(); push(v); push(v); break; }
    case kOpPOP: case kOpDEBUG: pop(); break;
    case kOpCLEAR: sp = 0; break;
    case kOpSWAP: { int32_t b = pop(), a = pop(); push(b); push(a); break; }
    case kOpDEPTH: push(sp); break;
    case kOpCINDEX: case kOpMINDEX: {
        int32_t k = pop();
        // k is already popped, so sp counts just the values it can refer to; 1 is the top one.
        if (k <= 0 || k > sp) {
            fail(kHintStackIndexOutOfRange);
            return;
        }
        int32_t v = h->stack[sp - k];
        if (op == kOpMINDEX) {
            // v is saved first because this move overwrites its slot; the push then puts it on
            // top. With k = 3, 5 7 9 becomes 7 9 5, where CINDEX gives 5 7 9 5.
            std::memmove(&h->stack[sp - k], &h->stack[sp - k + 1], sizeof(int32_t) * size_t(k - 1));
            sp--;
        }
        push(v);
        break;
    }
    case kOpROLL: {
        int32_t c = pop(), b = pop(), a = pop();
        push(b);
        push(c);
        push(a);
        break;
    }
    case kOpLT: { int32_t b = pop(), a = pop(); push(a < b); break; }
    case kOpLTEQ: { int32_t b = pop(), a = pop(); push(a <= b); break; }
    case kOpGT: { int32_t b = pop(), a = pop(); push(a > b); break; }
    case kOpGTEQ: { int32_t b = pop(), a = pop(); push(a >= b); break; }
    case kOpEQ: { int32_t b = pop(), a = pop(); push(a == b); break; }
    case kOpNEQ: { int32_t b = pop(), a = pop(); push(a != b); break; }
    // The mask keeps the fraction and the lowest whole-pixel bit: 192 (3 pixels) gives 64, odd. A
    // rounded value that still has a fraction, such as 96, is neither odd nor even.
    case kOpODD: push((round(pop()) & 127) == 64); break;
    case kOpEVEN: push((round(pop()) & 127) == 0); break;
    case kOpAND: { int32_t b = pop(), a = pop(); push(a && b); break; }
    case kOpOR: { int32_t b = pop(), a = pop(); push(a || b); break; }
    case kOpNOT: push(!pop()); break;
    case kOpADD: { int32_t b = pop(), a = pop(); push(wrapAdd(a, b)); break; }
    case kOpSUB: { int32_t b = pop(), a = pop(); push(wrapSub(a, b)); break; }
    case kOpDIV: {
        int32_t b = pop(), a = pop();
        if (b == 0) {
            fail(kHintDivideByZero);
            return;
        }
        // The factor 64 keeps the quotient in 26.6 and needs 64 bits: 128 / 192 (2 by 3 pixels)
        // gives 42, cut toward zero.
        push(saturate32(int64_t(a) * 64 / b));
        break;
    }
    case kOpMUL: { int32_t b = pop(), a = pop(); push(mulF26Dot6(a, b)); break; }
    case kOpABS: { int32_t a = pop(); push(a < 0 ? wrapSub(0, a) : a); break; }
    case kOpNEG: push(wrapSub(0, pop())); break;
    // Clearing the six fraction bits rounds toward minus infinity, also below zero: -10 gives -64.
    case kOpFLOOR: push(pop() & -64); break;
    case kOpCEILING: push(wrapAdd(pop(), 63) & -64); break;
    case kOpMAX: { int32_t b = pop(), a = pop(); push(a > b ? a : b); break; }
    case kOpMIN: { int32_t b = pop(), a = pop(); push(a < b ? a : b); break; }
    case kOpROUND: push(round(pop())); break;
    case kOpNROUND: break;  // no engine compensation
    }
}

}  // namespace tuvo
