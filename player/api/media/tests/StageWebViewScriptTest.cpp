// StageWebView as script sees it: on a platform without web views
// isSupported is false and construction raises 1001; over a web view of the
// test's own (the platform contract's operations, answered at once) the
// arguments of init, the viewport's checks, the navigation events with a
// prevented locationChanging keeping the page, load errors, focus, drawing
// and disposal. And the inert HTMLLoader of a player without an HTML engine.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/StageWebViewPlatform.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace stage_web_view_script {

using Lines = std::vector<std::string>;

// Narrows each UTF-16 unit to one char, so the result is right for ASCII text alone, which is what
// these tests load.
std::string ascii(const std::u16string& s) { return std::string(s.begin(), s.end()); }

// A web view whose pages are their URLs: a load asks locationChanging, and
// unless script prevents it moves there, reports the change and completes;
// "bad:" URLs fail. Every call is logged.
class FakeWebView final : public StageWebViewPlatform {
public:
    // Shared by all fakes and kept outside them, so a test can still read it after run() has
    // destroyed the player and with it the view that logged. run() empties it at its start, so it
    // holds one movie's calls.
    static inline std::vector<std::string> log;
    FakeWebView(StageWebViewListener* l, bool media) : StageWebViewPlatform(l), media_(media) {
        log.push_back(std::string("made media=") + (media ? "true" : "false"));
    }
    // The log entry is how a test sees that the player deleted the view it was given, whether or
    // not script disposed of it.
    ~FakeWebView() override { log.push_back("deleted"); }
    void stop() override { log.push_back("stop"); }
    void reload() override { log.push_back("reload"); }
    std::optional<std::u16string> location() const override { return location_; }
    std::optional<std::u16string> title() const override { return std::u16string(u"title of ") + location_; }
    // The history starts with about:blank, so one load that went through makes two entries and
    // this turns true. A refused or failed load adds none.
    bool isHistoryBackEnabled() const override { return history_.size() > 1; }
    // Logged without moving: neither the location nor the history changes on a step back or
    // forward.
    void historyBack() override { log.push_back("back"); }
    bool isHistoryForwardEnabled() const override { return false; }
    void historyForward() override { log.push_back("forward"); }
    void loadURL(const std::u16string& url) override {
        log.push_back("load " + ascii(url));
        if (!listener_)
            return;
        // rfind with position 0 can match at the start alone, which makes it a prefix test. The
        // failure comes before locationChanging is asked, so a bad URL reports an error and
        // nothing else, and the page stays as it was.
        if (url.rfind(u"bad:", 0) == 0) {
            listener_->error(u"cannot load", 0);
            return;
        }
        // True means that a handler prevented the change. Returning here leaves location_ and
        // history_ untouched and sends neither locationChange nor complete.
        if (listener_->locationChanging(url))
            return;
        // Moved before the listener is told, because handlers run inside these calls and read the
        // view: the complete handler in the navigation test traces a title built from the new
        // location.
        location_ = url;
        history_.push_back(url);
        listener_->locationChange();
        // Tested a second time because locationChange has just run script, which may have changed
        // the listener.
        if (listener_)
            listener_->complete();
    }
    // Sends no events, so a loadString in a test shows up in the log but adds no complete to the
    // trace.
    void loadString(const std::u16string& text, const std::u16string& mime) override {
        log.push_back("string " + ascii(text) + " " + ascii(mime));
    }
    void postMessage(const std::u16string& text) override { log.push_back("message " + ascii(text)); }
    // Echoes the direction straight back as focusIn, so the event reaches script before its
    // assignFocus call returns.
    void assignFocus(int32_t direction) override {
        log.push_back("focus " + std::to_string(direction));
        if (listener_)
            listener_->focusIn(direction);
    }
    // Logs the edges and not the size: a Rectangle(2, 2, 10, 20) in script appears here as
    // 2,2,12,22.
    void viewportChanged() override {
        log.push_back("viewport " + std::to_string(viewPort.xmin) + "," + std::to_string(viewPort.ymin) + "," +
                      std::to_string(viewPort.xmax) + "," + std::to_string(viewPort.ymax));
    }
    void attachToStage(StageAccess* s) override { log.push_back(s ? "attach" : "attach none"); }
    void detachFromStage(StageAccess* s) override { log.push_back(s ? "detach" : "detach none"); }
    void nativeFocusOut() override { log.push_back("focus out"); }
    // Fills the target with opaque green. Rows are stepped by rowBytes and not by w * 4, so a
    // target with padded rows is filled correctly. The word reads the same with red and blue
    // exchanged, so a match in script says nothing about the order of those two channels.
    bool drawViewPortToBitmapData(uint8_t* pixels, int32_t w, int32_t h, int32_t rowBytes) override {
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x)
                reinterpret_cast<uint32_t*>(pixels + y * rowBytes)[x] = 0xff00ff00u;
        return true;
    }
    bool mediaPlaybackRequiresUserAction() const override { return media_; }

private:
    bool media_;
    std::u16string location_ = u"about:blank";
    std::vector<std::u16string> history_{u"about:blank"};
};

// The factory given to setStageWebViewFactory. The new view belongs to the caller; the "deleted"
// entries that tests expect show the player letting it go.
StageWebViewPlatform* makeFake(StageWebViewListener* l, bool media) { return new FakeWebView(l, media); }

// Wraps the body in the constructor of Main, so its statements run once, when the movie starts.
// The view goes into the field w so that it outlasts the constructor. A body passes calls that
// should fail to attempt(), which traces 'ok' or the error's name and number; an error thrown
// outside it would end the constructor and lose the later lines of the trace.
std::string program(const std::string& body) {
    return "package {\n"
           "  import zarvel.display.*;\n  import zarvel.media.*;\n  import zarvel.events.*;\n"
           "  import zarvel.geom.*;\n  import zarvel.errors.*;\n  import zarvel.html.*;\n  import zarvel.html.script.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var w:StageWebView;\n"
           "    public function attempt(what:String, f:Function):void {\n"
           "      try { f(); trace(what, 'ok'); } catch (e:Error) { trace(what, e.name, e.errorID); }\n"
           "    }\n"
           "    public function Main() {\n" + body + "\n    }\n"
           "  }\n"
           "}\n";
}

// The trace of the movie's first frames, with the fake web view or none.
// Whether the player may use the platform's web engine besides the test's
// own views.
enum class Engine : uint8_t { Off, Allowed };

// Compiles the body into a movie, plays it in a player of its own and returns what it traced. The
// inner block sets the order: the trace is taken while the driver lives, then the driver goes
// before the movie file it plays, and the view's "deleted" entry is logged before the caller
// compares the log.
Lines run(const std::string& body, bool withWebViews, int32_t version = 40, Engine engine = Engine::Off) {
    FakeWebView::log.clear();
    // Set before the player starts, since the body runs as soon as the movie does. With no factory
    // and Engine::Off there is no source of web views at all, and isSupported is false.
    setStageWebViewFactory(withWebViews ? &makeFake : nullptr);
    Lines trace;
    {
        testing::MovieFile file(program(body), "movie width=200 height=100 rate=10 version=" +
                                                   std::to_string(version) + " class=Main\nframe count=4\n");
        // EXPECT and not ASSERT, here and below, because gtest's ASSERT macros return without a
        // value and so cannot be used in a function that returns Lines.
        EXPECT_TRUE(file.compiled->record) << file.compiled->errors;
        DriverOptions options;
        options.target = file.moviePath;
        // The test's own web views or none, and the engine's only when the
        // test allows it.
        options.webViews = engine == Engine::Allowed;
        PlayerDriver driver(options);
        EXPECT_TRUE(driver.launch()) << driver.error();
        EXPECT_TRUE(driver.runUntilMovieReady());
        driver.frames(2);
        trace = driver.takeTrace();
    }
    // The factory is set for the whole process, so it is taken back lest a later test find the
    // fake.
    setStageWebViewFactory(nullptr);
    return trace;
}

TEST(StageWebViewScript, WithoutWebViewsConstructionIsRefused) {
    // The message holds nothing beyond the number, so script has to tell the cause by the errorID
    // or by the class of the error.
    Lines trace = run("      trace(StageWebView.isSupported);\n"
                      "      try { w = new StageWebView(); } catch (e:Error) {\n"
                      "        trace(e is IllegalOperationError, e.errorID, e.message); }\n",
                      false);
    EXPECT_EQ(trace, (Lines{"false", "true 1001 Error #1001"}));
}

// The engine needs a display: without one there is no view to make, and a
// view is refused as on a platform without web views.
TEST(StageWebViewScript, WithoutADisplayTheEngineMakesNoView) {
    // Both go, since either an X11 or a Wayland display would do for the engine. unsetenv acts on
    // the whole process, so tests that run after this one in the same process start without them
    // too.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    // No fake here: with the engine allowed, the missing display is what leaves isSupported false.
    // The test before gets the same answer with the engine switched off.
    Lines trace = run("      trace(StageWebView.isSupported);\n"
                      "      try { w = new StageWebView(); } catch (e:Error) {\n"
                      "        trace(e is IllegalOperationError, e.errorID); }\n",
                      false, 40, Engine::Allowed);
    EXPECT_EQ(trace, (Lines{"false", "true 1001"}));
}

TEST(StageWebViewScript, InitArgumentsChooseTheMediaOption) {
    // The option defaults to true. A single Boolean does not set it, so StageWebView(false) still
    // gives true; it is the second of two Booleans, or the property of that name in an object. A
    // number, a third argument or a second one that is not a Boolean raises 2004.
    Lines trace = run("      trace(StageWebView.isSupported);\n"
                      "      trace(new StageWebView().mediaPlaybackRequiresUserAction);\n"
                      "      trace(new StageWebView(false).mediaPlaybackRequiresUserAction);\n"
                      "      trace(new StageWebView(true, false).mediaPlaybackRequiresUserAction);\n"
                      "      trace(new StageWebView({mediaPlaybackRequiresUserAction: false})"
                      ".mediaPlaybackRequiresUserAction);\n"
                      "      attempt('number', function():void { new StageWebView(1); });\n"
                      "      attempt('three', function():void { new StageWebView(true, true, true); });\n"
                      "      attempt('mixed', function():void { new StageWebView(true, 1); });\n",
                      true);
    EXPECT_EQ(trace, (Lines{"true", "true", "true", "false", "false", "number ArgumentError 2004",
                            "three ArgumentError 2004", "mixed ArgumentError 2004"}));
}

TEST(StageWebViewScript, OlderContentAlwaysWaitsForTheUser) {
    // SWF 39 plays at API level 67, below the media option.
    Lines trace = run("      trace(new StageWebView(true, false).mediaPlaybackRequiresUserAction);\n", true, 39);
    EXPECT_EQ(trace, (Lines{"true"}));
}

TEST(StageWebViewScript, NavigationEventsAndAPreventedChangeKeepsThePage) {
    // The fake answers inside loadURL, so the trace is in the order of the calls, with no frame to
    // wait for between a load and its events.
    Lines trace = run(
        "      w = new StageWebView(); w.stage = stage; w.viewPort = new Rectangle(0, 0, 100, 50);\n"
        "      w.addEventListener('locationChanging', function(e:LocationChangeEvent):void {\n"
        "        trace(e.type, e.location, e.cancelable); if (e.location == 'http://no/') e.preventDefault(); });\n"
        "      w.addEventListener('locationChange', function(e:LocationChangeEvent):void {\n"
        "        trace(e.type, e.location, e.cancelable); });\n"
        "      w.addEventListener('complete', function(e:Event):void { trace('complete', w.title); });\n"
        "      w.addEventListener('error', function(e:ErrorEvent):void { trace('error', e.text, e.errorID); });\n"
        "      w.loadURL('http://yes/');\n"
        "      w.loadURL('http://no/');\n"
        "      trace(w.location, w.isHistoryBackEnabled);\n"
        "      w.loadURL('bad:x');\n"
        "      attempt('null url', function():void { w.loadURL(null); });\n"
        "      w.loadString('<p>hi</p>');\n"
        "      w.loadString('hello', 'javascript:postMessage');\n"
        "      attempt('post', function():void { w.postMessage('x'); });\n",
        true);
    EXPECT_EQ(trace, (Lines{"locationChanging http://yes/ true", "locationChange http://yes/ false",
                            "complete title of http://yes/", "locationChanging http://no/ true",
                            "http://yes/ true", "error cannot load 3228", "null url TypeError 2007",
                            "post ArgumentError 2004"}));
    // The log shows what got through to the view. The null URL and the one-argument postMessage
    // were refused before it, so they leave no entry. A loadString without a type arrives as
    // text/html, while the type javascript:postMessage turns the text into a message instead of a
    // page. Nothing disposed of the view, so "deleted" comes from the player's own end.
    EXPECT_EQ(FakeWebView::log,
              (std::vector<std::string>{"made media=true", "attach", "viewport 0,0,100,50", "load http://yes/",
                                        "load http://no/", "load bad:x", "string <p>hi</p> text/html",
                                        "message hello", "deleted"}));
}

TEST(StageWebViewScript, TheViewportIsChecked) {
    // The three refused rectangles raise 2004 and do not reach the view: the first viewport in the
    // log is the rounded one. No stage is set, which shows that a viewport is passed on to a view
    // that is not attached.
    Lines trace = run("      w = new StageWebView();\n"
                      "      trace(w.viewPort);\n"
                      "      attempt('nan', function():void { w.viewPort = new Rectangle(NaN, 0, 1, 1); });\n"
                      "      attempt('mark', function():void { w.viewPort = new Rectangle(134217727, 0, 1, 1); });\n"
                      "      attempt('negative', function():void { w.viewPort = new Rectangle(0, 0, -2, 1); });\n"
                      "      w.viewPort = new Rectangle(1.5, 2.5, 10.5, 20);\n"
                      "      w.viewPort = new Rectangle(2, 2, 10, 20);\n"
                      "      trace(w.viewPort);\n"
                      "      w.viewPort = null; trace(w.viewPort);\n",
                      true);
    EXPECT_EQ(trace, (Lines{"null", "nan ArgumentError 2004", "mark ArgumentError 2004",
                            "negative ArgumentError 2004", "(x=2, y=2, w=10, h=20)", "null"}));
    // Rounded to even: (2, 2, 10, 20) once; the second is the same.
    EXPECT_EQ(FakeWebView::log, (std::vector<std::string>{"made media=true", "viewport 2,2,12,22", "viewport 0,0,0,0",
                                                          "deleted"}));
}

TEST(StageWebViewScript, FocusDrawingAndDisposal) {
    // The first assignFocus comes before the stage is set and gives no event, so three valid calls
    // trace two focusIn lines. The 8 by 4 bitmap is twice the viewport's 4 by 2, and its far
    // corner (7, 3) is read to show that the larger target is filled to its end.
    Lines trace = run(
        "      w = new StageWebView(); w.viewPort = new Rectangle(0, 0, 4, 2);\n"
        "      w.addEventListener('focusIn', function(e:FocusEvent):void { trace('focusIn', e.direction); });\n"
        "      w.assignFocus('top');\n"
        "      w.stage = stage;\n"
        "      w.assignFocus('top'); w.assignFocus();\n"
        "      attempt('sideways', function():void { w.assignFocus('left'); });\n"
        "      attempt('null', function():void { w.assignFocus(null); });\n"
        "      var b:BitmapData = new BitmapData(8, 4, true, 0);\n"
        "      w.drawViewPortToBitmapData(b); trace(b.getPixel32(7, 3).toString(16));\n"
        "      attempt('size', function():void { w.drawViewPortToBitmapData(new BitmapData(5, 2)); });\n"
        "      w.dispose();\n"
        "      trace(w.stage, stage.numChildren);\n"
        "      attempt('load', function():void { w.loadURL('http://x/'); });\n"
        "      attempt('viewPort', function():void { w.viewPort; });\n",
        true);
    // After dispose the stage property still answers, with null, while loading and even reading
    // viewPort raise 2004. The single child of the stage is the movie itself: the view adds
    // nothing to the display list.
    EXPECT_EQ(trace, (Lines{"focusIn top", "focusIn none", "sideways ArgumentError 2004", "null TypeError 2007",
                            "ff00ff00", "size ArgumentError 2004", "null 1", "load ArgumentError 2004",
                            "viewPort ArgumentError 2004"}));
}

// The asynchronous draw delivers its event before the call returns: the
// bitmap at the viewport's size or twice it, a PNG of the viewport (its
// signature and size read from its header), refusals of other targets.
TEST(StageWebViewScript, DrawViewPortAsyncDrawsAndEncodesAtOnce) {
    // Tracing "drawn" ahead of 'returned' is what proves that the event comes within the call. In
    // the PNG, position 16 is the width: 8 bytes of signature, 4 of chunk length and 4 of chunk
    // type come first, and the height follows. ByteArray reads big-endian by default, as PNG
    // stores its numbers.
    Lines trace = run(
        "      w = new StageWebView(); w.viewPort = new Rectangle(0, 0, 4, 2);\n"
        "      w.addEventListener('webViewDrawComplete', function(e:WebViewDrawEvent):void {\n"
        "        var s:String = 'drawn ' + e.targetType;\n"
        "        if (e.bitmapData) s += ' ' + e.bitmapData.width + ' ' + e.bitmapData.getPixel32(0, 0).toString(16);\n"
        "        if (e.pngImage) { e.pngImage.position = 0; var sig:uint = e.pngImage.readUnsignedInt();\n"
        "          e.pngImage.position = 16;\n"
        "          s += ' ' + sig.toString(16) + ' ' + e.pngImage.readUnsignedInt() + 'x' + e.pngImage.readUnsignedInt(); }\n"
        "        trace(s);\n"
        "      });\n"
        "      w.stage = stage;\n"
        "      w.drawViewPortAsync(new BitmapData(4, 2, true, 0)); trace('returned');\n"
        "      w.drawViewPortAsync(new BitmapData(8, 4, true, 0));\n"
        "      w.drawViewPortAsync(new PNGEncoderOptions());\n"
        "      attempt('null', function():void { w.drawViewPortAsync(null); });\n"
        "      attempt('size', function():void { w.drawViewPortAsync(new BitmapData(6, 2)); });\n"
        "      attempt('other', function():void { w.drawViewPortAsync({}); });\n",
        true);
    EXPECT_EQ(trace, (Lines{"drawn BMP 4 ff00ff00", "returned", "drawn BMP 8 ff00ff00", "drawn PNG 89504e47 4x2",
                            "null TypeError 2007", "size ArgumentError 2004", "other ArgumentError 2004"}));
}

TEST(HtmlLoaderScript, TheLoaderIsInertAndItsHostAnswersWithoutIt) {
    Lines trace = run(
        "      trace(HTMLLoader.isSupported, HTMLLoader.swfCapability, HTMLLoader.pdfCapability,"
        " HTMLLoader.createRootWindow());\n"
        "      var l:HTMLLoader = new HTMLLoader(); addChild(l);\n"
        "      l.addEventListener('complete', function(e:Event):void { trace('complete'); });\n"
        "      l.width = 300; l.graphics.beginFill(0); l.graphics.drawRect(0, 0, 50, 50);\n"
        "      l.loadString('<p>x</p>');\n"
        "      trace(l.width, l.height, l.location, l.loaded, l.historyLength, l.window, l.getHistoryAt(0));\n"
        "      var h:HTMLHost = new HTMLHost(); h.setHTMLControl(l);\n"
        "      attempt('second', function():void { h.setHTMLControl(new HTMLLoader()); });\n"
        "      trace(h.htmlLoader == l, h.createWindow(new HTMLWindowCreateOptions()));\n"
        "      var o:HTMLWindowCreateOptions = new HTMLWindowCreateOptions();\n"
        "      trace(o.x, o.scrollBarsVisible, o.resizable, new HTMLHost(false).createWindow(null));\n"
        "      var i:HTMLHistoryItem = new HTMLHistoryItem('u', 'o', true, 't');\n"
        "      trace(i.url, i.originalUrl, i.isPost, i.title, HTMLPDFCapability.ERROR_CANNOT_LOAD_READER);\n",
        false);
    // Neither the width set to 300 nor the 50 by 50 rectangle drawn changes the loader's size of
    // 0, and loadString brings no complete event, no location and no history. A host takes one
    // loader: the second raises 2004 and leaves the first in place. createWindow answers null with
    // options or without.
    EXPECT_EQ(trace, (Lines{"false 3221 3201 null", "0 0 null false 0 null null", "second ArgumentError 2004",
                            "true null", "NaN true false null", "u o true t 3204"}));
}

TEST(HtmlLoaderScript, BridgedPropertiesEnumerateAtOddIndexes) {
    Lines trace = run("      var p:PropertyEnumHelper = new PropertyEnumHelper(\n"
                      "        function(add:Function):void { add('a'); add('b'); },\n"
                      "        function(name:String):* { return name + '!'; });\n"
                      "      var i:int = p.nextNameIndex(0);\n"
                      "      while (i != 0) { trace(i, p.nextName(i), p.nextValue(i)); i = p.nextNameIndex(i); }\n"
                      "      trace(p.nextName(9), p.nextValue(9));\n"
                      "      var q:PropertyEnumHelper = new PropertyEnumHelper(\n"
                      "        function(add:Function):void { throw new Error('x'); }, null);\n"
                      "      trace(q.nextNameIndex(0));\n",
                      false);
    // The names sit at 1, 3 and so on, that is 2n + 1 for the nth counted from 0, and
    // nextNameIndex goes 0, 1, 3 and back to 0, which ends the loop. An index past the last name
    // gives null and undefined without an error. An enumerator that throws counts as having no
    // names: q answers 0 and the error does not reach script.
    EXPECT_EQ(trace, (Lines{"1 a a!", "3 b b!", "null undefined", "0"}));
}

}  // namespace stage_web_view_script
}  // namespace tuvo
