// The members of InteractiveObject beside keyboard focus: pointer input
// (mouseEnabled, doubleClickEnabled), the soft keyboard, the edit queries
// that the context menu asks of the focused text field and the edit
// commands it runs (which NativeApplication offers too).
#include <algorithm>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/text/TextFieldObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerInput.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageAccess.h"
#include "player/core/ZarvelKey.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"
#include "player/text/RichEdit.h"
#include "vm/core/String.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"
#include "vm/exec/Traits.h"

namespace tuvo {

namespace {

constexpr int32_t kNotAcceptedValueMessage = 2008;
// The first application version that names the phone and decimal-pad
// keyboards.
constexpr int32_t kPhoneKeyboardsVersion = 68;

DisplayObject* selfOf(ScriptValue* argv) { return static_cast<DisplayObject*>(valuePointer(argv[0])); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }

bool isTextField(DisplayObject* o) {
    auto* scope = static_cast<PlayerTopScope*>(o->toplevel());
    Traits* t = scope ? scope->playerClassTraits(kPlayerTextField) : nullptr;
    return t && o->traits()->isSubtypeOf(t);
}

// The host of the stage the object is on, or null.
StageAccess* stageHostOf(DisplayObject* o) {
    DisplayNode* n = o->node();
    DisplayList* list = n ? n->getDisplayList() : nullptr;
    CorePlayer* player = list ? list->player : nullptr;
    return player ? player->mainStage() : nullptr;
}

// The host of the stage of the calling player, or null.
StageAccess* playerStageHost(MethodEnv* env) {
    CorePlayer* player = coreOf(env)->player();
    return player ? player->mainStage() : nullptr;
}

// The text field that has the stage focus, when the object is on a stage.
TextFieldObject* focusedTextField(DisplayObject* o) {
    StageAccess* host = stageHostOf(o);
    DisplayObject* focus = host ? host->focus() : nullptr;
    return focus && isTextField(focus) ? static_cast<TextFieldObject*>(focus) : nullptr;
}

// An edit command as a key press for the focused object of the main
// stage (the application's one window); false without a stage host or in
// a worker's player.
bool sendEditCommand(MethodEnv* env, SpecialKey command) {
    CorePlayer* player = coreOf(env)->player();
    StageAccess* host = player && player->isRootPlayer() ? player->mainStage() : nullptr;
    if (!host)
        return false;
    ZarvelKey key;
    key.key = command;
    key.isSpecial = true;
    key.down = true;
    return host->keyPress(key, KeySource::Command);
}

bool hasSelection(RichEdit& edit) { return std::min(edit.selectionStart, edit.selectionEnd) <
                                           std::max(edit.selectionStart, edit.selectionEnd); }

bool hasStyleSheet(TextFieldObject* field) {
    ScriptValue sheet = field->styleSheet();
    return sheet != kNullObject && sheet != kUndefinedValue;
}

// No platform of this system shows a soft keyboard: shells deliver typed
// characters only.
bool platformSupportsSoftKeyboard(StageAccess*) { return false; }

}  // namespace

ScriptValue native_InteractiveObject_get_mouseEnabled(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayNode* n = selfOf(argv)->node();
    return boolToValue(!n || n->mouseEnabled);
}

// A change makes the next pointer move search for its target again.
ScriptValue native_InteractiveObject_set_mouseEnabled(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayNode* n = selfOf(argv)->node();
    bool on = env->core()->valueToBoolean(argv[1]);
    if (n && n->mouseEnabled != on) {
        n->mouseEnabled = on;
        if (DisplayList* list = n->getDisplayList())
            list->clearInputNode();
    }
    return kUndefinedValue;
}

ScriptValue native_InteractiveObject_get_doubleClickEnabled(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(selfOf(argv)->hasFlag(DisplayObject::kDoubleClickEnabled));
}

ScriptValue native_InteractiveObject_set_doubleClickEnabled(MethodEnv* env, int32_t, ScriptValue* argv) {
    selfOf(argv)->setFlag(DisplayObject::kDoubleClickEnabled, env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_InteractiveObject_get_needsSoftKeyboard(MethodEnv*, int32_t, ScriptValue* argv) {
    return boolToValue(selfOf(argv)->hasFlag(DisplayObject::kNeedsSoftKeyboard));
}

// A text field asks for the keyboard by its type, not by this switch.
ScriptValue native_InteractiveObject_set_needsSoftKeyboard(MethodEnv* env, int32_t, ScriptValue* argv) {
    DisplayObject* self = selfOf(argv);
    if (!isTextField(self))
        self->setFlag(DisplayObject::kNeedsSoftKeyboard, env->core()->valueToBoolean(argv[1]));
    return kUndefinedValue;
}

// The object takes the focus before and after the keyboard is asked for,
// so that it has it whatever the platform's keyboard did meanwhile.
ScriptValue native_InteractiveObject_requestSoftKeyboard(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayObject* self = selfOf(argv);
    if (!self->hasFlag(DisplayObject::kNeedsSoftKeyboard))
        return kFalseValue;
    StageAccess* host = stageHostOf(self);
    if (!host)
        return kFalseValue;
    host->setTabFocus(self, FocusChange::Script);
    bool shown = platformSupportsSoftKeyboard(host);
    host->setTabFocus(self, FocusChange::Script);
    return boolToValue(shown);
}

// Without a soft keyboard every object answers the default keyboard, on a
// stage or not: the player's stage is asked, not the object's.
ScriptValue native_InteractiveObject_get_softKeyboard(MethodEnv* env, int32_t, ScriptValue*) {
    if (!playerStageHost(env))
        return kNullObject;
    return stringToValue(playerString(env->core(), kPlayerStrDefault));
}

// The names are checked only where a soft keyboard exists; a text field
// would keep the accepted type.
ScriptValue native_InteractiveObject_set_softKeyboard(MethodEnv* env, int32_t, ScriptValue* argv) {
    StageAccess* host = playerStageHost(env);
    if (!host || !platformSupportsSoftKeyboard(host))
        return kUndefinedValue;
    constexpr PlayerStringIndex kNames[] = {kPlayerStrDefault, kPlayerStrPunctuation, kPlayerStrUrl,
                                            kPlayerStrNumber,  kPlayerStrContact,     kPlayerStrEmail,
                                            kPlayerStrPhone,   kPlayerStrDecimalpad};
    String* value = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    CorePlayer* player = coreOf(env)->player();
    int32_t version = player ? player->runningSwfVersion() : CorePlayer::kDefaultSwfVersion;
    for (int32_t i = 0; value && i < 8; ++i)
        if (value->equals(playerString(env->core(), kNames[i])) && (i < 6 || version >= kPhoneKeyboardsVersion))
            return kUndefinedValue;
    coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassArgumentError), kNotAcceptedValueMessage,
                                  env->core()->internStringLatin1("softKeyboardType"));
}

ScriptValue native_NativeApplication_cut(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(sendEditCommand(env, kKeyCut));
}
ScriptValue native_NativeApplication_copy(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(sendEditCommand(env, kKeyCopy));
}
ScriptValue native_NativeApplication_paste(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(sendEditCommand(env, kKeyPaste));
}
ScriptValue native_NativeApplication_clear(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(sendEditCommand(env, kKeyClear));
}
ScriptValue native_NativeApplication_selectAll(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(sendEditCommand(env, kKeySelectAll));
}

// The five names only, compared exactly.
ScriptValue native_InteractiveObject__doCommand(MethodEnv* env, int32_t, ScriptValue* argv) {
    String* command = isStringValue(argv[1]) ? stringOf(argv[1]) : nullptr;
    for (const EditCommandKey& c : kEditCommandKeys)
        if (command && command->equals(playerString(env->core(), c.type))) {
            sendEditCommand(env, c.key);
            break;
        }
    return kUndefinedValue;
}

// The owner is what the platform's menu reports its selections to; this
// system's shells show no context menus, so no one asks for it.
ScriptValue native_InteractiveObject__setContextMenuOwner(MethodEnv*, int32_t, ScriptValue*) {
    return kUndefinedValue;
}

ScriptValue native_InteractiveObject__isRichTextEditor(MethodEnv*, int32_t, ScriptValue* argv) {
    DisplayObject* self = selfOf(argv);
    return boolToValue(isTextField(self) &&
                       !(static_cast<TextFieldObject*>(self)->richEdit().flags & kEditNoSelect));
}

ScriptValue native_InteractiveObject__textCanCut(MethodEnv*, int32_t, ScriptValue* argv) {
    TextFieldObject* f = focusedTextField(selfOf(argv));
    return boolToValue(f && !f->richEdit().password() && !f->richEdit().readOnly() && !hasStyleSheet(f) &&
                       hasSelection(f->richEdit()));
}

ScriptValue native_InteractiveObject__textCanCopy(MethodEnv*, int32_t, ScriptValue* argv) {
    TextFieldObject* f = focusedTextField(selfOf(argv));
    return boolToValue(f && !f->richEdit().password() && hasSelection(f->richEdit()));
}

// An input field without a style sheet while the desktop's clipboard holds
// text: the rule of the field's own Paste command.
ScriptValue native_InteractiveObject__textCanPaste(MethodEnv*, int32_t, ScriptValue* argv) {
    TextFieldObject* f = focusedTextField(selfOf(argv));
    return boolToValue(f && !hasStyleSheet(f) && f->richEdit().canPaste());
}

ScriptValue native_InteractiveObject__getTextLinkAtMouse(MethodEnv* env, int32_t, ScriptValue* argv) {
    TextFieldObject* f = focusedTextField(selfOf(argv));
    if (!f || !isObjectValue(argv[1]))
        return kNullObject;
    ExecCore* core = env->core();
    Toplevel* top = env->toplevel();
    double x = core->valueToNumber(top->getPublicProperty(argv[1], core->internStringLatin1("stageX")));
    double y = core->valueToNumber(top->getPublicProperty(argv[1], core->internStringLatin1("stageY")));
    std::string url;
    if (!f->linkAtStagePoint(x, y, &url))
        return kNullObject;
    return stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(url.data()), int32_t(url.size())));
}

ScriptValue native_InteractiveObject__textCanClear(MethodEnv*, int32_t, ScriptValue* argv) {
    TextFieldObject* f = focusedTextField(selfOf(argv));
    return boolToValue(f && hasSelection(f->richEdit()) && !f->richEdit().readOnly() && !hasStyleSheet(f));
}

namespace {

ScriptValue stored(ScriptValue* argv, DisplayObject::StoredValue which) {
    ScriptValue v = selfOf(argv)->storedValue(which);
    return v ? v : kNullObject;
}

ScriptValue store(ScriptValue* argv, DisplayObject::StoredValue which) {
    selfOf(argv)->setStoredValue(which, argv[1]);
    return kUndefinedValue;
}

}  // namespace

ScriptValue native_DisplayObject_get_accessibilityProperties(MethodEnv*, int32_t, ScriptValue* argv) {
    return stored(argv, DisplayObject::kAccessibilityProperties);
}

ScriptValue native_DisplayObject_set_accessibilityProperties(MethodEnv*, int32_t, ScriptValue* argv) {
    return store(argv, DisplayObject::kAccessibilityProperties);
}

ScriptValue native_InteractiveObject_get_accessibilityImplementation(MethodEnv*, int32_t, ScriptValue* argv) {
    return stored(argv, DisplayObject::kAccessibilityImplementation);
}

ScriptValue native_InteractiveObject_set_accessibilityImplementation(MethodEnv*, int32_t, ScriptValue* argv) {
    return store(argv, DisplayObject::kAccessibilityImplementation);
}

ScriptValue native_InteractiveObject_get_softKeyboardInputAreaOfInterest(MethodEnv*, int32_t, ScriptValue* argv) {
    return stored(argv, DisplayObject::kSoftKeyboardInputArea);
}

ScriptValue native_InteractiveObject_set_softKeyboardInputAreaOfInterest(MethodEnv*, int32_t, ScriptValue* argv) {
    return store(argv, DisplayObject::kSoftKeyboardInputArea);
}

ScriptValue native_InteractiveObject_storedContextMenu(MethodEnv*, int32_t, ScriptValue* argv) {
    return stored(argv, DisplayObject::kContextMenu);
}

ScriptValue native_InteractiveObject_storeContextMenu(MethodEnv*, int32_t, ScriptValue* argv) {
    return store(argv, DisplayObject::kContextMenu);
}

}  // namespace tuvo
