// The Linux platform of a player: what the player asks of its platform
// answered from our own services. Trace lines go to standard output, or are
// kept for the headless driver; the asynchronous-message service is posted
// to the main thread's work queue, which the shell's pump runs. One for each
// player, made and kept by its PlatformPlayer.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/linux/player/IioSensors.h"
#include "platform/linux/player/LinuxExtensions.h"
#include "platform/linux/player/LinuxNativeWindow.h"
#include "platform/linux/player/LinuxPermissions.h"
#include "platform/linux/player/LinuxStageText.h"
#include "platform/linux/player/LinuxWebEngine.h"
#include "platform/linux/player/ScriptedSensors.h"
#include "platform/linux/player/VirtualScreens.h"
#include "player/core/DeviceFacts.h"
#include "player/core/PlatformApplication.h"
#include "player/core/PlatformFactory.h"
#include "player/core/SystemUrlOpener.h"

namespace tuvo {

// Whether the player's pauses and resumes (its lifecycle lines) are told on
// standard error (--verbose); by default a desktop application going to
// the background and back says nothing.
void setLifecycleLogShown(bool shown);

class LinuxPlatformFactory final : public PlatformFactory {
public:
    explicit LinuxPlatformFactory(const LaunchOptions& options);

    void traceOutput(const char* line) override;
    void lifecycleLog(const char* text) override;
    void showScriptError(const char* text) override;
    // On standard error, once per process for each kind: what the movie
    // holds, and how to build a player that runs it.
    void showUncompiledActionScriptAlert(UncompiledCode what) override;
    void scheduleAsyncService(CorePlayer& player, uint32_t budgetMs) override;
    // Explicit requests and the frame loop's ten-second mark both write.
    void statisticsLogRequest(CorePlayer& player, int32_t reason) override;
    // Whether the application is in front (the window has the focus and is
    // not minimised or hidden), and whether it is in the background
    // (minimised or hidden): frames run only while it is not. A window
    // behind another is inactive and plays on.
    bool isActive() override { return focused_ && !background_; }
    bool inBackground() override { return background_; }
    void setFocused(bool on) { focused_ = on; }
    void setBackground(bool on) { background_ = on; }
    // Headless, the calls that would leave the player are kept in the trace
    // log instead, one line each: "open-url: URL" for a URL handed to the
    // system (after its check; headlessUrlOpener) and "fscommand: COMMAND
    // ARGUMENTS".
    bool sendFsCommand(const char* command, const char* arguments) override;
    SystemUrlOpener* headlessUrlOpener() { return &urlCapture_; }
    // Headless, window operations are kept the same way: "window: displayState
    // fullScreen", "window: mouseLock on", "window: orientation rotatedLeft".
    void windowOperation(const char* what) override;
    // The application ends when its script asks (after "exiting"), through
    // the shell that runs the player.
    bool allowsApplicationExit() override { return true; }
    // The trace lines kept for the headless shell are written out first.
    [[noreturn]] void exitProcessNow(int32_t status) override;
    // The desktop's screen saver follows the idle mode (ScreenSaverControl).
    void applySystemIdleMode(int32_t mode) override;
    // The desktop's screens while its window is up, else the virtual
    // screen the launch gave.
    PlatformScreens* screens() override;
    // The one native window (made for the application's first
    // NativeWindow), and null before it.
    PlatformNativeWindow* createNativeWindow(CorePlayer& player) override;
    LinuxNativeWindow* nativeWindow() const { return nativeWindow_.get(); }
    // The stage's window: the desktop's while its window is up
    // (LinuxStageWindow).
    std::unique_ptr<PlatformWindow> createStageWindow() override;
    // Read once: this machine, the screens' main screen, and a touch screen
    // where the desktop has one (headless: the scripted touches').
    const DeviceFacts& deviceFacts() override;
    // The launch's permission settings answer (LinuxPermissions).
    DevicePermissions* permissions() override;
    // The headless shell's scripted sensors; the desktop's, the IIO sensor
    // service's (asked on first use).
    DeviceSensors* sensors() override;
    ScriptedSensors* scriptedSensors() { return &scriptedSensors_; }
    // StageText controls of the player's own (LinuxStageText), and the one
    // that edits now (null: none), which the shell's typing goes to.
    StageTextPlatform* createStageTextPlatform(StageTextListener* listener,
                                               const StageTextInitOptions& options) override;
    LinuxStageText* editingStageText() const { return stageTextFocus_->editing; }
    // Web views of the platform's engine (a factory the process installed
    // comes first: tests' own views).
    StageWebViewPlatform* createStageWebView(StageWebViewListener* listener, bool mediaRequiresUserAction) override;
    bool stageWebViewSupported() override;
    // Pictures encoded by the player's own encoders (LinuxMediaStream).
    PlatformMediaStream* createPictureStream(int32_t width, int32_t height, std::vector<uint32_t> pixels,
                                             bool transparent) override;
    // Inside the player before each tick: the engine's reports of this
    // player's web views, and their pictures.
    void deliverWebViews();
    // The desktop's controllers (SDL's) while its window is up.
    GameControllers* gameControllers() override;
    // The extensions the descriptor lists, found in the application's
    // folder on first use (LinuxExtensions; what is wrong with one is
    // traced).
    NativeExtensions* nativeExtensions() override;

    // The trace lines kept in headless mode (taken, and cleared).
    std::vector<std::string> takeTrace();
    // The budgets of the service passes scheduled so far (a copy: workers
    // schedule passes from their own threads).
    std::vector<uint32_t> scheduledServiceBudgets();

private:
    // Keeps the system URLs of a headless player in its trace log.
    class UrlCapture final : public SystemUrlOpener {
    public:
        explicit UrlCapture(LinuxPlatformFactory* platform) : platform_(platform) {}
        bool open(const char* url) override;

    private:
        LinuxPlatformFactory* platform_;
    };
    void keepTraceLine(std::string line);

    bool headless_;
    VirtualScreens virtualScreens_;
    std::unique_ptr<LinuxNativeWindow> nativeWindow_;
    std::unique_ptr<DeviceFacts> facts_;
    std::string permissionSettings_;
    std::unique_ptr<LinuxPermissions> permissions_;
    ScriptedSensors scriptedSensors_;
    std::unique_ptr<IioSensors> iioSensors_;
    std::shared_ptr<StageTextFocus> stageTextFocus_ = std::make_shared<StageTextFocus>();
    LinuxWebViewList webViews_;
    bool webEngineAllowed_;
    bool debugMode_;
    std::string applicationDirectory_;
    std::string descriptorText_;
    std::unique_ptr<LinuxExtensions> extensions_;
    UrlCapture urlCapture_{this};
    bool focused_ = true;
    bool background_ = false;
    std::mutex traceLock_;
    std::vector<std::string> trace_;
    std::mutex budgetLock_;
    std::vector<uint32_t> budgets_;
};

}  // namespace tuvo
