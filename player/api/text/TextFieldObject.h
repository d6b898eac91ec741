// The native half of TextField: a display object whose engine (RichEdit)
// holds the text, its formats and its layout, measured by the device-font
// renderer. The engine and the field's picture are the content of the
// object's display node (TextFieldContent).
#pragma once

#include <cstdint>
#include <string>

#include "player/api/display/DisplayObject.h"

namespace tuvo {

class RichEdit;
class TextFieldContent;
struct EditKey;
struct ZarvelKey;
enum class PointerKind : uint8_t;
enum class TextMarkup : uint8_t;
enum class LinkPress : uint8_t;
struct NativeClassEntry;

class TextFieldObject : public DisplayObject {
public:
    static void* create(void* classObject);
    TextFieldObject(DispatchTable* vt, ScriptObject* proto) : DisplayObject(vt, proto) {}

    // The field's content lives on its node (which the object holds), so
    // that a field keeps its text, formats and picture however it is
    // reached.
    TextFieldContent& field() { return *field_; }
    // Whether the field is the focus of the player's stage.
    bool hasFocus();
    RichEdit& richEdit();
    // After a change the field shows: fits an autoSize field, drops its
    // picture and marks the node for redrawing.
    void changed();

    // A key press for the focused field: edit commands and typing (typed
    // text goes to the script as "textInput" first; an edit dispatches
    // "change"). Answers whether the field handled the key.
    int32_t keyPress(const EditKey& key);
    // The pointer on the field, at a point in the field's own twips.
    bool pointer(double x, double y, PointerKind kind, int32_t clickCount);
    // The URL of the link at a point of the stage (pixels); false when none
    // is there.
    bool linkAtStagePoint(double stageX, double stageY, std::string* url);
    // "textInput" for text about to be typed; false when a listener
    // cancelled it.
    bool dispatchTextInput(const std::u16string& text);
    // Calls a public method of the field's script half with at most one
    // argument; a script error is reported as uncaught and answers
    // undefined.
    ScriptValue callPublicMethod(const char* name, int32_t argc, ScriptValue* args);
    // A link of the field was clicked.
    void openLink(const std::string& url, const std::string& target);
    // The "link" event of an "event:" link, with the rest of its URL.
    void dispatchLink(const std::string& rest);
    // Replaces the text (plain or HTML) with the field's style sheet at hand
    // for the HTML import; false when the text was unchanged.
    bool setTextStyled(const std::u16string& text, TextMarkup markup);
    // The field's StyleSheet object (null without one).
    ScriptValue styleSheet();
    // Sets the field's HTML again so that its style sheet applies anew.
    void reapplyStyleSheet();
    // The link styles of the field's sheet for the pointer at a point.
    bool hoverLink(double x, double y, LinkPress press);

    // The input method's operations on the field (what the player's text
    // input path calls on the focused object), on the field's own editor.
    // Indices are UTF-16 units.
    // Typed text at the selection; false for a read-only field or one with
    // a style sheet ("change" goes to the script otherwise).
    bool deliverTextInput(const std::u16string& text) override;
    void imeUpdateComposition(const std::u16string& text, int32_t selectionStart, int32_t selectionEnd) override;
    void imeConfirmComposition(const std::u16string& text, bool preserveSelection) override;
    // The box from the caret before the range's first unit to the caret
    // after its last (one caret's box for an empty range) in whole pixels
    // of the field, less the scrolled-off width (and, for content of
    // version 12 and lower, height); false when a caret has none.
    bool imeTextBounds(int32_t start, int32_t end, SRECT* out) override;
    bool imeCompositionRange(int32_t* start, int32_t* end) override;
    bool imeVerticalLayout() override { return false; }
    bool imeSelectionRange(int32_t* start, int32_t* end, bool* editable) override;
    void imeSelectRange(int32_t start, int32_t end) override;
    bool imeTextInRange(int32_t start, int32_t end, std::u16string* out) override;

    // The Loader child that shows an img element's image or movie from a
    // URL: named by the element's id, loading src (resolved as the field's
    // content resolves URLs, under its sandbox's rules); the field adopts
    // the content's size once it is in. Null when it could not be made.
    DisplayObject* createLoaderChild(const std::u16string& src, const std::u16string& id, bool checkPolicyFile);

    bool isInput = false;
    bool condenseWhite = false;
    bool mouseWheelEnabled = false;

private:
    TextFieldContent* field_ = nullptr;
};

class TextFieldClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit TextFieldClass(DispatchTable* vt);
};

void nativeClass_TextFieldClass(NativeClassEntry& e);

// The key record of a shell's key as the field's key handling reads it.
EditKey editKeyOf(const ZarvelKey& key);
// The object as a TextField, or null.
TextFieldObject* textFieldOf(DisplayObject* object);

// The player's pointer, focus and timer notices for a text field (nothing
// for other objects). Points are in the field's own twips.
// The pointer moved over (or off) the field: link styles of its sheet.
void textFieldHover(DisplayObject* object, double x, double y, bool buttonDown);
// The field gained or lost the focus.
void textFieldFocus(DisplayObject* object, bool focused);
// A drag held outside the field scrolls it (once per 100 ms of nowMs).
void textFieldAutoScroll(DisplayObject* object, int64_t nowMs);

// A key press for the focused object (after its keyDown event, unless a
// listener prevented the default): a TextField takes it as an edit. 0 for
// other objects and for keys the field did not handle.
int32_t textFieldKeyPress(DisplayObject* focus, const ZarvelKey& key);

}  // namespace tuvo
