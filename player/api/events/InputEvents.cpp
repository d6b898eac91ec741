// The natives of the input events: updateAfterEvent asks the frame loop for
// a screen update after the event (one frame per event at most).
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

ScriptValue native_MouseEvent_updateAfterEvent(MethodEnv* env, int32_t, ScriptValue*) {
    static_cast<PlayerVMCore*>(env->core())->player()->setUpdateAfterEvent(true);
    return kUndefinedValue;
}

ScriptValue native_KeyboardEvent_updateAfterEvent(MethodEnv* env, int32_t, ScriptValue*) {
    static_cast<PlayerVMCore*>(env->core())->player()->setUpdateAfterEvent(true);
    return kUndefinedValue;
}

}  // namespace tuvo
