/*
 * Sorts display objects into focus classes and decides from the class whether Tab may land on
 * them. Both tab questions go through focusClassOf, and takesTabFocus adds its own conditions to
 * the answer of tabEnabledOf. Nothing is cached here: each call reads the object's current flags,
 * traits and text state.
 */
#include "player/api/display/TabFocus.h"

#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/text/TextFieldObject.h"
#include "player/core/PlayerTopScope.h"
#include "player/text/RichEdit.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

// Subclasses count as well. The class is looked up in the object's own toplevel; with no scope or
// no traits the answer is false.
bool isOfPlayerClass(DisplayObject* o, uint32_t number) {
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* t = scope ? scope->playerClassTraits(number) : nullptr;
    return t && o->traits()->isSubtypeOf(t);
}

}  // namespace

FocusClass focusClassOf(DisplayObject* o) {
    if (o->hasFlag(DisplayObject::kSimpleButton))
        return FocusClass::Button;
    if (isOfPlayerClass(o, kPlayerTextField))
        return FocusClass::TextField;
    if (isOfPlayerClass(o, kPlayerDisplayObjectContainer))
        return FocusClass::Container;
    return FocusClass::Other;
}

bool tabEnabledOf(DisplayObject* o) {
    if (o->hasFlag(DisplayObject::kTabEnabledSet))
        return o->hasFlag(DisplayObject::kTabEnabled);
    switch (focusClassOf(o)) {
    case FocusClass::Button:
        return true;
    case FocusClass::TextField:
        return !static_cast<TextFieldObject*>(o)->richEdit().readOnly();
    case FocusClass::Container:
        return o->hasFlag(DisplayObject::kButtonMode);
    default:
        return false;
    }
}

bool takesTabFocus(DisplayObject* o) {
    switch (focusClassOf(o)) {
    case FocusClass::Button:
        return tabEnabledOf(o);
    case FocusClass::TextField:
        return !(static_cast<TextFieldObject*>(o)->richEdit().flags & kEditNoSelect) && tabEnabledOf(o);
    case FocusClass::Container:
        if (o->isStage())
            return false;
        // A tabIndex admits a container whose tabEnabled was never set, but an explicit false
        // wins: tabIndex 3 with tabEnabled set to false passes the first half and fails the
        // second.
        return (o->tabIndex != -1 || tabEnabledOf(o)) &&
               (!o->hasFlag(DisplayObject::kTabEnabledSet) || o->hasFlag(DisplayObject::kTabEnabled));
    default:
        return false;
    }
}

}  // namespace tuvo
