// The natives of the sound transforms display objects carry, each kept as
// five percentages (volume, left to left, right to left, left to right,
// right to right); the script halves convert to and from SoundTransform.
// All SimpleButtons of a player share one; a Sprite's is that of the
// stream sound its timeline plays, and a Sprite without one has none.
#include "player/api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayNode.h"
#include "player/movie/StreamSound.h"
#include "player/moviemodel/Timeline.h"
#include "player/sound/CoreSoundTransform.h"
#include "player/sound/PlayerSoundState.h"
#include "vm/core/ScriptValue.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

namespace {

// An int parameter arrives coerced to an integer value.
int32_t intArgument(ScriptValue v) { return isIntegerValue(v) ? int32_t(integerPayload(v)) : 0; }

// The stream-sound record of a sprite's timeline; null without one (no
// node, no timeline, or no stream sound ever started on it).
StreamSoundState* streamSoundOf(ScriptValue self) {
    DisplayNode* n = static_cast<DisplayObject*>(valuePointer(self))->node();
    Timeline* t = n ? static_cast<Timeline*>(n->timeline) : nullptr;
    return t ? t->streamSound : nullptr;
}

}  // namespace

ScriptValue native_SimpleButton_buttonSound(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    if (!player)
        return intToValue(0);
    // A player whose sound state was never made has the identity.
    const PlayerSoundState* sound = existingSoundState(player);
    CoreSoundTransform shared = sound ? sound->buttonTransform : CoreSoundTransform{};
    return intToValue(shared.part(isIntegerValue(argv[1]) ? intArgument(argv[1]) : -1));
}

ScriptValue native_SimpleButton_setButtonSound(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    if (!player)
        return kUndefinedValue;
    int32_t parts[CoreSoundTransform::kParts];
    for (int32_t i = 0; i < CoreSoundTransform::kParts; ++i)
        parts[i] = intArgument(argv[i + 1]);
    soundStateOf(player).buttonTransform = CoreSoundTransform::fromParts(parts);
    return kUndefinedValue;
}

ScriptValue native_Sprite_hasStreamSound(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(streamSoundOf(argv[0]) != nullptr);
}

ScriptValue native_Sprite_streamSound(MethodEnv*, int32_t, ScriptValue* argv) {
    StreamSoundState* s = streamSoundOf(argv[0]);
    int32_t part = intArgument(argv[1]);
    return intToValue(s && part >= 0 && part < CoreSoundTransform::kParts ? s->transform[part] : 0);
}

// Without a stream-sound record nothing is kept.
ScriptValue native_Sprite_setStreamSound(MethodEnv*, int32_t, ScriptValue* argv) {
    if (StreamSoundState* s = streamSoundOf(argv[0]))
        for (int32_t i = 0; i < CoreSoundTransform::kParts; ++i)
            s->transform[i] = intArgument(argv[i + 1]);
    return kUndefinedValue;
}

}  // namespace tuvo
