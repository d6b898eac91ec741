#include "platform/linux/player/PlatformPlayer.h"

#include "platform/linux/player/LinuxStageWindow.h"
#include "platform/linux/player/LinuxWebEngine.h"
#include "player/core/StageWebViewPlatform.h"

#include <atomic>
#include <cstdio>

#include "platform/linux/player/CurlFileUpload.h"
#include "platform/linux/player/CurlTunnelConnection.h"
#include "platform/linux/player/LinuxDeviceFacts.h"
#include "platform/linux/player/LinuxFileSystem.h"
#include "platform/linux/player/LinuxMediaStream.h"
#include "platform/linux/player/LinuxURLStream.h"
#include "platform/linux/player/ScreenSaverControl.h"
#include "platform/linux/port/PlatformClock.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlayerRegistry.h"
#include "player/security/PlayerSecurityState.h"

namespace tuvo {

namespace {

ScreenSaverControl* gScreenSaver = nullptr;

}  // namespace

void setScreenSaverControl(ScreenSaverControl* control) { gScreenSaver = control; }
ScreenSaverControl* screenSaverControl() { return gScreenSaver; }

MainThreadQueue& mainThreadQueue() {
    static MainThreadQueue queue;
    return queue;
}

void MainThreadQueue::post(std::function<void()> work) {
    std::lock_guard<std::mutex> hold(lock_);
    work_.push_back(std::move(work));
    posted_.notify_all();
}

bool MainThreadQueue::waitForWork(std::chrono::milliseconds limit) {
    std::unique_lock<std::mutex> hold(lock_);
    return posted_.wait_for(hold, limit, [this] { return !work_.empty(); });
}

size_t MainThreadQueue::runPending() {
    std::vector<std::function<void()>> now;
    {
        std::lock_guard<std::mutex> hold(lock_);
        now.swap(work_);
    }
    for (auto& w : now)
        w();
    return now.size();
}

size_t MainThreadQueue::pending() {
    std::lock_guard<std::mutex> hold(lock_);
    return work_.size();
}

PlatformPlayer::PlatformPlayer(CoreGlobals* globals, GC* gc, CorePlayer* parent, const LaunchOptions& options)
    : CorePlayer(globals, gc, parent),
      headless_(options.headless),
      virtualScreens_(options.virtualScreenWidth, options.virtualScreenHeight, options.virtualScreenDpi),
      permissionSettings_(options.permissions),
      webEngineAllowed_(options.webViews),
      debugMode_(options.debugBuiltin),
      applicationDirectory_(options.applicationDirectory),
      descriptorText_(options.descriptorText) {
    setFileSystem(std::make_unique<LinuxFileSystem>(options.applicationDirectory, options.dataDirectory,
                                                    options.applicationId));
    if (!parent)
        sleepWatch_ = std::make_unique<LogindSleepWatch>(this);
    // The loaders' streams: local files and HTTP(S) of this platform.
    setPlatformURLStreamFactory(&LinuxURLStream::create);
    // FileReference's uploads: streamed POSTs over libcurl.
    setPlatformFileUploadFactory(&startCurlFileUpload);
    // The RTMP tunnel's synchronous POSTs, over libcurl too.
    setPlatformTunnelHttpFactory(&makeCurlTunnelConnection);
    if (headless_)
        security().setUrlOpener(&urlCapture_);
    // An application owns its window: it may take the whole screen, with
    // the keyboard.
    setFullScreenAllowed(true, true);
}

PlatformPlayer::~PlatformPlayer() {
    if (!isClosed())
        close();
}

double PlatformPlayer::currentTimeMs() { return double(platformClock()->monotonicMillis()); }

void PlatformPlayer::keepTraceLine(std::string line) {
    std::lock_guard<std::mutex> hold(traceLock_);
    trace_.push_back(std::move(line));
}

bool PlatformPlayer::UrlCapture::open(const char* url) {
    player_->keepTraceLine(std::string("open-url: ") + url);
    return true;
}

void PlatformPlayer::windowOperation(const char* what) {
    if (headless_ && what)
        keepTraceLine(std::string("window: ") + what);
}

bool PlatformPlayer::sendFsCommand(const char* command, const char* arguments) {
    if (headless_) {
        keepTraceLine(std::string("fscommand: ") + (command ? command : "") + " " + (arguments ? arguments : ""));
        return true;
    }
    return CorePlayer::sendFsCommand(command, arguments);
}

void PlatformPlayer::applySystemIdleMode() {
    if (gScreenSaver)
        gScreenSaver->keepScreenOn(systemIdleMode() == kIdleKeepAwake);
}

void PlatformPlayer::exitProcessNow(int32_t status) {
    for (const std::string& line : takeTrace())
        std::printf("%s\n", line.c_str());
    CorePlayer::exitProcessNow(status);
}

std::unique_ptr<PlatformWindow> PlatformPlayer::createStageWindow() { return std::make_unique<LinuxStageWindow>(); }

PlatformNativeWindow* PlatformPlayer::createNativeWindow() {
    if (!nativeWindow_)
        nativeWindow_ = std::make_unique<LinuxNativeWindow>(this);
    return nativeWindow_.get();
}

PlatformScreens* PlatformPlayer::screens() {
    const DesktopDevice* desktop = desktopDevice();
    return desktop && desktop->screens ? desktop->screens : &virtualScreens_;
}

NativeExtensions* PlatformPlayer::nativeExtensions() {
    if (!extensions_) {
        extensions_ = std::make_unique<LinuxExtensions>(applicationDirectory_, descriptorText_);
        for (const std::string& problem : extensions_->problems())
            traceOutput(problem.c_str());
    }
    return extensions_.get();
}

StageTextPlatform* PlatformPlayer::createStageTextPlatform(StageTextListener* listener, const StageTextInitOptions& options) {
    return new LinuxStageText(listener, options, stageTextFocus_);
}

PlatformMediaStream* PlatformPlayer::createPictureStream(int32_t width, int32_t height, std::vector<uint32_t> pixels,
                                                         bool transparent) {
    return new LinuxMediaStream(width, height, std::move(pixels), transparent);
}

StageWebViewPlatform* PlatformPlayer::createStageWebView(StageWebViewListener* listener,
                                                         bool mediaRequiresUserAction) {
    if (stageWebViewFactory() || !webEngineAllowed_)
        return CorePlayer::createStageWebView(listener, mediaRequiresUserAction);
    return webViews_.create(listener, mediaRequiresUserAction, debugMode_);
}

bool PlatformPlayer::stageWebViewSupported() {
    if (stageWebViewFactory() || !webEngineAllowed_)
        return CorePlayer::stageWebViewSupported();
    return LinuxWebEngine::start();
}

void PlatformPlayer::deliverWebViews() {
    webViews_.deliver();
}

GameControllers* PlatformPlayer::gameControllers() {
    const DesktopDevice* desktop = desktopDevice();
    return desktop ? desktop->gameControllers : nullptr;
}

const DeviceFacts& PlatformPlayer::deviceFacts() {
    if (!facts_) {
        const DesktopDevice* desktop = desktopDevice();
        facts_ = std::make_unique<DeviceFacts>(
            readLinuxDeviceFacts(screens(), desktop ? desktop->touchscreenKind : kTouchscreenFinger));
    }
    return *facts_;
}

DevicePermissions* PlatformPlayer::permissions() {
    if (!permissions_)
        permissions_ = std::make_unique<LinuxPermissions>(permissionSettings_, headless_ || linuxHasVideoCapture());
    return permissions_.get();
}

DeviceSensors* PlatformPlayer::sensors() {
    if (headless_)
        return &scriptedSensors_;
    if (!iioSensors_)
        iioSensors_ = std::make_unique<IioSensors>();
    return iioSensors_.get();
}

namespace {
std::atomic<bool> lifecycleLogShown{false};
}  // namespace

void setLifecycleLogShown(bool shown) { lifecycleLogShown.store(shown); }

void PlatformPlayer::lifecycleLog(const char* text) {
    if (!lifecycleLogShown.load())
        return;
    // The lines end in CR LF: one line of the terminal's.
    std::string line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::fprintf(stderr, "tuvo-player: %s\n", line.c_str());
}

void PlatformPlayer::traceOutput(const char* line) {
    if (headless_) {
        keepTraceLine(line);
        return;
    }
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void PlatformPlayer::showScriptError(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void PlatformPlayer::showUncompiledActionScriptAlert(UncompiledCode what) {
    // Workers' players report through the application's, from their own
    // threads.
    static std::atomic<bool> shown[2];
    if (shown[what == UncompiledCode::ByteCode ? 0 : 1].exchange(true))
        return;
    const char* held = what == UncompiledCode::ByteCode
                           ? "the movie holds ActionScript byte code, which this player never runs."
                           : "the movie names a script block that is not compiled into this player.";
    std::fprintf(stderr,
                 "Uncompiled ActionScript: %s\n"
                 "A player runs only the ActionScript compiled ahead of time into its executable:\n"
                 "build one that carries the application's code with scripts/build-app DIR (DIR\n"
                 "holds the descriptor, the movie's description and the ActionScript; see\n"
                 "examples/pool-lights), and play the movie with it.\n",
                 held);
    std::fflush(stderr);
}

void PlatformPlayer::scheduleAsyncService(uint32_t budgetMs) {
    {
        std::lock_guard<std::mutex> hold(budgetLock_);
        budgets_.push_back(budgetMs);
    }
    // The work may run after this player closed and went (the queue
    // outlives players): only a player still registered is served. Both run
    // on the main thread, so the player cannot go between the test and the
    // call.
    CorePlayer* self = this;
    mainThreadQueue().post([self, budgetMs] {
        if (playerRegistry().isRegisteredPlayer(self))
            self->serviceAsyncMessages(budgetMs);
    });
}

void PlatformPlayer::statisticsLogRequest(int32_t reason) {
    if (reason == 1 || reason == 2)
        frameLoop()->writeStatisticsLog();
}

std::vector<uint32_t> PlatformPlayer::scheduledServiceBudgets() {
    std::lock_guard<std::mutex> hold(budgetLock_);
    return budgets_;
}

std::vector<std::string> PlatformPlayer::takeTrace() {
    std::lock_guard<std::mutex> hold(traceLock_);
    std::vector<std::string> out;
    out.swap(trace_);
    return out;
}

}  // namespace tuvo
