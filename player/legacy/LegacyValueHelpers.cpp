#include "player/legacy/LegacyValueHelpers.h"

#include <cmath>
#include <cstring>

#include "player/base/NumericHelpers.h"
#include "player/base/ZarvelString.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerStrings.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

bool isLegacyBlank(char c) { return c == '\t' || c == '\n' || c == '\r' || c == ' '; }

const char* skipSign(const char* text) { return (*text == '+' || *text == '-') ? text + 1 : text; }

// The value of a digit character in radixes up to 36; 99 for none.
int32_t digitValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'z')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z')
        return c - 'A' + 10;
    return 99;
}

}  // namespace

int32_t clipEventIndex(uint32_t event) {
    if (event == 0 || (event & (event - 1)) != 0)
        return -1;
    int32_t n = __builtin_ctz(event);
    return n < 22 ? n : -1;
}

bool ClipEventMask::alreadyDelivered(uint32_t mask, uint32_t event) {
    if (event == 0)
        return true;
    if (event & kClipEventsDeliveredOnce)
        return (event & mask) != 0;
    return false;
}

bool isHexNumberString(const char* text) {
    if (!text)
        return false;
    const char* p = skipSign(text);
    return p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
}

bool isOctalNumberString(const char* text) {
    if (!text)
        return false;
    const char* p = skipSign(text);
    if (*p != '0')
        return false;
    for (++p; *p; ++p)
        if (*p < '0' || *p > '7')
            return false;
    return true;
}

double parseIntegerInRadix(const char* text, int32_t radix) {
    if (!text || radix < 2 || radix > 36)
        return getNaN();
    const char* p = text;
    while (isLegacyBlank(*p))
        ++p;
    bool negative = *p == '-';
    if (*p == '+' || *p == '-')
        ++p;
    double value = 0;
    const char* start = p;
    for (; *p; ++p) {
        int32_t d = digitValue(*p);
        if (d >= radix)
            break;
        value = value * radix + d;
    }
    if (p == start)
        return getNaN();
    return negative ? -value : value;
}

void trimTrailingWhitespace(char* text) {
    if (!text)
        return;
    for (size_t n = std::strlen(text); n > 0 && isLegacyBlank(text[n - 1]); --n)
        text[n - 1] = 0;
}

const char* blendModeName(int32_t index) {
    return index >= 0 && index < kBlendModeNameCount ? kPlayerStringTexts[kPlayerStrFirstBlendMode + index] : nullptr;
}

bool blendModeOfValue(CorePlayer* player, Raz1Value value, uint8_t* index) {
    Raz1Value v = value.resolved();
    if (v.isUndefined()) {
        *index = 1;
        return true;
    }
    if (v.isNumber()) {
        double n = std::trunc(v.numberValue());
        if (!(n >= 1 && n <= 15))
            return false;
        *index = uint8_t(n);
        return true;
    }
    if (v.string()) {
        ZarvelString text;
        player->raz1()->toZarvelString(v, text);
        for (int32_t i = 0; i < kBlendModeNameCount; ++i) {
            if (std::strcmp(text.c_str(), blendModeName(i)) == 0) {
                *index = uint8_t(i);
                return true;
            }
        }
    }
    return false;
}

}  // namespace tuvo
