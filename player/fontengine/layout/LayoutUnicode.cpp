#include "player/fontengine/layout/LayoutUnicode.h"

#include "player/fontengine/UnicodeProperties.h"

// The layout code reads the font engine's character tables: one set of
// tables, in the same numbering, generated once from the character database.
// Those are range tables searched by halving; the layout asks for several
// properties of every character, so the characters below U+1000 (Latin to
// Tibetan, where most text lies) are answered from a direct table filled
// from them on first use.
namespace tuvo {
namespace {

constexpr int32_t kDirectLimit = 0x1000;

enum DirectFlags : uint8_t { kDirectIgnorable = 1, kDirectNonspacing = 2, kDirectWhiteSpace = 4 };

struct DirectProperties {
    uint8_t bidi, lineBreak, grapheme, word, script, flags;
};

const DirectProperties* directTable() {
    static const DirectProperties* table = [] {
        static DirectProperties entries[kDirectLimit];
        for (int32_t c = 0; c < kDirectLimit; ++c) {
            DirectProperties& p = entries[c];
            p.bidi = static_cast<uint8_t>(unicodeBidiClass(c));
            p.lineBreak = static_cast<uint8_t>(unicodeLineBreak(c));
            p.grapheme = static_cast<uint8_t>(unicodeGraphemeBreak(c));
            p.word = static_cast<uint8_t>(unicodeWordBreak(c));
            p.script = static_cast<uint8_t>(unicodeScript(c));
            p.flags = static_cast<uint8_t>((isDefaultIgnorable(c) ? kDirectIgnorable : 0) |
                                           (isNonspacingMark(c) ? kDirectNonspacing : 0) |
                                           (isUnicodeWhiteSpace(c) ? kDirectWhiteSpace : 0));
        }
        return entries;
    }();
    return table;
}

inline bool direct(int32_t c) { return c >= 0 && c < kDirectLimit; }

}  // namespace

int32_t layoutBidiClass(int32_t c) { return direct(c) ? directTable()[c].bidi : unicodeBidiClass(c); }
int32_t layoutBracketPair(int32_t codePoint) { return unicodeBracketPair(codePoint); }
int32_t layoutLineBreak(int32_t c) { return direct(c) ? directTable()[c].lineBreak : unicodeLineBreak(c); }
bool layoutIsWhiteSpace(int32_t c) {
    return direct(c) ? (directTable()[c].flags & kDirectWhiteSpace) != 0 : isUnicodeWhiteSpace(c);
}
int32_t layoutGraphemeBreak(int32_t c) { return direct(c) ? directTable()[c].grapheme : unicodeGraphemeBreak(c); }
int32_t layoutWordBreak(int32_t c) { return direct(c) ? directTable()[c].word : unicodeWordBreak(c); }
int32_t layoutScript(int32_t c) { return direct(c) ? directTable()[c].script : unicodeScript(c); }
bool layoutIsDefaultIgnorable(int32_t c) {
    return direct(c) ? (directTable()[c].flags & kDirectIgnorable) != 0 : isDefaultIgnorable(c);
}
bool layoutIsNonspacingMark(int32_t c) {
    return direct(c) ? (directTable()[c].flags & kDirectNonspacing) != 0 : isNonspacingMark(c);
}
const char* layoutUnicodeVersion() { return unicodeDataVersion(); }

}  // namespace tuvo
