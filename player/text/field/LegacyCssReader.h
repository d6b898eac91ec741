// The readers behind the legacy TextField.StyleSheet natives: the CSS
// subset as legacy content wrote it (its quirks differ by SWF version), the
// font-family lists of style values and "#RRGGBB" colours.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tuvo {

// One selector's style: the declarations of its rule in order, names in
// camel case ("font-size" is "fontSize"), values as written.
struct LegacyCssStyle {
    std::u16string selector;
    std::vector<std::pair<std::u16string, std::u16string>> declarations;
};

// The styles of a CSS text in the order met (a selector met again stands
// for a new, replacing style); nothing when the text breaks the grammar
// (it ends inside a selector list or a block, or a declaration has no
// ':'). Only the first 16 selectors of a group count.
std::optional<std::vector<LegacyCssStyle>> parseLegacyCss(const std::u16string& text, int32_t swfVersion);

// A comma-separated font list as a field's font names joined by ",":
// quoted or bare names, "sans-serif", "serif" and "mono" as the player's
// generic names; a quoted name followed by anything but a comma ends the
// list and is dropped. Empty when no name is read.
std::u16string parseLegacyFontFamily(const std::u16string& list);

// "#" and exactly six hexadecimal digits; nothing for anything else.
std::optional<uint32_t> parseLegacyColor(const std::u16string& text);

}  // namespace tuvo
