// A text field's style sheet: the field holds its StyleSheet object (the
// script half keeps it), and while the field's text is set the HTML import
// reads the sheet's TextFormats through a style source made for the call.
#include <string>

#include "PlayerClassNumbers.h"
#include "player/api/text/TextFieldObject.h"
#include "player/api/text/TextFormatObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/text/RichEdit.h"
#include "player/text/TextFormatRecord.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/String.h"
#include "vm/core/VMCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

ScriptValue native_TextField__useStyleSheet(MethodEnv* env, int32_t argc, ScriptValue* argv);

namespace {

// The styles of a StyleSheet object: sheet._styles[key], which must be a
// TextFormat. A script error raised on the way (a getter of a subclass)
// ends the lookup with no style.
class SheetStyles final : public TextStyleSource {
public:
    SheetStyles(Toplevel* toplevel, ScriptValue sheet) : toplevel_(toplevel), sheet_(sheet) {}

    bool findStyle(const std::string& key, TextFormatRecord* style) override {
        if (isNullOrUndefined(sheet_))
            return false;
        VMCore* core = toplevel_->core();
        CatchFrame frame(core);
        try {
            ScriptValue styles = toplevel_->getPublicProperty(sheet_, core->internStringLatin1("_styles"));
            if (!isObjectValue(styles))
                return false;
            String* name = core->internString(core->newStringFromUTF8CString(key.c_str()));
            ScriptValue v = toplevel_->getPublicProperty(styles, name);
            auto* scope = static_cast<PlayerTopScope*>(toplevel_);
            Traits* textFormat = scope->playerClassTraits(kPlayerTextFormat);
            if (!isObjectValue(v) || !textFormat ||
                !static_cast<ScriptObject*>(valuePointer(v))->traits()->isSubtypeOf(textFormat))
                return false;
            *style = textFormatOf(v)->record();
            return true;
        } catch (ScriptThrow& thrown) {
            frame.beginCatch(thrown);
            if (PlayerVMCore* player = static_cast<PlayerTopScope*>(toplevel_)->playerCore())
                player->reportScriptError(frame.exception());
            return false;
        }
    }

private:
    Toplevel* toplevel_;
    ScriptValue sheet_;  // held by the field's script half meanwhile
};


}  // namespace

ScriptValue TextFieldObject::styleSheet() {
    VMCore* core = toplevel()->core();
    return toplevel()->getPublicProperty(toValue(), core->internStringLatin1("styleSheet"));
}

bool TextFieldObject::setTextStyled(const std::u16string& text, TextMarkup markup) {
    RichEdit& edit = richEdit();
    SheetStyles styles(toplevel(), edit.hasStyleSheet ? styleSheet() : kNullObject);
    StyleSourceScope scope(edit, &styles);
    return edit.setText(text.data(), int64_t(text.size()), markup);
}

void TextFieldObject::reapplyStyleSheet() {
    RichEdit& edit = richEdit();
    SheetStyles styles(toplevel(), styleSheet());
    StyleSourceScope scope(edit, &styles);
    edit.reapplyStyleSheet();
    changed();
}

bool TextFieldObject::hoverLink(double x, double y, LinkPress press) {
    RichEdit& edit = richEdit();
    SheetStyles styles(toplevel(), styleSheet());
    StyleSourceScope scope(edit, &styles);
    return edit.updateLinkHover(edit.twipsToLayout(x, Axis::Horizontal), edit.twipsToLayout(y, Axis::Vertical), press);
}

ScriptValue native_TextField__useStyleSheet(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* field = static_cast<TextFieldObject*>(valuePointer(argv[0]));
    bool on = env->core()->valueToBoolean(argv[1]);
    RichEdit& edit = field->richEdit();
    if (on == edit.hasStyleSheet && !on)
        return kUndefinedValue;
    if (on && !edit.hasStyleSheet) {
        // The field's HTML so far becomes the source the sheet applies to.
        edit.styleSheetSource = edit.getHtmlText(0, edit.length());
    }
    edit.hasStyleSheet = on;
    if (on)
        field->reapplyStyleSheet();
    else
        field->changed();
    return kUndefinedValue;
}

}  // namespace tuvo
