// CorePlayer: the player. One object per played movie tree that owns the
// movies, the stages, the security contexts, the timers, the asynchronous
// message queue and the platform services the core uses. The platform
// subclass (platform/linux/player/PlatformPlayer) runs this constructor
// first and answers the platform hooks.
//
// The player lives outside the collected heap (FixedMalloc, through
// RootRegion's operator new) and is a conservatively scanned root of its
// collector, so the collected pointers in its fields stay alive.
//
// Every call from the shell into a player goes through PlayerEntry
// (PlayerEntry.h); the player is driven from the main thread only, other
// threads reach it through postAsyncMessage.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/linux/shell/PlatformCriticalSection.h"
#include "player/core/SecurityContextTable.h"
#include "player/core/ZarvelString.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class AppRuntime;
class AsyncMessage;
class CoreGlobals;
class DisplayList;
class GC;
class NetworkASyncObject;
class PlatformFileSystem;
class PlayerVMCore;
class SwfMovie;
class TelemetrySink;
struct RenderWorkPools;

// A message that comes back to the main thread for an asynchronous object
// (by its id in the network registry). Deleted after delivery, or without
// it when its target is gone.
class AsyncMessage {
public:
    explicit AsyncMessage(uint32_t targetId) : targetId_(targetId) {}
    virtual ~AsyncMessage() = default;
    virtual void deliver(NetworkASyncObject* target) = 0;
    uint32_t targetId() const { return targetId_; }

private:
    friend class CorePlayer;
    AsyncMessage* next_ = nullptr;
    uint32_t targetId_;
};

// The render modes of the application descriptor.
enum RenderMode : int32_t {
    kRenderAuto = 0,
    kRenderCpu = 1,
    kRenderGpu = 2,
    kRenderDirect = 3,
};

// The networking modes (allowNetworking).
enum NetworkingMode : int32_t {
    kNetworkingAll = 0,
    kNetworkingInternal = 1,
    kNetworkingNone = 2,
};

class CorePlayer : public RootRegion {
public:
    static constexpr int32_t kInitialApiLevel = 82;
    static constexpr uint16_t kRootRecursionDepth = 256;
    static constexpr uint16_t kChildRecursionDepth = 175;
    static constexpr int32_t kDefaultScriptTimeoutMs = 15000;
    static constexpr int32_t kMaxScriptTimeoutMs = 60000;
    // The budget of a service pass while the player is not playing.
    static constexpr uint32_t kIdleServiceBudgetMs = 3600000;

    // Runs inside the creator's heap entry (createPlatformPlayer).
    CorePlayer(CoreGlobals* globals, GC* gc, CorePlayer* parent);
    ~CorePlayer() override;

    // ---- identity and ownership ----
    CoreGlobals* globals() const { return globals_; }
    GC* collector() const { return gc_; }
    CorePlayer* rootPlayer() const { return rootPlayer_; }
    bool isRootPlayer() const { return rootPlayer_ == this; }
    PlayerVMCore* vmCore() const { return vmCore_; }
    // The host's launch installs the core (the player deletes it at close).
    void setVMCore(PlayerVMCore* core) { vmCore_ = core; }
    AppRuntime* host() const { return host_; }
    void setHost(AppRuntime* host) { host_ = host; }
    SwfMovie* mainMovie() const { return mainMovie_; }
    void setMainMovie(SwfMovie* movie) { mainMovie_ = movie; }
    DisplayList* displayList() const { return displayList_; }
    void setDisplayList(DisplayList* list) { displayList_ = list; }
    SecurityContextTable& securityContexts() { return securityContexts_; }
    PlatformFileSystem* fileSystem() const { return fileSystem_.get(); }
    // The player's telemetry session (the sink its TelemetrySpan scopes,
    // vm/gc/Telemetry.h, report to); none until a session is opened.
    TelemetrySink* telemetry() const { return telemetry_; }
    void setTelemetry(TelemetrySink* session) { telemetry_ = session; }
    // The work-pool chunk tables of a render slot (0..15; null for another
    // slot): the first table is remade whenever the level changes, the
    // other two are made once. Freed with the player.
    RenderWorkPools* renderWorkPools(int32_t slot, int32_t level);

    // ---- life ----
    // Releases what the player uses (the object stays valid); may run twice.
    virtual void close();
    bool isClosed() const { return closed_; }
    bool isClosing() const { return closing_; }
    // Marked by a heap abort or a failed graphics device: the next entry
    // deletes the player instead of running it.
    bool isShutDown() const { return shutDown_; }
    void markShutDown() { shutDown_ = true; }
    bool shutdownRequested() const { return shutdownRequested_.load(std::memory_order_acquire); }
    void requestShutdown() { shutdownRequested_.store(true, std::memory_order_release); }

    // ---- settings of the player ----
    int32_t apiLevel() const { return apiLevel_; }
    void setApiLevel(int32_t level) { apiLevel_ = level; }
    int32_t requestedApiLevel() const { return requestedApiLevel_; }
    void setRequestedApiLevel(int32_t level) { requestedApiLevel_ = level; }
    uint16_t maxRecursionDepth() const { return maxRecursionDepth_; }
    void setMaxRecursionDepth(uint16_t depth) { maxRecursionDepth_ = depth; }
    int32_t renderMode();
    void setRenderMode(int32_t mode);
    // The application directory of app:/ URLs (empty: none).
    const ZarvelString& applicationRootPath() const { return applicationRoot_; }
    void setApplicationRootPath(const char* path);
    double startTime() const { return startTime_; }

    // ---- security contexts ----
    SecurityContext* currentContext() const { return currentContext_; }
    SecurityContext* callingContext() const { return callingContext_; }
    void setCurrentContext(SecurityContext* c) { currentContext_ = c; }
    void setCallingContext(SecurityContext* c) { callingContext_ = c; }
    // The context of the root movie (the application's once launched).
    SecurityContext* rootSecurityContext() const { return rootContext_; }
    void setRootSecurityContext(SecurityContext* c) { rootContext_ = c; }
    // Whether requesting content may do what only user actions may: its
    // realm is privileged, the player runs elevated, the configuration says
    // so, or a user interaction is being handled.
    bool isPrivilegedContent(SecurityContext* context);
    // Set while a user interaction (a tap, a key) is handled.
    void setUserInteraction(bool on) { userInteraction_ = on; }
    bool userInteraction() const { return userInteraction_; }
    void setElevated(bool on) { elevated_ = on; }
    int32_t sandboxEnforcement() const { return networking_; }
    void setNetworkingMode(int32_t mode) { networking_ = mode; }

    // ---- content error, script time limit, modal suspension ----
    void setContentError(bool on) { contentError_ = on; }
    void raiseContentError() { setContentError(true); }
    bool contentError() const { return contentError_; }
    int32_t scriptTimeout();
    void setScriptTimeout(int32_t ms);
    void setScriptTimeoutUncapped(int32_t ms);
    virtual int32_t defaultScriptTimeout() { return kDefaultScriptTimeoutMs; }
    void suspendForModal();
    void resumeFromModal();
    // Starts the platform play timer with an interval (below 2: 1); true
    // when a timer runs.
    bool startTimer(int32_t intervalMs);
    void stopPlayTimer();

    // ---- asynchronous messages (any thread may post) ----
    void postAsyncMessage(AsyncMessage* message);
    // Delivers queued messages until the queue is empty or budgetMs passed.
    void processAsyncMessages(uint32_t budgetMs);
    // The platform's service entry: nothing while the frame loop runs.
    void serviceAsyncMessages(uint32_t budgetMs);
    // Deletes every queued message undelivered.
    void clearAsyncMessages();
    // At shutdown of the player's network objects: keeps messages whose
    // object moved to another player and is not done, deletes the rest.
    void discardAsyncMessages();
    uint32_t queuedAsyncMessages();
    // The budget of a service pass: the frame period x 0.33 while playing,
    // capped at kIdleServiceBudgetMs otherwise.
    uint32_t asyncServiceBudget() const;
    int32_t doPlayDepth() const { return doPlayDepth_; }
    // The frame loop's depth counter.
    void enterDoPlay() { doPlayDepth_ += 1; }
    void leaveDoPlay() { doPlayDepth_ -= 1; }
    bool isPlaying() const { return playing_; }
    void setPlaying(bool on) { playing_ = on; }
    // Milliseconds per frame of the main movie (frame rate set by the movie).
    double framePeriodMs() const { return 1000.0 / frameRate_; }
    void setFrameRate(double fps) { frameRate_ = fps > 0 && fps < 1000 ? fps : 24; }

    // ---- idle accounting of the registry ----
    bool isPaused() const { return paused_; }
    void setPaused(bool on) { paused_ = on; }
    int32_t activityCount(int which) const { return activity_[which & 1]; }
    void addActivity(int which, int32_t delta) { activity_[which & 1] += delta; }

    // ---- platform hooks (the platform player answers them) ----
    // Milliseconds of the monotonic platform clock (64 bits, no wrap).
    virtual double currentTimeMs();
    virtual bool isActive() { return true; }
    virtual bool backgroundExecutionAllowed() { return false; }
    // Starts or stops the platform timer that drives the frame loop.
    virtual bool startPlatformTimer(int32_t intervalMs) { (void)intervalMs; return true; }
    virtual void stopPlatformTimer() {}
    // The platform's display of a script error (a debugger is attached).
    virtual void showScriptError(const char* text) { (void)text; }
    virtual const char* languageCode() { return "en"; }
    // The lowest address of the main thread's stack.
    virtual uintptr_t threadStackBase();
    virtual double screenDpi() { return 72; }
    // Schedules serviceAsyncMessages(budgetMs) on the main thread.
    virtual void scheduleAsyncService(uint32_t budgetMs) { (void)budgetMs; }
    // One line of trace output (without its line end).
    virtual void traceOutput(const char* line);
    // The fscommand hand-off; true when handled.
    virtual bool sendFsCommand(const char* command, const char* arguments) {
        (void)command;
        (void)arguments;
        return true;
    }

protected:
    // The platform subclass hands the player its file service.
    void setFileSystem(std::unique_ptr<PlatformFileSystem> fs);

private:
    void deliverOne(AsyncMessage* message);

    CoreGlobals* globals_;
    GC* gc_;
    CorePlayer* rootPlayer_;
    PlayerVMCore* vmCore_ = nullptr;
    AppRuntime* host_ = nullptr;
    SwfMovie* mainMovie_ = nullptr;
    DisplayList* displayList_ = nullptr;
    TelemetrySink* telemetry_ = nullptr;
    std::unique_ptr<RenderWorkPools[]> renderPools_;
    SecurityContextTable securityContexts_;
    SecurityContext* currentContext_ = nullptr;
    SecurityContext* callingContext_ = nullptr;
    SecurityContext* rootContext_ = nullptr;
    std::unique_ptr<PlatformFileSystem> fileSystem_;
    ZarvelString applicationRoot_;
    double startTime_ = 0;
    int32_t apiLevel_ = kInitialApiLevel;
    int32_t requestedApiLevel_ = kInitialApiLevel;
    uint16_t maxRecursionDepth_;
    int32_t renderMode_ = kRenderAuto;
    bool renderModeRead_ = false;
    bool closed_ = false;
    bool closing_ = false;
    bool shutDown_ = false;
    std::atomic<bool> shutdownRequested_{false};
    bool contentError_ = false;
    int32_t scriptTimeoutMs_ = 0;
    int32_t suspendCount_ = 0;
    int32_t playTimers_ = 0;
    int32_t playTimerInterval_ = 0;
    bool userInteraction_ = false;
    bool elevated_ = false;
    int32_t networking_ = kNetworkingAll;
    bool paused_ = false;
    int32_t activity_[2] = {};
    bool playing_ = false;
    double frameRate_ = 24;

    // Held through a pointer: the section's destructor may throw (an abort
    // unwind object), the player's may not.
    std::unique_ptr<PlatformCriticalSection> asyncLock_;
    AsyncMessage* asyncHead_ = nullptr;
    AsyncMessage* asyncTail_ = nullptr;
    bool asyncProcessing_ = false;
    int32_t doPlayDepth_ = 0;
};

// Drops what the movie subsystem keeps for a player that closes (defined by
// player/movie when it is linked in; a weak reference until then).
void forgetMovieState(CorePlayer* player) __attribute__((weak));

}  // namespace tuvo
