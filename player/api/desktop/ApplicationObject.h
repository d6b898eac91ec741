// The native half of NativeApplication: the one application object of a
// VM core. The launch makes it in the root top level and gives it the
// application's identity (the descriptor, its version); a worker's core
// makes its own on first request. The shells reach it through the
// operations below, each inside an entry into the player: invoke, exiting
// and suspend, and the network monitor's notice.
#pragma once

#include <cstdint>

#include "player/api/events/dispatch/EventDispatcherObject.h"
#include "vm/core/String.h"
#include "vm/exec/ClassClosure.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class MethodEnv;
class PlayerCodeContext;
class PlayerTopScope;
class PlayerVMCore;
struct LaunchOptions;
struct NativeClassEntry;

class ApplicationObject : public EventDispatcherObject {
public:
    // The runtime's patch level, which the runtime version does not name.
    static constexpr uint32_t kRuntimePatchLevel = 1;

    static void* create(void* classObject);
    ApplicationObject(DispatchTable* vt, ScriptObject* proto) : EventDispatcherObject(vt, proto) {}
    bool gcTrace(GC* gc, size_t cursor) override;

    // ---- what the shells call ----
    // "invoke" with the arguments (UTF-8, null entries allowed) and a
    // reason (null: the event's own, "standard"), dispatched through the
    // script dispatchEvent so that late listeners hear it again. Whether a
    // listener prevented the default; a listener's error is reported and
    // answers false.
    bool dispatchInvoke(int32_t count, const char* const* arguments, const char* reason);
    // "exiting" (cancelable): whether a listener prevented it, which
    // cancels the exit.
    bool dispatchExiting();
    // "suspend".
    void dispatchSuspend();
    // The network configuration changed: the function the script half
    // registered runs (it merges bursts into one "networkChange").
    void notifyNetworkChange();

    // ---- the natives' fields ----
    ScriptValue descriptor() const { return descriptor_.word(); }
    void setDescriptor(ScriptValue xml) { descriptor_.set(this, xml); }
    String* applicationVersion() const { return applicationVersion_; }
    void setApplicationVersion(String* version) { applicationVersion_.set(this, version); }
    void setNetworkChangeCallback(ScriptValue f) { networkChangeCallback_.set(this, f); }
    bool autoExit() const { return autoExit_; }
    void setAutoExit(bool on) { autoExit_ = on; }
    // The code the shells' calls run as: the application's own (its
    // library code acts for a caller, and these calls have none).
    void setCodeContext(PlayerCodeContext* context);

private:
    GCMember<PlayerCodeContext> codeContext_;
    ValueMember descriptor_;
    RCMember<String> applicationVersion_;
    ValueMember networkChangeCallback_;
    bool autoExit_ = true;
};

class ApplicationClass : public ClassClosure {
public:
    static void* createClass(void* classTable);
    explicit ApplicationClass(DispatchTable* vt);
};

void nativeClass_ApplicationClass(NativeClassEntry& e);

// The application object of a core, made in its root top level with the
// launch's identity (called by the launch; a weak reference of the core's
// launch, AppRuntime.h). Null when it cannot be made.
ApplicationObject* makeNativeApplication(PlayerVMCore* core, PlayerTopScope* toplevel, const LaunchOptions& options);
// The application object of a core, or null before it was made.
ApplicationObject* applicationObjectOf(PlayerVMCore* core);

#define TUVO_APPLICATION_NATIVE(name) \
    ScriptValue native_NativeApplication_##name(MethodEnv* env, int32_t argc, ScriptValue* argv);
TUVO_APPLICATION_NATIVE(get_supportsDefaultApplication)
TUVO_APPLICATION_NATIVE(get_supportsStartAtLogin)
TUVO_APPLICATION_NATIVE(get_applicationID)
TUVO_APPLICATION_NATIVE(get_publisherID)
TUVO_APPLICATION_NATIVE(get_applicationDescriptor)
TUVO_APPLICATION_NATIVE(get_runtimeVersion)
TUVO_APPLICATION_NATIVE(get_runtimePatchLevel)
TUVO_APPLICATION_NATIVE(get_menu)
TUVO_APPLICATION_NATIVE(set_menu)
TUVO_APPLICATION_NATIVE(get_icon)
TUVO_APPLICATION_NATIVE(get_autoExit)
TUVO_APPLICATION_NATIVE(set_autoExit)
TUVO_APPLICATION_NATIVE(get_systemIdleMode)
TUVO_APPLICATION_NATIVE(set_systemIdleMode)
TUVO_APPLICATION_NATIVE(get_startAtLogin)
TUVO_APPLICATION_NATIVE(set_startAtLogin)
TUVO_APPLICATION_NATIVE(get_activeWindow)
TUVO_APPLICATION_NATIVE(get_openedWindows)
TUVO_APPLICATION_NATIVE(get_timeSinceLastUserInput)
TUVO_APPLICATION_NATIVE(get_executeInBackground)
TUVO_APPLICATION_NATIVE(set_executeInBackground)
TUVO_APPLICATION_NATIVE(get_isCompiledAOT)
TUVO_APPLICATION_NATIVE(get_isActive)
TUVO_APPLICATION_NATIVE(exit)
TUVO_APPLICATION_NATIVE(performKeyEquivalent)
TUVO_APPLICATION_NATIVE(registerClosures)
TUVO_APPLICATION_NATIVE(_isRootPlayer)
TUVO_APPLICATION_NATIVE(_timeSinceLastMouseOrKeyboardEvent)
TUVO_APPLICATION_NATIVE(_activate)
TUVO_APPLICATION_NATIVE(_getDefaultApplication)
TUVO_APPLICATION_NATIVE(_isSetAsDefaultApplication)
TUVO_APPLICATION_NATIVE(_setAsDefaultApplication)
TUVO_APPLICATION_NATIVE(_removeAsDefaultApplication)
TUVO_APPLICATION_NATIVE(_createSingleton)
TUVO_APPLICATION_NATIVE(initSupportsMenu)
TUVO_APPLICATION_NATIVE(initSupportsDockIcon)
TUVO_APPLICATION_NATIVE(initSupportsSystemTrayIcon)
TUVO_APPLICATION_NATIVE(initThisApplicationPath)
TUVO_APPLICATION_NATIVE(_hasBundleIdentifier)
#undef TUVO_APPLICATION_NATIVE

}  // namespace tuvo
