// The engine behind NumberFormatter and CurrencyFormatter: the formatting
// attributes a script has set, the locale's defaults for the others, one
// platform number formatter kept configured to match, formatting with the
// national digits substituted afterwards, and the runtime's own scanner
// that reads numbers and amounts back with the same attributes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "player/base/PlatformLocale.h"
#include "player/core/locale/ServiceLocale.h"

namespace tuvo {

enum class NumberFormatStyle : uint8_t { Number = 1, Currency = 2 };

// The numeric attributes, by the index the script accessors pass.
enum NumberAttribute : int32_t {
    kAttrFractionalDigits = 0,
    kAttrUseGrouping = 1,
    kAttrDigitsType = 2,
    kAttrLeadingZero = 3,
    kAttrTrailingZeros = 4,
    kAttrNegativeNumberFormat = 5,
    kAttrNegativeCurrencyFormat = 6,
    kAttrPositiveCurrencyFormat = 7,
};

// The text attributes, by index.
enum TextAttribute : int32_t {
    kTextDecimalSeparator = 0,
    kTextGroupingSeparator = 1,
    kTextNegativeSymbol = 2,
    kTextCurrencyISOCode = 3,
    kTextCurrencySymbol = 4,
    kTextCurrencyDecimalSeparator = 5,
    kTextCurrencyGroupingSeparator = 6,
};

// How currency text appears in a formatted amount.
enum class CurrencyTextMode : uint8_t { Symbol = 0, IsoCode = 1 };

// One row of the sign pattern table: "#" the number, "$" the currency text,
// "-" the minus sign, "(" ")" and " " themselves.
struct SignPattern {
    const char* text;
    int32_t index;
    int32_t kind;  // 1 negative currency, 2 positive currency, 3 negative number, 4 positive number
    uint32_t mask;
};
const SignPattern* signPatternOf(int32_t kind, int32_t index);
const SignPattern* signPatternOfText(const std::string& text);
// Whether text continues at `at` with what, code point by code point after
// folding (*used: the units of text it covers).
bool continuesWithFolded(const char16_t* text, int32_t length, int32_t at, const std::u16string& what, int32_t* used);

class NumberFormatCore {
public:
    // Null (with the status set) when the style is unknown or the platform
    // makes no formatter.
    static std::unique_ptr<NumberFormatCore> create(NumberFormatStyle style, const ParsedLocale& requested,
                                                    int32_t& status);

    const ServiceLocale& locale() const { return *locale_; }
    NumberFormatStyle style() const { return style_; }

    int32_t numberAttribute(int32_t index, int32_t& status) const;
    void setNumberAttribute(int32_t index, int32_t value, int32_t& status);
    std::u16string textAttribute(int32_t index, int32_t& status) const;
    void setTextAttribute(int32_t index, const std::u16string& text, int32_t& status);
    std::u16string groupingPattern(int32_t& status) const;
    void setGroupingPattern(const std::u16string& pattern, int32_t& status);

    // The text of a value (an integer when isDouble is false); false with
    // the status set when the platform refuses.
    bool format(double value, int64_t integer, bool isDouble, CurrencyTextMode mode, std::u16string& out,
                int32_t& status);

    // The scanner: a number in text from start (mode 0 the whole text with
    // white space around it, 1 somewhere in it, 2 the body of an amount);
    // start becomes where the number's text begins and end where it ends.
    double parseNumberText(const char16_t* text, int32_t length, int32_t& start, int32_t& end, int32_t mode,
                           int32_t& status) const;
    // An amount: its value and its currency text.
    double parseCurrencyText(const char16_t* text, int32_t length, std::u16string& currency, int32_t& status) const;

private:
    NumberFormatCore() = default;
    bool isSet(uint32_t flag) const { return (explicit_ & flag) != 0; }
    PlatformNumberFormatter* defaults(NumberStyle style) const;
    std::u16string defaultText(NumberProperty p, int32_t& status) const;
    void applySettings(CurrencyTextMode mode, int32_t& status);
    void applyBasicSettings(int32_t& status);
    void applySignPattern(int32_t kind, int32_t index, CurrencyTextMode mode, int32_t& status);
    // Which of a style's two patterns a sign format is derived from.
    enum class SignedPattern { Positive, Negative };
    int32_t deriveSignFormat(NumberStyle style, SignedPattern pattern, int32_t& status) const;
    // The pattern characters of a prefix or suffix; firstRun (when given and
    // still empty) gets the first currency run's text.
    std::string recognizePatternText(const std::u16string& part, std::u16string* firstRun = nullptr) const;
    std::u16string currencyText(CurrencyTextMode mode) const;
    // The attributes the scanner reads.
    uint32_t zeroDigit() const;
    std::u16string minusSign() const;
    // Where a sign is looked for: before the number or after it.
    enum class SignPlace { Prefix, Suffix };
    int32_t consumeSign(const char16_t* text, int32_t length, int32_t& at, SignPlace place) const;

    NumberFormatStyle style_ = NumberFormatStyle::Number;
    uint32_t booleans_ = 0;
    uint32_t explicit_ = 0;
    int16_t fractionalDigits_ = -1;
    uint32_t digitsType_ = 0;
    int32_t negativeNumberFormat_ = -1;
    int32_t negativeCurrencyFormat_ = -1;
    int32_t positiveCurrencyFormat_ = -1;
    std::unique_ptr<ServiceLocale> locale_;
    std::unique_ptr<PlatformNumberFormatter> formatter_;
    CurrencyTextMode mode_ = CurrencyTextMode::Symbol;
    uint32_t localeZeroDigit_ = 0;
    // Fresh formatters of the locale: where the defaults are read.
    mutable std::unique_ptr<PlatformNumberFormatter> freshDecimal_;
    mutable std::unique_ptr<PlatformNumberFormatter> freshCurrency_;
    std::u16string decimalSeparator_, groupingSeparator_, currencyDecimalSeparator_, currencyGroupingSeparator_;
    std::u16string currencySymbol_, currencyIsoCode_, minusSign_, groupingPattern_;
};

}  // namespace tuvo
