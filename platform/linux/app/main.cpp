// tuvo-player: plays an application directory or a movie file.
//
//   tuvo-player [options] APPDIR|movie.swf          a desktop window
//   tuvo-player --headless [options] APPDIR|movie.swf
//
// Headless runs need no display server: one virtual clock, a fixed random
// stream, one processor, scripted input, trace lines on standard output
// and, with --png, one PNG file per processed root frame (with --wav, the
// sound it mixed, on the same clock). Exit status: 0,
// 1 after an uncaught script error, 2 for bad input, invalid or truncated
// content, or the end of the memory (with the reason on standard error);
// an application that ends itself (NativeApplication.exit) gives its own.
//
// The player of an application (add_player_application) is this program
// with the application's script blocks compiled in; given no application
// directory or movie, it plays the folder it lies in.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/linux/app/DesktopShell.h"
#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/player/CurlHttpTransfer.h"
#include "platform/linux/player/LinuxPermissions.h"
#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/player/PlatformPlayer.h"
#include "platform/linux/player/PngFileWriter.h"
#include "platform/linux/player/WavFileSink.h"
#include "player/stage/StageDisplayPolicy.h"

namespace tuvo {
// Defined by the player of an application: it enters the records of the
// application's script blocks, compiled ahead of time into the executable,
// in the compiled-block table.
void registerCompiledScripts() __attribute__((weak));
}  // namespace tuvo

using namespace tuvo;

namespace {

// The most StageVideo planes a run may ask the stage to offer.
constexpr long kMaxStageVideoPlanes = 4;

// Goes to standard output for --help, and to standard error when there is nothing to play. The
// text is separate from the parsing: main matches its own options by name and leaves the action
// words to isHeadlessActionWord, so a new option has to be added here by hand as well.
const char kUsage[] =
    "usage: tuvo-player [--headless] [options] APPDIR|movie.swf\n"
    "  --version             print the version\n"
    "  --headless            no window: a virtual clock and scripted input\n"
    "  --png DIR             write frame-NNNN.png for every processed root frame\n"
    "                        (in a window: for each frame the window shows)\n"
    "  --png-frames 1,5,10   only those frames\n"
    "  --wav FILE            write the sound the player mixed (44.1 kHz, 16-bit stereo),\n"
    "                        one second of it for each second of the virtual clock\n"
    "  --invalidations       a line per processed root frame with the window\n"
    "                        rectangles redrawn since the frame before (x,y,w,h)\n"
    "  --script FILE         actions from a file (one a line, words as below)\n"
    "  --tap X,Y[,CLICKS][,BUTTON]  --press X,Y[,CLICKS][,BUTTON]  --move X,Y\n"
    "  --release X,Y[,CLICKS][,BUTTON]\n"
    "                        (CLICKS 2: the second click of a double click;\n"
    "                        BUTTON left, right or middle; left when not given)\n"
    "  --touch ID,X,Y,begin|move|end|cancel|hoverbegin|hovermove|hoverend\n"
    "  --key [shift+]NAME|CHAR\n"
    "  --gesture zoom|pan|rotate|swipe|twofingertap|pressandtap,X,Y,begin|update|end|all[,U[,V]]\n"
    "  --tap-object PATH     a tap at the centre of the visible object at an instance\n"
    "                        path: names separated by dots, each found anywhere below\n"
    "                        the one before it (homeBtns.TrubleBtn)\n"
    "  --stage-text TEXT  --stage-text-compose TEXT  --stage-text-key enter|backspace\n"
    "                        typing, an IME's composition so far, and a key for the\n"
    "                        StageText that edits\n"
    "  --query PATH          a line with what scripts see of the object at the path\n"
    "                        (its string form, visible, alpha, x, y, a text's text;\n"
    "                        a legacy text field's text, variable and its value)\n"
    "  --advance MS  --frames N  --resize W,H\n"
    "  --wheel X,Y,LINES[,HLINES]  the mouse wheel over X,Y: LINES away from the user\n"
    "                        (negative: towards), HLINES to the right\n"
    "  --deactivate  --activate\n"
    "                        (the application goes to the background and comes back,\n"
    "                        as when its window is minimised and restored: it pauses)\n"
    "  --focus-out  --focus-in\n"
    "                        (its window loses the keyboard focus to another and gets\n"
    "                        it back: \"deactivate\" and \"activate\", and it plays on)\n"
    "  --close               the user closes the window (\"closing\" may refuse it)\n"
    "  --choose-file PATH  --choose-save PATH  --choose-cancel\n"
    "                        the answer of the next file dialog (open, directory,\n"
    "                        save or download); a dialog without one is cancelled\n"
    "                        (in a window: quit after MS, or once N frames were shown)\n"
    "  --seed N  --time-zone TZ  --epoch MS  --size W,H\n"
    "  --screen W,H[,DPI]    the screen a headless run has (1920,1080,96 unless given)\n"
    "  --storage DIR         the application's storage (shared objects, files, the\n"
    "                        encrypted local store); without it a scratch folder that\n"
    "                        is removed at the end (--data-dir is the same)\n"
    "  --permissions LIST    the answers to requests for consent, as resource=status\n"
    "                        pairs (camera, microphone, location, photos = granted,\n"
    "                        denied, onlyWhenInUse), e.g. camera=denied,location=granted\n"
    "  --stage-video N       the stage offers N StageVideo planes (0 to 4; none in a\n"
    "                        headless run unless given, one in a window), whose\n"
    "                        videos are drawn under the stage\n"
    "  --tls-trust FILE      check HTTPS servers against the certificate authorities\n"
    "                        of FILE (PEM) instead of the system's (a test's own\n"
    "                        authority for its server on loopback)\n"
    "  --gl                  draw the stage with OpenGL whatever the render mode, also\n"
    "                        where OpenGL is only a software rasterizer (unless the\n"
    "                        settings disable hardware drawing)\n"
    "  --fullscreen          start in full screen (as the stage's displayState\n"
    "                        fullScreenInteractive; Escape leaves it)\n"
    "  --quality NAME        the stage's quality at start: low, medium, high, best,\n"
    "                        8x8, 8x8linear, 16x16 or 16x16linear\n"
    "  --verbose             say on standard error which display draws the stage\n"
    "                        (OpenGL or the software rasterizer) and why, and when\n"
    "                        the player pauses and resumes\n"
    "  --debug               error messages with their texts and stack traces with files\n"
    "                        and lines (as the descriptor's <debug>true</debug> does)\n"
    "  --debugger HOST:PORT  connect to a remote debugger there (tools/debugger/tuvo_debug.py)\n"
    "                        before the first frame; the run stops when none is there\n"
    "  --debugger-listen PORT  wait (up to two minutes) for a remote debugger to connect\n"
    "                        to PORT on 127.0.0.1 before the first frame\n"
    "  --telemetry HOST[:PORT]  stream telemetry (spans, metrics) to a profiler listening\n"
    "                        there (port 7934 by default), unless the application's\n"
    "                        folder has a .telemetry.cfg or telemetry.cfg beside it\n";

// The folder of the running executable (empty when it cannot be told).
std::string executableFolder() {
    // The link names the running executable whatever the working directory or argv[0] say. With
    // the error argument a failed read is reported in it instead of thrown, and the empty string
    // returned then makes main print the usage.
    std::error_code error;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : self.parent_path().string();
}

// Hands back the bad-input status after printing the reason, so that main can stop with a single
// return from wherever it is.
int fail(const std::string& why) {
    std::fprintf(stderr, "tuvo-player: %s\n", why.c_str());
    return kRunBadInput;
}

// A plain function because --verbose gives it to the stage display policy as its reporter.
// Standard error keeps these lines out of the trace on standard output.
void printStageDisplay(const std::string& line) { std::fprintf(stderr, "tuvo-player: %s\n", line.c_str()); }

// The flush matters when standard output is a pipe or a file: without it the lines would sit in
// the buffer and could come out after a reason that fail prints on standard error.
void printTrace(PlayerDriver& driver) {
    for (const std::string& line : driver.takeTrace())
        std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

// "frame 3 invalidated 10,20,30,40 0,0,5,5", or "... invalidated none".
std::string invalidationLine(int32_t frame, const std::vector<PixelRect>& rects) {
    // A frame that redrew nothing still gets a line, ending in "none", so the output keeps one
    // line for each reported frame.
    std::string line = "frame " + std::to_string(frame) + " invalidated";
    if (rects.empty())
        line += " none";
    for (const PixelRect& r : rects)
        line += " " + std::to_string(r.x) + "," + std::to_string(r.y) + "," + std::to_string(r.width) + "," +
                std::to_string(r.height);
    return line;
}

// Reads "1,5,10" into the set, where order and repeats do not matter. "1,,5" is refused for its
// empty item and "3x" because the number stops before the x. An empty string yields no item at all
// and is caught by the last test. Numbers read before a bad item stay in the set, so the caller
// must give up on false, as main does.
bool parseFrameList(const std::string& s, std::set<int32_t>& out) {
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) {
        char* end = nullptr;
        long v = std::strtol(item.c_str(), &end, 10);
        // The upper limit keeps the cast to int32_t exact. It also refuses a number too long for
        // strtol, which comes back as LONG_MAX.
        if (item.empty() || *end || v < 1 || v > 100000000)
            return false;
        out.insert(int32_t(v));
    }
    return !out.empty();
}

}  // namespace

// Works in stages: read the options from left to right, settle what to play, then hand over to the
// desktop shell or run the headless player here. Bad options and an unusable --png folder end the
// run before a player is made. In the headless part the driver is launched first, the frame
// callback is set next, and only then are the actions played, because they are what moves the
// clock and so what produces the frames the callback reports.
int main(int argc, char** argv) {
    bool headless = false;
    DriverOptions options;
    std::string pngDir;
    std::string wavPath;
    std::set<int32_t> pngFrames;
    bool invalidations = false;
    // Filled both by --script and by the action options. The headless run plays the list from
    // front to back; the window run only looks in it for a time and a frame count.
    std::vector<HeadlessAction> actions;
    bool timeMoves = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next word as the option's value and steps i past it, so that the loop does not
        // read it as an option of its own. At the end of the command line it answers false and
        // leaves the target as it was. The word is not looked at: in "--png --gl" the folder is
        // named "--gl".
        auto value = [&](std::string& out) {
            if (i + 1 >= argc)
                return false;
            out = argv[++i];
            return true;
        };
        std::string v;
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--version") {
            // An application's player goes by the application's name.
            std::string self = argv[0];
            // For /opt/demo/player this prints "player". Without a slash find_last_of gives npos,
            // and npos + 1 wraps round to 0, so the whole name is printed.
            std::printf("%s (Tuvo) %s\n", self.substr(self.find_last_of('/') + 1).c_str(), TUVO_VERSION);
            return 0;
        } else if (arg == "--headless") {
            headless = true;
        } else if (arg == "--debugger" || arg == "--debugger-listen") {
            // Both options share one address field, and debuggerListen says whether to connect or
            // to wait. When both are given, the later one sets the two fields together.
            if (!value(options.debuggerAddress) || options.debuggerAddress.empty())
                return fail(arg + " needs an address");
            options.debuggerListen = arg == "--debugger-listen";
        } else if (arg == "--telemetry") {
            if (!value(options.telemetryAddress) || options.telemetryAddress.empty())
                return fail("--telemetry needs HOST or HOST:PORT");
        } else if (arg == "--gl") {
            // Set through the stage display policy and not through the driver options, so it holds
            // for whichever shell runs later.
            setStageGlForced(true);
        } else if (arg == "--fullscreen") {
            options.fullScreen = true;
        } else if (arg == "--quality") {
            if (!value(options.quality) || options.quality.empty())
                return fail("--quality needs a name (low, medium, high, best, ...)");
        } else if (arg == "--verbose") {
            setStageDisplayReporter(printStageDisplay);
            setLifecycleLogShown(true);
        } else if (arg == "--debug") {
            options.debug = DebugMode::On;
        } else if (arg == "--png") {
            if (!value(pngDir))
                return fail("--png needs a directory");
        } else if (arg == "--png-frames") {
            // The numbers go into one set, so a second --png-frames adds to the first. The set
            // stays empty without the option, which the frame callback takes to mean every frame.
            if (!value(v) || !parseFrameList(v, pngFrames))
                return fail("--png-frames takes frame numbers from 1, separated by commas");
        } else if (arg == "--wav") {
            if (!value(wavPath))
                return fail("--wav needs a file");
        } else if (arg == "--invalidations") {
            invalidations = true;
        } else if (arg == "--script") {
            if (!value(v))
                return fail("--script needs a file");
            std::ifstream file(v, std::ios::binary);
            if (!file)
                return fail(v + ": cannot be read");
            std::stringstream text;
            text << file.rdbuf();
            std::string why;
            // The reason is given with the file's name in front, since an error in a script would
            // otherwise look like one on the command line.
            if (!parseHeadlessScript(text.str(), actions, why))
                return fail(v + ": " + why);
        } else if (arg == "--seed") {
            if (!value(v))
                return fail("--seed needs a number");
            options.randomSeed = std::strtoull(v.c_str(), nullptr, 10);
        } else if (arg == "--time-zone") {
            if (!value(options.timeZone))
                return fail("--time-zone needs a zone name");
        } else if (arg == "--epoch") {
            if (!value(v))
                return fail("--epoch needs milliseconds since 1970");
            options.epochMillis = std::strtod(v.c_str(), nullptr);
        } else if (arg == "--tls-trust") {
            if (!value(v))
                return fail("--tls-trust needs a file of certificates");
            // Opened only to see that it can be read; the temporary stream closes again at once. A
            // mistyped path is then reported here and not as a failed connection in the middle of
            // the run.
            if (!std::ifstream(v))
                return fail("--tls-trust: " + v + " cannot be read");
            CurlHttpTransfer::setTrustedAuthorities(v);
        } else if (arg == "--data-dir" || arg == "--storage") {
            if (!value(options.dataDirectory))
                return fail(arg + " needs a directory");
        } else if (arg == "--permissions") {
            std::map<int32_t, int32_t> answers;
            std::string why;
            // Parsed here only to check the list: the answers are dropped and the text itself
            // travels on in the options. The reason is still empty when the value is missing,
            // which is how the message below tells the two cases apart.
            if (!value(options.permissions) || !LinuxPermissions::parseSettings(options.permissions, &answers, &why))
                return fail("--permissions: " + (why.empty() ? std::string("needs a list") : why));
        } else if (arg == "--stage-video") {
            // N: the StageVideo planes the stage offers (0 to 4).
            char* end = nullptr;
            // When the value is missing, v stays empty and end stays null. The next test therefore
            // has to look at v.empty() before it reads *end.
            long n = value(v) ? std::strtol(v.c_str(), &end, 10) : -1;
            if (v.empty() || *end || n < 0 || n > kMaxStageVideoPlanes)
                return fail("--stage-video takes a plane count from 0 to " + std::to_string(kMaxStageVideoPlanes));
            options.stageVideoPlanes = int32_t(n);
        } else if (arg == "--screen") {
            // W,H[,DPI]: the screen a headless run answers for.
            std::vector<double> parts;
            if (value(v)) {
                std::stringstream in(v);
                std::string item;
                while (std::getline(in, item, ',')) {
                    char* end = nullptr;
                    double x = std::strtod(item.c_str(), &end);
                    // An item that is not a number becomes -1, which the range check below
                    // refuses, so this loop needs no error path of its own.
                    parts.push_back(item.empty() || *end ? -1 : x);
                }
            }
            bool ok = (parts.size() == 2 || parts.size() == 3);
            // The first two parts are pixels: whole numbers from 1 to 65535. The third is a
            // density and may have a fraction. "1920,1080,96.5" passes, "1920.5,1080" does not.
            // The range is tested before the cast to int32_t, so the cast only sees values that
            // fit.
            for (size_t k = 0; ok && k < parts.size(); ++k)
                ok = parts[k] >= 1 && parts[k] <= (k < 2 ? 65535 : 10000) && (k == 2 || parts[k] == int32_t(parts[k]));
            if (!ok)
                return fail("--screen takes width,height[,dpi]");
            options.screenWidth = int32_t(parts[0]);
            options.screenHeight = int32_t(parts[1]);
            // With two parts the density keeps the value the options started with.
            if (parts.size() == 3)
                options.screenDpi = parts[2];
        } else if (arg == "--size") {
            HeadlessAction size{};
            std::string why;
            // Uses the parser of the resize action, so --size and --resize accept the same text.
            // The action is only a carrier for the two numbers and is not added to the list.
            if (!value(v) || !parseHeadlessAction("resize", v, size, why))
                return fail("--size takes width,height");
            options.width = int32_t(size.a);
            options.height = int32_t(size.b);
        } else if (arg.size() > 2 && arg.compare(0, 2, "--") == 0 && isHeadlessActionWord(arg.substr(2))) {
            // An action word becomes an option by putting two dashes before it: "--tap 10,20" is
            // parsed as the word "tap" with the argument "10,20". The next word is taken only for
            // actions that want an argument; otherwise "--close movie.swf" would swallow the
            // movie. The options matched above come first, so they win over an action of the same
            // name.
            HeadlessAction action{};
            std::string why;
            v.clear();
            if (headlessActionTakesArgument(arg.substr(2)) && !value(v))
                return fail(arg + " needs an argument");
            if (!parseHeadlessAction(arg.substr(2), v, action, why))
                return fail(why);
            actions.push_back(action);
        } else if (arg.size() > 1 && arg[0] == '-') {
            // Reached by words of at least two characters that start with a dash. A lone "-" is
            // shorter and is taken as the target.
            return fail("unknown option " + arg + " (see --help)");
        } else if (options.target.empty()) {
            options.target = arg;
        } else {
            return fail("one application directory or movie, not \"" + arg + "\" too");
        }
    }
    // The function is declared weak, so its address is null in a program that does not define it.
    // The test tells an application's own player from the plain one and keeps the plain one from
    // calling through null. Registering here puts the blocks in the table before either shell
    // starts. A target given on the command line still wins over the executable's folder.
    if (tuvo::registerCompiledScripts) {
        tuvo::registerCompiledScripts();
        // An application's player plays the application directory it was
        // built into.
        if (options.target.empty())
            options.target = executableFolder();
    }
    // Still empty when the plain player was given nothing to play, or when an application's player
    // could not find its own folder.
    if (options.target.empty()) {
        std::fputs(kUsage, stderr);
        return kRunBadInput;
    }
    if (!pngDir.empty()) {
        // The folder is made when it is missing (its parents too).
        std::error_code error;
        std::filesystem::create_directories(pngDir, error);
        if (error)
            return fail(pngDir + ": " + error.message());
        // Looks at what now lies at the path, whether it was just made or was there before.
        if (!std::filesystem::is_directory(pngDir, error))
            return fail(pngDir + ": not a directory");
    }
    if (!headless) {
        if (!wavPath.empty())
            return fail("--wav records the headless shell's sound: add --headless");
        const char* x = std::getenv("DISPLAY");
        const char* w = std::getenv("WAYLAND_DISPLAY");
        // A variable that is set but empty counts as missing, and one of the two is enough. Asking
        // here gives a plain hint about --headless before the desktop shell starts.
        if ((!x || !*x) && (!w || !*w))
            return fail("no display server (DISPLAY is not set); run it with --headless to play without a window");
        // --advance MS: quit after that long; --frames N: quit once the
        // window showed N root frames (the window's own tests, which on a
        // busy machine cannot count on a frame rate).
        int64_t runFor = -1;
        // These starting values, -1 and 0, are what the shell receives when no such action was
        // given. A later action replaces an earlier one and does not add to it: "--advance 100
        // --advance 200" passes 200. The frame count is clamped because the action holds a wider
        // number, so 5000000000 becomes INT32_MAX and does not wrap.
        int32_t framesWanted = 0;
        for (const HeadlessAction& a : actions) {
            if (a.kind == HeadlessAction::Advance)
                runFor = a.a;
            else if (a.kind == HeadlessAction::Frames)
                framesWanted = int32_t(std::clamp<int64_t>(a.a, 0, INT32_MAX));
        }
        // The shell gets only the time, the frame count and the folder from what was gathered
        // here; the other actions are not passed on.
        return runDesktopShell(options, runFor, framesWanted, pngDir);
    }
    // Decides further down whether a frame has to be added so that the run plays anything.
    for (const HeadlessAction& a : actions)
        timeMoves |= a.kind == HeadlessAction::Advance || a.kind == HeadlessAction::Frames;
    if (!wavPath.empty()) {
        // The file is made now, so that a path that cannot be written says so
        // before the run; it is complete when the player goes.
        std::string why;
        std::shared_ptr<WavFileSink> sink = WavFileSink::create(wavPath, &why);
        if (!sink)
            return fail(why);
        // The lambda keeps its own share of the sink, so the file stays open after this block
        // ends. An output made by it writes through a further share.
        options.audioOutput = [sink](CoreGlobals* g) -> SoundMixerCore* {
            return new ClockedAudioOutput(g, std::make_unique<SharedPcmSink>(sink));
        };
    }

    // A termination signal ends the run as a quit: the player closes and
    // stores what its shared objects hold.
    PlayerDriver::installTerminationHandlers();
    // Made after the handlers are installed, so that a signal during a slow launch is caught too,
    // and after the options are complete, the sound output among them.
    PlayerDriver driver(options);
    if (!driver.launch() || (driver.hasMovie() && !driver.runUntilMovieReady())) {
        // Lines the scripts traced before the failure come out first, since they often tell why it
        // failed.
        printTrace(driver);
        return fail(driver.error().empty() ? "the movie did not start" : driver.error());
    }
    std::string pngError;
    if (!pngDir.empty() || invalidations) {
        driver.takeInvalidatedRects();  // what the launch drew before the first frame
        // Called while the actions below play frames. It cannot end the run itself, so it leaves a
        // failed write in pngError, and the action loop stops once the action in progress is over.
        driver.onFrame([&](int32_t frame) {
            if (invalidations) {
                // Printed first, so that what scripts traced up to this frame stands above the
                // frame's invalidation line.
                printTrace(driver);
                std::printf("%s\n", invalidationLine(frame, driver.takeInvalidatedRects()).c_str());
            }
            if (pngDir.empty() || (!pngFrames.empty() && !pngFrames.count(frame)))
                return;
            // After one failed write no other is tried, which keeps the first reason from being
            // overwritten.
            if (pngError.empty())
                writeFramePng(pngDir, frame, driver.captureStage(), &pngError);
        });
    }
    // Without actions that move time, the first frame is played.
    if (!timeMoves) {
        // Added at the end, after the other actions: "--tap 10,20" alone runs as the tap and then
        // one frame, so its effect can be seen in the trace or the PNG file.
        HeadlessAction oneFrame{};
        oneFrame.kind = HeadlessAction::Frames;
        oneFrame.a = 1;
        actions.push_back(oneFrame);
    }
    for (const HeadlessAction& action : actions) {
        // The application may end itself (NativeApplication.exit).
        if (PlayerDriver::terminationRequested() || driver.exited())
            break;
        std::string said;
        // The string has two uses: the reason when the action fails, and a line of output when it
        // succeeds, such as the answer to --query. The trace is printed before either, so the
        // scripts' lines keep their place.
        bool done = runHeadlessAction(driver, action, &said);
        printTrace(driver);
        if (!done)
            return fail(said);
        if (!said.empty()) {
            std::printf("%s\n", said.c_str());
            std::fflush(stdout);
        }
        // Checked after the action's own output, so what the action printed is not lost when a PNG
        // file could not be written.
        if (!pngError.empty())
            return fail(pngError);
    }
    // Picks up lines still waiting when the loop ended, also when it was left early because the
    // application ended itself.
    printTrace(driver);
    // A content error, a truncated movie, the end of the memory: the reason.
    if (driver.status() == kRunBadInput && !driver.error().empty())
        return fail(driver.error());
    // Carries the run's own result, such as the status an application gave when it ended itself.
    return driver.status();
}
