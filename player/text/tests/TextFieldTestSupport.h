// Helpers for the text engine's tests: a field over the fixed-advance
// renderer and readers of its lines.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "player/text/RichEdit.h"
#include "player/text/tests/FixedAdvanceRenderer.h"

namespace tuvo::testing {

// A field of embedded fonts (layout in twips) whose view starts at (40, 40).
struct TestField {
    FixedAdvanceRenderer renderer;
    std::unique_ptr<RichEdit> edit;

    explicit TestField(uint32_t swfVersion, int32_t viewWidth = 1000, int32_t viewHeight = 2000,
                       uint32_t flags = kEditUseOutlines | kEditWordWrap | kEditMultiline) {
        edit = std::make_unique<RichEdit>(&renderer, swfVersion);
        edit->flags = flags;
        edit->setViewRect({40, 40 + viewWidth, 40, 40 + viewHeight});
    }
    void set(const std::u16string& text) { edit->setPlainText(text.data(), int64_t(text.size())); }
    RichEdit* operator->() { return edit.get(); }
};

// Each line's units, paragraph breaks shown as '|'.
inline std::vector<std::string> linesOf(const RichEdit& edit) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < edit.lineCount(); ++i) {
        std::string s;
        const ELine& l = edit.line(i);
        for (int32_t k = 0; k < l.count(); ++k) {
            uint16_t c = l.at(k).code;
            s.push_back(isParagraphBreak(c) ? '|' : char(c < 128 ? c : '?'));
        }
        out.push_back(s);
    }
    return out;
}

// The field's text, paragraph breaks shown as '|', other units beyond ASCII
// as '?'.
inline std::string textOf(RichEdit& e) {
    std::string out;
    for (char16_t c : e.getTextUtf16(0, e.length()))
        out.push_back(c == '\r' ? '|' : c < 128 ? char(c) : '?');
    return out;
}

inline std::u16string u16(const std::string& ascii) { return std::u16string(ascii.begin(), ascii.end()); }

}  // namespace tuvo::testing
