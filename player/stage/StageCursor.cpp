// The stage's pointer cursor: chosen by script (Mouse.cursor), hidden by
// script (Mouse.hide), or following what the pointer is over.
#include "player/api/display/DisplayObject.h"
#include "player/api/text/TextFieldObject.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerTopScope.h"
#include "player/stage/StageHost.h"
#include "player/stage/ButtonTracking.h"
#include "player/text/RichEdit.h"
#include "vm/exec/Traits.h"
#include "PlayerClassNumbers.h"

namespace tuvo {

int32_t StageHost::cursorType() {
    // The order of the tests is the precedence: a hidden or locked pointer beats the script's
    // choice, which beats whatever lies under the pointer.
    if (cursorHidden_ || isMouseLocked())
        return kCursorHidden;
    if (scriptCursor_ != kCursorAuto)
        return scriptCursor_;
    EventDispatcherObject* over = mouse_.overTarget();
    // Over nothing, over the stage itself or over a target that is no display object, the display
    // list's button tracking decides.
    if (!over || !over->isDisplayObject() || over->isStage())
        return list_ && buttonWantsHandCursor(list_) ? kCursorButton : kCursorArrow;
    auto* o = static_cast<DisplayObject*>(over);
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* field = scope ? scope->playerClassTraits(kPlayerTextField) : nullptr;
    // A text field is settled here, before the button flags are looked at; one that forbids
    // selection shows the arrow.
    if (field && o->traits()->isSubtypeOf(field))
        return static_cast<TextFieldObject*>(o)->richEdit().flags & kEditNoSelect ? kCursorArrow : kCursorIBeam;
    if (o->hasFlag(DisplayObject::kSimpleButton) || o->hasFlag(DisplayObject::kButtonMode))
        return o->hasFlag(DisplayObject::kHandCursorOff) ? kCursorArrow : kCursorButton;
    return kCursorArrow;
}

void StageHost::updateCursor() {
    int32_t kind = cursorType();
    // The window is told only of a change, so shownCursor_ must match what was last set.
    if (kind == shownCursor_)
        return;
    shownCursor_ = kind;
    window_->setCursor(kind);
}

void StageHost::setScriptCursor(int32_t kind) {
    // Stored before the update, which reads it. A choice made while the cursor is hidden is kept
    // and applies once it is shown again.
    scriptCursor_ = kind;
    updateCursor();
}

void StageHost::setCursorHidden(bool hidden) {
    cursorHidden_ = hidden;
    updateCursor();
}

}  // namespace tuvo
