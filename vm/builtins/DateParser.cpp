/*
 * Reads a date text in one pass from left to right and turns it into a time value. A number gets
 * its role from its size, the separator before it, the character after it and the fields already
 * filled; a word is looked up in a fixed table. The fields then go to timeFromComponents, as local
 * time unless the text gave a numeric offset or UTC. Both public overloads run the same template,
 * so they follow the same rules.
 */
#include "vm/builtins/DateParser.h"

#include <cstdint>
#include <cstring>
#include <limits>

#include "vm/builtins/DateMath.h"

namespace tuvo {

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Numbers in the text saturate here: larger ones are no real field, and the
// arithmetic below stays within int64.
constexpr int64_t kNumberCap = 2147483647;

// Three letters a word, and the position is the meaning: 0 to 11 are months, 12 to 18 day names,
// 19 GMT and 20 UTC. Moving or inserting a word shifts the indexes that parseUnits tests.
const char kWords[] = "JanFebMarAprMayJunJulAugSepOctNovDecSunMonTueWedThuFriSatGMTUTC";
constexpr int kMonthWords = 12;
constexpr int kUTCWord = 20;

bool isDigit(uint32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(uint32_t c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
// Characters that may end a year or a lone number.
bool isBlankOrComma(uint32_t c) { return c < 33 || c == ','; }

template <typename Char>
double parseUnits(const Char* s, size_t length) {
    // Below any number the text can hold (month n - 1 may be -1).
    constexpr int64_t kUnset = std::numeric_limits<int64_t>::min();
    int64_t year = kUnset, month = kUnset, date = kUnset, hour = kUnset, minute = kUnset, second = kUnset;
    bool hasOffset = false;
    int64_t offset = 0;  // minutes to add to the UTC reading
    uint32_t separator = 0;  // the previous separator, 0 for none
    size_t i = 0;
    while (i < length) {
        uint32_t c = static_cast<uint32_t>(s[i++]);
        // A minus sign counts only directly before a digit. Skipping a character leaves an earlier
        // separator in force, so "+ 0100" still reads as an offset.
        if (c < 33 || c == ',' || c == '-') {
            if (c == '-' && i < length && isDigit(static_cast<uint32_t>(s[i])))
                separator = '-';
            continue;
        }
        if (c == '+' || c == '/' || c == ':') {
            separator = c;
            continue;
        }
        if (isDigit(c)) {
            int64_t n = c - '0';
            while (i < length && isDigit(static_cast<uint32_t>(s[i]))) {
                n = n * 10 + (static_cast<uint32_t>(s[i++]) - '0');
                if (n > kNumberCap)
                    n = kNumberCap;
            }
            bool atEnd = i >= length;
            uint32_t d = atEnd ? 0 : static_cast<uint32_t>(s[i]);
            bool isYear = false;
            // The sign is tested before the size, so the 100 of GMT+0100 is not taken for a year.
            if (separator == '+' || separator == '-') {
                // Below 24 the number is whole hours, else hhmm: 5 gives 300 minutes, 530 gives 30
                // + 5 * 60 = 330.
                int64_t minutes = n < 24 ? n * 60 : n % 100 + (n / 100) * 60;
                // A second offset is refused unless the first was zero, which lets "UTC+0200" pass
                // after UTC has set 0.
                if (hasOffset && offset != 0)
                    return kNaN;
                hasOffset = true;
                offset = separator == '+' ? -minutes : minutes;
            } else if (n > 69) {
                if (year != kUnset)
                    return kNaN;
                isYear = true;
            } else if (separator == '/' && month != kUnset && date != kUnset && year == kUnset) {
                // Numbers up to 69 become a year only here, as the third part of month/date/year:
                // 12/25/05 gives 1905.
                isYear = true;
            } else if (!atEnd && d == ':') {
                if (hour == kUnset)
                    hour = n;
                else if (minute == kUnset)
                    minute = n;
                else
                    return kNaN;
            } else if (!atEnd && d == '/') {
                if (month == kUnset)
                    month = n - 1;
                else if (date == kUnset)
                    date = n;
                else
                    return kNaN;
            } else {
                if (!atEnd && d != '-' && !isBlankOrComma(d))
                    return kNaN;
                // A number with no colon or slash after it first completes a clock already begun:
                // in 10:30:15 the 15 finds hour and minute set and becomes the second. A clock
                // without seconds must therefore follow a date number that stands alone.
                if (hour != kUnset && minute == kUnset)
                    minute = n;
                else if (minute != kUnset && second == kUnset)
                    second = n;
                else if (date == kUnset)
                    date = n;
                else
                    return kNaN;
            }
            if (isYear) {
                if (!atEnd && d != '/' && !isBlankOrComma(d))
                    return kNaN;
                year = n < 100 ? n + 1900 : n;
            }
            separator = 0;
            continue;
        }
        // A word: c and the ASCII letters after it, two or three in all.
        size_t start = i - 1;
        if (i >= length || !isLetter(static_cast<uint32_t>(s[i])))
            return kNaN;
        while (i < length && isLetter(static_cast<uint32_t>(s[i])))
            ++i;
        size_t wordLength = i - start;
        // Checked before the copy below, whose buffer holds three letters and a NUL. Full names
        // such as January are refused.
        if (wordLength > 3 || !isLetter(c))
            return kNaN;
        char word[4] = {};
        for (size_t k = 0; k < wordLength; ++k)
            word[k] = static_cast<char>(s[start + k]);
        if (wordLength == 2) {
            bool am = std::strcmp(word, "AM") == 0;
            bool pm = std::strcmp(word, "PM") == 0;
            if ((!am && !pm) || hour == kUnset || hour > 12)
                return kNaN;
            // 12 AM becomes hour 0, 12 PM stays 12 and 1 PM becomes 13.
            if (am && hour == 12)
                hour = 0;
            else if (pm && hour < 12)
                hour += 12;
        } else {
            int index = -1;
            for (int k = 0; k < 21; ++k)
                if (std::memcmp(kWords + 3 * k, word, 3) == 0)
                    index = k;
            if (index < 0)
                return kNaN;
            // Day names and GMT are accepted but set nothing, so the weekday is not checked
            // against the date.
            if (index < kMonthWords) {
                month = index;
            } else if (index == kUTCWord) {
                hasOffset = true;
                offset = 0;
            }
        }
        separator = 0;
    }
    // The clock may be missing and defaults to midnight. Fields are not range-checked; makeDay
    // carries any excess, so Jan 32 becomes February 1.
    if (year == kUnset || month == kUnset || date == kUnset)
        return kNaN;
    double components[7] = {static_cast<double>(year),
                            static_cast<double>(month),
                            static_cast<double>(date),
                            static_cast<double>(hour == kUnset ? 0 : hour),
                            static_cast<double>(minute == kUnset ? 0 : minute),
                            static_cast<double>(second == kUnset ? 0 : second),
                            0};
    if (!hasOffset)
        return timeFromComponents(components, DateBasis::Local);
    // 01:00:00 GMT+0100 on Jan 1 1970 reads as 3600000 ms, and the stored offset of -60 minutes
    // brings it to 0.
    return timeFromComponents(components, DateBasis::UTC) + static_cast<double>(offset) * kMsPerMinute;
}

}  // namespace

double DateParser::parse(std::u16string_view text) { return parseUnits(text.data(), text.size()); }

// Bytes are read as unsigned so that characters above 127 keep their Latin-1 code instead of being
// sign-extended.
double DateParser::parse(std::string_view latin1) {
    return parseUnits(reinterpret_cast<const unsigned char*>(latin1.data()), latin1.size());
}

}  // namespace tuvo
