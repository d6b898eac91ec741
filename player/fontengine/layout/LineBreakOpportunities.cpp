#include "player/fontengine/layout/LineBreakOpportunities.h"

#include <cstddef>
#include <vector>

#include "player/fontengine/layout/LayoutUnicode.h"

namespace tuvo {

namespace {

// LB1 in the absence of language data: ambiguous, complex-context,
// surrogate and unknown characters are alphabetic, conditional Japanese
// starters non-starters.
int32_t resolvedClass(int32_t c) {
    if (c >= kBreakAI && c <= kBreakXX) return kBreakAL;
    if (c == kBreakCJ) return kBreakNS;
    if (c > kBreakCJ) return kBreakAL;
    return c;
}

bool isHardBreakOrSpace(int32_t c) {
    return c == kBreakBK || c == kBreakCR || c == kBreakLF || c == kBreakNL || c == kBreakSP || c == kBreakZW;
}
bool isHangul(int32_t c) {
    return c == kBreakJL || c == kBreakJV || c == kBreakJT || c == kBreakH2 || c == kBreakH3;
}
bool isLetter(int32_t c) { return c == kBreakAL || c == kBreakHL; }
bool isNumericPart(int32_t c) { return c == kBreakNU || c == kBreakSY || c == kBreakIS; }

// Units grouped as LB9 sees them: a base with the combining marks attached
// to it acts as one unit of the base's class.
struct Units {
    std::vector<uint8_t> cls;    // class after LB1, LB9 and LB10
    std::vector<int32_t> base;   // the base a unit is attached to (itself for bases)
};

// The class of the base before the base of unit i, or -1 at the start.
int32_t classBefore(const Units& u, int32_t i) {
    int32_t b = u.base[static_cast<std::size_t>(i)];
    return b > 0 ? u.cls[static_cast<std::size_t>(b - 1)] : -1;
}

// The class of the unit after i once i's attached marks are passed (the
// next base), or -1 at the end.
int32_t classAfterBase(const Units& u, int32_t i, int32_t count) {
    int32_t j = i + 1;
    while (j < count && u.base[static_cast<std::size_t>(j)] != j) ++j;
    return j < count ? u.cls[static_cast<std::size_t>(j)] : -1;
}

// The number tailoring: does a run NU (NU | SY | IS)* end at base b?
bool numberRunEndsAt(const Units& u, int32_t b) {
    while (b >= 0) {
        int32_t c = u.cls[static_cast<std::size_t>(b)];
        if (!isNumericPart(c)) return false;
        if (c == kBreakNU) return true;
        b = b > 0 ? u.base[static_cast<std::size_t>(b - 1)] : -1;
    }
    return false;
}

// The value of the junction between unit i and unit i + 1, by the rules in
// their order of precedence.
uint8_t junctionValue(const Units& u, int32_t i, int32_t count, int32_t lastNonSpace) {
    std::size_t k = static_cast<std::size_t>(i);
    int32_t a = u.cls[k], b = u.cls[k + 1];
    int32_t before = lastNonSpace >= 0 ? u.cls[static_cast<std::size_t>(lastNonSpace)] : -1;  // LB8, LB14-LB17
    if (a == kBreakBK) return kBreakMandatory;                                           // LB4
    if (a == kBreakCR && b == kBreakLF) return kBreakProhibited;                          // LB5
    if (a == kBreakCR || a == kBreakLF || a == kBreakNL) return kBreakMandatory;
    if (b == kBreakBK || b == kBreakCR || b == kBreakLF || b == kBreakNL) return kBreakProhibited;  // LB6
    if (b == kBreakSP || b == kBreakZW) return kBreakProhibited;                                   // LB7
    if (before == kBreakZW) return kBreakAllowed;                                                  // LB8
    if (u.base[k + 1] != i + 1) return kBreakProhibited;                                           // LB9
    if (a == kBreakWJ || b == kBreakWJ) return kBreakProhibited;                                   // LB11
    if (a == kBreakGL) return kBreakProhibited;                                                    // LB12
    if (b == kBreakGL && a != kBreakSP && a != kBreakBA && a != kBreakHY) return kBreakProhibited;  // LB12a
    if (b == kBreakCL || b == kBreakCP || b == kBreakEX || b == kBreakIS || b == kBreakSY)
        return kBreakProhibited;  // LB13
    if (before == kBreakOP) return kBreakProhibited;                                     // LB14
    if (b == kBreakOP && before == kBreakQU) return kBreakProhibited;                     // LB15
    if (b == kBreakNS && (before == kBreakCL || before == kBreakCP)) return kBreakProhibited;  // LB16
    if (b == kBreakB2 && before == kBreakB2) return kBreakProhibited;                     // LB17
    if (a == kBreakSP) return kBreakAllowed;                                              // LB18
    if (a == kBreakQU || b == kBreakQU) return kBreakProhibited;                          // LB19
    if (a == kBreakCB || b == kBreakCB) return kBreakAllowed;                             // LB20
    if (b == kBreakBA || b == kBreakHY || b == kBreakNS || a == kBreakBB) return kBreakProhibited;  // LB21
    if ((a == kBreakHY || a == kBreakBA) && classBefore(u, i) == kBreakHL) return kBreakProhibited;  // LB21a
    if (b == kBreakIN && (isLetter(a) || a == kBreakID || a == kBreakIN || a == kBreakNU))
        return kBreakProhibited;  // LB22
    if ((isLetter(a) && b == kBreakNU) || (a == kBreakNU && isLetter(b)) || (a == kBreakID && b == kBreakPO))
        return kBreakProhibited;  // LB23
    if ((a == kBreakPR && (b == kBreakID || isLetter(b))) || (a == kBreakPO && isLetter(b)))
        return kBreakProhibited;  // LB24
    // LB25, tailored: (PR | PO)? (OP | HY)? NU (NU | SY | IS)* (CL | CP)? (PR | PO)? stays whole.
    if ((a == kBreakPR || a == kBreakPO) &&
        (b == kBreakNU || ((b == kBreakOP || b == kBreakHY) && classAfterBase(u, i + 1, count) == kBreakNU)))
        return kBreakProhibited;
    if ((a == kBreakOP || a == kBreakHY) && b == kBreakNU) return kBreakProhibited;
    int32_t baseA = u.base[k];
    if ((isNumericPart(b) || b == kBreakCL || b == kBreakCP) && numberRunEndsAt(u, baseA)) return kBreakProhibited;
    if (b == kBreakPR || b == kBreakPO) {
        int32_t end = baseA;
        if (a == kBreakCL || a == kBreakCP) end = baseA > 0 ? u.base[static_cast<std::size_t>(baseA - 1)] : -1;
        if (end >= 0 && numberRunEndsAt(u, end)) return kBreakProhibited;
    }
    if (a == kBreakJL && (b == kBreakJL || b == kBreakJV || b == kBreakH2 || b == kBreakH3))
        return kBreakProhibited;  // LB26
    if ((a == kBreakJV || a == kBreakH2) && (b == kBreakJV || b == kBreakJT)) return kBreakProhibited;
    if ((a == kBreakJT || a == kBreakH3) && b == kBreakJT) return kBreakProhibited;
    if (isHangul(a) && (b == kBreakIN || b == kBreakPO)) return kBreakProhibited;  // LB27
    if (a == kBreakPR && isHangul(b)) return kBreakProhibited;
    if (isLetter(a) && isLetter(b)) return kBreakProhibited;                       // LB28
    if (a == kBreakIS && isLetter(b)) return kBreakProhibited;                     // LB29
    if ((isLetter(a) || a == kBreakNU) && b == kBreakOP) return kBreakProhibited;  // LB30
    if (a == kBreakCP && (isLetter(b) || b == kBreakNU)) return kBreakProhibited;
    if (a == kBreakRI && b == kBreakRI) return kBreakProhibited;  // LB30a
    return kBreakAllowed;                                         // LB31
}

}  // namespace

int32_t lineBreakClassOf(int32_t codePoint) {
    return codePoint == 0x00AD ? kBreakCM : layoutLineBreak(codePoint);
}

void assignLineBreaks(const uint8_t* classes, int32_t count, uint8_t* breaks) {
    if (count <= 0) return;
    Units u;
    u.cls.resize(static_cast<std::size_t>(count));
    u.base.resize(static_cast<std::size_t>(count));
    for (int32_t i = 0; i < count; ++i) {
        std::size_t k = static_cast<std::size_t>(i);
        int32_t c = resolvedClass(classes[i]);
        u.base[k] = i;
        if (c == kBreakCM && i > 0 && !isHardBreakOrSpace(u.cls[k - 1])) {
            // LB9: the mark joins its base and takes its class.
            u.base[k] = u.base[k - 1];
            c = u.cls[k - 1];
        } else if (c == kBreakCM) {
            c = kBreakAL;  // LB10
        }
        u.cls[k] = static_cast<uint8_t>(c);
    }
    int32_t lastNonSpace = -1;  // the last unit at or before i that is not SP
    for (int32_t i = 0; i + 1 < count; ++i) {
        if (u.cls[static_cast<std::size_t>(i)] != kBreakSP) lastNonSpace = i;
        if (breaks[i] != kBreakUndecided) continue;
        breaks[i] = junctionValue(u, i, count, lastNonSpace);
    }
    breaks[count - 1] = kBreakMandatory;  // LB3
}

}  // namespace tuvo
