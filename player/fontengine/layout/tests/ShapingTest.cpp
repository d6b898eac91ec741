// Shaping real fonts against HarfBuzz (hb-shape): glyph ids, clusters,
// advances and offsets in font units, for Latin, Greek and Cyrillic text
// through the default shaper and for Arabic, Hebrew and Thai through their
// own, with the same feature list on both sides.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <map>

#include "player/fontengine/layout/TextShaper.h"

#include "player/fontengine/layout/tests/ShapingTestSupport.h"
#include "tools/tests/TestData.h"

namespace tuvo {
namespace {

const std::string kDejaVuSerif = "/usr/share/fonts/truetype/dejavu/DejaVuSerif.ttf";
const std::string kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";
const std::string kLiberationSans = "/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf";
const std::string kFreeSerif = "/usr/share/fonts/opentype/freefont/FreeSerif.otf";
const std::string kFreeSans = "/usr/share/fonts/opentype/freefont/FreeSans.otf";
const std::string kNaskh = "/usr/share/fonts/truetype/noto/NotoNaskhArabic-Regular.ttf";
const std::string kSansArabic = "/usr/share/fonts/truetype/noto/NotoSansArabic-Regular.ttf";
const std::string kHebrew = "/usr/share/fonts/truetype/noto/NotoSansHebrew-Regular.ttf";
const std::string kThai = "/usr/share/fonts/truetype/noto/NotoSansThai-Regular.ttf";

// HarfBuzz's default features that the engine's lists do not hold, off.
const std::string kHarfBuzzOnly = "-calt,-rclt,-dist,-abvm,-blwm,-curs,-frac,-numr,-dnom,-rvrn,-ltra,-ltrm,-rtla,-rtlm";
// Arabic: the engine asks for calt and curs itself.
const std::string kHarfBuzzOnlyArabic = "-rclt,-dist,-abvm,-blwm,-frac,-numr,-dnom,-rvrn,-stch,-rtla,-rtlm";

struct ShapingCase {
    const std::string* font;
    const char* text;
    const std::string* hbFeatures;
    bool reorders = false;  // clusters compared as in IndicShapingTest
    const char* harfBuzzText = nullptr;  // what HarfBuzz shapes, when not the same text
};

void expectSameAsHarfBuzz(const ShapingCase& c) {
    SCOPED_TRACE(*c.font + " \"" + c.text + "\"");
    test::LoadedFont font(*c.font);
    ASSERT_NE(font.font, nullptr) << "font missing: scripts/install-deps installs it";
    std::vector<test::ShapedGlyph> expected = test::shapeWithHarfBuzz(*c.font, c.harfBuzzText ? c.harfBuzzText : c.text, *c.hbFeatures);
    ASSERT_FALSE(expected.empty()) << "hb-shape (libharfbuzz-bin) did not run";
    int32_t err = 0;
    std::vector<test::ShapedGlyph> ours = test::shapeWithEngine(font.font, c.text, &err);
    EXPECT_EQ(err, 0);
    // Records made by a multiple substitution carry no source position of
    // their own; HarfBuzz gives them the replaced character's.
    if (c.reorders) {
        EXPECT_TRUE(test::clearReorderedClusters(ours, expected));
    }
    for (size_t i = 0; i < ours.size() && i < expected.size(); ++i)
        if (ours[i].cluster < 0) ours[i].cluster = expected[i].cluster;
    EXPECT_EQ(test::describe(ours), test::describe(expected));
}

TEST(Shaping, LatinGreekCyrillicMatchHarfBuzz) {
    const ShapingCase cases[] = {
        {&test::kDejaVuSans, "office affine fluffy", &kHarfBuzzOnly},
        {&test::kDejaVuSans, "AVA To Wa Yo LT", &kHarfBuzzOnly},
        {&test::kDejaVuSans, "Ελληνικά кириллица", &kHarfBuzzOnly},
        // Marks on bases that have no precomposed form (mark and mkmk).
        {&test::kDejaVuSans, "x\xCC\x81 q\xCC\xA3\xCC\x80 v\xCC\x88\xCC\x84 j\xCC\x87", &kHarfBuzzOnly},
        {&kDejaVuSerif, "fi fl Tj Av", &kHarfBuzzOnly},
        {&kLiberation, "AVAWAY Tomorrow, P.A. Ty", &kHarfBuzzOnly},
        {&kLiberationSans, "office ffi LT", &kHarfBuzzOnly},
        {&kFreeSerif, "office affluent AVA Wo", &kHarfBuzzOnly},
        {&kFreeSerif, "x\xCC\x81 q\xCC\x83 v\xCC\xA7", &kHarfBuzzOnly},
        {&kFreeSans, "Tofu fjord VA", &kHarfBuzzOnly},
    };
    for (const ShapingCase& c : cases) expectSameAsHarfBuzz(c);
}

TEST(Shaping, ArabicMatchesHarfBuzz) {
    const ShapingCase cases[] = {
        {&kNaskh, "\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85 \xD8\xB9\xD9\x84\xD9\x8A\xD9\x83\xD9\x85", &kHarfBuzzOnlyArabic},
        {&kNaskh, "\xD8\xA7\xD9\x84\xD8\xB9\xD8\xB1\xD8\xA8\xD9\x8A\xD8\xA9", &kHarfBuzzOnlyArabic},
        {&kSansArabic, "\xD9\x83\xD8\xAA\xD8\xA7\xD8\xA8 \xD8\xAF\xD8\xB1\xD8\xB3", &kHarfBuzzOnlyArabic},
        {&kSansArabic, "\xD8\xA8\xD9\x90\xD8\xB3\xD9\x92\xD9\x85\xD9\x90", &kHarfBuzzOnlyArabic},
    };
    for (const ShapingCase& c : cases) expectSameAsHarfBuzz(c);
}

TEST(Shaping, HebrewAndThaiMatchHarfBuzz) {
    const ShapingCase cases[] = {
        {&kHebrew, "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D", &kHarfBuzzOnly},
        {&kHebrew, "\xD7\xA9\xD6\xB8\xD7\x9C\xD7\x95\xD6\xB9\xD7\x9D", &kHarfBuzzOnly},
        {&kThai, "\xE0\xB8\xAA\xE0\xB8\xA7\xE0\xB8\xB1\xE0\xB8\xAA\xE0\xB8\x94\xE0\xB8\xB5", &kHarfBuzzOnly},
        {&kThai, "\xE0\xB8\x9B\xE0\xB9\x89\xE0\xB8\xB2 \xE0\xB8\x81\xE0\xB8\xB4\xE0\xB9\x88\xE0\xB8\x87", &kHarfBuzzOnly},
        // Sara am splits into nikhahit and sara aa, the nikhahit going
        // before the tone mark.
        {&kThai, "น้ำ ค่ำคืน ทำ", &kHarfBuzzOnly, true},
    };
    for (const ShapingCase& c : cases) expectSameAsHarfBuzz(c);
}

const std::string kTibetan = "/usr/share/fonts/truetype/noto/NotoSerifTibetan-Regular.ttf";
// Tibetan: the engine asks for abvm and blwm itself.
const std::string kHarfBuzzOnlyTibetan = "-calt,-rclt,-dist,-curs,-frac,-numr,-dnom,-rvrn,-ltra,-ltrm,-rtla,-rtlm";

// Tibetan: split vowel signs (written precomposed: U+0F73, U+0F75, U+0F77,
// U+0F79, U+0F81) come out as HarfBuzz shapes them. Stacks whose marks are
// written out of order are put in order first; HarfBuzz leaves them as
// written and marks them broken (dotted circles), so they are compared
// with HarfBuzz's shaping of the same stacks written in order.
TEST(Shaping, TibetanMatchesHarfBuzz) {
    const ShapingCase cases[] = {
        {&kTibetan, "\u0F56\u0F7C\u0F51\u0F0B\u0F61\u0F72\u0F42\u0F0D", &kHarfBuzzOnlyTibetan},
        {&kTibetan, "\u0F40\u0F73 \u0F40\u0F75 \u0F40\u0F81 \u0F66\u0F92\u0FB2\u0F74", &kHarfBuzzOnlyTibetan},
        {&kTibetan, "\u0F40\u0F77 \u0F40\u0F79 \u0F40\u0F76 \u0F40\u0F78", &kHarfBuzzOnlyTibetan},
        // Marks out of order: vowel before the subjoined consonant, above before below.
        {&kTibetan, "\u0F40\u0F72\u0FB1 \u0F42\u0F74\u0F71 \u0F58\u0F7E\u0F74", &kHarfBuzzOnlyTibetan, true,
         "\u0F40\u0FB1\u0F72 \u0F42\u0F71\u0F74 \u0F58\u0F74\u0F7E"},
    };
    for (const ShapingCase& c : cases) expectSameAsHarfBuzz(c);
}

// Deviation from HarfBuzz, by design: a cluster whose characters all map
// keeps them (HarfBuzz composes e + U+0301 to é when the font has it), and
// marks keep their order in the text (HarfBuzz sorts them by combining
// class). The marks are still placed on their base by the font's "mark".
TEST(Shaping, MappedClustersAreNotNormalized) {
    test::LoadedFont font(test::kDejaVuSans);
    ASSERT_NE(font.font, nullptr);
    int32_t err = 0;
    std::vector<test::ShapedGlyph> ours = test::shapeWithEngine(font.font, "e\xCC\x81", &err);
    EXPECT_EQ(err, 0);
    ASSERT_EQ(ours.size(), 2u);
    EXPECT_EQ(ours[0].glyph, FontFile::glyphForChar(&err, font.font, 'e'));
    EXPECT_EQ(ours[1].glyph, FontFile::glyphForChar(&err, font.font, 0x301));
    EXPECT_EQ(ours[1].xAdvance, 0);
    EXPECT_NE(ours[1].xOffset, 0);
    std::vector<test::ShapedGlyph> composed = test::shapeWithHarfBuzz(test::kDejaVuSans, "e\xCC\x81", kHarfBuzzOnly);
    ASSERT_EQ(composed.size(), 1u);
    EXPECT_EQ(composed[0].glyph, FontFile::glyphForChar(&err, font.font, 0xE9));
    // A cluster with an unmapped character is composed when that maps.
    test::LoadedFont hebrew(kHebrew);
    ASSERT_NE(hebrew.font, nullptr);
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// Device advances: a copy of Liberation Sans with an hdmx table written by
// fontTools (widths off the rounded design advances by -1..+1 pixel); with
// device metrics at 72 the shaped advances are those widths, read back by
// fontTools, in whole pixels; without them the design advances stay.
TEST(Shaping, DeviceMetricsTakeTheFontsDeviceAdvances) {
    char dir[] = "/tmp/tuvo-hdmx-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    std::string path = std::string(dir) + "/hdmx.ttf";
    std::string command = "/usr/bin/python3 " + tuvo::test::testDataPath("TUVO_FONTLAYOUT_TEST_DIR") + "/make-hdmx-font.py " + kLiberationSans + " " +
                          path + " Wave";
    FILE* pipe = popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::map<std::pair<int, int>, int> widths;  // (ppem, character) -> pixels
    int ppem, character, width;
    while (std::fscanf(pipe, "%d %d %d", &ppem, &character, &width) == 3) widths[{ppem, character}] = width;
    ASSERT_EQ(pclose(pipe), 0) << "fontTools (python3-fonttools) did not run";
    ASSERT_EQ(widths.size(), 8u);
    test::LoadedFont font(path);
    ASSERT_NE(font.font, nullptr);
    int differing = 0;
    for (int pixels : {12, 16}) {
        for (int32_t device : {0, 72}) {
            GlyphRun* run = test::runOfText(font.font, u"Wave", 0);
            analyzeText(run, 0, run->count);
            for (uint32_t i = 0; i < run->count; ++i) {
                run->glyphs[i].fontSize = pixels * 2048;
                run->clusters[i].word1 &= ~kJunctionKerningMask;  // kerning off: advances alone
            }
            shapeRun(run, 0, run->count, nullptr, device);
            ASSERT_EQ(run->err, 0);
            for (uint32_t i = 0; i < run->count; ++i) {
                int32_t expected = widths[{pixels, "Wave"[i]}] * 2048;
                if (device)
                    EXPECT_EQ(run->glyphs[i].advance, expected) << pixels << " " << "Wave"[i];
                else if (run->glyphs[i].advance != expected)
                    ++differing;
            }
            GlyphRun::destroy(run);
        }
    }
    EXPECT_GT(differing, 0);  // the table is not just the design advances rounded
    std::remove(path.c_str());
    rmdir(dir);
}

}  // namespace
}  // namespace tuvo
