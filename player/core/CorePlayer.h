// CorePlayer: the player. One object per played movie tree that owns the
// movies, the stages, the timers, the asynchronous message queue and the
// platform services the core uses; each floor above the core keeps its own
// state in an object the player owns (the security state and its table of
// security contexts, ...). What it asks of the platform goes to the
// PlatformFactory the shell hands it (platform/linux/player/PlatformPlayer
// hands the Linux one).
//
// The player lives outside the collected heap (FixedMalloc, through
// RootRegion's operator new) and is a conservatively scanned root of its
// collector, so the collected pointers in its fields stay alive.
//
// Every call from the shell into a player goes through PlayerEntry
// (PlayerEntry.h); the player is driven from the main thread only, other
// threads reach it through its asyncMessages().
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/base/FloorHook.h"
#include "player/base/NumericHelpers.h"
#include "player/base/ZarvelString.h"
#include "player/core/ContentContexts.h"
#include "player/core/FrameListenerList.h"
#include "player/core/PlayerCaches.h"
#include "player/core/PlayerContentError.h"
#include "player/core/PlayerFrameSettings.h"
#include "player/core/PlayerInputState.h"
#include "player/core/PlayerLifecycle.h"
#include "player/core/PlayerReset.h"
#include "player/core/PlayerScriptTimeout.h"
#include "player/core/PlayerTelemetryState.h"
#include "player/core/PlayerThreadTable.h"
#include "player/core/StageDisplaySwitches.h"
#include "player/render/Stage3DFrame.h"
#include "vm/gc/RootRegion.h"

namespace tuvo {

class AppRuntime;
class ArrayObject;
class AsyncMessageQueue;
class CoreGlobals;
struct CoreSettings;
class DisplayNode;
class FrameContent;
class FrameLoop;
class DebuggerAgent;
class PlayerSecurityState;
class SecurityContext;
class PlayerSoundState;
class PlayerStreamList;
class PlayerStorageState;
class ScriptObject;
class Toplevel;
class Raz1PlayerState;
class DisplayList;
class GC;
class PlatformFactory;
class PlayerApplicationState;
class NetworkASyncObject;
class PixelSurfaceFactory;
class PlatformFileSystem;
class PlayerInput;
class StageAccess;
class StageHost;
class PlayerVMCore;
class SwfMovie;

// The render modes of the application descriptor.
enum RenderMode : int32_t {
    kRenderAuto = 0,
    kRenderCpu = 1,
    kRenderGpu = 2,
    kRenderDirect = 3,
};

// The embedding parameter allowScriptAccess.
enum ScriptAccessMode : int32_t {
    kScriptAccessUnset = 0,
    kScriptAccessAlways = 1,
    kScriptAccessNever = 2,
    kScriptAccessSameDomain = 3,
};

class CorePlayer : public RootRegion {
public:
    static constexpr int32_t kInitialApiLevel = 82;
    static constexpr uint16_t kRootRecursionDepth = 256;
    static constexpr uint16_t kChildRecursionDepth = 175;
    // The SWF version of running content when nothing says otherwise.
    static constexpr int32_t kDefaultSwfVersion = 51;

    // Runs inside the creator's heap entry (createPlatformPlayer).
    CorePlayer(CoreGlobals* globals, GC* gc, CorePlayer* parent);
    ~CorePlayer() override;

    // ---- identity and ownership ----
    CoreGlobals* globals() const { return globals_; }
    GC* collector() const { return gc_; }
    CorePlayer* rootPlayer() const { return rootPlayer_; }
    bool isRootPlayer() const { return rootPlayer_ == this; }
    // The application's own player: a root player that runs no background
    // worker (a worker's player is a root of its own, but the device
    // classes that need the application's window, camera or album answer
    // as outside it there).
    bool isPrimaryPlayer() const;
    PlayerVMCore* vmCore() const { return vmCore_; }
    // The host's launch installs the core (the player deletes it at close).
    void setVMCore(PlayerVMCore* core) { vmCore_ = core; }
    AppRuntime* host() const { return host_; }
    void setHost(AppRuntime* host) { host_ = host; }
    SwfMovie* mainMovie() const { return mainMovie_; }
    void setMainMovie(SwfMovie* movie) { mainMovie_ = movie; }
    DisplayList* displayList() const { return displayList_; }
    void setDisplayList(DisplayList* list) { displayList_ = list; }
    // ---- URL-encoded variables ----
    // Text of URL-encoded variables that carries a "clicktag" variable is
    // told to the lifecycle listeners (before any variable of it is set).
    void noticeClickTags(const char* text, size_t length);
    // One public String property of the script object per "name=value"
    // pair of text, decoded with the SWF version's rules
    // (UrlEncodedVariables.h; an error setting one is reported), after
    // noticeClickTags. Answers the count of pairs set. The legacy objects'
    // variables are Raz1PlayerState::decodeVariables.
    int32_t decodeVariables(ScriptObject* object, const char* text, size_t length, int32_t swfVersion);
    // The host's movie variables (URL-encoded pairs; empty: none), given to
    // the main movie's script object once its header is read.
    const std::string& movieVariables() const { return movieVariables_; }
    void setMovieVariables(std::string text) { movieVariables_ = std::move(text); }

    // The redraw regions' outlines and the focus highlight the stage's
    // paint draws over the content (StageDisplaySwitches.h).
    StageDisplaySwitches& displaySwitches() { return displaySwitches_; }
    const StageDisplaySwitches& displaySwitches() const { return displaySwitches_; }
    // The frame the stage's Stage3D presented last, drawn under the
    // display list by a display that draws the stage on the GPU.
    Stage3DFrame& presentedStage3D() { return presentedStage3D_; }
    PlatformFileSystem* fileSystem() const { return fileSystem_.get(); }
    // The storage floor's part of the player (player/storage/files/
    // PlayerStorageState.h): the shared background worker and the open
    // shared objects; made with the player (makePlayerStorageState), freed
    // with it.
    PlayerStorageState& storage() const { return *storage_; }
    // The sound floor's part of the player (player/sound/
    // PlayerSoundState.h): the global and button sound transforms, the
    // buffer time and the frame-loop service of its channels; made with the
    // player (makePlayerSoundState), freed with it.
    PlayerSoundState& sound() const { return *sound_; }
    // The network floor's list of the player's NetStreams (player/net/
    // netstream/PlayerStreamList.h) and its walks: the holds of a pause,
    // the wakes of a resumption, what a NetMonitor lists; made with the
    // player (makePlayerStreamList), freed with it.
    PlayerStreamList& streams() const { return *streams_; }
    // The player's telemetry session and reporter (PlayerTelemetryState.h).
    PlayerTelemetryState& telemetry() { return telemetry_; }
    const PlayerTelemetryState& telemetry() const { return telemetry_; }
    // The decoded pixels' registry, the rasterizer's work pools and the
    // release of both the heap asks for (PlayerCaches.h).
    PlayerCaches& caches() { return caches_; }
    // Where the pixel surfaces of script bitmaps come from: a display's own
    // factory when it keeps bitmaps its own way, else null (ordinary
    // memory). Not owned: the bitmaps made meanwhile keep asking it for
    // their surfaces, so it must outlive them (the player's display does).
    PixelSurfaceFactory* bitmapSurfaceFactory() const { return bitmapSurfaceFactory_; }
    void setBitmapSurfaceFactory(PixelSurfaceFactory* factory) { bitmapSurfaceFactory_ = factory; }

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
    // The descriptor's depthAndStencil (read in render mode direct only):
    // the GPU display's wish for depth and stencil buffers, and whether the
    // descriptor fixed it, so that a Stage3D back buffer must ask the same.
    void setDescriptorDepthAndStencil(bool value) {
        depthAndStencil_ = value;
        depthAndStencilFixed_ = true;
    }
    bool depthAndStencil() const { return depthAndStencil_; }
    bool fixesDepthAndStencil() const { return depthAndStencilFixed_ && vmCore() != nullptr; }
    // The application directory of app:/ URLs (empty: none).
    const ZarvelString& applicationRootPath() const { return applicationRoot_; }
    void setApplicationRootPath(const char* path);
    double startTime() const { return startTime_; }

    // ---- security contexts ----
    // The contexts of the player's content as the core asks about them
    // (ContentContexts.h): the security floor's table, which its state
    // (security().contexts()) owns and attaches here for its life.
    // It holds the contexts the code runs in now (current, calling, root)
    // and the networking, elevated and code-page switches.
    ContentContexts& contentContexts() const { return *contentContexts_; }
    void attachContentContexts(ContentContexts* contexts) { contentContexts_ = contexts; }
    // Whether requesting content may do what only user actions may: its
    // realm is privileged, the player runs elevated, the configuration says
    // so, or a user interaction is being handled.
    bool isPrivilegedContent(SecurityContext* context);
    // The keys down, the touch mode, the user's last input and the
    // clipboard's read window (PlayerInputState.h).
    PlayerInputState& inputState() { return inputState_; }
    const PlayerInputState& inputState() const { return inputState_; }
    // Set while a user interaction (a tap, a key) is handled.
    void setUserInteraction(bool on) { userInteraction_ = on; }
    bool userInteraction() const { return userInteraction_; }

    // ---- content error, script time limit, reset ----
    // Whether the content failed, and why (PlayerContentError.h).
    PlayerContentError& contentError() { return contentError_; }
    const PlayerContentError& contentError() const { return contentError_; }
    // How long a script may run (PlayerScriptTimeout.h).
    PlayerScriptTimeout& scriptTimeout() { return scriptTimeout_; }
    const PlayerScriptTimeout& scriptTimeout() const { return scriptTimeout_; }
    // The reset and the quit that ends in one (PlayerReset.h).
    PlayerReset& reset() { return reset_; }
    const PlayerReset& reset() const { return reset_; }

    // ---- asynchronous messages (AsyncMessageQueue.h; any thread may post) ----
    AsyncMessageQueue& asyncMessages() const { return *asyncMessages_; }
    // How deep the frame loop's ticks are nested (a PlayDepthScope counts
    // one for its life).
    int32_t playDepth() const { return playDepth_; }
    class PlayDepthScope {
    public:
        explicit PlayDepthScope(CorePlayer* player) : player_(player) { player_->playDepth_ += 1; }
        ~PlayDepthScope() { player_->playDepth_ -= 1; }
        PlayDepthScope(const PlayDepthScope&) = delete;
        PlayDepthScope& operator=(const PlayDepthScope&) = delete;

    private:
        CorePlayer* player_;
    };

    // ---- the frame loop ----
    // The loop's tick, its platform timer and its modal waits (FrameLoop.h).
    FrameLoop* frameLoop() const { return frameLoop_.get(); }
    // What the loop reads: playing, the frame rate, the stage quality, the
    // next frame's due time (PlayerFrameSettings.h).
    PlayerFrameSettings& frameSettings() { return frameSettings_; }
    const PlayerFrameSettings& frameSettings() const { return frameSettings_; }
    // The objects told of every tick (after the frame loop's services).
    FrameListenerList& frameListeners() { return frameListeners_; }
    // The content the frame loop plays and draws (the display tree installs
    // it; not owned; none: the clock runs with nothing to show).
    FrameContent* frameContent() const { return frameContent_; }
    void setFrameContent(FrameContent* content) { frameContent_ = content; }
    // Installs content the player owns (freed when it closes).
    void adoptFrameContent(std::unique_ptr<FrameContent> content);
    // Where the shells hand input (the stage host; not owned).
    PlayerInput* input() const { return input_; }
    void setInput(PlayerInput* input) { input_ = input; }
    // The host of the player's main stage (not owned), null before the
    // root movie has one; mainStage is the same stage as script classes ask
    // it (setMainStageHost, player/stage/StageHost.h, sets both).
    StageHost* mainStageHost() const { return mainStageHost_; }
    StageAccess* mainStage() const { return mainStage_; }
    void setMainStage(StageHost* host, StageAccess* access) {
        mainStageHost_ = host;
        mainStage_ = access;
    }

    // Ends the player's own worker (the player of a background worker; the
    // application's player has none): the worker registry is told to
    // terminate it. Called from script of that worker, the script does not
    // go on (Error 1513 is thrown in it, and the call does not return);
    // outside script the worker's run loop ends at its next turn. False when
    // the player runs no worker of its own or it has ended already.
    bool terminateWorker();
    // The process configuration (null without globals).
    const CoreSettings* settings() const;
    // The SWF version of the content as a whole: the main movie's (as its
    // host read it), else 51. The version of the code that runs now is
    // runningSwfVersion.
    int32_t currentSwfVersion() const;
    // Raises IllegalOperationError 3731 in the caller's toplevel: a feature
    // that only the application's own player offers was asked of another's
    // (a background worker's). Does not return.
    [[noreturn]] static void throwUnavailableError(Toplevel* toplevel);

    // ---- the application's life around the player (PlayerLifecycle.h) ----
    // The lifecycle events, the pause and throttle states, the sound and
    // video activity.
    PlayerLifecycle& lifecycle() { return lifecycle_; }
    const PlayerLifecycle& lifecycle() const { return lifecycle_; }
    // The threads started for the player: paused and resumed with it.
    // registerThread refuses a thread beyond the table's 31.
    bool registerThread(TSafeThread* thread) { return threads_.registerThread(thread); }
    void unregisterThread(TSafeThread* thread) { threads_.unregisterThread(thread); }
    bool ownsThread(pthread_t system) const { return threads_.ownsThread(system); }
    PlayerThreadTable& threadTable() { return threads_; }

    // Renders into bitmaps under way (a nesting count; DrawState.h), and
    // whether a draw of display objects into a bitmap is under way.
    void enterRenderNesting() { renderNesting_ += 1; }
    void leaveRenderNesting() {
        if (renderNesting_ > 0)
            renderNesting_ -= 1;
    }
    int32_t renderNesting() const { return renderNesting_; }
    int32_t drawSuspension() const { return drawSuspension_; }
    void setDrawSuspension(int32_t value) { drawSuspension_ = value; }

    // ---- the application's life (PlayerApplicationState.h) ----
    PlayerApplicationState& application() const { return *application_; }
    // The "name" of the application's descriptor (main player only); empty
    // when there is none.
    std::string applicationDisplayName();
    // "app:/" and the main content path (empty without one).
    std::string mainMovieUrl() const;

    // ---- the platform (PlatformFactory.h) ----
    // What the player asks of its platform: the shell's factory, or the
    // defaults of a platform that offers nothing.
    PlatformFactory& platform() const { return *platform_; }
    // The shell hands its factory (null: the defaults again); the factory
    // must outlive the player's use of it.
    void setPlatformFactory(PlatformFactory* factory);

    // ---- security (player/security/PlayerSecurityState.h) ----
    // What decides the URLs content may request, open or read, the queue
    // of admitted URL requests and the embedding's switches the core does
    // not read (allowScriptAccess, full screen, the notices); made with the
    // player by the security floor (makePlayerSecurityState), freed with
    // it.
    PlayerSecurityState& security() const { return *security_; }
    // The connected debugger's agent, or none.
    DebuggerAgent* debuggerAgent() const { return debuggerAgent_; }
    void setDebuggerAgent(DebuggerAgent* agent) { debuggerAgent_ = agent; }
    // The URL loaders waiting to start (their streams' registry ids): the
    // started requests, which the frame announces after its frames
    // (announceStartedRequests).
    std::vector<uint32_t>& loaderQueue() { return loaderQueue_; }

    // ---- the legacy (RAZ1) object model (player/legacy) ----
    // The player's legacy state, made on first use (inside a heap entry).
    Raz1PlayerState* raz1() { return raz1_ ? raz1_ : makeRaz1(); }
    // The legacy state when it was made (null otherwise).
    Raz1PlayerState* existingRaz1() const { return raz1_; }
    // The SWF version of the code that runs now: the current movie's as the
    // legacy state follows it (51 when unknown), which differs from the
    // main movie's while a loaded movie of another version runs; names
    // compare without case below 7. Makes the legacy state when none was.
    int32_t runningSwfVersion();
    // Bitmap size limits for the running code's SWF version
    // (PlayerServices.cpp): whether content may make a bitmap of width x
    // height (the rule of player/image/BitmapSizeRule.h), and the largest
    // side a surface for content of version contentVersion may have:
    // 107374182 when the running code is of version 13 or later, else 2880
    // for content before version 8, else 4095.
    bool isBitmapSizeAllowed(int32_t width, int32_t height);
    int32_t maxBitmapDimensionFor(int32_t contentVersion);
    // Shows or hides the stage's pointer (Mouse.show and hide, and the
    // legacy Mouse's); true when it was visible before. Without a stage the
    // player keeps the state for the answer (PlayerServices.cpp).
    bool setCursorVisible(bool visible);
    // One line of trace output, to the trace sink and a connected debugger.
    void trace(const char* text);
    void traceFormat(const char* format, ...) __attribute__((format(printf, 2, 3)));

protected:
    // The platform subclass hands the player its file service.
    void setFileSystem(std::unique_ptr<PlatformFileSystem> fs);

private:
    // Makes the legacy state (raz1() when none was made yet).
    Raz1PlayerState* makeRaz1();
    // Frees the legacy state (its timers first, then its settings store).
    void releaseLegacyState();

    CoreGlobals* globals_;
    GC* gc_;
    PlatformFactory* platform_;
    CorePlayer* rootPlayer_;
    PlayerVMCore* vmCore_ = nullptr;
    AppRuntime* host_ = nullptr;
    SwfMovie* mainMovie_ = nullptr;
    std::string movieVariables_;
    DisplayList* displayList_ = nullptr;
    PlayerTelemetryState telemetry_;
    PlayerCaches caches_;
    PixelSurfaceFactory* bitmapSurfaceFactory_ = nullptr;
    ContentContexts* contentContexts_ = nullptr;
    std::unique_ptr<PlatformFileSystem> fileSystem_;
    // Owned (makePlayerStorageState, deletePlayerStorageState).
    PlayerStorageState* storage_ = nullptr;
    // Owned (makePlayerSoundState, deletePlayerSoundState).
    PlayerSoundState* sound_ = nullptr;
    // Owned (makePlayerStreamList, deletePlayerStreamList).
    PlayerStreamList* streams_ = nullptr;
    ZarvelString applicationRoot_;
    double startTime_ = 0;
    int32_t apiLevel_ = kInitialApiLevel;
    int32_t requestedApiLevel_ = kInitialApiLevel;
    uint16_t maxRecursionDepth_;
    int32_t renderMode_ = kRenderAuto;
    bool depthAndStencil_ = false;
    bool depthAndStencilFixed_ = false;
    bool renderModeRead_ = false;
    bool closed_ = false;
    bool closing_ = false;
    bool shutDown_ = false;
    std::atomic<bool> shutdownRequested_{false};
    PlayerContentError contentError_;
    PlayerScriptTimeout scriptTimeout_;
    PlayerReset reset_;
    bool userInteraction_ = false;
    PlayerInputState inputState_;
    PlayerThreadTable threads_;
    int32_t renderNesting_ = 0;
    int32_t drawSuspension_ = 0;

    DebuggerAgent* debuggerAgent_ = nullptr;
    std::vector<uint32_t> loaderQueue_;
    // Owned (makePlayerSecurityState, deletePlayerSecurityState).
    PlayerSecurityState* security_ = nullptr;
    Raz1PlayerState* raz1_ = nullptr;

    // Held through a pointer: the section's destructor may throw (an abort
    // unwind object), the player's may not.
    std::unique_ptr<AsyncMessageQueue> asyncMessages_;
    int32_t playDepth_ = 0;

    std::unique_ptr<FrameLoop> frameLoop_;
    PlayerFrameSettings frameSettings_;
    FrameListenerList frameListeners_;
    FrameContent* frameContent_ = nullptr;
    std::unique_ptr<FrameContent> ownedContent_;
    PlayerInput* input_ = nullptr;
    StageHost* mainStageHost_ = nullptr;
    StageAccess* mainStage_ = nullptr;
    StageDisplaySwitches displaySwitches_;
    Stage3DFrame presentedStage3D_;
    bool cursorHidden_ = false;
    PlayerLifecycle lifecycle_;
    std::unique_ptr<PlayerApplicationState> application_;
};

// The player's security state, made in its constructor and deleted in its
// destructor (set by player/security).
inline FloorHook<PlayerSecurityState*(CorePlayer*)> makePlayerSecurityState;
inline FloorHook<void(PlayerSecurityState*)> deletePlayerSecurityState;
// The admitted URL requests are served, once a frame after its frames (set
// by player/security).
inline FloorHook<void(CorePlayer*)> serveUrlRequests;
// The player's storage state, made in its constructor and deleted in its
// destructor (set by player/storage/files).
inline FloorHook<PlayerStorageState*(CorePlayer*)> makePlayerStorageState;
inline FloorHook<void(PlayerStorageState*)> deletePlayerStorageState;
// The player's sound state, made in its constructor and deleted in its
// destructor (set by player/sound).
inline FloorHook<PlayerSoundState*(CorePlayer*)> makePlayerSoundState;
inline FloorHook<void(PlayerSoundState*)> deletePlayerSoundState;
// The player's stream list, made in its constructor and deleted at the end
// of its destructor (set by player/net).
inline FloorHook<PlayerStreamList*(CorePlayer*)> makePlayerStreamList;
inline FloorHook<void(PlayerStreamList*)> deletePlayerStreamList;
// The whole display list is redrawn at the next render (set by
// player/stage).
inline FloorHook<void(DisplayList*)> redrawWholeDisplayList;
// The legacy floor's side of the player (set by player/legacy): the
// legacy state, made at the first legacy work and freed with the player;
// the SWF version of the running legacy code; and the firing of the
// state's timers that are due (all of them, the frame pass, or the fast
// ones only; the frame loop's).
inline FloorHook<Raz1PlayerState*(CorePlayer*)> makeLegacyState;
inline FloorHook<void(Raz1PlayerState*)> discardLegacyState;
inline FloorHook<int32_t(Raz1PlayerState*)> runningLegacyVersion;
inline FloorHook<void(Raz1PlayerState*, bool framePass)> serviceLegacyTimers;
// The legacy System.capabilities of the main movie's realm, where legacy
// work made one, take a new screen resolution (width, height) (set by
// player/legacy).
inline FloorHook<void(CorePlayer*, const int32_t*)> legacyScreenResolutionChanged;

}  // namespace tuvo
