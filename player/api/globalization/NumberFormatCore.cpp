/*
 * Formats numbers and currency amounts through a platform formatter, on top of which a script's
 * own settings are laid. Two kinds of formatter are kept: formatter_, which receives the settings,
 * and untouched ones from defaults(), from which unset attributes are read. A setter checks its
 * value, stores it, marks it in explicit_ and then has applySettings write the settings to
 * formatter_; a getter returns the stored value if marked and the platform's otherwise. Sign
 * placements travel between platform prefixes and suffixes and small pattern texts through one
 * table. Replacement digits are put in after formatting.
 */
#include "player/api/globalization/NumberFormatCore.h"

#include <cstring>

#include "player/core/locale/LocaleStatus.h"
#include "player/core/locale/LocaleText.h"

namespace tuvo {

namespace {

// One bit in explicit_ per setting the script has made. Without its bit a stored member is ignored
// and the platform's default counts.
enum ExplicitFlag : uint32_t {
    kSetFractionalDigits = 0x1,
    kSetUseGrouping = 0x2,
    kSetDigitsType = 0x4,
    kSetNegativeNumberFormat = 0x8,
    kSetDecimalSeparator = 0x10,
    kSetGroupingSeparator = 0x20,
    kSetCurrencySymbol = 0x40,
    kSetGroupingPattern = 0x80,
    kSetCurrencyDecimalSeparator = 0x100,
    kSetCurrencyGroupingSeparator = 0x200,
    kSetMinusSign = 0x400,
    kSetNegativeCurrencyFormat = 0x800,
    kSetPositiveCurrencyFormat = 0x1000,
    kSetLeadingZero = 0x2000,
    kSetTrailingZeros = 0x4000,
    kSetCurrencyIsoCode = 0x8000,
};

// Values of the three boolean settings, kept apart from the explicit bits because a setting made
// false must differ from one not made.
enum BooleanBit : uint32_t { kUseGrouping = 0x1, kLeadingZero = 0x2, kTrailingZeros = 0x4 };

// Each row has its text, then its index and its kind: 1 negative currency, 2 positive currency, 3
// negative number, 4 positive number. Order matters, since lookups take the first match: kind 3,
// index 0 finds "(#)", while the two spaced forms after it serve to recognize platform text.
const SignPattern kSignPatterns[] = {
    {"($#)", 0, 1, 1},     {"-$#", 1, 1, 32},    {"$-#", 2, 1, 64},    {"$#-", 3, 1, 4},     {"(#$)", 4, 1, 2},
    {"-#$", 5, 1, 128},    {"#-$", 6, 1, 16},    {"#$-", 7, 1, 8},     {"-# $", 8, 1, 128},  {"-$ #", 9, 1, 32},
    {"# $-", 10, 1, 8},    {"$ #-", 11, 1, 4},   {"$ -#", 12, 1, 64},  {"#- $", 13, 1, 16},  {"($ #)", 14, 1, 1},
    {"(# $)", 15, 1, 2},   {"$#", 0, 2, 256},    {"#$", 1, 2, 512},    {"$ #", 2, 2, 256},   {"# $", 3, 2, 512},
    {"#", 0, 4, 768},      {"(#)", 0, 3, 3},     {"(# )", 0, 3, 3},    {"( #)", 0, 3, 3},    {"-#", 1, 3, 224},
    {"- #", 2, 3, 224},    {"#-", 3, 3, 28},     {"# -", 4, 3, 28},
};

// Locales whose platform formats cannot take another sign placement.
const char* const kFixedSignLocales[] = {"or-IN", "en-IN", "ml-IN", "kn-IN", "ur-IN"};

// Counted in UTF-16 units, and applied to the minus sign as well as to the separators.
constexpr size_t kMaxSeparatorUnits = 3;
constexpr size_t kMaxSymbolUnits = 127;
// The setting names a zero digit, and nine more digits follow it: 0x10FFF6 + 9 is 0x10FFFF, the
// last code point there is.
constexpr uint32_t kMaxDigitsType = 0x10FFF6;

// The length must be exactly n, so an empty string fails for a currency code.
bool isAsciiUpperLetters(const std::u16string& s, size_t n) {
    if (s.size() != n)
        return false;
    for (char16_t c : s)
        if (c < u'A' || c > u'Z')
            return false;
    return true;
}

// A grouping pattern: shorter than 10 units, digits 1 to 9 separated by
// ";", with "*" allowed as the last element.
bool isValidGroupingPattern(const std::u16string& p) {
    // An empty pattern has no last unit, so that test must come before back(). Refusing a closing
    // ";" here lets the loop check units by position alone.
    if (p.empty() || p.size() >= 10 || p.back() == u';')
        return false;
    for (size_t i = 0; i < p.size(); ++i) {
        char16_t c = p[i];
        // Odd positions hold separators and even ones hold sizes. "3;2;*" passes; "33" fails at
        // position 1, and "*" alone fails because a star needs a size before it.
        if (i % 2 == 1) {
            if (c != u';')
                return false;
        } else if (!(c >= u'1' && c <= u'9') && !(c == u'*' && i == p.size() - 1 && i > 0)) {
            return false;
        }
    }
    return true;
}

}  // namespace

// Whether text at `at` continues with what (compared after folding).
bool continuesWithFolded(const char16_t* text, int32_t length, int32_t at, const std::u16string& what, int32_t* used) {
    // Compares code point by code point. The output length is written on a full match alone, and
    // an empty what matches with length 0, so a caller that advances by it must rule that out.
    int32_t i = at;
    size_t w = 0;
    while (w < what.size()) {
        if (i >= length)
            return false;
        int32_t a = 0, b = 0;
        uint32_t x = codePointAt(text, length, i, &a);
        uint32_t y = codePointAt(what.data(), int32_t(what.size()), int32_t(w), &b);
        if (foldForMatching(x) != foldForMatching(y))
            return false;
        // The two sides advance separately because characters that fold alike may differ in their
        // number of units.
        i += a;
        w += size_t(b);
    }
    *used = i - at;
    return true;
}

// Null for an unknown pair, which applySignPattern takes as nothing to do.
const SignPattern* signPatternOf(int32_t kind, int32_t index) {
    for (const SignPattern& p : kSignPatterns)
        if (p.kind == kind && p.index == index)
            return &p;
    return nullptr;
}

// The texts in the table are distinct, so a text leads to one row; null means the placement has no
// index.
const SignPattern* signPatternOfText(const std::string& text) {
    for (const SignPattern& p : kSignPatterns)
        if (text == p.text)
            return &p;
    return nullptr;
}

std::unique_ptr<NumberFormatCore> NumberFormatCore::create(NumberFormatStyle style, const ParsedLocale& requested,
                                                           int32_t& status) {
    // The style may come from a script value, so anything but the two known styles is refused
    // before a locale is opened.
    if (style != NumberFormatStyle::Number && style != NumberFormatStyle::Currency) {
        status = kLocaleIllegalArgument;
        return nullptr;
    }
    std::unique_ptr<NumberFormatCore> core(new NumberFormatCore());
    core->style_ = style;
    core->locale_ = ServiceLocale::open(requested, "numberformat", status);
    NumberStyle platformStyle = style == NumberFormatStyle::Currency ? NumberStyle::Currency : NumberStyle::Decimal;
    core->formatter_ = createPlatformNumberFormatter(core->locale_->actual().platformLocale(), platformStyle);
    // The reason is merged into what opening the locale reported instead of overwriting it.
    if (!core->formatter_) {
        statusMerge(status, kLocalePlatformFailed);
        return nullptr;
    }
    if (style == NumberFormatStyle::Currency)
        core->formatter_->setNumber(NumberProperty::RoundingIncrement, 0);
    // A separate word starts at 0, so the outcome of the settings is judged on its own and a
    // warning from opening the locale survives the merge.
    int32_t applied = 0;
    core->applySettings(CurrencyTextMode::IsoCode, applied);
    statusMerge(status, applied);
    // The move is needed because core is an operand of a conditional and would otherwise be
    // copied, which a unique_ptr does not allow. A warning still yields an object.
    return statusIsFailure(status) ? nullptr : std::move(core);
}

// Made at first use and then kept. Settings go to formatter_ alone, so these go on answering with
// the platform's own values; writing to one would corrupt the defaults.
PlatformNumberFormatter* NumberFormatCore::defaults(NumberStyle style) const {
    std::unique_ptr<PlatformNumberFormatter>& slot = style == NumberStyle::Currency ? freshCurrency_ : freshDecimal_;
    if (!slot)
        slot = createPlatformNumberFormatter(locale_->actual().platformLocale(), style);
    return slot.get();
}

// Asks the default formatter of the object's own style. On failure the text is empty and the
// status is set; on success the caller's status is left as it was.
std::u16string NumberFormatCore::defaultText(NumberProperty p, int32_t& status) const {
    NumberStyle s = style_ == NumberFormatStyle::Currency ? NumberStyle::Currency : NumberStyle::Decimal;
    std::u16string out;
    PlatformNumberFormatter* f = defaults(s);
    if (!f || !f->getText(p, out)) {
        status = kLocalePlatformFailed;
        return {};
    }
    return out;
}

// The first of ten consecutive digits: the script's choice, or else the locale's.
uint32_t NumberFormatCore::zeroDigit() const {
    if (isSet(kSetDigitsType))
        return digitsType_;
    int32_t status = 0;
    return uint32_t(numberAttribute(kAttrDigitsType, status));
}

// The lookup's status is dropped; if the platform has no answer the result is empty, and
// recognizePatternText allows for that.
std::u16string NumberFormatCore::minusSign() const {
    if (isSet(kSetMinusSign))
        return minusSign_;
    int32_t status = 0;
    return textAttribute(kTextNegativeSymbol, status);
}

// Clears the status on entry, so a caller holding an earlier result must pass a separate word, as
// applyBasicSettings does.
int32_t NumberFormatCore::numberAttribute(int32_t index, int32_t& status) const {
    NumberStyle own = style_ == NumberFormatStyle::Currency ? NumberStyle::Currency : NumberStyle::Decimal;
    PlatformNumberFormatter* fresh = defaults(own);
    status = 0;
    switch (index) {
    case kAttrFractionalDigits:
        return isSet(kSetFractionalDigits) ? fractionalDigits_
                                           : int32_t(fresh->getNumber(NumberProperty::MaxFractionDigits));
    case kAttrUseGrouping:
        return isSet(kSetUseGrouping) ? (booleans_ & kUseGrouping) != 0
                                      : fresh->getNumber(NumberProperty::UseGrouping) != 0;
    case kAttrDigitsType: {
        if (isSet(kSetDigitsType))
            return int32_t(digitsType_);
        // The decimal formatter is asked whatever the object's style. If it names no zero digit,
        // the number 0 is formatted and the first code point taken; '0' is the last resort.
        std::u16string zero;
        if (!defaults(NumberStyle::Decimal)->getText(NumberProperty::ZeroDigit, zero) || zero.empty())
            defaults(NumberStyle::Decimal)->formatInteger(0, zero);
        int32_t units = 0;
        return zero.empty() ? '0' : int32_t(codePointAt(zero.data(), int32_t(zero.size()), 0, &units));
    }
    case kAttrLeadingZero:
        return isSet(kSetLeadingZero) ? (booleans_ & kLeadingZero) != 0
                                      : fresh->getNumber(NumberProperty::MinIntegerDigits) != 0;
    // Unset, trailing zeros count as on when the platform's least and greatest fraction digits
    // agree: 2 and 2 give true, 0 and 3 give false.
    case kAttrTrailingZeros:
        return isSet(kSetTrailingZeros)
                   ? (booleans_ & kTrailingZeros) != 0
                   : fresh->getNumber(NumberProperty::MaxFractionDigits) == fresh->getNumber(NumberProperty::MinFractionDigits);
    // The sign formats are derived for the style in their name, not the object's own, so a
    // currency object can still report its negative number format.
    case kAttrNegativeNumberFormat:
        return isSet(kSetNegativeNumberFormat)
                   ? negativeNumberFormat_
                   : deriveSignFormat(NumberStyle::Decimal, SignedPattern::Negative, status);
    case kAttrNegativeCurrencyFormat:
        return isSet(kSetNegativeCurrencyFormat)
                   ? negativeCurrencyFormat_
                   : deriveSignFormat(NumberStyle::Currency, SignedPattern::Negative, status);
    case kAttrPositiveCurrencyFormat:
        return isSet(kSetPositiveCurrencyFormat)
                   ? positiveCurrencyFormat_
                   : deriveSignFormat(NumberStyle::Currency, SignedPattern::Positive, status);
    default: status = kLocaleIllegalArgument; return 0;
    }
}

// Stores the value and reapplies the settings. Each refusal returns before anything is stored, so
// the earlier setting stays in force.
void NumberFormatCore::setNumberAttribute(int32_t index, int32_t value, int32_t& status) {
    status = 0;
    if (value < 0) {
        status = kLocaleIllegalArgument;
        return;
    }
    // Compared with the actual locale, not the requested one, so a request that fell back is
    // judged by the locale it ended up with.
    if (index >= kAttrNegativeNumberFormat && index <= kAttrPositiveCurrencyFormat) {
        for (const char* fixed : kFixedSignLocales) {
            if (locale_->actual().name() == fixed) {
                status = kLocaleUnsupported;
                return;
            }
        }
    }
    // Any nonzero value sets the bit. Turning grouping off clears 0x1 in booleans_ but still sets
    // 0x2 in explicit_, so the platform's default no longer applies.
    auto setBoolean = [&](uint32_t bit, uint32_t flag) {
        booleans_ = value ? booleans_ | bit : booleans_ & ~bit;
        explicit_ |= flag;
    };
    switch (index) {
    case kAttrFractionalDigits:
        fractionalDigits_ = int16_t(value);
        explicit_ |= kSetFractionalDigits;
        break;
    case kAttrUseGrouping: setBoolean(kUseGrouping, kSetUseGrouping); break;
    case kAttrDigitsType:
        // The upper bound keeps all ten digits valid code points. A value of 0x660 stands for the
        // digits 0x660 to 0x669.
        if (!isValidCodePoint(uint32_t(value)) || uint32_t(value) > kMaxDigitsType) {
            status = kLocaleInvalidAttrValue;
            return;
        }
        digitsType_ = uint32_t(value);
        explicit_ |= kSetDigitsType;
        break;
    case kAttrLeadingZero: setBoolean(kLeadingZero, kSetLeadingZero); break;
    case kAttrTrailingZeros: setBoolean(kTrailingZeros, kSetTrailingZeros); break;
    case kAttrNegativeNumberFormat:
        // The highest index of kind 3 in kSignPatterns; a new row there needs this bound raised
        // too.
        if (value > 4) {
            status = kLocaleInvalidAttrValue;
            return;
        }
        negativeNumberFormat_ = value;
        explicit_ |= kSetNegativeNumberFormat;
        break;
    case kAttrNegativeCurrencyFormat:
        // Kind 1 runs from index 0 to 15.
        if (value > 15) {
            status = kLocaleInvalidAttrValue;
            return;
        }
        negativeCurrencyFormat_ = value;
        explicit_ |= kSetNegativeCurrencyFormat;
        break;
    case kAttrPositiveCurrencyFormat:
        // Kind 2 runs from index 0 to 3.
        if (value > 3) {
            status = kLocaleInvalidAttrValue;
            return;
        }
        positiveCurrencyFormat_ = value;
        explicit_ |= kSetPositiveCurrencyFormat;
        break;
    default: status = kLocaleIllegalArgument; return;
    }
    // Reached by accepted values alone. On a currency object it also returns the formatter to the
    // ISO code, and format() switches back when a call asks for the symbol.
    applySettings(CurrencyTextMode::IsoCode, status);
}

std::u16string NumberFormatCore::textAttribute(int32_t index, int32_t& status) const {
    status = 0;
    switch (index) {
    case kTextDecimalSeparator:
        return isSet(kSetDecimalSeparator) ? decimalSeparator_ : defaultText(NumberProperty::DecimalSeparator, status);
    case kTextGroupingSeparator:
        return isSet(kSetGroupingSeparator) ? groupingSeparator_ : defaultText(NumberProperty::GroupingSeparator, status);
    case kTextNegativeSymbol: return isSet(kSetMinusSign) ? minusSign_ : defaultText(NumberProperty::MinusSign, status);
    case kTextCurrencyISOCode: {
        if (isSet(kSetCurrencyIsoCode))
            return currencyIsoCode_;
        // A local status keeps a platform failure from the caller, who gets "XXX" instead. A code
        // that is not three units long is replaced as well.
        int32_t s = 0;
        std::u16string code = defaultText(NumberProperty::CurrencyCode, s);
        return s == 0 && code.size() == 3 ? code : u"XXX";
    }
    case kTextCurrencySymbol: {
        if (isSet(kSetCurrencySymbol))
            return currencySymbol_;
        // Without a usable symbol the generic currency sign, U+00A4, is returned and the status
        // stays 0.
        int32_t s = 0;
        std::u16string symbol = defaultText(NumberProperty::CurrencySymbol, s);
        return s == 0 && !symbol.empty() ? symbol : u"\u00A4";
    }
    case kTextCurrencyDecimalSeparator:
        return isSet(kSetCurrencyDecimalSeparator) ? currencyDecimalSeparator_
                                                   : defaultText(NumberProperty::CurrencyDecimalSeparator, status);
    case kTextCurrencyGroupingSeparator:
        return isSet(kSetCurrencyGroupingSeparator) ? currencyGroupingSeparator_
                                                    : defaultText(NumberProperty::CurrencyGroupingSeparator, status);
    default: status = kLocaleIllegalArgument; return {};
    }
}

void NumberFormatCore::setTextAttribute(int32_t index, const std::u16string& text, int32_t& status) {
    status = 0;
    bool separator = index == kTextDecimalSeparator || index == kTextGroupingSeparator || index == kTextNegativeSymbol ||
                     index == kTextCurrencyDecimalSeparator || index == kTextCurrencyGroupingSeparator;
    // An index outside the seven known ones makes this false, so the switch below sees just
    // indices it has a case for. Lengths are in units: 1 to 3 for separators, 1 to 127 for a
    // symbol.
    bool valid = separator ? !text.empty() && text.size() <= kMaxSeparatorUnits
                 : index == kTextCurrencyISOCode ? isAsciiUpperLetters(text, 3)
                 : index == kTextCurrencySymbol  ? !text.empty() && text.size() <= kMaxSymbolUnits
                                                 : false;
    if (!valid) {
        status = kLocaleIllegalArgument;
        return;
    }
    switch (index) {
    case kTextDecimalSeparator: decimalSeparator_ = text; explicit_ |= kSetDecimalSeparator; break;
    case kTextGroupingSeparator: groupingSeparator_ = text; explicit_ |= kSetGroupingSeparator; break;
    case kTextNegativeSymbol: minusSign_ = text; explicit_ |= kSetMinusSign; break;
    case kTextCurrencyISOCode: currencyIsoCode_ = text; explicit_ |= kSetCurrencyIsoCode; break;
    case kTextCurrencySymbol: currencySymbol_ = text; explicit_ |= kSetCurrencySymbol; break;
    case kTextCurrencyDecimalSeparator: currencyDecimalSeparator_ = text; explicit_ |= kSetCurrencyDecimalSeparator; break;
    case kTextCurrencyGroupingSeparator:
        currencyGroupingSeparator_ = text;
        explicit_ |= kSetCurrencyGroupingSeparator;
        break;
    default: break;
    }
    // A new minus sign or currency text also changes prefixes and suffixes expanded earlier, so
    // the whole set is written again and not just this one text.
    applySettings(CurrencyTextMode::IsoCode, status);
}

// Builds the text from two platform sizes when the script has set none. Sizes 3 and 2 give
// "3;2;*"; 3 with a secondary of 3 or 0 gives "3;*".
std::u16string NumberFormatCore::groupingPattern(int32_t& status) const {
    status = 0;
    if (isSet(kSetGroupingPattern))
        return groupingPattern_;
    NumberStyle own = style_ == NumberFormatStyle::Currency ? NumberStyle::Currency : NumberStyle::Decimal;
    PlatformNumberFormatter* fresh = defaults(own);
    int32_t g = int32_t(fresh->getNumber(NumberProperty::GroupingSize));
    int32_t s = int32_t(fresh->getNumber(NumberProperty::SecondaryGroupingSize));
    std::u16string p;
    // The remainder keeps the size to one character, as the pattern's form requires.
    p.push_back(char16_t(u'0' + (g % 10)));
    if (s > 0 && s != g) {
        p += u";";
        p.push_back(char16_t(u'0' + (s % 10)));
    }
    p += u";*";
    return p;
}

// A refused pattern leaves the former one, and the formatter, unchanged.
void NumberFormatCore::setGroupingPattern(const std::u16string& pattern, int32_t& status) {
    status = 0;
    if (!isValidGroupingPattern(pattern)) {
        status = kLocaleIllegalArgument;
        return;
    }
    groupingPattern_ = pattern;
    explicit_ |= kSetGroupingPattern;
    applySettings(CurrencyTextMode::IsoCode, status);
}

std::u16string NumberFormatCore::currencyText(CurrencyTextMode mode) const {
    int32_t status = 0;
    return textAttribute(mode == CurrencyTextMode::IsoCode ? kTextCurrencyISOCode : kTextCurrencySymbol, status);
}

// The prefix and suffix of a sign pattern, expanded: "$" the currency text,
// "-" the minus sign.
void NumberFormatCore::applySignPattern(int32_t kind, int32_t index, CurrencyTextMode mode, int32_t& status) {
    // An unknown pair leaves the formatter's prefix and suffix as they are and reports no error;
    // the setters have checked the index by then.
    const SignPattern* p = signPatternOf(kind, index);
    if (!p)
        return;
    std::string text = p->text;
    // Every text in the table contains one "#", the place of the number, so the position is valid.
    // With "USD" and "-", the text "-$ #" gives the prefix "-USD " and an empty suffix, and "($#)"
    // gives "(USD" and ")".
    size_t hash = text.find('#');
    std::u16string parts[2];
    for (int part = 0; part < 2; ++part) {
        std::string piece = part == 0 ? text.substr(0, hash) : text.substr(hash + 1);
        for (char c : piece) {
            if (c == '$')
                parts[part] += currencyText(mode);
            else if (c == '-')
                parts[part] += minusSign();
            else
                parts[part].push_back(char16_t(c));
        }
    }
    // Kinds 2 and 4 are the positive rows of the table; the others go to the negative prefix and
    // suffix.
    bool positive = kind == 2 || kind == 4;
    if (!formatter_->setText(positive ? NumberProperty::PositivePrefix : NumberProperty::NegativePrefix, parts[0]) ||
        !formatter_->setText(positive ? NumberProperty::PositiveSuffix : NumberProperty::NegativeSuffix, parts[1]))
        status = kLocalePlatformFailed;
}

void NumberFormatCore::applyBasicSettings(int32_t& status) {
    // numberAttribute and groupingPattern clear the word they are given, so they get this one and
    // a warning already in status is kept.
    int32_t s = 0;
    formatter_->setNumber(NumberProperty::UseGrouping, numberAttribute(kAttrUseGrouping, s));
    if (isSet(kSetMinusSign) && !formatter_->setText(NumberProperty::MinusSign, minusSign_)) {
        status = kLocalePlatformFailed;
        return;
    }
    // Serves as the maximum and, with trailing zeros on, as the minimum too: for 2 digits, 1.5
    // then shows two decimals and otherwise one.
    int32_t digits = numberAttribute(kAttrFractionalDigits, s);
    formatter_->setNumber(NumberProperty::MaxFractionDigits, digits);
    // With the leading zero off, no integer digit is demanded.
    formatter_->setNumber(NumberProperty::MinIntegerDigits, numberAttribute(kAttrLeadingZero, s) ? 1 : 0);
    formatter_->setNumber(NumberProperty::MinFractionDigits, numberAttribute(kAttrTrailingZeros, s) ? digits : 0);
    std::u16string pattern = groupingPattern(s);
    // Safe to index: a stored pattern is not empty and a derived one starts with a digit.
    int32_t first = pattern[0] - u'0';
    // "3;2;*" gives 3 and 2, and "3;*" repeats the first size. "3" alone means one group and no
    // more: 1024 is longer than the integer part of any double, so 1234567 gets a single
    // separator, before 567.
    int32_t secondary = pattern.size() >= 3 ? (pattern[2] == u'*' ? first : pattern[2] - u'0') : 1024;
    formatter_->setNumber(NumberProperty::GroupingSize, first);
    formatter_->setNumber(NumberProperty::SecondaryGroupingSize, secondary);
}

// Writes the script's settings to formatter_. Optional texts and sign patterns are written when
// set, the basic settings whenever nothing before them failed. Status is raised but not cleared
// here, so callers start it at 0.
void NumberFormatCore::applySettings(CurrencyTextMode mode, int32_t& status) {
    if (style_ == NumberFormatStyle::Number) {
        // Without an explicit format the platform's own prefix and suffix stay, which may hold
        // more than the table can express.
        if (isSet(kSetNegativeNumberFormat))
            applySignPattern(3, negativeNumberFormat_, mode, status);
        if (isSet(kSetDecimalSeparator) && !formatter_->setText(NumberProperty::DecimalSeparator, decimalSeparator_))
            status = kLocalePlatformFailed;
        if (isSet(kSetGroupingSeparator) && !formatter_->setText(NumberProperty::GroupingSeparator, groupingSeparator_))
            status = kLocalePlatformFailed;
    } else {
        if (isSet(kSetNegativeCurrencyFormat))
            applySignPattern(1, negativeCurrencyFormat_, mode, status);
        if (isSet(kSetPositiveCurrencyFormat))
            applySignPattern(2, positiveCurrencyFormat_, mode, status);
        // Remembers which currency text the formatter now carries, so format() can tell when it
        // must be changed.
        mode_ = mode;
        if (!formatter_->setText(NumberProperty::CurrencySymbol, currencyText(mode)))
            status = kLocalePlatformFailed;
        if (isSet(kSetCurrencyDecimalSeparator) &&
            !formatter_->setText(NumberProperty::CurrencyDecimalSeparator, currencyDecimalSeparator_))
            status = kLocalePlatformFailed;
        if (isSet(kSetCurrencyGroupingSeparator) &&
            !formatter_->setText(NumberProperty::CurrencyGroupingSeparator, currencyGroupingSeparator_))
            status = kLocalePlatformFailed;
    }
    if (!statusIsFailure(status))
        applyBasicSettings(status);
    // Written after the fraction digits, so the increment ends at zero whatever came before.
    if (style_ == NumberFormatStyle::Currency)
        formatter_->setNumber(NumberProperty::RoundingIncrement, 0);
}

// The directional marks a platform puts around signs and currency texts
// (the right-to-left locales' formats carry them) are no part of the
// pattern: they are dropped from the text and the minus sign first, or a
// formatted amount could not be read back.
std::string NumberFormatCore::recognizePatternText(const std::u16string& given, std::u16string* firstRun) const {
    // Reduces a platform prefix or suffix to the table's alphabet. With "-" as the minus sign,
    // "-USD " becomes "-$ " and the first run is "USD".
    std::string out;
    std::u16string minus = withoutDirectionalMarks(minusSign());
    std::u16string part = withoutDirectionalMarks(given);
    const char16_t* text = part.data();
    int32_t length = int32_t(part.size());
    int32_t i = 0;
    int32_t units = 0;
    int32_t runStart = -1;
    // Closes a run of currency text. The text is saved for the first run alone, and just when the
    // caller asked for it by passing an empty string.
    auto endRun = [&](int32_t at) {
        if (runStart >= 0 && firstRun && firstRun->empty())
            *firstRun = part.substr(size_t(runStart), size_t(at - runStart));
        runStart = -1;
    };
    while (i < length) {
        uint32_t c = codePointAt(text, length, i, &units);
        int32_t used = 0;
        if (c == '(' || c == ')') {
            endRun(i);
            out.push_back(char(c));
        } else if (foldForMatching(c) == ' ') {
            endRun(i);
            out.push_back(' ');
        } else if (!minus.empty() && continuesWithFolded(text, length, i, minus, &used)) {
            endRun(i);
            out.push_back('-');
            // The sign may span several code points, so the step is its matched length and the
            // common advance below is skipped.
            i += used;
            continue;
        } else if (runStart < 0) {
            // One "$" stands for a whole run, so the characters after the first add nothing.
            out.push_back('$');
            runStart = i;
        }
        i += units;
    }
    // Currency text at the very end meets no delimiter and is closed here.
    endRun(length);
    return out;
}

// Turns the platform's prefix and suffix back into a table index: prefix "-USD" with no suffix
// becomes "-$#", which is index 1. A placement the table lacks gives 1 with the unsupported
// status.
int32_t NumberFormatCore::deriveSignFormat(NumberStyle style, SignedPattern pattern, int32_t& status) const {
    const bool negative = pattern == SignedPattern::Negative;
    PlatformNumberFormatter* f = defaults(style);
    std::u16string prefix, suffix;
    if (f) {
        f->getText(negative ? NumberProperty::NegativePrefix : NumberProperty::PositivePrefix, prefix);
        f->getText(negative ? NumberProperty::NegativeSuffix : NumberProperty::PositiveSuffix, suffix);
    }
    const SignPattern* p = signPatternOfText(recognizePatternText(prefix) + "#" + recognizePatternText(suffix));
    if (!p) {
        status = kLocaleUnsupported;
        return 1;
    }
    return p->index;
}

bool NumberFormatCore::format(double value, int64_t integer, bool isDouble, CurrencyTextMode mode,
                              std::u16string& out, int32_t& status) {
    status = 0;
    // The currency text is part of the formatter's state, so a call in the other mode rewrites it
    // first; repeated calls in one mode cost nothing extra.
    if (style_ == NumberFormatStyle::Currency && mode != mode_)
        applySettings(mode, status);
    if (!(isDouble ? formatter_->formatDouble(value, out) : formatter_->formatInteger(integer, out))) {
        status = kLocalePlatformFailed;
        // Drops whatever the platform may have left, so a failure yields empty text.
        out.clear();
        return false;
    }
    // The platform has written its own digits already, which is what an unset digits type asks
    // for.
    if (!isSet(kSetDigitsType))
        return true;
    // The locale's own zero digit: what the platform writes (read once).
    if (localeZeroDigit_ == 0) {
        int32_t s = 0;
        // The explicit bit is taken away for the moment so that numberAttribute answers with the
        // platform's digit instead of the script's, then put back. Zero in localeZeroDigit_ means
        // not read yet.
        uint32_t saved = explicit_;
        explicit_ &= ~kSetDigitsType;
        localeZeroDigit_ = uint32_t(numberAttribute(kAttrDigitsType, s));
        explicit_ = saved;
    }
    uint32_t z = localeZeroDigit_;
    if (z == digitsType_)
        return true;
    // 0xFFF6 + 9 is 0xFFFF, so all ten digits of both sets fit in one unit. From '0' to 0x660, the
    // unit 0x35 becomes 0x665, and separators and signs lie outside the range and stay.
    if (z <= 0xFFF6 && digitsType_ <= 0xFFF6) {
        // Both sets in the basic plane: unit for unit, in place.
        for (char16_t& c : out)
            if (c >= z && c <= z + 9)
                c = char16_t(digitsType_ + (c - z));
        return true;
    }
    // The digits change their number of units on this path, so the text is rebuilt. A moved-from
    // string has no defined content, hence the clear.
    std::u16string text = std::move(out);
    out.clear();
    int32_t length = int32_t(text.size());
    // Room for the worst case, in which each one-unit digit turns into a surrogate pair.
    out.reserve(text.size() * 2);
    for (int32_t i = 0; i < length;) {
        int32_t units = 0;
        uint32_t c = codePointAt(text.data(), length, i, &units);
        // Works on whole code points, so a digit made of two units is compared as one value.
        if (c >= z && c <= z + 9)
            c = digitsType_ + (c - z);
        appendCodePoint(out, c);
        i += units;
    }
    return true;
}

}  // namespace tuvo
