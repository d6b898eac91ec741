#include "platform/linux/player/LinuxPlatformFactory.h"

#include <atomic>
#include <cstdio>

#include "platform/linux/player/LinuxDeviceFacts.h"
#include "platform/linux/player/LinuxMediaStream.h"
#include "platform/linux/player/LinuxStageWindow.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/player/ScreenSaverControl.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameLoop.h"
#include "player/core/PlayerApplicationState.h"
#include "player/core/PlayerRegistry.h"
#include "player/core/StageWebViewPlatform.h"

namespace tuvo {

namespace {

// Not owned here. It may be null, in which case idle-mode changes are ignored.
ScreenSaverControl* gScreenSaver = nullptr;

}  // namespace

void setScreenSaverControl(ScreenSaverControl* control) { gScreenSaver = control; }
ScreenSaverControl* screenSaverControl() { return gScreenSaver; }

LinuxPlatformFactory::LinuxPlatformFactory(const LaunchOptions& options)
    : headless_(options.headless),
      virtualScreens_(options.virtualScreenWidth, options.virtualScreenHeight, options.virtualScreenDpi),
      permissionSettings_(options.permissions),
      webEngineAllowed_(options.webViews),
      debugMode_(options.debugBuiltin),
      applicationDirectory_(options.applicationDirectory),
      descriptorText_(options.descriptorText) {}

void LinuxPlatformFactory::keepTraceLine(std::string line) {
    std::lock_guard<std::mutex> hold(traceLock_);
    trace_.push_back(std::move(line));
}

bool LinuxPlatformFactory::UrlCapture::open(const char* url) {
    // The URL is only recorded, never opened, and the caller is told it succeeded.
    platform_->keepTraceLine(std::string("open-url: ") + url);
    return true;
}

void LinuxPlatformFactory::windowOperation(const char* what) {
    if (headless_ && what)
        keepTraceLine(std::string("window: ") + what);
}

bool LinuxPlatformFactory::sendFsCommand(const char* command, const char* arguments) {
    if (headless_) {
        // Null strings are written as empty ones: command "quit" with null arguments gives
        // "fscommand: quit ", with the space kept.
        keepTraceLine(std::string("fscommand: ") + (command ? command : "") + " " + (arguments ? arguments : ""));
        return true;
    }
    return PlatformFactory::sendFsCommand(command, arguments);
}

void LinuxPlatformFactory::applySystemIdleMode(int32_t mode) {
    if (gScreenSaver)
        gScreenSaver->keepScreenOn(mode == PlayerApplicationState::kIdleKeepAwake);
}

void LinuxPlatformFactory::exitProcessNow(int32_t status) {
    // The collected lines are printed before the base class is asked to exit, since they exist
    // only in memory until then.
    for (const std::string& line : takeTrace())
        std::printf("%s\n", line.c_str());
    PlatformFactory::exitProcessNow(status);
}

std::unique_ptr<PlatformWindow> LinuxPlatformFactory::createStageWindow() {
    return std::make_unique<LinuxStageWindow>();
}

PlatformNativeWindow* LinuxPlatformFactory::createNativeWindow(CorePlayer& player) {
    // One window serves the whole factory. It keeps the player of the first call; a player passed
    // later does not change it.
    if (!nativeWindow_)
        nativeWindow_ = std::make_unique<LinuxNativeWindow>(&player);
    return nativeWindow_.get();
}

PlatformScreens* LinuxPlatformFactory::screens() {
    const DesktopDevice* desktop = desktopDevice();
    // A desktop device may lack screens of its own, so both pointers are tested before the virtual
    // screens step in.
    return desktop && desktop->screens ? desktop->screens : &virtualScreens_;
}

NativeExtensions* LinuxPlatformFactory::nativeExtensions() {
    if (!extensions_) {
        extensions_ = std::make_unique<LinuxExtensions>(applicationDirectory_, descriptorText_);
        // Problems are reported only here, right after creation, so they show up once however
        // often the extensions are asked for. In a headless run they join the trace.
        for (const std::string& problem : extensions_->problems())
            traceOutput(problem.c_str());
    }
    return extensions_.get();
}

StageTextPlatform* LinuxPlatformFactory::createStageTextPlatform(StageTextListener* listener,
                                                                 const StageTextInitOptions& options) {
    return new LinuxStageText(listener, options, stageTextFocus_);
}

PlatformMediaStream* LinuxPlatformFactory::createPictureStream(int32_t width, int32_t height,
                                                               std::vector<uint32_t> pixels, bool transparent) {
    return new LinuxMediaStream(width, height, std::move(pixels), transparent);
}

StageWebViewPlatform* LinuxPlatformFactory::createStageWebView(StageWebViewListener* listener,
                                                               bool mediaRequiresUserAction) {
    // An installed factory, or web views turned off by the options, leaves the work to the base
    // class. stageWebViewSupported() makes the same test, so both take the same branch.
    if (stageWebViewFactory() || !webEngineAllowed_)
        return PlatformFactory::createStageWebView(listener, mediaRequiresUserAction);
    return webViews_.create(listener, mediaRequiresUserAction, debugMode_);
}

bool LinuxPlatformFactory::stageWebViewSupported() {
    if (stageWebViewFactory() || !webEngineAllowed_)
        return PlatformFactory::stageWebViewSupported();
    return LinuxWebEngine::start();
}

void LinuxPlatformFactory::deliverWebViews() { webViews_.deliver(); }

GameControllers* LinuxPlatformFactory::gameControllers() {
    const DesktopDevice* desktop = desktopDevice();
    return desktop ? desktop->gameControllers : nullptr;
}

const DeviceFacts& LinuxPlatformFactory::deviceFacts() {
    // Read once and then kept: the screens and touchscreen kind present at the first call decide
    // the facts for the rest of the run.
    if (!facts_) {
        const DesktopDevice* desktop = desktopDevice();
        facts_ = std::make_unique<DeviceFacts>(
            readLinuxDeviceFacts(screens(), desktop ? desktop->touchscreenKind : kTouchscreenFinger));
    }
    return *facts_;
}

DevicePermissions* LinuxPlatformFactory::permissions() {
    // A headless run counts as having a camera, whatever the machine holds, so its default answer
    // does not depend on /dev. Otherwise the devices are looked up once, at the first call.
    if (!permissions_)
        permissions_ = std::make_unique<LinuxPermissions>(permissionSettings_, headless_ || linuxHasVideoCapture());
    return permissions_.get();
}

DeviceSensors* LinuxPlatformFactory::sensors() {
    // Headless runs use the scripted sensors, and the IIO ones are then never created.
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

void LinuxPlatformFactory::lifecycleLog(const char* text) {
    if (!lifecycleLogShown.load())
        return;
    // The lines end in CR LF: one line of the terminal's.
    std::string line(text);
    // Strips trailing CR and LF in any number, so "started\r\n" prints as "started" plus the one
    // newline added below. The empty test keeps back() off an empty string.
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    std::fprintf(stderr, "tuvo-player: %s\n", line.c_str());
}

void LinuxPlatformFactory::traceOutput(const char* line) {
    // Headless lines wait in the trace for takeTrace(); otherwise each goes to stdout and is
    // flushed at once, so it appears promptly even when stdout is a pipe.
    if (headless_) {
        keepTraceLine(line);
        return;
    }
    std::fputs(line, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

void LinuxPlatformFactory::showScriptError(const char* text) {
    std::fputs(text, stderr);
    std::fflush(stderr);
}

void LinuxPlatformFactory::showUncompiledActionScriptAlert(UncompiledCode what) {
    // Workers' players report through the application's, from their own
    // threads.
    static std::atomic<bool> shown[2];
    // exchange() sets the flag and returns its old value in one step, so of several threads
    // arriving together only one prints. Byte code and script blocks have separate flags, so each
    // message can appear once per process.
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

void LinuxPlatformFactory::scheduleAsyncService(CorePlayer& player, uint32_t budgetMs) {
    {
        // The lock covers only the list and is released before the work is posted.
        std::lock_guard<std::mutex> hold(budgetLock_);
        budgets_.push_back(budgetMs);
    }
    // The work may run after this player closed and went (the queue
    // outlives players): only a player still registered is served. Both run
    // on the main thread, so the player cannot go between the test and the
    // call.
    CorePlayer* self = &player;
    // The pointer and the budget are captured by value, because the lambda runs after this call
    // has returned.
    mainThreadQueue().post([self, budgetMs] {
        if (playerRegistry().isRegisteredPlayer(self))
            self->asyncMessages().service(budgetMs);
    });
}

void LinuxPlatformFactory::statisticsLogRequest(CorePlayer& player, int32_t reason) {
    // Only reasons 1 and 2 write the log; other values are ignored.
    if (reason == 1 || reason == 2)
        player.frameLoop()->writeStatisticsLog();
}

std::vector<uint32_t> LinuxPlatformFactory::scheduledServiceBudgets() {
    // Returns a copy made under the lock and keeps the list, so unlike takeTrace() repeated calls
    // still see the earlier budgets.
    std::lock_guard<std::mutex> hold(budgetLock_);
    return budgets_;
}

std::vector<std::string> LinuxPlatformFactory::takeTrace() {
    std::lock_guard<std::mutex> hold(traceLock_);
    std::vector<std::string> out;
    // The swap empties the trace while the lock is held, so each line is handed out once and a
    // line added meanwhile waits for the next call.
    out.swap(trace_);
    return out;
}

}  // namespace tuvo
