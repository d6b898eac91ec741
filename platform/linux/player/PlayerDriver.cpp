#include "platform/linux/player/PlayerDriver.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/linux/player/AppDescriptor.h"
#include "platform/linux/player/DriverDebugger.h"
#include "platform/linux/player/DriverTelemetry.h"
#include "platform/linux/player/LinuxWebEngine.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/player/StageProbe.h"
#include "platform/linux/port/PlatformClock.h"
#include "platform/linux/port/PlatformRandom.h"
#include "platform/linux/port/ProcessorCount.h"
#include "player/api/desktop/ApplicationObject.h"
#include "player/api/display/LegacyClipProperties.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/FrameContent.h"
#include "player/core/FrameLoop.h"
#include "player/core/NetworkASyncObject.h"
#include "player/core/PlayerApplicationState.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/movie/swf/MovieByteLoader.h"
#include "player/moviemodel/SwfMovie.h"
#include "player/net/file/FileReferenceManager.h"
#include "player/stage/StageHost.h"
#include "player/stage/StagePicture.h"
#include "player/telemetry/TelemetrySettings.h"
#include "vm/core/UtfConversions.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

// Movie files larger than this are refused.
constexpr int64_t kMaxMovieBytes = int64_t(1) << 30;

bool readWholeFile(const std::string& path, std::vector<uint8_t>& out, std::string& error) {
    // The content names the path: a link in its place is not followed.
    int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxMovieBytes) {
        error = path + ": not a regular file of a playable size";
        ::close(fd);
        return false;
    }
    out.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    ::close(fd);
    out.resize(done);
    return true;
}

}  // namespace

PlayerDriver::PlayerDriver(DriverOptions options)
    : options_(std::move(options)),
      width_(options_.width > 0 ? options_.width : kDefaultWindowWidth),
      height_(options_.height > 0 ? options_.height : kDefaultWindowHeight) {
    if (!(options_.contentScale > 0) || !std::isfinite(options_.contentScale))
        options_.contentScale = 1;
    width_ = deviceSize(width_);
    height_ = deviceSize(height_);
    fitWindowSize(&width_, &height_);
}

PlayerDriver::~PlayerDriver() {
    if (debugger_) {
        if (CorePlayer** s = slot())
            enterPlayer(*s, [&] { debugger_->stop(); });
        debugger_.reset();
    }
    if (telemetry_) {
        if (CorePlayer** s = slot())
            enterPlayer(*s, [&] { telemetry_->stop(); });
        telemetry_.reset();
    }
    if (launched_)
        AppRuntime::destroyInstance();
    if (clock_)
        setPlatformClock(nullptr);
    if (random_)
        setRandomSource(nullptr);
    setProcessorCountOverride(0);
    if (!tempDirectory_.empty()) {
        std::error_code ignored;
        std::filesystem::remove_all(tempDirectory_, ignored);
    }
}

namespace {

// True once the heap aborted for lack of memory (or is gone).
bool heapAborted() {
    heapInstanceLock().lock();
    bool blocked = heapEntryBlocked();
    heapInstanceLock().unlock();
    return blocked;
}

}  // namespace

bool PlayerDriver::ended() const {
    if (ended_)
        return true;
    if (!launched_ || !heapAborted())
        return false;
    // The first call to see the abort ends the run: nothing of the player
    // is touched again, whether or not the heap still holds it.
    ended_ = true;
    status_ = kRunBadInput;
    error_ = "out of memory: the player was shut down";
    // The host goes now, the player with it, deleted with everything they
    // own while the heap waits for its clients (a heap that went already
    // took them along).
    host_ = nullptr;
    launched_ = false;
    AppRuntime::destroyInstance();
    return true;
}

CorePlayer** PlayerDriver::slot() const {
    if (!host_ || !host_->platformApplication() || ended())
        return nullptr;
    CorePlayer** slot = &host_->platformApplication()->playerSlot();
    return *slot ? slot : nullptr;
}

CorePlayer* PlayerDriver::player() const {
    CorePlayer** s = slot();
    return s ? *s : nullptr;
}

PlayerDebuggerAgent* PlayerDriver::debuggerAgent() const { return debugger_ ? debugger_->agent() : nullptr; }

TelemetrySession* PlayerDriver::telemetrySession() const { return telemetry_ ? telemetry_->session() : nullptr; }

uint64_t PlayerDriver::now() const { return clock_ ? clock_->monotonicMillis() : systemMonotonicMillis(); }

bool PlayerDriver::launch() {
    if (options_.clock == DriverClock::Virtual) {
        clock_ = std::make_unique<VirtualClock>(options_.epochMillis);
        setPlatformClock(clock_.get());
        random_ = std::make_unique<SeededRandomSource>(options_.randomSeed);
        setRandomSource(random_.get());
        setProcessorCountOverride(1);
        setenv("TZ", options_.timeZone.empty() ? "UTC" : options_.timeZone.c_str(), 1);
        tzset();
    }

    LaunchOptions launch;
    launch.headless = options_.clock == DriverClock::Virtual;
    launch.virtualScreenWidth = options_.screenWidth;
    launch.virtualScreenHeight = options_.screenHeight;
    launch.virtualScreenDpi = options_.screenDpi;
    launch.permissions = options_.permissions;
    launch.webViews = options_.webViews;
    launch.debugBuiltin = options_.debug == DebugMode::On;
    launch.audioOutput = options_.audioOutput;
    std::string renderMode;  // the descriptor's initialWindow/renderMode
    int32_t windowWidth = 0, windowHeight = 0;  // and its width and height
    int32_t maxSwfVersion = 51;  // the descriptor's newest SWF version
    std::string namespaceVersion;  // and the runtime version its namespace names
    // The movie or application directory named on the command line is the
    // user's choice: a link there is followed, and the directory it leads
    // to is the application's. Inside the application no link is followed.
    char* real = ::realpath(options_.target.c_str(), nullptr);
    struct stat st {};
    if (!real || ::stat(real, &st) != 0) {
        error_ = options_.target + ": " + std::strerror(errno);
        status_ = kRunBadInput;
        std::free(real);
        return false;
    }
    std::string target = real;
    std::free(real);
    if (S_ISDIR(st.st_mode)) {
        AppDescriptor descriptor;
        std::string why;
        if (!AppDescriptor::read(target, descriptor, why)) {
            error_ = why;
            status_ = kRunBadInput;
            return false;
        }
        launch.applicationDirectory = target;
        launch.contentPath = descriptor.content;
        if (descriptor.root)
            launch.applicationName = descriptor.root->childText("name");
        launch.applicationId = descriptor.id;
        launch.descriptorNamespace = descriptor.namespaceUri;
        launch.descriptorText = descriptor.text;
        launch.applicationVersion = descriptor.versionNumber;
        launch.debugBuiltin |= descriptor.debug;
        renderMode = descriptor.renderMode;
        windowWidth = descriptor.windowWidth;
        windowHeight = descriptor.windowHeight;
        launch.initialWindow = descriptor.initialWindow;
        if (descriptor.renderMode == "direct")
            launch.depthAndStencil = descriptor.depthAndStencil ? 1 : 0;
        maxSwfVersion = descriptor.maxSwfMajorVersion;
        namespaceVersion = descriptor.runtimeVersion;
        int32_t largest = 0;
        for (const auto& [side, path] : descriptor.icons)
            if (side > largest) {
                largest = side;
                iconPath_ = target + "/" + path;
            }
    } else {
        std::filesystem::path movie(target);
        launch.applicationDirectory = movie.parent_path().string();
        launch.contentPath = movie.filename().string();
        launch.applicationId = "tuvo.player.headless";
    }
    // The window's title: the application's name, else the name of its
    // movie file (as the command line gave it), else of its directory.
    title_ = launch.applicationName;
    if (title_.empty())
        title_ = std::filesystem::path(S_ISDIR(st.st_mode) ? launch.contentPath : options_.target).filename().string();
    if (title_.empty())
        title_ = std::filesystem::path(target).filename().string();
    if (options_.dataDirectory.empty()) {
        char pattern[] = "/tmp/tuvo-headless-XXXXXX";
        if (!mkdtemp(pattern)) {
            error_ = std::string("cannot make a documents directory: ") + std::strerror(errno);
            status_ = kRunBadInput;
            return false;
        }
        tempDirectory_ = pattern;
        launch.dataDirectory = tempDirectory_;
    } else {
        launch.dataDirectory = options_.dataDirectory;
    }

    // The stage's display follows the descriptor: the GPU in the gpu and
    // direct modes (where an EGL device answers), software otherwise. The
    // launch sets the player's mode before it makes the window.
    launch.initialWindow.renderMode = std::max(WindowInitRecord::renderModeOf(renderMode.c_str()), 0);
    launch.initialWindowTitle = title_;
    host_ = AppRuntime::instance();
    if (!host_->launch(launch)) {
        error_ = "the player could not be launched";
        status_ = kRunBadInput;
        return false;
    }
    launched_ = true;
    // The audio output's time starts with the run.
    if (CoreGlobals* g = host_->player() ? host_->player()->globals() : nullptr)
        g->audioOutput();
    std::string url = "app:/" + launch.contentPath;
    // The movie's own version lowers the API level; one newer than the
    // application allows is not played.
    host_->setSwfVersion(maxSwfVersion);
    if (!launch.contentPath.empty() &&
        !host_->limitSwfVersion(url.c_str(), AppRuntime::apiLevelForNamespaceVersion(namespaceVersion))) {
        error_ = launch.contentPath + ": the movie's SWF version is newer than " + std::to_string(maxSwfVersion) +
                 ", the newest this application plays";
        status_ = kRunBadInput;
        return false;
    }
    host_->createMovieSecurityContext(url.c_str());

    // Telemetry starts before the movie loads, so that its loading is
    // measured too. The user's address serves when the application's
    // folder names none.
    if (!options_.telemetryAddress.empty())
        TelemetrySettings::instance().setKey("TelemetryAddress", options_.telemetryAddress.c_str());
    if (CorePlayer** s = slot()) {
        auto telemetry = std::make_unique<DriverTelemetry>();
        bool started = false;
        enterPlayer(*s, [&] { started = telemetry->start(*s, launch.applicationDirectory, options_.telemetryClock); });
        if (started)
            telemetry_ = std::move(telemetry);
    }
    TelemetrySettings::releaseInstance();

    if (launch.contentPath.empty())
        return true;  // an application without a movie
    hasMovie_ = true;
    if (!loadRootMovieBytes) {
        error_ = "this build plays no movies (the movie subsystem is not linked in)";
        status_ = kRunBadInput;
        return false;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    if (!readWholeFile(launch.applicationDirectory + "/" + launch.contentPath, bytes, why)) {
        error_ = why;
        // An application's source folder (its movie's description, no
        // movie yet) is played once it is built.
        std::error_code ignored;
        if (S_ISDIR(st.st_mode) &&
            !std::filesystem::exists(launch.applicationDirectory + "/" + launch.contentPath, ignored))
            for (const auto& entry : std::filesystem::directory_iterator(target, ignored))
                if (entry.path().extension() == ".movie") {
                    std::string name = std::filesystem::path(target).filename().string();
                    error_ += "\n" + options_.target + " is an application's source folder: scripts/build-app " +
                              options_.target + " builds its player, build/apps/" + name + "/" + name +
                              ", which plays it";
                    break;
                }
        status_ = kRunBadInput;
        return false;
    }
    CorePlayer*& slot = host_->platformApplication()->playerSlot();
    // The debugger the user asked for is reached before the movie's first
    // script runs, so that it sees the movie from its start; a debugger
    // that is not there fails the launch.
    if (!options_.debuggerAddress.empty()) {
        DebuggerAddress address;
        std::string why;
        if (!DebuggerAddress::parse(options_.debuggerAddress, options_.debuggerListen, address, why)) {
            error_ = "the debugger's address: " + why;
            status_ = kRunBadInput;
            return false;
        }
        auto debugger = std::make_unique<DriverDebugger>();
        bool reached = false;
        // The version byte of the movie's header.
        uint32_t version = bytes.size() > 3 ? bytes[3] : 0;
        if (slot)
            enterPlayer(slot, [&] { reached = debugger->start(slot, address, url, version); });
        if (!reached) {
            error_ = "no debugger at " + options_.debuggerAddress;
            status_ = kRunBadInput;
            return false;
        }
        debugger_ = std::move(debugger);
    }
    bool loaded = false;
    enterPlayer(slot, [&] { loaded = loadRootMovieBytes(slot, bytes.data(), bytes.size(), url.c_str(), &why); });
    if (ended())
        return false;
    if (!loaded) {
        error_ = why.empty() ? "the movie could not be loaded" : why;
        status_ = kRunBadInput;
        return false;
    }
    // The StageVideo planes the shell draws under the stage.
    if (options_.stageVideoPlanes >= 0)
        if (StageHost* stage = slot ? slot->mainStageHost() : nullptr)
            stage->setOfferedStageVideoPlanes(options_.stageVideoPlanes);
    // The quality and the full screen the command line asked for, as the
    // movie's first script would set them.
    if (!options_.quality.empty()) {
        bool known = false;
        enterPlayer(slot, [&] { known = setQualityByName(slot, options_.quality.c_str()); });
        if (!known) {
            error_ = "--quality: \"" + options_.quality +
                     "\" is none of low, medium, high, best, 8x8, 8x8linear, 16x16, 16x16linear";
            status_ = kRunBadInput;
            return false;
        }
    }
    if (options_.fullScreen)
        if (StageHost* stage = slot ? slot->mainStageHost() : nullptr)
            enterPlayer(slot, [&] { stage->setDisplayState(DisplayState::FullScreenInteractive); });
    // A movie whose bytes end before its header's length plays what
    // arrived; the run ends with the content-error status and says so.
    const MovieByteLoader& arrived = host_->rootMovie()->bytes;
    if (arrived.headerComplete() && !arrived.complete()) {
        status_ = kRunBadInput;
        error_ = options_.target + " is truncated: " + std::to_string(arrived.present()) + " of its " +
                 std::to_string(arrived.capacity()) + " bytes are there";
    }
    // The window opens at the size the shell was given, else at the
    // descriptor's, else at the movie's stage, within the picture's limit;
    // the stage is laid out in it by its scale mode and alignment.
    int32_t w = options_.width, h = options_.height;
    if (w <= 0 || h <= 0) {
        w = windowWidth;
        h = windowHeight;
    }
    if ((w <= 0 || h <= 0) && host_->rootMovie()) {
        w = host_->rootMovie()->stageWidth;
        h = host_->rootMovie()->stageHeight;
    }
    if (w > 0 && h > 0) {
        // The stage is drawn at the window's device pixels, the chosen
        // size its logical one.
        if (options_.contentScale != 1)
            enterPlayer(slot, [&] {
                if (DisplayList* list = slot->displayList())
                    list->contentScale = float(options_.contentScale);
            });
        w = deviceSize(w);
        h = deviceSize(h);
        fitWindowSize(&w, &h);
        width_ = w;
        height_ = h;
        inputEntry([&](PlayerInput* in) { in->resize(w, h); });
    }
    return !ended();
}

bool PlayerDriver::runUntilMovieReady(uint32_t maxMs) {
    CorePlayer* p = player();
    if (!p)
        return false;
    uint64_t end = now() + maxMs;
    while (!(p->isPlaying() && p->frameLoop()->started())) {
        if (p->isPlaying()) {
            CorePlayer** s = slot();
            enterPlayer(*s, [&] { (*s)->frameLoop()->startPlaying(); });
            if (!(p = player()))
                return false;
            continue;
        }
        if (now() >= end)
            return false;
        deliverAsync();
        tickAt(now() + 1);
        if (!(p = player()))
            return false;
    }
    // The root content is there: the application hears how it was
    // started (a launch of its own, no arguments).
    if (!launchInvoked_) {
        launchInvoked_ = true;
        CorePlayer*& slot = *this->slot();
        enterPlayer(slot, [&] {
            if (ApplicationObject* application = applicationObjectOf(slot->vmCore()))
                application->dispatchInvoke(0, nullptr, nullptr);
        });
        serveExitRequest();
    }
    return player() != nullptr;
}

void PlayerDriver::tickAt(uint64_t ms) {
    if (clock_ && ms > now())
        clock_->set(ms);
    CorePlayer** s = slot();
    if (!s)
        return;
    // On the virtual clock the transfers under way finish first (real
    // time, at most 30 s), so that all they report is queued when the tick
    // runs: two runs of a movie see it at the same frame. The desktop
    // window's ticks never wait: its transfers report as they go.
    if (clock_) {
        networkRegistry().waitForWorkers(*s, 30000);
        if (FileReferenceManager* files = existingFileReferencesOf(*s))
            files->waitForWorkers(30000);
    }
    // A debugger holds the player after a frame that talked until it
    // acknowledges; its messages are handled meanwhile.
    if (debugger_) {
        bool halted = false;
        enterPlayer(*s, [&] {
            halted = debugger_->beforeTick(clock_ ? DriverDebugger::HaltWait::Block : DriverDebugger::HaltWait::Skip);
        });
        if (halted || !(s = slot()))
            return;
    }
    // The web engine's work since the last tick, then its reports to the
    // player's web views (its own processes draw and load meanwhile: no
    // tick waits for them).
    if (LinuxWebEngine::runsHere()) {
        LinuxWebEngine::pump();
        enterPlayer(*s, [&] { static_cast<PlatformPlayer*>(*s)->linuxPlatform().deliverWebViews(); });
        if (!(s = slot()))
            return;
    }
    runPlayerTick(*s);
    if (telemetry_ && (s = slot()))
        enterPlayer(*s, [&] { telemetry_->tick(); });
    noteFrames();
    serveExitRequest();
}

void PlayerDriver::noteContentError() {
    CorePlayer* p = player();
    if (!p || !p->contentError() || status_ == kRunBadInput)
        return;
    status_ = kRunBadInput;
    error_ = "the movie's content is not valid";
    if (!p->contentErrorReason().empty())
        error_ += ": " + p->contentErrorReason();
}

void PlayerDriver::noteFrames() {
    noteContentError();
    CorePlayer* p = player();
    if (!p)
        return;
    int32_t total = p->frameLoop()->totalFrames();
    while (framesSeen_ < total) {
        framesSeen_ += 1;
        if (frameHook_)
            frameHook_(framesSeen_);
    }
    if (p->vmCore() && p->vmCore()->uncaughtErrorCount() > 0 && status_ == kRunOk)
        status_ = kRunScriptError;
}

// The next tick of a running movie: its due time when that is still ahead.
static bool nextDueTime(CorePlayer* p, uint64_t now, uint64_t* due) {
    if (!p || !p->isPlaying() || !p->frameLoop()->started() || p->lifecycle().isPaused())
        return false;
    double t = std::ceil(p->frameLoop()->frameDueTime());
    if (!(t > double(now)))
        return false;
    *due = uint64_t(t);
    return true;
}

namespace {

volatile sig_atomic_t gTerminationRequested = 0;

void onTerminationSignal(int) { gTerminationRequested = 1; }

}  // namespace

void PlayerDriver::requestTermination() { gTerminationRequested = 1; }

bool PlayerDriver::terminationRequested() { return gTerminationRequested != 0; }

void PlayerDriver::installTerminationHandlers() {
    struct sigaction action = {};
    action.sa_handler = &onTerminationSignal;
    sigemptyset(&action.sa_mask);
    for (int signal : {SIGTERM, SIGINT, SIGHUP})
        sigaction(signal, &action, nullptr);
}

// A frame that fell due while the loop stood still (a pause, an inactive
// application) and can run now.
// The display pump's period (60 ticks a second).
constexpr uint64_t kHeldFramePumpMs = 16;

static bool frameOverdue(CorePlayer* p, uint64_t now) {
    return p && p->isPlaying() && p->frameLoop()->started() && !p->lifecycle().isPaused() && !p->platform().inBackground() &&
           !(std::ceil(p->frameLoop()->frameDueTime()) > double(now));
}

void PlayerDriver::advance(uint32_t ms) {
    uint64_t target = now() + ms;
    // It runs at once, and the loop takes up its pace from there, rather
    // than at the end of the span.
    if (ms > 0 && frameOverdue(player(), now()))
        tickAt(now());
    for (;;) {
        if (terminationRequested() || exited_)
            return;
        uint64_t due;
        if (nextDueTime(player(), now(), &due) && due < target) {
            tickAt(due);
            continue;
        }
        // A frame due that the player held (its timeline waits for the
        // stream sound it follows) is tried again at the display pump's
        // pace, as the window's vertical blank would.
        if (frameOverdue(player(), now()) && now() + kHeldFramePumpMs < target) {
            tickAt(now() + kHeldFramePumpMs);
            continue;
        }
        tickAt(target);
        return;
    }
}

void PlayerDriver::tickNow() { tickAt(now()); }

int64_t PlayerDriver::msUntilNextFrame() {
    CorePlayer* p = player();
    if (!p || !p->isPlaying() || !p->frameLoop()->started() || p->lifecycle().isPaused())
        return -1;
    double t = std::ceil(p->frameLoop()->frameDueTime());
    return t > double(now()) ? int64_t(t) - int64_t(now()) : 0;
}

void PlayerDriver::nextFrame() {
    uint64_t due;
    if (nextDueTime(player(), now(), &due))
        tickAt(due);
    else
        tickAt(now() + 1);
}

void PlayerDriver::frames(int32_t n) {
    CorePlayer* p = player();
    if (!p || !p->isPlaying())
        return;  // nothing plays: no frame will come
    int32_t goal = framesSeen_ + n;
    // A player whose frames never run (paused, inactive) gives up after a
    // minute of virtual time per frame asked for.
    uint64_t limit = now() + uint64_t(n > 0 ? n : 0) * 60000;
    while (framesSeen_ < goal && now() < limit && player() && !terminationRequested() && !exited_)
        nextFrame();
}

void PlayerDriver::deliverAsync() {
    mainThreadQueue().runPending();
    serveExitRequest();
}

// ---- the application's end ----

bool PlayerDriver::endApplication(int32_t status) {
    CorePlayer** s = slot();
    if (exited_ || !s)
        return exited_;
    CorePlayer*& slot = *s;
    bool cancelled = false;
    enterPlayer(slot, [&] {
        slot->application().cancelExit();
        if (ApplicationObject* application = applicationObjectOf(slot->vmCore()))
            cancelled = application->dispatchExiting();
    });
    if (cancelled || ended() || !player())
        return false;
    exited_ = true;
    exitStatus_ = status;
    // The frame in progress ends and no tick runs after it; the player
    // closes with the driver, storing what it keeps.
    player()->requestQuit();
    return true;
}

bool PlayerDriver::closeWindow(CloseAsker asker) {
    const bool byUser = asker == CloseAsker::User;
    CorePlayer** s = slot();
    if (exited_ || !s)
        return exited_;
    CorePlayer*& slot = *s;
    LinuxNativeWindow* window = static_cast<PlatformPlayer*>(slot)->linuxPlatform().nativeWindow();
    if (!window || window->isClosed())
        return endApplication(kRunOk);
    bool closed = false;
    bool autoExit = true;
    enterPlayer(slot, [&] {
        closed = window->finishClose(byUser);
        if (ApplicationObject* application = applicationObjectOf(slot->vmCore()))
            autoExit = application->autoExit();
    });
    noteContentError();
    if (!closed || ended() || !player())
        return false;
    return autoExit ? endApplication(kRunOk) : false;
}

void PlayerDriver::serveExitRequest() {
    CorePlayer* p = player();
    if (p && !exited_)
        if (LinuxNativeWindow* window = static_cast<PlatformPlayer*>(p)->linuxPlatform().nativeWindow();
            window && window->closePending())
            closeWindow(CloseAsker::Script);
    p = player();
    if (p && !exited_ && p->application().exitRequested())
        endApplication(p->application().exitStatus());
}

// ---- input ----

void PlayerDriver::inputEntry(const std::function<void(PlayerInput*)>& work) {
    CorePlayer** s = slot();
    if (!s)
        return;
    CorePlayer*& slot = *s;
    enterPlayer(slot, [&] {
        PlayerInput* input = slot->input();
        if (!input)
            return;
        slot->application().noteShellInput();
        slot->setUserInteraction(true);
        work(input);
        slot->setUserInteraction(false);
    });
    noteContentError();
    serveExitRequest();
}

namespace {

void buttonDown(PlayerInput* in, double x, double y, int32_t clicks, MouseButton button) {
    if (button == MouseButton::Left)
        in->mouseDown(x, y, clicks);
    else
        in->otherButtonDown(button, x, y, clicks);
}

void buttonUp(PlayerInput* in, double x, double y, int32_t clicks, MouseButton button) {
    if (button == MouseButton::Left)
        in->mouseUp(x, y, clicks);
    else
        in->otherButtonUp(button, x, y, clicks);
}

}  // namespace

void PlayerDriver::tap(double x, double y, int32_t clicks, MouseButton button) {
    // A touch as the shell sends it: a forced move to the point and the
    // press, then the release.
    inputEntry([&](PlayerInput* in) {
        in->mouseMove(x, y, PointerMove::Always);
        buttonDown(in, x, y, clicks, button);
        buttonUp(in, x, y, clicks, button);
    });
}

void PlayerDriver::press(double x, double y, int32_t clicks, MouseButton button) {
    inputEntry([&](PlayerInput* in) {
        in->mouseMove(x, y, PointerMove::Always);
        buttonDown(in, x, y, clicks, button);
    });
}

void PlayerDriver::move(double x, double y) {
    inputEntry([&](PlayerInput* in) { in->mouseMove(x, y, PointerMove::IfMoved); });
}

void PlayerDriver::release(double x, double y, int32_t clicks, MouseButton button) {
    inputEntry([&](PlayerInput* in) { buttonUp(in, x, y, clicks, button); });
}

bool PlayerDriver::tapObject(const std::string& path, std::string& error) {
    CorePlayer* p = player();
    StageHost* stage = p ? p->mainStageHost() : nullptr;
    bool found = false;
    bool placed = false;
    double x = 0;
    double y = 0;
    if (stage && stage->displayList()) {
        enterPlayer(p, [&] {
            DisplayNode* node = findObjectAtPath(stage->displayList(), path, ProbeReach::Visible);
            found = node != nullptr;
            placed = found && objectTapPoint(stage->displayList(), node, x, y);
        });
    }
    if (!placed) {
        error = found ? "the object at " + path + " has no bounds to tap"
                      : "no visible object of the stage has the path " + path;
        return false;
    }
    tap(x, y);
    return true;
}

ScriptedFileDialogs& PlayerDriver::fileDialogs() {
    if (!fileDialogsSet_) {
        if (CorePlayer* p = player()) {
            setFileDialogs(p, &fileDialogs_);
            fileDialogsSet_ = true;
        }
    }
    return fileDialogs_;
}

std::string PlayerDriver::queryObject(const std::string& path) {
    std::string line = "query " + path + ": ";
    CorePlayer* p = player();
    StageHost* stage = p ? p->mainStageHost() : nullptr;
    std::string seen = "none";
    if (stage && stage->displayList()) {
        enterPlayer(p, [&] {
            if (DisplayNode* node = findObjectAtPath(stage->displayList(), path, ProbeReach::All))
                seen = describeObject(node);
        });
    }
    return line + seen;
}

void PlayerDriver::touch(int32_t id, double x, double y, TouchPhase phase) {
    inputEntry([&](PlayerInput* in) { in->touch(id, x, y, phase); });
}

void PlayerDriver::pointerTouch(double x, double y, TouchPhase phase) {
    inputEntry([&](PlayerInput* in) { in->pointerTouch(x, y, phase); });
}

void PlayerDriver::wheel(double x, double y, int32_t dx, int32_t dy) {
    if (dy)
        inputEntry([&](PlayerInput* in) { in->mouseWheel(x, y, dy, WheelAxis::Vertical); });
    if (dx)
        inputEntry([&](PlayerInput* in) { in->mouseWheel(x, y, dx, WheelAxis::Horizontal); });
}

void PlayerDriver::gesture(const GestureEventData& data) {
    inputEntry([&](PlayerInput* in) { in->gesture(data); });
}

void PlayerDriver::key(const ZarvelKey& key) {
    keyDown(key);
    keyPress(key);
    keyUp(key);
    // The modifiers were held for this key alone: the pointer events after
    // it carry none.
    if (key.shift || key.control || key.alternate || key.command)
        setModifiers(KeyModifiers{});
}

void PlayerDriver::setModifiers(const KeyModifiers& held) {
    inputEntry([&](PlayerInput* in) { in->setModifiers(held); });
}

int32_t PlayerDriver::cursor() {
    int32_t kind = kCursorArrow;
    CorePlayer* p = player();
    if (p && p->mainStageHost())
        enterPlayer(p, [&] { kind = p->mainStageHost()->cursorType(); });
    return kind;
}

int32_t PlayerDriver::displayState() {
    CorePlayer* p = player();
    return p && p->mainStageHost() ? int32_t(p->mainStageHost()->displayState()) : 0;
}

bool PlayerDriver::mouseLocked() {
    CorePlayer* p = player();
    return p && p->mainStageHost() && p->mainStageHost()->isMouseLocked();
}

namespace {

// The desktop's editing shortcuts: Ctrl with A, C, X or V (in any layout:
// the letter the key makes) is select all, copy, cut or paste, pressed as
// the edit command's own key with no modifiers (as a menu's command is);
// 0 for every other key. Ctrl with Alt is AltGr on some desktops, which
// types characters.
int32_t editShortcutOf(const ZarvelKey& key) {
    if (key.isSpecial || !key.control || key.alternate || key.command)
        return 0;
    switch (key.key) {
    case 'a': case 'A': return kKeySelectAll;
    case 'c': case 'C': return kKeyCopy;
    case 'x': case 'X': return kKeyCut;
    case 'v': case 'V': return kKeyPaste;
    default: return 0;
    }
}

}  // namespace

bool PlayerDriver::keyPress(const ZarvelKey& key) {
    ZarvelKey k = key;
    if (int32_t command = editShortcutOf(key)) {
        k = ZarvelKey();
        k.key = command;
        k.isSpecial = true;
    } else if (!key.isSpecial && (key.control || key.command)) {
        // Any other chord of Ctrl types nothing: the characters a desktop's
        // keyboard and input method make (AltGr's among them, which some
        // desktops report as Ctrl+Alt, and compositions) come as text of
        // their own.
        return false;
    }
    bool used = false;
    inputEntry([&](PlayerInput* in) {
        k.down = true;
        used = in->keyPress(k);
    });
    return used;
}

bool PlayerDriver::keyDown(const ZarvelKey& key) {
    bool prevented = false;
    inputEntry([&](PlayerInput* in) {
        ZarvelKey k = key;
        k.down = true;
        in->keyDown(k, &prevented);
    });
    return prevented;
}

void PlayerDriver::keyUp(const ZarvelKey& key) {
    inputEntry([&](PlayerInput* in) {
        ZarvelKey k = key;
        k.down = false;
        in->keyUp(k);
    });
}

namespace {

std::u16string utf16Of(const std::string& text) {
    std::u16string out(text.size(), u'\0');
    int64_t n = utf8ToUtf16(reinterpret_cast<const uint8_t*>(text.data()), text.size(), out.data(), out.size(),
                            TextDecoding::Lenient);
    out.resize(n > 0 ? size_t(n) : 0);
    return out;
}

}  // namespace

bool PlayerDriver::withEditingStageText(const std::function<bool(LinuxStageText*)>& use) {
    CorePlayer** s = slot();
    LinuxStageText* editing = s && *s ? static_cast<PlatformPlayer*>(*s)->linuxPlatform().editingStageText() : nullptr;
    if (!editing)
        return false;
    bool used = false;
    enterPlayer(*s, [&] { used = use(editing); });
    noteContentError();
    return used;
}

bool PlayerDriver::stageTextType(const std::string& text) {
    std::u16string units = utf16Of(text);
    return withEditingStageText([&](LinuxStageText* t) {
        t->type(units);
        return true;
    });
}

bool PlayerDriver::stageTextCompose(const std::string& text) {
    std::u16string units = utf16Of(text);
    return withEditingStageText([&](LinuxStageText* t) {
        t->compose(units);
        return true;
    });
}

void PlayerDriver::composeText(const std::string& text, int32_t selectionStart, int32_t selectionEnd) {
    std::u16string units = utf16Of(text);
    inputEntry([&](PlayerInput* in) { in->composeText(units, selectionStart, selectionEnd); });
}

void PlayerDriver::commitComposition(const std::string& text) {
    std::u16string units = utf16Of(text);
    inputEntry([&](PlayerInput* in) { in->commitComposition(units); });
}

bool PlayerDriver::stageTextKey(uint32_t keyCode) {
    return withEditingStageText([&](LinuxStageText* t) { return t->pressKey(keyCode); });
}

void PlayerDriver::sendActivation(Activation event) {
    bool active = event == Activation::Activate;
    if (active == activated_)
        return;
    CorePlayer** s = slot();
    if (!s)
        return;
    activated_ = active;
    CorePlayer*& slot = *s;
    enterPlayer(slot, [&] {
        PlayerVMCore* core = slot->vmCore();
        auto* platform = static_cast<PlatformPlayer*>(slot);
        // The listeners read the new state.
        platform->linuxPlatform().setFocused(active);
        LinuxNativeWindow* window = platform->linuxPlatform().nativeWindow();
        if (active) {
            if (core)
                core->broadcastActivation(Activation::Activate);
            if (window && core)
                window->setActive(true);
        } else {
            if (window && core)
                window->setActive(false);
            if (core)
                core->broadcastActivation(Activation::Deactivate);
            if (StageHost* stage = slot->mainStageHost())
                stage->saveFocusOnDeactivate();
        }
    });
}

void PlayerDriver::setFocused(bool focused) {
    focused_ = focused;
    // A window in the background heard "deactivate" when it went there;
    // coming back it hears "activate" if it has the focus then.
    if (!background_)
        sendActivation(focused ? Activation::Activate : Activation::Deactivate);
    serveExitRequest();
}

void PlayerDriver::setActive(bool active) {
    CorePlayer** s = slot();
    if (!s)
        return;
    if (active) {
        if (background_) {
            background_ = false;
            CorePlayer*& slot = *s;
            enterPlayer(slot, [&] {
                static_cast<PlatformPlayer*>(slot)->linuxPlatform().setBackground(false);
                slot->lifecycle().resume();
            });
        }
        if (focused_)
            sendActivation(Activation::Activate);
    } else {
        sendActivation(Activation::Deactivate);
        if (!background_ && (s = slot())) {
            background_ = true;
            CorePlayer*& slot = *s;
            enterPlayer(slot, [&] {
                static_cast<PlatformPlayer*>(slot)->linuxPlatform().setBackground(true);
                slot->lifecycle().pause();
            });
        }
    }
    serveExitRequest();
}

void PlayerDriver::resize(int32_t width, int32_t height) {
    // A size that does not change sends nothing.
    if (width <= 0 || height <= 0)
        return;
    fitWindowSize(&width, &height);
    if (width == width_ && height == height_)
        return;
    int32_t oldWidth = width_, oldHeight = height_;
    width_ = width;
    height_ = height;
    inputEntry([&](PlayerInput* in) { in->resize(width, height); });
    // The window's "resize" follows the stage's new layout, at the
    // window's place.
    CorePlayer** s = slot();
    LinuxNativeWindow* window = s ? static_cast<PlatformPlayer*>(*s)->linuxPlatform().nativeWindow() : nullptr;
    if (!window || window->isClosed() || !(*s)->vmCore())
        return;
    enterPlayer(*s, [&] {
        ScreenRect at = window->bounds();
        window->relayViewFrame({at.xmin, at.xmin + oldWidth, at.ymin, at.ymin + oldHeight},
                               {at.xmin, at.xmin + width, at.ymin, at.ymin + height});
    });
    noteContentError();
}

// ---- output ----

PixelFrame PlayerDriver::captureStage() {
    PixelFrame frame;
    bool drawn = false;
    if (CorePlayer** s = slot()) {
        CorePlayer*& slot = *s;
        enterPlayer(slot, [&] {
            if (FrameContent* content = slot->frameContent())
                drawn = content->captureStage(frame);
        });
    }
    if (!drawn)
        frame.fill(width_, height_, 0xffffffffu);
    return frame;
}

const PixelFrame* PlayerDriver::stageChanges(PixelRect* changed) {
    const PixelFrame* picture = nullptr;
    SRECT area = SRECT::empty();
    if (CorePlayer** s = slot()) {
        CorePlayer*& slot = *s;
        enterPlayer(slot, [&] {
            if (FrameContent* content = slot->frameContent())
                picture = content->takeStageChanges(&area);
        });
    }
    *changed = area.isEmpty() || !picture ? PixelRect{0, 0, 0, 0}
                                          : PixelRect{area.xmin, area.ymin, area.xmax - area.xmin, area.ymax - area.ymin};
    return picture;
}

void PlayerDriver::redrawStage() {
    CorePlayer** s = slot();
    if (!s)
        return;
    CorePlayer*& slot = *s;
    enterPlayer(slot, [&] {
        if (DisplayList* list = slot->displayList())
            list->dirty.invalidateAll(list->aaFactor);
    });
}

std::vector<PixelRect> PlayerDriver::takeInvalidatedRects() {
    std::vector<PixelRect> rects;
    CorePlayer* p = player();
    DisplayList* list = p ? p->displayList() : nullptr;
    if (!list)
        return rects;
    // The render passes note each rectangle they painted, in the window's
    // pixels, clipped to the stage.
    for (int32_t i = 0; i < list->screenRects.count; ++i) {
        const SRECT& r = list->screenRects.rects[i];
        if (r.xmin < r.xmax && r.ymin < r.ymax)
            rects.push_back(PixelRect{r.xmin, r.ymin, r.xmax - r.xmin, r.ymax - r.ymin});
    }
    list->screenRects.clear();
    return rects;
}

std::vector<std::string> PlayerDriver::takeTrace() {
    CorePlayer* p = player();
    return p ? static_cast<PlatformPlayer*>(p)->linuxPlatform().takeTrace() : std::vector<std::string>{};
}

}  // namespace tuvo
