#include "player/fontengine/layout/LayoutUnicode.h"

namespace tuvo {

extern const char kLayoutUnicodeVersion[];
extern const uint32_t kLayoutBidiClassTable[];
extern const uint32_t kLayoutBidiClassTableCount;
extern const uint32_t kLayoutBracketTable[];
extern const uint32_t kLayoutBracketTableCount;
extern const uint32_t kLayoutLineBreakTable[];
extern const uint32_t kLayoutLineBreakTableCount;
extern const uint32_t kLayoutWhiteSpaceTable[];
extern const uint32_t kLayoutWhiteSpaceTableCount;

namespace {

constexpr uint32_t kCodeMask = 0x1FFFFF;

// The value of the range holding the code point: the last word whose first
// code point is at or below it. Tables start at U+0000 and end with the
// U+110000 sentinel, so every valid code point has a range.
uint32_t rangeValue(const uint32_t* table, uint32_t count, int32_t codePoint) {
    if (codePoint < 0 || codePoint >= 0x110000) return 0;
    uint32_t lo = 0, hi = count;  // invariant: table[lo] <= cp < table[hi]
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if ((table[mid] & kCodeMask) <= static_cast<uint32_t>(codePoint))
            lo = mid;
        else
            hi = mid;
    }
    return table[lo] >> 21;
}

}  // namespace

int32_t layoutBidiClass(int32_t codePoint) {
    return static_cast<int32_t>(rangeValue(kLayoutBidiClassTable, kLayoutBidiClassTableCount, codePoint));
}

int32_t layoutBracketPair(int32_t codePoint) {
    if (codePoint < 0 || codePoint >= 0x110000) return 0;
    uint32_t lo = 0, hi = kLayoutBracketTableCount;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t cp = kLayoutBracketTable[mid] & kCodeMask;
        if (cp == static_cast<uint32_t>(codePoint)) return static_cast<int32_t>(kLayoutBracketTable[mid] >> 21);
        if (cp < static_cast<uint32_t>(codePoint))
            lo = mid + 1;
        else
            hi = mid;
    }
    return 0;
}

int32_t layoutLineBreak(int32_t codePoint) {
    int32_t value = static_cast<int32_t>(rangeValue(kLayoutLineBreakTable, kLayoutLineBreakTableCount, codePoint));
    // The data marks every precomposed syllable H2 or H3 by its own entry;
    // the block's arithmetic gives the same answer for the whole block.
    if (codePoint >= 0xAC00 && codePoint <= 0xD7A3) return (codePoint - 0xAC00) % 28 == 0 ? kBreakH2 : kBreakH3;
    return value;
}

bool layoutIsWhiteSpace(int32_t codePoint) {
    return rangeValue(kLayoutWhiteSpaceTable, kLayoutWhiteSpaceTableCount, codePoint) != 0;
}

const char* layoutUnicodeVersion() { return kLayoutUnicodeVersion; }

}  // namespace tuvo
