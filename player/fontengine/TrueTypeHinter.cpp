#include "player/fontengine/TrueTypeHinter.h"

#include <cstdlib>
#include <cstring>

#include "player/fontengine/FixedPoint.h"

// The TrueType instruction interpreter. In the whole-pixel mode every axis
// is fitted to whole pixels. In the oversampled mode a glyph program rounds
// along an oversampled axis (x for gray and LCD output) to 1/16 pixel, so
// stems keep nearly their designed widths there while the other axis snaps
// to whole pixels; a few instruction patterns that fonts use to detect
// old rasterizers are answered the way those fonts expect in that mode.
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

// Bits a run adds to the request's flags.
constexpr int32_t kHintFlagGridFittingOff = 0x400;
constexpr int32_t kHintFlagWholePixel = 0x800;

// Byte patterns of font routines that the oversampled mode treats apart
// (each made for whole-pixel rasterizers): three shift routines dropped, one
// with its x shift dropped, an unrounded MIRP without its cut-in, a control
// value program that refuses to run, two storage reads and two conditions
// that ask whether a whole-pixel rasterizer runs.
constexpr uint8_t kShiftPattern1[] = {0x4B, 0x54, 0x58, 0x38, 0x1B, 0x21, 0x21, 0x59};
constexpr uint8_t kShiftPattern2[] = {0x4B, 0x53, 0x23, 0x4B, 0x51, 0x5A, 0x58, 0x38, 0x1B, 0x21, 0x21, 0x59};
constexpr uint8_t kShiftPattern3[] = {0x23, 0x4B, 0x54, 0x58, 0x20, 0x20, 0x60, 0xB0, 0x01, 0x60, 0x25,
                                      0x8A, 0x38, 0x1B, 0x23, 0x21, 0x59, 0xB8, 0xFF, 0xFF, 0x60};
constexpr uint8_t kShiftPattern4[] = {0x20, 0x2F, 0xB0, 0x07, 0x2B, 0x5C, 0x58, 0x20, 0x20, 0x47, 0x23, 0x46, 0x61, 0x6A,
                                      0x20, 0x58, 0x20, 0x64, 0x62, 0x38, 0x1B, 0x21, 0x21, 0x59, 0x1B, 0x21, 0x59};
constexpr uint8_t kMirpPattern5[] = {0x20, 0x20, 0xB0, 0x01, 0x60, 0x46, 0xB0, 0x40, 0x23, 0x42, 0x2F, 0xB0,
                                     0x01, 0x60, 0x20, 0xB0, 0x64, 0xE0, 0x00, 0xB0, 0x03, 0xE0, 0x01};
constexpr uint8_t kCvtPattern[] = {0xB0, 0x00, 0x45, 0xB0, 0x0A, 0x8B, 0x1B, 0xB0, 0x00, 0x59, 0xB1,
                                   0x21, 0x01, 0x88, 0x52, 0x58, 0xB0, 0x08, 0x63, 0x59, 0x42};
constexpr uint8_t kReadPattern22[] = {0xB0, 0x16, 0x43, 0x58};
constexpr uint8_t kReadPattern24a[] = {0x01, 0x18, 0xB0, 0x18, 0x43, 0x58};
constexpr uint8_t kReadPattern24b[] = {0x01, 0xB0, 0x18, 0x43, 0x58};
constexpr uint8_t kIfPattern9[] = {0x01, 0x20, 0xB0, 0x03, 0x25, 0x23, 0x4A, 0xB0, 0x40,
                                   0x60, 0xB0, 0x20, 0x63, 0x20, 0xB0, 0x00, 0x52, 0x58};
constexpr uint8_t kIfPattern10[] = {0xBD, 0x00, 0x0C, 0xFF, 0xFB, 0x00, 0x08, 0xFF, 0xD6,
                                    0x00, 0x02, 0xFF, 0xD6, 0x38, 0x38, 0x38, 0x59};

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
    int32_t ppem16;      // the size the state is for (16.16 pixels per em)
    int32_t renderMode;  // and the mode its control value program ran in
    bool valid;
    bool failed;     // the control value program failed: the size stays unhinted
    int32_t* cvt;
    int32_t* storage;
    GraphicsState defaults;
    GrowableArray twilight;  // the twilight zone as the control value program left it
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
    // Two cached sizes: the requested one and a retry at a larger scale, so
    // that glyphs alternating between them do not rerun the control value
    // program.
    SizeState sizes[2];
    SizeState* size;
    TrueTypeHintMode mode;
    TrueTypeHintOutcome outcome;
    // twilight zone
    GrowableArray twilight;  // per point: 4 int32 and a touch byte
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

// 16.16 quotients rounded half away from zero, as the interpolations of
// hinting programs expect (products: fixedMulSymmetric).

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
    bool oversampled;          // render mode 7
    int32_t xFactor, yFactor;  // oversampling per axis; 1 = whole-pixel grid
    int32_t flags;             // kHintFlag* bits the run adds to the request
    // The byte range now executing (a program or the function it calls):
    // the oversampled mode recognises a few fonts' routines by their bytes.
    const uint8_t* rangeBytes;
    int32_t rangeStart, rangeLength;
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
    // The rounding grid along the projection vector, in 26.6 units: 1/16
    // pixel on an oversampled axis while a glyph program of the oversampled
    // mode runs, else whole pixels.
    int32_t grid() const {
        if (!oversampled || !glyphProgram) return 64;
        bool fine = gs.projection.x != 0 ? (gs.projection.y != 0 || xFactor != 1) : yFactor != 1;
        return fine ? 4 : 64;
    }
    int32_t fineFactor() const { return grid() == 4 ? 16 : 1; }
    // Positioning a point along a whole-pixel axis is what makes hinting
    // worth keeping in the oversampled mode; the run remembers it.
    void noteWholePixelMove() {
        if ((gs.projection.x != 0 && xFactor == 1) || (gs.projection.y != 0 && yFactor == 1))
            flags |= kHintFlagWholePixel;
    }
    // ALIGNRP, MDRP and MIRP count only in glyph programs, measured from the
    // origin or advance phantom point.
    void noteWholePixelMoveFromPhantom() {
        if (!glyphProgram || zp0 != &zones[1]) return;
        int32_t firstPhantom = zones[1].points - kPhantomPoints;
        if (gs.rp0 == firstPhantom || gs.rp0 == firstPhantom + 1) noteWholePixelMove();
    }
    bool rangeIs(const uint8_t* bytes, int32_t length) const {
        return rangeLength == length && std::memcmp(rangeBytes, bytes, size_t(length)) == 0;
    }
    bool rangeStartsWith(const uint8_t* bytes, int32_t length, int32_t longerThan) const {
        return rangeLength > longerThan && rangeLength >= length && std::memcmp(rangeBytes, bytes, size_t(length)) == 0;
    }

    // Moves a point along the freedom vector so that its projection grows
    // by distance.
    void move(Zone* z, int32_t p, int32_t distance) {
        int32_t f = fDotP();
        if (gs.freedom.x != 0) {
            z->cx[p] = saturate32(z->cx[p] + int64_t(distance) * gs.freedom.x / f);
            z->touch[p] |= 1;
        }
        if (gs.freedom.y != 0) {
            z->cy[p] = saturate32(z->cy[p] + int64_t(distance) * gs.freedom.y / f);
            z->touch[p] |= 2;
        }
    }
    void moveBy(Zone* z, int32_t p, int32_t dx, int32_t dy, bool touch) {
        z->cx[p] = saturate32(int64_t(z->cx[p]) + dx);
        z->cy[p] = saturate32(int64_t(z->cy[p]) + dy);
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
        const int64_t g = grid(), half = g / 2;
        switch (gs.roundState) {
        case 0:  // half grid
            v = d >= 0 ? (d & -g) + half : -((-d & -g) + half);
            break;
        case 1:  // grid
            v = d >= 0 ? (d + half) & -g : -((-d + half) & -g);
            break;
        case 2:  // double grid
            v = d >= 0 ? (d + half / 2) & -(g / 2) : -((-d + half / 2) & -(g / 2));
            break;
        case 3:  // down to grid
            v = d >= 0 ? d & -g : -(-d & -g);
            break;
        case 4:  // up to grid
            v = d >= 0 ? (d + g - 1) & -g : -((-d + g - 1) & -g);
            break;
        case 6: case 7: {  // super round, super round 45
            // On a fine grid the period applies to the distance scaled up
            // by the fine factor, and the result is scaled back.
            int64_t period = gs.period > 0 ? gs.period : 64, k = fineFactor();
            int64_t m = k * (d >= 0 ? d : -d) - gs.phase + gs.threshold;
            m = gs.roundState == 6 ? (m & -period) : (m >= 0 ? m / period : (m - period + 1) / period) * period;
            m += gs.phase;
            if (m < 0) m = gs.phase;
            m /= k;
            v = d >= 0 ? m : -m;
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
        if (h->xScale == h->yScale) return fixedMulSymmetric(dualProject(dx, dy), scale);
        return dualProject(fixedMulSymmetric(dx, h->xScale), fixedMulSymmetric(dy, h->yScale));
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
    const uint8_t* savedBytes = rangeBytes;
    int32_t savedStart = rangeStart, savedLength = rangeLength;
    rangeBytes = code + start;
    rangeStart = start;
    rangeLength = end > start ? end - start : 0;
    struct RestoreRange {
        Exec* e;
        const uint8_t* bytes;
        int32_t start, length;
        ~RestoreRange() {
            e->rangeBytes = bytes;
            e->rangeStart = start;
            e->rangeLength = length;
        }
    } restore{this, savedBytes, savedStart, savedLength};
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
        noteWholePixelMove();
        gs.rp0 = gs.rp1 = p;
        break;
    }
    case 0x30: case 0x31: {  // IUP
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
            moveBy(zp2, p, dx, dy, true);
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
        noteWholePixelMoveFromPhantom();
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
            if (std::llabs(int64_t(d) - org) * fineFactor() > gs.controlValueCutIn) d = org;
            d = round(d);
        }
        move(zp0, p, wrapSub(d, org));
        noteWholePixelMove();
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
    case 0x44: { int32_t v = pop(), i = pop(); cvtWrite(i, v); break; }
    case 0x70: {
        int32_t v = pop(), i = pop();
        if (oversampled && !glyphProgram && !fontProgram && i == 0 && end - ip >= int32_t(sizeof kCvtPattern) &&
            std::memcmp(code + ip, kCvtPattern, sizeof kCvtPattern) == 0) {
            // A control value program that only works on whole-pixel
            // rasterizers: the size is left unhinted.
            flags |= kHintFlagGridFittingOff;
            fail(0x111B);
            return;
        }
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
    case 0x49: case 0x4A: {  // MD: from the top point (zp1) to the deeper one (zp0)
        int32_t top = pop(), deeper = pop();
        if (!pointOk(zp0, deeper) || !pointOk(zp1, top)) return;
        if (op == 0x49)
            push(project(int64_t(zp0->cx[deeper]) - zp1->cx[top], int64_t(zp0->cy[deeper]) - zp1->cy[top]));
        else
            push(originalDistance(zp0, deeper, zp1, top));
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
    case 0x58: {
        bool condition = pop() != 0;
        if (oversampled && glyphProgram &&
            (rangeStartsWith(kIfPattern9, sizeof kIfPattern9, 18) ||
             (end - ip >= 18 && std::memcmp(code + ip, kIfPattern10, sizeof kIfPattern10) == 0)))
            condition = false;
        if (!condition) skipConditional(program, ipp, end, true);
        break;
    }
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
            // Oversampled output has no use for sub-pixel deltas, nor for
            // deltas along the fine axis.
            if (oversampled && (std::abs(d) < 64 || grid() == 4)) continue;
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
        // Rasterizer version 37; glyphs are never hinted rotated or
        // stretched here (see the size setup), and no gray answer is given.
        int32_t result = 0;
        if (selector & 1) result |= 37;
        push(result);
        break;
    }
    case 0x8B: { int32_t b = pop(), a = pop(); push(a > b ? a : b); break; }
    case 0x8C: { int32_t b = pop(), a = pop(); push(a < b ? a : b); break; }
    case 0x8E: {  // INSTCTRL: changes only outside glyph programs
        int32_t selector = pop(), value = pop();
        if (!glyphProgram) {
            if (selector == 1 || selector == 2) gs.instructControl &= ~(1 << (selector - 1));
            gs.instructControl |= value;
        }
        if (gs.instructControl & 1) flags |= kHintFlagGridFittingOff;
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
                // The cut-in keeps the outline's own distance when the
                // control value is far from it; an unrounded MIRP tests it
                // only on a fine axis (one font routine excepted).
                bool cutIn = (op & 4) != 0 ||
                             (grid() == 4 && !(op == 0xE0 && rangeIs(kMirpPattern5, sizeof kMirpPattern5)));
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
            if (op & 8) {
                int32_t minimum = gs.minimumDistance / fineFactor();
                if (orgDist >= 0) {
                    if (distance < minimum) distance = minimum;
                } else if (distance > wrapSub(0, minimum)) {
                    distance = wrapSub(0, minimum);
                }
            }
            int32_t curDist = project(int64_t(zp1->cx[p]) - zp0->cx[gs.rp0], int64_t(zp1->cy[p]) - zp0->cy[gs.rp0]);
            // One widespread routine's MIRP distorts small sizes: it is
            // not applied there.
            bool skip = op == 0xE4 && h->ppem <= 10 && rangeLength == 231 && ip - rangeStart == 178;
            if (!skip) move(zp1, p, wrapSub(distance, curDist));
            noteWholePixelMoveFromPhantom();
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
    e->cvt = h->size->cvt;
    e->storage = h->size->storage;
    e->scale = h->xScale;
    e->oversampled = h->mode.renderMode == kHintOversampled;
    e->xFactor = h->mode.xFactor > 0 ? h->mode.xFactor : 1;
    e->yFactor = h->mode.yFactor > 0 ? h->mode.yFactor : 1;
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

// The control value program runs once per size and mode (per variant); the
// outcome is cached, a failure included, so a failed size is never mistaken
// for a good one.
void prepareSize(TrueTypeHinter* h, int32_t ppem16) {
    SizeState* size = h->size;
    uint32_t upem = FontFile::unitsPerEm(h->font) ? FontFile::unitsPerEm(h->font) : 1000;
    h->xScale = h->yScale = mulDivWide(ppem16, 64, int32_t(upem));
    h->ppem = (ppem16 + 0x8000) >> 16;
    if (size->ppem16 == ppem16 && size->renderMode == h->mode.renderMode && (size->valid || size->failed)) return;
    size->ppem16 = ppem16;
    size->renderMode = h->mode.renderMode;
    size->valid = false;
    size->failed = false;
    for (int32_t i = 0; i < h->cvtCount; i++) size->cvt[i] = fixedMul(h->cvtUnscaled[i], h->xScale);
    std::memset(size->storage, 0, sizeof(int32_t) * h->maxp[7]);
    resetTwilight(h);
    if (h->fontProgramFailed) {
        size->failed = true;
        return;
    }
    int32_t err = 0;
    Exec e;
    initExec(&e, h, &err);
    e.gs = defaultGraphicsState();
    e.zones[1] = e.zones[0];  // no glyph: both zones are the twilight zone
    e.zones[1].points = 0;
    if (h->prep.length) e.run(2, 0, h->prep.length);
    if (err) {
        size->failed = true;
        h->failureCode = err;
        return;
    }
    // Every glyph starts from the twilight zone the program left.
    GrowableArray::resize(&size->twilight, h->twilight.count);
    if (size->twilight.data) std::memcpy(size->twilight.data, h->twilight.data, h->twilight.count);
    // The program's graphics state is every glyph's default, except the
    // per-run values; with instruct control bit 1 its changes are not kept.
    GraphicsState d = (e.gs.instructControl & 2) ? defaultGraphicsState() : e.gs;
    d.instructControl = e.gs.instructControl;
    d.rp0 = d.rp1 = d.rp2 = 0;
    d.gep0 = d.gep1 = d.gep2 = 1;
    d.loop = 1;
    d.projection = d.freedom = d.dual = {0x4000, 0};
    size->defaults = d;
    size->valid = true;
}

// Scales an element's points to 26.6 (a composite's are already), puts
// phantom point 1 on a whole pixel and rounds the advance (whole pixels, or
// 1/factor pixel on an oversampled axis), runs its program, and hands back
// the hinted points with the unhinted x positions beside them.
bool hintElement(void* state, int32_t* err, GlyphPoints* element, bool composite) {
    auto* h = static_cast<TrueTypeHinter*>(state);
    int32_t n = int32_t(element->x.count);
    int32_t slots = n + kPhantomPoints;
    // Per point: current x, y; original x, y; unscaled x, y (int32 each),
    // then touch and on-curve bytes.
    GrowableArray::resize(&h->glyph, uint64_t(slots) * 26);
    GrowableArray::resize(&element->unhintedX, uint64_t(n));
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
    int32_t top = h->font->ascender, bottom = h->font->descender;
    for (int32_t i = 0; i < n; i++) {
        ux[i] = xs[i];
        uy[i] = ys[i];
        on[i] = flags[i];
    }
    int32_t pp1 = composite ? fixedMulSymmetric(element->originX, h->xScale) : element->originX;
    int32_t pp2 = composite ? fixedMulSymmetric(element->advanceEndX, h->xScale) : element->advanceEndX;
    ux[n] = pp1;
    ux[n + 1] = pp2;
    uy[n + 2] = composite ? fixedMulSymmetric(top, h->yScale) : top;
    uy[n + 3] = composite ? fixedMulSymmetric(bottom, h->yScale) : bottom;
    int32_t scaleX = composite ? 0x10000 : h->xScale, scaleY = composite ? 0x10000 : h->yScale;
    for (int32_t i = 0; i < n + 4; i++) {
        ox[i] = fixedMulSymmetric(ux[i], scaleX);
        oy[i] = fixedMulSymmetric(uy[i], scaleY);
    }
    // The whole glyph moves so that its origin sits on a pixel; the advance
    // end and the bottom follow at their rounded distances.
    int32_t shift = ((ox[n] + 32) & -64) - ox[n];
    for (int32_t i = 0; i < n + 2; i++) ox[i] += shift;
    ox[n + 1] = ox[n] + roundHintedAdvance(ox[n + 1] - ox[n], h->mode.xFactor);
    oy[n + 2] = (oy[n + 2] + 32) & -64;
    oy[n + 3] = oy[n + 2] - roundHintedAdvance(oy[n + 2] - oy[n + 3], h->mode.yFactor);
    std::memcpy(cx, ox, sizeof(int32_t) * size_t(n + 4));
    std::memcpy(cy, oy, sizeof(int32_t) * size_t(n + 4));
    std::memcpy(element->unhintedX.items<int32_t>(), ox, sizeof(int32_t) * size_t(n));
    int32_t instructionCount = int32_t(element->instructions.count);
    bool ok = true;
    SizeState* size = h->size;
    if (instructionCount > 0) h->outcome.hadInstructions = true;
    if (instructionCount > 0 && size->valid && !(size->defaults.instructControl & 1)) {
        Exec e;
        initExec(&e, h, err);
        e.gs = size->defaults;
        e.glyphProgram = true;
        e.composite = composite;
        e.scale = scaleX;
        e.programs[0] = {element->instructions.items<uint8_t>(), instructionCount};
        e.zones[1] = {cx, cy, ox, oy, ux, uy, touch, on, element->contourEnds.items<int32_t>(), n + kPhantomPoints,
                      int32_t(element->contourEnds.count)};
        if (size->twilight.count == h->twilight.count && h->twilight.data)
            std::memcpy(h->twilight.data, size->twilight.data, h->twilight.count);
        // Fonts keep a "whole-pixel rasterizer" note in storage entry 8.
        if (e.oversampled && h->maxp[7] > 8) size->storage[8] = 0;
        int32_t own = 0;
        e.err = &own;
        e.run(0, 0, instructionCount);
        if (e.flags & kHintFlagWholePixel) h->outcome.snappedWholePixels = true;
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
    h->mode = {kHintWholePixels, 1, 1, 0};
    h->size = &h->sizes[0];
    std::memcpy(h->maxp, maxp, sizeof(h->maxp));
    GrowableArray::init(&h->glyph, allocator, err, 1);
    GrowableArray::init(&h->twilight, allocator, err, 1);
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
    for (SizeState& size : h->sizes) {
        size.cvt = static_cast<int32_t*>(engineAllocateZeroed(allocator, sizeof(int32_t) * size_t(h->cvtCount + 1)));
        size.storage = static_cast<int32_t*>(engineAllocateZeroed(allocator, sizeof(int32_t) * (maxp[7] + 1u)));
        GrowableArray::init(&size.twilight, allocator, err, 1);
        if (!size.cvt || !size.storage) ok = false;
    }
    GrowableArray::resize(&h->twilight, uint64_t(h->twilightPoints + 1) * 17);
    if (!ok || !h->functions || !h->instructions || !h->stack || !h->cvtUnscaled || *err) {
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
    for (SizeState& size : h->sizes) {
        engineFree(a, size.cvt);
        engineFree(a, size.storage);
        GrowableArray::reset(&size.twilight);
    }
    GrowableArray::reset(&h->glyph);
    GrowableArray::reset(&h->twilight);
    engineFree(a, h);
}

void prepareTrueTypeHinting(TrueTypeHinter* h, int32_t* err, TrueTypeScaling* scaling, int32_t ppem16,
                            const TrueTypeHintMode& mode) {
    (void)err;
    h->mode = mode;
    if (h->mode.xFactor < 1) h->mode.xFactor = 1;
    if (h->mode.yFactor < 1) h->mode.yFactor = 1;
    h->size = &h->sizes[mode.variant == 1 ? 1 : 0];
    h->outcome = {};
    prepareSize(h, ppem16);
    if (h->size->failed) return;
    scaling->hint = hintElement;
    scaling->hintState = h;
    scaling->roundOffsets = true;
}

TrueTypeHintOutcome trueTypeHintOutcome(const TrueTypeHinter* h) { return h->outcome; }

int trueTypeHinterStatus(const TrueTypeHinter* h, int32_t* code) {
    *code = h->failureCode;
    if (h->fontProgramFailed) return 1;
    return h->size->failed ? 2 : 0;
}

}  // namespace tuvo
