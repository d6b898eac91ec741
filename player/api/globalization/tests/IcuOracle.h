// ICU called directly, and python's babel: the oracles of the globalization
// tests. Every answer is UTF-8.
#pragma once

#include <unicode/ucal.h>
#include <unicode/ucol.h>
#include <unicode/udat.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace tuvo::testing {

// A UTF-16 unit takes at most three bytes in UTF-8, so the 256 units of the largest buffer used
// below need 768 and fit. On failure the marker text is returned, which then shows up in the
// comparison.
inline std::string utf8Of(const UChar* units, int32_t length) {
    char buffer[1024];
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = 0;
    u_strToUTF8(buffer, sizeof buffer, &n, units, length, &e);
    return U_SUCCESS(e) ? std::string(buffer, size_t(n)) : "<icu failed>";
}

// UTF-8 never has fewer bytes than UTF-16 has units, so the byte count is room enough: "é" is two
// bytes and one unit. The result carries no terminating zero, so callers must pass its length
// along.
inline std::vector<UChar> unitsOf(const std::string& utf8) {
    std::vector<UChar> out(utf8.size() + 1);
    UErrorCode e = U_ZERO_ERROR;
    int32_t n = 0;
    u_strFromUTF8(out.data(), int32_t(out.size()), &n, utf8.c_str(), int32_t(utf8.size()), &e);
    out.resize(size_t(n));
    return out;
}

// How a number formatter is set up: a decimal one, a currency one with its
// own symbol, or a currency one showing the ISO code in the symbol's place.
enum class IcuNumberStyle { Decimal, CurrencySymbol, CurrencyIsoCode };

inline std::string icuFormatNumber(const char* locale, IcuNumberStyle style, double value, bool integer = false) {
    UErrorCode e = U_ZERO_ERROR;
    UNumberFormat* f = unum_open(style == IcuNumberStyle::Decimal ? UNUM_DECIMAL : UNUM_CURRENCY, nullptr, 0, locale,
                                 nullptr, &e);
    // An increment of zero means no rounding to a step, which leaves the rounding to the number of
    // decimals.
    if (style != IcuNumberStyle::Decimal)
        unum_setDoubleAttribute(f, UNUM_ROUNDING_INCREMENT, 0);
    // The code is taken from the formatter itself and put in the symbol's place, so the locale's
    // placement and spacing rules still apply to it.
    if (style == IcuNumberStyle::CurrencyIsoCode) {
        UChar code[8];
        int32_t n = unum_getTextAttribute(f, UNUM_CURRENCY_CODE, code, 8, &e);
        unum_setSymbol(f, UNUM_CURRENCY_SYMBOL, code, n, &e);
    }
    UChar out[256];
    // The value arrives as a double, which holds every int32_t exactly, so the cast loses nothing
    // for the integers of the tests. ICU calls do nothing once e holds an error, so the one check
    // at the end covers the earlier steps too.
    int32_t n = integer ? unum_formatInt64(f, int64_t(value), out, 256, nullptr, &e)
                        : unum_formatDouble(f, value, out, 256, nullptr, &e);
    unum_close(f);
    return U_SUCCESS(e) ? utf8Of(out, n) : "<icu failed>";
}

inline std::string icuCurrencySymbol(const char* locale) {
    UErrorCode e = U_ZERO_ERROR;
    UNumberFormat* f = unum_open(UNUM_CURRENCY, nullptr, 0, locale, nullptr, &e);
    UChar out[64];
    int32_t n = unum_getSymbol(f, UNUM_CURRENCY_SYMBOL, out, 64, &e);
    unum_close(f);
    return utf8Of(out, n);
}

// A time value (ms) formatted in the zone of zero offset by styles, or by a
// pattern when one is given.
inline std::string icuFormatDate(const char* locale, UDateFormatStyle date, UDateFormatStyle time, double ms,
                                 const std::string& pattern = "") {
    UErrorCode e = U_ZERO_ERROR;
    // Ends in a zero because udat_open gets -1 as the length of the zone's name.
    const UChar utc[] = {u'U', u'T', u'C', 0};
    std::vector<UChar> p = unitsOf(pattern);
    // udat_open wants the time style before the date style, the reverse of this function's own
    // parameters. An empty pattern is what selects the styles.
    UDateFormat* f = pattern.empty() ? udat_open(time, date, locale, utc, -1, nullptr, 0, &e)
                                     : udat_open(UDAT_PATTERN, UDAT_PATTERN, locale, utc, -1, p.data(),
                                                 int32_t(p.size()), &e);
    UChar out[256];
    int32_t n = udat_format(f, ms, out, 256, nullptr, &e);
    udat_close(f);
    return U_SUCCESS(e) ? utf8Of(out, n) : "<icu failed>";
}

// Lists the names from index first up to ICU's count; weekdays start at 1. Empty entries are
// dropped, so the result may be shorter than that range.
inline std::vector<std::string> icuDateSymbols(const char* locale, UDateFormatSymbolType type, int32_t first) {
    UErrorCode e = U_ZERO_ERROR;
    UDateFormat* f = udat_open(UDAT_LONG, UDAT_LONG, locale, nullptr, -1, nullptr, 0, &e);
    std::vector<std::string> names;
    for (int32_t i = first, count = udat_countSymbols(f, type); i < count; ++i) {
        UChar out[128];
        int32_t n = udat_getSymbols(f, type, i, out, 128, &e);
        if (n > 0)
            names.push_back(utf8Of(out, n));
    }
    udat_close(f);
    return names;
}

// Answers in ICU's numbering, 1 for Sunday to 7 for Saturday.
inline int32_t icuFirstWeekday(const char* locale) {
    UErrorCode e = U_ZERO_ERROR;
    UCalendar* c = ucal_open(nullptr, -1, locale, UCAL_DEFAULT, &e);
    int32_t first = ucal_getAttribute(c, UCAL_FIRST_DAY_OF_WEEK);
    ucal_close(c);
    return first;
}

// -1, 0 or 1 by the locale's collation: at a strength (-1: the locale's
// own), numerically or not.
inline int32_t icuCompare(const char* locale, const std::string& a, const std::string& b, int strength, bool numeric) {
    UErrorCode e = U_ZERO_ERROR;
    UCollator* c = ucol_open(locale, &e);
    // Left alone at -1, so that a strength set by the locale's own rules stays in force.
    if (strength >= 0)
        ucol_setStrength(c, UCollationStrength(strength));
    ucol_setAttribute(c, UCOL_NUMERIC_COLLATION, numeric ? UCOL_ON : UCOL_OFF, &e);
    std::vector<UChar> x = unitsOf(a), y = unitsOf(b);
    UCollationResult r = ucol_strcoll(c, x.data(), int32_t(x.size()), y.data(), int32_t(y.size()));
    ucol_close(c);
    // Yields exactly -1, 0 or 1, because the caller adds one and uses the sum as an index.
    return r == UCOL_LESS ? -1 : r == UCOL_GREATER ? 1 : 0;
}

// The lines a python program of the system's python3 (where Debian's babel
// is installed) prints.
inline std::vector<std::string> systemPythonLines(const std::string& program) {
    char path[] = "/tmp/tuvo-babel-oracle-XXXXXX.py";
    // The 3 is the length of ".py", which must stay behind the part that mkstemps replaces in
    // path.
    int fd = mkstemps(path, 3);
    if (fd < 0)
        return {};
    FILE* file = fdopen(fd, "w");
    std::fputs(program.c_str(), file);
    // Must come before python is started: it writes out the buffered text and closes the
    // descriptor too.
    std::fclose(file);
    std::vector<std::string> lines;
    // Error output is joined to the normal output, so a missing module or a traceback arrives as
    // lines and makes the comparison fail visibly.
    FILE* pipe = popen(("/usr/bin/python3 '" + std::string(path) + "' 2>&1").c_str(), "r");
    if (pipe) {
        char buffer[4096];
        while (fgets(buffer, sizeof buffer, pipe)) {
            std::string line(buffer);
            if (!line.empty() && line.back() == '\n')
                line.pop_back();
            lines.push_back(line);
        }
        // Waits for python to end, so the script file is removed only after it has been used.
        pclose(pipe);
    }
    std::remove(path);
    return lines;
}

}  // namespace tuvo::testing
