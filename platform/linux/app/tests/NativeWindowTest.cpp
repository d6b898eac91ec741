// The application's native window as the headless shell makes it: the
// window the launch makes from the descriptor's initial window and the
// stage it shows, its queries and the answers of its inert operations,
// the guards of the script class, the one-window rule, and the order of
// its events when the application leaves and comes back to the front and
// when the window closes (by script, and by the user with a "closing"
// that may refuse it).
#include <gtest/gtest.h>

#include <cstdlib>

#include <string>
#include <vector>

#include "platform/linux/app/SdlDesktopWindow.h"
#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/LinuxDeviceFacts.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

constexpr char kWindowMovie[] = "movie width=40 height=30 rate=10 version=13 class=WindowDoc\nframe\n";

// A document class whose constructor runs body with w the stage's window
// and t(label, f) tracing f's answer, or the error id it threw.
std::string windowDocument(const std::string& body) {
    return "package {\n"
           "  import zarvel.desktop.*;\n"
           "  import zarvel.display.*;\n"
           "  import zarvel.events.*;\n"
           "  import zarvel.geom.*;\n"
           "  public class WindowDoc extends Sprite {\n"
           "    private function t(label:String, f:Function):void {\n"
           "      try { trace(label + ' ' + f()); } catch (e:Error) { trace(label + ' #' + e.errorID + ' ' + "
           "(e.errorID == 0 ? e.message : '')); }\n"
           "    }\n"
           "    public function WindowDoc() {\n"
           "      var w:NativeWindow = stage.nativeWindow;\n"
           "      var app:NativeApplication = NativeApplication.nativeApplication;\n" +
           body +
           "    }\n"
           "  }\n"
           "}\n";
}

// The trace of the run without the launch's invoke; the "TITLE" of a line
// is the movie's file name.
Lines traceOf(PlayerDriver& driver, const testing::MovieFile& movie) {
    std::string name = movie.moviePath.substr(movie.moviePath.rfind('/') + 1);
    Lines out;
    for (std::string line : driver.takeTrace()) {
        if (line.rfind("invoke ", 0) == 0)
            continue;
        if (size_t at = line.find(name); at != std::string::npos)
            line.replace(at, name.size(), "TITLE");
        out.push_back(line);
    }
    return out;
}

// Runs the document with the headless script; its trace, and whether the
// application exited with status 0.
Lines runDocument(const std::string& body, const char* script = "frames 1\n", bool* exitedOk = nullptr) {
    testing::MovieFile movie(windowDocument(body), kWindowMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    if (!driver)
        return {};
    testing::runHeadlessScriptText(*driver, script);
    if (exitedOk)
        *exitedOk = driver->exited() && driver->status() == 0;
    return traceOf(*driver, movie);
}

// What the launch made: the window of the stage, with the descriptor's
// defaults, the stage's size at the screen's origin, the movie's name as
// its title, shown and active; and the answers the platform gives to the
// operations it does not carry out.
TEST(NativeWindow, TheLaunchedWindowAndItsFixedAnswers) {
    Lines trace = runDocument(
        "      t('same', function():* { return w.stage == stage && w == stage.nativeWindow; });\n"
        "      t('options', function():* { return [w.type, w.systemChrome, w.renderMode, w.transparent, w.minimizable,"
        " w.maximizable, w.resizable].join(); });\n"
        "      t('bounds', function():* { return w.bounds; });\n"
        "      t('title', function():* { return w.title; });\n"
        "      t('state', function():* { return [w.displayState, w.visible, w.active, w.closed, w.alwaysInFront,"
        " w.menu].join(); });\n"
        "      t('sizes', function():* { return [w.minSize, w.maxSize].join(); });\n"
        "      t('inert', function():* { w.minimize(); w.maximize(); w.restore();"
        " return [w.displayState, w.startMove(), w.startResize(), w.orderToFront(), w.orderToBack()].join(); });\n"
        "      t('screen', function():* { return w.globalToScreen(new Point(3, 4)); });\n"
        "      t('class', function():* { return [NativeWindow.isSupported, NativeWindow.supportsMenu,"
        " NativeWindow.supportsNotification, NativeWindow.supportsTransparency, NativeWindow.systemMinSize,"
        " NativeWindow.systemMaxSize].join(); });\n"
        "      t('copy', function():* { NativeWindow.systemMinSize.x = 9; return NativeWindow.systemMinSize; });\n"
        "      t('owned', function():* { return [w.owner, w.listOwnedWindows().length].join(); });\n"
        "      t('chrome', function():* { var o:NativeWindowInitOptions = new NativeWindowInitOptions();"
        " return [o.type, o.systemChrome, o.renderMode, o.transparent, o.minimizable, o.maximizable, o.resizable,"
        " o.owner].join(); });\n");
    EXPECT_EQ(trace, (Lines{"same true", "options normal,standard,auto,false,true,true,true",
                            "bounds (x=0, y=0, w=40, h=30)", "title TITLE",
                            "state normal,true,true,false,true,", "sizes (x=0, y=0),(x=1920, y=1080)",
                            "inert normal,false,false,true,true", "screen (x=3, y=4)",
                            "class true,false,false,true,(x=2, y=2),(x=107374182, y=107374182)",
                            "copy (x=2, y=2)", "owned ,0",
                            "chrome normal,standard,auto,false,true,true,true,"}));
}

// Bounds script sets are kept (the edges follow x, y, width and height);
// the guards come in order: null, then NaN, then a closed window.
TEST(NativeWindow, BoundsAndTheirGuards) {
    Lines trace = runDocument(
        "      w.bounds = new Rectangle(10, 20, 100, 50);\n"
        "      t('set', function():* { return w.bounds; });\n"
        "      w.x = 100;\n"
        "      t('x', function():* { return w.bounds; });\n"
        "      w.width = 30.5; w.height = 31.5;\n"
        "      t('size', function():* { return w.bounds; });\n"
        "      t('null', function():* { w.bounds = null; });\n"
        "      t('nan', function():* { w.x = NaN; });\n"
        "      t('nanRect', function():* { w.bounds = new Rectangle(NaN, 0, 1, 1); });\n"
        "      t('minNull', function():* { w.minSize = null; });\n"
        "      w.maxSize = new Point(10, 10);\n"
        "      t('max', function():* { return w.bounds; });\n");
    EXPECT_EQ(trace, (Lines{"set (x=10, y=20, w=100, h=50)", "x (x=100, y=20, w=100, h=50)",
                            "size (x=100, y=20, w=30, h=32)", "null #2007 ", "nan #2004 ", "nanRect #2004 ",
                            "minNull #2007 ", "max (x=100, y=20, w=30, h=32)"}));
}

// The edge names of startResize (content of version 8 and later takes at
// most two capitals, no opposite pair), the constructor's checks, and the
// one window the platform has.
TEST(NativeWindow, EdgesConstructionAndTheOneWindow) {
    Lines trace = runDocument(
        "      for each (var edge:String in ['BR', 'T', '', NativeWindowResize.NONE, 'br', 'LR', 'TB', 'TLB', 'X'])\n"
        "        t('edge ' + edge, function():* { return w.startResize(edge); });\n"
        "      t('nullEdge', function():* { return w.startResize(null); });\n"
        "      t('notify', function():* { w.notifyUser(null); });\n"
        "      t('ctorNull', function():* { return new NativeWindow(null); });\n"
        "      var o:NativeWindowInitOptions = new NativeWindowInitOptions();\n"
        "      t('badType', function():* { o.type = 'Normal'; });\n"
        "      t('modal', function():* { o.type = 'modal'; o.systemChrome = 'utility'; return o.type + ' ' +"
        " o.systemChrome; });\n"
        "      o = new NativeWindowInitOptions(); o.transparent = true;\n"
        "      t('transparent', function():* { return new NativeWindow(o); });\n"
        "      o = new NativeWindowInitOptions(); o.type = NativeWindowType.LIGHTWEIGHT;\n"
        "      t('lightweight', function():* { return new NativeWindow(o); });\n"
        "      o = new NativeWindowInitOptions(); o.renderMode = NativeWindowRenderMode.GPU;\n"
        "      t('gpu', function():* { return new NativeWindow(o); });\n"
        "      t('second', function():* { return new NativeWindow(new NativeWindowInitOptions()); });\n"
        "      t('menu', function():* { w.menu = new NativeMenu(); return w.menu; });\n");
    EXPECT_EQ(trace,
              (Lines{"edge BR false", "edge T false", "edge  false", "edge  false", "edge br #2004 ", "edge LR #2004 ",
                     "edge TB #2004 ", "edge TLB #2004 ", "edge X #2004 ", "nullEdge #2007 ", "notify #2007 ",
                     "ctorNull #2007 ", "badType #2004 ", "modal modal utility",
                     "transparent #0 Illegal window settings.  Transparent windows are only supported when "
                     "systemChrome is set to \"none\".",
                     "lightweight #0 Illegal window settings.  Lightweight windows are only supported when "
                     "systemChrome is set to \"none\".",
                     "gpu #1508 ", "second #1001 ", "menu null"}));
}

// The window hears "deactivate" before the application does, and
// "activate" after it; script's activate sends nothing.
TEST(NativeWindow, ActivationOrder) {
    Lines trace = runDocument(
        "      for each (var type:String in [Event.ACTIVATE, Event.DEACTIVATE]) {\n"
        "        app.addEventListener(type, function(e:Event):void { trace('app ' + e.type + ' ' + w.active); });\n"
        "        w.addEventListener(type, function(e:Event):void { trace('window ' + e.type + ' ' + w.active); });\n"
        "      }\n"
        "      w.activate();\n"
        "      trace('activated');\n",
        "frames 1\ndeactivate\nadvance 500\nactivate\nframes 1\n");
    EXPECT_EQ(trace, (Lines{"activated", "window deactivate false", "app deactivate false", "app activate true",
                            "window activate true"}));
}

// A new size of the window's view: "resize" to the window with the bounds
// before and after (a size that does not change sends nothing).
TEST(NativeWindow, ResizeOfTheView) {
    Lines trace = runDocument(
        "      w.addEventListener(NativeWindowBoundsEvent.RESIZE, function(e:NativeWindowBoundsEvent):void {\n"
        "        trace(e.type + ' ' + e.cancelable + ' ' + e.beforeBounds + ' ' + e.afterBounds);\n"
        "      });\n",
        "frames 1\nresize 80,60\nresize 80,60\n");
    EXPECT_EQ(trace, (Lines{"resize false (x=0, y=0, w=40, h=30) (x=0, y=0, w=80, h=60)"}));
}

// Script's close closes once the script returned: "closing" (which cannot
// refuse it), "close", then the application's "exiting"; the closed window
// refuses its members.
TEST(NativeWindow, CloseByScript) {
    bool exitedOk = false;
    Lines trace = runDocument("      w.addEventListener(Event.CLOSING, function(e:Event):void { trace('closing ' + "
                              "e.cancelable); e.preventDefault(); });\n"
                              "      w.addEventListener(Event.CLOSE, function(e:Event):void { trace('close ' + "
                              "w.closed); try { w.title; } catch (x:Error) { trace(x.errorID); } });\n"
                              "      app.addEventListener(Event.EXITING, function(e:Event):void { trace('exiting'); "
                              "});\n"
                              "      w.close(); w.close();\n"
                              "      trace('asked ' + w.closed);\n",
                              "frames 1\n", &exitedOk);
    EXPECT_EQ(trace, (Lines{"asked false", "closing false", "close true", "3200", "exiting"}));
    EXPECT_TRUE(exitedOk);
}

// The user's close may be refused by "closing"; the next one closes, and
// the application then ends ("exiting" nobody refused).
TEST(NativeWindow, CloseByTheUser) {
    bool exitedOk = false;
    Lines trace = runDocument("      var refused:Boolean = false;\n"
                              "      w.addEventListener(Event.CLOSING, function(e:Event):void { trace('closing ' + "
                              "e.cancelable); if (!refused) { refused = true; e.preventDefault(); } });\n"
                              "      w.addEventListener(Event.CLOSE, function(e:Event):void { trace('close ' + "
                              "w.closed); });\n"
                              "      app.addEventListener(Event.EXITING, function(e:Event):void { trace('exiting'); "
                              "});\n"
                              "      addEventListener(Event.ENTER_FRAME, function(e:Event):void { trace('frame ' + "
                              "w.closed); });\n",
                              "frames 1\nclose\nframes 1\nclose\nframes 1\n", &exitedOk);
    EXPECT_EQ(trace, (Lines{"closing true", "frame false", "closing true", "close true", "exiting"}));
    EXPECT_TRUE(exitedOk);
}

// Over the desktop's window (SDL's dummy video driver): the bounds are the
// window's place and size as SDL reports them, the title is the window's,
// and a title script sets is the one SDL then reports.
TEST(NativeWindow, OverTheDesktopWindow) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string why;
    const SdlLibrary* sdl = loadSdlLibrary(&why);
    ASSERT_TRUE(sdl) << why;
    ASSERT_EQ(sdl->Init(SDL_INIT_VIDEO), 0) << sdl->GetError();
    SDL_Window* window = sdl->CreateWindow("desk", 30, 40, 200, 100, SDL_WINDOW_HIDDEN);
    ASSERT_TRUE(window) << sdl->GetError();
    int x = 0, y = 0, w = 0, h = 0;
    sdl->GetWindowPosition(window, &x, &y);
    sdl->GetWindowSize(window, &w, &h);
    {
        SdlDesktopWindow desktopWindow(sdl, window);
        DesktopDevice device{nullptr, kTouchscreenNone, &desktopWindow};
        setDesktopDevice(&device);
        testing::MovieFile movie(
            windowDocument("      trace(w.bounds.x, w.bounds.y, w.bounds.width, w.bounds.height);\n"
                           "      trace(w.globalToScreen(new Point(1, 2)));\n"
                           "      w.title = 'Renamed \\u00e9';\n"
                           "      trace(w.title);\n"),
            kWindowMovie);
        auto driver = testing::launchHeadlessMovie(movie);
        ASSERT_TRUE(driver);
        testing::runHeadlessScriptText(*driver, "frames 1\n");
        std::string point = "(x=" + std::to_string(x + 1) + ", y=" + std::to_string(y + 2) + ")";
        EXPECT_EQ(traceOf(*driver, movie),
                  (Lines{std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(w) + " " +
                             std::to_string(h),
                         point, "Renamed \u00e9"}));
        EXPECT_STREQ(sdl->GetWindowTitle(window), "Renamed \u00e9");
        driver.reset();
        setDesktopDevice(nullptr);
    }
    sdl->DestroyWindow(window);
    sdl->Quit();
}

}  // namespace
}  // namespace tuvo
