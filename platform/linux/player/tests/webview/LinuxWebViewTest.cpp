// StageWebView over the real web engine (WebKitGTK, each test under a
// virtual X server of its own), loading pages from python's http.server on
// loopback: the events of a load and their order, a page-started
// navigation that script prevents, an international host loaded by its
// ASCII form, a failed load (3228), an unsupported
// scheme (3229), a string load (about:blank), history, the page's colour in
// drawViewPortToBitmapData and on the stage, a click and typed keys reaching
// the page, and a view disposed while it loads. The engine's own processes
// work in real time: between frames the test waits on the engine's messages
// (each wait bounded, the rounds counted).
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/linux/player/LinuxWebEngine.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/base/PixelFrame.h"
#include "player/core/StageWebViewPlatform.h"
#include "player/core/tests/MovieFileSupport.h"
#include "player/net/tests/HttpTestServer.h"

namespace tuvo {
namespace linux_web_view {

using Lines = std::vector<std::string>;

// The pages the server gives under /files/.
class Pages {
public:
    Pages() {
        char pattern[] = "/tmp/tuvo_web_pages_XXXXXX";
        dir_ = mkdtemp(pattern);
        write("red.html", "<html><head><title>Red</title></head>"
                          "<body style='margin:0;background:#ff0000'></body></html>");
        write("green.html", "<html><head><title>Green</title></head>"
                            "<body style='margin:0;background:#00ff00'></body></html>");
        // The whole page is a link to the red page.
        write("link.html", "<html><head><title>Link</title></head><body style='margin:0'>"
                           "<a href='red.html' style='display:block;width:100%;height:100vh;background:#0000ff'>"
                           "</a></body></html>");
        // A page that never finishes loading: its picture's body stalls.
        write("stall.html", "<html><body><img src='/stall'></body></html>");
        // A link that opens its page in a new window.
        write("window.html", "<html><head><title>Window</title></head><body style='margin:0'>"
                             "<a href='green.html' target='_blank' "
                             "style='display:block;width:100%;height:100vh;background:#0000ff'></a></body></html>");
        // A field that takes the focus; what is typed becomes the title.
        write("field.html", "<html><head><title>Field</title></head><body style='margin:0'>"
                            "<input id='f' autofocus style='width:100%;height:100%' "
                            "oninput='document.title=this.value'></body></html>");
        // A tall page that names in its title the button pressed on it,
        // its context menu (refused), and that it scrolled.
        write("scroll.html", "<html><head><title>Scroll</title></head>"
                             "<body style='margin:0;height:4000px;background:#0000ff'"
                             " onmousedown='document.title=\"down \"+event.button'"
                             " oncontextmenu='event.preventDefault();document.title+=\" menu\"'>"
                             "<script>window.onscroll=function(){document.title='scrolled '+(window.scrollY>0)};"
                             "</script></body></html>");
    }
    ~Pages() { std::filesystem::remove_all(dir_); }
    const std::string& dir() const { return dir_; }

private:
    void write(const std::string& name, const std::string& text) { std::ofstream(dir_ + "/" + name) << text; }
    std::string dir_;
};

// A loopback port nothing listens on (it was free a moment ago).
int closedPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    close(s);
    return ntohs(a.sin_port);
}

std::string program(const std::string& body) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n"
           "  import zarvel.geom.*;\n  import zarvel.errors.*;\n"
           "  import zarvel.ui.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var w:StageWebView;\n"
           "    public var step:int = 0;\n"
           "    public var frames:int = 0;\n"
           "    public function hex(v:uint):String { return v.toString(16); }\n"
           "    public function listen():void {\n"
           "      w.addEventListener('locationChanging', function(e:LocationChangeEvent):void {\n"
           "        trace('locationChanging', e.location); onChanging(e); });\n"
           "      w.addEventListener('locationChange', function(e:LocationChangeEvent):void {\n"
           "        trace('locationChange', e.location); });\n"
           "      w.addEventListener('complete', function(e:Event):void { trace('complete', w.title); onComplete(); });\n"
           "      w.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.errorID); onError(e); });\n"
           "    }\n"
           "    public var onChanging:Function = function(e:LocationChangeEvent):void {};\n"
           "    public var onComplete:Function = function():void {};\n"
           "    public var onError:Function = function(e:ErrorEvent):void {};\n"
           "    public function Main() {\n" +
           body +
           "\n    }\n"
           "  }\n"
           "}\n";
}

class LinuxWebViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The engine's start leaves the locale alone, whatever the
        // environment asks for.
        setenv("LANG", "C.UTF-8", 1);
        localeBefore_ = std::setlocale(LC_ALL, nullptr);
        ASSERT_TRUE(LinuxWebEngine::start()) << "the web engine needs the display the test runs under";
        EXPECT_EQ(localeBefore_, std::setlocale(LC_ALL, nullptr));
    }
    // Nor do the engine's pages change it.
    void TearDown() override { EXPECT_EQ(localeBefore_, std::setlocale(LC_ALL, nullptr)); }

    // Plays the movie until its trace has the line "done" (or the rounds
    // run out) and answers the trace. The script replaces {server} with the
    // pages' address.
    Lines play(std::string body, const std::function<void(PlayerDriver&, const Lines&)>& each = nullptr) {
        for (size_t at; (at = body.find("{server}")) != std::string::npos;)
            body.replace(at, 8, server_.url("/files"));
        // The pages under an international host (".localhost" names
        // loopback).
        for (size_t at; (at = body.find("{wide}")) != std::string::npos;)
            body.replace(at, 6, "http://stra\u00dfe.localhost:" + std::to_string(server_.port()) + "/files");
        for (size_t at; (at = body.find("{stall}")) != std::string::npos;)
            body.replace(at, 7, server_.url("/stall"));
        for (size_t at; (at = body.find("{closed}")) != std::string::npos;)
            body.replace(at, 8, std::to_string(closedPort()));
        testing::MovieFile file(program(body), "movie width=200 height=120 rate=30 version=40 class=Main\nframe count=1\n");
        EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
        DriverOptions options;
        options.target = file.moviePath;
        PlayerDriver driver(options);
        EXPECT_TRUE(driver.launch()) << driver.error();
        EXPECT_TRUE(driver.runUntilMovieReady());
        Lines trace;
        // At most 30 s of the engine's messages.
        for (int round = 0; round < 600; ++round) {
            LinuxWebEngine::waitForWork(50);
            driver.frames(1);
            for (std::string& line : driver.takeTrace())
                trace.push_back(std::move(line));
            if (each)
                each(driver, trace);
            if (!trace.empty() && trace.back() == "done")
                break;
        }
        last_ = driver.captureStage();
        return trace;
    }

    Pages pages_;
    testing::HttpTestServer server_{{"--files", pages_.dir()}};
    PixelFrame last_;
    std::string localeBefore_;
};

TEST_F(LinuxWebViewTest, APageLoadsInOrderAndItsColourIsDrawnAndShownOnTheStage) {
    Lines trace = play(
        "      trace(StageWebView.isSupported);\n"
        "      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(20, 10, 64, 48);\n"
        "      listen();\n"
        "      var b:BitmapData = new BitmapData(64, 48, true, 0x12345678);\n"
        "      var big:BitmapData = new BitmapData(128, 96, true, 0);\n"
        "      onComplete = function():void {\n"
        "        trace(w.location.indexOf('/files/red.html') > 0, w.isHistoryBackEnabled);\n"
        "        addEventListener('enterFrame', function(e:Event):void {\n"
        "          try { w.drawViewPortToBitmapData(b); w.drawViewPortToBitmapData(big); } catch (e:Error) { return; }\n"
        "          if (b.getPixel32(32, 24) != 0xffff0000 || ++frames < 3) return;\n"
        "          trace('drawn', hex(b.getPixel32(0, 0)), hex(b.getPixel32(63, 47)), hex(big.getPixel32(127, 95)));\n"
        "          removeEventListener('enterFrame', arguments.callee);\n"
        "          trace('done');\n"
        "        });\n"
        "      };\n"
        "      w.loadURL('{server}/red.html');\n");
    const std::string page = server_.url("/files/red.html");
    EXPECT_EQ(trace, (Lines{"true", "locationChange " + page, "complete Red", "true false", "drawn ffff0000 ffff0000 ffff0000",
                            "done"}));
    // On the stage: the page's red inside the viewport, the stage's white
    // around it.
    ASSERT_EQ(last_.width, 200);
    auto at = [&](int x, int y) { return last_.pixels[size_t(y) * size_t(last_.width) + size_t(x)]; };
    EXPECT_EQ(at(50, 30), 0xffff0000u);
    EXPECT_EQ(at(21, 11), 0xffff0000u);
    EXPECT_EQ(at(83, 57), 0xffff0000u);
    EXPECT_EQ(at(19, 30), 0xffffffffu);
    EXPECT_EQ(at(84, 30), 0xffffffffu);
    EXPECT_EQ(at(50, 58), 0xffffffffu);
}

// A URL that is not one as written reaches the engine escaped: the host in
// its ASCII form (the engine refuses hosts whose ASCII form it would not
// make itself, so the host is one on which both agree), the query
// percent-encoded as UTF-8.
TEST_F(LinuxWebViewTest, AnInternationalHostIsLoadedByItsAsciiForm) {
    Lines trace = play("      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 64, 48);\n"
                       "      listen();\n"
                       "      onComplete = function():void { trace('at', w.location); trace('done'); };\n"
                       "      w.loadURL('{wide}/red.html?q=caf\u00e9');\n");
    const std::string page =
        "http://xn--strae-oqa.localhost:" + std::to_string(server_.port()) + "/files/red.html?q=caf%C3%A9";
    EXPECT_EQ(trace, (Lines{"locationChange " + page, "complete Red", "at " + page, "done"}));
}

TEST_F(LinuxWebViewTest, ALinkTheUserClicksAsksFirstAndAPreventedChangeKeepsThePage) {
    // The first click is prevented; the second goes through.
    Lines trace = play(
        "      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 100, 60);\n"
        "      listen();\n"
        "      var prevent:Boolean = true;\n"
        "      onChanging = function(e:LocationChangeEvent):void {\n"
        "        if (prevent) { e.preventDefault(); prevent = false; trace('prevented', w.title); }\n"
        "      };\n"
        "      onComplete = function():void { trace(w.location.indexOf('red.html') > 0 ? 'done' : 'ready'); };\n"
        "      w.loadURL('{server}/link.html');\n",
        [clicks = 0](PlayerDriver& driver, const Lines& trace) mutable {
            // A click once the link page shows, and again once the first
            // was refused.
            bool ready = std::find(trace.begin(), trace.end(), "ready") != trace.end();
            bool refused = std::find(trace.begin(), trace.end(), "prevented Link") != trace.end();
            if ((ready && clicks == 0) || (refused && clicks == 1)) {
                for (int i = 0; i < 3; ++i)
                    driver.frames(1);
                driver.tap(50, 30);
                clicks += 1;
            }
        });
    const std::string link = server_.url("/files/link.html"), red = server_.url("/files/red.html");
    EXPECT_EQ(trace, (Lines{"locationChange " + link, "complete Link", "ready", "locationChanging " + red,
                            "prevented Link", "locationChanging " + red, "locationChange " + red, "complete Red",
                            "done"}));
}

// There are no other windows: a link to a new one asks first, then opens
// its page in the view.
TEST_F(LinuxWebViewTest, ALinkToANewWindowOpensItsPageHere) {
    Lines trace = play(
        "      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 100, 60);\n"
        "      listen();\n"
        "      onComplete = function():void { trace(w.title == 'Green' ? 'done' : 'ready'); };\n"
        "      w.loadURL('{server}/window.html');\n",
        [clicked = false](PlayerDriver& driver, const Lines& trace) mutable {
            if (!clicked && std::find(trace.begin(), trace.end(), "ready") != trace.end()) {
                driver.frames(3);
                driver.tap(50, 30);
                clicked = true;
            }
        });
    const std::string green = server_.url("/files/green.html");
    EXPECT_EQ(trace, (Lines{"locationChange " + server_.url("/files/window.html"), "complete Window", "ready",
                            "locationChanging " + green, "locationChange " + green, "complete Green", "done"}));
}

TEST_F(LinuxWebViewTest, FailuresStringsAndHistory) {
    Lines trace = play(
        "      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 50, 50);\n"
        "      listen();\n"
        "      onError = function(e:ErrorEvent):void {\n"
        "        trace(w.title == '', e.text.length > 0);\n"
        "        if (step == 0) { step = 1; w.loadURL('tel:12345'); }\n"
        "        else { trace(e.text); step = 2; w.loadString('<html><head><title>Said</title></head></html>'); }\n"
        "      };\n"
        "      onComplete = function():void {\n"
        "        if (step == 2) { trace(w.location); step = 3; w.loadURL('{server}/red.html'); }\n"
        "        else if (step == 3) { step = 4; w.loadURL('{server}/green.html'); }\n"
        "        else if (step == 4) { trace(w.isHistoryBackEnabled, w.isHistoryForwardEnabled); step = 5; w.historyBack(); }\n"
        "        else if (step == 5) { trace(w.isHistoryForwardEnabled); step = 6; w.historyForward(); }\n"
        "        else if (step == 6) { step = 7; w.reload(); }\n"
        "        else if (step == 7) { trace('done'); }\n"
        "      };\n"
        "      w.loadURL('http://127.0.0.1:' + {closed} + '/');\n");
    auto page = [&](const char* name) { return "locationChange " + server_.url(std::string("/files/") + name); };
    // The failures keep no title; the string page is about:blank with its
    // own title; back and forward and reload report as loads do, without
    // locationChanging.
    EXPECT_EQ(trace, (Lines{"error 3228", "true true", "error 3229", "true true",
                            "The protocol is not supported.: tel:12345", "locationChange about:blank", "complete Said",
                            "about:blank", page("red.html"), "complete Red", page("green.html"), "complete Green",
                            "true false", page("red.html"), "complete Red", "true", page("green.html"),
                            "complete Green", page("green.html"), "complete Green", "done"}));
}

// Keys reach the page while the view has the focus; taking the stage's
// focus away from it ends that.
TEST_F(LinuxWebViewTest, TypedKeysReachTheFocusedPage) {
    Lines trace = play(
        "      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 120, 40);\n"
        "      listen();\n"
        "      w.addEventListener('focusIn', function(e:FocusEvent):void { trace('focusIn', e.direction); });\n"
        "      w.addEventListener('focusOut', function(e:FocusEvent):void { trace('focusOut', e.direction);"
        " trace('done'); });\n"
        "      onComplete = function():void {\n"
        "        w.assignFocus(); trace('focused', stage.focus is StageWebViewImpl);\n"
        "        addEventListener('enterFrame', function(e:Event):void {\n"
        "          if (w.title != 'ok') return;\n"
        "          trace('title', w.title); removeEventListener('enterFrame', arguments.callee);\n"
        "          stage.focus = null;\n"
        "        });\n"
        "      };\n"
        "      w.loadURL('{server}/field.html');\n",
        [typed = false](PlayerDriver& driver, const Lines& trace) mutable {
            if (!typed && std::find(trace.begin(), trace.end(), "focused true") != trace.end()) {
                typed = true;
                for (char c : std::string("ok")) {
                    ZarvelKey key;
                    key.key = c;
                    driver.key(key);
                }
            }
        });
    EXPECT_EQ(trace, (Lines{"locationChange " + server_.url("/files/field.html"), "complete Field", "focused true",
                            "focusIn none", "title ok", "focusOut none",
                            "done"}));
}

// The secondary button and the wheel over the view reach the page: a
// press of button 2 with its context menu, and a scroll. (The shells hand
// the player no wheel: the script sends the sprite the wheel event the
// stage would.)
TEST_F(LinuxWebViewTest, TheSecondaryButtonAndTheWheelReachThePage) {
    Lines trace = play(
        "      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 100, 60);\n"
        "      listen();\n"
        "      onComplete = function():void {\n"
        "        trace('ready');\n"
        "        addEventListener('enterFrame', function(e:Event):void {\n"
        "          if (step == 0 && w.title == 'down 2 menu') {\n"
        "            trace('title', w.title); step = 1; w.assignFocus();\n"
        "            InteractiveObject(stage.focus).dispatchEvent(new MouseEvent(MouseEvent.MOUSE_WHEEL, true, false,\n"
        "                50, 30, null, false, false, false, false, -3));\n"
        "          } else if (step == 1 && w.title == 'scrolled true') {\n"
        "            trace('title', w.title); removeEventListener('enterFrame', arguments.callee); trace('done');\n"
        "          }\n"
        "        });\n"
        "      };\n"
        "      w.loadURL('{server}/scroll.html');\n",
        [clicked = false](PlayerDriver& driver, const Lines& trace) mutable {
            if (!clicked && std::find(trace.begin(), trace.end(), "ready") != trace.end()) {
                driver.frames(3);
                driver.tap(50, 30, 1, MouseButton::Right);
                clicked = true;
            }
        });
    EXPECT_EQ(trace, (Lines{"locationChange " + server_.url("/files/scroll.html"), "complete Scroll", "ready",
                            "title down 2 menu", "title scrolled true", "done"}));
}

// A view on no stage loads and reports as any other, but nothing shows it:
// its viewport is applied to no window, so it has no picture to draw (the
// bitmap keeps what it held) until it joins a stage.
TEST_F(LinuxWebViewTest, AViewOnNoStageLoadsButShowsNothingUntilItJoinsOne) {
    Lines trace = play(
        "      w = new StageWebView(); w.viewPort = new Rectangle(20, 10, 64, 48);\n"
        "      listen();\n"
        "      trace(w.stage); w.stage = null; trace(w.stage, stage.numChildren);\n"
        "      w.assignFocus('left');\n"
        "      var b:BitmapData = new BitmapData(64, 48, true, 0xff123456);\n"
        "      onComplete = function():void {\n"
        "        trace('off stage', w.stage, w.location.indexOf('/files/red.html') > 0);\n"
        "        addEventListener('enterFrame', function(e:Event):void {\n"
        "          if (++frames <= 3) {\n"
        "            w.drawViewPortToBitmapData(b);\n"
        "            if (frames == 3) { trace('still', hex(b.getPixel32(32, 24))); w.stage = stage; }\n"
        "            return;\n"
        "          }\n"
        "          w.drawViewPortToBitmapData(b);\n"
        "          if (b.getPixel32(32, 24) != 0xffff0000) return;\n"
        "          trace('drawn', w.stage == stage); removeEventListener('enterFrame', arguments.callee);\n"
        "          trace('done');\n"
        "        });\n"
        "      };\n"
        "      w.loadURL('{server}/red.html');\n");
    EXPECT_EQ(trace, (Lines{"null", "null 1", "locationChange " + server_.url("/files/red.html"), "complete Red",
                            "off stage null true", "still ff123456", "drawn true", "done"}));
}

TEST_F(LinuxWebViewTest, AViewDisposedWhileItLoadsReportsNothingMore) {
    // The stalling page never finishes; the view goes in the middle of it,
    // and a second view still loads.
    Lines trace = play(
        "      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 50, 50);\n"
        "      listen();\n"
        "      w.loadURL('{server}/stall.html');\n"
        "      w.addEventListener('locationChange', function(e:Event):void {\n"
        "        if (step++ != 0) return;\n"
        "        var old:StageWebView = w;\n"
        "        old.dispose(); trace('disposed', stage.numChildren);\n"
        "        w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 50, 50);\n"
        "        listen(); onComplete = function():void { trace('done'); };\n"
        "        w.loadURL('{server}/green.html');\n"
        "      });\n");
    EXPECT_EQ(trace, (Lines{"locationChange " + server_.url("/files/stall.html"), "disposed 1",
                            "locationChange " + server_.url("/files/green.html"), "complete Green", "done"}));
}

}  // namespace linux_web_view
}  // namespace tuvo
