// The globalization classes against ICU called directly and python's babel:
// numbers, currencies and dates formatted for a table of locales, parsed
// back, names of months and weekdays, and collation orders.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "player/api/globalization/tests/IcuOracle.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Every test walks this table in this order, and several read their results back by position, so
// adding or moving a locale also means changing the currency codes of the currency test. The
// entries need a two-letter language, because icuName changes the character at index 2.
const char* const kLocales[] = {"en-US", "de-DE", "fr-FR", "ja-JP", "ar-EG", "hi-IN"};

// Turns "en-US" into "en_US". ICU and babel get the locale in this form, and the tests also build
// script variable names from it, where a hyphen would be read as a minus.
std::string icuName(const char* locale) {
    std::string s = locale;
    s[2] = '_';
    return s;
}

// babel formats with the Latin digits where ICU uses the locale's own
// (Arabic-Indic for ar-EG): it is the second oracle for the others.
bool babelAgreesOnDigits(const char* locale) { return std::string(locale) != "ar-EG"; }

class Globalization : public testing::LaunchedHost {
protected:
    // The import goes in front of every script, so the tests can name the formatter classes
    // without their package. The result holds one entry for each trace call, which is why each
    // expected list is built in the same order as the traces.
    Lines run(const std::string& source) { return LaunchedHost::run("import zarvel.globalization.*;\n" + source); }
};

// The values reach the script through std::to_string, which writes six decimals, so each one here
// has at most three and arrives unchanged: 0.5 becomes 0.500000. A value with more decimals would
// be cut for the script but not for ICU.
const double kNumbers[] = {-1234567.891, 0.5, 1234.5, 1e9, -0.25, 123456789.125, 7};
// 2147483647 is the largest int32_t, so formatInt is tried at the upper end of its range as well
// as at zero and below it.
const int32_t kIntegers[] = {-1234567, 0, 42, 2147483647};

TEST_F(Globalization, NumbersMatchIcuAndBabel) {
    std::string script, babel = "from babel.numbers import format_decimal\n";
    Lines expected;
    // Each locale adds seven lines for kNumbers and then four for kIntegers, eleven in all. The
    // babel comparison further down counts on this layout.
    for (const char* l : kLocales) {
        script += "var n" + icuName(l) + ":NumberFormatter = new NumberFormatter('" + l + "');\n";
        for (double v : kNumbers) {
            script += "trace(n" + icuName(l) + ".formatNumber(" + std::to_string(v) + "));\n";
            expected.push_back(testing::icuFormatNumber(icuName(l).c_str(), testing::IcuNumberStyle::Decimal, v));
            if (babelAgreesOnDigits(l))
                babel += "print(format_decimal(" + std::to_string(v) + ", locale='" + icuName(l) + "'))\n";
        }
        for (int32_t v : kIntegers) {
            script += "trace(n" + icuName(l) + ".formatInt(" + std::to_string(v) + "));\n";
            // The last argument sends the oracle through ICU's integer formatting, to match
            // formatInt rather than formatNumber.
            expected.push_back(
                testing::icuFormatNumber(icuName(l).c_str(), testing::IcuNumberStyle::Decimal, v, true));
        }
    }
    Lines ours = run(script);
    EXPECT_EQ(ours, expected);
    // babel's figures for the locales it writes with the same digits.
    Lines fromBabel = testing::systemPythonLines(babel);
    // Picks out of our own output the lines that babel was asked for. The index moves through all
    // of the output, so it advances for ar-EG too although nothing is taken there.
    Lines oursForBabel;
    size_t at = 0;
    for (const char* l : kLocales) {
        for (size_t i = 0; i < std::size(kNumbers); ++i, ++at)
            if (babelAgreesOnDigits(l) && at < ours.size())
                oursForBabel.push_back(ours[at]);
        // Steps over the integer lines, which babel never prints. The figures of de-DE therefore
        // start at index 11, after seven numbers and four integers of en-US.
        at += std::size(kIntegers);
    }
    // If python fails, its error text stands in fromBabel, so the mismatch shown here also tells
    // the cause.
    EXPECT_EQ(oursForBabel, fromBabel);
}

TEST_F(Globalization, CurrenciesMatchIcuAndBabel) {
    std::string script;
    Lines expected;
    std::string babel = "from babel.numbers import format_currency\n";
    // Runs parallel to kLocales: the two EUR entries belong to de-DE and fr-FR. Each code is both
    // the expected currencyISOCode and the currency that babel is told to format.
    const char* codes[] = {"USD", "EUR", "EUR", "JPY", "EGP", "INR"};
    for (size_t i = 0; i < std::size(kLocales); ++i) {
        const char* l = kLocales[i];
        std::string var = "c" + icuName(l);
        // A trace of two values prints them with a space between, so the code and the symbol make
        // one expected line.
        script += "var " + var + ":CurrencyFormatter = new CurrencyFormatter('" + l + "');\n"
                  "trace(" + var + ".currencyISOCode, " + var + ".currencySymbol);\n";
        expected.push_back(std::string(codes[i]) + " " + testing::icuCurrencySymbol(icuName(l).c_str()));
        // Four amounts with two lines each, after the line of code and symbol, give nine lines for
        // a locale. The loop that picks the babel lines repeats this same list and has to stay
        // equal to it.
        for (double v : {1234.5, -1234.5, 0.0, 1e6}) {
            // With true the amount carries the currency symbol, without it the ISO code. The two
            // expected lines below follow in that order.
            script += "trace(" + var + ".format(" + std::to_string(v) + ", true));\n"
                      "trace(" + var + ".format(" + std::to_string(v) + "));\n";
            expected.push_back(testing::icuFormatNumber(icuName(l).c_str(), testing::IcuNumberStyle::CurrencySymbol, v));
            expected.push_back(testing::icuFormatNumber(icuName(l).c_str(), testing::IcuNumberStyle::CurrencyIsoCode, v));
            // Babel is asked only for amounts of zero and above; the negative one is checked
            // against ICU alone.
            if (babelAgreesOnDigits(l) && v >= 0)
                babel += "print(format_currency(" + std::to_string(v) + ", '" + codes[i] + "', locale='" + icuName(l) +
                         "'))\n";
        }
    }
    Lines ours = run(script);
    EXPECT_EQ(ours, expected);
    Lines oursForBabel;
    for (size_t i = 0, at = 0; i < std::size(kLocales); ++i) {
        // Skips the locale's line of code and symbol. For de-DE the index is 9 here and becomes
        // 10, its first amount.
        ++at;
        for (double v : {1234.5, -1234.5, 0.0, 1e6}) {
            if (babelAgreesOnDigits(kLocales[i]) && v >= 0 && at < ours.size())
                oursForBabel.push_back(ours[at]);
            // Moves past both lines of an amount, since babel's text is compared only with the one
            // that shows the symbol.
            at += 2;
        }
    }
    EXPECT_EQ(oursForBabel, testing::systemPythonLines(babel));
}

// What a formatter writes, its parser reads back: numbers and amounts with
// their currency text, in every locale of the table.
TEST_F(Globalization, FormattedTextsParseBack) {
    std::string script;
    Lines expected;
    for (const char* l : kLocales) {
        std::string n = "n" + icuName(l), c = "c" + icuName(l);
        script += "var " + n + ":NumberFormatter = new NumberFormatter('" + l + "');\n"
                  "var " + c + ":CurrencyFormatter = new CurrencyFormatter('" + l + "');\n";
        for (double v : {-1234567.891, 0.25, 1234.75, -7.0}) {
            std::string value = std::to_string(v);
            // Gives each amount its own variable name. The mask turns a negative number into a
            // positive one, because a minus cannot stand in a name: -7.0 gives -700 and then
            // 16776516.
            std::string p = "p" + icuName(l) + std::to_string(int(v * 100) & 0xFFFFFF);
            // Each value yields two lines, the number parsed back and the amount parsed back, each
            // followed by the status the parser left behind.
            script += "trace(" + n + ".parseNumber(" + n + ".formatNumber(" + value + ")), " + n +
                      ".lastOperationStatus);\n"
                      "var " + p + ":CurrencyParseResult = " + c + ".parse(" + c + ".format(" + value + ", true));\n"
                      "trace(" + p + ".value, " + c + ".lastOperationStatus);\n";
            char text[64];
            // Ten significant digits are just enough for -1234567.891, and %g drops trailing
            // zeros, so -7.0 is expected as -7, the way the script prints it.
            std::snprintf(text, sizeof text, "%.10g", v);
            expected.push_back(std::string(text) + " noError");
            // Amounts keep the currency's decimals (none for the yen),
            // rounded half to even as the formatter rounds.
            double rounded = std::string(l) == "ja-JP" ? std::nearbyint(v) : std::nearbyint(v * 100) / 100;
            // For -1234567.891 this expects -1234568 in yen and -1234567.89 elsewhere; 0.25 comes
            // back as 0 in yen and unchanged in the others.
            std::snprintf(text, sizeof text, "%.10g", rounded);
            expected.push_back(std::string(text) + " noError");
        }
    }
    EXPECT_EQ(run(script), expected);
}

TEST_F(Globalization, DatesMatchIcuAndBabel) {
    const double ms = 1577934245000.0;  // 2020-01-02 03:04:05 UTC
    // Mixes names, unpadded and padded fields. In English the moment above reads "Thursday 2
    // January 2020 03:04:05".
    const char* pattern = "EEEE d MMMM y HH:mm:ss";
    std::string script = "var when:Date = new Date(" + std::to_string(ms) + ");\n";
    Lines expected;
    std::string babel = "import datetime\nfrom babel.dates import format_datetime\n"
                        "t = datetime.datetime(2020, 1, 2, 3, 4, 5)\n";
    // Pairs the script's name of a style with ICU's constant, so that one loop drives both sides.
    struct Style {
        const char* name;
        UDateFormatStyle icu;
    } styles[] = {{"long", UDAT_LONG}, {"medium", UDAT_MEDIUM}, {"short", UDAT_SHORT}, {"none", UDAT_NONE}};
    for (const char* l : kLocales) {
        std::string d = "d" + icuName(l);
        script += "var " + d + ":DateTimeFormatter = new DateTimeFormatter('" + l + "');\n";
        for (const Style& date : styles) {
            for (const Style& time : styles) {
                // Leaves out the pair that would show neither date nor time. Fifteen of the
                // sixteen combinations remain, and the pattern line below makes sixteen lines for
                // a locale again.
                if (std::string(date.name) == "none" && std::string(time.name) == "none")
                    continue;
                script += d + ".setDateTimeStyles('" + date.name + "', '" + time.name + "');\n"
                          "trace(" + d + ".formatUTC(when));\n";
                expected.push_back(testing::icuFormatDate(icuName(l).c_str(), date.icu, time.icu, ms));
            }
        }
        // Once a pattern is set, both style getters answer "custom". These words stand on the same
        // line as the date, hence the suffix of the expected text.
        script += d + ".setDateTimePattern('" + pattern + "');\ntrace(" + d + ".formatUTC(when), " + d +
                  ".getDateStyle(), " + d + ".getTimeStyle());\n";
        expected.push_back(testing::icuFormatDate(icuName(l).c_str(), UDAT_PATTERN, UDAT_PATTERN, ms, pattern) +
                           " custom custom");
        if (babelAgreesOnDigits(l))
            babel += "print(format_datetime(t, '" + std::string(pattern) + "', locale='" + icuName(l) + "'))\n";
    }
    Lines ours = run(script);
    EXPECT_EQ(ours, expected);
    // The pattern line is the last of a locale's sixteen, at index 15 for en-US and 31 for de-DE.
    // Its tail " custom custom" is 14 characters long and is cut off, because babel prints the
    // date alone.
    Lines oursForBabel;
    for (size_t i = 0; i < std::size(kLocales); ++i)
        if (babelAgreesOnDigits(kLocales[i]) && (i + 1) * 16 - 1 < ours.size())
            oursForBabel.push_back(ours[(i + 1) * 16 - 1].substr(0, ours[(i + 1) * 16 - 1].size() - 14));
    EXPECT_EQ(oursForBabel, testing::systemPythonLines(babel));
}

TEST_F(Globalization, MonthAndWeekdayNamesAndTheFirstWeekday) {
    std::string script;
    Lines expected;
    // Writes a list the way trace prints a script array, with commas and no spaces.
    auto joined = [](const Lines& names) {
        std::string s;
        for (const std::string& n : names)
            s += (s.empty() ? "" : ",") + n;
        return s;
    };
    for (const char* l : kLocales) {
        std::string d = "d" + icuName(l), id = icuName(l);
        script += "var " + d + ":DateTimeFormatter = new DateTimeFormatter('" + l + "');\n"
                  "trace(" + d + ".getMonthNames());\n"
                  "trace(" + d + ".getMonthNames('full', 'format'));\n"
                  "trace(" + d + ".getMonthNames('shortAbbreviation', 'format'));\n"
                  "trace(" + d + ".getWeekdayNames());\n"
                  "trace(" + d + ".getWeekdayNames('longAbbreviation'));\n"
                  "trace(" + d + ".getWeekdayNames('shortAbbreviation'));\n"
                  "trace(" + d + ".getFirstWeekday(), " + d + ".lastOperationStatus);\n";
        // Without arguments the month names are the standalone ones, while 'format' asks for those
        // used inside a date. Some languages inflect the two differently, so they are checked
        // apart.
        expected.push_back(joined(testing::icuDateSymbols(id.c_str(), UDAT_STANDALONE_MONTHS, 0)));
        expected.push_back(joined(testing::icuDateSymbols(id.c_str(), UDAT_MONTHS, 0)));
        expected.push_back(joined(testing::icuDateSymbols(id.c_str(), UDAT_SHORT_MONTHS, 0)));
        // Weekdays are read from index 1, because ICU numbers Sunday as 1 and leaves entry 0
        // empty.
        expected.push_back(joined(testing::icuDateSymbols(id.c_str(), UDAT_WEEKDAYS, 1)));
        expected.push_back(joined(testing::icuDateSymbols(id.c_str(), UDAT_SHORT_WEEKDAYS, 1)));
        expected.push_back(joined(testing::icuDateSymbols(id.c_str(), UDAT_STANDALONE_NARROW_WEEKDAYS, 1)));
        // ICU counts weekdays from 1 and the script from 0: a week that starts on Monday is 2
        // there and 1 here.
        expected.push_back(std::to_string(testing::icuFirstWeekday(id.c_str()) - 1) + " noError");
    }
    EXPECT_EQ(run(script), expected);
}

// Every pair of words compares as ICU compares it: with the locale's own
// strength, at ICU's primary strength in matching mode, and numerically;
// and Array.sort with the collator's compare puts them in an order ICU
// agrees with.
TEST_F(Globalization, CollationMatchesIcu) {
    // The list mixes case, accents, punctuation, digits and several scripts, so that each strength
    // has something to tell apart. Its 36 words make 1296 pairs a line. The words are put between
    // single quotes in the script, so none may contain one.
    const Lines words = {"resume", "R\u00e9sum\u00e9", "r\u00e9sum\u00e9", "RESUME", "rot", "Rot", "r\u00f6t", "zebra",
                         "Z\u00fcrich", "\u00e4hnlich", "apple", "Apple", "file10", "file9", "file1", "c\u00f4te",
                         "cot\u00e9", "cote", "c\u00f4t\u00e9", "\u00dfa", "sa", "\u3042", "\u30a2", "\u6f22\u5b57",
                         "\u4e2d\u6587", "a b", "a-b", "ab", "\u0904", "\u0905", "\u0628", "\u0627",
                         "\uff21", "A", "\u00c5ngstr\u00f6m", "Angstrom"};
    std::string list;
    for (const std::string& w : words)
        list += (list.empty() ? "'" : ", '") + w + "'";
    // The result of compare, -1, 0 or 1, plus one picks a character of '<=>'. The sort works on a
    // copy made by concat, since sorting the list itself would change the order of the pairs in
    // later calls.
    std::string script = "var words:Array = [" + list + "];\n"
                         "function pairs(c:Collator):String { var s:String = '';\n"
                         "  for each (var a:String in words) for each (var b:String in words) s += '<=>'.charAt(c.compare(a, b) + 1);\n"
                         "  return s; }\n"
                         "function sortedInOrder(c:Collator):Boolean { var w:Array = words.concat().sort(c.compare);\n"
                         "  for (var i:int = 1; i < w.length; ++i) if (c.compare(w[i - 1], w[i]) > 0) return false;\n"
                         "  return w.length == words.length; }\n";
    Lines expected;
    for (const char* l : kLocales) {
        std::string c = "c" + icuName(l);
        // Numeric comparison is switched on last, because it stays on for this collator. It puts
        // file9 before file10, where plain text order has file10 first.
        script += "var " + c + ":Collator = new Collator('" + l + "');\n"
                  "trace(pairs(" + c + "), sortedInOrder(" + c + "));\n"
                  "trace(pairs(new Collator('" + l + "', CollatorMode.MATCHING)));\n" + c + ".numericComparison = true;\n"
                  "trace(pairs(" + c + "), sortedInOrder(" + c + "));\n";
        // One entry for each of the three traces above, in their order. A strength of -1 keeps the
        // locale's own, and the tail is the answer of sortedInOrder, empty for the matching line,
        // which does not sort.
        struct Mode {
            int strength;
            bool numeric;
            const char* tail;
        } modes[] = {{-1, false, " true"}, {UCOL_PRIMARY, false, ""}, {-1, true, " true"}};
        for (const Mode& m : modes) {
            std::string pairs;
            for (const std::string& a : words)
                for (const std::string& b : words)
                    pairs += "<=>"[testing::icuCompare(icuName(l).c_str(), a, b, m.strength, m.numeric) + 1];
            expected.push_back(pairs + m.tail);
        }
    }
    Lines ours = run(script);
    // Stops the test on a wrong number of lines, since the loop below indexes both expected and
    // kLocales by the position in ours.
    ASSERT_EQ(ours.size(), expected.size());
    for (size_t i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], expected[i]) << kLocales[i / 3] << " line " << i % 3;
}

}  // namespace
}  // namespace tuvo
