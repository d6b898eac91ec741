#pragma once
// The TrueType hinting machine as the glyph scaler uses it: one hinter per
// font, with the font program run once, the control value program once per
// size (its outcome cached, a failure included), and the glyph programs run
// over scaled points with their four phantom points.

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/TrueTypeGlyph.h"

namespace tuvo {

struct TrueTypeHinter;

TrueTypeHinter* createTrueTypeHinter(const EngineAllocator* allocator, int32_t* err, FontFile* font,
                                     const uint16_t maxp[14]);
void destroyTrueTypeHinter(TrueTypeHinter* hinter);

// How glyphs are fitted. Mode 0 fits both axes to whole pixels. Mode 7
// (oversampled) fits an axis whose factor is not 1 to a grid of 1/16 pixel
// in glyph programs and rounds advances to 1/xFactor pixel; the outline is
// later drawn at that axis's oversampled resolution.
constexpr int32_t kHintWholePixels = 0;
constexpr int32_t kHintOversampled = 7;
struct TrueTypeHintMode {
    int32_t renderMode;        // kHintWholePixels or kHintOversampled
    int32_t xFactor, yFactor;  // oversampling of each axis; 1 = whole-pixel grid
    int32_t variant;           // 0 the requested size, 1 a retry at a larger scale (cached apart)
};

// Sets the loader's hook so that every element is hinted for the size
// (pixels per em along x and y, 16.16; a stretched size has two); runs the
// size's control value program when the size or mode changed. Leaves the
// hook unset when hinting is off for the size (a failed font or control
// value program). Also starts a new glyph's outcome (below).
void prepareTrueTypeHinting(TrueTypeHinter* hinter, int32_t* err, TrueTypeScaling* scaling, int32_t ppemX16,
                            int32_t ppem16, const TrueTypeHintMode& mode);

// What the glyph programs of the glyph loaded since the last prepare did:
// whether any element had instructions, and whether any of them positioned
// a point along a whole-pixel axis (an oversampled glyph whose programs
// never did is better drawn unhinted).
struct TrueTypeHintOutcome {
    bool hadInstructions;
    bool snappedWholePixels;
};
TrueTypeHintOutcome trueTypeHintOutcome(const TrueTypeHinter* hinter);
// Whether the points the hinter is about to fit are skewed afterwards (a
// null hinter is left alone).
void setTrueTypeHintSkewed(TrueTypeHinter* hinter, bool skewed);

// An advance (26.6) rounded for hinting: to whole pixels, or to 1/factor
// pixel for an oversampled axis.
inline int32_t roundHintedAdvance(int32_t advance26, int32_t factor) {
    if (factor <= 1) return (advance26 + 32) & -64;
    return int32_t(((int64_t(advance26) * factor + 32) & -64) / factor);
}

}  // namespace tuvo

namespace tuvo {

// Why a hinting program stopped: the serial of the error code it records
// (module kHinterModule, kind kEngineLimitExceeded; trueTypeHintError
// makes the code).
enum TrueTypeHintFailure : int32_t {
    kHintStackUnderflow = 0x1101,
    kHintStackOverflow = 0x1102,
    kHintNegativeLoopCount = 0x1103,          // SLOOP
    kHintStackIndexOutOfRange = 0x1104,       // CINDEX, MINDEX
    kHintUndefinedFunction = 0x1105,          // CALL, LOOPCALL, FDEF of a number outside the table
    kHintCallBudgetExhausted = 0x1106,        // calls nested too deep
    kHintJumpBudgetExhausted = 0x1107,        // too many jumps taken
    kHintPointOutOfRange = 0x1108,
    kHintCvtIndexOutOfRange = 0x1109,
    kHintBadZone = 0x110A,                    // a zone number other than 0 and 1
    kHintJumpBeforeStart = 0x110B,
    kHintNotAllowedInFontProgram = 0x110C,    // the font program only defines and pushes
    kHintNestedDefinition = 0x110D,
    kHintTooManyInstructionDefinitions = 0x110E,
    kHintContourOutOfRange = 0x110F,          // SHC
    kHintInlineDataPastEnd = 0x1110,          // a push whose data runs past the program
    kHintStorageIndexOutOfRange = 0x1111,
    kHintDivideByZero = 0x1112,
    kHintInvalidOpcode = 0x1113,              // no instruction and no font definition
    kHintControlProgramRefused = 0x111B,      // made for whole-pixel rasterizers only
    kHintWorkBudgetExhausted = 0x111D,        // instructions plus points touched
};

constexpr int kHinterModule = 53;
constexpr int32_t trueTypeHintError(TrueTypeHintFailure failure) {
    return engineErrorCode(failure, kHinterModule, kEngineLimitExceeded);
}

// Why glyphs of the current size are not hinted: 0 they are, 1 the font
// program failed, 2 the size's control value program failed; the error code
// of the failed run comes back in code.
int trueTypeHinterStatus(const TrueTypeHinter* hinter, int32_t* code);

}  // namespace tuvo
