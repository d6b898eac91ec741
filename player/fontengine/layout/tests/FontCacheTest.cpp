// The fallback font registry: bucket order, the candidate walk through
// locale parents, block classes against Unicode's Blocks.txt, and shaping a
// mixed-script string whose characters each end up on a font that has them
// (system fonts through fontconfig).

#include "player/fontengine/layout/FontCache.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "player/fontengine/FontContext.h"
#include "player/fontengine/layout/TextShaper.h"
#include "player/fontengine/layout/tests/ShapingTestSupport.h"
#include "player/fontengine/layout/tests/UnicodeTestData.h"

namespace tuvo {
namespace {

// An owner that opens nothing and remembers what it was asked for.
struct RecordingOwner {
    // Has to stay the first member: open receives a pointer to base and casts it back to the whole
    // RecordingOwner.
    FallbackFontOwner base;
    std::vector<std::string> asked;

    RecordingOwner() { base.open = open; }
    // Returning null makes each candidate fail, so the iterator moves on to the next and asked
    // ends up with the complete list in order. Names are narrowed unit by unit, which keeps only
    // ASCII names intact.
    static FontFile* open(FallbackFontOwner* owner, const EngineAllocator*, int32_t*, const FontNameRecord* name, void*) {
        std::string text;
        for (int32_t i = 0; i < name->length; ++i) text.push_back(static_cast<char>(name->text[i]));
        reinterpret_cast<RecordingOwner*>(owner)->asked.push_back(text);
        return nullptr;
    }
};

// Walks the iterator to its end for one script, character and locale and returns the names
// requested on the way. asked is cleared first, so one cache and owner can serve several calls.
std::vector<std::string> candidates(FontCache* cache, RecordingOwner* owner, uint32_t script, uint32_t c,
                                    const char* locale) {
    owner->asked.clear();
    int32_t err = 0;
    std::string l(locale);
    FallbackFontIterator* it = FallbackFontIterator::create(cache, script, c, findLocaleRecord(l.data(), l.size()),
                                                            nullptr, &err);
    while (FallbackFontIterator::hasNext(it)) EXPECT_EQ(FallbackFontIterator::next(it), nullptr);
    FallbackFontIterator::destroy(it);
    return owner->asked;
}

const char16_t kA[] = u"A";
const char16_t kB[] = u"B";
// The length counts UTF-16 units without the terminator. The text arrays have static storage, so
// the records stay valid for as long as a cache may refer to them.
const FontNameRecord kNameA = {reinterpret_cast<const uint16_t*>(kA), 1};
const FontNameRecord kNameB = {reinterpret_cast<const uint16_t*>(kB), 1};

TEST(FontCache, BucketsKeepRegistrationOrder) {
    RecordingOwner owner;
    int32_t err = 0;
    FontCache* cache = FontCache::create(defaultEngineAllocator(), &err, &owner.base);
    ASSERT_NE(cache, nullptr);
    const LocaleRecord* root = rootLocaleRecord();
    FontCache::addScriptFallback(cache, 35, root, &kNameA);
    FontCache::addScriptFallback(cache, 35, root, &kNameB);
    FontCache::addScriptFallback(cache, 126, root, &kNameB);  // ignored
    FontCache::addClassFallback(cache, 0, root, &kNameB);
    ASSERT_NE(cache->scripts[35], nullptr);
    // Both names were added for the same script and locale, so they share one bucket and no second
    // one is linked behind it.
    EXPECT_EQ(cache->scripts[35]->next, nullptr);
    // A and B come from the script list, the last B from the list of class 0, to which 'x'
    // belongs. A name found in both lists is tried twice.
    EXPECT_EQ(candidates(cache, &owner, 35, 'x', "en_US"), (std::vector<std::string>{"A", "B", "B"}));
    // A script code past the table goes straight to the class lists.
    EXPECT_EQ(candidates(cache, &owner, 200, 'x', "en_US"), (std::vector<std::string>{"B"}));
    // A class with no bucket yields nothing after the script lists.
    EXPECT_EQ(candidates(cache, &owner, 35, 0x0E01, "en"), (std::vector<std::string>{"A", "B"}));
    int names = 0;
    // The lambda must convert to a function pointer and so cannot capture names; a static pointer
    // can be used without a capture.
    static int* counter;
    counter = &names;
    FontCache::destroy(cache, [](const FontNameRecord*) { ++*counter; });
    // The callback runs once per accepted registration, not once per distinct name: A and B for
    // the script, B again for the class. The ignored script 126 adds nothing.
    EXPECT_EQ(names, 3);
}

TEST(FontCache, DeviceTableCandidatesWalkTheLocaleChain) {
    RecordingOwner owner;
    int32_t err = 0;
    FontCache* cache = FontCache::create(defaultEngineAllocator(), &err, &owner.base);
    registerDeviceFallbacks(cache);
    EXPECT_EQ(cache->err, 0);
    // The same two names come first from the script's list and then again from the list of the
    // character's class.
    EXPECT_EQ(candidates(cache, &owner, 60, 0x0E01, "th"),
              (std::vector<std::string>{"Thonburi", "Arial Unicode MS", "Thonburi", "Arial Unicode MS"}));
    // In this case and the next, the locale changes only the names ahead of Times New Roman: Heiti
    // TC for zh_HK, Hiragino Kaku Gothic ProN and Heiti J for ja_JP. The three names after it are
    // the same.
    EXPECT_EQ(candidates(cache, &owner, 24, 0x6F22, "zh_HK"),
              (std::vector<std::string>{"Heiti TC", "Times New Roman", "Heiti TC", "Heiti SC",
                                        "Hiragino Kaku Gothic ProN"}));
    EXPECT_EQ(candidates(cache, &owner, 24, 0x6F22, "ja_JP"),
              (std::vector<std::string>{"Hiragino Kaku Gothic ProN", "Heiti J", "Times New Roman", "Heiti TC",
                                        "Heiti SC", "Hiragino Kaku Gothic ProN"}));
    EXPECT_EQ(candidates(cache, &owner, 14, 0x0915, "hi"), (std::vector<std::string>{"Devanagari Sangam MN"}));
    FontCache::destroy(cache, nullptr);
}

TEST(FontCache, ClassesFollowTheUnicodeBlocks) {
    // A chosen set of blocks, not all of them; blocks of the file that are not listed here are
    // passed over. Several blocks may share a class, as Hiragana and Katakana do with 56.
    const std::map<std::string, uint32_t> expected = {
        {"Greek and Coptic", 1}, {"Cyrillic", 2}, {"Armenian", 3}, {"Hebrew", 5}, {"Arabic", 6}, {"Syriac", 7},
        {"Thaana", 8}, {"NKo", 9}, {"Devanagari", 10}, {"Bengali", 11}, {"Gurmukhi", 12}, {"Gujarati", 13},
        {"Oriya", 14}, {"Tamil", 15}, {"Telugu", 16}, {"Kannada", 17}, {"Malayalam", 18}, {"Sinhala", 19},
        {"Thai", 20}, {"Lao", 21}, {"Tibetan", 22}, {"Myanmar", 23}, {"Georgian", 4}, {"Hangul Jamo", 24},
        {"Ethiopic", 25}, {"Cherokee", 26}, {"Ogham", 28}, {"Runic", 29}, {"Khmer", 34}, {"Mongolian", 35},
        {"General Punctuation", 44}, {"Mathematical Operators", 47}, {"Optical Character Recognition", 48},
        {"Braille Patterns", 49}, {"Glagolitic", 50}, {"Tifinagh", 51}, {"CJK Radicals Supplement", 52},
        {"Kangxi Radicals", 53}, {"Ideographic Description Characters", 54}, {"CJK Symbols and Punctuation", 55},
        {"Hiragana", 56}, {"Katakana", 56}, {"Bopomofo", 57}, {"Kanbun", 58}, {"CJK Strokes", 59},
        {"CJK Unified Ideographs", 61}, {"Yijing Hexagram Symbols", 62}, {"Yi Syllables", 63},
        {"Hangul Syllables", 24}, {"Vertical Forms", 72}, {"Arabic Presentation Forms-B", 6},
        {"Byzantine Musical Symbols", 91}, {"Tai Xuan Jing Symbols", 92}, {"Mahjong Tiles", 94},
        {"Domino Tiles", 95}, {"CJK Unified Ideographs Extension B", 96},
        {"Miscellaneous Symbols and Pictographs", 97}, {"Latin Extended-A", 0}, {"Combining Diacritical Marks", 0},
    };
    std::vector<std::string> lines = test::readLines(test::unicodeDataPath("Blocks.txt"));
    ASSERT_FALSE(lines.empty()) << "unicode-data missing";
    size_t checked = 0;
    for (const std::string& line : lines) {
        if (line.empty() || line[0] == '#') continue;
        size_t dots = line.find(".."), semicolon = line.find(';');
        if (dots == std::string::npos || semicolon == std::string::npos) continue;
        // Skips the semicolon and the space after it, so the name matches the map key exactly.
        std::string name = line.substr(semicolon + 2);
        auto it = expected.find(name);
        if (it == expected.end()) continue;
        uint32_t lo = std::stoul(line.substr(0, dots), nullptr, 16), hi = std::stoul(line.substr(dots + 2), nullptr, 16);
        // Tests every code point of the block, assigned or not, and stops at the first wrong one,
        // which keeps a shifted range from printing thousands of failures. Characters below 0x100
        // are left to the two checks after the loop.
        for (uint32_t c = std::max(lo, 0x100u); c <= hi; ++c) ASSERT_EQ(fallbackClassOf(c), it->second) << name << " " << std::hex << c;
        ++checked;
    }
    // Fails if a listed block name never turned up in the file, which would otherwise leave its
    // class untested without notice.
    EXPECT_EQ(checked, expected.size());
    EXPECT_EQ(fallbackClassOf(0x41), 0u);
    EXPECT_EQ(fallbackClassOf(0xE9), 0u);
}

// Opens fallback fonts by family name through the font context.
struct ContextOwner {
    // First member for the same reason as in RecordingOwner: open casts from base to the whole
    // object.
    FallbackFontOwner base;
    // Must be declared before context. Members are initialized in declaration order, and the
    // initializer of context passes the address of err to create.
    int32_t err = 0;
    FontContext* context;
    ContextOwner() : context(FontContext::create(defaultEngineAllocator(), &err)) { base.open = open; }
    ~ContextOwner() { FontContext::destroy(context); }
    static FontFile* open(FallbackFontOwner* owner, const EngineAllocator*, int32_t* err, const FontNameRecord* name, void*) {
        FontRequest request = {name->text, name->length, 0, 0};
        return FontContext::openFont(err, reinterpret_cast<ContextOwner*>(owner)->context, request);
    }
};

TEST(FontCache, MixedScriptTextFindsAFontForEveryCharacter) {
    ContextOwner owner;
    ASSERT_NE(owner.context, nullptr);
    int32_t err = 0;
    FontCache* cache = FontCache::create(defaultEngineAllocator(), &err, &owner.base);
    static const char16_t arabic[] = u"Noto Sans Arabic";
    static const char16_t devanagari[] = u"Noto Sans Devanagari";
    static const char16_t cjk[] = u"Droid Sans Fallback";
    const FontNameRecord arabicName = {reinterpret_cast<const uint16_t*>(arabic), 16};
    const FontNameRecord devanagariName = {reinterpret_cast<const uint16_t*>(devanagari), 20};
    const FontNameRecord cjkName = {reinterpret_cast<const uint16_t*>(cjk), 19};
    // Arabic is registered by script code and the other two by character class (10 for Devanagari,
    // 61 for the unified ideographs), so one string exercises both ways of finding a fallback.
    FontCache::addScriptFallback(cache, 1, rootLocaleRecord(), &arabicName);
    FontCache::addClassFallback(cache, 10, rootLocaleRecord(), &devanagariName);
    FontCache::addClassFallback(cache, 61, rootLocaleRecord(), &cjkName);
    test::LoadedFont latin("/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf");
    ASSERT_NE(latin.font, nullptr);
    GlyphRun* run = test::runOfText(latin.font, test::utf16Of("Hello سلام नमस्ते 漢字 end"), -1);
    // Has to run before shapeRun, which cuts the run into items by the script and level that
    // analysis stores in each record.
    analyzeText(run, 0, run->count);
    // Shaping can change the number of records, so the loops below read run->count afresh and
    // never rely on the length of the input text.
    shapeRun(run, 0, run->count, cache, 0);
    EXPECT_EQ(run->err, 0);
    std::map<std::string, int> fonts;
    for (uint32_t i = 0; i < run->count; ++i) {
        const GlyphRecord& g = run->glyphs[i];
        EXPECT_NE(g.code, 0u) << "record " << i << " shows a missing glyph";
        // Checks both directions: a record on another font must carry the fallback flag, and one
        // still on the element's font must not.
        EXPECT_EQ(g.slotB != latin.font, (g.flags & kGlyphFromFallback) != 0) << i;
    }
    // Latin stays on the element's font; the other three scripts each on
    // their fallback.
    std::vector<FontFile*> distinct;
    for (uint32_t i = 0; i < run->count; ++i)
        if (std::find(distinct.begin(), distinct.end(), run->glyphs[i].slotB) == distinct.end())
            distinct.push_back(static_cast<FontFile*>(run->glyphs[i].slotB));
    // Four is Liberation Serif plus one font for each of the three other scripts, so no fallback
    // font was opened twice as separate objects.
    EXPECT_EQ(distinct.size(), 4u);
    EXPECT_EQ(run->glyphs[0].slotB, latin.font);
    EXPECT_EQ(run->glyphs[run->count - 1].slotB, latin.font);
    // The run and the cache go first, since they refer to the fonts and the owner, which are
    // destroyed only when the scope ends.
    GlyphRun::destroy(run);
    FontCache::destroy(cache, nullptr);
}

}  // namespace
}  // namespace tuvo
