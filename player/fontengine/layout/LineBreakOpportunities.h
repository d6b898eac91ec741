#pragma once
// Line-break opportunities by the pair rules of the Unicode line breaking
// algorithm (LB2-LB31, with the number tailoring that keeps "$(12.5)%" and
// "12,5 %" whole), over units that already carry a line-break class
// (LayoutUnicode.h). The version of the rules is the one with the CP, HL and
// RI classes: a Hebrew letter before a hyphen or break-after character
// keeps them together, regional indicators never break between each other,
// and a symbol before a Hebrew letter or an exclamation before an
// inseparable may break.

#include <cstdint>

namespace tuvo {

// The value of a junction (the place after a unit).
enum BreakValue : uint8_t {
    kBreakUndecided = 0,
    kBreakProhibited = 1,
    kBreakAllowed = 2,
    kBreakMandatory = 3,
};

// The class the breaker gives a character: the soft hyphen is a combining
// mark (its breaks come from the hyphenation pass), everything else takes
// its character class.
int32_t lineBreakClassOf(int32_t codePoint);

// breaks[i] is the junction after unit i. Junctions that hold a value other
// than 0 on entry are kept (a caller's decision is never overwritten); every
// other junction gets 1, 2 or 3, and the last one (the end of the text) 3.
void assignLineBreaks(const uint8_t* classes, int32_t count, uint8_t* breaks);

}  // namespace tuvo
