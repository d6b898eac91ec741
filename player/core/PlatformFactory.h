// PlatformFactory: what the player asks of the platform it runs on (its
// clock, its device, its windows and dialogs, where its output goes) and the
// platform objects it makes for the player. The shell makes one for each
// player it starts, keeps it for the player's life and hands it to the
// player (CorePlayer::setPlatformFactory); a player that was handed none
// asks the defaults below, which describe a platform that offers nothing:
// no windows, no device services, trace lines on standard output.
//
// The operations run on the player's thread unless they say otherwise.
// Objects a create operation answers belong to the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "player/core/UncompiledCode.h"
#include "player/core/AsyncMessageQueue.h"

namespace tuvo {

class CorePlayer;
struct DeviceFacts;
class DevicePermissions;
class DeviceSensors;
class GameControllers;
class NativeExtensions;
class PlatformMediaStream;
class PlatformNativeWindow;
class PlatformScreens;
class PlatformWindow;
class SecurityContext;
class StageTextListener;
class StageTextPlatform;
struct StageTextInitOptions;
class StageWebViewListener;
class StageWebViewPlatform;

class PlatformFactory {
public:
    virtual ~PlatformFactory() = default;

    // The defaults (one per process, without state: any thread may ask it).
    static PlatformFactory& defaults();

    // ---- the clock and the frame timer ----
    // Milliseconds of the monotonic platform clock (64 bits, no wrap).
    virtual double currentTimeMs();
    // Starts or stops the platform timer that drives the frame loop.
    virtual bool startPlatformTimer(int32_t intervalMs) {
        (void)intervalMs;
        return true;
    }
    virtual void stopPlatformTimer() {}
    // Schedules player.asyncMessages().service(budgetMs) on the player's
    // thread. Any thread may ask.
    virtual void scheduleAsyncService(CorePlayer& player, uint32_t budgetMs) {
        (void)player;
        (void)budgetMs;
    }
    // The lowest address of the main thread's stack.
    virtual uintptr_t threadStackBase();
    // The script time limit before content or the configuration sets one.
    virtual int32_t defaultScriptTimeout();

    // ---- the application ----
    // The application is active (in front, with the focus): what scripts
    // read; and whether it is in the background (minimised or hidden),
    // where frames run only for content that may run there.
    virtual bool isActive() { return true; }
    virtual bool inBackground() { return !isActive(); }
    virtual bool backgroundExecutionAllowed() { return false; }
    // What the platform offers the application object.
    virtual bool allowsApplicationExit() { return false; }
    virtual bool supportsNativeWindows() { return false; }
    virtual bool acceptsAutoExitSetting() { return false; }
    virtual bool supportsDefaultApplication() { return false; }
    virtual bool supportsStartAtLogin() { return false; }
    // Leaves the process now with the status, with no event and no window
    // closing (System.exit where the environment allows it); what the
    // player wrote is flushed first.
    [[noreturn]] virtual void exitProcessNow(int32_t status);
    // Lets the screen dim and lock as the system decides (normal), or keeps
    // it on while the application runs (keepAwake; CorePlayer's
    // SystemIdleMode).
    virtual void applySystemIdleMode(int32_t mode) { (void)mode; }
    // The fscommand hand-off; true when handled.
    virtual bool sendFsCommand(const char* command, const char* arguments) {
        (void)command;
        (void)arguments;
        return true;
    }
    // The URL of the page around the player as the platform reports it;
    // empty when there is none (an application's player has no page).
    virtual std::string contextForPlatformUrl() { return {}; }

    // ---- the device ----
    virtual const char* languageCode() { return "en"; }
    // The device the player runs on (computed once by the platform); the
    // default is a device nothing is known of.
    virtual const DeviceFacts& deviceFacts();
    virtual double screenDpi() { return 72; }
    // The device's screens (none: the platform describes none).
    virtual PlatformScreens* screens() { return nullptr; }
    // The consent the device's resources need (none: every kind unknown,
    // nothing can be asked).
    virtual DevicePermissions* permissions() { return nullptr; }
    // The motion and position sensors (none: every kind unsupported and
    // muted).
    virtual DeviceSensors* sensors() { return nullptr; }
    // The game controllers (none: GameInput is unsupported).
    virtual GameControllers* gameControllers() { return nullptr; }
    // The application's native extensions (none: it has none).
    virtual NativeExtensions* nativeExtensions() { return nullptr; }

    // ---- windows and the controls in them ----
    // The native window of the player's first NativeWindow, made once,
    // kept for the player's life; null where the platform has none (the
    // NativeWindow then reads as closed).
    virtual PlatformNativeWindow* createNativeWindow(CorePlayer& player) {
        (void)player;
        return nullptr;
    }
    // The platform's window of a stage, installed on its host when the
    // stage is made; null where the platform has none (the host keeps its
    // null window).
    virtual std::unique_ptr<PlatformWindow> createStageWindow();
    // A change of a stage window's state by script ("displayState
    // fullScreen", "mouseLock on", "orientation rotatedLeft"): the shell
    // applies it or records it.
    virtual void windowOperation(const char* what) { (void)what; }
    // The platform's text-input control for a StageText that reports to the
    // listener (null: the platform has none; the StageText is then disposed
    // from its start).
    virtual StageTextPlatform* createStageTextPlatform(StageTextListener* listener,
                                                       const StageTextInitOptions& options) {
        (void)listener;
        (void)options;
        return nullptr;
    }
    // The platform's web view for a StageWebView that reports to the
    // listener (null: none; the construction then fails). The default asks
    // the process's StageWebViewFactory.
    virtual StageWebViewPlatform* createStageWebView(StageWebViewListener* listener, bool mediaRequiresUserAction);
    // Whether createStageWebView can answer a web view here.
    virtual bool stageWebViewSupported();
    // The platform's media stream over a picture the camera or the photo
    // picker produced, in BitmapData's pixel layout (width * height
    // 0xAARRGGBB words, rows top to bottom, premultiplied when
    // transparent), encoded when the stream is loaded. Null: the platform
    // makes none.
    virtual PlatformMediaStream* createPictureStream(int32_t width, int32_t height, std::vector<uint32_t> pixels,
                                                     bool transparent) {
        (void)width;
        (void)height;
        (void)pixels;
        (void)transparent;
        return nullptr;
    }

    // ---- dialogs ----
    // The platform's display of a script error (a debugger is attached).
    virtual void showScriptError(const char* text) { (void)text; }
    // The platform's "Uncompiled ActionScript" alert: a movie holds
    // ActionScript this player cannot run (UncompiledCode.h).
    virtual void showUncompiledActionScriptAlert(UncompiledCode what) { (void)what; }
    // The platform's security notice (path or URL, the other party, whether
    // it is local); 2 when the user asked for the settings. The default
    // shows none.
    virtual int32_t showSecurityNotice(const char* pathOrUrl, const char* other, bool isLocal) {
        (void)pathOrUrl;
        (void)other;
        (void)isLocal;
        return 0;
    }
    // The permission prompt for reading data across domains: 3 allowed, 2
    // refused. The default has no prompt: it answers refused at once.
    virtual int32_t askUserPermission(SecurityContext* context, const char* requesterDomain,
                                      const char* requestedDomain) {
        (void)context;
        (void)requesterDomain;
        (void)requestedDomain;
        return 2;
    }

    // ---- logging ----
    // One line of trace output (without its line end).
    virtual void traceOutput(const char* line);
    // A line of the player's life log (pause, resume), on standard error by
    // default.
    virtual void lifecycleLog(const char* text);
    // A statistics line of the player is asked for: reason 1 (an explicit
    // request) or 2 (the ten-second mark of the frame loop). The default
    // writes it for reason 1 only; a platform may write more.
    virtual void statisticsLogRequest(CorePlayer& player, int32_t reason);
};

}  // namespace tuvo
