// Locale lookup from the strings the text engine receives.

#include "player/fontengine/layout/LocaleRecord.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace tuvo {
namespace {

// Unpacks the tag from the highest byte down and keeps padding spaces, so a three-letter tag
// compares as "ENG " with its blank.
std::string tagText(uint32_t tag) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((tag >> shift) & 0xFF);
    return s;
}

// The strnlen bounds allow a code that fills its array with no terminator. The root record has no
// language or region and gives an empty string.
std::string describe(const LocaleRecord* r) {
    std::string s(r->language, strnlen(r->language, sizeof r->language));
    if (r->region[0]) s += "-" + std::string(r->region, strnlen(r->region, sizeof r->region));
    return s;
}

// Both separators work, a script subtag is passed over, and an unknown region falls back to the
// language. Matching is case-sensitive and on whole subtags: "ZH-tw" ends at the root, "zh-TWN"
// does not match TW, and "fil" stays apart from "fi".
TEST(LocaleRecord, FindsRecordsFromLocaleStrings) {
    struct Case {
        const char* locale;
        const char* record;
        const char* tag;
    } cases[] = {
        {"zh-TW", "zh-TW", "ZHT "}, {"zh_TW", "zh-TW", "ZHT "}, {"zh-Hant-TW", "zh-TW", "ZHT "},
        {"zh-SG", "zh", "ZHS "},    {"ZH-tw", "", "dflt"},      {"en-US-posix", "en", "ENG "},
        {"pt-BR", "pt", "PTG "},    {"", "", "dflt"},           {"sr-Latn-RS", "sr", "SRB "},
        {"fil", "fil", "PIL "},     {"fi", "fi", "FIN "},       {"zh-Hant", "zh", "ZHS "},
        {"de-CHE", "de", "DEU "},   {"zh-TWN", "zh", "ZHS "},   {"x", "", "dflt"},
    };
    for (const Case& c : cases) {
        const LocaleRecord* r = findLocaleRecord(c.locale, std::strlen(c.locale));
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(describe(r), c.record) << c.locale;
        EXPECT_EQ(tagText(localeLanguageTag(r)), c.tag) << c.locale;
    }
}

TEST(LocaleRecord, ReadsUpToLengthOrNul) {
    EXPECT_EQ(describe(findLocaleRecord("zh-TW", 2)), "zh");
    // The length covers all six characters, so it is the embedded NUL that ends the read before
    // the region.
    EXPECT_EQ(describe(findLocaleRecord("zh\0-TW", 6)), "zh");
    EXPECT_EQ(findLocaleRecord(nullptr, 4), rootLocaleRecord());
}

// Walking up from zh-HK gives zh, then the root, then null, so a loop over parents terminates.
// Null input is accepted too, and its language tag is the root's "dflt".
TEST(LocaleRecord, ParentChainEndsAtRoot) {
    const LocaleRecord* hk = findLocaleRecord("zh-HK", 5);
    const LocaleRecord* zh = parentLocaleRecord(hk);
    ASSERT_NE(zh, nullptr);
    EXPECT_EQ(describe(zh), "zh");
    EXPECT_EQ(parentLocaleRecord(zh), rootLocaleRecord());
    EXPECT_EQ(parentLocaleRecord(rootLocaleRecord()), nullptr);
    EXPECT_EQ(parentLocaleRecord(nullptr), nullptr);
    EXPECT_EQ(tagText(localeLanguageTag(nullptr)), "dflt");
}

TEST(LocaleRecord, Flags) {
    EXPECT_TRUE(localeIsRightToLeft(findLocaleRecord("ar-EG", 5)));
    EXPECT_TRUE(localeIsRightToLeft(findLocaleRecord("he", 2)));
    EXPECT_FALSE(localeIsRightToLeft(findLocaleRecord("en", 2)));
    EXPECT_TRUE(localeUsesTurkicCasing(findLocaleRecord("tr-TR", 5)));
    EXPECT_TRUE(localeUsesTurkicCasing(findLocaleRecord("az", 2)));
    EXPECT_FALSE(localeUsesTurkicCasing(findLocaleRecord("de", 2)));
    EXPECT_FALSE(localeUsesTurkicCasing(nullptr));
    EXPECT_EQ(localeRecordOf(rootLocaleRecord()), rootLocaleRecord());
}

}  // namespace
}  // namespace tuvo
