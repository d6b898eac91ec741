// What the player tells a text field besides keys: the pointer over it (for
// the link styles of its style sheet), focus, and the timer that scrolls a
// drag held outside it.
#include "player/api/text/TextFieldObject.h"
#include "player/text/RichEdit.h"

namespace tuvo {

void textFieldHover(DisplayObject* object, double x, double y, bool buttonDown) {
    TextFieldObject* field = textFieldOf(object);
    if (field && field->richEdit().hasStyleSheet && field->hoverLink(x, y, buttonDown ? LinkPress::Down : LinkPress::Up))
        field->changed();
}

void textFieldFocus(DisplayObject* object, bool focused) {
    if (TextFieldObject* field = textFieldOf(object)) {
        field->richEdit().setFocus(focused);
        field->changed();
    }
}

void textFieldAutoScroll(DisplayObject* object, int64_t nowMs) {
    TextFieldObject* field = textFieldOf(object);
    if (field && field->richEdit().dragAutoScroll(nowMs))
        field->changed();
}

}  // namespace tuvo
