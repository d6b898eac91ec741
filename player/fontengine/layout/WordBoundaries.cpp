/*
 * Decides for each gap between two units whether a word boundary lies there, from the class bytes
 * alone. findWordBoundaries marks both ends of the text, then runs each inner gap through tests in
 * order of priority: hard breaks, then ignored units, then the rules that join. The joining rules
 * see up to two effective units back and one ahead and never read earlier results, so gaps are
 * independent. A gap that nothing joins becomes a boundary.
 */
#include "player/fontengine/layout/WordBoundaries.h"

namespace tuvo {
namespace {

bool isAHLetter(int32_t c) { return c == kWordALetter || c == kWordHebrewLetter; }
bool isMidLetterQ(int32_t c) { return c == kWordMidLetter || c == kWordMidNumLet || c == kWordSingleQuote; }
bool isMidNumQ(int32_t c) { return c == kWordMidNum || c == kWordMidNumLet || c == kWordSingleQuote; }
bool isIgnored(int32_t c) { return c == kWordExtend || c == kWordFormat; }
bool isHard(int32_t c) { return c == kWordCR || c == kWordLF || c == kWordNewline; }

}  // namespace

void findWordBoundaries(const uint8_t* classes, int32_t count, uint8_t* boundary) {
    if (count <= 0) {
        // The output needs count + 1 slots, so even empty text writes one: its start and end share
        // index 0.
        boundary[0] = 1;
        return;
    }
    // Units that count for the rules: Extend and Format attach to what
    // precedes them (WB4) unless that is a hard break.
    auto next = [&](int32_t i) {
        // Can return count when only ignored units follow; the caller must test for that before
        // indexing.
        ++i;
        while (i < count && isIgnored(classes[i])) ++i;
        return i;
    };
    // Stops on an ignored unit that opens the text or follows a hard break, since it has nothing
    // to attach to; it then counts with its own class.
    auto previous = [&](int32_t i) {
        --i;
        while (i > 0 && isIgnored(classes[i]) && !isHard(classes[i - 1])) --i;
        return i;
    };
    boundary[0] = 1;
    boundary[count] = 1;
    for (int32_t i = 1; i < count; ++i) {
        int32_t b = classes[i], a = classes[i - 1];
        if (a == kWordCR && b == kWordLF) { boundary[i] = 0; continue; }         // WB3
        if (isHard(a) || isHard(b)) { boundary[i] = 1; continue; }               // WB3a, WB3b
        if (isIgnored(b)) { boundary[i] = 0; continue; }                          // WB4
        int32_t ai = previous(i);
        a = classes[ai];
        // -1 equals no class, so rules needing a missing neighbour fail. In "can't" the gap before
        // the quote joins through c = t (WB6), the one after it through aa = n (WB7).
        int32_t aa = ai > 0 ? classes[previous(ai)] : -1;
        int32_t ni = next(i);
        int32_t c = ni < count ? classes[ni] : -1;
        bool keep = false;
        if (isAHLetter(a) && isAHLetter(b)) keep = true;                              // WB5
        else if (isAHLetter(a) && isMidLetterQ(b) && isAHLetter(c)) keep = true;      // WB6
        else if (isAHLetter(aa) && isMidLetterQ(a) && isAHLetter(b)) keep = true;     // WB7
        else if (a == kWordHebrewLetter && b == kWordSingleQuote) keep = true;        // WB7a
        else if (a == kWordHebrewLetter && b == kWordDoubleQuote && c == kWordHebrewLetter) keep = true;  // WB7b
        else if (aa == kWordHebrewLetter && a == kWordDoubleQuote && b == kWordHebrewLetter) keep = true; // WB7c
        else if (a == kWordNumeric && b == kWordNumeric) keep = true;                 // WB8
        else if (isAHLetter(a) && b == kWordNumeric) keep = true;                     // WB9
        else if (a == kWordNumeric && isAHLetter(b)) keep = true;                     // WB10
        else if (aa == kWordNumeric && isMidNumQ(a) && b == kWordNumeric) keep = true;  // WB11
        else if (a == kWordNumeric && isMidNumQ(b) && c == kWordNumeric) keep = true;   // WB12
        else if (a == kWordKatakana && b == kWordKatakana) keep = true;               // WB13
        else if ((isAHLetter(a) || a == kWordNumeric || a == kWordKatakana || a == kWordExtendNumLet) &&
                 b == kWordExtendNumLet)
            keep = true;  // WB13a
        else if (a == kWordExtendNumLet && (isAHLetter(b) || b == kWordNumeric || b == kWordKatakana))
            keep = true;  // WB13b
        else if (a == kWordRegionalIndicator && b == kWordRegionalIndicator) keep = true;  // WB13c
        boundary[i] = keep ? 0 : 1;
    }
}

}  // namespace tuvo
