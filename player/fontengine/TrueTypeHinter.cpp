#include "player/fontengine/TrueTypeHinter.h"

#include <cstdlib>
#include <cstring>

#include "player/fontengine/FixedPoint.h"

// The TrueType instruction interpreter. Glyphs are hinted along y only: x
// moves of glyph programs are not applied (the compatible behaviour of
// today's gray-scale hinting), so stems keep their designed widths and
// positions horizontally while heights snap to the pixel grid.
//
// Every program run has budgets: taken jumps, nested calls, and work. Work
// counts every dispatched instruction plus every point a looping or
// interpolating instruction touches, so a hostile program that loops over
// many points runs out of budget as fast as one that loops over code.

namespace tuvo {

namespace {

constexpr int kHinterModule = 53;
int32_t hintError(int32_t serial) { return engineErrorCode(serial, kHinterModule, kEngineLimitExceeded); }

constexpr int32_t kJumpBudget = 10000;
constexpr int32_t kCallBudget = 100;
constexpr int64_t kWorkBudget = 1000000;  // instructions plus points touched, per program run
constexpr int kPhantomPoints = 8;         // slots after the glyph's points (4 in use)

struct Vector {
    int32_t x, y;  // 2.14
};

struct GraphicsState {
    Vector projection, freedom, dual;
    int32_t rp0, rp1, rp2;
    int32_t gep0, gep1, gep2;
    int32_t loop;
    int32_t minimumDistance;
    int32_t roundState;
    int32_t period, phase, threshold;  // super round
    int32_t controlValueCutIn;
    int32_t singleWidthCutIn, singleWidthValue;
    int32_t deltaBase, deltaShift;
    bool autoFlip;
    int32_t instructControl;
    int32_t scanControl, scanType;
};

GraphicsState defaultGraphicsState() {
    GraphicsState g = {};
    g.projection = g.freedom = g.dual = {0x4000, 0};
    g.gep0 = g.gep1 = g.gep2 = 1;
    g.loop = 1;
    g.minimumDistance = 64;
    g.roundState = 1;  // to grid
    g.controlValueCutIn = 68;
    g.deltaBase = 9;
    g.deltaShift = 3;
    g.autoFlip = true;
    g.period = 64;
    g.threshold = 32;
    return g;
}

struct Zone {
    int32_t *cx, *cy;  // current
    int32_t *ox, *oy;  // original, scaled
    int32_t *ux, *uy;  // unscaled (font units; 26.6 for composites, with scale 1)
    uint8_t* touch;
    uint8_t* on;
    int32_t* ends;
    int32_t points;    // addressable points
    int32_t contours;
};

struct FunctionDef {
    int32_t program;  // 0 none, 1 font program, 2 control value program
    int32_t start, end;
    int32_t opcode;   // instruction definitions only
};

struct Program {
    const uint8_t* code;
    int32_t length;
};

struct SizeState {
    int32_t ppem16;  // the size the state is for (16.16 pixels per em)
    bool valid;
    bool failed;     // the control value program failed: the size stays unhinted
    int32_t* cvt;
    int32_t* storage;
    GraphicsState defaults;
};

}  // namespace

struct TrueTypeHinter {
    const EngineAllocator* allocator;
    FontFile* font;
    uint16_t maxp[14];
    Program fpgm, prep;
    uint8_t* fpgmCopy;
    uint8_t* prepCopy;
    FunctionDef* functions;
    int32_t functionCount;
    FunctionDef* instructions;
    int32_t instructionCount;
    int16_t* cvtUnscaled;
    int32_t cvtCount;
    int32_t* stack;
    int32_t stackSize;
    bool fontProgramDone, fontProgramFailed;
    int32_t failureCode;  // of the failed font or control value program
    SizeState size;
    // twilight zone
    GrowableArray twilight;  // per point: 4 int32 and a touch byte
    GrowableArray twilightAfterPrep;  // the same block as the control value program left it
    int32_t twilightPoints;
    int32_t *tx, *ty, *tox, *toy;
    uint8_t* ttouch;
    // glyph zone storage, grown per glyph
    GrowableArray glyph;
    // the current size's scales (16.16, font units to 26.6) and ppem
    int32_t xScale, yScale, ppem;
};

namespace {

// Programs come from the font: their arithmetic wraps instead of
// overflowing.
int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }

// 16.16 products and quotients rounded half away from zero, as the
// interpolations of hinting programs expect.
int32_t roundedMul(int32_t v, int32_t scale) {
    int64_t p = int64_t(v) * scale;
    return int32_t(p >= 0 ? (p + 0x8000) >> 16 : -((-p + 0x8000) >> 16));
}

int32_t roundedDiv(int32_t a, int32_t b) {
    if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
    int64_t n = std::llabs(int64_t(a) * 65536), d = std::llabs(b);
    int64_t q = (n + d / 2) / d;
    if (q > INT32_MAX) q = INT32_MAX;
    return ((a < 0) != (b < 0)) ? -int32_t(q) : int32_t(q);
}

struct Exec {
    TrueTypeHinter* h;
    int32_t* err;
    GraphicsState gs;
    Zone zones[2];
    Zone *zp0, *zp1, *zp2;
    int32_t sp;
    int32_t jumpBudget, callBudget;
    int64_t workBudget;
    bool glyphProgram, fontProgram;
    bool composite;
    bool iupX, iupY;
    bool backwardCompatible;
    int32_t scale;  // 16.16, font units (or composite 26.6) to 26.6, for orus distances
    Program programs[3];  // 1 font program, 2 control value program, 0 glyph program
    int32_t* cvt;
    int32_t* storage;
    bool stop;

    void fail(int32_t serial) {
        recordEngineError(err, hintError(serial));
        stop = true;
    }
    bool spend(int64_t work) {
        workBudget -= work;
        if (workBudget <= 0) {
            fail(0x111D);
            return false;
        }
        return true;
    }
    int32_t pop() {
        if (sp <= 0) {
            fail(0x1101);  // stack underflow
            return 0;
        }
        return h->stack[--sp];
    }
    void push(int32_t v) {
        if (sp >= h->stackSize) {
            fail(0x1102);  // stack overflow
            return;
        }
        h->stack[sp++] = v;
    }
    bool pointOk(const Zone* z, int32_t p) {
        if (p < 0 || p >= z->points) {
            fail(0x1108);  // point out of range
            return false;
        }
        return true;
    }
    int32_t project(int64_t dx, int64_t dy) const {
        return saturate32((dx * gs.projection.x + dy * gs.projection.y + 0x2000) >> 14);
    }
    int32_t dualProject(int64_t dx, int64_t dy) const {
        return saturate32((dx * gs.dual.x + dy * gs.dual.y + 0x2000) >> 14);
    }
    int32_t fDotP() const {
        int32_t f = int32_t((int64_t(gs.projection.x) * gs.freedom.x + int64_t(gs.projection.y) * gs.freedom.y) >> 14);
        return f == 0 ? 0x4000 : f;
    }
    bool postIup() const { return backwardCompatible && iupX && iupY; }

    // Moves a point along the freedom vector so that its projection grows
    // by distance. x moves are not applied to glyph points.
    void move(Zone* z, int32_t p, int32_t distance) {
        int32_t f = fDotP();
        if (gs.freedom.x != 0) {
            if (!backwardCompatible || z == &zones[0])
                z->cx[p] = saturate32(z->cx[p] + int64_t(distance) * gs.freedom.x / f);
            z->touch[p] |= 1;
        }
        if (gs.freedom.y != 0) {
            if (!postIup() || z == &zones[0]) z->cy[p] = saturate32(z->cy[p] + int64_t(distance) * gs.freedom.y / f);
            z->touch[p] |= 2;
        }
    }
    void moveBy(Zone* z, int32_t p, int32_t dx, int32_t dy, bool touch) {
        if (!backwardCompatible || z == &zones[0]) z->cx[p] = saturate32(int64_t(z->cx[p]) + dx);
        if (!postIup() || z == &zones[0]) z->cy[p] = saturate32(int64_t(z->cy[p]) + dy);
        if (touch) {
            if (gs.freedom.x) z->touch[p] |= 1;
            if (gs.freedom.y) z->touch[p] |= 2;
        }
    }
    int32_t cvtRead(int32_t i) {
        if (i < 0 || i >= h->cvtCount) {
            // A font without a cvt table reads zeros.
            if (h->cvtCount == 0 && i >= 0 && i < 256) return 0;
            fail(0x1109);
            return 0;
        }
        return cvt[i];
    }
    void cvtWrite(int32_t i, int32_t v) {
        if (i < 0 || i >= h->cvtCount) {
            fail(0x1109);
            return;
        }
        cvt[i] = v;
    }
    int32_t round(int32_t distance) const {
        int64_t d = distance, v;
        switch (gs.roundState) {
        case 0:  // half grid
            v = d >= 0 ? (d & -64) + 32 : -((-d & -64) + 32);
            break;
        case 1:  // grid
            v = d >= 0 ? (d + 32) & -64 : -((-d + 32) & -64);
            break;
        case 2:  // double grid
            v = d >= 0 ? (d + 16) & -32 : -((-d + 16) & -32);
            break;
        case 3:  // down to grid
            v = d >= 0 ? d & -64 : -(-d & -64);
            break;
        case 4:  // up to grid
            v = d >= 0 ? (d + 63) & -64 : -((-d + 63) & -64);
            break;
        case 6: case 7: {  // super round, super round 45
            int64_t period = gs.period > 0 ? gs.period : 64;
            if (d >= 0) {
                v = d - gs.phase + gs.threshold;
                v = gs.roundState == 6 ? (v & -period) : (v / period) * period;
                v += gs.phase;
                if (v < 0) v = gs.phase;
            } else {
                v = gs.phase - d + gs.threshold;
                v = gs.roundState == 6 ? (v & -period) : (v / period) * period;
                v = -v - gs.phase;
                if (v > 0) v = -gs.phase;
            }
            break;
        }
        default:  // off
            v = d;
            break;
        }
        return saturate32(v);
    }
    // Distance in the original outline between two points, as MDRP and IP
    // measure it: from unscaled coordinates where both are glyph points.
    int32_t originalDistance(Zone* za, int32_t a, Zone* zb, int32_t b) {
        if (za == &zones[0] || zb == &zones[0]) return dualProject(int64_t(za->ox[a]) - zb->ox[b], int64_t(za->oy[a]) - zb->oy[b]);
        int32_t dx = wrapSub(za->ux[a], zb->ux[b]), dy = wrapSub(za->uy[a], zb->uy[b]);
        if (composite) return dualProject(dx, dy);
        if (h->xScale == h->yScale) return roundedMul(dualProject(dx, dy), scale);
        return dualProject(roundedMul(dx, h->xScale), roundedMul(dy, h->yScale));
    }

    void run(int32_t program, int32_t start, int32_t end);
    void skipConditional(int32_t program, int32_t* ip, int32_t end, bool toElse);
    void execute(int32_t program, int32_t* ip, int32_t end, uint8_t op);
};

int32_t instructionLength(const uint8_t* code, int32_t ip, int32_t end) {
    uint8_t op = code[ip];
    if (op == 0x40) return ip + 1 < end ? 2 + code[ip + 1] : 1;
    if (op == 0x41) return ip + 1 < end ? 2 + 2 * code[ip + 1] : 1;
    if (op >= 0xB0 && op <= 0xB7) return 2 + (op - 0xB0);
    if (op >= 0xB8 && op <= 0xBF) return 1 + 2 * (op - 0xB8 + 1);
    return 1;
}

void Exec::skipConditional(int32_t program, int32_t* ip, int32_t end, bool toElse) {
    const uint8_t* code = programs[program].code;
    int32_t nesting = 1;
    while (*ip < end) {
        uint8_t op = code[*ip];
        int32_t length = instructionLength(code, *ip, end);
        *ip += length;
        if (!spend(1)) return;
        if (op == 0x58) nesting++;
        else if (op == 0x59) {
            if (--nesting == 0) return;
        } else if (op == 0x1B && toElse && nesting == 1) {
            return;
        }
    }
}

void Exec::run(int32_t program, int32_t start, int32_t end) {
    const uint8_t* code = programs[program].code;
    int32_t ip = start;
    if (end > programs[program].length) end = programs[program].length;
    while (ip < end && !stop && !*err) {
        uint8_t op = code[ip++];
        if (!spend(1)) return;
        if (fontProgram && op != 0x2C && op != 0x89 && op != 0x40 && op != 0x41 && !(op >= 0xB0 && op <= 0xBF)) {
            fail(0x110C);
            return;
        }
        execute(program, &ip, end, op);
    }
}

void Exec::execute(int32_t program, int32_t* ipp, int32_t end, uint8_t op) {
    const uint8_t* code = programs[program].code;
    int32_t& ip = *ipp;
    auto zoneOf = [&](int32_t n) -> Zone* {
        if (n != 0 && n != 1) {
            fail(0x110A);
            return &zones[1];
        }
        return &zones[n];
    };
    auto setVectorToLine = [&](Vector* v, bool perpendicular, bool useOriginal) {
        int32_t p2 = pop(), p1 = pop();
        if (!pointOk(zp2, p2) || !pointOk(zp1, p1)) return;
        int32_t dx = useOriginal ? zp1->ox[p1] - zp2->ox[p2] : zp1->cx[p1] - zp2->cx[p2];
        int32_t dy = useOriginal ? zp1->oy[p1] - zp2->oy[p2] : zp1->cy[p1] - zp2->cy[p2];
        if (perpendicular) {
            int32_t t = dx;
            dx = -dy;
            dy = t;
        }
        normalizeToUnit2Dot14(dx, dy, &v->x, &v->y);
    };
    switch (op) {
    case 0x00: case 0x01: case 0x02: case 0x03: case 0x04: case 0x05: {
        Vector axis = (op & 1) ? Vector{0x4000, 0} : Vector{0, 0x4000};  // [1] x, [0] y
        if (op < 4) gs.projection = gs.dual = axis;
        if (op < 2 || op >= 4) gs.freedom = axis;
        break;
    }
    case 0x06: case 0x07: setVectorToLine(&gs.projection, op & 1, false); gs.dual = gs.projection; break;
    case 0x08: case 0x09: setVectorToLine(&gs.freedom, op & 1, false); break;
    case 0x0A: case 0x0B: {
        int32_t y = pop(), x = pop();
        Vector v;
        normalizeToUnit2Dot14(int16_t(x), int16_t(y), &v.x, &v.y);
        if (op == 0x0A) gs.projection = gs.dual = v;
        else gs.freedom = v;
        break;
    }
    case 0x0C: push(gs.projection.x); push(gs.projection.y); break;
    case 0x0D: push(gs.freedom.x); push(gs.freedom.y); break;
    case 0x0E: gs.freedom = gs.projection; break;
    case 0x0F: {  // ISECT
        int32_t b1 = pop(), b0 = pop(), a1 = pop(), a0 = pop(), p = pop();
        if (!pointOk(zp2, p) || !pointOk(zp1, a0) || !pointOk(zp1, a1) || !pointOk(zp0, b0) || !pointOk(zp0, b1))
            return;
        int64_t dax = zp1->cx[a1] - zp1->cx[a0], day = zp1->cy[a1] - zp1->cy[a0];
        int64_t dbx = zp0->cx[b1] - zp0->cx[b0], dby = zp0->cy[b1] - zp0->cy[b0];
        int64_t dx = zp0->cx[b0] - zp1->cx[a0], dy = zp0->cy[b0] - zp1->cy[a0];
        int64_t discriminant = dax * -dby + day * dbx;
        int64_t dotProduct = dax * dbx + day * dby;
        if (std::llabs(discriminant) * 19 > std::llabs(dotProduct)) {
            int64_t v = dx * -dby + dy * dbx;
            zp2->cx[p] = int32_t(zp1->cx[a0] + dax * v / discriminant);
            zp2->cy[p] = int32_t(zp1->cy[a0] + day * v / discriminant);
        } else {
            zp2->cx[p] = (zp1->cx[a0] + zp1->cx[a1] + zp0->cx[b0] + zp0->cx[b1]) / 4;
            zp2->cy[p] = (zp1->cy[a0] + zp1->cy[a1] + zp0->cy[b0] + zp0->cy[b1]) / 4;
        }
        zp2->touch[p] |= 3;
        break;
    }
    case 0x10: gs.rp0 = pop(); break;
    case 0x11: gs.rp1 = pop(); break;
    case 0x12: gs.rp2 = pop(); break;
    case 0x13: gs.gep0 = pop(); zp0 = zoneOf(gs.gep0); break;
    case 0x14: gs.gep1 = pop(); zp1 = zoneOf(gs.gep1); break;
    case 0x15: gs.gep2 = pop(); zp2 = zoneOf(gs.gep2); break;
    case 0x16: gs.gep0 = gs.gep1 = gs.gep2 = pop(); zp0 = zp1 = zp2 = zoneOf(gs.gep0); break;
    case 0x17: {
        int32_t n = pop();
        if (n < 0) fail(0x1103);
        gs.loop = n;
        break;
    }
    case 0x18: gs.roundState = 1; break;
    case 0x19: gs.roundState = 0; break;
    case 0x1A: gs.minimumDistance = pop(); break;
    case 0x1B: skipConditional(program, ipp, end, false); break;  // ELSE reached from the true branch
    case 0x1C: case 0x78: case 0x79: {
        bool take = true;
        int32_t offset;
        if (op == 0x1C) {
            offset = pop();
        } else {
            int32_t condition = pop();
            offset = pop();
            take = op == 0x78 ? condition != 0 : condition == 0;
        }
        if (!take) break;
        if (--jumpBudget <= 0) {
            fail(0x1107);
            return;
        }
        int64_t target = int64_t(ip) - 1 + offset;
        if (target < 0) {
            fail(0x110B);
            return;
        }
        ip = target >= end ? end : int32_t(target);
        break;
    }
    case 0x1D: gs.controlValueCutIn = pop(); break;
    case 0x1E: gs.singleWidthCutIn = pop(); break;
    case 0x1F: gs.singleWidthValue = fixedMul(pop(), h->yScale > h->xScale ? h->yScale : h->xScale); break;
    case 0x20: { int32_t v = pop(); push(v); push(v); break; }
    case 0x21: pop(); break;
    case 0x22: sp = 0; break;
    case 0x23: { int32_t b = pop(), a = pop(); push(b); push(a); break; }
    case 0x24: push(sp); break;
    case 0x25: case 0x26: {
        int32_t k = pop();
        if (k <= 0 || k > sp) {
            fail(0x1104);
            return;
        }
        int32_t v = h->stack[sp - k];
        if (op == 0x26) {
            std::memmove(&h->stack[sp - k], &h->stack[sp - k + 1], sizeof(int32_t) * size_t(k - 1));
            sp--;
        }
        push(v);
        break;
    }
    case 0x8A: {  // ROLL
        int32_t c = pop(), b = pop(), a = pop();
        push(b);
        push(c);
        push(a);
        break;
    }
    case 0x27: {  // ALIGNPTS
        int32_t p2 = pop(), p1 = pop();
        if (!pointOk(zp0, p2) || !pointOk(zp1, p1)) return;
        int32_t d = project(wrapSub(zp0->cx[p2], zp1->cx[p1]), wrapSub(zp0->cy[p2], zp1->cy[p1])) / 2;
        move(zp1, p1, d);
        move(zp0, p2, -d);
        break;
    }
    case 0x29: {  // UTP
        int32_t p = pop();
        if (!pointOk(zp0, p)) return;
        if (gs.freedom.x) zp0->touch[p] &= uint8_t(~1);
        if (gs.freedom.y) zp0->touch[p] &= uint8_t(~2);
        break;
    }
    case 0x2A: case 0x2B: {  // LOOPCALL, CALL
        int32_t f = pop();
        int32_t count = op == 0x2A ? pop() : 1;
        if (f < 0 || f >= h->functionCount || h->functions[f].program == 0) {
            fail(0x1105);
            return;
        }
        if (--callBudget <= 0) {
            fail(0x1106);
            return;
        }
        FunctionDef d = h->functions[f];
        for (int32_t i = 0; i < count && !stop && !*err; i++) run(d.program, d.start, d.end);
        callBudget++;
        break;
    }
    case 0x2C: {  // FDEF
        int32_t f = pop();
        int32_t start = ip;
        while (ip < end && code[ip] != 0x2D) {
            if (code[ip] == 0x2C || code[ip] == 0x89) {
                fail(0x110D);  // nested definition
                return;
            }
            ip += instructionLength(code, ip, end);
        }
        if (f < 0 || f >= h->functionCount) {
            fail(0x1105);
            return;
        }
        h->functions[f] = {program, start, ip, 0};
        if (ip < end) ip++;  // past ENDF
        break;
    }
    case 0x2D: ip = end; break;  // ENDF ends the function's run
    case 0x89: {  // IDEF
        int32_t opcode = pop();
        int32_t start = ip;
        while (ip < end && code[ip] != 0x2D) ip += instructionLength(code, ip, end);
        int32_t slot = -1;
        for (int32_t i = 0; i < h->instructionCount; i++)
            if (h->instructions[i].program == 0 || h->instructions[i].opcode == opcode) {
                slot = i;
                break;
            }
        if (slot < 0) {
            fail(0x110E);
            return;
        }
        h->instructions[slot] = {program, start, ip, opcode};
        if (ip < end) ip++;
        break;
    }
    case 0x2E: case 0x2F: {  // MDAP
        int32_t p = pop();
        if (!pointOk(zp0, p)) return;
        int32_t d = 0;
        if (op & 1) {
            int32_t c = project(zp0->cx[p], zp0->cy[p]);
            d = wrapSub(round(c), c);
        }
        move(zp0, p, d);
        gs.rp0 = gs.rp1 = p;
        break;
    }
    case 0x30: case 0x31: {  // IUP
        if (backwardCompatible) {
            if (iupX && iupY) break;
            if (op & 1) iupX = true;
            else iupY = true;
        }
        Zone* z = &zones[1];
        bool xAxis = op & 1;
        uint8_t mask = xAxis ? 1 : 2;
        int32_t* cur = xAxis ? z->cx : z->cy;
        int32_t* org = xAxis ? z->ox : z->oy;
        int32_t* orus = xAxis ? z->ux : z->uy;
        int32_t first = 0;
        if (!spend(z->points)) return;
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
                int32_t ratio = flat ? 0 : roundedDiv(c2 - c1, u2 - u1);
                for (int32_t i = from; i <= to; i++) {
                    int32_t v = org[i];
                    if (v <= o1) v += delta1;
                    else if (v >= o2) v += delta2;
                    else v = flat ? c1 : c1 + roundedMul(orus[i] - u1, ratio);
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
        break;
    }
    case 0x32: case 0x33: case 0x34: case 0x35: case 0x36: case 0x37: {  // SHP, SHC, SHZ
        Zone* rz = (op & 1) ? zp0 : zp1;
        int32_t rp = (op & 1) ? gs.rp1 : gs.rp2;
        int32_t zoneArg = (op >= 0x34) ? pop() : 0;
        int32_t contour = zoneArg;
        if (!pointOk(rz, rp)) return;
        int32_t d = project(int64_t(rz->cx[rp]) - rz->ox[rp], int64_t(rz->cy[rp]) - rz->oy[rp]);
        int32_t f = fDotP();
        int32_t dx = int32_t(int64_t(d) * gs.freedom.x / f), dy = int32_t(int64_t(d) * gs.freedom.y / f);
        if (op <= 0x33) {
            int32_t n = gs.loop;
            if (!spend(n)) return;
            for (int32_t k = 0; k < n && !stop; k++) {
                int32_t p = pop();
                if (!pointOk(zp2, p)) return;
                moveBy(zp2, p, dx, dy, true);
            }
            gs.loop = 1;
        } else if (op <= 0x35) {
            if (contour < 0 || contour >= zp2->contours) {
                fail(0x110F);
                return;
            }
            int32_t start = contour == 0 ? 0 : zp2->ends[contour - 1] + 1;
            int32_t last = zp2->ends[contour];
            if (!spend(last - start + 1)) return;
            for (int32_t p = start; p <= last && p < zp2->points; p++)
                if (rz != zp2 || p != rp) moveBy(zp2, p, dx, dy, true);
        } else {
            Zone* z = zoneOf(zoneArg);
            int32_t last = z == &zones[0] ? z->points : z->points - kPhantomPoints;
            if (!spend(last)) return;
            for (int32_t p = 0; p < last; p++)
                if (rz != z || p != rp) moveBy(z, p, dx, dy, false);
        }
        break;
    }
    case 0x38: {  // SHPIX
        int32_t d = pop();
        int32_t n = gs.loop;
        if (!spend(n)) return;
        int32_t dx = fixedMul(d, gs.freedom.x * 4), dy = fixedMul(d, gs.freedom.y * 4);
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t p = pop();
            if (!pointOk(zp2, p)) return;
            if (backwardCompatible && zp2 != &zones[0]) {
                if (iupX && iupY) continue;
                moveBy(zp2, p, 0, dy, true);
            } else {
                moveBy(zp2, p, dx, dy, true);
            }
        }
        gs.loop = 1;
        break;
    }
    case 0x39: {  // IP
        int32_t n = gs.loop;
        if (!spend(n)) return;
        bool twilight = gs.gep0 == 0 || gs.gep1 == 0 || gs.gep2 == 0;
        int32_t oldRange = 0, curRange = 0;
        bool rangesOk = gs.rp1 >= 0 && gs.rp1 < zp0->points && gs.rp2 >= 0 && gs.rp2 < zp1->points;
        if (rangesOk) {
            oldRange = twilight ? dualProject(int64_t(zp1->ox[gs.rp2]) - zp0->ox[gs.rp1], int64_t(zp1->oy[gs.rp2]) - zp0->oy[gs.rp1])
                                : originalDistance(zp1, gs.rp2, zp0, gs.rp1);
            curRange = project(int64_t(zp1->cx[gs.rp2]) - zp0->cx[gs.rp1], int64_t(zp1->cy[gs.rp2]) - zp0->cy[gs.rp1]);
        }
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t p = pop();
            if (!pointOk(zp2, p)) return;
            if (!rangesOk) continue;
            int32_t orgDist = twilight ? dualProject(int64_t(zp2->ox[p]) - zp0->ox[gs.rp1], int64_t(zp2->oy[p]) - zp0->oy[gs.rp1])
                                       : originalDistance(zp2, p, zp0, gs.rp1);
            int32_t curDist = project(int64_t(zp2->cx[p]) - zp0->cx[gs.rp1], int64_t(zp2->cy[p]) - zp0->cy[gs.rp1]);
            int32_t newDist = 0;
            if (orgDist) newDist = oldRange ? mulDivWide(orgDist, curRange, oldRange) : curDist;
            move(zp2, p, wrapSub(newDist, curDist));
        }
        gs.loop = 1;
        break;
    }
    case 0x3A: case 0x3B: {  // MSIRP
        int32_t d = pop(), p = pop();
        if (!pointOk(zp1, p) || !pointOk(zp0, gs.rp0)) return;
        if (gs.gep1 == 0) {
            zp1->ox[p] = zp0->ox[gs.rp0];
            zp1->oy[p] = zp0->oy[gs.rp0];
            zp1->cx[p] = zp1->ox[p];
            zp1->cy[p] = zp1->oy[p];
        }
        int32_t c = project(int64_t(zp1->cx[p]) - zp0->cx[gs.rp0], int64_t(zp1->cy[p]) - zp0->cy[gs.rp0]);
        move(zp1, p, wrapSub(d, c));
        gs.rp1 = gs.rp0;
        gs.rp2 = p;
        if (op & 1) gs.rp0 = p;
        break;
    }
    case 0x3C: {  // ALIGNRP
        int32_t n = gs.loop;
        if (!spend(n)) return;
        if (!pointOk(zp0, gs.rp0)) return;
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t p = pop();
            if (!pointOk(zp1, p)) return;
            int32_t d = project(int64_t(zp1->cx[p]) - zp0->cx[gs.rp0], int64_t(zp1->cy[p]) - zp0->cy[gs.rp0]);
            move(zp1, p, -d);
        }
        gs.loop = 1;
        break;
    }
    case 0x3D: gs.roundState = 2; break;
    case 0x3E: case 0x3F: {  // MIAP
        int32_t entry = pop(), p = pop();
        if (!pointOk(zp0, p)) return;
        int32_t d = cvtRead(entry);
        if (gs.gep0 == 0) {
            zp0->ox[p] = fixedMul(d, gs.freedom.x * 4);
            zp0->oy[p] = fixedMul(d, gs.freedom.y * 4);
            zp0->cx[p] = zp0->ox[p];
            zp0->cy[p] = zp0->oy[p];
        }
        int32_t org = project(zp0->cx[p], zp0->cy[p]);
        if (op & 1) {
            if (std::llabs(int64_t(d) - org) > gs.controlValueCutIn) d = org;
            d = round(d);
        }
        move(zp0, p, wrapSub(d, org));
        gs.rp0 = gs.rp1 = p;
        break;
    }
    case 0x40: case 0x41: {
        if (ip >= end) {
            fail(0x1110);
            return;
        }
        int32_t n = code[ip++];
        bool words = op == 0x41;
        if (ip + n * (words ? 2 : 1) > end) {
            fail(0x1110);
            return;
        }
        for (int32_t i = 0; i < n; i++) {
            push(words ? int16_t(code[ip] << 8 | code[ip + 1]) : code[ip]);
            ip += words ? 2 : 1;
        }
        break;
    }
    case 0x42: {
        int32_t v = pop(), i = pop();
        if (i < 0 || i >= h->maxp[7]) {
            fail(0x1111);
            return;
        }
        storage[i] = v;
        break;
    }
    case 0x43: {
        int32_t i = pop();
        if (i < 0 || i >= h->maxp[7]) {
            fail(0x1111);
            return;
        }
        push(storage[i]);
        break;
    }
    case 0x44: { int32_t v = pop(), i = pop(); cvtWrite(i, v); break; }
    case 0x70: {
        int32_t v = pop(), i = pop();
        cvtWrite(i, fixedMul(v, h->yScale > h->xScale ? h->yScale : h->xScale));
        break;
    }
    case 0x45: push(cvtRead(pop())); break;
    case 0x46: case 0x47: {  // GC
        int32_t p = pop();
        if (!pointOk(zp2, p)) return;
        push((op & 1) ? dualProject(zp2->ox[p], zp2->oy[p]) : project(zp2->cx[p], zp2->cy[p]));
        break;
    }
    case 0x48: {  // SCFS
        int32_t v = pop(), p = pop();
        if (!pointOk(zp2, p)) return;
        int32_t c = project(zp2->cx[p], zp2->cy[p]);
        move(zp2, p, wrapSub(v, c));
        if (gs.gep2 == 0) {
            zp2->ox[p] = zp2->cx[p];
            zp2->oy[p] = zp2->cy[p];
        }
        break;
    }
    case 0x49: case 0x4A: {  // MD
        int32_t p2 = pop(), p1 = pop();
        if (!pointOk(zp0, p2) || !pointOk(zp1, p1)) return;
        if (op == 0x49) push(project(int64_t(zp0->cx[p2]) - zp1->cx[p1], int64_t(zp0->cy[p2]) - zp1->cy[p1]));
        else push(originalDistance(zp0, p2, zp1, p1));
        break;
    }
    case 0x4B: case 0x4C: push(h->ppem); break;
    case 0x4D: gs.autoFlip = true; break;
    case 0x4E: gs.autoFlip = false; break;
    case 0x4F: pop(); break;
    case 0x50: { int32_t b = pop(), a = pop(); push(a < b); break; }
    case 0x51: { int32_t b = pop(), a = pop(); push(a <= b); break; }
    case 0x52: { int32_t b = pop(), a = pop(); push(a > b); break; }
    case 0x53: { int32_t b = pop(), a = pop(); push(a >= b); break; }
    case 0x54: { int32_t b = pop(), a = pop(); push(a == b); break; }
    case 0x55: { int32_t b = pop(), a = pop(); push(a != b); break; }
    case 0x56: push((round(pop()) & 127) == 64); break;
    case 0x57: push((round(pop()) & 127) == 0); break;
    case 0x58: if (pop() == 0) skipConditional(program, ipp, end, true); break;
    case 0x59: break;
    case 0x5A: { int32_t b = pop(), a = pop(); push(a && b); break; }
    case 0x5B: { int32_t b = pop(), a = pop(); push(a || b); break; }
    case 0x5C: push(!pop()); break;
    case 0x5D: case 0x71: case 0x72: {  // DELTAP1-3
        int32_t n = pop();
        if (n < 0 || !spend(n)) return;
        int32_t base = gs.deltaBase + (op == 0x5D ? 0 : (op == 0x71 ? 16 : 32));
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t p = pop(), arg = pop();
            if (p < 0 || p >= zp0->points) continue;
            if (base + ((arg >> 4) & 15) != h->ppem) continue;
            int32_t step = (arg & 15) - 8;
            if (step >= 0) step++;
            int32_t d = step * 64 / (1 << gs.deltaShift);
            if (backwardCompatible && zp0 != &zones[0]) {
                if (iupX && iupY) continue;
                if (!((composite && gs.freedom.y != 0) || (zp0->touch[p] & 2))) continue;
            }
            move(zp0, p, d);
        }
        break;
    }
    case 0x73: case 0x74: case 0x75: {  // DELTAC1-3
        int32_t n = pop();
        if (n < 0 || !spend(n)) return;
        int32_t base = gs.deltaBase + (op == 0x73 ? 0 : (op == 0x74 ? 16 : 32));
        for (int32_t k = 0; k < n && !stop; k++) {
            int32_t c = pop(), arg = pop();
            if (base + ((arg >> 4) & 15) != h->ppem) continue;
            int32_t step = (arg & 15) - 8;
            if (step >= 0) step++;
            if (c >= 0 && c < h->cvtCount) cvt[c] = wrapAdd(cvt[c], step * 64 / (1 << gs.deltaShift));
        }
        break;
    }
    case 0x5E: gs.deltaBase = pop(); break;
    case 0x5F: gs.deltaShift = pop() & 7; break;
    case 0x60: { int32_t b = pop(), a = pop(); push(wrapAdd(a, b)); break; }
    case 0x61: { int32_t b = pop(), a = pop(); push(wrapSub(a, b)); break; }
    case 0x62: {
        int32_t b = pop(), a = pop();
        if (b == 0) {
            fail(0x1112);
            return;
        }
        push(saturate32(int64_t(a) * 64 / b));
        break;
    }
    case 0x63: { int32_t b = pop(), a = pop(); push(mulF26Dot6(a, b)); break; }
    case 0x64: { int32_t a = pop(); push(a < 0 ? wrapSub(0, a) : a); break; }
    case 0x65: push(wrapSub(0, pop())); break;
    case 0x66: push(pop() & -64); break;
    case 0x67: push(wrapAdd(pop(), 63) & -64); break;
    case 0x68: case 0x69: case 0x6A: case 0x6B: push(round(pop())); break;
    case 0x6C: case 0x6D: case 0x6E: case 0x6F: break;  // NROUND: no engine compensation
    case 0x76: case 0x77: {  // SROUND, S45ROUND
        int32_t s = pop();
        int32_t grid = op == 0x76 ? 64 : 46;  // 45 degrees: sqrt(2)/2 pixel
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
        gs.roundState = op == 0x76 ? 6 : 7;
        break;
    }
    case 0x7A: gs.roundState = 5; break;
    case 0x7C: gs.roundState = 4; break;
    case 0x7D: gs.roundState = 3; break;
    case 0x7E: case 0x7F: pop(); break;
    case 0x80: case 0x81: case 0x82: {  // FLIPPT, FLIPRGON, FLIPRGOFF
        if (op == 0x80) {
            int32_t n = gs.loop;
            if (!spend(n)) return;
            for (int32_t k = 0; k < n && !stop; k++) {
                int32_t p = pop();
                if (!pointOk(zp0, p)) return;
                zp0->on[p] ^= 1;
            }
            gs.loop = 1;
        } else {
            int32_t hi = pop(), lo = pop();
            if (lo < 0 || hi >= zp0->points || lo > hi) {
                fail(0x1108);
                return;
            }
            if (!spend(hi - lo + 1)) return;
            for (int32_t p = lo; p <= hi; p++) zp0->on[p] = op == 0x81 ? 1 : 0;
        }
        break;
    }
    case 0x85: gs.scanControl = pop(); break;
    case 0x8D: gs.scanType = pop(); break;
    case 0x86: case 0x87: setVectorToLine(&gs.dual, op & 1, true); setVectorToLine(&gs.projection, op & 1, false); break;
    case 0x88: {  // GETINFO
        int32_t selector = pop();
        int32_t result = 0;
        if (selector & 1) result |= 40;
        if (selector & 64) result |= 1 << 13;    // subpixel hinting
        if (selector & 2048) result |= 1 << 18;  // symmetric smoothing
        if (selector & 4096) result |= 1 << 19;  // gray ClearType
        push(result);
        break;
    }
    case 0x8B: { int32_t b = pop(), a = pop(); push(a > b ? a : b); break; }
    case 0x8C: { int32_t b = pop(), a = pop(); push(a < b ? a : b); break; }
    case 0x8E: {  // INSTCTRL, only in the control value program
        int32_t selector = pop(), value = pop();
        if (program != 2 || selector < 1 || selector > 3) break;
        int32_t bit = 1 << (selector - 1);
        gs.instructControl = (gs.instructControl & ~bit) | (value & bit);
        break;
    }
    default:
        if (op >= 0xB0 && op <= 0xBF) {
            bool words = op >= 0xB8;
            int32_t n = (op & 7) + 1;
            if (ip + n * (words ? 2 : 1) > end) {
                fail(0x1110);
                return;
            }
            for (int32_t i = 0; i < n; i++) {
                push(words ? int16_t(code[ip] << 8 | code[ip + 1]) : code[ip]);
                ip += words ? 2 : 1;
            }
        } else if (op >= 0xC0) {  // MDRP (0xC0-0xDF), MIRP (0xE0-0xFF)
            bool mirp = op >= 0xE0;
            int32_t entry = mirp ? pop() : 0;
            int32_t p = pop();
            if (!pointOk(zp1, p) || !pointOk(zp0, gs.rp0)) return;
            int32_t distance, orgDist;
            if (mirp) {
                int32_t cvtDist = cvtRead(entry);
                if (std::llabs(int64_t(cvtDist) - gs.singleWidthValue) < gs.singleWidthCutIn)
                    cvtDist = cvtDist >= 0 ? gs.singleWidthValue : wrapSub(0, gs.singleWidthValue);
                if (gs.gep1 == 0) {
                    zp1->ox[p] = zp0->ox[gs.rp0] + fixedMul(cvtDist, gs.freedom.x * 4);
                    zp1->oy[p] = zp0->oy[gs.rp0] + fixedMul(cvtDist, gs.freedom.y * 4);
                    zp1->cx[p] = zp1->ox[p];
                    zp1->cy[p] = zp1->oy[p];
                }
                orgDist = dualProject(int64_t(zp1->ox[p]) - zp0->ox[gs.rp0], int64_t(zp1->oy[p]) - zp0->oy[gs.rp0]);
                if (gs.autoFlip && ((orgDist ^ cvtDist) < 0)) cvtDist = wrapSub(0, cvtDist);
                if (op & 4) {
                    if (gs.gep0 == gs.gep1 && std::llabs(int64_t(cvtDist) - orgDist) > gs.controlValueCutIn) cvtDist = orgDist;
                    distance = round(cvtDist);
                } else {
                    distance = cvtDist;
                }
            } else {
                orgDist = originalDistance(zp1, p, zp0, gs.rp0);
                if (std::llabs(int64_t(orgDist) - gs.singleWidthValue) < gs.singleWidthCutIn)
                    orgDist = orgDist >= 0 ? gs.singleWidthValue : wrapSub(0, gs.singleWidthValue);
                distance = (op & 4) ? round(orgDist) : orgDist;
            }
            if (op & 8) {
                if (orgDist >= 0) {
                    if (distance < gs.minimumDistance) distance = gs.minimumDistance;
                } else if (distance > wrapSub(0, gs.minimumDistance)) {
                    distance = wrapSub(0, gs.minimumDistance);
                }
            }
            int32_t curDist = project(int64_t(zp1->cx[p]) - zp0->cx[gs.rp0], int64_t(zp1->cy[p]) - zp0->cy[gs.rp0]);
            move(zp1, p, wrapSub(distance, curDist));
            gs.rp1 = gs.rp0;
            gs.rp2 = p;
            if (op & 16) gs.rp0 = p;
        } else {
            // An opcode a font defined with IDEF, else an invalid one.
            for (int32_t i = 0; i < h->instructionCount; i++)
                if (h->instructions[i].program && h->instructions[i].opcode == op) {
                    if (--callBudget <= 0) {
                        fail(0x1106);
                        return;
                    }
                    FunctionDef d = h->instructions[i];
                    run(d.program, d.start, d.end);
                    callBudget++;
                    return;
                }
            fail(0x1113);
        }
        break;
    }
}

void initExec(Exec* e, TrueTypeHinter* h, int32_t* err) {
    std::memset(static_cast<void*>(e), 0, sizeof(*e));
    e->h = h;
    e->err = err;
    e->jumpBudget = kJumpBudget;
    e->callBudget = kCallBudget;
    e->workBudget = kWorkBudget;
    e->programs[1] = h->fpgm;
    e->programs[2] = h->prep;
    e->zones[0] = {h->tx, h->ty, h->tox, h->toy, h->tox, h->toy, h->ttouch, h->ttouch, nullptr, h->twilightPoints, 0};
    e->zp0 = e->zp1 = e->zp2 = &e->zones[1];
    e->cvt = h->size.cvt;
    e->storage = h->size.storage;
    e->scale = h->xScale;
}

void resetTwilight(TrueTypeHinter* h) {
    size_t n = size_t(h->twilightPoints);
    std::memset(h->tx, 0, n * 4);
    std::memset(h->ty, 0, n * 4);
    std::memset(h->tox, 0, n * 4);
    std::memset(h->toy, 0, n * 4);
    std::memset(h->ttouch, 0, n);
}

bool copyProgram(TrueTypeHinter* h, int32_t* err, FontTableReader* table, Program* program, uint8_t** copy) {
    *program = {nullptr, 0};
    if (!table) return true;
    uint64_t length = table->length();
    if (length == 0) return true;
    if (length > (1u << 24)) return false;
    *copy = static_cast<uint8_t*>(engineAllocate(h->allocator, length));
    if (!*copy) return false;
    TableRange range = {nullptr, length, 0, nullptr};
    int32_t own = 0;
    table->getRange(&own, &range);
    if (own || range.length != length) {
        table->releaseRange(&range);
        return false;
    }
    std::memcpy(*copy, range.bytes, length);
    table->releaseRange(&range);
    *program = {*copy, int32_t(length)};
    (void)err;
    return true;
}

// The control value program runs once per size; the outcome is cached, a
// failure included, so a failed size is never mistaken for a good one.
void prepareSize(TrueTypeHinter* h, int32_t ppem16) {
    if (h->size.ppem16 == ppem16 && (h->size.valid || h->size.failed)) return;
    h->size.ppem16 = ppem16;
    h->size.valid = false;
    h->size.failed = false;
    uint32_t upem = FontFile::unitsPerEm(h->font) ? FontFile::unitsPerEm(h->font) : 1000;
    h->xScale = h->yScale = mulDivWide(ppem16, 64, int32_t(upem));
    h->ppem = (ppem16 + 0x8000) >> 16;
    for (int32_t i = 0; i < h->cvtCount; i++) h->size.cvt[i] = fixedMul(h->cvtUnscaled[i], h->xScale);
    std::memset(h->size.storage, 0, sizeof(int32_t) * h->maxp[7]);
    resetTwilight(h);
    if (h->fontProgramFailed) {
        h->size.failed = true;
        return;
    }
    int32_t err = 0;
    Exec e;
    initExec(&e, h, &err);
    e.gs = defaultGraphicsState();
    e.zones[1] = e.zones[0];  // no glyph: both zones are the twilight zone
    e.zones[1].points = 0;
    e.backwardCompatible = true;
    if (h->prep.length) e.run(2, 0, h->prep.length);
    if (err) {
        h->size.failed = true;
        h->failureCode = err;
        return;
    }
    // Every glyph starts from the twilight zone the program left.
    GrowableArray::resize(&h->twilightAfterPrep, h->twilight.count);
    if (h->twilightAfterPrep.data)
        std::memcpy(h->twilightAfterPrep.data, h->twilight.data, h->twilight.count);
    // The program's graphics state is every glyph's default, except the
    // per-run values.
    GraphicsState d = e.gs;
    d.rp0 = d.rp1 = d.rp2 = 0;
    d.gep0 = d.gep1 = d.gep2 = 1;
    d.loop = 1;
    d.projection = d.freedom = d.dual = {0x4000, 0};
    h->size.defaults = d;
    h->size.valid = true;
}


bool hintElement(void* state, int32_t* err, GlyphPoints* element, bool composite) {
    auto* h = static_cast<TrueTypeHinter*>(state);
    int32_t n = int32_t(element->x.count);
    int32_t slots = n + kPhantomPoints;
    // Per point: current x, y; original x, y; unscaled x, y (int32 each),
    // then touch and on-curve bytes.
    GrowableArray::resize(&h->glyph, uint64_t(slots) * 26);
    if (*err) return false;
    auto* base = h->glyph.items<uint8_t>();
    int32_t* cx = reinterpret_cast<int32_t*>(base);
    int32_t* cy = cx + slots;
    int32_t* ox = cy + slots;
    int32_t* oy = ox + slots;
    int32_t* ux = oy + slots;
    int32_t* uy = ux + slots;
    uint8_t* touch = reinterpret_cast<uint8_t*>(uy + slots);
    uint8_t* on = touch + slots;
    std::memset(base, 0, size_t(slots) * 26);
    int32_t* xs = element->x.items<int32_t>();
    int32_t* ys = element->y.items<int32_t>();
    const uint8_t* flags = element->onCurve.items<uint8_t>();
    // Phantom points: 1 origin, 2 advance end (x); 3 top, 4 bottom (y).
    uint32_t upem = FontFile::unitsPerEm(h->font) ? FontFile::unitsPerEm(h->font) : 1000;
    int32_t top = h->font->ascender, bottom = h->font->descender;
    (void)upem;
    for (int32_t i = 0; i < n; i++) {
        ux[i] = xs[i];
        uy[i] = ys[i];
        on[i] = flags[i];
    }
    int32_t pp1 = composite ? roundedMul(element->originX, h->xScale) : element->originX;
    int32_t pp2 = composite ? roundedMul(element->advanceEndX, h->xScale) : element->advanceEndX;
    ux[n] = pp1;
    ux[n + 1] = pp2;
    uy[n + 2] = composite ? roundedMul(top, h->yScale) : top;
    uy[n + 3] = composite ? roundedMul(bottom, h->yScale) : bottom;
    int32_t scaleX = composite ? 0x10000 : h->xScale, scaleY = composite ? 0x10000 : h->yScale;
    for (int32_t i = 0; i < n + 4; i++) {
        ox[i] = cx[i] = roundedMul(ux[i], scaleX);
        oy[i] = cy[i] = roundedMul(uy[i], scaleY);
    }
    // Phantom points sit on the pixel grid before the program runs.
    cx[n] = (cx[n] + 32) & -64;
    cx[n + 1] = (cx[n + 1] + 32) & -64;
    cy[n + 2] = (cy[n + 2] + 32) & -64;
    cy[n + 3] = (cy[n + 3] + 32) & -64;
    int32_t instructionCount = int32_t(element->instructions.count);
    bool ok = true;
    if (instructionCount > 0 && h->size.valid) {
        Exec e;
        initExec(&e, h, err);
        e.gs = h->size.defaults;
        e.backwardCompatible = !(e.gs.instructControl & 4);
        e.glyphProgram = true;
        e.composite = composite;
        e.scale = scaleX;
        e.programs[0] = {element->instructions.items<uint8_t>(), instructionCount};
        e.zones[1] = {cx, cy, ox, oy, ux, uy, touch, on, element->contourEnds.items<int32_t>(), n + kPhantomPoints,
                      int32_t(element->contourEnds.count)};
        if (h->twilightAfterPrep.count == h->twilight.count && h->twilight.data)
            std::memcpy(h->twilight.data, h->twilightAfterPrep.data, h->twilight.count);
        int32_t own = 0;
        e.err = &own;
        e.run(0, 0, instructionCount);
        if (own) {
            // A failing glyph program leaves the glyph unhinted.
            recordEngineError(err, own);
            ok = false;
        }
    }
    if (!ok) return false;
    for (int32_t i = 0; i < n; i++) {
        xs[i] = cx[i];
        ys[i] = cy[i];
        element->onCurve.items<uint8_t>()[i] = on[i] & 1;
    }
    // With x unhinted the phantom points keep their grid-rounded places.
    element->hintedOriginX = cx[n];
    element->hintedAdvanceEndX = cx[n + 1];
    element->hinted = true;
    return true;
}

}  // namespace

TrueTypeHinter* createTrueTypeHinter(const EngineAllocator* allocator, int32_t* err, FontFile* font,
                                     const uint16_t maxp[14]) {
    if (*err) return nullptr;
    auto* h = static_cast<TrueTypeHinter*>(engineAllocateZeroed(allocator, sizeof(TrueTypeHinter)));
    if (!h) {
        recordEngineError(err, engineErrorCode(1, kHinterModule, kEngineOutOfMemory));
        return nullptr;
    }
    h->allocator = allocator;
    h->font = font;
    std::memcpy(h->maxp, maxp, sizeof(h->maxp));
    GrowableArray::init(&h->glyph, allocator, err, 1);
    GrowableArray::init(&h->twilight, allocator, err, 1);
    GrowableArray::init(&h->twilightAfterPrep, allocator, err, 1);
    h->functionCount = maxp[8];
    h->instructionCount = maxp[9];
    h->stackSize = maxp[10] + 32;  // a margin for fonts that understate their stack
    h->twilightPoints = maxp[6];
    int32_t own = 0;
    // The cvt's length counts only when its bytes are really there.
    if (font->cvt) {
        TableRange range = {nullptr, kWholeTable, 0, nullptr};
        int32_t cvtErr = 0;
        font->cvt->getRange(&cvtErr, &range);
        h->cvtCount = cvtErr || !range.pin ? 0 : int32_t(range.length / 2 > 65535 ? 65535 : range.length / 2);
        font->cvt->releaseRange(&range);
    }
    bool ok = copyProgram(h, err, font->fpgm, &h->fpgm, &h->fpgmCopy) &&
              copyProgram(h, err, font->prep, &h->prep, &h->prepCopy);
    h->functions = static_cast<FunctionDef*>(engineAllocateZeroed(allocator, sizeof(FunctionDef) * (h->functionCount + 1)));
    h->instructions =
        static_cast<FunctionDef*>(engineAllocateZeroed(allocator, sizeof(FunctionDef) * (h->instructionCount + 1)));
    h->stack = static_cast<int32_t*>(engineAllocateZeroed(allocator, sizeof(int32_t) * size_t(h->stackSize)));
    h->cvtUnscaled = static_cast<int16_t*>(engineAllocateZeroed(allocator, sizeof(int16_t) * size_t(h->cvtCount + 1)));
    h->size.cvt = static_cast<int32_t*>(engineAllocateZeroed(allocator, sizeof(int32_t) * size_t(h->cvtCount + 1)));
    h->size.storage = static_cast<int32_t*>(engineAllocateZeroed(allocator, sizeof(int32_t) * (maxp[7] + 1u)));
    GrowableArray::resize(&h->twilight, uint64_t(h->twilightPoints + 1) * 17);
    if (!ok || !h->functions || !h->instructions || !h->stack || !h->cvtUnscaled || !h->size.cvt ||
        !h->size.storage || *err) {
        // Hinting is an improvement, not a requirement: without the memory
        // or with unreadable programs the font stays unhinted.
        destroyTrueTypeHinter(h);
        *err = 0;
        return nullptr;
    }
    uint8_t* t = h->twilight.items<uint8_t>();
    int32_t tp = h->twilightPoints + 1;
    h->tx = reinterpret_cast<int32_t*>(t);
    h->ty = h->tx + tp;
    h->tox = h->ty + tp;
    h->toy = h->tox + tp;
    h->ttouch = reinterpret_cast<uint8_t*>(h->toy + tp);
    for (int32_t i = 0; i < h->cvtCount; i++) h->cvtUnscaled[i] = int16_t(font->cvt->readU16(&own, 2ull * i));
    // The font program runs once, over no size.
    if (h->fpgm.length) {
        int32_t runErr = 0;
        Exec e;
        initExec(&e, h, &runErr);
        e.gs = defaultGraphicsState();
        e.fontProgram = true;
        e.zones[1] = e.zones[0];
        e.zones[1].points = 0;
        e.cvt = h->size.cvt;
        e.storage = h->size.storage;
        e.run(1, 0, h->fpgm.length);
        h->fontProgramFailed = runErr != 0;
        h->failureCode = runErr;
    }
    h->fontProgramDone = true;
    return h;
}

void destroyTrueTypeHinter(TrueTypeHinter* h) {
    if (!h) return;
    const EngineAllocator* a = h->allocator;
    engineFree(a, h->fpgmCopy);
    engineFree(a, h->prepCopy);
    engineFree(a, h->functions);
    engineFree(a, h->instructions);
    engineFree(a, h->stack);
    engineFree(a, h->cvtUnscaled);
    engineFree(a, h->size.cvt);
    engineFree(a, h->size.storage);
    GrowableArray::reset(&h->glyph);
    GrowableArray::reset(&h->twilight);
    GrowableArray::reset(&h->twilightAfterPrep);
    engineFree(a, h);
}

void prepareTrueTypeHinting(TrueTypeHinter* h, int32_t* err, TrueTypeScaling* scaling, int32_t ppem16) {
    (void)err;
    prepareSize(h, ppem16);
    if (h->size.failed) return;
    scaling->hint = hintElement;
    scaling->hintState = h;
    scaling->roundOffsets = true;
}

int trueTypeHinterStatus(const TrueTypeHinter* h, int32_t* code) {
    *code = h->failureCode;
    if (h->fontProgramFailed) return 1;
    return h->size.failed ? 2 : 0;
}

}  // namespace tuvo
