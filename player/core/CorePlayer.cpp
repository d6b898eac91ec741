#include "player/core/CorePlayer.h"
#include "player/core/PlayerSteps.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/base/CStringHelpers.h"
#include "player/base/PixelCache.h"
#include "player/base/PlatformFileSystem.h"
#include "player/core/AppRuntime.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/ContentContexts.h"
#include "player/core/CoreGlobals.h"
#include "player/core/DebuggerAgent.h"
#include "player/core/FrameContent.h"
#include "player/core/FrameLoop.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerApplicationState.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerRegistry.h"
#include "player/core/PlayerVMCore.h"
#include "player/core/StageWebViewPlatform.h"
#include "player/render/raster/RasterPools.h"
#include "vm/builtins/workers/WorkerIsolate.h"
#include "vm/builtins/workers/WorkerRegistry.h"
#include "vm/gc/PageHeap.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

CorePlayer::CorePlayer(CoreGlobals* globals, GC* gc, CorePlayer* parent)
    : RootRegion(gc),
      globals_(globals),
      gc_(gc),
      platform_(&PlatformFactory::defaults()),
      rootPlayer_(parent ? parent : this),
      caches_(*this),
      maxRecursionDepth_(parent ? kChildRecursionDepth : kRootRecursionDepth),
      scriptTimeout_(*this),
      reset_(*this),
      asyncMessages_(std::make_unique<AsyncMessageQueue>(*this)),
      displaySwitches_(*this),
      lifecycle_(*this) {
    if (globals_)
        globals_->acquire();
    startTime_ = platform().currentTimeMs();
    application_ = std::make_unique<PlayerApplicationState>(*this);
    frameLoop_ = std::make_unique<FrameLoop>(this);
    // Every program links the security, storage, sound and network floors
    // whole, so the hooks are set.
    security_ = makePlayerSecurityState(this);
    storage_ = makePlayerStorageState(this);
    sound_ = makePlayerSoundState(this);
    streams_ = makePlayerStreamList(this);
    if (parent) {
        renderMode_ = parent->renderMode();
        renderModeRead_ = true;
    }
    playerRegistry().registerPlayer(this);
    if (globals_)
        globals_->updateIdleState();
}

CorePlayer::~CorePlayer() {
    // The shell's factory went with the shell's part of the object (the
    // platform subclass's members): what runs from here asks the defaults.
    platform_ = &PlatformFactory::defaults();
    if (!closed_)
        close();
    caches_.unwatchHeapStatus();
    asyncMessages_->clear();
    // Before the frame loop and the globals go: it leaves the one and
    // reaches the mixer through the other.
    deletePlayerSoundState(sound_);
    sound_ = nullptr;
    deletePlayerSecurityState(security_);
    security_ = nullptr;
    deletePlayerStorageState(storage_);
    storage_ = nullptr;
    releaseLegacyState();
    playerRegistry().unregisterPlayer(this);
    caches_.releaseRenderPools();
    if (globals_)
        globals_->release();
    // Last: a stream that goes with its script object leaves the list.
    deletePlayerStreamList(streams_);
    streams_ = nullptr;
}

void CorePlayer::close() {
    if (closed_)
        return;
    closing_ = true;
    // Stored values first, while the content and its scripts still exist.
    runPlayerSteps(PlayerMoment::UnloadStoredValues, this);
    // The content holds collected objects: it goes before the VM core.
    frameContent_ = nullptr;
    ownedContent_.reset();
    playerRegistry().unregisterPlayer(this);
    // The player's network objects are released and their workers given
    // time to stop; messages for objects this player still owns go, those
    // now owned by another player stay queued for it.
    loaderQueue_.clear();
    runPlayerSteps(PlayerMoment::CloseConnections, this);
    networkRegistry().shutdownPlayer(this);
    asyncMessages_->discard();
    runPlayerSteps(PlayerMoment::ReleaseBeforeVM, this);
    if (vmCore_) {
        PlayerVMCore* core = vmCore_;
        vmCore_ = nullptr;
        contentContexts_->clearScriptState();
        delete core;
    }
    runPlayerSteps(PlayerMoment::ReleaseAfterVM, this);
    contentContexts_->forgetRunningContexts();
    runPlayerSteps(PlayerMoment::ReleaseLast, this);
    mainMovie_ = nullptr;
    displayList_ = nullptr;
    closed_ = true;
    lifecycle_.forgetActivity();
    if (globals_)
        globals_->updateIdleState();
}

void CorePlayer::setFileSystem(std::unique_ptr<PlatformFileSystem> fs) { fileSystem_ = std::move(fs); }

void CorePlayer::setApplicationRootPath(const char* path) { applicationRoot_.assign(path ? path : "", -1); }

int32_t CorePlayer::renderMode() {
    if (!renderModeRead_ && !isRootPlayer())
        renderMode_ = rootPlayer_->renderMode();
    renderModeRead_ = true;
    return renderMode_;
}

void CorePlayer::setRenderMode(int32_t mode) {
    renderMode_ = mode;
    renderModeRead_ = true;
}

bool CorePlayer::isPrimaryPlayer() const {
    if (!isRootPlayer())
        return false;
    WorkerIsolate* record = vmCore_ ? vmCore_->workerRecord() : nullptr;
    return !record || record->isPrimordial();
}

bool CorePlayer::terminateWorker() {
    WorkerIsolate* record = vmCore_ ? vmCore_->workerRecord() : nullptr;
    if (!record || record->isPrimordial())
        return false;
    // The root movie's top level names the caller only while script of this
    // VM runs: the registry then ends that script with Error 1513 (it must
    // not go on as if the worker still ran); outside script no frame could
    // catch the throw.
    Toplevel* caller = nullptr;
    SecurityContext* root = contentContexts_->rootContext();
    if (vmCore_->frameTop() && root)
        caller = contentContexts_->effectiveRealmToplevel(root);
    return record->registry()->terminate(record->id(), caller);
}

bool CorePlayer::isPrivilegedContent(SecurityContext* context) {
    if (contentContexts_->isTrustedContent(context))
        return true;
    if (contentContexts_->isElevated())
        return true;
    if (globals_ && globals_->settings().overrideUserInvokedActions)
        return true;
    // Actions that need a user's gesture are allowed while one is handled.
    return userInteraction_;
}

// ---- the frame loop's questions ----

void CorePlayer::adoptFrameContent(std::unique_ptr<FrameContent> content) {
    ownedContent_ = std::move(content);
    frameContent_ = ownedContent_.get();
}

const CoreSettings* CorePlayer::settings() const { return globals_ ? &globals_->settings() : nullptr; }

int32_t CorePlayer::currentSwfVersion() const {
    int32_t v = host_ ? host_->swfVersion() : 0;
    return v > 0 ? v : kDefaultSwfVersion;
}

std::string CorePlayer::applicationDisplayName() {
    return isRootPlayer() && host_ ? host_->applicationName() : std::string();
}

std::string CorePlayer::mainMovieUrl() const {
    if (!host_ || host_->contentPath().empty())
        return std::string();
    return "app:/" + host_->contentPath();
}

// ---- the platform ----

void CorePlayer::setPlatformFactory(PlatformFactory* factory) {
    platform_ = factory ? factory : &PlatformFactory::defaults();
}

void CorePlayer::trace(const char* text) {
    if (!text)
        text = "";
    const CoreSettings* settings = globals_ ? &globals_->settings() : nullptr;
    if (settings && (settings->traceOutputFileEnable || settings->errorReportingEnable))
        platform().traceOutput(text);
    // A connected telemetry session and debugger get every line, whatever
    // the trace switches say.
    if (TelemetrySink* session = telemetry_.session(); session && session->isActive())
        session->recordMetric(".trace", text);
    if (DebuggerAgent* agent = debuggerAgent_; agent && agent->isConnected())
        agent->sendTrace(text);
}

void CorePlayer::traceFormat(const char* format, ...) {
    char buffer[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    trace(buffer);
}

}  // namespace tuvo
