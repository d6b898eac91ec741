// Character properties against ICU (an independent implementation of the
// same Unicode version as the data the tables were generated from), and the
// edge cases of the engine's own numbering.

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/ustring.h>

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include "player/fontengine/UnicodeProperties.h"

namespace tuvo {
namespace {

// Positions stand for the engine's numbers, so the first match counts. The -1 for an absent name
// makes compareEnumerated skip the code point and makes the scripts test expect 0.
int indexOf(const std::vector<std::string>& names, const char* name) {
    for (size_t i = 0; i < names.size(); i++)
        if (names[i] == name) return int(i);
    return -1;
}

// Compares an enumerated property over every code point through ICU's value
// names: the engine's number must be the position of ICU's name in `names`
// (after `older`, which maps classes newer than the numbering).
void compareEnumerated(UProperty property, UPropertyNameChoice choice, const std::vector<std::string>& names,
                       int32_t (*ours)(int32_t), const std::vector<std::pair<std::string, std::string>>& older = {},
                       int32_t firstCode = 0) {
    // Counts reported differences so that the scan gives up after five. A table shifted by one
    // would otherwise report a failure for nearly every one of 1.1 million code points.
    int mismatches = 0;
    for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 5; c++) {
        const char* name = u_getPropertyValueName(property, u_getIntPropertyValue(c, property), choice);
        std::string n = name ? name : "";
        // Renaming has to come before the lookup. In the line break test ICU's EB becomes ID,
        // found at position 12, so the engine must answer 12; without the pair EB would be missing
        // from the list and go unchecked.
        for (const auto& [newer, old] : older)
            if (n == newer) n = old;
        int want = indexOf(names, n.c_str());
        if (want < 0) continue;  // a class the numbering does not have
        // The position counts from zero and firstCode shifts it for a numbering that starts
        // elsewhere. The calls in these tests leave it at 0.
        if (ours(c) != want + firstCode) {
            ADD_FAILURE() << std::hex << "U+" << c << ": " << ours(c) << " for " << n;
            mismatches++;
        }
    }
}

// These category numbers have gaps, so the list is built sparse: 64 slots with each short name
// placed at its own number, such as Lu in slot 21 and Ll in slot 17. The unused slots hold no
// category name and so match none.
TEST(UnicodeProperties, GeneralCategoryMatchesIcu) {
    std::vector<std::string> names(64);
    const char* pairs[][2] = {{"Cc", "9"},  {"Cf", "10"}, {"Cn", "11"}, {"Co", "12"}, {"Cs", "13"}, {"Ll", "17"},
                              {"Lm", "18"}, {"Lo", "19"}, {"Lt", "20"}, {"Lu", "21"}, {"Mc", "25"}, {"Me", "26"},
                              {"Mn", "27"}, {"Nd", "33"}, {"Nl", "34"}, {"No", "35"}, {"Pc", "41"}, {"Pd", "42"},
                              {"Pe", "43"}, {"Pf", "44"}, {"Pi", "45"}, {"Po", "46"}, {"Ps", "47"}, {"Sc", "49"},
                              {"Sk", "50"}, {"Sm", "51"}, {"So", "52"}, {"Zl", "57"}, {"Zp", "58"}, {"Zs", "59"}};
    for (auto& p : pairs) names[size_t(std::stoi(p[1]))] = p[0];
    compareEnumerated(UCHAR_GENERAL_CATEGORY, U_SHORT_PROPERTY_NAME, names, unicodeGeneralCategory);
}

// The order of both lists is the numbering under test: H2 stands at position 21 and H3 at 22, the
// values EdgeCases expects for U+AC00 and U+AC01. Moving or inserting a name changes the expected
// number of every later class. In the word list WSegSpace counts as Other, so a plain space must
// give 7.
TEST(UnicodeProperties, BreakClassesMatchIcu) {
    compareEnumerated(UCHAR_LINE_BREAK, U_SHORT_PROPERTY_NAME,
                      {"OP", "CL", "QU", "GL", "NS", "EX", "SY", "IS", "PR", "PO", "NU", "AL", "ID", "IN",
                       "HY", "BA", "BB", "B2", "ZW", "CM", "WJ", "H2", "H3", "JL", "JV", "JT", "CB", "BK",
                       "CR", "LF", "NL", "SP", "CP", "HL", "RI", "AI", "SA", "SG", "XX", "CJ"},
                      unicodeLineBreak, {{"EB", "ID"}, {"EM", "CM"}, {"ZWJ", "CM"}});
    compareEnumerated(UCHAR_WORD_BREAK, U_LONG_PROPERTY_NAME,
                      {"ExtendNumLet", "Format", "Katakana", "ALetter", "MidLetter", "MidNum", "Numeric", "Other",
                       "CR", "LF", "Extend", "MidNumLet", "Newline", "Single_Quote", "Double_Quote", "Hebrew_Letter",
                       "Regional_Indicator"},
                      unicodeWordBreak, {{"ZWJ", "Extend"}, {"WSegSpace", "Other"}});
}

// The named classes end at 12 with Regional_Indicator, while the engine also returns 13 and above.
// The lambda translates those to ICU's numbering before comparing; it captures nothing, which is
// what lets it convert to the plain function pointer compareEnumerated takes.
TEST(UnicodeProperties, GraphemeClassesMatchIcu) {
    compareEnumerated(UCHAR_GRAPHEME_CLUSTER_BREAK, U_LONG_PROPERTY_NAME,
                      {"Other", "CR", "LF", "Control", "Extend", "L", "V", "T", "LV", "LVT", "Prepend",
                       "SpacingMark", "Regional_Indicator"},
                      [](int32_t c) {
                          int32_t v = unicodeGraphemeBreak(c);
                          if (v >= 13) {  // the system's syllable classes: ICU's own class then
                              const char* n = u_getPropertyValueName(
                                  UCHAR_GRAPHEME_CLUSTER_BREAK, u_getIntPropertyValue(c, UCHAR_GRAPHEME_CLUSTER_BREAK),
                                  U_LONG_PROPERTY_NAME);
                              // Regional_Indicator is left out here on purpose of the check: a
                              // code point of that class numbered 13 or more turns into -1 and is
                              // reported, as does one ICU calls ZWJ.
                              std::vector<std::string> all = {"Other", "CR", "LF", "Control", "Extend", "L", "V",
                                                              "T", "LV", "LVT", "Prepend", "SpacingMark"};
                              return int32_t(indexOf(all, n ? n : ""));
                          }
                          return v;
                      },
                      {{"ZWJ", "Extend"}});
    // The translation above accepts any number from 13 up, so which one a character gets is
    // settled only by these fixed samples.
    EXPECT_EQ(unicodeGraphemeBreak(0x094D), 14);
    EXPECT_EQ(unicodeGraphemeBreak(0x0915), 15);
    EXPECT_EQ(unicodeGraphemeBreak(0x1B44), 13);
}

// Each list is again in the order of the engine's numbers, so a property passes only if its values
// run from 0 in exactly this sequence: bidi class L is 8, width W is 5 and joining type D is 3.
TEST(UnicodeProperties, BidiWidthAndJoiningMatchIcu) {
    compareEnumerated(UCHAR_BIDI_CLASS, U_SHORT_PROPERTY_NAME,
                      {"AL", "AN", "B", "BN", "CS", "EN", "ES", "ET", "L", "LRE", "LRO", "NSM", "ON", "PDF", "R",
                       "RLE", "RLO", "S", "WS", "FSI", "LRI", "PDI", "RLI"},
                      unicodeBidiClass);
    compareEnumerated(UCHAR_EAST_ASIAN_WIDTH, U_SHORT_PROPERTY_NAME, {"A", "F", "H", "Na", "N", "W"},
                      unicodeEastAsianWidth);
    compareEnumerated(UCHAR_JOINING_TYPE, U_SHORT_PROPERTY_NAME, {"U", "C", "T", "D", "L", "R"}, unicodeJoiningType);
}

// Scripts need their own loop because they have three exceptions compareEnumerated does not know:
// unlisted code points are skipped, common and inherited ones share 254, and scripts absent from
// the list must give 0 instead of being passed over.
TEST(UnicodeProperties, ScriptsMatchIcu) {
    // The index is the script number. The entries "-" match no ICU short name and only keep their
    // places, so that the scripts after them hold their numbers; Hang, for example, lands on 23.
    const std::vector<std::string> codes = {
        "", "Arab", "Armn", "Bali", "Beng", "Bopo", "Brai", "Bugi", "Buhd", "Cans", "Cher", "-", "Cprt", "Cyrl",
        "Deva", "Dsrt", "Ethi", "Geor", "Glag", "Goth", "Grek", "Gujr", "Guru", "Hang", "Hani", "Hano", "Hebr",
        "Hira", "-", "Ital", "Kana", "Khar", "Khmr", "Knda", "Laoo", "Latn", "Limb", "Linb", "Mlym", "Mong", "Mymr",
        "Nkoo", "Ogam", "Orya", "Osma", "Phag", "Phnx", "Runr", "Shaw", "Sinh", "Sylo", "Syrc", "Tagb", "Tale",
        "Talu", "Taml", "Telu", "Tfng", "Tglg", "Thaa", "Thai", "Tibt", "Ugar", "Xpeo", "Xsux", "Yiii", "Copt",
        "Cari", "Cham", "Kali", "Lepc", "Lyci", "Lydi", "Olck", "Rjng", "Saur", "Sund", "Vaii", "Armi", "Avst",
        "Bamu", "Batk", "Brah", "Egyp", "Java", "Kthi", "Lisu", "Mand", "Merc", "Mero", "Mtei", "Orkh", "Phli",
        "Plrd", "Prti", "Samr", "Sarb", "Shrd", "Sora", "Takr", "Tavt", "Lana", "Cakm", "Aghb", "Bass", "Dupl",
        "Elba", "Gran", "Hmng", "Khoj", "Lina", "Mahj", "Mani", "Mend", "Modi", "Mroo", "Narb", "Nbat", "Palm",
        "Pauc", "Perm", "Phlp", "Sidd", "Sind", "Tirh", "Wara"};
    int mismatches = 0;
    for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 5; c++) {
        UErrorCode status = U_ZERO_ERROR;
        UScriptCode script = uscript_getScript(c, &status);
        std::string code = uscript_getShortName(script);
        if (code == "Zzzz") continue;  // unlisted: takes the range in front of it
        // The two comparisons bind tighter than the conditional, so either Zyyy (common) or Zinh
        // (inherited) selects 254. Both have to be caught before the lookup, whose -1 would become
        // 0 in the next step.
        int want = code == "Zyyy" || code == "Zinh" ? 254 : indexOf(codes, code.c_str());
        if (want < 0) want = 0;  // scripts newer than the numbering
        if (unicodeScript(c) != want) {
            ADD_FAILURE() << std::hex << "U+" << c << ": " << std::dec << unicodeScript(c) << " for " << code;
            mismatches++;
        }
    }
    // ICU reports private use as Zzzz, which the loop skips, so this value needs a check of its
    // own.
    EXPECT_EQ(unicodeScript(0xE000), 23);  // private use: the script of the range in front (Hangul)
}

// Walks the whole code space with ASSERT, which leaves the test at the first difference; that is
// why no mismatch limit is kept here.
TEST(UnicodeProperties, BinaryPropertiesAndMirrorsMatchIcu) {
    for (UChar32 c = 0; c <= 0x10FFFF; c++) {
        // Unicode counts these selectors as default ignorable, but the engine keeps the two groups
        // disjoint. U+FE0F must therefore be a variation selector and not default ignorable,
        // although ICU's property is true for it.
        bool selector = (c >= 0x180B && c <= 0x180D) || (c >= 0xFE00 && c <= 0xFE0F) || (c >= 0xE0100 && c <= 0xE01EF);
        ASSERT_EQ(isUnicodeWhiteSpace(c), bool(u_hasBinaryProperty(c, UCHAR_WHITE_SPACE))) << std::hex << c;
        ASSERT_EQ(isDefaultIgnorable(c), u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) && !selector)
            << std::hex << c;
        ASSERT_EQ(isVariationSelector(c), selector) << std::hex << c;
        // The mirror comparison covers the 16-bit range only. For a character without a mirror ICU
        // returns the character itself, and the engine must do the same.
        if (c <= 0xFFFF) {
            ASSERT_EQ(unicodeMirror(c), u_charMirror(c)) << std::hex << c;
        }
        UChar32 pair = u_getBidiPairedBracket(c);
        int type = u_getIntPropertyValue(c, UCHAR_BIDI_PAIRED_BRACKET_TYPE);
        if (type == U_BPT_NONE) {
            ASSERT_EQ(unicodeBracketPair(c), 0) << std::hex << c;
        } else {
            // A bracket number packs two facts: the lowest bit tells closing from opening, and the
            // rest names the pair. U+0028 gives 2 and U+0029 gives 3; shifted right, both are pair
            // 1. Zero is kept for characters that are no brackets.
            int32_t n = unicodeBracketPair(c);
            ASSERT_EQ(n & 1, type == U_BPT_OPEN ? 0 : 1) << std::hex << c;
            ASSERT_EQ(n >> 1, unicodeBracketPair(pair) >> 1) << std::hex << c;
        }
    }
}

// Maps each code point on its own in both directions, with and without Turkic rules, and compares
// the full result including its length.
TEST(UnicodeProperties, CaseMappingMatchesIcu) {
    int mismatches = 0;
    for (UChar32 c = 0; c <= 0x10FFFF && mismatches < 5; c++) {
        // A lone surrogate is no character to map: the engine returns a count of 0 for it, as
        // EdgeCases checks.
        if (c >= 0xD800 && c <= 0xDFFF) continue;
        for (bool upper : {true, false}) {
            // The empty locale selects ICU's root rules and goes with flags 0, while "tr" goes
            // with kCaseTurkic; the test of locale[0] below keeps the two sides in step.
            for (const char* locale : {"", "tr"}) {
                UChar in[2], out[8];
                int32_t inLength = 0;
                // Writes one unit, or two for a code point above U+FFFF, and advances inLength to
                // match, so in[] needs exactly two places.
                U16_APPEND_UNSAFE(in, inLength, c);
                UErrorCode status = U_ZERO_ERROR;
                int32_t n = upper ? u_strToUpper(out, 8, in, inLength, locale, &status)
                                  : u_strToLower(out, 8, in, inLength, locale, &status);
                // Fixed arrays, not vectors: the loop runs four million
                // times, and an allocation costs most of it under the
                // address sanitizer.
                int32_t want[8];
                int32_t wanted = 0;
                // ICU answers in UTF-16 units and the engine in code points, so surrogate pairs
                // are joined before the two are compared.
                for (int32_t i = 0; i < n;) {
                    UChar32 cp;
                    U16_NEXT(out, i, n, cp);
                    want[wanted++] = cp;
                }
                // Three places are enough, since Unicode's full case mappings expand one character
                // to at most three.
                int32_t got[3];
                int32_t count = upper ? toUpperCase(c, locale[0] ? kCaseTurkic : 0, got)
                                      : toLowerCase(c, locale[0] ? kCaseTurkic : 0, got);
                // A code point on its own has no context: final sigma,
                // Lithuanian dots and the Turkic dot after I take their
                // context-free forms in ICU as well.
                if (!std::equal(got, got + count, want, want + wanted)) {
                    ADD_FAILURE() << std::hex << "U+" << c << (upper ? " upper" : " lower") << " locale " << locale;
                    mismatches++;
                }
            }
        }
    }
}

// Takes each character's full canonical decomposition from ICU, composes it with the engine and
// requires a character that decomposes to the same sequence. It need not be the one started from.
TEST(UnicodeProperties, CompositionOfCanonicalDecompositions) {
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    ASSERT_TRUE(U_SUCCESS(status));
    int composedCount = 0, singletons = 0, longest = 0;
    for (UChar32 c = 0xA0; c <= 0xFFFF; c++) {
        // Precomposed Hangul syllables are left out of the round trip; EdgeCases tries the two
        // kinds of Hangul composition separately.
        if (c >= 0xAC00 && c <= 0xD7A3) continue;
        icu::UnicodeString decomposed;
        // False means that the character has no decomposition, so there is nothing to compose.
        if (!nfd->getDecomposition(c, decomposed)) continue;
        std::vector<int32_t> seq;
        for (int32_t i = 0; i < decomposed.length();) {
            UChar32 cp = decomposed.char32At(i);
            seq.push_back(cp);
            i += U16_LENGTH(cp);
        }
        // The round trip is limited to sequences whose members all fit in 16 bits.
        if (std::any_of(seq.begin(), seq.end(), [](int32_t cp) { return cp > 0xFFFF; })) continue;
        int32_t composed = composeSequence(seq.data(), int32_t(seq.size()));
        // The lowest code point with this decomposition is stored; singleton
        // decompositions (U+2126 to U+03A9) map back as well.
        ASSERT_GE(composed, 0) << std::hex << c;
        // Several characters can share a decomposition. U+212B and U+00C5 both become U+0041
        // U+030A; the engine answers U+00C5, which is lower than U+212B and passes. Decomposing
        // the answer again proves that it is an equivalent and not just some smaller number.
        ASSERT_LE(composed, c) << std::hex << c;
        icu::UnicodeString again;
        ASSERT_TRUE(nfd->getDecomposition(composed, again)) << std::hex << c;
        ASSERT_EQ(again, decomposed) << std::hex << c;
        composedCount++;
        if (seq.size() == 1) singletons++;
        longest = std::max(longest, int(seq.size()));
    }
    // These totals guard against an empty success: were the skips above to drop nearly everything,
    // the loop would pass without having tested anything.
    EXPECT_GT(composedCount, 1000);
    EXPECT_GT(singletons, 10);
    EXPECT_EQ(longest, 4);
    // A prefix of a decomposition that is no decomposition itself composes
    // to nothing, nor does a sequence that runs on past one.
    const int32_t prefix[] = {0x3B1, 0x313};            // a prefix of U+1F80's four
    // The first three members are the decomposition of U+01FA. The extra U+0301 must make the
    // whole fail instead of yielding that shorter match.
    const int32_t past[] = {0x41, 0x30A, 0x301, 0x301};
    const int32_t ohm[] = {0x3A9};
    EXPECT_EQ(composeSequence(prefix, 2), 0x1F00);      // ... but one of U+1F00's
    EXPECT_EQ(composeSequence(prefix, 1), -1);
    EXPECT_EQ(composeSequence(past, 4), -1);
    EXPECT_EQ(composeSequence(ohm, 1), 0x2126);
    // An empty sequence composes to nothing, even though the array behind it holds a valid one.
    EXPECT_EQ(composeSequence(ohm, 0), -1);
}

TEST(UnicodeProperties, EdgeCases) {
    // Each row pairs a call's result with the number expected, and the index in the failure
    // message leads back to the row. U+2329 and U+3008 are canonically equivalent, so both give 24
    // and either matches the closing U+3009, whose 25 belongs to the same pair 12. Values outside
    // the code space, -5 and 0x110000, must give 0.
    struct Case {
        int32_t got, want;
    } cases[] = {
        {unicodeGeneralCategory(0x100), kCategoryLu},
        {unicodeGeneralCategory(0x101), kCategoryLl},
        {unicodeGraphemeBreak(0xAC00), 8},
        {unicodeLineBreak(0xAC00), 21},
        {unicodeGraphemeBreak(0xAC01), 9},
        {unicodeLineBreak(0xAC01), 22},
        {unicodeBracketPair(0x28), 2},
        {unicodeBracketPair(0x29), 3},
        {unicodeBracketPair(0x2329), 24},
        {unicodeBracketPair(0x3008), 24},
        {unicodeBracketPair(0x3009), 25},
        {unicodeMirror(0x28), 0x29},
        {unicodeMirror(0x2215), 0x29F5},
        {unicodeMirror(0x41), 0x41},
        {unicodeGeneralCategory(-5), 0},
        {unicodeScript(0x110000), 0},
    };
    for (size_t i = 0; i < std::size(cases); i++) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
    int32_t out[3];
    EXPECT_EQ(toLowerCase(0x1E9E, 0, out), 1);
    EXPECT_EQ(out[0], 0xDF);
    // U+01C5 is the titlecase form of a letter with three cases, so it changes in both directions:
    // up to U+01C4 and down to U+01C6.
    EXPECT_EQ(toUpperCase(0x1C5, 0, out), 1);
    EXPECT_EQ(out[0], 0x1C4);
    EXPECT_EQ(toLowerCase(0x1C5, 0, out), 1);
    EXPECT_EQ(out[0], 0x1C6);
    // The return value is the number of code points written. Sharp s becomes two letters S by
    // default, and the single U+1E9E only when the flag asks for it.
    EXPECT_EQ(toUpperCase(0xDF, 0, out), 2);
    EXPECT_EQ(out[1], 0x53);
    EXPECT_EQ(toUpperCase(0xDF, kCaseGermanCapitalSharpS, out), 1);
    EXPECT_EQ(out[0], 0x1E9E);
    EXPECT_EQ(toUpperCase(0x69, kCaseTurkic, out), 1);
    EXPECT_EQ(out[0], 0x130);
    EXPECT_EQ(toLowerCase(0x49, kCaseTurkic, out), 1);
    EXPECT_EQ(out[0], 0x131);
    // Without Turkic rules the dot of U+0130 survives as a separate combining U+0307, so one
    // character becomes two.
    EXPECT_EQ(toLowerCase(0x130, 0, out), 2);
    EXPECT_EQ(out[1], 0x307);
    // Full uppercasing would split the iota subscript off as a second letter; the flag keeps it
    // attached, which gives one code point.
    EXPECT_EQ(toUpperCase(0x1F80, kCaseKeepIotaSubscript, out), 1);
    EXPECT_EQ(out[0], 0x1F88);
    EXPECT_EQ(toUpperCase(0xD800, 0, out), 0);
    int32_t a[] = {0x41, 0x308, 0x304}, aa[] = {0x41, 0x41}, ring[] = {0x41, 0x30A}, lv[] = {0x1100, 0x1161},
            lvt[] = {0xAC00, 0x11A8};
    EXPECT_EQ(composeSequence(a, 3), 0x1DE);
    EXPECT_EQ(composeSequence(aa, 2), -1);
    EXPECT_EQ(composeSequence(ring, 2), 0xC5);
    // Hangul composes in steps: a leading consonant and a vowel give U+AC00, and that syllable
    // with a trailing consonant gives U+AC01.
    EXPECT_EQ(composeSequence(lv, 2), 0xAC00);
    EXPECT_EQ(composeSequence(lvt, 2), 0xAC01);
    // Walks through malformed text. The high surrogate before U+0041 yields -2 and uses up one
    // unit, so the letter is still read. The pair at 2 and 3 gives U+1F600. The low surrogate at 4
    // yields -2 and takes the following unit with it, leaving the index at 6. After the last
    // letter the end is reported as -1.
    const uint16_t units[] = {0xD800, 0x41, 0xD83D, 0xDE00, 0xDC00, 0xDC00, 0x42};
    int32_t index = 0;
    EXPECT_EQ(nextCodePointUtf16(units, &index, 7), -2);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(nextCodePointUtf16(units, &index, 7), 0x41);
    EXPECT_EQ(nextCodePointUtf16(units, &index, 7), 0x1F600);
    EXPECT_EQ(nextCodePointUtf16(units, &index, 7), -2);
    EXPECT_EQ(index, 6);
    EXPECT_EQ(nextCodePointUtf16(units, &index, 7), 0x42);
    EXPECT_EQ(nextCodePointUtf16(units, &index, 7), -1);
}

}  // namespace
}  // namespace tuvo
