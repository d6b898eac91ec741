#pragma once
// Embedding levels by the Unicode Bidirectional Algorithm, the version with
// isolates and paired brackets: explicit levels up to depth 125, isolating
// run sequences, the weak rules W1-W7, bracket pairs N0, neutrals N1-N2,
// implicit levels I1-I2 and the separator and trailing-whitespace reset L1.
// Reordering for display (L2) is a separate step on a line's levels.
//
// Units are plain arrays of bidi classes (LayoutUnicode.h) with an optional
// bracket-pair number per unit, so the caller decides what a unit is (a
// character, a graphic standing in as white space, ...).

#include <cstdint>

#include "player/fontengine/EngineBase.h"

namespace tuvo {

constexpr int32_t kBidiMaxDepth = 125;
// Opening brackets waiting for their partner in one isolating run sequence;
// brackets beyond it stay unpaired.
constexpr int32_t kBidiBracketStackSize = 63;
// Error module of the bidirectional pass (kind 1: out of memory).
constexpr int32_t kBidiErrorModule = 29;

// The paragraph level for the units: P2 and P3 (the first strong class
// outside isolates, 0 when none).
int32_t bidiParagraphLevel(const uint8_t* classes, int32_t count);

// Resolves one paragraph. direction is 0 (left to right), 1 (right to left)
// or -1 (from the text). brackets may be null. levels receives one level per
// unit; units removed by the explicit rules (embedding controls, BN) get the
// level of the unit before them. Returns the paragraph level; on allocation
// failure records module 29, kind 1, leaves every level at 0 and returns 0.
int32_t resolveBidiParagraph(const EngineAllocator* allocator, int32_t* errorWord, const uint8_t* classes,
                             const int32_t* brackets, int32_t count, int32_t direction, uint8_t* levels);

// Whether text is split into paragraphs at its separators or resolved as one.
enum class BidiParagraphs : uint8_t { Split, Single };

// Resolves text of several paragraphs: a paragraph ends after each unit of
// class B unless BidiParagraphs::Single is given. paragraphLevels (may be null)
// receives each unit's paragraph level.
void resolveBidiText(const EngineAllocator* allocator, int32_t* errorWord, const uint8_t* classes,
                     const int32_t* brackets, int32_t count, int32_t direction, BidiParagraphs paragraphs,
                     uint8_t* levels, uint8_t* paragraphLevels);

// Character-level entry: classes and bracket numbers from the character
// data. Text with no right-to-left or explicit-direction character and a
// direction other than 1 is answered without allocating: every level 0.
// Paragraphs end after CR LF, CR, LF, U+001C, U+0085 and U+2029 unless
// BidiParagraphs::Single is given.
void resolveBidiCodePoints(const EngineAllocator* allocator, int32_t* errorWord, const int32_t* codePoints,
                           int32_t count, int32_t direction, BidiParagraphs paragraphs, uint8_t* levels,
                           uint8_t* paragraphLevels);

// True when a character can make a paragraph need the full algorithm.
bool bidiNeedsResolution(int32_t codePoint);

// Rule L2 on one line: visualOrder receives the logical indices in visual
// order (left to right), after reversing every run at or above each level
// from the highest down to the lowest odd one.
void bidiVisualOrder(const uint8_t* levels, int32_t count, int32_t* visualOrder);

}  // namespace tuvo
