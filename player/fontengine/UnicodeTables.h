#pragma once
// The generated character property tables (UnicodeTables.cpp and
// UnicodeCaseTables.cpp, written by tools/make-unicode-tables.py). Range
// tables pack the first code point of each range in the low 21 bits and
// the value above it; each ends with a sentinel at U+110000.

#include <cstdint>

namespace tuvo::unicode_tables {

struct CaseMapping {
    uint32_t codePoint, upper, lower;
};

struct SpecialCase {
    uint32_t codePoint;
    uint32_t conditions;  // 1: only under Turkic rules
    uint32_t upperLength;
    uint32_t upper[3];
    uint32_t lowerLength;
    uint32_t lower[3];
};

extern const char kUnicodeDataVersion[];
extern const uint32_t kGeneralCategory[], kGeneralCategoryCount;
extern const uint32_t kGraphemeBreak[], kGraphemeBreakCount;
extern const uint32_t kLineWordBreak[], kLineWordBreakCount;
extern const uint32_t kScript[], kScriptCount;
extern const uint32_t kBidiClass[], kBidiClassCount;
extern const uint32_t kEastAsianWidth[], kEastAsianWidthCount;
extern const uint32_t kJoiningType[], kJoiningTypeCount;
extern const uint32_t kWhiteSpace[], kWhiteSpaceCount;
extern const uint32_t kIgnorables[], kIgnorablesCount;
extern const uint32_t kBracketPairs[], kBracketPairsCount;
extern const uint32_t kMirrorAdjacent[], kMirrorAdjacentCount;
extern const uint32_t kMirrorPairs[], kMirrorPairsCount;
extern const uint32_t kCompositionTrie[], kCompositionTrieCount;
extern const CaseMapping kCaseMappings[];
extern const uint32_t kCaseMappingCount;
extern const SpecialCase kSpecialCases[];
extern const uint32_t kSpecialCaseCount;

}  // namespace tuvo::unicode_tables
