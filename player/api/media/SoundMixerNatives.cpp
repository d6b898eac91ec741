// SoundMixer's statics: the player's global sound transform and buffer
// time, stopping every sound the caller may reach, the playback mode, the
// speakerphone, and the spectrum of the last mixed buffer.
#include <algorithm>

#include "BuiltinClassNumbers.h"
#include "player/api/media/SoundTransformObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "player/sound/MixerChannel.h"
#include "player/sound/PlayerSoundState.h"
#include "player/sound/SoundMixerCore.h"
#include "player/sound/SpectrumAnalysis.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kErrorStageOwner = 2070;
constexpr int32_t kErrorCannotAccess = 2121;
// Playback modes as the output keeps them.
constexpr int32_t kModeMedia = 0;
constexpr int32_t kModeVoice = 1;
constexpr int32_t kModeAmbient = 2;
// The ambient mode exists for applications of this version and later.
constexpr int32_t kAmbientModeVersion = 23;

PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
CorePlayer* playerOf(MethodEnv* env) { return coreOf(env)->player(); }

// Channels carry their contexts as untyped pointers, hence the casts. A missing context on either
// side passes, as does the caller's own; otherwise just access level 1 will do. Unlike
// requireRootAccess() it asks for no violation report, which suits a test run over many channels.
bool mayAccess(SecurityContext* caller, const void* other) {
    auto* o = static_cast<SecurityContext*>(const_cast<void*>(other));
    return !o || !caller || o == caller || SecurityContext::accessLevelTo(caller, o) == 1;
}

// SecurityError 2070 unless the caller may reach the player's root content.
void requireRootAccess(MethodEnv* env) {
    // Passes when the player has no root context yet or the caller is the root itself. Otherwise
    // canAccess() decides and is asked to report a refusal, and the error names both contents,
    // with an empty text for a caller without a context.
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    SecurityContext* root = playerOf(env)->contentContexts().rootContext();
    if (!root || caller == root || SecurityContext::canAccess(caller, root, ViolationReport::Report))
        return;
    PlayerVMCore* core = coreOf(env);
    core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kErrorStageOwner,
                           core->newStringFromUTF8CString(caller ? caller->contentUrl().text() : ""),
                           core->newStringFromUTF8CString(root->contentUrl().text()));
}

}  // namespace

ScriptValue native_SoundMixer_stopAll(MethodEnv* env, int32_t, ScriptValue*) {
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    // Judged by who started the sound, not by whose data it plays: channels started by content out
    // of the caller's reach go on playing. Without a mixer there is nothing to stop.
    if (SoundMixerCore* m = mixerOf(playerOf(env)))
        m->stopAccessibleChannels(playerOf(env), [&](const void* starter) { return mayAccess(caller, starter); });
    return kUndefinedValue;
}

ScriptValue native_SoundMixer_areSoundsInaccessible(MethodEnv* env, int32_t, ScriptValue*) {
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    SoundMixerCore* m = mixerOf(playerOf(env));
    // The same test as in stopAll, so the two agree on which channels are out of reach. No mixer
    // reads as false.
    return boolToValue(m && m->hasInaccessibleChannel([&](const void* starter) { return mayAccess(caller, starter); }));
}

ScriptValue native_SoundMixer_get_soundTransform(MethodEnv* env, int32_t, ScriptValue*) {
    return newSoundTransform(env->toplevel(), soundStateOf(playerOf(env)).globalTransform);
}

ScriptValue native_SoundMixer_set_soundTransform(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* t = isObjectValue(argv[1]) ? static_cast<SoundTransformObject*>(valuePointer(argv[1])) : nullptr;
    scopeOf(env)->checkNull(t, "sndTransform");
    // Both checks come before the store, so a null argument or a refused caller leaves the global
    // transform as it was. Reading it needs no such access.
    requireRootAccess(env);
    soundStateOf(playerOf(env)).globalTransform = t->toCoreTransform();
    return kUndefinedValue;
}

ScriptValue native_SoundMixer_get_bufferTime(MethodEnv* env, int32_t, ScriptValue*) {
    return intToValue(soundStateOf(playerOf(env)).bufferTimeMs);
}

ScriptValue native_SoundMixer_set_bufferTime(MethodEnv* env, int32_t, ScriptValue* argv) {
    // A value that is not an integer counts as 0, which passes the check below; a negative one is
    // refused before the access check.
    int32_t ms = isIntegerValue(argv[1]) ? int32_t(integerPayload(argv[1])) : 0;
    scopeOf(env)->checkNonNegative(ms, "bufferTime");
    requireRootAccess(env);
    soundStateOf(playerOf(env)).bufferTimeMs = ms;
    return kUndefinedValue;
}

ScriptValue native_SoundMixer_get_audioPlaybackMode(MethodEnv* env, int32_t, ScriptValue*) {
    SoundMixerCore* m = mixerOf(playerOf(env));
    // Indexed by the mode numbers above, so the order of the names must match them.
    static const char* const kNames[3] = {"media", "voice", "ambient"};
    // Without a mixer the mode reads as "media"; a mode outside 0 to 2 has no name and gives null.
    int32_t mode = m ? m->playbackMode() : kModeMedia;
    if (mode < 0 || mode > 2)
        return kNullObject;
    return stringToValue(coreOf(env)->newStringFromUTF8CString(kNames[mode]));
}

ScriptValue native_SoundMixer_set_audioPlaybackMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* value = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    scopeOf(env)->checkNull(value, "audioPlaybackMode");
    // Stays −1 for a name that is not known. "ambient" from content of version 22 ends there too
    // and raises the same error as a misspelled name.
    int32_t mode = -1;
    if (value->equalsLatin1("media"))
        mode = kModeMedia;
    else if (value->equalsLatin1("voice"))
        mode = kModeVoice;
    else if (value->equalsLatin1("ambient") && playerOf(env)->currentSwfVersion() >= kAmbientModeVersion)
        mode = kModeAmbient;
    if (mode < 0)
        coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kErrorInvalidParameter);
    // The name is checked even when there is no mixer, but the mode is then not kept.
    if (SoundMixerCore* m = mixerOf(playerOf(env)))
        m->setPlaybackMode(mode);
    return kUndefinedValue;
}

ScriptValue native_SoundMixer_get_useSpeakerphoneForVoice(MethodEnv* env, int32_t, ScriptValue*) {
    SoundMixerCore* m = mixerOf(playerOf(env));
    return boolToValue(m && m->useSpeakerphone());
}

ScriptValue native_SoundMixer_set_useSpeakerphoneForVoice(MethodEnv* env, int32_t, ScriptValue* argv) {
    // Without a mixer the setting is dropped, and the getter goes on answering false.
    if (SoundMixerCore* m = mixerOf(playerOf(env)))
        m->setUseSpeakerphone(booleanOf(argv[1]));
    return kUndefinedValue;
}

// Arguments are checked before the mixer is looked for, so a bad call raises an error even when
// nothing can play. With no mixer the array is left untouched.
ScriptValue native_SoundMixer_computeSpectrum(MethodEnv* env, int32_t, ScriptValue* argv) {
    auto* array = isObjectValue(argv[1]) ? static_cast<ByteArrayObject*>(valuePointer(argv[1])) : nullptr;
    PlayerTopScope* scope = scopeOf(env);
    PlayerVMCore* core = coreOf(env);
    scope->checkNull(array, "sound");
    int32_t stretch = isIntegerValue(argv[3]) ? int32_t(integerPayload(argv[3])) : 0;
    scope->checkNonNegative(stretch, "stretchFactor");
    SoundMixerCore* m = mixerOf(playerOf(env));
    if (!m)
        return kUndefinedValue;
    // The sound of data the caller may not read is not shown to it.
    SecurityContext* caller = scope->callerSecurityContext();
    // The first context that refuses the caller, kept to name it in the error.
    SecurityContext* refused = nullptr;
    // Sound from where no script may read it (a media server's stream
    // without sample access) has no security information to check.
    bool sealed = false;
    // The snapshot is a mix, and one channel can't be taken out of it afterwards. One unreadable
    // channel that has not stopped is therefore enough to refuse the whole call.
    m->forEachChannel([&](MixerChannel* c) {
        if (c->stopped)
            return;
        sealed = sealed || c->samplesSealed;
        if (!refused && !mayAccess(caller, c->dataContext))
            refused = static_cast<SecurityContext*>(const_cast<void*>(c->dataContext));
    });
    // When a sealed channel alone is the cause, no context refused, so the error gives the unknown
    // URL in place of an address.
    if (refused || sealed)
        core->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kErrorCannotAccess,
                               core->newStringFromUTF8CString("SoundMixer.computeSpectrum"),
                               core->newStringFromUTF8CString(caller ? caller->effectiveUrl().text() : ""),
                               core->newStringFromUTF8CString(refused ? refused->effectiveUrl().text() : kUnknownUrl));
    int16_t snapshot[1024];
    m->copySnapshot(snapshot);
    float values[512];
    computeSpectrum(snapshot, booleanOf(argv[2]), stretch, values);
    ByteArrayCore& out = array->bytes();
    // 512 floats of 4 bytes make 2048 bytes. Setting the length drops whatever a longer array held
    // past them, and starting at position 0 overwrites the rest.
    out.setLength(2048);
    out.setPosition(0);
    for (float v : values)
        out.writeFloat(v);
    // Writing left the position at the end; script expects to read from the first value.
    out.setPosition(0);
    return kUndefinedValue;
}

}  // namespace tuvo
