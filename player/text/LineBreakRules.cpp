#include "player/text/LineBreakRules.h"

#include <algorithm>
#include <iterator>

#include "player/base/LegacyNumberFormat.h"
#include "player/fontengine/layout/LayoutUnicode.h"
#include "player/fontengine/layout/LineBreakOpportunities.h"

namespace tuvo {

namespace {

// The kinsoku sets of East Asian typography: characters that may not end a
// line, may not begin one, and the currency and unit signs that stay with a
// following or preceding digit. Sorted for binary search.
constexpr uint16_t kNoBreakAfter[] = {
    0x0028, 0x005B, 0x007B, 0x00A0, 0x0F0C, 0x0F3A, 0x0F3C, 0x169B, 0x2007, 0x2011, 0x201A,
    0x201E, 0x202F, 0x2045, 0x207D, 0x208D, 0x2329, 0x3008, 0x300A, 0x300C, 0x300E, 0x3010,
    0x3014, 0x3016, 0x3018, 0x301A, 0x301D, 0xFD3E, 0xFE35, 0xFE37, 0xFE39, 0xFE3B, 0xFE3D,
    0xFE3F, 0xFE41, 0xFE43, 0xFE59, 0xFE5B, 0xFE5D, 0xFEFF, 0xFF08, 0xFF3B, 0xFF5B, 0xFF62,
};

constexpr uint16_t kNoBreakBefore[] = {
    0x0021, 0x0029, 0x002C, 0x002E, 0x003A, 0x003B, 0x003F, 0x005D, 0x007D, 0x00A0, 0x0589,
    0x0E5A, 0x0E5B, 0x0F0C, 0x0F3B, 0x0F3D, 0x169C, 0x17D4, 0x17D6, 0x17D7, 0x17D8, 0x17D9,
    0x17DA, 0x2007, 0x2011, 0x202F, 0x203C, 0x2044, 0x2046, 0x207E, 0x208E, 0x232A, 0x3001,
    0x3002, 0x3005, 0x3009, 0x300B, 0x300D, 0x300F, 0x3011, 0x3015, 0x3017, 0x3019, 0x301B,
    0x301C, 0x301E, 0x301F, 0x3041, 0x3043, 0x3045, 0x3047, 0x3049, 0x3063, 0x3083, 0x3085,
    0x3087, 0x308E, 0x309B, 0x309C, 0x309D, 0x309E, 0x30A1, 0x30A3, 0x30A5, 0x30A7, 0x30A9,
    0x30C3, 0x30E3, 0x30E5, 0x30E7, 0x30EE, 0x30F5, 0x30F6, 0x30FB, 0x30FD, 0xFD3F, 0xFE36,
    0xFE38, 0xFE3A, 0xFE3C, 0xFE3E, 0xFE40, 0xFE42, 0xFE44, 0xFE50, 0xFE52, 0xFE54, 0xFE55,
    0xFE56, 0xFE57, 0xFE5A, 0xFE5C, 0xFE5E, 0xFEFF, 0xFF01, 0xFF09, 0xFF0C, 0xFF0E, 0xFF1A,
    0xFF1B, 0xFF1F, 0xFF3D, 0xFF5D, 0xFF61, 0xFF63, 0xFF64, 0xFF65, 0xFF67, 0xFF68, 0xFF69,
    0xFF6A, 0xFF6B, 0xFF6C, 0xFF6D, 0xFF6E, 0xFF6F, 0xFF70, 0xFF9E, 0xFF9F,
};

constexpr uint16_t kNoBreakBeforeDigit[] = {
    0x0024, 0x002B, 0x005C, 0x00A3, 0x00A4, 0x00A5, 0x00B1, 0x09F2, 0x09F3, 0x0E3F, 0x17DB,
    0x20A0, 0x20A1, 0x20A2, 0x20A3, 0x20A4, 0x20A5, 0x20A6, 0x20A8, 0x20A9, 0x20AA, 0x20AB,
    0x20AC, 0x20AD, 0x20AE, 0x20AF, 0x2116, 0x2212, 0x2213, 0xFE69, 0xFF04, 0xFFE1, 0xFFE5,
    0xFFE6,
};

constexpr uint16_t kNoBreakAfterDigit[] = {
    0x00A2, 0x00B0, 0x2030, 0x2031, 0x2032, 0x2033, 0x2034, 0x2035, 0x2036,
    0x2037, 0x20A7, 0x2103, 0x2109, 0x2126, 0xFE6A, 0xFF05, 0xFFE0,
};

// The same sets for legacy text, whose double-byte characters are one unit
// of lead byte × 256 + trail byte: inclusive ranges.
struct UnitRange {
    uint16_t first;
    uint16_t last;
};

constexpr UnitRange kLegacyNoBreakAfter[] = {
    {0x0024, 0x0024}, {0x0028, 0x0028}, {0x005B, 0x005C}, {0x007B, 0x007B}, {0x00A2, 0x00A2},
    {0x8165, 0x8165}, {0x8167, 0x8167}, {0x8169, 0x8169}, {0x816B, 0x816B}, {0x816D, 0x816D},
    {0x816F, 0x816F}, {0x8171, 0x8171}, {0x8173, 0x8173}, {0x8175, 0x8175}, {0x8177, 0x8177},
    {0x8179, 0x8179}, {0x818F, 0x8190}, {0x8192, 0x8192},
};

constexpr UnitRange kLegacyNoBreakBefore[] = {
    {0x0021, 0x0021}, {0x0025, 0x0025}, {0x0029, 0x0029}, {0x002C, 0x002C}, {0x002E, 0x002E},
    {0x003F, 0x003F}, {0x005D, 0x005D}, {0x007D, 0x007D}, {0x00A1, 0x00A1}, {0x00A3, 0x00B0},
    {0x00DE, 0x00DF}, {0x8141, 0x814B}, {0x8152, 0x8155}, {0x8158, 0x8158}, {0x815B, 0x815B},
    {0x8166, 0x8166}, {0x8168, 0x8168}, {0x816A, 0x816A}, {0x816C, 0x816C}, {0x816E, 0x816E},
    {0x8170, 0x8170}, {0x8172, 0x8172}, {0x8174, 0x8174}, {0x8176, 0x8176}, {0x8178, 0x8178},
    {0x817A, 0x817A}, {0x818B, 0x818E}, {0x8191, 0x8191}, {0x8193, 0x8193}, {0x81F1, 0x81F1},
    {0x829F, 0x829F}, {0x82A1, 0x82A1}, {0x82A3, 0x82A3}, {0x82A5, 0x82A5}, {0x82A7, 0x82A7},
    {0x82C1, 0x82C1}, {0x82E1, 0x82E1}, {0x82E3, 0x82E3}, {0x82E5, 0x82E5}, {0x82EC, 0x82EC},
    {0x8340, 0x8340}, {0x8342, 0x8342}, {0x8344, 0x8344}, {0x8346, 0x8346}, {0x8348, 0x8348},
    {0x8362, 0x8362}, {0x8383, 0x8383}, {0x8385, 0x8385}, {0x8387, 0x8387}, {0x838E, 0x838E},
    {0x8395, 0x8396},
};

constexpr UnitRange kLegacyNoBreakBeforeDigit[] = {
    {0x8160, 0x8160}, {0x818F, 0x8192}, {0x8197, 0x8197}, {0x81E5, 0x81E8},
};

constexpr UnitRange kLegacyNoBreakAfterDigit[] = {
    {0x818B, 0x818E}, {0x8193, 0x8193}, {0x879F, 0x87B5}, {0x87BD, 0x87C1},
};

template <size_t N>
bool inSet(const uint16_t (&set)[N], uint32_t c) {
    return c <= 0xFFFF && std::binary_search(std::begin(set), std::end(set), uint16_t(c));
}

template <size_t N>
bool inRanges(const UnitRange (&set)[N], uint32_t c) {
    auto it = std::upper_bound(std::begin(set), std::end(set), c,
                               [](uint32_t value, const UnitRange& r) { return value < r.first; });
    return it != std::begin(set) && c <= std::prev(it)->last;
}

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }

bool isSurrogateUnit(uint32_t c) { return (c & 0xF800) == 0xD800; }

// Whether Unicode's line-breaking rules break between two characters that
// stand alone (LineBreakOpportunities.h over the pair): per pair of
// line-break classes, worked out once.
class UnicodePairBreaks {
public:
    UnicodePairBreaks() {
        for (int32_t a = 0; a < kClasses; ++a)
            for (int32_t b = 0; b < kClasses; ++b) {
                uint8_t classes[2] = {uint8_t(a), uint8_t(b)};
                uint8_t breaks[2] = {kBreakUndecided, kBreakUndecided};
                assignLineBreaks(classes, 2, breaks);
                allowed_[a][b] = breaks[0] == kBreakAllowed || breaks[0] == kBreakMandatory;
            }
    }
    bool allows(uint32_t a, uint32_t b) const {
        int32_t ca = lineBreakClassOf(int32_t(a)), cb = lineBreakClassOf(int32_t(b));
        return ca >= 0 && ca < kClasses && cb >= 0 && cb < kClasses && allowed_[ca][cb];
    }

private:
    static constexpr int32_t kClasses = kBreakCJ + 1;
    bool allowed_[kClasses][kClasses];
};

// Outside the scripts the field's rules were made for (Latin to Hebrew,
// and the kinsoku sets of East Asian text), a break between two code units
// must also be one of Unicode's: letters of Arabic, Devanagari and other
// scripts that separate words by spaces stay together, and so do a letter
// and the mark after it, while ideographs still break between each other.
// The halves of a surrogate pair are no characters of their own: the
// field's rules decide about them.
bool unicodeAllows(uint32_t a, uint32_t b) {
    if (isSurrogateUnit(a) || isSurrogateUnit(b))
        return true;
    static const UnicodePairBreaks pairs;
    return pairs.allows(a, b);
}
bool isSpaceOrHyphen(uint32_t c) { return c == ' ' || c == '-'; }

}  // namespace

bool breakAllowedLegacy(uint32_t a, uint32_t b, ShiftJisFont shiftJis) {
    if (shiftJis == ShiftJisFont::Yes && (a >= 128 || b >= 128) && systemUsesDoubleByteText()) {
        if (inRanges(kLegacyNoBreakAfter, a) || inRanges(kLegacyNoBreakBefore, b))
            return false;
        if (isDigit(b) && inRanges(kLegacyNoBreakBeforeDigit, a))
            return false;
        if (isDigit(a) && inRanges(kLegacyNoBreakAfterDigit, b))
            return false;
        return true;
    }
    return isSpaceOrHyphen(a);
}

bool kinsokuAllows(uint32_t a, uint32_t b) {
    if (isSimpleTextUnit(a) && isSimpleTextUnit(b))
        return isSpaceOrHyphen(a) || isSpaceOrHyphen(b);
    if (inSet(kNoBreakAfter, a) || inSet(kNoBreakBefore, b))
        return false;
    if (isDigit(b) && inSet(kNoBreakBeforeDigit, a))
        return false;
    if (!isDigit(a))
        return true;
    return !inSet(kNoBreakAfterDigit, b);
}

bool breakAllowed(uint32_t a, uint32_t b, int32_t language) {
    if (language == kFontLanguageNone)
        return isSpaceOrHyphen(a);
    if (!isSimpleTextUnit(a) || !isSimpleTextUnit(b))
        return kinsokuAllows(a, b) && unicodeAllows(a, b);
    return isSpaceOrHyphen(a) || isSpaceOrHyphen(b);
}

bool breakAllowedSwf8(uint32_t a, uint32_t b, int32_t language) {
    if (language == kFontLanguageNone)
        return isSpaceOrHyphen(a);
    if (!isSimpleTextUnit(a) || !isSimpleTextUnit(b))
        return kinsokuAllows(a, b) && unicodeAllows(a, b) && !isSurrogatePair(a, b);
    return isSpaceOrHyphen(a) || b == ' ';
}

}  // namespace tuvo
