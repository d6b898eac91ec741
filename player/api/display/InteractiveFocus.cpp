// The keyboard-focus members of InteractiveObject, DisplayObjectContainer
// and Stage: tabEnabled, tabIndex, focusRect, tabChildren and stage.focus. The tab
// order and the focus events belong to the stage host (player/core).
#include "BuiltinClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/TabFocus.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/security/SecurityContext.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

constexpr int32_t kNegativeValueMessage = 2027;

DisplayObject* selfOf(ScriptValue* argv) { return static_cast<DisplayObject*>(valuePointer(argv[0])); }

StageAccess* stageHostOf(MethodEnv* env) {
    CorePlayer* player = static_cast<PlayerVMCore*>(env->core())->player();
    return player ? player->mainStage() : nullptr;
}

// The change events of the tab order bubble and cannot be cancelled; they
// are made only when someone on the path listens.
void announce(DisplayObject* o, PlayerStringIndex type) {
    o->dispatchSimpleEvent(o->playerCore()->constantString(type), EventBubbles::Yes, EventCancelable::No);
}

}  // namespace

ScriptValue native_InteractiveObject_get_tabEnabled(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(tabEnabledOf(selfOf(argv)));
}

// Storing a value ends the class default even when it is the value read;
// only a change is announced.
ScriptValue native_InteractiveObject_set_tabEnabled(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = selfOf(argv);
    bool before = tabEnabledOf(self);
    bool after = env->core()->valueToBoolean(argv[1]);
    self->setFlag(DisplayObject::kTabEnabledSet, true);
    self->setFlag(DisplayObject::kTabEnabled, after);
    self->setScriptBool(DisplayObject::ScriptBool::TabEnabled, after);
    if (before != after)
        announce(self, kPlayerStrTabEnabledChange);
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
            ->raisePlayerError(env->toplevel()->builtinClass(kClassRangeError), kNegativeValueMessage,
                               env->core()->internStringLatin1("tabIndex"), env->core()->intToString(index));
    DisplayObject* self = selfOf(argv);
    if (self->tabIndex == index)
        return kUndefinedValue;
    self->tabIndex = index;
    announce(self, kPlayerStrTabIndexChange);
    return kUndefinedValue;
}

ScriptValue native_InteractiveObject_get_focusRect(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayObject* self = selfOf(argv);
    if (!self->hasFlag(DisplayObject::kFocusRectSet))
        return kNullObject;
    return boolToValue(self->hasFlag(DisplayObject::kFocusRectOn));
}

// Null and undefined give the stage's switch back; only the Boolean true
// turns the rectangle on, every other value turns it off.
ScriptValue native_InteractiveObject_set_focusRect(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayObject* self = selfOf(argv);
    bool unset = argv[1] == kNullObject || argv[1] == kUndefinedValue;
    self->setFlag(DisplayObject::kFocusRectSet, !unset);
    self->setFlag(DisplayObject::kFocusRectOn, argv[1] == kTrueValue);
    return kUndefinedValue;
}

ScriptValue native_DisplayObjectContainer_get_tabChildren(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(!selfOf(argv)->hasFlag(DisplayObject::kTabChildrenOff));
}

ScriptValue native_DisplayObjectContainer_set_tabChildren(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = selfOf(argv);
    bool before = !self->hasFlag(DisplayObject::kTabChildrenOff);
    bool after = env->core()->valueToBoolean(argv[1]);
    self->setFlag(DisplayObject::kTabChildrenOff, !after);
    if (before != after)
        announce(self, kPlayerStrTabChildrenChange);
    return kUndefinedValue;
}

namespace {

// Whether the calling content may reach the object's content (code that
// runs for no content, the player's own, may).
bool callerReaches(MethodEnv* env, DisplayObject* o, ViolationReport report) {
    SecurityContext* owner = o->securityContext();
    auto* code = PlayerCodeContext::fromCodeContext(env->core()->currentCodeContext());
    SecurityContext* caller = code ? code->securityContext() : nullptr;
    return !owner || !caller || caller == owner || SecurityContext::canAccess(caller, owner, report);
}

}  // namespace

// The focused object, or null for content that may not reach it.
ScriptValue native_Stage_get_focus(MethodEnv* env, int32_t, ScriptValue*) {
    StageAccess* host = stageHostOf(env);
    DisplayObject* o = host ? host->focus() : nullptr;
    return o && callerReaches(env, o, ViolationReport::Report) ? objectToValue(o) : kNullObject;
}

// Whether focus reads null only because the caller may not reach the
// focused object (false when nothing has the focus).
ScriptValue native_Stage_isFocusInaccessible(MethodEnv* env, int32_t, ScriptValue*) {
    StageAccess* host = stageHostOf(env);
    DisplayObject* o = host ? host->focus() : nullptr;
    return boolToValue(o && !callerReaches(env, o, ViolationReport::Silent));
}

// Script focus moves without asking the focused object first.
ScriptValue native_Stage_set_focus(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (StageAccess* host = stageHostOf(env))
        host->setTabFocus(isObjectValue(argv[1]) ? static_cast<DisplayObject*>(valuePointer(argv[1])) : nullptr,
                          FocusChange::Script);
    return kUndefinedValue;
}

// The direction says from which end a focused container's own order is
// entered; script focus goes to the object itself, so it is not needed.
ScriptValue native_Stage_applyFocus(MethodEnv* env, int32_t, ScriptValue* argv) {
    if (StageAccess* host = stageHostOf(env))
        host->setTabFocus(isObjectValue(argv[1]) ? static_cast<DisplayObject*>(valuePointer(argv[1])) : nullptr,
                          FocusChange::Script);
    return kUndefinedValue;
}

}  // namespace tuvo
