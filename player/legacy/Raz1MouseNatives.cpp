// The legacy Mouse object's show and hide (native class 5): the pointer of
// the player's stage, shared with the script Mouse; each answers whether
// the pointer was visible before (1) or hidden (0).
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"

namespace tuvo {

namespace {

enum MouseMethod : uintptr_t { kMouseShow = 0, kMouseHide = 1 };

}  // namespace

namespace Raz1MouseNatives {

void dispatch(Raz1NativeCall& call) {
    if (call.methodNumber != kMouseShow && call.methodNumber != kMouseHide)
        return;
    bool wasVisible = call.player->setCursorVisible(call.methodNumber == kMouseShow);
    call.result = Raz1Value::fromSmallInt(wasVisible ? 1 : 0);
}

}  // namespace Raz1MouseNatives

}  // namespace tuvo
