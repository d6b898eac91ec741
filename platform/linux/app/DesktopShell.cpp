// The window: SDL2 opens it and delivers mouse, touch, key and window
// events. Where the stage draws through the GPU and EGL can make a window
// surface over the window, the stage's display presents each frame that
// drew by swapping that surface; otherwise the shell shows the stage
// picture (SdlStagePresenter: the window's own framebuffer, no OpenGL), the
// area each frame changed and nothing for a frame that changed nothing. The
// pump turns at 60 Hz and sleeps in between until an event comes. SDL is
// opened here, at run time (SdlLibrary), so that the headless shell never
// loads it.
#include "platform/linux/app/DesktopShell.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "platform/linux/app/DesktopInput.h"
#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/SdlDesktopWindow.h"
#include "platform/linux/app/SdlNativeWindow.h"
#include "platform/linux/app/SdlAudioOutput.h"
#include "platform/linux/app/SdlMicrophone.h"
#include "platform/linux/player/V4l2Camera.h"
#include "player/core/CorePlayer.h"
#include "player/display/CameraRegistry.h"
#include "platform/linux/app/SdlClipboard.h"
#include "platform/linux/app/SdlScreenSaver.h"
#include "platform/linux/app/SdlGameControllers.h"
#include "platform/linux/app/SdlScreens.h"
#include "platform/linux/app/SdlStagePresenter.h"
#include "platform/linux/app/SdlWindowIcon.h"
#include "platform/linux/player/LinuxDeviceFacts.h"
#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/player/PngFileWriter.h"
#include "player/render/gl/StageNativeWindow.h"
#include "player/stage/StageHost.h"
#include "player/text/EditCommands.h"
#include "vm/gc/Telemetry.h"

namespace tuvo {

namespace {

// The SDL functions, once the desktop shell opened the library.
const SdlLibrary* sdl = nullptr;

// How the window shows the stage, settled after the first frame.
enum class WindowPresent { Undecided, Surface, Renderer };

}  // namespace

int runDesktopShell(DriverOptions options, int64_t runForMs, int32_t framesWanted, const std::string& pngDir) {
    std::string why;
    sdl = loadSdlLibrary(&why);
    if (!sdl) {
        std::fprintf(stderr, "tuvo-player: no window can be opened (%s); run it with --headless\n", why.c_str());
        return kRunBadInput;
    }
    sdl->SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive once, as touches
    sdl->SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    // The stage decides when the window holds the pointer (a press, until
    // its release): SDL does not capture on its own.
    sdl->SetHint(SDL_HINT_MOUSE_AUTO_CAPTURE, "0");
    // The screen saver stays the system's until the application keeps the
    // screen on (its idle mode). A termination signal ends the run as a
    // quit, as it does headless, not as a close of the window, which the
    // application may refuse.
    sdl->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    sdl->SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    PlayerDriver::installTerminationHandlers();
    if (sdl->Init(SDL_INIT_VIDEO) != 0) {
        std::fprintf(stderr, "tuvo-player: no window can be opened (%s); run it with --headless\n", sdl->GetError());
        return kRunBadInput;
    }
    options.clock = DriverClock::System;
    // The window draws a StageVideo plane's video under the stage.
    if (options.stageVideoPlanes < 0)
        options.stageVideoPlanes = 1;
    // Sound through SDL's audio device (clocked and unheard when none opens).
    options.audioOutput = [](CoreGlobals* g) -> SoundMixerCore* { return new SdlAudioOutput(g, sdl); };
    // The machine's cameras (Video4Linux2) and microphones (SDL's capture
    // devices) instead of the synthetic ones.
    CameraRegistry::instance().setEnumerator(std::make_unique<V4l2CameraEnumerator>());
    MicrophoneDeviceRegistry::instance().setEnumerator(std::make_unique<SdlMicrophoneEnumerator>(sdl));
    int status = kRunOk;
    // The window comes first, hidden, so that the stage's first display
    // (made while the movie starts) can present into it; it takes the
    // stage's size and shows once the movie is known. It is not made for
    // OpenGL: SDL would make an EGL surface of its own over it, which on
    // Wayland leaves the stage none.
    SDL_Window* window = sdl->CreateWindow("tuvo-player", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                                          options.width > 0 ? options.width : kDefaultWindowWidth,
                                          options.height > 0 ? options.height : kDefaultWindowHeight,
                                          SDL_WINDOW_RESIZABLE | SDL_WINDOW_HIDDEN);
    if (!window) {
        std::fprintf(stderr, "tuvo-player: no window can be opened (%s); run it with --headless\n", sdl->GetError());
        sdl->Quit();
        return kRunBadInput;
    }
    // Lives until the player is gone: the stage's EGL surface refers to it.
    // Installed even when SDL names no native window, so that the GL side
    // notes when its frames are read back instead.
    StageNativeWindow native;
    SdlEglWindow eglWindow;
    // The desktop's scale factor: the window opens that many times the
    // stage's size in device pixels, and the stage is drawn at their
    // resolution (the pointer's window pixels are the stage picture's).
    options.contentScale = desktopScaleFactor(sdl, window);
    sdlNativeWindow(sdl, window, &native, &eglWindow);
    setStageNativeWindow(&native);
    {
        // Text fields copy to and paste from the desktop's clipboard while
        // the window is up.
        SdlClipboard clipboard(sdl);
        setTextClipboard(&clipboard);
        SdlScreenSaver screenSaver(sdl);
        setScreenSaverControl(&screenSaver);
        // Screen and Capabilities answer for the desktop's displays and
        // its touch screen.
        SdlScreens screens(sdl, window, options.contentScale);
        SdlGameControllers controllers(sdl);
        // The application's native window is this one.
        SdlDesktopWindow desktopWindow(sdl, window);
        DesktopDevice device{&screens, sdl->GetNumTouchDevices() > 0 ? kTouchscreenFinger : kTouchscreenNone,
                             &desktopWindow, &controllers};
        setDesktopDevice(&device);
        struct Uninstall {
            ~Uninstall() {
                setTextClipboard(nullptr);
                setScreenSaverControl(nullptr);
                setDesktopDevice(nullptr);
            }
        } uninstall;
        // Frame files, when asked for, are what the window shows.
        native.capturing = !pngDir.empty();
        auto owned = std::make_unique<PlayerDriver>(options);
        PlayerDriver& driver = *owned;
        // The player (and the EGL surface of its display) goes before the
        // window it presents into.
        auto closeWindow = [&] {
            owned.reset();
            setStageNativeWindow(nullptr);
            eglWindow.release();
            sdl->DestroyWindow(window);
        };
        if (!driver.launch() || (driver.hasMovie() && !driver.runUntilMovieReady())) {
            std::fprintf(stderr, "tuvo-player: %s\n", driver.error().c_str());
            int launchStatus = driver.status() ? driver.status() : kRunBadInput;
            closeWindow();
            sdl->Quit();
            return launchStatus;
        }
        // The window opens at the size the launch chose (the movie's or the
        // descriptor's), named after the application or its movie.
        sdl->SetWindowTitle(window, driver.title().c_str());
        setSdlWindowIcon(sdl, window, driver.iconPath());
        sdl->SetWindowSize(window, driver.width(), driver.height());
        eglWindow.resize(driver.width(), driver.height());
        // A start in full screen (--fullscreen) asks the desktop before the
        // window is shown, the way Linux programs start so: the window
        // manager maps it over the whole screen at once.
        int32_t shownState = driver.displayState();
        // Where no window manager lays the window over the screen, SDL's
        // window keeps the size it was mapped at: it is mapped at the
        // screen's, and takes its own again when it first leaves full
        // screen.
        bool windowedSizePending = false;
        const int32_t windowedWidth = driver.width(), windowedHeight = driver.height();
        if (shownState) {
            SDL_Rect screen;
            if (sdl->GetDisplayBounds(std::max(sdl->GetWindowDisplayIndex(window), 0), &screen) == 0) {
                sdl->SetWindowSize(window, screen.w, screen.h);
                windowedSizePending = true;
            }
            sdl->SetWindowFullscreen(window, SDL_WINDOW_FULLSCREEN_DESKTOP);
        }
        sdl->ShowWindow(window);
        DesktopInput input(sdl, driver);
        // A screen smaller than the movie may give the window another size
        // than asked for: the stage is laid out in the size it got.
        int shownWidth = 0, shownHeight = 0;
        sdl->GetWindowSize(window, &shownWidth, &shownHeight);
        input.setWindowSize(shownWidth, shownHeight);
        if (shownWidth > 0 && shownHeight > 0 && (shownWidth != driver.width() || shownHeight != driver.height())) {
            eglWindow.resize(shownWidth, shownHeight);
            driver.resize(shownWidth, shownHeight);
        }
        WindowPresent presentMode = WindowPresent::Undecided;
        SdlStagePresenter presenter(sdl, window);
        uint64_t capturedWritten = 0;
        std::string pngError;
        // The system cursors of the stage's cursor kinds (made on first use).
        SDL_Cursor* cursors[5] = {};
        int32_t shownCursor = kCursorArrow;
        uint64_t start = sdl->GetTicks64();
        // A timed run ends after runForMs of wall time or once framesWanted
        // root frames were shown, whichever comes first.
        auto runOver = [&](uint64_t since) {
            if (runForMs >= 0 && sdl->GetTicks64() - since >= uint64_t(runForMs))
                return true;
            return framesWanted > 0 && driver.framesProcessed() >= framesWanted;
        };
        // The pump turns 60 times a second and when a frame falls due (or
        // as fast as presenting waits for the display's refresh); between
        // turns it sleeps until an event comes, which is handed to the
        // player at once.
        uint64_t nextTurn = start;
        for (bool running = true; running;) {
            SDL_Event e;
            for (bool more = true; more && running;) {
                uint64_t now = sdl->GetTicks64();
                more = now < nextTurn ? sdl->WaitEventTimeout(&e, int(nextTurn - now)) != 0 : sdl->PollEvent(&e) != 0;
                if (!more)
                    break;
                // Closing the window ends the application unless a
                // "closing" or "exiting" listener refuses.
                if (!input.deliver(e)) {
                    if (driver.closeWindow(PlayerDriver::CloseAsker::User))
                        running = false;
                } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
                    eglWindow.resize(e.window.data1, e.window.data2);
                } else if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_EXPOSED) {
                    // What the window showed was lost: the stage's display
                    // presents it anew, or the last picture is sent again.
                    if (presentMode == WindowPresent::Surface)
                        driver.redrawStage();
                    else if (presentMode == WindowPresent::Renderer)
                        presenter.refresh();
                }
            }
            if (!driver.player() || driver.exited() || PlayerDriver::terminationRequested()) {
                status = driver.status();
                break;
            }
            driver.tickNow();
            for (const std::string& line : driver.takeTrace())
                std::printf("%s\n", line.c_str());
            std::fflush(stdout);
            if (int32_t kind = driver.cursor(); kind != shownCursor && kind >= 0 && kind <= 4) {
                shownCursor = kind;
                static const SDL_SystemCursor kSystem[] = {SDL_SYSTEM_CURSOR_ARROW, SDL_SYSTEM_CURSOR_ARROW,
                                                           SDL_SYSTEM_CURSOR_HAND, SDL_SYSTEM_CURSOR_HAND,
                                                           SDL_SYSTEM_CURSOR_IBEAM};
                if (!cursors[kind])
                    cursors[kind] = sdl->CreateSystemCursor(kSystem[kind]);
                if (cursors[kind])
                    sdl->SetCursor(cursors[kind]);
                sdl->ShowCursor(kind == kCursorHidden ? SDL_DISABLE : SDL_ENABLE);
            }
            // The window follows the state script asked for.
            if (int32_t state = driver.displayState(); state != shownState) {
                shownState = state;
                sdl->SetWindowFullscreen(window, state ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0);
                if (!state && windowedSizePending) {
                    windowedSizePending = false;
                    sdl->SetWindowSize(window, windowedWidth, windowedHeight);
                }
            }
            input.followPointerLock();
            if (presentMode == WindowPresent::Undecided) {
                // The first frame made the stage's display (a frame is
                // drawn now if none was yet): it presents into the window,
                // or the picture read back from it is shown by the shell,
                // which then owns the window.
                if (!native.presenting)
                    driver.captureStage();
                presentMode = native.presenting ? WindowPresent::Surface : WindowPresent::Renderer;
                if (presentMode == WindowPresent::Renderer) {
                    // No surface was made over the EGL window: it goes
                    // before a renderer that may remake the window for GL.
                    setStageNativeWindow(nullptr);
                    eglWindow.release();
                    // With the stage's own GL context current on this
                    // thread, a renderer must not bring another.
                    if (native.refused)
                        std::fprintf(stderr, "tuvo-player: EGL made no surface over the window; the stage's GPU "
                                             "frames are read back to be shown\n");
                    std::string why;
                    if (!presenter.open(native.refused, &why)) {
                        std::fprintf(stderr, "tuvo-player: no window can be opened (%s); run it with --headless\n",
                                     why.c_str());
                        status = kRunBadInput;
                        break;
                    }
                }
            }
            bool waited = false;
            if (presentMode == WindowPresent::Surface) {
                // The tick presented its frame by swapping the window
                // surface (a frame that drew nothing swapped nothing).
                if (!pngDir.empty() && pngError.empty() && native.capturedCount != capturedWritten) {
                    capturedWritten = native.capturedCount;
                    PixelFrame shown;
                    shown.width = native.capturedWidth;
                    shown.height = native.capturedHeight;
                    shown.pixels = native.captured;
                    writeFramePng(pngDir, driver.framesProcessed(), shown, &pngError);
                }
            } else {
                PixelRect changed;
                if (const PixelFrame* picture = driver.stageChanges(&changed)) {
                    if (!pngDir.empty() && pngError.empty() &&
                        driver.framesProcessed() != int32_t(capturedWritten)) {
                        capturedWritten = uint64_t(driver.framesProcessed());
                        writeFramePng(pngDir, driver.framesProcessed(), *picture, &pngError);
                    }
                    // What the frames changed goes to the screen: the
                    // player's span of its present.
                    if (!changed.isEmpty()) {
                        TelemetrySpan screen(".rend.screen",
                                             driver.player() ? driver.player()->telemetry().session() : nullptr);
                        presenter.show(*picture, changed);
                    }
                    waited = presenter.waitedForRefresh();
                }
            }
            // The next turn: at once when presenting waited for the
            // display's refresh, else in 16 ms or when the next frame falls
            // due if that is sooner.
            int64_t due = driver.msUntilNextFrame();
            nextTurn = sdl->GetTicks64() + uint64_t(waited ? 0 : due >= 0 && due < 16 ? due : 16);
            if (runOver(start))
                running = false;
            status = driver.status();
        }
        for (SDL_Cursor* c : cursors)
            if (c)
                sdl->FreeCursor(c);
        // A content error, a truncated movie, the end of the memory.
        if (status == kRunBadInput && !driver.error().empty())
            std::fprintf(stderr, "tuvo-player: %s\n", driver.error().c_str());
        closeWindow();
        if (!pngError.empty()) {
            std::fprintf(stderr, "tuvo-player: %s\n", pngError.c_str());
            status = kRunBadInput;
        }
    }
    sdl->Quit();
    return status;
}

}  // namespace tuvo
