// The keyboard-focus members of InteractiveObject, DisplayObjectContainer
// and Stage: tabEnabled, tabIndex, tabChildren and stage.focus. The tab
// order and the focus events belong to the stage host (player/core).
#include "BuiltinClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageHost.h"
#include "player/core/TabOrder.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kNegativeValueMessage = 2027;

DisplayObject* selfOf(ScriptValue* argv) { return static_cast<DisplayObject*>(valuePointer(argv[0])); }

StageHost* stageHostOf(MethodEnv* env) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return player ? player->mainStageHost() : nullptr;
}

}  // namespace

ScriptValue native_InteractiveObject_get_tabEnabled(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(tabEnabledOf(selfOf(argv)));
}

ScriptValue native_InteractiveObject_set_tabEnabled(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = selfOf(argv);
    self->setFlag(DisplayObject::kTabEnabledSet, true);
    self->setFlag(DisplayObject::kTabEnabled, env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_InteractiveObject_get_tabIndex(MethodEnv*, int32_t, ScriptValue* argv) {
    return intToValue(selfOf(argv)->tabIndex);
}

// -1 takes the object out of the index order; lower values are refused.
ScriptValue native_InteractiveObject_set_tabIndex(MethodEnv* env, int32_t, ScriptValue* argv) {
    int32_t index = env->core()->valueToInt32(argv[1]);
    if (index < -1)
        static_cast<PlayerVMCore*>(env->core())
            ->raisePlayerError(env->toplevel()->builtinClass(kClassRangeError), kNegativeValueMessage);
    selfOf(argv)->tabIndex = index;
    return kUndefinedValue;
}

ScriptValue native_DisplayObjectContainer_get_tabChildren(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(!selfOf(argv)->hasFlag(DisplayObject::kTabChildrenOff));
}

ScriptValue native_DisplayObjectContainer_set_tabChildren(MethodEnv* env, int32_t, ScriptValue* argv) {
    selfOf(argv)->setFlag(DisplayObject::kTabChildrenOff, !env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_Stage_get_focus(MethodEnv* env, int32_t, ScriptValue*) {
    StageHost* host = stageHostOf(env);
    DisplayObject* o = host ? host->focus() : nullptr;
    return o ? objectToValue(o) : kNullObject;
}

// Script focus moves without asking the focused object first.
ScriptValue native_Stage_set_focus(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (StageHost* host = stageHostOf(env))
        host->setTabFocus(isObjectValue(argv[1]) ? static_cast<DisplayObject*>(valuePointer(argv[1])) : nullptr,
                          FocusChange::Script);
    return kUndefinedValue;
}

}  // namespace tuvo
