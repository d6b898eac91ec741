// The edit commands of text fields: named commands with their can-do tests
// and actions, the key table that binds special keys with modifiers to
// them, the process-wide overwrite mode, and the clipboard the copy, cut
// and paste commands use.
#pragma once

#include <cstdint>
#include <string>

namespace tuvo {

// A key as the field's key handling reads it: a special key (the shells'
// SpecialKey values) or a UTF-16 unit, and the modifiers.
struct EditKey {
    int32_t code = 0;
    bool special = false;
    bool shift = false;
    bool control = false;
    bool option = false;
    bool command = false;
};

// The text clipboard of the process: the shell installs its own (the
// desktop's system clipboard); until then a capture in memory stands in,
// which is what the headless shell uses.
class TextClipboard {
public:
    virtual ~TextClipboard() = default;
    virtual bool hasText() = 0;
    virtual std::u16string text() = 0;
    virtual void setText(const std::u16string& text) = 0;
    // Rich text (a field's rich-text XML) beside the plain text, for fields
    // that use the rich-text clipboard; a clipboard without a place for it
    // holds none. Setting plain text alone drops the rich text.
    virtual bool hasRichText() { return false; }
    virtual std::u16string richText() { return std::u16string(); }
    virtual void setRichText(const std::u16string&) {}
};

TextClipboard* textClipboard();
// Installs a clipboard (null: the capture again); the caller keeps it alive
// while installed.
void setTextClipboard(TextClipboard* clipboard);

// Typed text replaces the characters after the caret while set (the
// "ToggleInsert" command flips it).
bool editOverwriteMode();
void setEditOverwriteMode(bool on);

// The command a key runs, or null.
const char* commandForKey(const EditKey& key);

}  // namespace tuvo
