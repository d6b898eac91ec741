// The face name a character format keeps: by the SWF version of the content
// that set it in one of two forms, cut at 127 bytes, compared byte by byte,
// and given back in UTF-8 for the system's fonts and as units for the
// content's text.
#include <gtest/gtest.h>

#include <string>

#include "player/text/TextFormatRecords.h"

namespace tuvo {
namespace {

TEST(EFont, TheVersionChoosesTheForm) {
    struct Case {
        int32_t version;
        const char* name8;
        const char* nameUtf8;
    } cases[] = {{5, "Arial", ""}, {6, "", "Arial"}, {-1, "Arial", ""}, {44, "", "Arial"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version);
        EFont f;
        f.setName("Arial", c.version);
        EXPECT_EQ(f.name8(), c.name8);
        EXPECT_EQ(f.nameUtf8(), c.nameUtf8);
        EXPECT_EQ(f.faceName(), "Arial");
    }
    // A second name empties the other form.
    EFont f;
    f.setName("Old", 5);
    f.setName("New", 8);
    EXPECT_EQ(f.name8(), "");
    EXPECT_EQ(f.nameUtf8(), "New");
    f.setName("Older", 4);
    EXPECT_EQ(f.name8(), "Older");
    EXPECT_EQ(f.nameUtf8(), "");
}

TEST(EFont, NamesAreCutAt127Bytes) {
    std::string exactly(127, 'a'), longer(200, 'b');
    EFont f;
    f.setName(exactly.c_str(), 9);
    EXPECT_EQ(f.nameUtf8(), exactly);
    f.setName(longer.c_str(), 9);
    EXPECT_EQ(f.nameUtf8(), std::string(127, 'b'));
    f.setName(longer.c_str(), 5);
    EXPECT_EQ(f.name8(), std::string(127, 'b'));
    // Bytes, not characters: a cut inside a two-byte character leaves its
    // first byte.
    std::string accented = std::string(126, 'c') + "\xc3\xa9";
    f.setName(accented.c_str(), 9);
    EXPECT_EQ(f.nameUtf8(), std::string(126, 'c') + "\xc3");
}

TEST(EFont, NamesCompareByteByByteAndByForm) {
    EFont a, b;
    a.setName("Arial", 5);
    b.setName("Arial", 6);
    EXPECT_FALSE(EFont::equals(a, b));
    b.setName("Arial", 5);
    EXPECT_TRUE(EFont::equals(a, b));
    b.setName("arial", 5);
    EXPECT_FALSE(EFont::equals(a, b));
    // Formats of the same face set by old and newer content are two.
    ECharFormat older, newer;
    older.setFontName("Arial", 5);
    newer.setFontName("Arial", 9);
    EXPECT_FALSE(older.sameFormat(newer));
    newer.setFontName("Arial", 5);
    EXPECT_TRUE(older.sameFormat(newer));
    EXPECT_EQ(older.hash(), newer.hash());
}

// Naming a face lets the metrics found for the old one go; a copy keeps
// both the names and the metrics found for them.
TEST(EFont, ANewFaceLetsTheMetricsGo) {
    ECharFormat f;
    f.setFontName("Arial", 9);
    f.ascent = 11;
    f.flags |= kCharMetricsValid;
    ECharFormat copy = f;
    EXPECT_TRUE(copy.metricsValid());
    EXPECT_EQ(copy.font.faceName(), "Arial");
    f.setFontName("Verdana", 9);
    EXPECT_FALSE(f.metricsValid());
    EXPECT_TRUE(copy.metricsValid());
}

// Units of old content are its legacy bytes (a unit of 256 or more two of
// them, as the system's double-byte encodings pair them) and come back as
// the same units; newer content's are UTF-8.
TEST(EFont, UnitsGoToTheFormOfTheirContentAndBack) {
    ECharFormat old;
    old.setFontName(std::u16string(u"Fa\u00e7ade"), 5);
    EXPECT_EQ(old.font.name8(), "Fa\xe7" "ade");
    EXPECT_EQ(old.fontNameUnits(), u"Fa\u00e7ade");
    old.setFontName(std::u16string(u"Fa\u8140ce"), 5);
    EXPECT_EQ(old.font.name8(), "Fa\x81\x40" "ce");
    ECharFormat newer;
    newer.setFontName(std::u16string(u"Fa\u00e7ade"), 10);
    EXPECT_EQ(newer.font.nameUtf8(), "Fa\xc3\xa7" "ade");
    EXPECT_EQ(newer.fontNameUnits(), u"Fa\u00e7ade");
}

}  // namespace
}  // namespace tuvo
