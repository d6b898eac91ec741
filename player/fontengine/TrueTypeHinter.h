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

// Sets the loader's hook so that every element is hinted for the size
// (ppem16: pixels per em, 16.16); runs the size's control value program
// when the size changed. Leaves the hook unset when hinting is off for the
// size (a failed font or control value program).
void prepareTrueTypeHinting(TrueTypeHinter* hinter, int32_t* err, TrueTypeScaling* scaling, int32_t ppem16);

}  // namespace tuvo

namespace tuvo {

// Why glyphs of the current size are not hinted: 0 they are, 1 the font
// program failed, 2 the size's control value program failed; the error code
// of the failed run comes back in code.
int trueTypeHinterStatus(const TrueTypeHinter* hinter, int32_t* code);

}  // namespace tuvo
