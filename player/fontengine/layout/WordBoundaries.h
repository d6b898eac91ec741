#pragma once
// Word boundaries by the rules of the Unicode text segmentation annex
// (UAX #29, WB1-WB14 of the version with Hebrew letters and regional
// indicators, in which any number of regional indicators stay together),
// over units that carry a word-break class (unicodeWordBreak numbering).

#include <cstdint>

namespace tuvo {

enum WordBreakClass : uint8_t {
    kWordExtendNumLet = 0, kWordFormat, kWordKatakana, kWordALetter, kWordMidLetter, kWordMidNum, kWordNumeric,
    kWordOther, kWordCR, kWordLF, kWordExtend, kWordMidNumLet, kWordNewline, kWordSingleQuote, kWordDoubleQuote,
    kWordHebrewLetter, kWordRegionalIndicator,
};

// boundary[i] (i = 0..count) is 1 when a word boundary lies before unit i
// (boundary[count] is the end of the text).
void findWordBoundaries(const uint8_t* classes, int32_t count, uint8_t* boundary);

}  // namespace tuvo
