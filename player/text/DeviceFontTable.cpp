#include "player/text/DeviceFontTable.h"

#include <strings.h>

#include <cstring>

namespace tuvo {

namespace {

struct FamilyMapping {
    const char* requested;
    const char* installed;
};

// Metric-compatible families first (Liberation for the core web fonts),
// DejaVu for the sans families without a metric twin, Noto for the other
// scripts.
constexpr FamilyMapping kFamilies[] = {
    {"_sans", "Liberation Sans"},
    {"_serif", "Liberation Serif"},
    {"_typewriter", "Liberation Mono"},
    {"Arial", "Liberation Sans"},
    {"Arial MT", "Liberation Sans"},
    {"ArialMT", "Liberation Sans"},
    {"Helvetica", "Liberation Sans"},
    {"Helvetica Neue", "Liberation Sans"},
    {"Times New Roman", "Liberation Serif"},
    {"TimesNewRomanPSMT", "Liberation Serif"},
    {"Times", "Liberation Serif"},
    {"Georgia", "Liberation Serif"},
    {"Courier New", "Liberation Mono"},
    {"CourierNewPSMT", "Liberation Mono"},
    {"Courier", "Liberation Mono"},
    {"Menlo", "DejaVu Sans Mono"},
    {"Verdana", "DejaVu Sans"},
    {"Trebuchet MS", "DejaVu Sans"},
    {"Lucida Sans", "DejaVu Sans"},
    {"Lucida Grande", "DejaVu Sans"},
    {"Tahoma", "DejaVu Sans"},
    {"Gill Sans", "DejaVu Sans"},
    {"Avenir", "DejaVu Sans"},
    {"Geeza Pro", "Noto Sans Arabic"},
    {"Hiragino Sans", "Noto Sans CJK JP"},
    {"Hiragino Kaku Gothic ProN", "Noto Sans CJK JP"},
    {"PingFang SC", "Noto Sans CJK SC"},
    {"PingFang TC", "Noto Sans CJK TC"},
    {"Apple SD Gothic Neo", "Noto Sans CJK KR"},
    {"Thonburi", "Noto Sans Thai"},
    {"Kohinoor Devanagari", "Noto Sans Devanagari"},
    {"Apple Color Emoji", "Noto Color Emoji"},
    {"Liberation Sans", "Liberation Sans"},
    {"Liberation Serif", "Liberation Serif"},
    {"Liberation Mono", "Liberation Mono"},
    {"DejaVu Sans", "DejaVu Sans"},
    {"DejaVu Serif", "DejaVu Serif"},
    {"DejaVu Sans Mono", "DejaVu Sans Mono"},
    {"Noto Sans", "Noto Sans"},
};

constexpr const char* kDefaultFamily = "Liberation Sans";

}  // namespace

// Wide coverage first, then the script families, CJK and emoji last.
const char* const kFallbackFamilies[] = {
    "DejaVu Sans",        "Noto Sans",          "Noto Sans Arabic",    "Noto Sans Hebrew",
    "Noto Sans Thai",     "Noto Sans Devanagari", "Noto Sans CJK JP",  "Droid Sans Fallback",
    "Noto Color Emoji",   nullptr,
};

const char* installedFamilyFor(const char* requested) {
    if (!requested)
        return kDefaultFamily;
    // Each face of a comma-separated list in turn, without the spaces
    // around it; the first one the table knows wins.
    for (const char* p = requested;;) {
        while (*p == ' ')
            ++p;
        const char* end = std::strchr(p, ',');
        if (!end)
            end = p + std::strlen(p);
        const char* last = end;
        while (last > p && last[-1] == ' ')
            --last;
        size_t length = size_t(last - p);
        for (const FamilyMapping& m : kFamilies) {
            if (std::strlen(m.requested) == length && strncasecmp(m.requested, p, length) == 0)
                return m.installed;
        }
        if (!*end)
            return kDefaultFamily;
        p = end + 1;
    }
}

}  // namespace tuvo
