// The natives of Mouse, Keyboard and Multitouch. The cursor is the stage host's (the
// desktop window shows it, the headless shell records it); this platform
// has no toggled lock keys and no physical keyboard it reports; it has a
// virtual (soft) keyboard.
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/core/ScriptValue.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kNotAcceptedValueMessage = 2008;

// A background worker's player shows no pointer: its cursor service
// answers nothing and changes nothing.
bool inBackgroundWorker(MethodEnv* env) {
    WorkerIsolate* record = env->core()->workerRecord();
    return record && !record->isPrimordial();
}

StageAccess* cursorHostOf(MethodEnv* env) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return player && !inBackgroundWorker(env) ? player->mainStage() : nullptr;
}

// The script names of the cursor kinds, by StageCursor value ("auto" for
// the player's choice).
constexpr PlayerStringIndex kCursorNames[] = {kPlayerStrAuto, kPlayerStrArrow, kPlayerStrButton, kPlayerStrHand,
                                              kPlayerStrIbeam};

}  // namespace

ScriptValue native_Mouse_show(MethodEnv* env, int32_t, ScriptValue*) {
    if (cursorHostOf(env))
        static_cast<PlayerVMCore*>(env->core())->player()->setCursorVisible(true);
    return kUndefinedValue;
}

ScriptValue native_Mouse_hide(MethodEnv* env, int32_t, ScriptValue*) {
    if (cursorHostOf(env))
        static_cast<PlayerVMCore*>(env->core())->player()->setCursorVisible(false);
    return kUndefinedValue;
}

ScriptValue native_Mouse_get_cursor(MethodEnv* env, int32_t, ScriptValue*) {
    StageAccess* host = cursorHostOf(env);
    int32_t kind = host ? host->scriptCursor() : kCursorAuto;
    return stringToValue(playerString(env->core(), kCursorNames[kind >= 0 && kind <= 4 ? kind : 0]));
}

// One of the names; anything else is refused (ArgumentError 2008).
ScriptValue native_Mouse_set_cursor(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("cursor");
    for (int32_t kind = 0; kind <= 4; ++kind) {
        if (stringOf(argv[1])->equals(playerString(env->core(), kCursorNames[kind]))) {
            if (StageAccess* host = cursorHostOf(env))
                host->setScriptCursor(kind);
            return kUndefinedValue;
        }
    }
    static_cast<PlayerVMCore*>(env->core())
        ->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kNotAcceptedValueMessage,
                           env->core()->internStringLatin1("cursor"));
}
ScriptValue native_Mouse_registerCursor(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
ScriptValue native_Mouse_unregisterCursor(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
ScriptValue native_Mouse_get_supportsCursor(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(!inBackgroundWorker(env));
}
ScriptValue native_Mouse_get_supportsNativeCursor(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(false); }

namespace {

// Multitouch.inputMode's names, by MultitouchMode.
const char* const kInputModeNames[] = {"none", "touchPoint", "gesture"};

CorePlayer* playerOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core())->player(); }

}  // namespace

ScriptValue native_Multitouch_get_inputMode(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = playerOf(env);
    uint8_t mode = player ? uint8_t(player->inputState().inputMode()) : 0;
    return stringToValue(env->core()->internStringLatin1(kInputModeNames[mode < 3 ? mode : 0]));
}

// One of the names, matched exactly; anything else is refused (2008). A
// mode the platform refuses leaves "none".
ScriptValue native_Multitouch_set_inputMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("inputMode");
    for (uint8_t mode = 0; mode < 3; ++mode) {
        if (!stringOf(argv[1])->equalsLatin1(kInputModeNames[mode]))
            continue;
        CorePlayer* player = playerOf(env);
        if (player && uint8_t(player->inputState().inputMode()) != mode) {
            player->inputState().setInputMode(MultitouchMode::None);
            player->inputState().setInputMode(MultitouchMode(mode));
        }
        return kUndefinedValue;
    }
    static_cast<PlayerVMCore*>(env->core())
        ->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kNotAcceptedValueMessage,
                           env->core()->internStringLatin1("inputMode"));
}

ScriptValue native_Multitouch_get_supportsTouchEvents(MethodEnv*, int32_t, ScriptValue*) {
    return boolToValue((PlayerInputState::kSupportedTouchInput & 0x1) != 0);
}
ScriptValue native_Multitouch_get_supportsGestureEvents(MethodEnv*, int32_t, ScriptValue*) {
    return boolToValue((PlayerInputState::kSupportedTouchInput & 0x2) != 0);
}
ScriptValue native_Multitouch_get_maxTouchPoints(MethodEnv*, int32_t, ScriptValue*) {
    return intToValue(StageAccess::kMaxTouchPoints);
}
ScriptValue native_Multitouch_get_mapTouchToMouse(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = playerOf(env);
    return boolToValue(!player || player->inputState().mapTouchToMouse());
}
ScriptValue native_Multitouch_set_mapTouchToMouse(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (CorePlayer* player = playerOf(env))
        player->inputState().setMapTouchToMouse(env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_Keyboard_get_capsLock(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(false); }
ScriptValue native_Keyboard_get_numLock(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(false); }
ScriptValue native_Keyboard_get_physicalKeyboardType(MethodEnv* env, int32_t, ScriptValue*) {
    return stringToValue(playerString(env->core(), kPlayerStrNone));
}
ScriptValue native_Keyboard_get_hasVirtualKeyboard(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(true); }
// No content is recorded as having received a key: every caller may read.
ScriptValue native_Keyboard_get_isAccessible(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(true); }

}  // namespace tuvo
