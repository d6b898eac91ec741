// The rules of the globalization classes themselves: statuses, errors,
// attribute checks, the scanner's cases, patterns and styles.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Each test runs one script and compares its whole trace output, one string for each trace call
// with the arguments joined by spaces. An added, dropped or moved trace therefore shifts the
// expected list, and both have to change together.
class GlobalizationRules : public testing::LaunchedHost {
protected:
    // Hides the base class's run and calls it by its qualified name; without the qualifier it
    // would call itself. The text put in front gives every script the package import and the
    // attempt function.
    Lines run(const std::string& source) {
        // attempt turns an exception into one output line, the error number, or "ok" when nothing
        // is thrown. A script can so check several throwing calls in a row without ending at the
        // first.
        return LaunchedHost::run(
            "import zarvel.globalization.*;\n"
            "function attempt(f:Function):void { try { f(); trace('ok'); } catch (e:Error) { trace(e.errorID); } }\n" +
            source);
    }
};

// Most lines read lastOperationStatus as a later argument of the same trace. Arguments are
// evaluated from left to right, so the status belongs to the call just before it: getRegion on
// "en" has to supply US and gives usingFallbackWarning, then isRightToLeft puts noError in its
// place.
TEST_F(GlobalizationRules, LocaleIdAndStringTools) {
    EXPECT_EQ(run("var l:LocaleID = new LocaleID('en_us');\n"
                  "trace(l.name, l.getLanguage(), l.getScript(), l.lastOperationStatus);\n"
                  "var en:LocaleID = new LocaleID('en');\n"
                  "trace(en.getRegion(), en.lastOperationStatus, en.isRightToLeft(), en.lastOperationStatus);\n"
                  "trace(new LocaleID('ar').isRightToLeft(), new LocaleID('mn-Mong').isRightToLeft(),\n"
                  "      new LocaleID('ca-ES-VALENCIA').getVariant());\n"
                  "var k:Object = new LocaleID('de-DE@collation=phonebook').getKeysAndValues();\n"
                  "for (var key:String in k) trace(key, k[key]);\n"
                  "trace(LocaleID.determinePreferredLocales(Vector.<String>(['fr-CA']),\n"
                  "      Vector.<String>(['en-US', 'fr-FR', 'fr-CA'])));\n"
                  "trace(LocaleID.DEFAULT);\n"
                  "attempt(function():void { new LocaleID(null); });\n"
                  "attempt(function():void { LocaleID.determinePreferredLocales(null, new Vector.<String>()); });\n"
                  "var t:StringTools = new StringTools('tr-TR');\n"
                  "trace(t.toUpperCase('istanbul'), t.toLowerCase('\\u0130I'), t.lastOperationStatus, t.actualLocaleIDName);\n"
                  "trace(new StringTools('de-DE').toUpperCase('stra\\u00dfe'), '[' + t.toUpperCase('') + ']',\n"
                  "      t.lastOperationStatus);\n"
                  "attempt(function():void { t.toUpperCase(null); });\n"
                  "attempt(function():void { new StringTools(null); });\n"),
              (Lines{"en-US en Latn usingFallbackWarning", "US usingFallbackWarning false noError", "true false VALENCIA",
                     "collation phonebook", "fr-CA,fr-FR", "i-default", "2007", "2007",
                     "\xC4\xB0STANBUL i\xC4\xB1 noError tr-TR", "STRASSE [] noError", "2007", "2007"}));
}

// The same pair of names shows both orders. "file10" sorts before "file9" while digits compare as
// characters, since 1 comes before 9, and after it once numericComparison is on, since 10 is
// greater than 9. The matching collator ignores case and diacritics and so finds "resume" equal to
// its accented capitals.
TEST_F(GlobalizationRules, Collator) {
    // Setting ignoreSymbols reports unsupportedError, yet the property reads back true and "a b"
    // still differs from "ab". Text from a NUL character onwards does not count, which makes both
    // comparisons with String.fromCharCode(0) give 0. A mode put together at run time from "sor"
    // and "ting" is refused with 1508 just like "other", while a null mode gives 2007. An unknown
    // language falls back to the default with a warning; an unknown region, as in en-ZZ, gives the
    // milder fallback warning.
    EXPECT_EQ(run("var m:Collator = new Collator('en-US', CollatorMode.MATCHING);\n"
                  "trace(m.ignoreCase, m.ignoreDiacritics, m.ignoreKanaType, m.ignoreSymbols, m.ignoreCharacterWidth,\n"
                  "      m.numericComparison, m.equals('resume', 'R\\u00c9SUM\\u00c9'), m.lastOperationStatus);\n"
                  "var s:Collator = new Collator('en-US');\n"
                  "trace(s.compare('a', 'B'), s.compare('B', 'a'), s.compare('file10', 'file9'));\n"
                  "s.numericComparison = true;\n"
                  "trace(s.compare('file10', 'file9'), s.lastOperationStatus);\n"
                  "s.ignoreSymbols = true;\n"
                  "trace(s.lastOperationStatus, s.ignoreSymbols, s.compare('a b', 'ab'));\n"
                  "trace(s.compare('', 'x'), s.compare('x', ''), s.compare('', ''), s.lastOperationStatus);\n"
                  "trace(s.compare('ab' + String.fromCharCode(0) + 'z', 'ab'), s.compare('ab', 'ab' + String.fromCharCode(0)));\n"
                  "trace(new Collator('xx-YY').lastOperationStatus, new Collator('i-default').lastOperationStatus,\n"
                  "      new Collator('').lastOperationStatus);\n"
                  "trace(new Collator('en-GB').lastOperationStatus, new Collator('en-ZZ').lastOperationStatus);\n"
                  "attempt(function():void { new Collator('en', 'other'); });\n"
                  "attempt(function():void { new Collator('en', 'sor' + 'ting'.substr(0)); });\n"
                  "attempt(function():void { new Collator(null); });\n"
                  "attempt(function():void { new Collator('en', null); });\n"
                  "attempt(function():void { s.compare(null, 'a'); });\n"
                  "trace(Collator.getAvailableLocaleIDNames().indexOf('de-DE') >= 0);\n"),
              (Lines{"true true true true true false true noError", "-1 1 -1", "1 noError", "unsupportedError true -1",
                     "-1 1 0 noError", "0 0", "usingDefaultWarning noError noError", "noError usingFallbackWarning",
                     "1508", "1508", "2007", "2007", "2007", "true"}));
}

// The script keeps changing one formatter, so each line depends on the settings left by those
// before it. The return to EUROPEAN digits, for example, has to come before the grouping checks,
// whose expected text is in ASCII digits. A refused value leaves the old one in place:
// negativeNumberFormat stays 4 after 5 is tried, and the decimal separator stays "." after four
// dots are.
TEST_F(GlobalizationRules, NumberAttributes) {
    // fractionalDigits keeps 16 bits: 70000 - 65536 = 4464. digitsType is the code point of the
    // zero digit, 48 for European. Osmanya's is 66720, beyond the 16-bit range, so two digits take
    // four units and the first is d801. A grouping pattern without "*" stops after its listed
    // sizes, which is why "3" gives 1234567,890; up to five sizes are accepted. Several expected
    // strings are split, as in "\xA0" "5.00", because a hex escape would otherwise take in the
    // digits or letters after it.
    EXPECT_EQ(run("var n:NumberFormatter = new NumberFormatter('en-US');\n"
                  "trace(n.fractionalDigits, n.useGrouping, n.groupingPattern, n.leadingZero, n.trailingZeros,\n"
                  "      n.negativeNumberFormat, n.digitsType);\n"
                  "n.fractionalDigits = 3;\n"
                  "trace(n.fractionalDigits, n.formatNumber(1.5));\n"
                  "n.trailingZeros = true; trace(n.formatNumber(1.5));\n"
                  "n.fractionalDigits = 70000; trace(n.fractionalDigits);\n"
                  "n.fractionalDigits = 2; n.trailingZeros = false;\n"
                  "n.digitsType = NationalDigitsType.ARABIC_INDIC; trace(n.formatInt(123), n.lastOperationStatus);\n"
                  "n.digitsType = NationalDigitsType.OSMANYA; trace(n.formatInt(12).length, n.formatInt(12).charCodeAt(0).toString(16));\n"
                  "n.digitsType = 0xD800; trace(n.lastOperationStatus, n.digitsType);\n"
                  "n.digitsType = NationalDigitsType.EUROPEAN;\n"
                  "n.groupingPattern = '3;2;*'; trace(n.formatInt(123456789), n.groupingPattern);\n"
                  "n.groupingPattern = '3'; trace(n.formatNumber(1234567890));\n"
                  "for each (var p:String in ['3;', '0;3', '3;*;2', '1;2;3;4;5;6', '1;2;3;4;5']) {\n"
                  "  n.groupingPattern = p; trace(p, n.lastOperationStatus, n.groupingPattern); }\n"
                  "n.groupingPattern = '3;*';\n"
                  "for each (var f:uint in [0, 1, 2, 3, 4]) { n.negativeNumberFormat = f; trace(f, n.formatInt(-5)); }\n"
                  "n.negativeNumberFormat = 5; trace(n.lastOperationStatus, n.negativeNumberFormat);\n"
                  "n.decimalSeparator = ''; trace(n.lastOperationStatus, n.decimalSeparator);\n"
                  "n.decimalSeparator = '\\u00b7\\u00b7\\u00b7\\u00b7'; trace(n.lastOperationStatus, n.decimalSeparator);\n"
                  "n.decimalSeparator = ','; n.groupingSeparator = '.'; trace(n.formatNumber(1234.5));\n"
                  "n.negativeSymbol = '~'; n.negativeNumberFormat = 1; trace(n.formatNumber(-2.5));\n"
                  "trace(n.formatNumber(NaN), n.lastOperationStatus);\n"
                  "n.useGrouping = false; trace(n.formatInt(-1234567));\n"
                  "attempt(function():void { n.decimalSeparator = null; });\n"
                  "trace(new NumberFormatter('xx-YY').lastOperationStatus);\n"
                  "var c:CurrencyFormatter = new CurrencyFormatter('en-US');\n"
                  "trace(c.currencyISOCode, c.format(5), c.format(5, true), c.format(5));\n"
                  "c.setCurrency('usd', '$'); trace(c.lastOperationStatus, c.currencyISOCode, c.currencySymbol);\n"
                  "c.setCurrency('EUR', '\\u20ac'); trace(c.lastOperationStatus, c.currencyISOCode, c.currencySymbol,\n"
                  "      c.format(5, true));\n"
                  "trace(c.formattingWithCurrencySymbolIsSafe('EUR'), c.lastOperationStatus, c.formattingWithCurrencySymbolIsSafe('eur'));\n"
                  "c.negativeCurrencyFormat = 0; trace(c.format(-5, true));\n"
                  "c.positiveCurrencyFormat = 3; trace(c.format(5, true));\n"
                  "var india:CurrencyFormatter = new CurrencyFormatter('en-IN');\n"
                  "india.negativeCurrencyFormat = 1; trace(india.lastOperationStatus);\n"),
              (Lines{"3 true 3;* true false 1 48", "3 1.5", "1.500", "4464", "\xD9\xA1\xD9\xA2\xD9\xA3 noError",
                     "4 d801", "invalidAttrValue 66720", "12,34,56,789 3;2;*", "1234567,890",
                     "3; illegalArgumentError 3", "0;3 illegalArgumentError 3", "3;*;2 illegalArgumentError 3",
                     "1;2;3;4;5;6 illegalArgumentError 3", "1;2;3;4;5 noError 1;2;3;4;5", "0 (5)", "1 -5", "2 - 5",
                     "3 5-", "4 5 -", "invalidAttrValue 4", "illegalArgumentError .",
                     "illegalArgumentError .", "1.234,5", "~2,5", "NaN noError", "~1234567", "2007",
                     "usingDefaultWarning", "USD USD\xC2\xA0" "5.00 $5.00 USD\xC2\xA0" "5.00",
                     "illegalArgumentError USD $", "noError EUR \xE2\x82\xAC \xE2\x82\xAC" "5.00", "true noError false",
                     "(\xE2\x82\xAC" "5.00)", "5.00 \xE2\x82\xAC", "unsupportedError"}));
}

// parseNumber wants the whole text to be a number, while parse looks for one inside it. "(12"
// under format 0 shows the difference: NaN from the first, 12 at index 1 from the second. The end
// index is exclusive, so "1,234.5" found at 4 ends at 11. 2147483647, the largest int, stands for
// no index, both in a failed parse and in a new NumberParseResult.
TEST_F(GlobalizationRules, Parsing) {
    // The sign has to stand where the current format puts it: "12-" is NaN under format 1 and -12
    // under format 3, and "-12" the reverse. Each currency line parses its text twice, for value
    // and for currencyString, so the status shown is that of the second call. A currency text
    // without a symbol is accepted and gives an empty string, but "5$" is refused because en-US
    // puts the symbol in front. The spaces around " USD 7.25 ", and the one after USD, are not
    // part of the currency string.
    EXPECT_EQ(run("var n:NumberFormatter = new NumberFormatter('en-US');\n"
                  "for each (var s:String in ['1,234.5', ' 42 ', '42abc', '1,,2', '.5', '5.', '\\u0661\\u0662', '-3'])\n"
                  "  trace('[' + s + ']', n.parseNumber(s), n.lastOperationStatus);\n"
                  "var r:NumberParseResult = n.parse('abc 1,234.5 xyz');\n"
                  "trace(r.value, r.startIndex, r.endIndex);\n"
                  "r = n.parse('none'); trace(r.value, r.startIndex, r.endIndex, n.lastOperationStatus);\n"
                  "n.negativeNumberFormat = 0;\n"
                  "trace(n.parseNumber('(12)'), n.parseNumber('(12'), n.parse('(12').value, n.parse('(12').startIndex);\n"
                  "n.negativeNumberFormat = 1;\n"
                  "trace(n.parseNumber('-12'), n.parseNumber('- 12'), n.parseNumber('12-'), n.parse('12-').value);\n"
                  "n.negativeNumberFormat = 3;\n"
                  "trace(n.parseNumber('12-'), n.parseNumber('-12'));\n"
                  "var c:CurrencyFormatter = new CurrencyFormatter('en-US');\n"
                  "c.negativeCurrencyFormat = 1;\n"
                  "for each (var a:String in ['-$1,234.56', '$5', '5', '$-5', ' USD 7.25 ', '5$'])\n"
                  "  trace('[' + a + ']', c.parse(a).value, '[' + c.parse(a).currencyString + ']', c.lastOperationStatus);\n"
                  "var p:NumberParseResult = new NumberParseResult();\n"
                  "trace(p.value, p.startIndex, p.endIndex, new CurrencyParseResult(3, 'x').currencyString);\n"
                  "attempt(function():void { n.parseNumber(null); });\n"
                  "attempt(function():void { new CurrencyParseResult(1, null); });\n"),
              (Lines{"[1,234.5] 1234.5 noError", "[ 42 ] 42 noError", "[42abc] NaN parseError", "[1,,2] NaN parseError",
                     "[.5] 0.5 noError", "[5.] 5 noError", "[\xD9\xA1\xD9\xA2] 12 noError", "[-3] -3 noError",
                     "1234.5 4 11", "NaN 2147483647 2147483647 parseError", "-12 NaN 12 1", "-12 -12 NaN 12", "-12 NaN",
                     "[-$1,234.56] -1234.56 [$] noError", "[$5] 5 [$] noError", "[5] 5 [] noError",
                     "[$-5] NaN [] parseError", "[ USD 7.25 ] 7.25 [USD] noError", "[5$] NaN [] parseError",
                     "NaN 2147483647 2147483647 x", "2007", "2007"}));
}

// The comparison with local time builds its expected text from the Date's own fields instead of a
// fixed string, so it holds in whatever time zone the test runs. The fixed time text "3:04 PM" can
// be used because formatUTC is called on a Date.UTC value of 15:04. Months count from 0 in Date,
// hence the + 1.
TEST_F(GlobalizationRules, DateTimeFormatter) {
    // Setting a pattern turns both styles to "custom". Faulty patterns are mended where possible,
    // with a fallback warning: an open quote is closed, seven y become five and six E become four.
    // "bb" is a syntax error and leaves "EEEE" in place. The status is copied before
    // getDateTimePattern is called, so that it is the setter's. The constructor throws 2007 for
    // "custom", while setDateTimeStyles only reports illegalArgumentError and keeps the old
    // styles. "long" built at run time is refused with 2008, so equal text is not enough. A date
    // in 1600 formats as empty text with an error status.
    EXPECT_EQ(run("var d:DateTimeFormatter = new DateTimeFormatter('en-US');\n"
                  "trace(d.getDateStyle(), d.getTimeStyle(), d.lastOperationStatus);\n"
                  "attempt(function():void { new DateTimeFormatter('en-US', 'custom'); });\n"
                  "attempt(function():void { new DateTimeFormatter('en-US', 'full'); });\n"
                  "attempt(function():void { new DateTimeFormatter('en-US', 'lo' + 'ng'.substr(0)); });\n"
                  "attempt(function():void { new DateTimeFormatter(null); });\n"
                  "d.setDateTimePattern('yyyy/M/d');\n"
                  "trace(d.getDateStyle(), d.getTimeStyle(), d.getDateTimePattern(), d.format(new Date(2020, 0, 2)));\n"
                  "for each (var p:String in [\"yyyy/M/d 'T\", 'yyyyyyy', 'EEEEEE', 'bb']) {\n"
                  "  d.setDateTimePattern(p); var status:String = d.lastOperationStatus; trace(d.getDateTimePattern(), status); }\n"
                  "d.setDateTimePattern('yyyy-MM-dd HH:mm');\n"
                  "var t:Date = new Date(2021, 5, 30, 22, 45);\n"
                  "function two(v:int):String { return (v < 10 ? '0' : '') + v; }\n"
                  "trace(d.format(t) == t.fullYear + '-' + two(t.month + 1) + '-' + two(t.date) + ' ' + two(t.hours) + ':' + two(t.minutes),\n"
                  "      d.formatUTC(t) == t.fullYearUTC + '-' + two(t.monthUTC + 1) + '-' + two(t.dateUTC) + ' ' +\n"
                  "      two(t.hoursUTC) + ':' + two(t.minutesUTC));\n"
                  "trace('[' + d.format(new Date(1600, 0, 1)) + ']', d.lastOperationStatus);\n"
                  "d.setDateTimeStyles('none', 'short');\n"
                  "trace(d.getDateTimePattern(), d.formatUTC(new Date(Date.UTC(2020, 0, 2, 15, 4))), d.getDateStyle());\n"
                  "d.setDateTimeStyles('custom', 'short'); trace(d.lastOperationStatus, d.getDateStyle());\n"
                  "var w:Vector.<String> = d.getWeekdayNames();\n"
                  "trace(w.length, w[0], d.getMonthNames('shortAbbreviation', 'format').length, d.getFirstWeekday());\n"
                  "attempt(function():void { d.getMonthNames('full', 'other'); });\n"
                  "attempt(function():void { d.getWeekdayNames('tiny'); });\n"
                  "attempt(function():void { d.format(null); });\n"
                  "trace(new DateTimeFormatter('xx-YY').lastOperationStatus, new DateTimeFormatter('de-AT').getFirstWeekday());\n"),
              (Lines{"long long noError", "2007", "2008", "2008", "2007", "custom custom yyyy/M/d 2020/1/2",
                     "yyyy/M/d 'T' usingFallbackWarning", "yyyyy usingFallbackWarning", "EEEE usingFallbackWarning",
                     "EEEE patternSyntaxError", "true true", "[] illegalArgumentError",
                     "h:mm\xE2\x80\xAF" "a 3:04\xE2\x80\xAF" "PM none", "illegalArgumentError none", "7 Sunday 12 0",
                     "2008", "2008", "2007", "usingDefaultWarning 1"}));
}

}  // namespace
}  // namespace tuvo
