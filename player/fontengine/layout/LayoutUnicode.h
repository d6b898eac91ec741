#pragma once
// The character properties the layout code reads: bidirectional class,
// paired-bracket number, line-break class and white space, and the others
// the shaper asks of every character. Values use the
// engine's own numbering, which other layout modules store and compare; the
// answers come from the font engine's character tables (UnicodeProperties.h).
// Code points outside 0..0x10FFFF give 0.

#include <cstdint>

namespace tuvo {

enum BidiClass : uint8_t {
    kBidiAL = 0, kBidiAN = 1, kBidiB = 2, kBidiBN = 3, kBidiCS = 4, kBidiEN = 5, kBidiES = 6, kBidiET = 7,
    kBidiL = 8, kBidiLRE = 9, kBidiLRO = 10, kBidiNSM = 11, kBidiON = 12, kBidiPDF = 13, kBidiR = 14,
    kBidiRLE = 15, kBidiRLO = 16, kBidiS = 17, kBidiWS = 18, kBidiFSI = 19, kBidiLRI = 20, kBidiPDI = 21,
    kBidiRLI = 22,
};

enum LineBreakClass : uint8_t {
    kBreakOP = 0, kBreakCL = 1, kBreakQU = 2, kBreakGL = 3, kBreakNS = 4, kBreakEX = 5, kBreakSY = 6,
    kBreakIS = 7, kBreakPR = 8, kBreakPO = 9, kBreakNU = 10, kBreakAL = 11, kBreakID = 12, kBreakIN = 13,
    kBreakHY = 14, kBreakBA = 15, kBreakBB = 16, kBreakB2 = 17, kBreakZW = 18, kBreakCM = 19, kBreakWJ = 20,
    kBreakH2 = 21, kBreakH3 = 22, kBreakJL = 23, kBreakJV = 24, kBreakJT = 25, kBreakCB = 26, kBreakBK = 27,
    kBreakCR = 28, kBreakLF = 29, kBreakNL = 30, kBreakSP = 31, kBreakCP = 32, kBreakHL = 33, kBreakRI = 34,
    kBreakAI = 35, kBreakSA = 36, kBreakSG = 37, kBreakXX = 38, kBreakCJ = 39,
};

int32_t layoutBidiClass(int32_t codePoint);
// 0 for characters that are no paired bracket; otherwise the pair's number,
// even for the opening and odd for the closing bracket (they differ only in
// bit 0). Canonically equivalent brackets share their pair's number.
int32_t layoutBracketPair(int32_t codePoint);
// Hangul syllables split into H2 (LV) and H3 (LVT).
int32_t layoutLineBreak(int32_t codePoint);
bool layoutIsWhiteSpace(int32_t codePoint);
// The font engine's grapheme-break, word-break and script values and its
// default-ignorable and nonspacing-mark sets (UnicodeProperties.h).
int32_t layoutGraphemeBreak(int32_t codePoint);
int32_t layoutWordBreak(int32_t codePoint);
int32_t layoutScript(int32_t codePoint);
bool layoutIsDefaultIgnorable(int32_t codePoint);
bool layoutIsNonspacingMark(int32_t codePoint);

// The version of the character database the tables come from.
const char* layoutUnicodeVersion();

}  // namespace tuvo
