#pragma once
// The shaper of Devanagari, Bengali, Gujarati, Gurmukhi, Kannada,
// Malayalam, Oriya, Sinhala, Tamil, Telugu and Khmer. Each grapheme
// cluster is a syllable: preparation splits two-part vowels (and gives
// Khmer its inserted vowel parts), folds joiners into the junctions and
// marks every record with the role it plays (reph, pre-, below- and
// post-base consonant forms, matras by position); shaping applies the basic
// substitution features one at a time, reorders each syllable into display
// order, applies the presentation features and ends with the standard
// driver.

#include <cstdint>

#include "player/fontengine/FontFile.h"
#include "player/fontengine/layout/GlyphRun.h"

namespace tuvo {

// The complex-script category of a character (IndicCategories.cpp): type
// in bits 0-2 (1 consonant, 2 virama, 3 independent vowel, 4 matra, 5
// nukta or register shifter, 6 vowel modifier), bit 3 two-part vowel, bits
// 4-5 position of matras and marks (0 pre, 1 post, 2 above, 3 below),
// consonant forms in bits 4-7 (0x10 reph, 0x40 below, 0x80 post, 0xC0 pre).
uint32_t indicCategory(uint32_t codePoint);

bool isIndicScript(uint32_t script);
// Before mapping (records hold code points); returns the new end.
uint32_t prepareIndic(GlyphRun* run, uint32_t first, uint32_t end, uint32_t script);
// After mapping; returns the new end.
uint32_t shapeIndic(GlyphRun* run, uint32_t first, uint32_t end, FontFile* font, uint32_t script);

}  // namespace tuvo
