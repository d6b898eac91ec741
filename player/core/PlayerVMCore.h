// PlayerVMCore: the player's VM (the VM core with its object layer), in
// which the builtin library, the player library and the application's
// compiled ActionScript run. It adds what the generic VM leaves open: the
// 576 interned player strings, the player library block, one top level per
// security realm, the bug-compatibility records, the player's error texts
// and trace output, the script-timeout watchdog and the stack-overflow
// guard.
//
// Allocated from FixedMalloc (RootRegion) by the host's launch and owned by
// its player, which deletes it when it closes.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "platform/linux/shell/PlatformCriticalSection.h"
#include "player/base/FloorHook.h"
#include "player/core/CoreGlobals.h"
#include "player/core/PlayerStrings.h"
#include "vm/core/Safepoint.h"
#include "vm/core/String.h"
#include "vm/exec/ExecCore.h"
#include "vm/lists/TracedPointerList.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

class AbcPool;
class ApplicationSecurityHost;
struct CharacterDef;
class ClassClosure;
class CorePlayer;
class DisplayNode;
class PlatformEvent;
class Sampler;
class PlayerTopScope;
class ScriptDomain;
class ScriptDomainEnv;
class ScriptException;
class ScriptObject;
class SecurityContext;
class StageHost;
class EventDispatcherObject;
class SwfMovie;
class Timeline;
class TSafeThread;
class WorkerIsolate;
struct aotInfoRecord;

// The compatibility record of a calling code's context: the VM's 24 switches
// and the player's 64-bit mask.
class PlayerCompatibilityFlags : public CompatibilityFlags {
public:
    uint64_t playerMask = 0;
};

// Whether the core starts the "ScriptTimeout" watchdog thread: the main
// player's core does, on the system clock or a virtual one alike; a
// background worker's core does not.
enum class WatchdogThread { Off, On };

class PlatformClock;
// Installs the clock the script timer reads in place of the system's
// monotonic clock (a test's; null restores the system's). The caller keeps
// it alive while it is installed.
void setScriptTimerClock(PlatformClock* clock);

enum class PlayerMark : uint8_t;
enum class FrameBroadcast : uint8_t;

// The two queues of a frame's script work: timeline instances waiting for
// their script objects, and clips whose current frame has a frame script.
enum class FrameQueue : uint8_t { Construct, FrameScripts };
// Which of the pair the application hears as it gains or loses the focus:
// "activate" or "deactivate".
enum class Activation : uint8_t { Activate, Deactivate };

class PlayerVMCore : public ExecCore {
public:
    // The stack the guard keeps free above the thread's stack base, and the
    // room it gives the building and the propagation of the overflow error.
    static constexpr uintptr_t kStackReserve = 0x8000;
    static constexpr uintptr_t kOverflowBuildRoom = 8192;
    static constexpr uintptr_t kOverflowPropagateRoom = 5120;
    static constexpr int32_t kUncatchableOverflowDepth = 4;

    // worker: the record of the background worker this core runs for (it
    // joins that worker's registry); none for the application's core,
    // which starts the process's workers as their primordial worker.
    PlayerVMCore(CorePlayer* player, DebuggerMode debugger, WatchdogThread watchdog, WorkerIsolate* worker = nullptr);
    ~PlayerVMCore() override;

    CorePlayer* player() const { return player_; }
    bool debuggerEnabled() const { return debugger_ == DebuggerMode::On; }

    // ---- the player strings ----
    String* constantString(uint32_t index) const { return strings_[index]; }

    // ---- the player library ----
    AbcPool* playerPool() const { return playerPool_; }
    ScriptDomain* playerDomain() const { return playerDomain_; }
    // The top level of a context's exact realm, made on first use (with its
    // player library environment and the realm's application domain); null
    // without a context or realm.
    PlayerTopScope* toplevelForContext(SecurityContext* context, SwfMovie* movie);
    // A new top level with the player library (no realm).
    PlayerTopScope* createPlayerTopScope(SwfMovie* rootMovie);
    // Where a movie's definitions live: the domain its Loader named, else its
    // realm's application domain; and the top level whose classes they see.
    ScriptDomainEnv* movieDomainEnv(SwfMovie* movie, SecurityContext* context) const;
    PlayerTopScope* movieToplevel(SwfMovie* movie, SecurityContext* context);

    // Loads a compiled (or plain) ABC block into the realm of a context and
    // runs its main script inside a script-running scope; an uncaught error
    // is reported. False when the block failed to load or its script threw.
    // thrown receives the value of an uncaught error.
    bool executeBlock(aotInfoRecord* record, SecurityContext* context, ScriptValue* thrown = nullptr);

    // ---- identity of the application ----
    const std::string& publisherId() const { return publisherId_; }
    void setPublisherId(std::string id) { publisherId_ = std::move(id); }
    // The application security host (permissions and app: URLs): made by
    // the security floor when an application launches, owned here and freed
    // by the release its maker gives.
    ApplicationSecurityHost* hostObject() const { return hostObject_.get(); }
    using HostObjectRelease = void (*)(ApplicationSecurityHost* host);
    void setHostObject(ApplicationSecurityHost* host, HostObjectRelease release);
    // The connection domain the application object holds (none here).
    String* applicationConnectionDomain();
    // The core's one NativeApplication (player/api/desktop), made while the
    // launch starts the core (a worker's core makes its own on first
    // request); null before. A word of this root, which keeps it alive.
    ScriptObject* nativeApplication() const { return nativeApplication_; }
    void setNativeApplication(ScriptObject* application) { nativeApplication_ = application; }
    // The application's first NativeWindow (player/api/desktop), the one
    // over the platform's window; null before it is made. Set once: the
    // core takes a counted reference, which it keeps for its life.
    ScriptObject* initialWindow() const { return initialWindow_; }
    void setInitialWindow(ScriptObject* window);
    // The ExternalInterface class (player/api/system) whose content last
    // registered a callback: the page's calls go to its dispatcher. Null
    // before; a class object lives as long as its core.
    ScriptObject* externalInterfaceClass() const { return externalInterfaceClass_; }
    void setExternalInterfaceClass(ScriptObject* c) { externalInterfaceClass_ = c; }

    // ---- bug compatibility ----
    PlayerCompatibilityFlags* createBugCompatibility(int32_t level);
    static uint64_t playerCompatibilityMask(int32_t level);
    CompatibilityFlags* newCompatibilityFlags(int32_t version) override;

    // ---- error texts, trace output, uncaught errors ----
    String* errorMessage(int32_t id) override;
    // The message language, determineLanguage's answer.
    int32_t languageIndex() override;
    // The index of the platform's language among the message languages,
    // found once: "en" is the one language, and every other code gets it
    // too.
    int32_t determineLanguage();
    // The message of id with "%1".."%8" replaced (a debugger attached).
    String* formatPlayerMessage(int32_t id, String* const* args, int32_t count);
    // Throws errorClass(message, id).
    [[noreturn]] void raisePlayerError(ClassClosure* errorClass, int32_t id, String* a1 = nullptr,
                                       String* a2 = nullptr, String* a3 = nullptr);
    // One line of trace output (to the console writer and, with a debugger,
    // the platform's script-error display).
    void traceOutput(String* text);
    // Reports an error no script caught (console, debugger display; a
    // VerifyError stops the content's queued work). The content whose
    // uncaughtError listeners hear it is origin's, when given, else the
    // running code's.
    void reportScriptError(ScriptException* exception, SecurityContext* origin = nullptr);
    bool contentStopped() const { return contentStopped_; }
    // How many errors no script caught were reported.
    int32_t uncaughtErrorCount() const { return uncaughtErrors_; }

    // ---- broadcasts and queued script work (the frame loop's steps) ----
    // A sampler for this core with the player's marks registered (made
    // when a profiler asks for one); the core owns it.
    Sampler* createSampler();
    // The name of a mark as the sampler knows it; null without a sampler
    // (a call-stack entry without a name costs nothing).
    String* markName(PlayerMark mark);

    // "enterFrame", "frameConstructed" and "exitFrame" to every stage's
    // listeners; a listener's error is reported and the next one runs.
    void broadcastEnterFrame();
    void broadcastFrameConstructed();
    void broadcastExitFrame();
    // The frame's queued script work (none while paused or after a
    // VerifyError stopped the content): construct what was placed, then
    // "frameConstructed", "frameLabel", the frame scripts, "exitFrame".
    void executeQueuedActions();
    // "throttle" to the player's listeners: a state other than "resume"
    // latches and goes out; "resume" goes out only after one, and clears
    // the latch.
    void broadcastThrottle(PlayerStringIndex state, double frameRate);
    // "activate" or "deactivate" to the player's listeners.
    void broadcastActivation(Activation event);
    // The objects that asked for "allComplete" (held weakly), and the
    // broadcast that tells each of them at its target, naming related as
    // the event's target. Both act only for code of compatibility level 4
    // and later, or with a debugger attached.
    void addAllCompleteListener(EventDispatcherObject* object);
    void broadcastAllComplete(ScriptObject* related);
    // The node whose script object is being constructed (a node a timeline
    // placed, or a movie's root for its document class): the display
    // object's native construction adopts it instead of making a node.
    DisplayNode* constructing = nullptr;
    // The registered "uncaughtError" listeners of every dispatcher.
    int32_t uncaughtErrorListenerCount = 0;
    bool hasUncaughtErrorListeners() const { return uncaughtErrorListenerCount > 0; }
    // The registered listeners of every dispatcher for the four tree events
    // ("added", "removed", "addedToStage", "removedFromStage", in that
    // order), by phase (target and bubble first, capture second): while
    // none listens above a display object, its tree events are dispatched
    // without walking up the tree.
    int32_t treeEventListeners[2][4] = {};
    bool fatalTimeout() const { return fatalTimeout_; }
    // A "render" broadcast to a stage runs (player/stage/StageRender.h):
    // none starts from within it, on any of the core's stages.
    bool renderInProgress = false;
    // "frameLabel" to the FrameLabel objects of the main stage whose frame
    // the clip they name has just entered.
    void broadcastFrameLabel();

    // ---- script objects of timeline content ----
    // The frame queue of nodes waiting for their script objects or of
    // clips whose frame script waits to run: timelines fill them
    // (player/movie/TimelineQueues.h), the display objects' side works them
    // (player/api/display/TimelineObjects.h).
    TracedPointerList& frameQueue(FrameQueue which) {
        return which == FrameQueue::Construct ? frameQueueA_ : frameQueueB_;
    }

    // ---- script timeout ----
    // Brackets script work: the outermost scope arms the timer (deadline =
    // now + the player's script timeout) and disarms it at its end.
    // Script runs (a ScriptRunScope is open).
    bool isRunningScript() const { return runDepth_ > 0; }
    class ScriptRunScope {
    public:
        explicit ScriptRunScope(PlayerVMCore* core);
        ~ScriptRunScope();
        ScriptRunScope(const ScriptRunScope&) = delete;
        ScriptRunScope& operator=(const ScriptRunScope&) = delete;

    private:
        PlayerVMCore* core_;
        // The outermost run of a core bound to a worker takes part in the
        // worker system's safepoints.
        std::optional<SafepointScope> safepoint_;
    };
    void pauseScriptTimer();
    void resumeScriptTimer();
    void disarmScriptTimer();
    bool scriptTimerArmed();
    // Script the debugger runs while the script is stopped (a getter, a
    // setter, a call) gets a time limit of its own (ms) from a fresh
    // timer; the stopped script's timer is put back afterwards, with any
    // timeout the nested run left pending dropped.
    struct ScriptTimerState {
        double deadline;
        double pauseStart;
        bool armed;
        bool paused;
        bool extended;
    };
    ScriptTimerState beginNestedScriptTimer(int32_t ms);
    void endNestedScriptTimer(const ScriptTimerState& saved);
    // The watchdog's check (the thread calls it every 1000 ms): raises the
    // timeout interrupt when the armed deadline has passed on the script
    // timer's clock (the system's monotonic clock, see setScriptTimerClock).
    void pollScriptTimer();
    void interrupt(Toplevel* toplevel, int32_t reason) override;
    [[noreturn]] void terminateScript(Toplevel* toplevel);

    // ---- stack-overflow guard ----
    // Sets the guard's limit from a stack base (the lowest usable address).
    void setStackBaseAddress(uintptr_t base);
    uintptr_t normalStackLimit() const { return normalStackLimit_; }
    void stackOverflow(Toplevel* toplevel) override;
    // After a catch: when the handler runs with its full room again the guard
    // resets; a handler still deep below the limit after nested overflows
    // cannot recover (the script ends as after a heap abort).
    void afterCatch(int32_t action) override;
    int32_t overflowDepth() const { return overflowDepth_; }

    // ---- host answers ----
    Toplevel* createToplevel(void* abcEnvironment) override;
    int32_t defaultApiVersion() override { return 0; }

    // One script-running step: armed script timer, its own exception
    // frame, an uncaught error reported; the caller goes on.
    template <class Step>
    void runScriptStep(Step&& step) {
        runScriptStepThrough([](void* s) { (*static_cast<std::remove_reference_t<Step>*>(s))(); }, &step);
    }
    void runScriptStepThrough(void (*call)(void*), void* step);

private:
    void broadcastFrame(FrameBroadcast kind, PlayerMark mark, const char* span);
    void internStrings();
    void loadPlayerLibrary();
    void startWatchdog();
    void stopWatchdog();
    void watchdogBody();
    double nowMs();

    CorePlayer* player_;
    DebuggerMode debugger_;
    String* strings_[kPlayerStringCount] = {};
    AbcPool* playerPool_ = nullptr;
    ScriptDomain* playerDomain_ = nullptr;
    std::unique_ptr<ApplicationSecurityHost, HostObjectRelease> hostObject_{nullptr, nullptr};
    std::string publisherId_;
    ScriptObject* nativeApplication_ = nullptr;
    ScriptObject* initialWindow_ = nullptr;
    ScriptObject* externalInterfaceClass_ = nullptr;
    int32_t languageIndex_ = -1;

    class Console;
    std::unique_ptr<Console> console_;
    int32_t reportDepth_ = 0;
    bool contentStopped_ = false;
    bool fatalTimeout_ = false;
    int32_t uncaughtErrors_ = 0;
    bool throttleLatch_ = false;

    // Whether the calling code may hear "allComplete".
    bool allCompleteAllowed();
    WeakPointerList allCompleteListeners_;
    // The frame queues of timeline nodes (held strongly: a node removed
    // before its turn stays valid until the queue lets it go): A waits for
    // script objects, B for frame scripts.
    TracedPointerList frameQueueA_;
    TracedPointerList frameQueueB_;

    // Script timer (timerLock_ guards the five fields).
    std::unique_ptr<PlatformCriticalSection> timerLock_;
    double deadline_ = 0;
    double pauseStart_ = 0;
    bool armed_ = false;
    bool paused_ = false;
    bool extended_ = false;
    int32_t runDepth_ = 0;
    std::unique_ptr<PlatformEvent> watchdogWake_;
    std::unique_ptr<TSafeThread> watchdog_;

    // Stack guard.
    uintptr_t stackBase_ = 0;
    uintptr_t normalStackLimit_ = 0;
    int32_t overflowDepth_ = 0;
    int32_t buildingOverflowError_ = 0;
};

// A player constant string through a core that code of the player runs on
// (every such core is a player VM core).
inline String* playerString(VMCore* core, PlayerStringIndex index) {
    return static_cast<PlayerVMCore*>(core)->constantString(index);
}

// Whether a value is a string with the text of a player constant string.
inline bool isPlayerString(VMCore* core, ScriptValue v, PlayerStringIndex index) {
    return isStringValue(v) && stringOf(v)->equals(playerString(core, index));
}

// The workers of the root player's VM (defined by player/worker,
// PrimordialWorker.h, when it is linked in; weak references until then, and
// the VM runs without a worker registry): the root player's core becomes the
// primordial worker, a background worker's core joins its record, and the
// primordial worker ends every worker when its core goes.
inline FloorHook<void(VMCore*)> startPrimordialWorker;
// Offers a value no script caught to the uncaughtError listeners of
// origin's content, else the running content's (the main movie's when no
// code runs); false when a listener handled it (set by player/api/events;
// unset, the core reports every such value itself).
inline FloorHook<bool(PlayerVMCore*, ScriptValue, SecurityContext*)> offerUncaughtException;
// Sends "allComplete" to a listener at its target, naming related as the
// event's target (set by player/api/events/dispatch, where the dispatchers
// live; unset, the broadcast tells no one).
inline FloorHook<void(EventDispatcherObject*, String*, ScriptObject*)> dispatchAllCompleteAt;
inline FloorHook<void(VMCore*, WorkerIsolate*)> joinWorker;
inline FloorHook<void(VMCore*)> endPrimordialWorker;

}  // namespace tuvo
