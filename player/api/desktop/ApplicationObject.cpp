/*
 * Makes the one application object of a VM core, carries the shell's notices into script, and
 * answers the script class's native calls. Creation goes through makeApplication, which opens the
 * gate that create checks, runs the script constructor under a fresh code context, then stores the
 * object on the core. Invoke and network notices later run script under that same context, so it
 * is set before the core can hand the object out. The natives reach their data through the
 * environment, from core to player to platform or application state, while a few settings live on
 * the object itself.
 */
#include "player/api/desktop/ApplicationObject.h"

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "BuiltinClassNumbers.h"
#include "PlayerClassNumbers.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/api/events/dispatch/ReportingScriptErrors.h"
#include "player/base/FloorHook.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformApplication.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerApplicationState.h"
#include "player/core/PlayerMessages.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/security/SecurityContext.h"
#include "vm/builtins/ArrayClass.h"
#include "vm/core/CatchFrame.h"
#include "vm/core/FrameLink.h"
#include "vm/core/Namespace.h"
#include "vm/core/String.h"
#include "vm/exec/CompiledBlock.h"
#include "vm/exec/InstructionRoutines.h"
#include "vm/exec/MethodEnv.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Set while a core makes its own application object: any other
// construction is refused, so that a core never has two.
bool gMakingApplication = false;

// A native's argv[0] is the receiver and its declared arguments start at argv[1]. The cast relies
// on the receiver being the application object, so use this only in natives bound to that class.
ApplicationObject* selfOf(ScriptValue* argv) { return static_cast<ApplicationObject*>(valuePointer(argv[0])); }
PlayerVMCore* coreOf(MethodEnv* env) { return static_cast<PlayerVMCore*>(env->core()); }
CorePlayer* playerOf(MethodEnv* env) { return coreOf(env)->player(); }
// The top level is where natives find the security context of the script that called them.
PlayerTopScope* scopeOf(MethodEnv* env) { return static_cast<PlayerTopScope*>(env->toplevel()); }

String* latin1(MethodEnv* env, const char* text) { return env->core()->newStringLatin1(text); }

// The idle mode's getter and setter answer only the application sandbox.
void checkApplicationSandbox(MethodEnv* env) {
    SecurityContext* caller = scopeOf(env)->callerSecurityContext();
    // A call with no security context is refused just like one from another sandbox.
    if (!caller || caller->sandboxType() != kSandboxApplication)
        coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassSecurityError), kErrorApplicationSandboxOnly);
}

// Makes the application object in a top level, running as code of the
// context: the class's instance with its script constructor run.
ApplicationObject* makeApplication(PlayerVMCore* core, PlayerTopScope* toplevel, SecurityContext* context) {
    auto* code = new (core->gc(), AllocWithPointers)
        PlayerCodeContext(core, toplevel->libraryDomainEnv(), toplevel->rootObject(), context);
    // Handed to the top level before any script runs, because the application object itself takes
    // hold of the context only after its construction, in setCodeContext below.
    toplevel->holdCodeContext(code);
    ApplicationObject* made = nullptr;
    // The link puts the new context in force for everything the constructor runs, and it lasts
    // until this function returns.
    ScopedFrameLink link(core, static_cast<CodeContext*>(code));
    runReportingScriptErrors(core, [&] {
        gMakingApplication = true;
        struct Reset {
            ~Reset() { gMakingApplication = false; }
        } reset;
        // Slot 0 is the receiver's place and is not counted, so a construction without arguments
        // still passes an array of one value.
        ScriptValue argv[1] = {kUndefinedValue};
        ScriptValue value = toplevel->playerClass(kPlayerNativeApplication)->construct(0, argv);
        made = static_cast<ApplicationObject*>(valuePointer(value));
    });
    // A constructor that throws has its error reported and leaves made null; nothing is then
    // stored on the core, and the caller gets null.
    if (made) {
        // The context goes in before the object is published on the core: dispatchInvoke and
        // notifyNetworkChange enter script through it, and they may be called as soon as the
        // object can be found.
        made->setCodeContext(code);
        core->setNativeApplication(made);
    }
    return made;
}

}  // namespace

// ---------------------------------------------------------------------------
// The application object

void* ApplicationObject::create(void* classObject) {
    // Script's own "new" also arrives here, since the class closure is built with this function as
    // its instance factory. Outside makeApplication the flag is false and the construction ends in
    // an argument error that names the class.
    auto* c = static_cast<ClassClosure*>(classObject);
    if (!gMakingApplication)
        c->toplevel()->raiseArgumentError(kErrorCannotInstantiate, c->toplevel()->text(c->instanceTraits()));
    DispatchTable* it = c->instanceTable();
    // The object is built in place in collector memory. The room for the native fields comes from
    // the instance size that nativeClass_ApplicationClass registers.
    return ::new (ScriptObject::allocate(gcOf(c), it->traits())) ApplicationObject(it, c->prototype());
}

// Reports each reference the object holds to the collector, then lets the base class trace its
// own. A new member that refers to a collected object must be marked here as well, or it could be
// freed while still in use; autoExit_ is a plain flag and needs no mark.
bool ApplicationObject::gcTrace(GC* gc, size_t cursor) {
    gc->markObject(codeContext_.get());
    gc->markValue(descriptor_.word());
    gc->markObject(applicationVersion_.get());
    gc->markValue(networkChangeCallback_.word());
    return EventDispatcherObject::gcTrace(gc, cursor);
}

// Members are set with their owner, so that the write barrier sees which object now holds the
// reference.
void ApplicationObject::setCodeContext(PlayerCodeContext* context) { codeContext_.set(this, context); }

// Builds the argument list and the event in script terms, then calls the object's dispatchEvent
// and inverts its answer. With count 2 and arguments {"a", null}, the listeners receive a
// two-element array holding "a" and null.
bool ApplicationObject::dispatchInvoke(int32_t count, const char* const* arguments, const char* reason) {
    PlayerVMCore* core = playerCore();
    ScopedFrameLink link(core, static_cast<CodeContext*>(codeContext_.get()));
    // Assigned only as the last step below, so a missing host or a script error on the way there
    // answers false, meaning the default goes ahead.
    bool prevented = false;
    runReportingScriptErrors(core, [&] {
        auto* scope = static_cast<PlayerTopScope*>(toplevel());
        // A negative count gives an empty array, and the loop below then does not run.
        ArrayObject* list = ArrayClass::of(scope)->createArray(uint32_t(count > 0 ? count : 0));
        for (int32_t i = 0; i < count; ++i) {
            // A null arguments pointer is accepted with a positive count: each entry is then null.
            const char* text = arguments ? arguments[i] : nullptr;
            ScriptValue entry = kNullObject;
            if (text) {
                const auto* bytes = reinterpret_cast<const uint8_t*>(text);
                entry = stringToValue(core->newStringUTF8(bytes, int32_t(__builtin_strlen(text))));
            }
            list->set(uint32_t(i), entry);
        }
        // The event's directory is the one the application was started
        // from (the process's working directory).
        AppRuntime* host = core->player()->host();
        // The host supplies both the file object and the invoke event, so without one nothing is
        // dispatched.
        if (!host)
            return;
        ScriptValue directory = kNullObject;
        // Given a null buffer and size 0, glibc's getcwd allocates a result of the needed length,
        // which is why it is released with free below. If the directory cannot be read, the event
        // carries null instead of a file.
        if (char* cwd = ::getcwd(nullptr, 0)) {
            directory = host->newFile(core->newStringUTF8(reinterpret_cast<const uint8_t*>(cwd), int32_t(std::strlen(cwd))));
            std::free(cwd);
        }
        ScriptValue made =
            host->newInvokeEvent(playerString(core, kPlayerStrInvoke), false, false, directory, objectToValue(list),
                                 core->newStringLatin1(reason ? reason : "standard"));
        Multiname name(core->publicNamespaces(), core->internStringLatin1("dispatchEvent"));
        // The receiver comes first and is left out of the count, so the 1 passed below stands for
        // the event alone.
        ScriptValue call[2] = {objectToValue(this), made};
        // The name is looked up on the object as a script property, so the script-level method
        // runs rather than the native dispatcher directly. An answer of true means nobody
        // prevented the default, and prevented becomes false.
        ScriptValue answer = tuvo::callProperty(toplevel(), objectToValue(this), name, 1, call);
        // dispatchEvent answers whether the default went ahead.
        prevented = !booleanOf(answer);
    });
    return prevented;
}

bool ApplicationObject::dispatchExiting() {
    return dispatchSimpleEvent(playerString(playerCore(), kPlayerStrExiting), EventBubbles::No, EventCancelable::Yes);
}

void ApplicationObject::dispatchSuspend() {
    // The event is not cancelable and the result is dropped: listeners can react to the suspension
    // but not hold it off.
    dispatchSimpleEvent(playerString(playerCore(), kPlayerStrSuspend), EventBubbles::No, EventCancelable::No);
}

void ApplicationObject::notifyNetworkChange() {
    ScriptValue f = networkChangeCallback_.word();
    // Until script has registered a function through registerClosures, the notice is dropped here.
    if (!isObjectValue(f))
        return;
    PlayerVMCore* core = playerCore();
    ScopedFrameLink link(core, static_cast<CodeContext*>(codeContext_.get()));
    runReportingScriptErrors(core, [&] {
        // The function is called with a null receiver and no arguments, so it has to find out for
        // itself what changed.
        ScriptValue argv[1] = {kNullObject};
        static_cast<ScriptObject*>(valuePointer(f))->call(0, argv);
    });
}

// Creation comes first because version and descriptor are stored on the finished object. The
// constructor script therefore runs before either is set and would read a null descriptor.
ApplicationObject* makeNativeApplication(PlayerVMCore* core, PlayerTopScope* toplevel, const LaunchOptions& options) {
    AppRuntime* host = core->player()->host();
    // The application's own object runs with the runtime's security context, taken from the host.
    // A player without a host passes null.
    ApplicationObject* application = makeApplication(core, toplevel, host ? host->runtimeSecurityContext() : nullptr);
    if (!application)
        return nullptr;
    // An empty version leaves the member null rather than storing an empty string.
    if (!options.applicationVersion.empty()) {
        const auto* bytes = reinterpret_cast<const uint8_t*>(options.applicationVersion.data());
        application->setApplicationVersion(core->newStringUTF8(bytes, int32_t(options.applicationVersion.size())));
    }
    if (!options.descriptorText.empty()) {
        // A descriptor the XML class refuses leaves the property null; the
        // launch read the same text already.
        runReportingScriptErrors(core, [&] {
            const auto* bytes = reinterpret_cast<const uint8_t*>(options.descriptorText.data());
            // The first value is the receiver's slot, which the count of 1 does not include; the
            // text is the XML constructor's single argument.
            ScriptValue argv[2] = {kUndefinedValue,
                                   stringToValue(core->newStringUTF8(bytes, int32_t(options.descriptorText.size())))};
            application->setDescriptor(toplevel->builtinClass(kClassXML)->construct(1, argv));
        });
    }
    return application;
}

ApplicationObject* applicationObjectOf(PlayerVMCore* core) {
    // Accepts a null core. The cast holds because makeApplication stores an ApplicationObject
    // there.
    return core ? static_cast<ApplicationObject*>(core->nativeApplication()) : nullptr;
}

// ---------------------------------------------------------------------------
// The class

void* ApplicationClass::createClass(void* classTable) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) ApplicationClass(t);
}

ApplicationClass::ApplicationClass(DispatchTable* vt) : ClassClosure(vt, &ApplicationObject::create) {
    createPrototype();
}

void nativeClass_ApplicationClass(NativeClassEntry& e) {
    e.createClass = reinterpret_cast<uintptr_t>(&ApplicationClass::createClass);
    // Script slots start right behind the native part, so slot offset and size are the same
    // number. Both follow sizeof, so a new native field moves the slots by itself; the sizes must
    // stay within 16 bits.
    e.classSize = e.classSlotOffset = uint16_t(sizeof(ApplicationClass));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(ApplicationObject));
}

// ---------------------------------------------------------------------------
// The natives

ScriptValue native_NativeApplication_get_supportsDefaultApplication(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = playerOf(env);
    // The platform is asked only for the primary player; in a worker the answer is false whatever
    // the platform offers.
    return boolToValue(player->isPrimaryPlayer() && player->platform().supportsDefaultApplication());
}

ScriptValue native_NativeApplication_get_supportsStartAtLogin(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = playerOf(env);
    return boolToValue(player->isPrimaryPlayer() && player->platform().supportsStartAtLogin());
}

// An application without an id says so on every read.
ScriptValue native_NativeApplication_get_applicationID(MethodEnv* env, int32_t, ScriptValue*) {
    PlayerVMCore* core = coreOf(env);
    const std::string& id = core->applicationId();
    // The missing id is only traced, not raised: script still receives a string, which is then
    // empty.
    if (id.empty()) {
        String* args[1] = {latin1(env, "missing appId")};
        core->traceOutput(core->formatPlayerMessage(2044, args, 1));
    }
    return stringToValue(core->newStringUTF8(reinterpret_cast<const uint8_t*>(id.data()), int32_t(id.size())));
}

ScriptValue native_NativeApplication_get_publisherID(MethodEnv* env, int32_t, ScriptValue*) {
    const std::string& id = coreOf(env)->publisherId();
    return stringToValue(env->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(id.data()), int32_t(id.size())));
}

ScriptValue native_NativeApplication_get_applicationDescriptor(MethodEnv*, int32_t, ScriptValue* argv) {
    // The member holds no object when the launch gave no descriptor or its XML was refused; script
    // sees both cases as null.
    ScriptValue xml = selfOf(argv)->descriptor();
    return isObjectValue(xml) ? xml : kNullObject;
}

ScriptValue native_NativeApplication_get_runtimeVersion(MethodEnv* env, int32_t, ScriptValue*) {
    return stringToValue(latin1(env, kRuntimeVersion));
}

ScriptValue native_NativeApplication_get_runtimePatchLevel(MethodEnv*, int32_t, ScriptValue*) {
    return uintToValue(ApplicationObject::kRuntimePatchLevel);
}

// This platform has no application menu: nothing is kept.
ScriptValue native_NativeApplication_get_menu(MethodEnv*, int32_t, ScriptValue*) { return kNullObject; }
ScriptValue native_NativeApplication_set_menu(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }
// Nor an application icon.
ScriptValue native_NativeApplication_get_icon(MethodEnv*, int32_t, ScriptValue*) { return kNullObject; }

// A player that takes no autoExit setting exits with its last window.
ScriptValue native_NativeApplication_get_autoExit(MethodEnv* env, int32_t, ScriptValue* argv) {
    // The stored flag counts only where the platform takes the setting. With a stored false, the
    // answer is false on such a platform and true on one that does not take it.
    return boolToValue(!playerOf(env)->platform().acceptsAutoExitSetting() || selfOf(argv)->autoExit());
}

ScriptValue native_NativeApplication_set_autoExit(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = playerOf(env);
    // Elsewhere the write is ignored without an error, and the stored flag keeps its initial true.
    if (player->isPrimaryPlayer() && player->platform().acceptsAutoExitSetting())
        selfOf(argv)->setAutoExit(booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_NativeApplication_get_systemIdleMode(MethodEnv* env, int32_t, ScriptValue*) {
    checkApplicationSandbox(env);
    // Any stored mode other than kIdleKeepAwake reads as "normal".
    bool awake = playerOf(env)->application().systemIdleMode() == PlayerApplicationState::kIdleKeepAwake;
    return stringToValue(latin1(env, awake ? "keepAwake" : "normal"));
}

// Exact names only; a worker's player ignores the call.
ScriptValue native_NativeApplication_set_systemIdleMode(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = playerOf(env);
    // This test stands before the sandbox check, so a call in a worker returns quietly even from
    // content that would otherwise get the security error.
    if (!player->isPrimaryPlayer())
        return kUndefinedValue;
    checkApplicationSandbox(env);
    // Null and other values that are not strings end here, so stringOf below gets a real string.
    if (!isStringValue(argv[1]))
        env->toplevel()->raiseNullArgumentError("idleMode");
    String* mode = stringOf(argv[1]);
    // Both accepted names assign this and the remaining branch raises, so the state below receives
    // one of the two known modes.
    int32_t value;
    if (mode->equalsLatin1("normal"))
        value = PlayerApplicationState::kIdleNormal;
    else if (mode->equalsLatin1("keepAwake"))
        value = PlayerApplicationState::kIdleKeepAwake;
    else
        env->toplevel()->raiseArgumentErrorNamed(kErrorNotAcceptedValue, "systemIdleMode");
    player->application().setSystemIdleMode(value);
    return kUndefinedValue;
}

// Starting at login: reading answers false where the player does not offer
// it; where it does, reading fails when the feature is unavailable now, and
// writing always fails.
ScriptValue native_NativeApplication_get_startAtLogin(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }

ScriptValue native_NativeApplication_set_startAtLogin(MethodEnv* env, int32_t, ScriptValue*) {
    // Where the platform does not offer the feature, the write is simply ignored.
    if (playerOf(env)->platform().supportsStartAtLogin())
        coreOf(env)->raisePlayerError(env->toplevel()->builtinClass(kClassIllegalOperationError),
                                      kErrorFeatureUnavailable);
    return kUndefinedValue;
}

// Window lists name windows only in a player that makes native windows of
// its own; this one shows its stage in the shell's one window.
ScriptValue native_NativeApplication_get_activeWindow(MethodEnv*, int32_t, ScriptValue*) { return kNullObject; }

ScriptValue native_NativeApplication_get_openedWindows(MethodEnv* env, int32_t, ScriptValue*) {
    // Each read makes a new empty array, so script that changes one result does not affect the
    // next.
    return objectToValue(ArrayClass::of(env->toplevel())->createArray(0));
}

// Whole seconds since the shell last handed in user input.
ScriptValue native_NativeApplication_get_timeSinceLastUserInput(MethodEnv* env, int32_t, ScriptValue*) {
    CorePlayer* player = playerOf(env);
    // Both times are in milliseconds and the cast below cuts the fraction: 12900 now and 10000 at
    // the last input give 2.9 seconds, answered as 2. An input time ahead of the clock, or a gap
    // too large for 32 bits, answers 0.
    double seconds = (player->platform().currentTimeMs() - player->application().lastShellInputMs()) / 1000.0;
    return uintToValue(seconds > 0 && seconds < 4294967296.0 ? uint32_t(seconds) : 0);
}

ScriptValue native_NativeApplication_get_executeInBackground(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(playerOf(env)->application().executeInBackground());
}

ScriptValue native_NativeApplication_set_executeInBackground(MethodEnv* env, int32_t, ScriptValue* argv) {
    playerOf(env)->application().setExecuteInBackground(booleanOf(argv[1]));
    return kUndefinedValue;
}

ScriptValue native_NativeApplication_get_isCompiledAOT(MethodEnv*, int32_t, ScriptValue*) { return kTrueValue; }

ScriptValue native_NativeApplication_get_isActive(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(playerOf(env)->platform().isActive());
}

// A worker's call ends the worker (and does not return). In the
// application's player the exit waits for the shell, which sends
// "exiting" first, once the running script has returned.
ScriptValue native_NativeApplication_exit(MethodEnv* env, int32_t, ScriptValue* argv) {
    CorePlayer* player = playerOf(env);
    // Tried first, so that a worker's exit does not turn into an exit request for an application.
    if (player->terminateWorker())
        return kUndefinedValue;
    // The request only records the exit code, and script after the call still runs. Where the
    // platform does not allow exit, the call has no effect.
    if (player->platform().allowsApplicationExit())
        player->application().requestExit(int32_t(integerPayload(argv[1])));
    return kUndefinedValue;
}

// The platform performs no key equivalents: the event stays as it was.
ScriptValue native_NativeApplication_performKeyEquivalent(MethodEnv*, int32_t, ScriptValue*) {
    return kUndefinedValue;
}

ScriptValue native_NativeApplication_registerClosures(MethodEnv*, int32_t, ScriptValue* argv) {
    // A later registration replaces the earlier one. The value is stored as it comes;
    // notifyNetworkChange tests that it is an object before calling it.
    selfOf(argv)->setNetworkChangeCallback(argv[1]);
    return kUndefinedValue;
}

ScriptValue native_NativeApplication__isRootPlayer(MethodEnv* env, int32_t, ScriptValue*) {
    return boolToValue(playerOf(env)->isPrimaryPlayer());
}

// Whole seconds since the last pointer, gesture or key event the player
// delivered to script.
ScriptValue native_NativeApplication__timeSinceLastMouseOrKeyboardEvent(MethodEnv* env, int32_t, ScriptValue*) {
    // The event time is kept in seconds, so the wall clock is first brought down from
    // milliseconds. With the clock at 12900 and the last event at 10.0, the result is 2; a clock
    // set back below the event time gives 0.
    double seconds =
        std::trunc(platformClock()->wallClockMillis() / 1000.0 - playerOf(env)->inputState().lastUserInputSeconds());
    return uintToValue(seconds > 0 && seconds < 4294967296.0 ? uint32_t(seconds) : 0);
}

// The one window is the shell's: script cannot bring it forward.
ScriptValue native_NativeApplication__activate(MethodEnv*, int32_t, ScriptValue*) { return kUndefinedValue; }

// Default applications are the system's business: none is answered or set.
ScriptValue native_NativeApplication__getDefaultApplication(MethodEnv*, int32_t, ScriptValue*) { return kNullObject; }
ScriptValue native_NativeApplication__isSetAsDefaultApplication(MethodEnv*, int32_t, ScriptValue*) {
    return kFalseValue;
}
ScriptValue native_NativeApplication__setAsDefaultApplication(MethodEnv*, int32_t, ScriptValue*) {
    return kUndefinedValue;
}
ScriptValue native_NativeApplication__removeAsDefaultApplication(MethodEnv*, int32_t, ScriptValue*) {
    return kUndefinedValue;
}

// The core's application object; a worker's core makes its own here.
ScriptValue native_NativeApplication__createSingleton(MethodEnv* env, int32_t, ScriptValue*) {
    PlayerVMCore* core = coreOf(env);
    // A core that already has its object returns that one, so repeated calls get the same
    // instance. Otherwise the new object runs with the security context of the calling script, not
    // the host's runtime context.
    ScriptObject* application = core->nativeApplication();
    if (!application)
        application = makeApplication(core, scopeOf(env), scopeOf(env)->callerSecurityContext());
    return objectToValue(application);
}

// No menus, dock or notification area on this platform.
ScriptValue native_NativeApplication_initSupportsMenu(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }
ScriptValue native_NativeApplication_initSupportsDockIcon(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }
ScriptValue native_NativeApplication_initSupportsSystemTrayIcon(MethodEnv*, int32_t, ScriptValue*) {
    return kFalseValue;
}

// The application directory.
ScriptValue native_NativeApplication_initThisApplicationPath(MethodEnv* env, int32_t, ScriptValue*) {
    // The host is asked of the root player, so that a worker's player gets the same directory as
    // the application's.
    AppRuntime* host = playerOf(env)->rootPlayer()->host();
    if (!host)
        return kNullObject;
    const ZarvelString& path = host->applicationDirectory();
    return stringToValue(env->core()->newStringUTF8(reinterpret_cast<const uint8_t*>(path.c_str()), path.length()));
}

ScriptValue native_NativeApplication__hasBundleIdentifier(MethodEnv*, int32_t, ScriptValue*) { return kFalseValue; }

namespace {

// Constructing this constant pairs the startNativeApplication hook with makeNativeApplication.
// Nothing refers to it by name afterwards, so removing it as unused would lose that pairing.
const FloorHookProvider provideNativeApplication(startNativeApplication, &makeNativeApplication);

}  // namespace

}  // namespace tuvo
