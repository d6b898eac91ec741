// The CSS readers of style sheets over arbitrary text: the reader of
// second-generation script's StyleSheet, the legacy reader in both of its
// rule sets (before SWF 8 and from it), the font-family lists and the
// colours. Besides memory safety and termination: a selector or a
// declaration read never holds text the input did not, and a legacy colour
// is a 24-bit value.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz/FuzzCheck.h"
#include "player/text/CssReader.h"
#include "player/text/field/LegacyCssReader.h"

using namespace tuvo;

namespace {

using tuvo::fuzz::check;

// Bytes as UTF-16 units, two bytes a unit (little-endian), a last odd byte
// one unit of its own.
std::u16string unitsOf(const uint8_t* data, size_t size) {
    std::u16string text;
    text.reserve(size / 2 + 1);
    for (size_t i = 0; i + 1 < size; i += 2)
        text.push_back(char16_t(data[i] | data[i + 1] << 8));
    if (size & 1)
        text.push_back(char16_t(data[size - 1]));
    return text;
}

void readAll(const std::u16string& text) {
    std::vector<CssStyle> styles;
    if (readCss(text, &styles))
        for (const CssStyle& s : styles)
            check(s.selector.size() <= text.size());
    for (int32_t version : {7, 8}) {
        auto legacy = parseLegacyCss(text, version);
        if (!legacy)
            continue;
        for (const LegacyCssStyle& s : *legacy) {
            check(s.selector.size() <= text.size());
            for (const auto& [name, value] : s.declarations)
                check(name.size() <= text.size() && value.size() <= text.size());
        }
    }
    cssFontFamily(text);
    parseLegacyFontFamily(text);
    cssColor(text);
    if (auto color = parseLegacyColor(text))
        check(*color <= 0xFFFFFF);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    readAll(unitsOf(data, size));
    // The same bytes one to a unit, as ASCII-heavy style text mostly is.
    readAll(std::u16string(data, data + size));
    return 0;
}
