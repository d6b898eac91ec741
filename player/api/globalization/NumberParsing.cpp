// The scanner of NumberFormatter.parse, parseNumber and CurrencyFormatter.parse:
// the runtime's own, over the core's separators, minus sign, negative
// format and digits. It builds an ASCII number text and converts that.
#include <string>

#include "player/api/globalization/NumberFormatCore.h"
#include "player/core/locale/LocaleStatus.h"
#include "player/core/locale/LocaleText.h"

namespace tuvo {

namespace {

// Scan modes of parseNumberText. kWholeText skips white space on both sides and reads signs,
// kSomewhere reads signs without skipping space, and kCurrencyBody does neither, because
// parseCurrencyText judges the sign from the text around the number.
constexpr int32_t kWholeText = 0;
constexpr int32_t kSomewhere = 1;
constexpr int32_t kCurrencyBody = 2;

// The sign values a sign token gives.
constexpr int32_t kParenthesis = -1;
// Low enough to outweigh kNoSign on the other side when parseNumberText adds the two: -2 + 1 is
// below zero. A lone -1 would give 0, so a parenthesis counts only as one of a pair.
constexpr int32_t kMinus = -2;
constexpr int32_t kNoSign = 1;

void skipWhiteSpace(const char16_t* text, int32_t length, int32_t& at) {
    while (at < length) {
        int32_t units = 0;
        if (!isLocaleWhiteSpace(codePointAt(text, length, at, &units)))
            return;
        at += units;
    }
}

// Writes `units` only when `at` lies inside the text, so a caller may read it only after a true
// result.
bool isSpaceAt(const char16_t* text, int32_t length, int32_t at, int32_t* units) {
    return at < length && foldForMatching(codePointAt(text, length, at, units)) == ' ';
}

}  // namespace

// A sign token at `at`: "(" or ")" for the parenthesised format (0), else
// the minus sign; a prefix may be followed by one space, a suffix preceded
// by one. One leading bidirectional mark is passed over first.
int32_t NumberFormatCore::consumeSign(const char16_t* text, int32_t length, int32_t& at, SignPlace place) const {
    const bool suffix = place == SignPlace::Suffix;
    int32_t status = 0;
    int32_t format = numberAttribute(kAttrNegativeNumberFormat, status);
    // Formats 1 and 2 carry the minus in front, 3 and 4 behind, so the other side has no token to
    // look for and `at` stays put.
    if ((!suffix && (format == 3 || format == 4)) || (suffix && (format == 1 || format == 2)))
        return kNoSign;
    std::u16string token = format == 0 ? (suffix ? u")" : u"(") : minusSign();
    int32_t value = format == 0 ? kParenthesis : kMinus;
    // Works on a copy: `at` moves only once a token has matched, so a bidirectional mark with no
    // sign after it stays unread.
    int32_t i = at;
    int32_t units = 0;
    if (i < length && isBidiMark(codePointAt(text, length, i, &units)))
        i += units;
    int32_t used = 0;
    if (!suffix) {
        if (!continuesWithFolded(text, length, i, token, &used))
            return kNoSign;
        i += used;
        if (isSpaceAt(text, length, i, &units))
            i += units;
    } else if (continuesWithFolded(text, length, i, token, &used)) {
        i += used;
    } else if (isSpaceAt(text, length, i, &units) && continuesWithFolded(text, length, i + units, token, &used)) {
        i += units + used;
    } else {
        return kNoSign;
    }
    at = i;
    return value;
}

// `start` is the first place to try and, on success, becomes the place where the match began;
// `end` is then set just past it. Both stay unchanged on failure, which returns 0 with a failure
// status.
double NumberFormatCore::parseNumberText(const char16_t* text, int32_t length, int32_t& start, int32_t& end,
                                         int32_t mode, int32_t& status) const {
    status = 0;
    if (!text || length == 0 || start >= length) {
        status = kLocaleIllegalArgument;
        return 0;
    }
    bool currency = style_ == NumberFormatStyle::Currency;
    int32_t s = 0;
    std::u16string grouping = textAttribute(currency ? kTextCurrencyGroupingSeparator : kTextGroupingSeparator, s);
    std::u16string decimal = textAttribute(currency ? kTextCurrencyDecimalSeparator : kTextDecimalSeparator, s);
    uint32_t zero = zeroDigit();
    auto digitAt = [&](int32_t at, int32_t* units) -> int32_t {
        if (at >= length)
            return -1;
        uint32_t c = codePointAt(text, length, at, units);
        uint32_t folded = foldForMatching(c);
        if (folded >= '0' && folded <= '9')
            return int32_t(folded - '0');
        if (c >= zero && c <= zero + 9)
            return int32_t(c - zero);
        return -1;
    };
    // A failed start moves on by one code unit. In "(12" with format 0 the start at 0 fails for
    // want of ")", and the start at 1 then gives 12.
    for (int32_t candidate = start; candidate < length; ++candidate) {
        status = 0;
        int32_t prefixSign = kNoSign, suffixSign = kNoSign;
        std::string digits;
        int32_t at = candidate;
        if (mode == kWholeText)
            skipWhiteSpace(text, length, at);
        if (mode != kCurrencyBody)
            prefixSign = consumeSign(text, length, at, SignPlace::Prefix);
        int32_t units = 0, used = 0;
        bool any = false;
        for (;;) {
            int32_t d = digitAt(at, &units);
            if (d >= 0) {
                digits.push_back(char('0' + d));
                at += units;
                any = true;
                continue;
            }
            // A separator counts only between digits.
            if (any && !grouping.empty() && continuesWithFolded(text, length, at, grouping, &used) &&
                digitAt(at + used, &units) >= 0) {
                // Group sizes are not checked, so "1,2" gives 12. In "1,,2" the first comma has no
                // digit after it, and the integer part ends at 1.
                at += used;
                continue;
            }
            break;
        }
        if (!decimal.empty() && continuesWithFolded(text, length, at, decimal, &used)) {
            // Kept apart from `at` so that a separator with no digit on either side is left
            // unread; ".5" and "5." both pass.
            int32_t after = at + used;
            std::string fraction;
            while (true) {
                int32_t d = digitAt(after, &units);
                if (d < 0)
                    break;
                fraction.push_back(char('0' + d));
                after += units;
            }
            if (any || !fraction.empty()) {
                digits += "." + fraction;
                any = any || !fraction.empty();
                at = after;
            }
        }
        if (mode != kCurrencyBody) {
            int32_t before = at;
            suffixSign = consumeSign(text, length, at, SignPlace::Suffix);
            if (prefixSign == kParenthesis && suffixSign != kParenthesis) {
                status = kLocaleParseError;
                continue;
            }
            // A ")" that closes nothing is no sign. Going back to `before` keeps it out of the
            // match, so `end` for "12)" is 2.
            if (suffixSign == kParenthesis && prefixSign != kParenthesis) {
                suffixSign = kNoSign;
                at = before;
            }
        }
        if (mode == kWholeText)
            skipWhiteSpace(text, length, at);
        if (!any) {
            status = kLocaleParseError;
            continue;
        }
        double value = 0;
        if (!parseDecimalText(digits.c_str(), &value, false)) {
            status = kLocaleParseError;
            continue;
        }
        start = candidate;
        end = at;
        // Two absent signs add up to 2, a minus on one side to -1 and a pair of parentheses to -2.
        return prefixSign + suffixSign < 0 ? -value : value;
    }
    if (status == 0)
        status = kLocaleParseError;
    return 0;
}

// A negative length means zero-terminated text. The number is located first; what stands before
// and after it must then form a sign pattern that this formatter's own format accepts. On failure
// `currency` is left empty.
double NumberFormatCore::parseCurrencyText(const char16_t* text, int32_t length, std::u16string& currency,
                                           int32_t& status) const {
    status = 0;
    currency.clear();
    if (!text) {
        status = kLocaleIllegalArgument;
        return 0;
    }
    if (length < 0) {
        length = 0;
        while (text[length])
            ++length;
    }
    int32_t first = 0, last = length;
    skipWhiteSpace(text, length, first);
    while (last > first && isLocaleWhiteSpace(text[last - 1]))
        --last;
    // `last` is passed as the length, so the trimmed space is out of reach. Blank text makes `s`
    // equal to it and fails as an illegal argument.
    int32_t s = first, e = last;
    double value = parseNumberText(text, last, s, e, kCurrencyBody, status);
    if (statusIsFailure(status))
        return value;
    std::u16string prefix(text + first, size_t(s - first)), suffix(text + e, size_t(last - e));
    // The currency text: the first run that is neither sign, parenthesis nor
    // space, in the prefix or else the suffix.
    std::u16string prefixRun, suffixRun;
    std::string pattern = recognizePatternText(prefix, &prefixRun) + "#" + recognizePatternText(suffix, &suffixRun);
    const SignPattern* found = signPatternOfText(pattern);
    if (!found) {
        status = kLocaleParseError;
        return 0;
    }
    bool negative = found->kind == 1 || found->kind == 3;
    int32_t fs = 0;
    int32_t own = numberAttribute(negative ? kAttrNegativeCurrencyFormat : kAttrPositiveCurrencyFormat, fs);
    const SignPattern* mine = signPatternOf(negative ? 1 : 2, own);
    // The pattern found and the formatter's own must share a mask bit. With negative format 1,
    // "-$1,234.56" is accepted and "$-5" is refused.
    if (!mine || (mine->mask & found->mask) == 0) {
        status = kLocaleParseError;
        return 0;
    }
    currency = prefixRun.empty() ? suffixRun : prefixRun;
    // The value carries no sign yet, since kCurrencyBody reads none.
    return negative ? -value : value;
}

}  // namespace tuvo
