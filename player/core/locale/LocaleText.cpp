#include "player/core/locale/LocaleText.h"

#include <charconv>
#include <cstring>

#include "player/base/PlatformLocale.h"
#include "player/core/locale/LocaleStatus.h"
#include "player/core/locale/ServiceLocale.h"

namespace tuvo {

namespace {

struct DigitRange {
    uint32_t first, last, base;
};

// Each range's code points less its base are the ASCII characters they
// stand for (digits, and the full-width forms of U+0021 to U+007E).
const DigitRange kFoldedRanges[] = {
    {65281, 65374, 65248},
    {1632, 1641, 1584},
    {1776, 1785, 1728},
    {2406, 2415, 2358},
    {2534, 2543, 2486},
    {2662, 2671, 2614},
    {2790, 2799, 2742},
    {2918, 2927, 2870},
    {3174, 3183, 3126},
    {3302, 3311, 3254},
    {3430, 3439, 3382},
    {3664, 3673, 3616},
    {3792, 3801, 3744},
    {6112, 6121, 6064},
    {1984, 1993, 1936},
    {3046, 3055, 2998},
    {3872, 3887, 3824},
    {4160, 4175, 4112},
    {4240, 4255, 4192},
    {6160, 6175, 6112},
    {6470, 6479, 6422},
    {6608, 6617, 6560},
    {6992, 7001, 6944},
    {7088, 7097, 7040},
    {7232, 7241, 7184},
    {7248, 7257, 7200},
    {42528, 42537, 42480},
    {43216, 43225, 43168},
    {43264, 43273, 43216},
    {43600, 43609, 43552},
    {66720, 66729, 66672},
};

}  // namespace

uint32_t foldForMatching(uint32_t c) {
    switch (c) {
    case 0x00A0: case 0x202F: case 0x3000: return 0x20;
    case 0x2212: case 0xFE63: case 0xFF0D: return '-';
    case 0xFB29: case 0xFE62: case 0xFF0B: return '+';
    default: break;
    }
    for (const DigitRange& r : kFoldedRanges)
        if (c >= r.first && c <= r.last)
            return c - r.base;
    return c;
}

bool isLocaleWhiteSpace(uint32_t c) {
    return c == 0x20 || c == 0xA0 || c == 0x1680 || c == 0x180E || (c >= 0x2000 && c <= 0x200A) || c == 0x202F ||
           c == 0x205F || c == 0x3000;
}

bool isBidiControl(uint32_t c) { return c >= 0x202A && c <= 0x202E; }

bool isBidiMark(uint32_t c) { return c >= 0x202A && c <= 0x202D; }

bool isDirectionalMark(uint32_t c) { return c == 0x200E || c == 0x200F || c == 0x061C || isBidiControl(c); }

std::u16string withoutDirectionalMarks(const std::u16string& text) {
    std::u16string out;
    for (char16_t c : text)
        if (!isDirectionalMark(c))
            out.push_back(c);
    return out;
}

uint32_t codePointAt(const char16_t* text, int32_t length, int32_t i, int32_t* units) {
    uint32_t c = text[i];
    *units = 1;
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length) {
        uint32_t low = text[i + 1];
        if (low >= 0xDC00 && low <= 0xDFFF) {
            *units = 2;
            return 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
        }
    }
    return c;
}

void appendCodePoint(std::u16string& out, uint32_t c) {
    if (c >= 0x10000) {
        out.push_back(char16_t(0xD800 + ((c - 0x10000) >> 10)));
        out.push_back(char16_t(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
        out.push_back(char16_t(c));
    }
}

bool isValidCodePoint(uint32_t c) { return c < 0x110000 && !(c >= 0xD800 && c <= 0xDFFF) && c != 0xFFFE && c != 0xFFFF; }

bool parseDecimalText(const char* text, double* out, bool strict) {
    if (!text)
        return false;
    const char* p = text;
    if (*p == '-')
        ++p;
    int digits = 0;
    while (*p >= '0' && *p <= '9') {
        ++p;
        ++digits;
    }
    if (*p == '.') {
        ++p;
        while (*p >= '0' && *p <= '9') {
            ++p;
            ++digits;
        }
    }
    if (digits == 0 || (strict && *p != '\0'))
        return false;
    // Not strtod: the text is read the same whatever the process's locale.
    double value = 0;
    std::from_chars_result r = std::from_chars(text, p, value);
    if (r.ec != std::errc())
        return false;
    *out = value;
    return true;
}

std::u16string caseConvertLocale(const ServiceLocale& pair, const char16_t* text, int32_t length, bool toLower,
                                 int32_t& status) {
    int32_t n = 0;
    while (n < length && text[n] != 0)
        ++n;
    if (n == 0)
        return {};
    const PlatformLocaleObject* locale = pair.actual().platformLocale();
    int32_t needed = platformCaseMap(locale, text, n, nullptr, 0, toLower, &status);
    if (statusIsFailure(status) || needed <= 0)
        return {};
    std::u16string out(size_t(needed), u'\0');
    platformCaseMap(locale, text, n, out.data(), needed, toLower, &status);
    return out;
}

}  // namespace tuvo
