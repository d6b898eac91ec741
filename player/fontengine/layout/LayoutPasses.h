#pragma once
// The passes the text engine runs over a block's glyph run besides
// analysis and shaping (TextShaper.h): break opportunities and
// justification classes, automatic rotation, symbol-font remapping, case
// transforms, and the baselines of a line. Each pass does nothing while the
// run's error word is set; the text engine checks the word after a group
// of passes.
//
// The order the text engine calls them in, per block: GlyphRun::create,
// GlyphRun::appendText per text element (graphics as kind-7 records, groups
// folded by GlyphRun::makeGroup), the element formats written into the
// records, remapSymbolFonts, analyzeText; before the first line
// assignBreakOpportunities, resolveRotation and shapeRun; per line the line
// breaker, computeBaselineTable and applyBaselines over the line's records,
// then encodeLineGlyphs (LineGlyphProgram.h).

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/GlyphRun.h"
#include "player/fontengine/layout/JustifierEngine.h"

namespace tuvo {

constexpr int32_t kLayoutPassErrorModule = 35;
constexpr int32_t kLayoutPassMemory = engineErrorCode(1, kLayoutPassErrorModule, kEngineOutOfMemory);

enum CaseTransform : int32_t { kCaseUpper = 1, kCaseLower = 2, kCaseSmallCapitals = 3 };

// Justification classes (from the engine's classifier) and the break value
// of every junction of [first, end]; junctions already decided are kept.
void assignBreakOpportunities(GlyphRun* run, uint32_t first, uint32_t end, const JustifierEngine* engine);
// Records with rotation 4 take the wide value for East Asian wide and full
// width characters, the other value for the rest.
void resolveRotation(GlyphRun* run, uint32_t first, uint32_t end, uint32_t wide, uint32_t other);
// Characters below 256 that a symbol font lacks move to its symbol area.
void remapSymbolFonts(GlyphRun* run, uint32_t first, uint32_t end);
// Returns the new end.
uint32_t applyCaseTransform(GlyphRun* run, uint32_t first, uint32_t end, int32_t mode);
// The six baselines of the font at the size, each relative to the
// dominant one.
void computeBaselineTable(int32_t* err, FontFile* font, int32_t size, int32_t dominant, LineAxis axis,
                          int32_t table[6]);
void applyBaselines(GlyphRun* run, uint32_t first, uint32_t end, const int32_t table[6]);

}  // namespace tuvo
