// The legacy Key class (native class 800): the character and key codes of
// the last key that went down, and whether a key is down now, from the
// keyboard as the player last heard it. No key is reported toggled (the
// shells do not tell lock states) and accessibility is available.
#include "player/core/CorePlayer.h"
#include "player/core/KeyState.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

enum KeyMethod : uintptr_t {
    kKeyGetAscii = 0,
    kKeyGetCode = 1,
    kKeyIsDown = 2,
    kKeyIsToggled = 3,
    kKeyIsAccessible = 4,
};

}  // namespace

void raz1DispatchKey(Raz1NativeCall& call) {
    CorePlayer* player = call.player;
    const KeyState& keys = player->inputState().keyState();
    switch (call.methodNumber) {
    case kKeyGetAscii:
        call.result = Raz1Value::fromSmallInt(keys.lastCharCode());
        return;
    case kKeyGetCode:
        call.result = Raz1Value::fromSmallInt(int32_t(keys.getKeyCode()));
        return;
    case kKeyIsDown: {
        int32_t code = call.argc >= 1 ? player->raz1()->toInteger(call.args[0]) : -1;
        call.result = Raz1Value::fromBool(code >= 0 && keys.isDown(uint32_t(code)));
        return;
    }
    case kKeyIsToggled:
        call.result = Raz1Value::fromBool(false);
        return;
    case kKeyIsAccessible:
        call.result = Raz1Value::fromBool(true);
        return;
    default:
        return;
    }
}

}  // namespace tuvo
