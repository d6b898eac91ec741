// PlayerDriver: the player as both shells run it. It launches the host,
// ticks the frame loop, hands in input (taps, presses, touches, keys,
// resizes) and gives back the stage picture and the trace. On the virtual
// clock (the headless shell, the player's tests) one clock drives the frame
// clock, timers, getTimer and Date, random bytes come from a fixed stream
// and the processor count is 1, so two runs of one movie with one input give
// the same frames and trace; the desktop window runs it on the system clock.
#pragma once

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "player/base/PixelFrame.h"
#include "player/core/CoreGlobals.h"
#include "player/core/PlatformWindow.h"
#include "player/core/PlayerInput.h"
#include "player/net/file/FileDialogs.h"
#include "vm/core/DebugMode.h"

namespace tuvo {

class AppRuntime;
class CorePlayer;
class LinuxStageText;
class DriverDebugger;
class DriverTelemetry;
class PlayerDebuggerAgent;
class TelemetrySession;
class SeededRandomSource;
class VirtualClock;

// The window of an application that names no size and plays no movie.
constexpr int32_t kDefaultWindowWidth = 550;
constexpr int32_t kDefaultWindowHeight = 400;

enum class Activation : uint8_t;  // player/core/PlayerVMCore.h

// The clock a driver runs on: a virtual one that moves only when told (the
// headless shell, tests) or the system's (the desktop window).
enum class DriverClock { Virtual, System };

struct DriverOptions {
    DriverClock clock = DriverClock::Virtual;
    // An unpacked application directory, or a movie file (played from a
    // directory of its own with a default descriptor).
    std::string target;
    // The documents directory (empty: a directory removed at the end).
    std::string dataDirectory;
    // The wall-clock time the virtual clock starts at (ms since 1970).
    double epochMillis = 1.7e12;
    // The seed of the random stream.
    uint64_t randomSeed = 1;
    // The time zone (TZ) dates are shown in; empty: "UTC".
    std::string timeZone;
    // The window's size (0: the descriptor's initial window, else the
    // movie's stage, else 550 x 400).
    int32_t width = 0;
    int32_t height = 0;
    // Device pixels per stage pixel (a desktop's scale factor): the window
    // is that many times the size chosen above, and the stage is drawn at
    // its resolution (Stage.contentsScaleFactor).
    double contentScale = 1;
    // The screen of a run without a desktop (Screen, Capabilities): pixels
    // and pixels per inch, 0 for VirtualScreens' defaults.
    int32_t screenWidth = 0;
    int32_t screenHeight = 0;
    double screenDpi = 0;
    // The StageVideo planes the stage offers (their pictures are drawn under
    // the stage on both displays); -1: what the display offers (none).
    int32_t stageVideoPlanes = -1;
    // The answers to requests for consent (LinuxPermissions' settings).
    std::string permissions;
    // Whether StageWebView may start the platform's web engine (WebKitGTK,
    // where a display is).
    bool webViews = true;
    // Debug mode (vm/core/DebugMode.h), also when the descriptor asks for
    // it: error messages with their texts, stack traces with files and
    // lines.
    DebugMode debug = DebugMode::Off;
    // Makes the audio output (none: the clocked null output). It is made
    // at the launch, so that a clocked output's time starts there.
    AudioOutputFactory audioOutput;
    // The profiler a telemetry session connects to (HOST or HOST:PORT, the
    // port 7934 unless given) when the application's folder holds no
    // telemetry.cfg of its own; empty: none.
    std::string telemetryAddress;
    // The clock a telemetry session times its records on, in µs (null: the
    // system's steady clock, what a profiler measures work with; tests time
    // sessions on the run's virtual clock).
    uint64_t (*telemetryClock)() = nullptr;
    // The remote debugger to connect to ("HOST:PORT"), or with
    // debuggerListen the loopback port to wait on for one; empty: none.
    std::string debuggerAddress;
    bool debuggerListen = false;
    // The stage's quality at start (a StageQuality name: low, medium,
    // high, best, 8x8, 8x8linear, 16x16, 16x16linear; empty: the movie's
    // own), and a start in full screen (interactive, as a script asking
    // for it; Escape leaves it).
    std::string quality;
    bool fullScreen = false;
};

// Why a run stopped: 0 normal, 1 an uncaught script error, 2 bad input, a
// content error (invalid or truncated content) or the end of the memory.
enum RunStatus : int32_t { kRunOk = 0, kRunScriptError = 1, kRunBadInput = 2 };

class PlayerDriver {
public:
    explicit PlayerDriver(DriverOptions options);
    ~PlayerDriver();
    PlayerDriver(const PlayerDriver&) = delete;
    PlayerDriver& operator=(const PlayerDriver&) = delete;

    // Installs the virtual clock, the random stream and the processor count,
    // launches the host and starts the movie. False with error() set.
    bool launch();
    // Runs ticks until the movie plays (at most maxMs of virtual time);
    // then the application hears its launch ("invoke", once).
    bool runUntilMovieReady(uint32_t maxMs = 10000);
    // Moves the virtual clock by ms, ticking at every frame due on the way
    // and once at the end.
    void advance(uint32_t ms);
    // One tick at the clock's present time (the desktop pump).
    void tickNow();
    // Moves the clock to the next due frame and ticks there.
    void nextFrame();
    // How long until the next frame is due (ms, 0 when it is due now); -1
    // when none is (nothing plays, or the player is paused).
    int64_t msUntilNextFrame();
    // Runs until n more root frames were processed.
    void frames(int32_t n);

    // ---- ending on a signal ----
    // Asks every driver of the process to stop moving time at its next tick
    // (advance and frames return); safe inside a signal handler. The run
    // then ends as a quit does: the player closes, storing its shared
    // objects.
    static void requestTermination();
    static bool terminationRequested();
    // SIGTERM, SIGINT and SIGHUP request the termination.
    static void installTerminationHandlers();

    // ---- input (window pixels) ----
    // clicks: 2 for the second click of a double click; the left button
    // unless another is named.
    void tap(double x, double y, int32_t clicks = 1, MouseButton button = MouseButton::Left);
    void press(double x, double y, int32_t clicks = 1, MouseButton button = MouseButton::Left);
    void move(double x, double y);
    void release(double x, double y, int32_t clicks = 1, MouseButton button = MouseButton::Left);
    // A tap on the visible object at an instance path (StageProbe.h:
    // "homeBtns.TrubleBtn"), at its centre or the nearest point where it is
    // hit, hit tested as any tap is, so that what covers the object takes
    // it; false with the reason when no visible object of the stage has that
    // path or it has no bounds.
    bool tapObject(const std::string& path, std::string& error);
    void touch(int32_t id, double x, double y, TouchPhase phase);
    // The mouse's primary button as a touch point of the touch-point mode
    // (the press, drag and release come as the mouse as well).
    void pointerTouch(double x, double y, TouchPhase phase);
    // The wheel turned over the point by whole lines: dy away from the user
    // ("mouseWheel"), dx to the right ("mouseWheelHorizontal").
    void wheel(double x, double y, int32_t dx, int32_t dy);
    // A recognised gesture (delivered in the gesture input mode).
    void gesture(const GestureEventData& data);
    // A key down, its press, then up (a keyDown listener that prevents the
    // default stops the press).
    void key(const ZarvelKey& key);
    // The press of a key that is down (typing, focus keys); true when used.
    // Ctrl with A, C, X or V presses select all, copy, cut or paste; any
    // other chord of Ctrl (or the command key) with a character is not
    // pressed: a shortcut never types.
    bool keyPress(const ZarvelKey& key);
    // The pointer cursor the stage shows now (StageCursor: 0 hidden, 1
    // arrow, 2 button, 3 hand, 4 text beam); 1 without a stage.
    int32_t cursor();
    // The window state script asked for: 0 normal, 1 full screen, 2 full
    // screen with keyboard input; and whether the pointer is locked.
    int32_t displayState();
    bool mouseLocked();
    // A key down; true when script prevented its default handling.
    bool keyDown(const ZarvelKey& key);
    void keyUp(const ZarvelKey& key);
    // The modifier keys held now (the events after it carry them).
    void setModifiers(const KeyModifiers& held);
    // The application comes back from the background (its window restored
    // or shown again) or goes there (minimised or hidden): resume, then
    // "activate" to the application's listeners and to its window when it
    // has the focus; or "deactivate" to the window, then to the
    // application's listeners (unless the focus loss sent it already), and
    // pause: frames, timers and sound stop until it comes back.
    void setActive(bool active);
    // The window gains or loses the keyboard focus (another window comes to
    // the front): "activate" or "deactivate" as above, and the player plays
    // on. A desktop application does not stop for a window in front of it.
    void setFocused(bool focused);
    // The window's view takes a new size: the stage is laid out again,
    // then "resize" goes to the window.
    void resize(int32_t width, int32_t height);
    // Delivers the work other threads posted for the main thread.
    void deliverAsync();

    // ---- the StageText that edits ----
    // What the user types (UTF-8), the IME's composition so far (empty: none)
    // and the keys the control handles itself (Enter 13, Backspace 8) go to
    // the StageText that edits; false when none edits (or the key is not
    // one of those).
    bool stageTextType(const std::string& text);
    bool stageTextCompose(const std::string& text);
    bool stageTextKey(uint32_t keyCode);
    // The input method's composition so far (UTF-8; empty: abandoned), with
    // the selection inside it in UTF-16 units, and the text it ends with,
    // for the focused object when no StageText edits.
    void composeText(const std::string& text, int32_t selectionStart, int32_t selectionEnd);
    void commitComposition(const std::string& text);

    // ---- the application's end ----
    // The application's script asked to exit (NativeApplication.exit), or
    // the shell ends it (its window closed): "exiting" goes to the
    // application object first, and a listener that prevents it cancels
    // the exit. Otherwise the player quits, time stops moving (advance and
    // frames return) and status() is the exit's status. endApplication
    // answers whether the application ended.
    bool endApplication(int32_t status);
    // The application's window closes: asked by the user (a "closing"
    // listener that prevents it keeps the window open) or by
    // script's close (served once the script returned; "closing" cannot
    // refuse it). "close" follows, and an application that exits on its
    // own (autoExit) then ends as endApplication(0) ends it. Whether the
    // application ended; without an open window, endApplication(0).
    enum class CloseAsker { Script, User };
    bool closeWindow(CloseAsker asker);
    bool exited() const { return exited_; }

    // ---- output ----
    // Called with the number of each processed root frame (from 1).
    void onFrame(std::function<void(int32_t)> hook) { frameHook_ = std::move(hook); }
    // The stage as last drawn (the window's background when nothing draws).
    PixelFrame captureStage();
    // The stage's picture as last drawn, and in *changed the window area
    // that frames changed since the last call (empty: none changed, and a
    // window showing the picture need not be updated); null when nothing
    // draws yet. The picture stays valid until the next tick.
    const PixelFrame* stageChanges(PixelRect* changed);
    // The whole stage is drawn again at the next frame (a window whose
    // contents were lost shows it anew).
    void redrawStage();
    // The window rectangles the screen updates redrew since the last call
    // (at most four: nearby ones merge), and forgets them.
    std::vector<PixelRect> takeInvalidatedRects();
    std::vector<std::string> takeTrace();
    // "query PATH: " and what scripts see of the object at the path, hidden
    // or not (StageProbe.h's describeObject), or "query PATH: none".
    std::string queryObject(const std::string& path);
    // The answers of the player's file dialogs, in order (headless runs: a
    // dialog without an answer cancels).
    ScriptedFileDialogs& fileDialogs();
    int32_t framesProcessed() const { return framesSeen_; }
    uint64_t now() const;
    CorePlayer* player() const;
    AppRuntime* host() const { return host_; }
    // The player's telemetry session while one runs, else null.
    TelemetrySession* telemetrySession() const;
    // The player's debugger agent while a debugger is connected, else null.
    PlayerDebuggerAgent* debuggerAgent() const;
    // Why the run failed to start, or why its status is kRunBadInput.
    const std::string& error() const { return error_; }
    // True once an out-of-memory abort ended the player: the host is torn
    // down (the player with it, or they went with the heap) and nothing of
    // it is touched again; status() is then kRunBadInput and error() says
    // why.
    bool ended() const;
    // Whether the application names a movie to play.
    bool hasMovie() const { return hasMovie_; }
    // The window's size: after the launch the one it opens at (the
    // options', the descriptor's initial window, or the movie's stage,
    // within the stage picture's limit), then the last resize.
    int32_t width() const { return width_; }
    int32_t height() const { return height_; }
    // What the window is called: the application's name, else the file
    // name of its movie.
    const std::string& title() const { return title_; }
    // The window's icon: the largest of the descriptor's icons, a PNG file
    // inside the application directory (empty: none).
    const std::string& iconPath() const { return iconPath_; }
    // The exit's status once the application exited, else how the run went.
    int32_t status() const { return ended() ? kRunBadInput : exited_ ? exitStatus_ : status_; }

private:
    // Runs use on the StageText that edits, inside the player; false when
    // none edits.
    bool withEditingStageText(const std::function<bool(LinuxStageText*)>& use);
    // The player's slot while there is a player to enter (null before the
    // launch, once it is gone, and once ended()).
    CorePlayer** slot() const;
    void tickAt(uint64_t ms);
    void inputEntry(const std::function<void(PlayerInput*)>& work);
    // A content error ends the run's status as kRunBadInput, with the
    // reason the player kept.
    void noteContentError();
    void noteFrames();
    // A logical window length in device pixels.
    int32_t deviceSize(int32_t logical) const { return int32_t(std::lround(logical * options_.contentScale)); }
    // Runs the exit sequence the application's script asked for, if any.
    void serveExitRequest();
    // "activate" or "deactivate" unless the application heard it last.
    void sendActivation(Activation event);

    DriverOptions options_;
    std::unique_ptr<VirtualClock> clock_;
    std::unique_ptr<SeededRandomSource> random_;
    // Let go by ended() (the host is torn down at an abort).
    mutable AppRuntime* host_ = nullptr;
    std::string tempDirectory_;
    // An abort is noticed by whichever call comes first, const ones too.
    mutable std::string error_;
    mutable int32_t status_ = kRunOk;
    mutable bool ended_ = false;
    int32_t framesSeen_ = 0;
    int32_t width_;
    int32_t height_;
    std::string title_;
    std::string iconPath_;
    std::function<void(int32_t)> frameHook_;
    std::unique_ptr<DriverTelemetry> telemetry_;
    std::unique_ptr<DriverDebugger> debugger_;
    ScriptedFileDialogs fileDialogs_;
    bool fileDialogsSet_ = false;
    mutable bool launched_ = false;
    bool hasMovie_ = false;
    bool launchInvoked_ = false;
    bool exited_ = false;
    int32_t exitStatus_ = 0;
    // What the application was told last ("activate" or "deactivate"),
    // whether the window has the focus, and whether the player is in the
    // background (paused).
    bool activated_ = true;
    bool focused_ = true;
    bool background_ = false;
};

}  // namespace tuvo
