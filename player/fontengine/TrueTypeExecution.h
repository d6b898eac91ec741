#pragma once
// The inside of the TrueType hinter, shared by its files only: the hinter's
// per-font and per-size state, and one run of a hinting program over the
// zones of a glyph (TrueTypeExecution). The interpreter loop and the control
// flow instructions are in TrueTypeExecution.cpp; each other family of
// instructions (TrueTypeInstructions.h) has a file of its own.
//
// In the whole-pixel mode every axis is fitted to whole pixels. In the
// oversampled mode a glyph program rounds along an oversampled axis (x for
// gray and LCD output) to 1/16 pixel, so stems keep nearly their designed
// widths there while the other axis snaps to whole pixels; a few routines
// that fonts use to detect old rasterizers are answered the way those fonts
// expect in that mode (TrueTypeLegacyRoutines.h).
//
// Every program run has budgets: taken jumps, nested calls, and work. Work
// counts every dispatched instruction plus every point a looping or
// interpolating instruction touches, so a hostile program that loops over
// many points runs out of budget as fast as one that loops over code.

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "player/fontengine/FixedPoint.h"
#include "player/fontengine/GrowableArray.h"
#include "player/fontengine/TrueTypeHinter.h"

namespace tuvo {

constexpr int32_t kHintJumpBudget = 10000;
constexpr int32_t kHintCallBudget = 100;
constexpr int64_t kHintWorkBudget = 1000000;  // instructions plus points touched, per program run
constexpr int kHintPhantomPoints = 8;         // slots after the glyph's points (4 in use)

// Bits a run adds to the request's flags.
constexpr int32_t kHintFlagGridFittingOff = 0x400;
constexpr int32_t kHintFlagWholePixel = 0x800;

// The programs a run can execute, by their index in TrueTypeExecution::programs.
enum HintProgramKind : int32_t { kGlyphProgram = 0, kFontProgram = 1, kControlValueProgram = 2 };

// Round states (the rounding mode of the graphics state).
enum HintRoundState : int32_t {
    kRoundToHalfGrid = 0,
    kRoundToGrid = 1,
    kRoundToDoubleGrid = 2,
    kRoundDownToGrid = 3,
    kRoundUpToGrid = 4,
    kRoundOff = 5,
    kRoundSuper = 6,
    kRoundSuper45 = 7,
};

struct HintVector {
    int32_t x, y;  // 2.14
};

struct HintGraphicsState {
    HintVector projection, freedom, dual;
    int32_t rp0, rp1, rp2;
    int32_t gep0, gep1, gep2;
    int32_t loop;
    int32_t minimumDistance;
    int32_t roundState;  // HintRoundState
    int32_t period, phase, threshold;  // super round, 26.6
    int32_t superFactor;  // 45-degree super round: the period's 2.14 factor
    int32_t controlValueCutIn;
    int32_t singleWidthCutIn, singleWidthValue;
    int32_t deltaBase, deltaShift;
    bool autoFlip;
    int32_t instructControl;
    int32_t scanControl, scanType;

    static HintGraphicsState defaults();
};

struct HintZone {
    int32_t *cx, *cy;  // current
    int32_t *ox, *oy;  // original, scaled
    int32_t *ux, *uy;  // unscaled (font units; 26.6 for composites, with scale 1)
    uint8_t* touch;
    uint8_t* on;
    int32_t* ends;
    int32_t points;  // addressable points
    int32_t contours;
};

struct HintFunction {
    int32_t program;  // 0 none, else the HintProgramKind that defined it
    int32_t start, end;
    int32_t opcode;  // instruction definitions only
};

struct HintProgram {
    const uint8_t* code;
    int32_t length;
};

struct HintSizeState {
    int32_t ppem16;      // the size the state is for (16.16 pixels per em; y)
    int32_t ppemX16;     // and its x size (a stretched size differs)
    int32_t renderMode;  // and the mode its control value program ran in
    bool skewed;         // and whether that program was told of a skew
    bool valid;
    bool failed;  // the control value program failed: the size stays unhinted
    int32_t* cvt;
    int32_t* storage;
    HintGraphicsState defaults;
    GrowableArray twilight;  // the twilight zone as the control value program left it
};

struct TrueTypeHinter {
    const EngineAllocator* allocator;
    FontFile* font;
    uint16_t maxp[14];
    HintProgram fpgm, prep;
    uint8_t* fpgmCopy;
    uint8_t* prepCopy;
    HintFunction* functions;
    int32_t functionCount;
    HintFunction* instructions;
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
    HintSizeState sizes[2];
    HintSizeState* size;
    TrueTypeHintMode mode;
    TrueTypeHintOutcome outcome;
    // twilight zone
    GrowableArray twilight;  // per point: 4 int32 and a touch byte
    int32_t twilightPoints;
    int32_t *tx, *ty, *tox, *toy;
    uint8_t* ttouch;
    // glyph zone storage, grown per glyph
    GrowableArray glyph;
    // the current size's scales (16.16, font units to 26.6) and ppem (of
    // the larger axis); a stretched size's axis ratios (16.16, the larger
    // axis 1.0), by which control values and ppem follow the projection
    int32_t xScale, yScale, ppem;
    int32_t xRatio, yRatio;
    bool stretched;
    // The glyph scaler skews the hinted points (GETINFO reports it as a
    // rotation).
    bool skewed;
};

// One run of a program (and the functions it calls) over the twilight zone
// (zones[0]) and the glyph zone (zones[1]).
struct TrueTypeExecution {
    TrueTypeHinter* h;
    int32_t* err;
    HintGraphicsState gs;
    HintZone zones[2];
    HintZone *zp0, *zp1, *zp2;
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
    HintProgram programs[3];  // by HintProgramKind
    int32_t* cvt;
    int32_t* storage;
    bool stop;

    // A run over the hinter's current size, with its budgets full.
    void init(TrueTypeHinter* hinter, int32_t* errorWord);
    void run(int32_t program, int32_t start, int32_t end);

    // Programs come from the font: their arithmetic wraps instead of
    // overflowing.
    static int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
    static int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
    // 16.16 quotients rounded half away from zero, as the interpolations of
    // hinting programs expect (products: fixedMulSymmetric).
    static int32_t roundedDiv(int32_t a, int32_t b) {
        if (b == 0) return a >= 0 ? INT32_MAX : INT32_MIN;
        int64_t n = std::llabs(int64_t(a) * 65536), d = std::llabs(b);
        int64_t q = (n + d / 2) / d;
        if (q > INT32_MAX) q = INT32_MAX;
        return ((a < 0) != (b < 0)) ? -int32_t(q) : int32_t(q);
    }

    void fail(TrueTypeHintFailure failure) {
        recordEngineError(err, trueTypeHintError(failure));
        stop = true;
    }
    bool spend(int64_t work) {
        workBudget -= work;
        if (workBudget <= 0) {
            fail(kHintWorkBudgetExhausted);
            return false;
        }
        return true;
    }
    int32_t pop() {
        if (sp <= 0) {
            fail(kHintStackUnderflow);
            return 0;
        }
        return h->stack[--sp];
    }
    void push(int32_t v) {
        if (sp >= h->stackSize) {
            fail(kHintStackOverflow);
            return;
        }
        h->stack[sp++] = v;
    }
    bool pointOk(const HintZone* z, int32_t p) {
        if (p < 0 || p >= z->points) {
            fail(kHintPointOutOfRange);
            return false;
        }
        return true;
    }
    HintZone* zoneOf(int32_t n) {
        if (n != 0 && n != 1) {
            fail(kHintBadZone);
            return &zones[1];
        }
        return &zones[n];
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
        int32_t firstPhantom = zones[1].points - kHintPhantomPoints;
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
    void move(HintZone* z, int32_t p, int32_t distance) {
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
    // Whether a move marks the point touched along the freedom vector.
    enum class PointTouch : uint8_t { Leave, Mark };
    void moveBy(HintZone* z, int32_t p, int32_t dx, int32_t dy, PointTouch mark) {
        const bool touch = mark == PointTouch::Mark;
        z->cx[p] = saturate32(int64_t(z->cx[p]) + dx);
        z->cy[p] = saturate32(int64_t(z->cy[p]) + dy);
        if (touch) {
            if (gs.freedom.x) z->touch[p] |= 1;
            if (gs.freedom.y) z->touch[p] |= 2;
        }
    }
    // The scale of a stretched size along the projection vector (1.0 for
    // a square size): control values are kept for the larger axis.
    int32_t currentRatio() const;
    // Control values as the projection sees them (scaled by its ratio),
    // and stored back (divided by it); cvtStore writes without the ratio.
    int32_t cvtRead(int32_t i) {
        if (i < 0 || i >= h->cvtCount) {
            // A font without a cvt table reads zeros.
            if (h->cvtCount == 0 && i >= 0 && i < 256) return 0;
            fail(kHintCvtIndexOutOfRange);
            return 0;
        }
        return h->stretched ? fixedMul(cvt[i], currentRatio()) : cvt[i];
    }
    void cvtWrite(int32_t i, int32_t v) { cvtStore(i, h->stretched ? fixedDiv(v, currentRatio()) : v); }
    void cvtStore(int32_t i, int32_t v) {
        if (i < 0 || i >= h->cvtCount) {
            fail(kHintCvtIndexOutOfRange);
            return;
        }
        cvt[i] = v;
    }
    // The ppem along the projection vector.
    int32_t currentPpem() const { return h->stretched ? fixedMul(h->ppem, currentRatio()) : h->ppem; }
    // A distance rounded by the current round state (on the fine grid where
    // grid() says so).
    int32_t round(int32_t distance) const;
    // Distance in the original outline between two points, as MDRP and IP
    // measure it: from unscaled coordinates where both are glyph points.
    int32_t originalDistance(HintZone* za, int32_t a, HintZone* zb, int32_t b) const;

    // One instruction: the family routines of TrueTypeInstructions.h. ip is
    // just past the opcode and the routines that read inline data or jump
    // move it.
    void execute(int32_t program, int32_t* ip, int32_t end, uint8_t op);
    void executeGraphicsState(uint8_t op);
    void executeStack(int32_t program, int32_t* ip, int32_t end, uint8_t op);
    void executeControlFlow(int32_t program, int32_t* ip, int32_t end, uint8_t op);
    void executeStorage(int32_t program, int32_t ip, int32_t end, uint8_t op);
    void executePointMove(int32_t ip, uint8_t op);
    void executePointShift(uint8_t op);
    void executeDefinedInstruction(uint8_t op);
    // Where a skip over a conditional's instructions stops.
    enum class SkipTo : uint8_t { EndIf, ElseOrEndIf };
    void skipConditional(int32_t program, int32_t* ip, int32_t end, SkipTo stop);
};

// The length of the instruction at ip, its inline data included.
int32_t trueTypeInstructionLength(const uint8_t* code, int32_t ip, int32_t end);

}  // namespace tuvo
