// Where a line may break between two UTF-16 code units, by the rule set of
// the field's SWF version: the legacy rule of content before SWF 6 (code-page
// kinsoku for Shift-JIS fonts), the rule of SWF 6 and 7 (also used for word
// boundaries) and the rule of SWF 8 word wrap. b is 0 after the last
// character of a line. Where either unit is of another script than Latin,
// Greek, Cyrillic, Armenian or Hebrew, a break must be allowed both by the
// kinsoku sets and by Unicode's line-breaking rules for the pair.
#pragma once

#include <cstdint>

namespace tuvo {

// Language codes of the SWF font records.
enum FontLanguage : int32_t {
    kFontLanguageNone = 0,
    kFontLanguageLatin = 1,
    kFontLanguageJapanese = 2,
    kFontLanguageKorean = 3,
    kFontLanguageSimplifiedChinese = 4,
    kFontLanguageTraditionalChinese = 5,
};

enum class ShiftJisFont : uint8_t { No, Yes };

// Latin, Greek, Cyrillic, Armenian, Hebrew and the general punctuation to
// mathematical operators blocks; everything else is "complex".
inline bool isSimpleTextUnit(uint32_t c) {
    return c < 0x500 || (c >= 0x530 && c <= 0x5FF) || (c >= 0x1E00 && c <= 0x22FF);
}

// A high surrogate followed by a low one (the bit test the engine uses).
inline bool isSurrogatePair(uint32_t a, uint32_t b) {
    return (a & 0xFC00) == 0xD800 && (b & 0xFC00) == 0xDC00;
}

bool breakAllowedLegacy(uint32_t a, uint32_t b, ShiftJisFont shiftJis);
bool breakAllowed(uint32_t a, uint32_t b, int32_t language);
bool breakAllowedSwf8(uint32_t a, uint32_t b, int32_t language);
bool kinsokuAllows(uint32_t a, uint32_t b);

}  // namespace tuvo
