// Locale identifiers, their likely scripts and regions, the match scores,
// the choice of an available locale and the order of preferred locales.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/locale/LocaleStatus.h"
#include "player/core/locale/LocaleText.h"
#include "player/core/locale/ParsedLocale.h"
#include "player/core/locale/ServiceLocale.h"

namespace tuvo {
namespace {

// One name to parse and what each part must read as. An empty text means that the name lacks the
// part or that no likely value is known.
struct ParseCase {
    const char* test;
    // May be null, to test parsing without a name.
    const char* input;
    const char* name;
    const char* language;
    const char* script;
    const char* region;
    const char* variants;
    const char* likelyScript;
    const char* likelyRegion;
};

// "sr-Latn" has the likely script Latn but "sr-Latn-RS" has Cyrl: the region changes the likely
// script, and a named script does not replace it. The "Variants" case shows the fall back to one
// whole language, as "1901x" fits no row of the grammar.
const ParseCase kParseCases[] = {
    {"UnderscoreAndCase", "en_us", "en-US", "en", "", "US", "", "Latn", "US"},
    {"TraditionalByRegion", "zh-TW", "zh-TW", "zh", "", "TW", "", "Hant", "CN"},
    {"SimplifiedByLanguage", "zh", "zh", "zh", "", "", "", "Hans", "CN"},
    {"RegionByScript", "zh-Hant", "zh-Hant", "zh", "Hant", "", "", "Hant", "TW"},
    {"ExplicitScriptKept", "sr-Latn", "sr-Latn", "sr", "Latn", "", "", "Latn", "RS"},
    {"TooShortIsALanguage", "x", "x", "x", "", "", "", "", ""},
    {"NumericRegion", "es-419", "es-419", "es", "", "419", "", "Latn", "ES"},
    {"Variants", "de-DE-1901x-posix", "de-de-1901x-posix", "de-de-1901x-posix", "", "", "", "", ""},
    {"TwoVariants", "ca-ES-valencia-abc", "ca-ES-VALENCIA-ABC", "ca", "", "ES", "VALENCIA-ABC", "Latn", "ES"},
    {"ScriptCase", "SR-latn-rs", "sr-Latn-RS", "sr", "Latn", "RS", "", "Cyrl", "RS"},
    {"Keywords", "de-DE@collation=phonebook", "de-DE@collation=phonebook", "de", "", "DE", "", "Latn", "DE"},
    {"NoName", nullptr, "i-default", "i-default", "", "", "", "", ""},
};

class LocaleParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(LocaleParsing, GivesItsParts) {
    const ParseCase& c = GetParam();
    std::unique_ptr<ParsedLocale> l = ParsedLocale::parse(c.input);
    EXPECT_EQ(l->name(), c.name);
    EXPECT_EQ(l->part(LocalePart::Language), c.language);
    EXPECT_EQ(l->part(LocalePart::Script), c.script);
    EXPECT_EQ(l->part(LocalePart::Region), c.region);
    EXPECT_EQ(l->part(LocalePart::Variants), c.variants);
    EXPECT_EQ(l->part(LocalePart::LikelyScript), c.likelyScript);
    EXPECT_EQ(l->part(LocalePart::LikelyRegion), c.likelyRegion);
}

// The test field becomes part of the test's name, so it must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, LocaleParsing, ::testing::ValuesIn(kParseCases),
                         [](const ::testing::TestParamInfo<ParseCase>& info) { return std::string(info.param.test); });

TEST(LocaleServices, KeywordsAndFallbacks) {
    std::unique_ptr<ParsedLocale> l = ParsedLocale::parse("de-DE@collation=phonebook;calendar=gregorian");
    ASSERT_EQ(l->keywordCount(), 2u);
    EXPECT_EQ(l->keywordName(0), "collation");
    int32_t status = 0;
    EXPECT_EQ(l->keywordValue("collation", status), "phonebook");
    EXPECT_EQ(status, 0);
    EXPECT_EQ(l->keywordValue("calendar", status), "gregorian");
    // The returned text is ignored, as only status tells a missing keyword from an empty answer.
    l->keywordValue("numbers", status);
    EXPECT_EQ(status, kLocaleNotFound);
    EXPECT_EQ(l->keywordPart(), "@collation=phonebook;calendar=gregorian");
    // Cleared because the lookup above left its not-found status, and regionOrLikely merges into
    // what it is given.
    status = 0;
    std::unique_ptr<ParsedLocale> en = ParsedLocale::parse("en");
    EXPECT_EQ(en->regionOrLikely(status), "US");
    EXPECT_EQ(status, kLocaleUsingFallback);
    // "ar", "he" and "fr" name no script, so their orientation comes from the likely one;
    // "mn-Mong" names its own.
    EXPECT_EQ(ParsedLocale::parse("ar")->characterOrientation(), 2);
    EXPECT_EQ(ParsedLocale::parse("mn-Mong")->characterOrientation(), 4);
    EXPECT_EQ(ParsedLocale::parse("he")->characterOrientation(), 2);
    EXPECT_EQ(ParsedLocale::parse("fr")->characterOrientation(), 1);
}

TEST(LocaleServices, Scores) {
    // The parsed locales are temporaries that live to the end of each statement, long enough for
    // the raw pointers from get().
    auto p = [](const char* n) { return ParsedLocale::parse(n); };
    EXPECT_EQ(localeMatchScore(p("en-ZZ").get(), p("en-US").get(), "collation"), 0xDD00);
    EXPECT_EQ(localeMatchScore(p("en-US").get(), p("en-US").get(), "collation"), 0xFD00);
    // For "userinterface" the sum is 0xC100 for the script, 0x800 because both name a region and
    // 0x400 for equal variants.
    EXPECT_EQ(localeMatchScore(p("fr-CA").get(), p("fr-FR").get(), "userinterface"), 0xCD00);
    EXPECT_EQ(localeMatchScore(p("fr-CA").get(), p("fr-CA").get(), "userinterface"), 0xED00);
    // A shared region counts for nothing when the languages differ.
    EXPECT_EQ(localeMatchScore(p("fr-CA").get(), p("en-CA").get(), "userinterface"), 0);
    EXPECT_EQ(localeMatchScore(nullptr, nullptr, "collation"), 0xFE00);
    // The candidate names no region and so misses 0x1000. The equal collation adds 0x200 as the
    // keyword asked about, and 2 more because it is counted from both sides.
    EXPECT_EQ(localeMatchScore(p("de@collation=phonebook").get(), p("de@collation=phonebook").get(), "collation"),
              0xE100 + 0x800 + 0x200 + 0x400 + 2);
}

TEST(LocaleServices, ChoosingAnAvailableLocale) {
    int32_t status = 0;
    // No locale has the region ZZ, so the match rests on language and script and brings the
    // fallback warning. Which English locale wins depends on the platform's list, so only the
    // language is checked.
    std::unique_ptr<ParsedLocale> r = resolveLocale(*ParsedLocale::parse("en-ZZ"), "collation", status);
    EXPECT_EQ(r->part(LocalePart::Language), "en");
    EXPECT_EQ(status, kLocaleUsingFallback);
    status = 0;
    r = resolveLocale(*ParsedLocale::parse("ar-SA@calendar=arabic"), "calendar", status);
    // The calendar's name is replaced by its alias on the way.
    EXPECT_EQ(r->name(), "ar-SA@calendar=islamic");
    EXPECT_EQ(status, 0);
    r = resolveLocale(*ParsedLocale::parse("de-DE@calendar=martian"), "calendar", status);
    // An unknown calendar is dropped, and with it the "@", as no keyword is left.
    EXPECT_EQ(r->name(), "de-DE");
    // Only status is checked, because the locale that stands in is the current one of the machine
    // running the test.
    r = resolveLocale(*ParsedLocale::parse("xx-YY"), "numberformat", status);
    EXPECT_EQ(status, kLocaleUsingDefault);
    status = 0;
    r = resolveLocale(*ParsedLocale::parse("ja-JP"), "numberformat", status);
    EXPECT_EQ(r->name(), "ja-JP");
    EXPECT_EQ(status, 0);
    ASSERT_NE(r->platformLocale(), nullptr);
    // The platform's identifier has an underscore where the parsed name has a hyphen.
    EXPECT_EQ(r->platformLocale()->identifier(), "ja_JP");
}

TEST(LocaleServices, PreferredLocales) {
    std::vector<std::string> have = {"en-US", "fr-FR", "fr-CA"};
    // "fr-CA" scores 0xED00 and goes first, then "fr-FR" follows with 0xCD00. "en-US" scores 0, so
    // it is not counted and stays behind them.
    EXPECT_EQ(orderPreferredLocales({"fr-CA"}, have, "userinterface"), 2u);
    EXPECT_EQ(have, (std::vector<std::string>{"fr-CA", "fr-FR", "en-US"}));
    have = {"de-AT", "en-GB", "de-DE", "en-US", "it"};
    // "en-US" and "en" form one run and "de" another. "de-DE" passes "de-AT" because DE is the
    // likely region of "de": 0xE500 against 0xC500. "it" matches nothing and stays last.
    EXPECT_EQ(orderPreferredLocales({"en-US", "en", "de"}, have, "userinterface"), 4u);
    EXPECT_EQ(have, (std::vector<std::string>{"en-US", "en-GB", "de-DE", "de-AT", "it"}));
}

TEST(LocaleServices, CharacterHelpers) {
    // Digits of other scripts and widths fold to the ASCII digit of the same value.
    EXPECT_EQ(foldForMatching(0x0661), uint32_t('1'));
    EXPECT_EQ(foldForMatching(0xFF11), uint32_t('1'));
    EXPECT_EQ(foldForMatching(0x2212), uint32_t('-'));
    EXPECT_EQ(foldForMatching(0x00A0), uint32_t(' '));
    // This code point lies above 0xFFFF, so it does not fit in one 16-bit unit.
    EXPECT_EQ(foldForMatching(0x104A1), uint32_t('1'));
    // A character without a special form comes back as it is.
    EXPECT_EQ(foldForMatching('x'), uint32_t('x'));
    EXPECT_TRUE(isLocaleWhiteSpace(0x202F));
    // The zero width space is not white space here, although its name suggests it.
    EXPECT_FALSE(isLocaleWhiteSpace(0x200B));
    double v = 0;
    EXPECT_TRUE(parseDecimalText("-12.50", &v, true));
    EXPECT_EQ(v, -12.5);
    // Digits may be absent on one side of the point, but a sign alone or trailing text is refused.
    EXPECT_TRUE(parseDecimalText(".5", &v, true));
    EXPECT_EQ(v, 0.5);
    EXPECT_TRUE(parseDecimalText("5.", &v, true));
    EXPECT_EQ(v, 5);
    EXPECT_FALSE(parseDecimalText("-", &v, false));
    EXPECT_FALSE(parseDecimalText("12x", &v, true));
}

}  // namespace
}  // namespace tuvo
