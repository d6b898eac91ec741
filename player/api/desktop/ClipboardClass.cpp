// The native statics of zarvel.desktop.Clipboard: which player and caller
// asks (the access rules of the general clipboard) and the desktop's text,
// which the text fields' copy and paste share (player/text/EditCommands.h:
// SDL's clipboard while the desktop window is up, else the in-memory one).
#include <new>
#include <string>

#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "player/text/EditCommands.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

PlayerVMCore* clipboardCoreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
CorePlayer* clipboardPlayerOf(MethodEnv* env) { return clipboardCoreOf(env)->player(); }
SecurityContext* clipboardCallerOf(MethodEnv* env) {
    // This is the context of the script that called the native, and it can be null; the users
    // below each handle that case.
    return static_cast<PlayerTopScope*>(env->toplevel())->callerSecurityContext();
}

// Code without a security context does not count as application content.
bool inApplicationSandbox(SecurityContext* caller) { return caller && caller->sandboxType() == kSandboxApplication; }

// The class has only static natives, so its instances are plain script objects with no native
// fields.
class ClipboardClass : public ClassClosure {
public:
    static void* createClass(void* classTable) {
        auto* t = static_cast<DispatchTable*>(classTable);
        return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ClipboardClass(t);
    }
    explicit ClipboardClass(DispatchTable* vt) : ClassClosure(vt, &ClassClosure::createPlainInstance) {
        createPrototype();
    }
};

}  // namespace

void nativeClass_ClipboardClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ClipboardClass::createClass);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ClipboardClass));
    // Must match the factory given to the class closure: plain instances need just the size of
    // ScriptObject.
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ScriptObject));
}

ScriptValue native_Clipboard__mainPlayer(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(clipboardPlayerOf(env)->isPrimaryPlayer());
}

// While a paste is handled, or for application content.
ScriptValue native_Clipboard__callerMayRead(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = clipboardPlayerOf(env);
    // Permission to read depends on the moment, so the current time is passed along. Either
    // condition is enough, and application content may read at any time.
    return boolToValue(player->inputState().clipboardReadAllowed(player->platform().currentTimeMs()) ||
                       inApplicationSandbox(clipboardCallerOf(env)));
}

ScriptValue native_Clipboard__callerMayWrite(MethodEnv* env, int32_t, ScriptValue*) {
    SecurityContext* caller = clipboardCallerOf(env);
    // Writing has no time condition: it depends on who calls, either content the player regards as
    // privileged or the application sandbox.
    return boolToValue(clipboardPlayerOf(env)->isPrivilegedContent(caller) || inApplicationSandbox(caller));
}

ScriptValue native_Clipboard__callerSwfVersion(MethodEnv* env, int32_t, ScriptValue*) {
    SecurityContext* caller = clipboardCallerOf(env);
    // With no caller to ask, the version the player is currently running stands in.
    return intToValue(caller ? caller->swfVersion() : clipboardPlayerOf(env)->runningSwfVersion());
}

ScriptValue native_Clipboard__systemText(MethodEnv* env, int32_t, ScriptValue*) {
    TextClipboard* clipboard = textClipboard();
    // Script gets null when there is no clipboard or no text on it, which keeps "nothing to paste"
    // apart from a string.
    if (!clipboard || !clipboard->hasText())
        return kNullObject;
    std::u16string text = clipboard->text();
    return stringToValue(env->core()->newStringUTF16(text.data(), int32_t(text.size())));
}

ScriptValue native_Clipboard__setSystemText(MethodEnv*, int32_t, ScriptValue* argv) {
    // Stays empty when the argument is not a string, so passing null puts an empty text on the
    // clipboard instead of leaving the old one.
    std::u16string units;
    if (isStringValue(argv[1])) {
        String* text = stringOf(argv[1]);
        units.resize(size_t(text->length()));
        // Copies unit by unit, not by character: a character outside the basic plane has length 2
        // and arrives as its two surrogates in order.
        for (int32_t i = 0; i < text->length(); ++i)
            units[size_t(i)] = text->charAt(i);
    }
    // Without a clipboard the text is dropped, and script is not told.
    if (TextClipboard* clipboard = textClipboard())
        clipboard->setText(units);
    return kUndefinedValue;
}

}  // namespace tuvo
