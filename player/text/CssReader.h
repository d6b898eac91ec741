// The reader of the CSS subset of style sheets, with its quirks kept (the
// content written for it relies on them): selector lists of at most 16
// names, lowered; declarations whose names become camel case and whose
// values run to ";", "}" or the line's end, blanks included; comments only
// where blanks may be skipped. Also the font-family lists and the "#RRGGBB"
// colours of style values.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace tuvo {

// One selector of a rule with the declarations read for it, in order (a
// later declaration of a name replaces the earlier one when applied).
struct CssStyle {
    std::u16string selector;
    std::vector<std::pair<std::u16string, std::u16string>> declarations;
};

// The styles of a CSS text in the order met (a selector met again replaces
// the earlier style when applied in order); false when the text breaks the
// grammar anywhere.
bool readCss(const std::u16string& text, std::vector<CssStyle>* styles);

// What becomes of a quoted name that something other than a comma
// follows: either way the list ends there; style sheets of second-generation
// script keep the name, legacy ones drop it.
enum class QuotedNameTail : uint8_t { Keep, Drop };

// A font-family list as a text field's font list: quoted or bare names
// joined by ","; "sans-serif", "serif" and "mono" become the player's
// generic names. Empty when no name is read.
std::u16string cssFontFamily(const std::u16string& list, QuotedNameTail tail = QuotedNameTail::Keep);

// "#" and up to six hexadecimal digits, then only blanks; 0 otherwise.
uint32_t cssColor(const std::u16string& text);

}  // namespace tuvo
