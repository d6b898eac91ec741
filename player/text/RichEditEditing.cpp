// Changing a field's text: replacing the selection (typed input goes
// through the restrict set, maxChars and the overwrite mode), deleting
// ranges, typing one character after the script's textInput event, and the
// selection with the caret format it decides.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "player/text/EditCommands.h"
#include "player/text/EmbeddedFont.h"
#include "player/text/LineBreakRules.h"
#include "player/text/RestrictTable.h"
#include "player/text/RichEdit.h"
#include "player/text/Utf16Buffer.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

char16_t otherCase(char16_t c) {
    if (c >= 'A' && c <= 'Z')
        return char16_t(c + 32);
    if (c >= 'a' && c <= 'z')
        return char16_t(c - 32);
    return c;
}

}  // namespace

// ---------------------------------------------------------------------------
// Restrict

void RichEdit::setRestrict(const char16_t* units, int64_t count) {
    if (!units) {
        restrict_.clear();
        restrictGiven_ = false;
    } else if (count <= 0) {
        // An empty restriction admits nothing typed; before SWF 9 only a
        // field that had one takes it.
        if (swfVersion_ >= 9 || restrictGiven_) {
            restrict_.clear();
            restrictGiven_ = true;
        }
    } else {
        restrict_.assign(units, size_t(count));
        restrictGiven_ = true;
    }
    restrictTable_.clear();
}

// One bit per code unit: '^' toggles between admitting and refusing, '-'
// makes a range from the previous character (or from 0), '\' takes the
// next character literally; a leading '^' starts from everything admitted.
void RichEdit::buildRestrictSet() { tuvo::buildRestrictTable(restrict_, restrictTable_); }

bool RichEdit::restrictAdmits(char16_t c) {
    if (restrictTable_.empty())
        buildRestrictSet();
    return restrictTableAdmits(restrictTable_, c);
}

bool RichEdit::restrictAllows(const char16_t* units, int64_t count, bool check) {
    if (!check || count <= 0 || !restrictApplies())
        return true;
    for (int64_t i = 0; i < count; ++i) {
        char16_t c = units[i];
        if (!isParagraphBreak(c) && !restrictAdmits(c) && (otherCase(c) == c || !restrictAdmits(otherCase(c))))
            return false;
    }
    return true;
}

bool RichEdit::restrictApplies() const { return swfVersion_ >= 9 ? restrictGiven_ : !restrict_.empty(); }

// ---------------------------------------------------------------------------
// Selection

void RichEdit::setSelection(int64_t start, int64_t end, SelectionScroll scroll, CaretFormat take) {
    start = std::clamp<int64_t>(start, 0, length_);
    end = std::clamp<int64_t>(end, 0, length_);
    bool changed = start != selectionStart || end != selectionEnd;
    selectionStart = start;
    selectionEnd = end;
    // The format new text takes: the character before the caret from SWF 9
    // (unless the caret starts its line), the one at it before.
    int64_t m = end;
    if (swfVersion_ >= 9 && (start == end || selecting) && end > 0) {
        LinePosition p = positionToLine(end);
        if (p.offset > 0 || p.line >= lineCount())
            m = end - 1;
    } else if (swfVersion_ == 8 && selecting && end > 0) {
        m = end - 1;
    }
    if (!keepCaretX) {
        LinePosition p = positionToLine(end);
        caretX = p.line < lineCount() ? charX(p.line, p.offset, nullptr, Alignment::Apply) : 0;
    }
    keepCaretX = false;
    if (take == CaretFormat::Take && changed) {
        if (const EChar* c = charAt(std::max<int64_t>(m, 0))) {
            charFormat = charFormatAt(c->charFormat);
            if (swfVersion_ >= 9)
                paraFormat = paraFormatAt(c->paraFormat);
        }
    }
    if (scroll == SelectionScroll::Scroll)
        scrollToCaret();
}

// ---------------------------------------------------------------------------
// Replacing and deleting

void RichEdit::deleteRange(int64_t start, int64_t end) {
    start = std::clamp<int64_t>(start, 0, length_);
    end = std::clamp<int64_t>(end, 0, length_);
    if (start >= end || lineCount() == 0)
        return;
    replaceRange(start, end, nullptr, 0, InsertMode::Insert);
}

void RichEdit::deleteSelection() {
    int64_t a = std::min(selectionStart, selectionEnd), b = std::max(selectionStart, selectionEnd);
    if (a == b)
        return;
    deleteRange(a, b);
    setSelection(a, a, SelectionScroll::Quiet, CaretFormat::Keep);
    scrollToCaret();
}

int64_t RichEdit::replaceSel(const char16_t* units, int64_t count, TextInput input, SelectionScroll scroll) {
    if (count <= 0 && swfVersion_ < 8)
        return 0;
    int64_t a = std::min(selectionStart, selectionEnd), b = std::max(selectionStart, selectionEnd);
    std::u16string text;
    text.reserve(size_t(std::max<int64_t>(count, 0)));
    bool typed = input == TextInput::Typed;
    bool restricted = typed && restrictApplies();
    // A field drawing with an embedded font takes only what the caret's
    // font has glyphs for: typed letters try the other case, and script's
    // text from SWF 6 goes in whole. A font without a code table (or none
    // found) cannot say, and everything goes in.
    EmbeddedFont* font = embedFonts() && renderer_ ? renderer_->embeddedFontOf(charFormat) : nullptr;
    if (font && !font->hasCodeTable())
        font = nullptr;
    const bool keepMissingGlyphs = !typed && swfVersion_ >= 6;
    for (int64_t i = 0; i < count; ++i) {
        char16_t c = units[i];
        if (font && !isParagraphBreak(c) && font->glyphOf(c) < 0) {
            char16_t other = otherCase(c);
            if (typed && other != c && font->glyphOf(other) >= 0)
                c = other;
            else if (!keepMissingGlyphs)
                continue;
        }
        if (restricted && !isParagraphBreak(c) && !restrictAdmits(c)) {
            char16_t other = otherCase(c);
            if (other == c || !restrictAdmits(other))
                continue;
            c = other;
        }
        text.push_back(c == 13 ? 10 : c);
    }
    InsertMode mode = typed && editOverwriteMode() ? InsertMode::Overwrite : InsertMode::Insert;
    if (typed && maxChars > 0) {
        // Only the text's growth counts against maxChars: what overwriting
        // replaces on the caret's line does not.
        int64_t kept = length_ - (b - a);
        int64_t replaced = 0;
        if (mode == InsertMode::Overwrite) {
            int64_t paragraphLast = paragraphEnd(a);
            replaced = std::max<int64_t>(0, (paragraphLast < 0 ? length_ : paragraphLast) - a);
        }
        int64_t room = std::max<int64_t>(0, int64_t(maxChars) - kept + std::min<int64_t>(replaced, int64_t(text.size())));
        if (int64_t(text.size()) > room)
            text.resize(size_t(room));
    }
    int64_t before = length_;
    replaceRange(a, b, text.data(), int64_t(text.size()), mode);
    int64_t caret = a + std::max<int64_t>(0, length_ - before + (b - a));
    if (mode == InsertMode::Overwrite)
        caret = std::min<int64_t>(a + int64_t(text.size()), length_);
    setSelection(caret, caret, scroll, CaretFormat::Take);
    return int64_t(text.size());
}

int64_t RichEdit::insertBytes(const uint8_t* bytes, int64_t length, TextInput input) {
    if (!bytes || length < 0)
        length = 0;
    if (swfVersion_ >= 6) {
        Utf16Buffer units;
        units.fromUtf8(bytes, size_t(length));
        return insertUnits(&units, input, SelectionScroll::Quiet);
    }
    // The legacy conversion ends its text with a 0 unit: a 0 byte ends the
    // text there, as it ended the C string it came from.
    char16_t* units = length ? legacyBytesToUtf16(bytes, 0, length) : nullptr;
    if (length && !units)
        abortOnTooLargeAllocation();
    int64_t count = units ? int64_t(std::char_traits<char16_t>::length(units)) : 0;
    int64_t inserted = replaceSel(units, count, input);
    std::free(units);
    return inserted;
}

int64_t RichEdit::insertString(const String* string, TextInput input) {
    Utf16Buffer units;
    units.fromString(string);
    return insertUnits(&units, input, SelectionScroll::Quiet);
}

int64_t RichEdit::insertUnits(const Utf16Buffer* units, TextInput input, SelectionScroll scroll) {
    if (!units)
        return replaceSel(nullptr, 0, input, scroll);
    return replaceSel(units->units, units->length, input, scroll);
}

// Fields of SWF 6 and later tell the script of the character first
// ("textInput", which may cancel it); older ones take it as it comes. A 0
// unit is no character in either.
bool RichEdit::typeChar(char16_t c) {
    if (isReadOnlyOrStyled())
        return true;
    bool typed = true;
    if (c != 0) {
        if (swfVersion_ >= 6 && onTextInput && !onTextInput(std::u16string(1, c)))
            typed = false;
        else
            replaceSel(&c, 1, TextInput::Typed);
    }
    scrollToCaret();
    return typed;
}

}  // namespace tuvo
