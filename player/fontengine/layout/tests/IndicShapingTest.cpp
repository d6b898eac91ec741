// Indic and Khmer shaping of real fonts against HarfBuzz (hb-shape): glyph
// ids, advances and offsets. Clusters differ by design: our reordering
// moves records and leaves the cluster entries where they stand (so the
// character positions along the run stay ascending), where HarfBuzz merges
// the clusters of a reordered syllable into one.

#include <gtest/gtest.h>

#include "player/fontengine/layout/IndicShaper.h"
#include "player/fontengine/layout/tests/ShapingTestSupport.h"

namespace tuvo {
namespace {

const std::string kNoto = "/usr/share/fonts/truetype/noto/";
const std::string kFeatures = "-rclt,-calt,-curs,-frac,-numr,-dnom,-rvrn";

struct Case {
    const char* font;
    const char* text;
};

TEST(IndicShaping, GlyphsAndPositionsMatchHarfBuzz) {
    const Case cases[] = {
        {"NotoSansDevanagari-Regular.ttf", "नमस्ते हिन्दी क्षि र्क कि प्रेम क् धर्म अर्थ स्त्री"},
        {"NotoSerifDevanagari-Regular.ttf", "संस्कृत विद्यालय"},
        {"NotoSansBengali-Regular.ttf", "বাংলা প্রকৃতি র্ক কোথায়"},
        {"NotoSansGujarati-Regular.ttf", "ગુજરાતી ર્ક"},
        {"NotoSansGurmukhi-Regular.ttf", "ਪੰਜਾਬੀ ਪ੍ਰ"},
        {"NotoSansTamil-Regular.ttf", "தமிழ் கொ க்ஷ"},
        {"NotoSansTelugu-Regular.ttf", "తెలుగు క్ర"},
        {"NotoSansKannada-Regular.ttf", "ಕನ್ನಡ ಕ್ರ ರ್ಕ"},
        {"NotoSansMalayalam-Regular.ttf", "മലയാളം ക്ര"},
        {"NotoSansOriya-Regular.ttf", "ଓଡ଼ିଆ କ୍ର"},
        {"NotoSansKhmer-Regular.ttf", "ខ្មែរ ក្រុង"},
    };
    for (const Case& c : cases) {
        std::string path = kNoto + c.font;
        SCOPED_TRACE(path + " " + c.text);
        test::LoadedFont font(path);
        ASSERT_NE(font.font, nullptr) << "fonts-noto-core missing: scripts/install-deps installs it";
        std::vector<test::ShapedGlyph> expected = test::shapeWithHarfBuzz(path, c.text, kFeatures);
        ASSERT_FALSE(expected.empty()) << "hb-shape did not run";
        int32_t err = 0;
        std::vector<test::ShapedGlyph> ours = test::shapeWithEngine(font.font, c.text, &err);
        EXPECT_EQ(err, 0);
        EXPECT_TRUE(test::clearReorderedClusters(ours, expected));
        EXPECT_EQ(test::describe(ours), test::describe(expected));
    }
}

TEST(IndicShaping, CategoriesOfTheCharacterTables) {
    struct Row {
        uint32_t c, category;
    };
    for (Row r : {Row{0x0915, 0x01}, Row{0x0930, 0x71}, Row{0x093C, 0x35}, Row{0x093F, 0x04}, Row{0x093E, 0x14},
                  Row{0x0947, 0x24}, Row{0x0943, 0x34}, Row{0x094D, 0x02}, Row{0x0901, 0x26}, Row{0x0903, 0x16},
                  Row{0x09AC, 0x41}, Row{0x09AF, 0x81}, Row{0x09B0, 0x51}, Row{0x09CB, 0x0C}, Row{0x1780, 0x41},
                  Row{0x1788, 0x81}, Row{0x179A, 0xC1}, Row{0x17D2, 0x02}, Row{0x17CA, 0x65}, Row{0x0020, 0x01},
                  Row{0x25CC, 0x01}, Row{0x0041, 0x00}})
        EXPECT_EQ(indicCategory(r.c), r.category) << std::hex << r.c;
}

// A split vowel's first part stands before the consonant; the reph goes
// after the base; a final halant stays visible.
TEST(IndicShaping, PreparationAndReorderingOfSyllables) {
    test::LoadedFont bengali(kNoto + "NotoSansBengali-Regular.ttf");
    ASSERT_NE(bengali.font, nullptr);
    int32_t err = 0;
    std::vector<test::ShapedGlyph> split = test::shapeWithEngine(bengali.font, "কো", &err);
    ASSERT_EQ(split.size(), 3u);
    // The e part (in its word-initial form) before KA, the aa part after it.
    EXPECT_NE(split[0].glyph, FontFile::glyphForChar(&err, bengali.font, 0x0995));
    EXPECT_EQ(split[1].glyph, FontFile::glyphForChar(&err, bengali.font, 0x0995));
    EXPECT_EQ(split[2].glyph, FontFile::glyphForChar(&err, bengali.font, 0x09BE));
    test::LoadedFont devanagari(kNoto + "NotoSansDevanagari-Regular.ttf");
    ASSERT_NE(devanagari.font, nullptr);
    std::vector<test::ShapedGlyph> reph = test::shapeWithEngine(devanagari.font, "र्क", &err);
    ASSERT_EQ(reph.size(), 2u);
    EXPECT_EQ(reph[0].glyph, FontFile::glyphForChar(&err, devanagari.font, 0x0915));
    // KA VIRAMA ZWNJ SSA: no conjunct, the halant stays visible and the
    // joiner leaves no record (HarfBuzz keeps it as a blank glyph).
    std::vector<test::ShapedGlyph> halant = test::shapeWithEngine(devanagari.font, "क्\u200Cष", &err);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(halant.size(), 3u);
    EXPECT_EQ(halant[0].glyph, FontFile::glyphForChar(&err, devanagari.font, 0x0915));
    EXPECT_EQ(halant[1].glyph, FontFile::glyphForChar(&err, devanagari.font, 0x094D));
    EXPECT_EQ(halant[2].glyph, FontFile::glyphForChar(&err, devanagari.font, 0x0937));
    std::vector<test::ShapedGlyph> conjunct = test::shapeWithEngine(devanagari.font, "क्ष", &err);
    EXPECT_EQ(conjunct.size(), 1u);
}

}  // namespace
}  // namespace tuvo
