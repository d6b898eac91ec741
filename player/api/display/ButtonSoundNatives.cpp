// The natives of the sound transform all SimpleButtons of a player share:
// the player keeps it as five percentages, the script half converts.
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "vm/core/ScriptValue.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// An int parameter arrives coerced to an integer value.
int32_t intArgument(ScriptValue v) { return isIntegerValue(v) ? int32_t(integerPayload(v)) : 0; }

}  // namespace

ScriptValue native_SimpleButton_buttonSound(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    int32_t part = isIntegerValue(argv[1]) ? intArgument(argv[1]) : -1;
    return intToValue(player ? player->buttonSoundTransform(part) : 0);
}

ScriptValue native_SimpleButton_setButtonSound(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    if (!player)
        return kUndefinedValue;
    int32_t parts[CorePlayer::kSoundParts];
    for (int32_t i = 0; i < CorePlayer::kSoundParts; ++i)
        parts[i] = intArgument(argv[i + 1]);
    player->setButtonSoundTransform(parts);
    return kUndefinedValue;
}

}  // namespace tuvo
