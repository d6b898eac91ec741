// The platform's number and date formatters and the calendar over ICU
// (PlatformLocale.h).
#include <unicode/ucal.h>
#include <unicode/udat.h>
#include <unicode/unum.h>
#include <unicode/ustring.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "player/base/PlatformLocale.h"

namespace tuvo {

namespace {

// Points into the locale object's own string, so it is good only while that object lives. The ICU
// open calls use it at once, and IcuDateFormatter keeps a copy.
const char* icuIdOf(const PlatformLocaleObject* locale) { return locale ? locale->identifier().c_str() : ""; }

// Reads a UTF-16 result of an ICU call that fills a buffer: one try into a
// small buffer, a second of the size it asked for.
template <class Call>
bool readIcuText(std::u16string& out, Call call) {
    UChar small[128];
    UErrorCode error = U_ZERO_ERROR;
    // On overflow ICU returns the length it needs, without a terminator. A text of 200 units fails
    // here with n = 200, and the second call fills a string of exactly 200.
    int32_t n = call(small, int32_t(sizeof small / sizeof small[0]), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        std::u16string big(size_t(n), u'\0');
        error = U_ZERO_ERROR;
        n = call(reinterpret_cast<UChar*>(big.data()), n, &error);
        // A result that leaves no room for the terminator is only a warning in ICU, which
        // U_FAILURE does not count, so the exact size is enough. On a real failure out keeps its
        // old value.
        if (U_FAILURE(error))
            return false;
        out = std::move(big);
        out.resize(size_t(n));
        return true;
    }
    if (U_FAILURE(error))
        return false;
    // Copies by length, since a text of exactly 128 units has no terminator in the buffer.
    out.assign(reinterpret_cast<const char16_t*>(small), size_t(n));
    return true;
}

// The first of three lookups that sort a property by the ICU call serving it: symbol, text
// attribute or integer attribute. The output is set only when the answer is true, so callers must
// test that before using it.
bool isSymbol(NumberProperty p, UNumberFormatSymbol& symbol) {
    switch (p) {
    case NumberProperty::DecimalSeparator: symbol = UNUM_DECIMAL_SEPARATOR_SYMBOL; return true;
    case NumberProperty::GroupingSeparator: symbol = UNUM_GROUPING_SEPARATOR_SYMBOL; return true;
    case NumberProperty::CurrencyDecimalSeparator: symbol = UNUM_MONETARY_SEPARATOR_SYMBOL; return true;
    case NumberProperty::CurrencyGroupingSeparator: symbol = UNUM_MONETARY_GROUPING_SEPARATOR_SYMBOL; return true;
    case NumberProperty::CurrencySymbol: symbol = UNUM_CURRENCY_SYMBOL; return true;
    case NumberProperty::MinusSign: symbol = UNUM_MINUS_SIGN_SYMBOL; return true;
    case NumberProperty::ZeroDigit: symbol = UNUM_ZERO_DIGIT_SYMBOL; return true;
    default: return false;
    }
}

bool isTextAttribute(NumberProperty p, UNumberFormatTextAttribute& attribute) {
    switch (p) {
    case NumberProperty::PositivePrefix: attribute = UNUM_POSITIVE_PREFIX; return true;
    case NumberProperty::PositiveSuffix: attribute = UNUM_POSITIVE_SUFFIX; return true;
    case NumberProperty::NegativePrefix: attribute = UNUM_NEGATIVE_PREFIX; return true;
    case NumberProperty::NegativeSuffix: attribute = UNUM_NEGATIVE_SUFFIX; return true;
    case NumberProperty::CurrencyCode: attribute = UNUM_CURRENCY_CODE; return true;
    default: return false;
    }
}

// RoundingIncrement is missing here because it is a double attribute; setNumber() and getNumber()
// handle it before they ask.
bool isAttribute(NumberProperty p, UNumberFormatAttribute& attribute) {
    switch (p) {
    case NumberProperty::UseGrouping: attribute = UNUM_GROUPING_USED; return true;
    case NumberProperty::MaxFractionDigits: attribute = UNUM_MAX_FRACTION_DIGITS; return true;
    case NumberProperty::MinFractionDigits: attribute = UNUM_MIN_FRACTION_DIGITS; return true;
    case NumberProperty::MinIntegerDigits: attribute = UNUM_MIN_INTEGER_DIGITS; return true;
    case NumberProperty::GroupingSize: attribute = UNUM_GROUPING_SIZE; return true;
    case NumberProperty::SecondaryGroupingSize: attribute = UNUM_SECONDARY_GROUPING_SIZE; return true;
    default: return false;
    }
}

// Formats straight into out, whose room is reused from call to call (a
// formatter writes many numbers into one string).
template <class Call>
bool formatInto(std::u16string& out, Call call) {
    constexpr int32_t kRoom = 64;
    if (out.capacity() < size_t(kRoom))
        out.reserve(kRoom);
    // Opens the whole capacity to ICU. "1,234.5" then needs 7 of at least 64 units, and the final
    // resize cuts out to 7 while its room stays for the next call.
    out.resize(out.capacity());
    UErrorCode error = U_ZERO_ERROR;
    int32_t n = call(reinterpret_cast<UChar*>(out.data()), int32_t(out.size()), &error);
    if (error == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(size_t(n));
        error = U_ZERO_ERROR;
        n = call(reinterpret_cast<UChar*>(out.data()), n, &error);
    }
    if (U_FAILURE(error)) {
        // The string was stretched and may hold partial output, so a failure empties it instead of
        // keeping the old text as readIcuText() does.
        out.clear();
        return false;
    }
    out.resize(size_t(n));
    return true;
}

class IcuNumberFormatter final : public PlatformNumberFormatter {
public:
    // Takes ownership of f, which the destructor closes.
    explicit IcuNumberFormatter(UNumberFormat* f) : format_(f) {}
    ~IcuNumberFormatter() override { unum_close(format_); }

    bool setText(NumberProperty p, const std::u16string& text) override {
        UErrorCode error = U_ZERO_ERROR;
        auto* units = reinterpret_cast<const UChar*>(text.data());
        UNumberFormatSymbol symbol;
        UNumberFormatTextAttribute attribute;
        if (isSymbol(p, symbol)) {
            unum_setSymbol(format_, symbol, units, int32_t(text.size()), &error);
            // ICU formats the currency's grouping and decimal separators
            // from their own symbols only where the pattern is monetary.
        } else if (isTextAttribute(p, attribute)) {
            unum_setTextAttribute(format_, attribute, units, int32_t(text.size()), &error);
        } else {
            return false;
        }
        return U_SUCCESS(error);
    }
    bool getText(NumberProperty p, std::u16string& out) const override {
        UNumberFormatSymbol symbol;
        UNumberFormatTextAttribute attribute;
        if (isSymbol(p, symbol))
            return readIcuText(out, [&](UChar* b, int32_t n, UErrorCode* e) {
                return unum_getSymbol(format_, symbol, b, n, e);
            });
        if (isTextAttribute(p, attribute))
            return readIcuText(out, [&](UChar* b, int32_t n, UErrorCode* e) {
                return unum_getTextAttribute(format_, attribute, b, n, e);
            });
        return false;
    }
    bool setNumber(NumberProperty p, double value) override {
        UNumberFormatAttribute attribute;
        // Must come before the integer path, whose conversion would cut an increment of 0.05 to 0.
        if (p == NumberProperty::RoundingIncrement) {
            unum_setDoubleAttribute(format_, UNUM_ROUNDING_INCREMENT, value);
            return true;
        }
        if (!isAttribute(p, attribute))
            return false;
        // Fractions are dropped, so 2.9 sets 2; for UseGrouping 0 is off and 1 is on.
        unum_setAttribute(format_, attribute, int32_t(value));
        return true;
    }
    double getNumber(NumberProperty p) const override {
        UNumberFormatAttribute attribute;
        if (p == NumberProperty::RoundingIncrement)
            return unum_getDoubleAttribute(format_, UNUM_ROUNDING_INCREMENT);
        // A property that is not numeric reads as 0, which the caller cannot tell from a real 0.
        return isAttribute(p, attribute) ? double(unum_getAttribute(format_, attribute)) : 0;
    }
    bool formatInteger(int64_t value, std::u16string& out) const override {
        // Stays in 64-bit integers, since a double cannot hold 9007199254740993 and would print a
        // neighbour.
        return formatInto(out, [&](UChar* b, int32_t n, UErrorCode* e) {
            return unum_formatInt64(format_, value, b, n, nullptr, e);
        });
    }
    bool formatDouble(double value, std::u16string& out) const override {
        return formatInto(out, [&](UChar* b, int32_t n, UErrorCode* e) {
            return unum_formatDouble(format_, value, b, n, nullptr, e);
        });
    }

private:
    UNumberFormat* format_;
};

UDateFormatStyle icuStyle(DateFormatStyle s) {
    switch (s) {
    case DateFormatStyle::None: return UDAT_NONE;
    case DateFormatStyle::Short: return UDAT_SHORT;
    case DateFormatStyle::Medium: return UDAT_MEDIUM;
    case DateFormatStyle::Long: return UDAT_LONG;
    }
    // Reached only by a value outside the enumerators.
    return UDAT_NONE;
}

// The user's zone as ICU knows it, and the zone of zero offset.
const UChar kUtcZone[] = {u'U', u'T', u'C', 0};

// Owns the ICU formatter and keeps the locale's name beside it, because setUniversalTime() has to
// open a new calendar for the same locale.
class IcuDateFormatter final : public PlatformDateFormatter {
public:
    IcuDateFormatter(UDateFormat* f, std::string locale) : format_(f), locale_(std::move(locale)) {}
    ~IcuDateFormatter() override { udat_close(format_); }

    bool applyPattern(const std::u16string& pattern) override {
        // The false says the pattern uses ICU's standard letters, not localized ones; pattern()
        // reads it back the same way.
        udat_applyPattern(format_, false, reinterpret_cast<const UChar*>(pattern.data()), int32_t(pattern.size()));
        return true;
    }
    std::u16string pattern() const override {
        std::u16string out;
        readIcuText(out, [&](UChar* b, int32_t n, UErrorCode* e) { return udat_toPattern(format_, false, b, n, e); });
        return out;
    }
    void setUniversalTime(bool utc) override {
        UErrorCode error = U_ZERO_ERROR;
        // A null zone means ICU's default zone, and -1 that the name ends at its terminator. If
        // the calendar cannot be opened, the formatter keeps the zone it had.
        UCalendar* calendar = ucal_open(utc ? kUtcZone : nullptr, -1, locale_.c_str(), UCAL_DEFAULT, &error);
        if (U_SUCCESS(error)) {
            udat_setCalendar(format_, calendar);
            // The formatter has made its own copy, so this calendar is still ours to close.
            ucal_close(calendar);
        }
    }
    bool format(double timeMs, std::u16string& out) const override {
        return readIcuText(out, [&](UChar* b, int32_t n, UErrorCode* e) {
            return udat_format(format_, timeMs, b, n, nullptr, e);
        });
    }
    bool symbols(DateSymbols which, std::vector<std::u16string>& out) const override {
        UDateFormatSymbolType type = UDAT_MONTHS;
        int32_t first = 0;
        switch (which) {
        case DateSymbols::Months: type = UDAT_MONTHS; break;
        case DateSymbols::StandaloneMonths: type = UDAT_STANDALONE_MONTHS; break;
        case DateSymbols::ShortMonths: type = UDAT_SHORT_MONTHS; break;
        // Weekday lists start at index 1 (Sunday).
        case DateSymbols::Weekdays: type = UDAT_WEEKDAYS; first = 1; break;
        case DateSymbols::ShortWeekdays: type = UDAT_SHORT_WEEKDAYS; first = 1; break;
        case DateSymbols::NarrowStandaloneWeekdays: type = UDAT_STANDALONE_NARROW_WEEKDAYS; first = 1; break;
        }
        // For weekdays the count includes the unused slot 0: it is 8, and the loop from 1 to 7
        // gives seven names.
        int32_t count = udat_countSymbols(format_, type);
        // A failure partway returns false with the names read so far still in out.
        out.clear();
        for (int32_t i = first; i < count; ++i) {
            std::u16string name;
            if (!readIcuText(name, [&](UChar* b, int32_t n, UErrorCode* e) {
                    return udat_getSymbols(format_, type, i, b, n, e);
                }))
                return false;
            // Some lists end with an empty thirteenth month.
            if (name.empty() && type != UDAT_WEEKDAYS && i >= 12)
                continue;
            // An empty name among the first twelve months is kept, so that positions in the list
            // still match month numbers.
            out.push_back(std::move(name));
        }
        return !out.empty();
    }
    int32_t firstWeekday() const override {
        // The calendar belongs to the formatter and must not be closed here.
        const UCalendar* calendar = udat_getCalendar(format_);
        // ICU counts days from 1 for Sunday to 7 for Saturday, so 0 can stand for no calendar.
        return calendar ? ucal_getAttribute(calendar, UCAL_FIRST_DAY_OF_WEEK) : 0;
    }

private:
    UDateFormat* format_;
    std::string locale_;
};

}  // namespace

std::unique_ptr<PlatformNumberFormatter> createPlatformNumberFormatter(const PlatformLocaleObject* locale,
                                                                       NumberStyle style) {
    UErrorCode error = U_ZERO_ERROR;
    // Any style but Currency opens as decimal. The pattern is null because the style and the
    // locale supply it.
    UNumberFormat* f = unum_open(style == NumberStyle::Currency ? UNUM_CURRENCY : UNUM_DECIMAL, nullptr, 0,
                                 icuIdOf(locale), nullptr, &error);
    if (U_FAILURE(error))
        return nullptr;
    // From here the wrapper closes the ICU object.
    return std::make_unique<IcuNumberFormatter>(f);
}

std::unique_ptr<PlatformDateFormatter> createPlatformDateFormatter(const PlatformLocaleObject* locale,
                                                                   DateFormatStyle date, DateFormatStyle time) {
    UErrorCode error = U_ZERO_ERROR;
    // ICU takes the time style before the date style, the reverse of this function's parameters.
    // The null zone starts the formatter in the default zone until setUniversalTime() changes it.
    UDateFormat* f = udat_open(icuStyle(time), icuStyle(date), icuIdOf(locale), nullptr, -1, nullptr, 0, &error);
    if (U_FAILURE(error))
        return nullptr;
    return std::make_unique<IcuDateFormatter>(f, icuIdOf(locale));
}

double platformComposeTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                           int32_t seconds, bool utc) {
    UErrorCode error = U_ZERO_ERROR;
    // Names the Gregorian calendar outright, so the user's locale cannot change how the year and
    // month are read.
    UCalendar* calendar = ucal_open(utc ? kUtcZone : nullptr, -1, "en_US@calendar=gregorian", UCAL_GREGORIAN, &error);
    if (U_FAILURE(error))
        return NAN;
    // A new calendar holds the current time, and the call below sets nothing finer than seconds.
    // Without the clear, the present milliseconds would leak into the result.
    ucal_clear(calendar);
    // ICU counts months from 0, so January comes in as 1 and goes on as 0. The calendar is
    // lenient: month 13 becomes index 12 and rolls over to January of the next year.
    ucal_setDateTime(calendar, year, month - 1, day, hours, minutes, seconds, &error);
    // ICU calls do nothing when error already holds a failure, so one check at the end covers both
    // steps and the calendar is closed either way. In UTC, 2 January 1970 at midnight gives
    // 86400000.
    UDate t = ucal_getMillis(calendar, &error);
    ucal_close(calendar);
    return U_SUCCESS(error) ? t : NAN;
}

}  // namespace tuvo
