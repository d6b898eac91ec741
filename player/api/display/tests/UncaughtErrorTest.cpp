// Uncaught errors of the main movie reach the uncaughtError listeners of
// its content's uncaughtErrorEvents: errors thrown by frame listeners, and
// error events nobody listened for. A listener that prevents the default
// keeps the error from the trace; an error the listener throws itself is
// dropped.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/display/DisplayObject.h"
#include "player/api/display/tests/DisplayTestHost.h"
#include "player/api/events/UncaughtErrors.h"
#include "player/core/tests/MovieFileSupport.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The main movie's content stands in for its own LoaderInfo, and its
// public variable uncaughtErrorEvents is that LoaderInfo's dispatcher.
class ContentAsLoaderInfo final : public UncaughtErrorSources {
public:
    EventDispatcherObject* loaderInfoOf(DisplayObject* root) override { return root; }
    DisplayObject* loaderOf(EventDispatcherObject*) override { return nullptr; }
    EventDispatcherObject* uncaughtErrorEventsOf(EventDispatcherObject* holder) override {
        Toplevel* tl = holder->toplevel();
        ScriptValue v = tl->getPublicProperty(objectToValue(holder), tl->core()->internStringLatin1("uncaughtErrorEvents"));
        return isObjectValue(v) ? static_cast<EventDispatcherObject*>(valuePointer(v)) : nullptr;
    }
};

const char kFailingProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  public class Failing extends Sprite {\n"
    "    public var uncaughtErrorEvents:UncaughtErrorEvents = new UncaughtErrorEvents();\n"
    "    private var frame:int = 0;\n"
    "    public function Failing() {\n"
    "      var self:Failing = this;\n"
    "      var made:UncaughtErrorEvent = new UncaughtErrorEvent();\n"
    "      trace(made.type + ' ' + made.bubbles + ' ' + made.cancelable + ' ' + made.error + ' ' + made.errorID +\n"
    "            ' [' + made.text + '] ' + (made.clone() as UncaughtErrorEvent).error);\n"
    "      uncaughtErrorEvents.addEventListener(UncaughtErrorEvent.UNCAUGHT_ERROR, function(e:UncaughtErrorEvent):void {\n"
    "        var what:String = e.error is Error ? e.error.message : e.error is ErrorEvent ? e.error.type : String(e.error);\n"
    "        trace('uncaught ' + frame + ' ' + e.eventPhase + ' ' + (e.target == self) + ' ' + what);\n"
    "        if (frame != 2) e.preventDefault();\n"
    // An error of the listener itself is dropped, not reported again.
    "        if (frame == 4) throw new Error('from the listener');\n"
    "      });\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
    "        frame++;\n"
    "        if (frame == 1) throw new Error('first');\n"
    "        if (frame == 2) throw new Error('second');\n"
    "        if (frame == 3) new EventDispatcher().dispatchEvent(new IOErrorEvent('ioError', false, false, 'lost'));\n"
    "        if (frame == 4) throw 'plain';\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(UncaughtErrors, TheContentsListenersHearWhatNoScriptCaught) {
    testing::MovieFile file(kFailingProgram, "movie width=40 height=30 rate=12 version=13 class=Failing\nframe\n");
    ContentAsLoaderInfo sources;
    setUncaughtErrorSources(&sources);
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    EXPECT_EQ(driver.takeTrace(), (Lines{"uncaughtError true true null 0 [] null"}));
    driver.frames(4);
    EXPECT_EQ(driver.takeTrace(), (Lines{"uncaught 1 2 true first", "uncaught 2 2 true second", "Error: second",
                                         "uncaught 3 2 true ioError", "uncaught 4 2 true plain"}));
    setUncaughtErrorSources(nullptr);
}

class UncaughtListenerCount : public testing::DisplayTestHost {};

// The VM counts uncaughtError listeners to know whether any report needs
// an event; a dispatcher that lets all its listeners go takes its own out.
TEST_F(UncaughtListenerCount, ReleasingADispatchersListenersLowersTheCount) {
    run("function f(e:Event):void {}\n"
        "var d:EventDispatcher = new EventDispatcher(), other:EventDispatcher = new EventDispatcher();\n"
        "d.addEventListener('uncaughtError', f); d.addEventListener('uncaughtError', f, true);\n"
        "d.addEventListener('uncaughtError', function(e:Event):void {}, false, 5);\n"
        "d.addEventListener('enterFrame', f);\n"
        "other.addEventListener('uncaughtError', f);\n"
        "Sprite.prototype.keep = [d, other];\n");
    EXPECT_EQ(core()->uncaughtErrorListenerCount, 4);
    enterPlayer(player, [&] { kept(0)->releaseAllListeners(); });
    EXPECT_EQ(core()->uncaughtErrorListenerCount, 1);
    EXPECT_TRUE(core()->hasUncaughtErrorListeners());
    enterPlayer(player, [&] { kept(1)->releaseAllListeners(); });
    EXPECT_EQ(core()->uncaughtErrorListenerCount, 0);
    EXPECT_FALSE(core()->hasUncaughtErrorListeners());
}

}  // namespace
}  // namespace tuvo
