#pragma once
// From analysed characters to positioned glyphs. analyzeText gives every
// record its bidi level, grapheme clusters, script and resolved kerning;
// shapeRun cuts the run into items (one script, one level), runs the
// script's preparation, maps clusters to glyphs through the record's font,
// applies the substitution and positioning features (the fixed standard
// lists, each feature only on spans whose records ask for it), computes
// advances and scales everything from font units to layout units
// (value x font size / units per em; a record with font size = units per em
// keeps font units).

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/GlyphRun.h"

namespace tuvo {

struct FontCache;

// Script codes the shapers tell apart.
enum ShaperScript : uint32_t {
    kScriptArabic = 1,
    kScriptHebrew = 26,
    kScriptLao = 34,
    kScriptLatin = 35,
    kScriptThai = 60,
    kScriptTibetan = 61,
    kScriptCommon = 254,
    kScriptUnknown = 255,
};

uint32_t openTypeScriptTag(uint32_t scriptCode);

void analyzeText(GlyphRun* run, uint32_t first, uint32_t end);
// Returns the new end index.
uint32_t shapeRun(GlyphRun* run, uint32_t first, uint32_t end, FontCache* cache, int32_t deviceMetrics);

}  // namespace tuvo
