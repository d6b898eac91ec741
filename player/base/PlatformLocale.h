// The platform's locale services that the player's locale layer and the
// globalization classes call: locale objects, the available locales, case
// mapping, collation, number and date formatters and the calendar. The
// platform layer defines them (platform/linux/player: ICU). Texts are
// UTF-16; a status is a LocaleStatus code (0 success, 11 when the platform
// refuses, 13 for a buffer too small, 14 for memory).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tuvo {

// A locale of the platform (opaque), made from an identifier in the
// platform's form ("de_DE@collation=phonebook").
class PlatformLocaleObject {
public:
    virtual ~PlatformLocaleObject() = default;
    virtual std::unique_ptr<PlatformLocaleObject> copy() const = 0;
    // The identifier it was made from.
    virtual const std::string& identifier() const = 0;
};

std::unique_ptr<PlatformLocaleObject> createPlatformLocale(const std::string& identifier);

// The identifiers of the locales the platform has (ASCII), in its order.
const std::vector<std::string>& platformAvailableLocaleIds();
// The identifier of the user's current locale.
std::string platformCurrentLocaleId();
// Whether the platform knows a calendar by this keyword value.
bool platformKnowsCalendar(const std::string& value);

// Upper- or lower-cases text with the locale's rules (null: the rules of no
// locale); answers the converted length, writing at most capacity units
// into out (null with capacity 0 asks for the length).
int32_t platformCaseMap(const PlatformLocaleObject* locale, const char16_t* text, int32_t length, char16_t* out,
                        int32_t capacity, bool toLower, int32_t* status);

// The comparison options of a collation.
enum PlatformCompareOptions : uint32_t {
    kCompareCaseInsensitive = 0x01,
    kCompareLocalized = 0x20,
    kCompareNumerically = 0x40,
    kCompareDiacriticInsensitive = 0x80,
    kCompareWidthInsensitive = 0x100,
};
// A collation of a locale (null: the rules of no locale).
class PlatformCollator {
public:
    virtual ~PlatformCollator() = default;
    // -1, 0 or 1.
    virtual int32_t compare(uint32_t options, const char16_t* a, int32_t aLength, const char16_t* b, int32_t bLength,
                            int32_t* status) = 0;
};

// Null when the platform cannot make one.
std::unique_ptr<PlatformCollator> createPlatformCollator(const PlatformLocaleObject* locale);

// The properties of a number formatter that the number format core sets
// and reads.
enum class NumberProperty : uint8_t {
    DecimalSeparator,
    GroupingSeparator,
    CurrencyDecimalSeparator,
    CurrencyGroupingSeparator,
    CurrencySymbol,
    CurrencyCode,
    MinusSign,
    ZeroDigit,
    PositivePrefix,
    PositiveSuffix,
    NegativePrefix,
    NegativeSuffix,
    // Numeric properties.
    UseGrouping,
    MaxFractionDigits,
    MinFractionDigits,
    MinIntegerDigits,
    GroupingSize,
    SecondaryGroupingSize,
    RoundingIncrement,
};

enum class NumberStyle : uint8_t { Decimal, Currency };

class PlatformNumberFormatter {
public:
    virtual ~PlatformNumberFormatter() = default;
    // False when the platform refuses the value.
    virtual bool setText(NumberProperty p, const std::u16string& text) = 0;
    // False when the formatter has no such text.
    virtual bool getText(NumberProperty p, std::u16string& out) const = 0;
    virtual bool setNumber(NumberProperty p, double value) = 0;
    virtual double getNumber(NumberProperty p) const = 0;
    // The text of a value; false when the platform refuses.
    virtual bool formatInteger(int64_t value, std::u16string& out) const = 0;
    virtual bool formatDouble(double value, std::u16string& out) const = 0;
};

// Null when the platform cannot make one.
std::unique_ptr<PlatformNumberFormatter> createPlatformNumberFormatter(const PlatformLocaleObject* locale,
                                                                       NumberStyle style);

// Date and time styles of a date formatter.
enum class DateFormatStyle : uint8_t { None, Short, Medium, Long };

// The name lists a date formatter answers.
enum class DateSymbols : uint8_t {
    Months,
    StandaloneMonths,
    ShortMonths,
    Weekdays,
    ShortWeekdays,
    NarrowStandaloneWeekdays,
};

class PlatformDateFormatter {
public:
    virtual ~PlatformDateFormatter() = default;
    // False when the pattern is refused.
    virtual bool applyPattern(const std::u16string& pattern) = 0;
    virtual std::u16string pattern() const = 0;
    // The zone of zero offset, or the user's own.
    virtual void setUniversalTime(bool utc) = 0;
    // The text of a time value (ms since 1970).
    virtual bool format(double timeMs, std::u16string& out) const = 0;
    // The names; false when the platform has no such list.
    virtual bool symbols(DateSymbols which, std::vector<std::u16string>& out) const = 0;
    // The first day of the week of the formatter's calendar, 1 (Sunday) to
    // 7; 0 when it has none.
    virtual int32_t firstWeekday() const = 0;
};

std::unique_ptr<PlatformDateFormatter> createPlatformDateFormatter(const PlatformLocaleObject* locale,
                                                                   DateFormatStyle date, DateFormatStyle time);

// The time value (ms) of Gregorian calendar fields (month 1 to 12) in the
// zone of zero offset or the user's own; NaN when the platform refuses.
double platformComposeTime(int32_t year, int32_t month, int32_t day, int32_t hours, int32_t minutes,
                           int32_t seconds, bool utc);

}  // namespace tuvo
