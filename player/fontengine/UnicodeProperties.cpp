/*
 * Answers questions about single code points from sorted, packed tables, and builds composition,
 * case mapping and UTF-16 decoding on top. Most properties go through valueAt, which finds the
 * range word with lookup and cuts out a bit field; a few then refine the result by arithmetic, so
 * that one range can stand for alternating or periodic values. Mirrors and brackets are exact-key
 * searches instead. The functions keep no state of their own, but the binary searches depend on
 * the tables staying sorted by code point.
 */
#include "player/fontengine/UnicodeProperties.h"

#include <initializer_list>

#include "player/fontengine/UnicodeTables.h"

namespace tuvo {

using namespace unicode_tables;

namespace {

// The low 21 bits of a range word are its first code point, enough for the sentinel 0x110000;
// property fields sit in the bits above.
constexpr uint32_t kCodeMask = 0x1FFFFF;

// The word of the range holding c: a binary search of the whole table
// (the tables end with a sentinel at U+110000).
uint32_t lookup(const uint32_t* table, uint32_t count, int32_t c) {
    if (c < 0 || c >= 0x110000) return 0;
    uint32_t lo = 0, hi = count;
    // Throughout the loop the answer lies in [lo, hi). The first word is never compared, so a
    // table must have at least one word and begin at code point 0.
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if ((table[mid] & kCodeMask) <= uint32_t(c)) lo = mid;
        else hi = mid;
    }
    return table[lo];
}

// Two properties can share a table through different fields: line break reads bits 26-31 of
// kLineWordBreak and word break bits 21-25. A code point out of range gives 0 because lookup
// returns an empty word.
uint32_t valueAt(const uint32_t* table, uint32_t count, int32_t c, int shift, uint32_t bits) {
    return (lookup(table, count, c) >> shift) & ((1u << bits) - 1);
}

}  // namespace

// end1, end2 and end3 are running ends: the words starting below 128, below 256, and all of them.
// They must not decrease, since hi - lo is unsigned, and table[0] is read even if the window is
// empty.
uint32_t findPackedRange(const uint32_t* table, uint32_t end1, uint32_t end2, uint32_t end3, int32_t c) {
    if (c < 0 || c >= 0x110000) return 0;
    uint32_t lo, hi;
    if (c < 128) {
        lo = 0;
        hi = end1;
    } else if (c < 256) {
        // Starts one word early because the range holding c may have begun in the previous block:
        // one that starts at 120 can also cover 130.
        lo = end1 ? end1 - 1 : 0;
        hi = end2;
    } else {
        lo = end2 ? end2 - 1 : 0;
        hi = end3;
    }
    // The last word in [lo, hi) whose start is <= c.
    uint32_t uc = uint32_t(c);
    while (hi - lo > 1) {
        uint32_t mid = lo + (hi - lo) / 2;
        if ((table[mid] & kCodeMask) <= uc) lo = mid;
        else hi = mid;
    }
    // Unlike lookup, this allows a table whose first range starts above c; without the test that
    // range's word would be returned.
    return (table[lo] & kCodeMask) <= uc ? table[lo] : 0;
}

// The words must be sorted by their masked bits, and key must have no bits outside mask or it
// can't match. The whole word is returned, so callers can read the payload in the remaining bits.
uint32_t findMaskedKey(const uint32_t* words, uint32_t count, uint32_t mask, uint32_t key, uint32_t fallback) {
    uint32_t lo = 0, hi = count;
    while (lo < hi) {
        uint32_t mid = lo + (hi - lo) / 2;
        uint32_t k = words[mid] & mask;
        if (k == key) return words[mid];
        if (k < key) lo = mid + 1;
        else hi = mid;
    }
    return fallback;
}

int32_t unicodeGeneralCategory(int32_t c) {
    uint32_t v = valueAt(kGeneralCategory, kGeneralCategoryCount, c, 26, 6);
    // Stored values 1 and 2 mark runs of alternating case, and can't clash with real categories,
    // which start at 9. In a run marked 1, U+0100 is Lu and U+0101 is Ll; 2 swaps the parity.
    if (v == 1) return (c & 1) ? kCategoryLl : kCategoryLu;
    if (v == 2) return (c & 1) ? kCategoryLu : kCategoryLl;
    return int32_t(v);
}

bool isNonspacingMark(int32_t c) { return unicodeGeneralCategory(c) == kCategoryMn; }

int32_t unicodeGraphemeBreak(int32_t c) {
    int32_t v = int32_t(valueAt(kGraphemeBreak, kGraphemeBreakCount, c, 21, 4));
    // Hangul syllables come in blocks of 28, the first without a trailing consonant. U+AC00 and
    // U+AC1C give 8, U+AC01 gives 9.
    if (v == 8) return (c - 0xAC00) % 28 == 0 ? 8 : 9;
    return v;
}

int32_t unicodeScript(int32_t c) { return int32_t(valueAt(kScript, kScriptCount, c, 21, 8)); }

int32_t unicodeLineBreak(int32_t c) {
    int32_t v = int32_t(valueAt(kLineWordBreak, kLineWordBreakCount, c, 26, 6));
    if (v == 21 && c >= 0xAC00 && c <= 0xD7A3) return (c - 0xAC00) % 28 == 0 ? 21 : 22;
    return v;
}

int32_t unicodeWordBreak(int32_t c) { return int32_t(valueAt(kLineWordBreak, kLineWordBreakCount, c, 21, 5)); }
int32_t unicodeBidiClass(int32_t c) { return int32_t(valueAt(kBidiClass, kBidiClassCount, c, 21, 7)); }
int32_t unicodeEastAsianWidth(int32_t c) { return int32_t(valueAt(kEastAsianWidth, kEastAsianWidthCount, c, 21, 8)); }
int32_t unicodeJoiningType(int32_t c) { return int32_t(valueAt(kJoiningType, kJoiningTypeCount, c, 21, 7)); }
bool isUnicodeWhiteSpace(int32_t c) { return valueAt(kWhiteSpace, kWhiteSpaceCount, c, 21, 1) != 0; }
// The comparison is exact, so a code point for which isVariationSelector is true (field 2 or 3)
// gives false here. A caller interested in both has to ask both.
bool isDefaultIgnorable(int32_t c) { return valueAt(kIgnorables, kIgnorablesCount, c, 21, 2) == 1; }
bool isVariationSelector(int32_t c) { return (valueAt(kIgnorables, kIgnorablesCount, c, 21, 2) & 2) != 0; }

int32_t unicodeMirror(int32_t c) {
    if (c < 0 || c > 0xFFFF) return c;
    // Adjacent pairs: c and c + 1 mirror each other.
    for (int32_t base : {c, c - 1}) {
        uint32_t lo = 0, hi = kMirrorAdjacentCount;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if (kMirrorAdjacent[mid] == uint32_t(base)) return base == c ? c + 1 : c - 1;
            if (kMirrorAdjacent[mid] < uint32_t(base)) lo = mid + 1;
            else hi = mid;
        }
    }
    // The low half is the key and the high half its mirror, so a pair needs a word for each
    // direction.
    uint32_t word = findMaskedKey(kMirrorPairs, kMirrorPairsCount, 0xFFFF, uint32_t(c), 0);
    return word ? int32_t(word >> 16) : c;
}

int32_t unicodeBracketPair(int32_t c) {
    if (c < 0 || c >= 0x110000) return 0;
    uint32_t word = findMaskedKey(kBracketPairs, kBracketPairsCount, kCodeMask, uint32_t(c), 0);
    return int32_t(word >> 21);
}

namespace {

// Walks the composition trie; the character of the sequence or -1.
int32_t composeFromTrie(const int32_t* cps, int32_t count) {
    if (count <= 0) return -1;
    uint32_t node = 0;
    for (int32_t i = 0; i < count; i++) {
        int32_t c = cps[i];
        if (c < 0 || c > 0xFFFF || node >= kCompositionTrieCount) return -1;
        // A node's first word has its child count in the high half and, in the low half, the
        // character of the sequence ending there, or 0xFFFF for none. The child words follow
        // directly.
        uint32_t children = kCompositionTrie[node] >> 16;
        if (node + 1 + children > kCompositionTrieCount) return -1;
        const uint32_t* first = kCompositionTrie + node + 1;
        // Children are sorted by code point.
        uint32_t lo = 0, hi = children;
        while (lo < hi) {
            uint32_t mid = (lo + hi) / 2;
            if ((first[mid] >> 16) < uint32_t(c)) lo = mid + 1;
            else hi = mid;
        }
        if (lo == children || (first[lo] >> 16) != uint32_t(c)) return -1;
        uint32_t word = first[lo];
        // With bit 15 set the child leads to another node; otherwise the low 15 bits are the
        // composed character. Characters above 0x7FFF don't fit in a leaf and need a node of their
        // own.
        if (word & 0x8000) {
            node = word & 0x7FFF;
        } else {
            // A leaf ends the sequence.
            return i == count - 1 ? int32_t(word & 0x7FFF) : -1;
        }
    }
    uint32_t composed = node < kCompositionTrieCount ? kCompositionTrie[node] & 0xFFFF : 0xFFFF;
    return composed == 0xFFFF ? -1 : int32_t(composed);
}

}  // namespace

int32_t composeSequence(const int32_t* cps, int32_t count) {
    int32_t composed = composeFromTrie(cps, count);
    if (composed >= 0) return composed;
    // Hangul syllables compose by arithmetic.
    auto isL = [](int32_t c) { return c >= 0x1100 && c <= 0x1112; };
    auto isV = [](int32_t c) { return c >= 0x1161 && c <= 0x1175; };
    auto isT = [](int32_t c) { return c >= 0x11A7 && c <= 0x11C2; };
    // Each leading consonant spans 21 vowels * 28 = 588 syllables: U+1112 U+1161 gives 0xAC00 + 18
    // * 588 = U+D558.
    if (count == 2 && isL(cps[0]) && isV(cps[1])) return 0xAC00 + (cps[0] - 0x1100) * 588 + (cps[1] - 0x1161) * 28;
    if (count == 2 && cps[0] >= 0xAC00 && cps[0] <= 0xD7A3 && (cps[0] - 0xAC00) % 28 == 0) {
        int32_t t = cps[1] - 0x11A7;
        return t >= 0 && t <= 27 ? cps[0] + t : -1;
    }
    if (count == 3 && isL(cps[0]) && isV(cps[1]) && isT(cps[2]))
        return 0xAC00 + (cps[0] - 0x1100) * 588 + (cps[1] - 0x1161) * 28 + (cps[2] - 0x11A7);
    return -1;
}

namespace {

const SpecialCase* findSpecial(int32_t c, int32_t flags) {
    // An entry whose condition matches flags wins at once, wherever it stands; the unconditional
    // one is kept only as a fallback, so the table's order between them doesn't matter.
    const SpecialCase* unconditional = nullptr;
    for (uint32_t i = 0; i < kSpecialCaseCount; i++) {
        const SpecialCase& s = kSpecialCases[i];
        if (int32_t(s.codePoint) != c) continue;
        if (s.conditions == 0) unconditional = &s;
        else if (s.conditions & uint32_t(flags)) return &s;
    }
    return unconditional;
}

const CaseMapping* findSimple(int32_t c) {
    uint32_t lo = 0, hi = kCaseMappingCount;
    while (lo < hi) {
        uint32_t mid = (lo + hi) / 2;
        if (int32_t(kCaseMappings[mid].codePoint) == c) return &kCaseMappings[mid];
        if (int32_t(kCaseMappings[mid].codePoint) < c) lo = mid + 1;
        else hi = mid;
    }
    return nullptr;
}

// Which case a code point is mapped to.
enum class CaseTarget : uint8_t { Lower, Upper };

int32_t mapCase(int32_t c, int32_t flags, int32_t* out, CaseTarget target) {
    const bool upper = target == CaseTarget::Upper;
    if (c >= 0xD800 && c <= 0xDFFF) return 0;  // no mapping
    if (c < 0 || c >= 0x110000) {
        out[0] = c;
        return 1;
    }
    // Has to precede the table lookups, which know nothing of this flag's replacement.
    if (upper && c == 0xDF && (flags & kCaseGermanCapitalSharpS)) {
        out[0] = 0x1E9E;
        return 1;
    }
    if (upper && (flags & kCaseKeepIotaSubscript)) {
        // Keep the iota subscript: the title-case-like single character.
        if (c == 0x345) {
            out[0] = c;
            return 1;
        }
        const CaseMapping* m = findSimple(c);
        const SpecialCase* s = findSpecial(c, flags);
        // Picks characters whose full upper case ends in a separate capital iota (U+0399) but
        // which also have a single-character mapping: U+1F80 gives U+1F88 rather than U+1F08
        // U+0399. Others fall through to the usual path.
        if (s && s->upperLength > 1 && s->upper[s->upperLength - 1] == 0x399 && m && m->upper != uint32_t(c)) {
            out[0] = int32_t(m->upper);
            return 1;
        }
    }
    const SpecialCase* s = findSpecial(c, flags);
    if (s) {
        uint32_t n = upper ? s->upperLength : s->lowerLength;
        const uint32_t* text = upper ? s->upper : s->lower;
        // An empty special mapping means the character stays as it is; the simple table is not
        // consulted.
        if (n == 0) {
            out[0] = c;
            return 1;
        }
        for (uint32_t i = 0; i < n; i++) out[i] = int32_t(text[i]);
        return int32_t(n);
    }
    const CaseMapping* m = findSimple(c);
    out[0] = m ? int32_t(upper ? m->upper : m->lower) : c;
    return 1;
}

}  // namespace

int32_t toUpperCase(int32_t c, int32_t flags, int32_t* out) { return mapCase(c, flags, out, CaseTarget::Upper); }
int32_t toLowerCase(int32_t c, int32_t flags, int32_t* out) { return mapCase(c, flags, out, CaseTarget::Lower); }

int32_t nextCodePointUtf16(const uint16_t* units, int32_t* index, int32_t count) {
    if (*index >= count) return -1;
    uint32_t u = units[*index];
    if (u < 0xD800 || u > 0xDFFF) {
        (*index)++;
        return int32_t(u);
    }
    // The bound check makes a high surrogate at the very end malformed instead of reading past it.
    // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = U+1F600.
    if (u <= 0xDBFF && *index + 1 < count && units[*index + 1] >= 0xDC00 && units[*index + 1] <= 0xDFFF) {
        int32_t c = 0x10000 + int32_t((u - 0xD800) << 10) + (units[*index + 1] - 0xDC00);
        *index += 2;
        return c;
    }
    (*index)++;
    while (*index < count && units[*index] >= 0xDC00 && units[*index] <= 0xDFFF) (*index)++;
    // A run of stray low surrogates is reported once. A high surrogate after the bad unit is not
    // skipped: D800 D800 DC00 gives -2, then U+10000.
    return -2;
}

const char* unicodeDataVersion() { return kUnicodeDataVersion; }

}  // namespace tuvo
