/*
 * Turns key presses and command names into edits of a text field. A special key is looked up by
 * code and modifiers to give a command name, the name gives a guard and an action, and the action
 * runs on the field when the guard allows it; other keys are typed as characters. Copy, cut and
 * paste go through the installed clipboard, or through one kept in the process. The clipboard and
 * the overwrite flag are shared by all fields.
 */
#include "player/text/EditCommands.h"

#include <atomic>
#include <cstring>
#include <string_view>
#include <unordered_map>

#include "player/text/RichEdit.h"

namespace tuvo {

namespace {

// The clipboard used while none is installed. hasText stays true once a text has been set, even an
// empty one, which is why clipboardHoldsText looks at the text as well.
class CapturedClipboard final : public TextClipboard {
public:
    bool hasText() override { return has_; }
    std::u16string text() override { return text_; }
    void setText(const std::u16string& text) override {
        text_ = text;
        has_ = true;
        // New plain text drops the rich text that belonged to the old one. For this reason copy
        // sets the plain text first; the other way round the rich text would be lost here.
        rich_.clear();
        hasRich_ = false;
    }
    bool hasRichText() override { return hasRich_; }
    std::u16string richText() override { return rich_; }
    void setRichText(const std::u16string& text) override {
        rich_ = text;
        hasRich_ = true;
    }

private:
    std::u16string text_;
    std::u16string rich_;
    bool has_ = false;
    bool hasRich_ = false;
};

CapturedClipboard& capture() {
    static CapturedClipboard clipboard;
    return clipboard;
}

// Null stands for the in-process clipboard. Nothing here deletes an installed one, so its owner
// must keep it alive while it is installed.
std::atomic<TextClipboard*> installedClipboard{nullptr};
std::atomic<bool> overwriteMode{false};

// Modifier mask of the key table.
enum KeyModifiers : uint8_t { kModControl = 1, kModOption = 2, kModShift = 4, kModCommand = 8 };

// The mask must match exactly, with no fallback to fewer modifiers: code 1 with option and shift
// is mask 6 and has its row, while code 13 with shift has none and does nothing.
struct KeyBinding {
    int32_t code;
    uint8_t mask;
    const char* command;
};

// Searched in order; the first row whose code and mask both match wins.
constexpr KeyBinding kKeyTable[] = {
    {32, 0, "InsertSpace"},
    {32, 4, "InsertSpace"},
    {13, 0, "InsertNewline"},
    {7, 0, "Clear"},
    {5, 0, "ToggleInsert"},
    {9, 0, "Cut"},
    {10, 0, "Copy"},
    {11, 0, "Paste"},
    {12, 0, "SelectAll"},
    {6, 0, "ForwardDelete"},
    {6, 4, "ForwardDelete"},
    {8, 0, "BackwardDelete"},
    {8, 4, "BackwardDelete"},
    {1, 0, "MoveLeft"},
    {1, 4, "MoveLeftAndModifySelection"},
    {2, 0, "MoveRight"},
    {2, 4, "MoveRightAndModifySelection"},
    {14, 0, "MoveUp"},
    {14, 4, "MoveUpAndModifySelection"},
    {15, 0, "MoveDown"},
    {15, 4, "MoveDownAndModifySelection"},
    {16, 0, "MoveUpByPageAndModifyCaret"},
    {17, 0, "MoveDownByPageAndModifyCaret"},
    {16, 4, "MovePageUpAndModifySelection"},
    {17, 4, "MovePageDownAndModifySelection"},
    {32, 2, "InsertNonBreakingSpace"},
    {32, 6, "InsertNonBreakingSpace"},
    {6, 2, "DeleteWordForward"},
    {8, 2, "DeleteWordBackward"},
    {1, 2, "MoveWordLeft"},
    {1, 6, "MoveWordLeftAndModifySelection"},
    {2, 2, "MoveWordRight"},
    {2, 6, "MoveWordRightAndModifySelection"},
    {1, 8, "MoveToBeginningOfLine"},
    {1, 12, "MoveToBeginningOfLineAndModifySelection"},
    {2, 8, "MoveToEndOfLine"},
    {2, 12, "MoveToEndOfLineAndModifySelection"},
    {1, 1, "MoveToBeginningOfLine"},
    {1, 5, "MoveToBeginningOfLineAndModifySelection"},
    {2, 1, "MoveToEndOfLine"},
    {2, 5, "MoveToEndOfLineAndModifySelection"},
    {14, 2, "MoveBackwardAndToBeginningOfParagraph"},
    {14, 6, "MoveToBeginningOfParagraphAndModifySelection"},
    {15, 2, "MoveForwardAndToEndOfParagraph"},
    {15, 6, "MoveToEndOfParagraphAndModifySelection"},
    {14, 8, "MoveToBeginningOfDocument"},
    {14, 12, "MoveToBeginningOfDocumentAndModifySelection"},
    {15, 8, "MoveToEndOfDocument"},
    {15, 12, "MoveToEndOfDocumentAndModifySelection"},
    {3, 0, "MoveToBeginningOfDocument"},
    {3, 4, "MoveToBeginningOfDocumentAndModifySelection"},
    {4, 0, "MoveToEndOfDocument"},
    {4, 4, "MoveToEndOfDocumentAndModifySelection"},
};

// What must hold before a command may run; runEditCommand turns each value into a check of the
// field's present state.
enum class CanDo : uint8_t { Editable, HasSelectionEditable, Copyable, Cuttable, Pasteable, Movable };

// The action is a plain function pointer, so the lambdas in the table cannot capture anything;
// what varies between the movement commands is fixed by template arguments.
struct Command {
    const char* name;
    CanDo canDo;
    int32_t (*action)(RichEdit&);
};

// The side picks the direction: Edge::End moves right, Edge::Start left. The answer is 1, handled,
// whether or not the caret moved.
template <MoveUnit unit, Extend extend, Edge side>
int32_t moveHorizontally(RichEdit& e) {
    if (side == Edge::End)
        e.moveRight(unit, extend);
    else
        e.moveLeft(unit, extend);
    return 1;
}

// A direction of -1 is up and 1 is down; movePages takes the same signs.
template <int32_t direction, Extend extend>
int32_t moveLines(RichEdit& e) {
    e.moveVertically(direction, extend);
    return 1;
}

template <int32_t direction, Extend extend>
int32_t movePages(RichEdit& e) {
    e.moveByPage(direction, extend);
    return 1;
}

template <Edge edge, Extend extend>
int32_t moveLineEdge(RichEdit& e) {
    e.moveToLineEdge(edge, extend);
    return 1;
}

template <Edge edge, Extend extend>
int32_t moveParagraphEdge(RichEdit& e) {
    e.moveToParagraphEdge(edge, extend);
    return 1;
}

// A step back (forward) by a character, then to the paragraph's edge.
template <Edge edge, Extend extend>
int32_t stepThenParagraphEdge(RichEdit& e) {
    // The step comes first so that the edge is looked up from the neighbouring character, which
    // may already belong to the next paragraph over.
    if (edge == Edge::End)
        e.moveRight(MoveUnit::Character, Extend::No);
    else
        e.moveLeft(MoveUnit::Character, Extend::No);
    e.moveToParagraphEdge(edge, extend);
    return 1;
}

template <Edge edge, Extend extend>
int32_t moveDocumentEdge(RichEdit& e) {
    e.moveToDocumentEdge(edge, extend);
    return 1;
}

// A name in the key table has an effect only if it has a row here too. Some rows, such as
// MoveToBeginningOfParagraph, have no key and are reached by name. ToggleInsert answers 0 although
// it flips the mode, and InsertNewline answers 0 in a single-line field.
const Command kCommands[] = {
    {"InsertSpace", CanDo::Editable, [](RichEdit& e) { return int32_t(e.typeChar(u' ')); }},
    {"InsertNonBreakingSpace", CanDo::Editable, [](RichEdit& e) { return int32_t(e.typeChar(0xA0)); }},
    {"InsertNewline", CanDo::Editable,
     [](RichEdit& e) { return (e.flags & kEditMultiline) ? int32_t(e.typeChar(u'\n')) : 0; }},
    {"Clear", CanDo::HasSelectionEditable, [](RichEdit& e) { e.deleteSelection(); return 1; }},
    {"ToggleInsert", CanDo::Editable, [](RichEdit&) { setEditOverwriteMode(!editOverwriteMode()); return 0; }},
    {"Copy", CanDo::Copyable, [](RichEdit& e) { e.copy(); return 1; }},
    {"Cut", CanDo::Cuttable, [](RichEdit& e) { e.cut(); return 1; }},
    {"Paste", CanDo::Pasteable, [](RichEdit& e) { return e.paste(); }},
    {"SelectAll", CanDo::Movable, [](RichEdit& e) { e.selectAll(); return 1; }},
    {"ForwardDelete", CanDo::Editable, [](RichEdit& e) { e.deleteForward(); return 1; }},
    {"BackwardDelete", CanDo::Editable, [](RichEdit& e) { e.deleteBackward(); return 1; }},
    {"DeleteWordForward", CanDo::Editable, [](RichEdit& e) { e.deleteWordForward(); return 1; }},
    {"DeleteWordBackward", CanDo::Editable, [](RichEdit& e) { e.deleteWordBackward(); return 1; }},
    {"MoveLeft", CanDo::Movable, moveHorizontally<MoveUnit::Character, Extend::No, Edge::Start>},
    {"MoveLeftAndModifySelection", CanDo::Movable, moveHorizontally<MoveUnit::Character, Extend::Yes, Edge::Start>},
    {"MoveRight", CanDo::Movable, moveHorizontally<MoveUnit::Character, Extend::No, Edge::End>},
    {"MoveRightAndModifySelection", CanDo::Movable, moveHorizontally<MoveUnit::Character, Extend::Yes, Edge::End>},
    {"MoveUp", CanDo::Movable, moveLines<-1, Extend::No>},
    {"MoveUpAndModifySelection", CanDo::Movable, moveLines<-1, Extend::Yes>},
    {"MoveDown", CanDo::Movable, moveLines<1, Extend::No>},
    {"MoveDownAndModifySelection", CanDo::Movable, moveLines<1, Extend::Yes>},
    {"MoveWordLeft", CanDo::Movable, moveHorizontally<MoveUnit::Word, Extend::No, Edge::Start>},
    {"MoveWordLeftAndModifySelection", CanDo::Movable, moveHorizontally<MoveUnit::Word, Extend::Yes, Edge::Start>},
    {"MoveWordRight", CanDo::Movable, moveHorizontally<MoveUnit::Word, Extend::No, Edge::End>},
    {"MoveWordRightAndModifySelection", CanDo::Movable, moveHorizontally<MoveUnit::Word, Extend::Yes, Edge::End>},
    {"MoveToBeginningOfLine", CanDo::Movable, moveLineEdge<Edge::Start, Extend::No>},
    {"MoveToBeginningOfLineAndModifySelection", CanDo::Movable, moveLineEdge<Edge::Start, Extend::Yes>},
    {"MoveToEndOfLine", CanDo::Movable, moveLineEdge<Edge::End, Extend::No>},
    {"MoveToEndOfLineAndModifySelection", CanDo::Movable, moveLineEdge<Edge::End, Extend::Yes>},
    {"MoveUpByPageAndModifyCaret", CanDo::Movable, movePages<-1, Extend::No>},
    {"MoveDownByPageAndModifyCaret", CanDo::Movable, movePages<1, Extend::No>},
    {"MovePageUpAndModifySelection", CanDo::Movable, movePages<-1, Extend::Yes>},
    {"MovePageDownAndModifySelection", CanDo::Movable, movePages<1, Extend::Yes>},
    {"MoveBackwardAndToBeginningOfParagraph", CanDo::Movable, stepThenParagraphEdge<Edge::Start, Extend::No>},
    {"MoveBackwardAndToBeginningOfParagraphAndModifySelection", CanDo::Movable,
     stepThenParagraphEdge<Edge::Start, Extend::Yes>},
    {"MoveForwardAndToEndOfParagraph", CanDo::Movable, stepThenParagraphEdge<Edge::End, Extend::No>},
    {"MoveForwardAndToEndOfParagraphAndModifySelection", CanDo::Movable, stepThenParagraphEdge<Edge::End, Extend::Yes>},
    {"MoveToBeginningOfParagraph", CanDo::Movable, moveParagraphEdge<Edge::Start, Extend::No>},
    {"MoveToBeginningOfParagraphAndModifySelection", CanDo::Movable, moveParagraphEdge<Edge::Start, Extend::Yes>},
    {"MoveToEndOfParagraph", CanDo::Movable, moveParagraphEdge<Edge::End, Extend::No>},
    {"MoveToEndOfParagraphAndModifySelection", CanDo::Movable, moveParagraphEdge<Edge::End, Extend::Yes>},
    {"MoveToBeginningOfDocument", CanDo::Movable, moveDocumentEdge<Edge::Start, Extend::No>},
    {"MoveToBeginningOfDocumentAndModifySelection", CanDo::Movable, moveDocumentEdge<Edge::Start, Extend::Yes>},
    {"MoveToEndOfDocument", CanDo::Movable, moveDocumentEdge<Edge::End, Extend::No>},
    {"MoveToEndOfDocumentAndModifySelection", CanDo::Movable, moveDocumentEdge<Edge::End, Extend::Yes>},
};

const Command* findCommand(const char* name) {
    // Built once, at the first lookup. The keys are views of the names in kCommands and the values
    // point at its rows; both last as long as the process, so no string is copied.
    static const std::unordered_map<std::string_view, const Command*> table = [] {
        std::unordered_map<std::string_view, const Command*> t;
        for (const Command& c : kCommands)
            t.emplace(c.name, &c);
        return t;
    }();
    // A string_view must not be made from a null pointer, so a null name becomes an empty view,
    // which finds no command.
    auto it = table.find(name ? std::string_view(name) : std::string_view());
    return it == table.end() ? nullptr : it->second;
}

}  // namespace

TextClipboard* textClipboard() {
    // Loaded once, so the pointer tested is the pointer returned even if another thread installs a
    // clipboard in between.
    TextClipboard* c = installedClipboard.load();
    return c ? c : &capture();
}

void setTextClipboard(TextClipboard* clipboard) { installedClipboard.store(clipboard); }

bool editOverwriteMode() { return overwriteMode.load(); }
void setEditOverwriteMode(bool on) { overwriteMode.store(on); }

const char* commandForKey(const EditKey& key) {
    // Control and shift together give 1 + 4 = 5.
    uint8_t mask = uint8_t((key.control ? kModControl : 0) | (key.option ? kModOption : 0) |
                           (key.shift ? kModShift : 0) | (key.command ? kModCommand : 0));
    for (const KeyBinding& b : kKeyTable)
        if (b.code == key.code && b.mask == mask)
            return b.command;
    return nullptr;
}

// The ends may be in either order, so inequality is the test for a selection. A password field
// does not give out its text, and canCut takes over that rule.
bool RichEdit::canCopy() const { return !password() && selectionStart != selectionEnd; }
bool RichEdit::canCut() const { return canCopy() && editable(); }
namespace {

// An empty text on the clipboard (what a script's clear leaves) is nothing
// to paste.
bool clipboardHoldsText() {
    TextClipboard* clipboard = textClipboard();
    return clipboard->hasText() && !clipboard->text().empty();
}

}  // namespace

bool RichEdit::canPaste() const { return editable() && clipboardHoldsText(); }
bool RichEdit::canClear() const { return editable() && selectionStart != selectionEnd; }

// Returns 0 for an unknown name and for a command its guard forbids, otherwise what the action
// returns.
int32_t RichEdit::runEditCommand(const char* name) {
    const Command* c = findCommand(name);
    if (!c)
        return 0;
    bool allowed = false;
    switch (c->canDo) {
        case CanDo::Editable: allowed = editable(); break;
        case CanDo::HasSelectionEditable: allowed = canClear(); break;
        case CanDo::Copyable: allowed = canCopy(); break;
        case CanDo::Cuttable: allowed = canCut(); break;
        case CanDo::Pasteable: allowed = canPaste(); break;
        // Movement does not ask for an editable field, so the caret can travel through read-only
        // text. SelectAll follows the same rule.
        case CanDo::Movable: allowed = !(flags & kEditNoSelect); break;
    }
    return allowed ? c->action(*this) : 0;
}

int32_t RichEdit::handleKey(const EditKey& key) {
    if (key.special) {
        const char* name = commandForKey(key);
        return name ? runEditCommand(name) : 0;
    }
    // A character key held with command is not text and is reported as not handled. Control and
    // option do not stop typing here.
    if (key.command)
        return 0;
    int32_t result = editable() ? int32_t(typeChar(char16_t(key.code))) : 0;
    // Runs even when the field is read-only and nothing was typed.
    scrollToCaret();
    return result;
}

// Reports what a key changed by comparing the field before and after, so no command has to track
// its own changes. Typing an "a" over a selected "a" leaves the text equal and counts as no change
// of text.
RichEdit::KeyEdit RichEdit::userKey(const EditKey& key) {
    std::u16string before = getTextUtf16(0, length());
    int64_t start = selectionStart, end = selectionEnd;
    KeyEdit edit;
    edit.handled = handleKey(key);
    edit.textChanged = getTextUtf16(0, length()) != before;
    edit.selectionMoved = start != selectionStart || end != selectionEnd;
    // Keys that just move the caret do not write the variable.
    if (edit.textChanged)
        updateBoundVariable();
    return edit;
}

// ---------------------------------------------------------------------------
// Clipboard

void RichEdit::copy() {
    // The guard is repeated for calls that do not come through runEditCommand; without it an empty
    // selection would replace the clipboard's text with an empty one.
    if (!canCopy())
        return;
    // A selection made backwards has its start after its end, so the range is put in order first.
    int64_t a = std::min(selectionStart, selectionEnd), b = std::max(selectionStart, selectionEnd);
    TextClipboard* clipboard = textClipboard();
    clipboard->setText(getTextUtf16(a, b));
    // A field that uses the rich-text clipboard adds its rich text (the
    // plain text stays for every other reader of the clipboard).
    std::u16string rich;
    // When the callback is not set or answers false, the clipboard keeps the plain text alone.
    if ((flags & kEditRichClipboard) && onRichCopy && onRichCopy(&rich))
        clipboard->setRichText(rich);
}

void RichEdit::cut() {
    if (!canCut())
        return;
    // Copying comes first, as it reads the selection that the next line deletes.
    copy();
    deleteSelection();
}

// Pasted text counts as typed (the restriction and maxChars apply) and
// goes to the script as textInput first. A single-line field drops line
// breaks; a multiline field from SWF 13 makes a lone CR a LF.
int32_t RichEdit::paste() {
    // Nothing to paste still answers 1, while 0 is the answer when the script refuses. Through
    // runEditCommand this case does not arrive here: canPaste has failed already, and the result
    // there is 0.
    if (!editable() || !clipboardHoldsText())
        return 1;
    std::u16string given = textClipboard()->text(), text;
    for (size_t i = 0; i < given.size(); ++i) {
        char16_t c = given[i];
        if (!(flags & kEditMultiline)) {
            if (c == '\r' || c == '\n')
                continue;
        } else if (swfVersion() >= 13 && c == '\r' && !(i + 1 < given.size() && given[i + 1] == '\n')) {
            // Just a CR with no LF after it is changed: "a\rb" becomes "a\nb", while "a\r\nb"
            // stays as it is, so a pair does not turn into two line feeds.
            c = '\n';
        }
        text.push_back(c);
    }
    // Asked before the rich import as well, so a script that answers false stops both kinds of
    // paste.
    if (onTextInput && !onTextInput(text)) {
        scrollToCaret();
        return 0;
    }
    // Rich text for a field that uses the rich-text clipboard: its import
    // takes it when it can.
    if ((flags & kEditRichClipboard) && onRichPaste && textClipboard()->hasRichText() &&
        onRichPaste(textClipboard()->richText()))
        return 1;
    // Also reached when the rich import declines, which makes the plain text the fallback.
    replaceSel(text.data(), int64_t(text.size()), TextInput::Typed);
    scrollToCaret();
    return 1;
}

}  // namespace tuvo
