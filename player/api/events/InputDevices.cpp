// The natives of Mouse and Keyboard. This platform has no cursor the player
// draws, no toggled lock keys and no physical keyboard it reports; it has a
// virtual (soft) keyboard.
#include "vm/core/ScriptValue.h"
#include "vm/exec/ExecCore.h"
#include "vm/exec/MethodEnv.h"

namespace tuvo {

ScriptValue native_Mouse_show(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
ScriptValue native_Mouse_hide(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
// Without cursor support the cursor is null.
ScriptValue native_Mouse_get_cursor(MethodEnv*, int32_t, ScriptValue*) { return kNullString; }
ScriptValue native_Mouse_set_cursor(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
ScriptValue native_Mouse_registerCursor(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
ScriptValue native_Mouse_unregisterCursor(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
ScriptValue native_Mouse_get_supportsCursor(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(false); }
ScriptValue native_Mouse_get_supportsNativeCursor(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(false); }

ScriptValue native_Keyboard_get_capsLock(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(false); }
ScriptValue native_Keyboard_get_numLock(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(false); }
ScriptValue native_Keyboard_get_physicalKeyboardType(MethodEnv* env, int32_t, ScriptValue*) {
    return stringToValue(env->core()->internStringLatin1("none"));
}
ScriptValue native_Keyboard_get_hasVirtualKeyboard(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(true); }
// No content is recorded as having received a key: every caller may read.
ScriptValue native_Keyboard_get_isAccessible(MethodEnv*, int32_t, ScriptValue*) { return boolToValue(true); }

}  // namespace tuvo
