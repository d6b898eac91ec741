#pragma once
// Unicode character properties for the layout code: general category,
// grapheme, word and line break classes, script, bidirectional class,
// mirroring and bracket pairs, East Asian width, joining type, white space
// and default-ignorable code points, canonical composition and case
// mapping. The numbering of every property is the engine's own (other
// modules store and compare these numbers); the tables are generated from
// the Unicode Character Database. Code points outside 0..0x10FFFF give 0.

#include <cstdint>

namespace tuvo {

// General category: major * 8 + minor (C 1, L 2, M 3, N 4, P 5, S 6, Z 7).
enum UnicodeCategory : int32_t {
    kCategoryCc = 9, kCategoryCf = 10, kCategoryCn = 11, kCategoryCo = 12, kCategoryCs = 13,
    kCategoryLl = 17, kCategoryLm = 18, kCategoryLo = 19, kCategoryLt = 20, kCategoryLu = 21,
    kCategoryMc = 25, kCategoryMe = 26, kCategoryMn = 27,
    kCategoryNd = 33, kCategoryNl = 34, kCategoryNo = 35,
    kCategoryPc = 41, kCategoryPd = 42, kCategoryPe = 43, kCategoryPf = 44, kCategoryPi = 45, kCategoryPo = 46,
    kCategoryPs = 47,
    kCategorySc = 49, kCategorySk = 50, kCategorySm = 51, kCategorySo = 52,
    kCategoryZl = 57, kCategoryZp = 58, kCategoryZs = 59,
};

int32_t unicodeGeneralCategory(int32_t codePoint);
bool isNonspacingMark(int32_t codePoint);
int32_t unicodeGraphemeBreak(int32_t codePoint);
int32_t unicodeScript(int32_t codePoint);
int32_t unicodeLineBreak(int32_t codePoint);
int32_t unicodeWordBreak(int32_t codePoint);
int32_t unicodeBidiClass(int32_t codePoint);
int32_t unicodeMirror(int32_t codePoint);
int32_t unicodeBracketPair(int32_t codePoint);
int32_t unicodeEastAsianWidth(int32_t codePoint);
int32_t unicodeJoiningType(int32_t codePoint);
bool isUnicodeWhiteSpace(int32_t codePoint);
bool isDefaultIgnorable(int32_t codePoint);
bool isVariationSelector(int32_t codePoint);

// The composed character of a canonical decomposition (Hangul included),
// or -1.
int32_t composeSequence(const int32_t* codePoints, int32_t count);

// Case mapping flags.
enum CaseFlags : int32_t { kCaseTurkic = 1, kCaseGermanCapitalSharpS = 2, kCaseKeepIotaSubscript = 4 };
// Write the mapping (1 to 3 code points) to out and return the count; 0 for
// code points without a mapping (surrogates).
int32_t toUpperCase(int32_t codePoint, int32_t flags, int32_t* out);
int32_t toLowerCase(int32_t codePoint, int32_t flags, int32_t* out);

// UTF-16: the next code point, -1 at the end, -2 for a malformed surrogate
// (the index then moves past it and any low surrogates after it).
int32_t nextCodePointUtf16(const uint16_t* units, int32_t* index, int32_t count);

// The word of a packed range table for the code point, searched in the
// window of the table that can hold it; 0 outside the tables.
uint32_t findPackedRange(const uint32_t* table, uint32_t end1, uint32_t end2, uint32_t end3, int32_t codePoint);
// Binary search for a word whose masked bits equal the key.
uint32_t findMaskedKey(const uint32_t* words, uint32_t count, uint32_t mask, uint32_t key, uint32_t fallback);

// The version of the character database the tables come from.
const char* unicodeDataVersion();

}  // namespace tuvo
