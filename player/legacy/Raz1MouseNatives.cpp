// The legacy Mouse object's show and hide (native class 5): the pointer of
// the player's stage, shared with the script Mouse; each answers whether
// the pointer was visible before (1) or hidden (0).
#include "player/core/CorePlayer.h"
#include "player/core/StageAccess.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

enum MouseMethod : uintptr_t { kMouseShow = 0, kMouseHide = 1 };

}  // namespace

namespace Raz1MouseNatives {

void dispatch(Raz1NativeCall& call) {
    if (call.methodNumber != kMouseShow && call.methodNumber != kMouseHide)
        return;
    CorePlayer* player = call.player;
    bool hide = call.methodNumber == kMouseHide;
    StageAccess* stage = player->mainStage();
    Raz1PlayerState* state = player->raz1();
    // Without a stage the player keeps the state itself.
    bool wasHidden = stage ? stage->cursorHidden() : state->pointerHidden;
    state->pointerHidden = hide;
    if (stage)
        stage->setCursorHidden(hide);
    call.result = Raz1Value::fromSmallInt(wasHidden ? 0 : 1);
}

}  // namespace Raz1MouseNatives

}  // namespace tuvo
