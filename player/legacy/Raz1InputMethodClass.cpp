// The legacy input method editor (native class 13). Its methods speak to
// the input-method object of the focused stage's window; the Linux shells
// hand none over (compositions do not reach the player), so every method
// answers as it does without a window: false, and "UNKNOWN" for the
// conversion mode.
#include "player/core/CorePlayer.h"
#include "player/legacy/Raz1NativeTable.h"
#include "player/legacy/Raz1PlayerState.h"

namespace tuvo {

namespace {

enum InputMethodMethod : uintptr_t {
    kGetEnabled = 0,
    kSetEnabled = 1,
    kGetConversionMode = 2,
    kSetConversionMode = 3,
    kSetCompositionString = 4,
    kDoConversion = 5,
};

}  // namespace

void raz1DispatchInputMethod(Raz1NativeCall& call) {
    switch (call.methodNumber) {
    case kGetConversionMode: call.result = call.player->raz1()->newString("UNKNOWN"); return;
    case kGetEnabled:
    case kSetEnabled:
    case kSetConversionMode:
    case kSetCompositionString:
    case kDoConversion: call.result = Raz1Value::fromBool(false); return;
    default: return;
    }
}

}  // namespace tuvo
