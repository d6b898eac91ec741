// The event classes of pointer, key, text and error input: constructors,
// clones and texts; error and status events that nobody listens for are
// traced with the player's "Unhandled" text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlatformPlayer.h"
#include "player/core/AppRuntime.h"
#include "player/core/CorePlayer.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Like the catalogue's fixture, but for scripts that also use display classes. It adds the same
// heap check after each test, so events and dispatchers made by a script must be gone once the
// host is down.
class EventClasses : public testing::LaunchedHost {
protected:
    // The base SetUp has to come first, because player is read through host, which belongs to the
    // base class.
    void SetUp() override {
        testing::LaunchedHost::SetUp();
        player = host->player();
    }
    void TearDown() override {
        testing::LaunchedHost::TearDown();
        EXPECT_EQ(shutdownShellHeap(), 0u);
    }
    Lines run(const std::string& source) {
        return testing::LaunchedHost::run("import zarvel.events.*;\nimport zarvel.display.*;\n" + source);
    }

    CorePlayer* player = nullptr;
};

// The "Unhandled" line is written during dispatchEvent(), so it comes before the "true" that the
// call returns. It depends on the event's content as well: a null text, a level of 'warning' or
// 'status', and a plain Event of type 'error' print nothing.
TEST_F(EventClasses, UnhandledErrorAndStatusEventsAreTraced) {
    // Nine dispatches give five lines; the sixth is the traced return value. The text shows no
    // errorID, so the 7 of the first event is absent. Once a listener for ioError is added, the
    // last event reaches it and no "Error #2044" line appears.
    EXPECT_EQ(run("var d:EventDispatcher = new EventDispatcher();\n"
                  "trace(d.dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, 'x', 7)));\n"
                  "d.dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, null));\n"
                  "d.dispatchEvent(new SecurityErrorEvent('securityError', false, false, 'denied'));\n"
                  "d.dispatchEvent(new StatusEvent('status', false, false, 'Some.Code', 'warning'));\n"
                  "d.dispatchEvent(new StatusEvent('status', false, false, 'Some.Code', 'error'));\n"
                  "d.dispatchEvent(new NetStatusEvent('netStatus', false, false, {level: 'error', code: 'Net.Down'}));\n"
                  "d.dispatchEvent(new NetStatusEvent('netStatus', false, false, {level: 'status', code: 'Net.Up'}));\n"
                  "d.dispatchEvent(new Event('error'));\n"
                  "d.addEventListener('ioError', function(e:Event):void { trace('heard ' + e); });\n"
                  "d.dispatchEvent(new IOErrorEvent(IOErrorEvent.IO_ERROR, false, false, 'y', 8));\n"),
              (Lines{"Error #2044 text=x", "true", "Error #2044 text=denied", "Error #2044 level=error, code=Some.Code",
                     "Error #2044 level=error, code=Net.Down",
                     "heard [IOErrorEvent type=\"ioError\" bubbles=false cancelable=false eventPhase=2 text=\"y\" "
                     "errorID=8]"}));
}

TEST_F(EventClasses, ConstructorsClonesAndTexts) {
    // The clone's stageX is 0 although localX is 3, as the event was never dispatched from a
    // display object. An AsyncErrorEvent takes its errorID from the error given, here 1502, and
    // has 0 without one. Printing the clones directly checks the copied members and the text
    // together.
    EXPECT_EQ(run("var m:MouseEvent = new MouseEvent(MouseEvent.CLICK);\n"
                  "trace(m.bubbles + ' ' + m.localX + ' ' + m.delta + ' ' + m.clickCount);\n"
                  "m = new MouseEvent('mouseDown', true, false, 3, 4, null, true, false, true, true, -2);\n"
                  "var c:MouseEvent = m.clone() as MouseEvent;\n"
                  "trace(c.type + ' ' + c.localX + ' ' + c.localY + ' ' + c.ctrlKey + ' ' + c.shiftKey + ' ' +\n"
                  "      c.buttonDown + ' ' + c.delta + ' ' + c.stageX);\n"
                  "var k:KeyboardEvent = new KeyboardEvent(KeyboardEvent.KEY_DOWN, true, false, 97, 65, 1, true);\n"
                  "trace(k.clone());\n"
                  "trace(new TextEvent(TextEvent.TEXT_INPUT, true, true, 'hi').clone());\n"
                  "var a:AsyncErrorEvent = new AsyncErrorEvent('asyncError', false, false, 't', new ArgumentError('bad', 1502));\n"
                  "trace(a.errorID + ' ' + (a.clone() as AsyncErrorEvent).error.message);\n"
                  "trace(new AsyncErrorEvent('asyncError').errorID);\n"
                  "trace(new ErrorEvent('error').clone());\n"),
              (Lines{"true NaN 0 0", "mouseDown 3 4 true true true -2 0",
                     "[KeyboardEvent type=\"keyDown\" bubbles=true cancelable=false eventPhase=2 charCode=97 "
                     "keyCode=65 keyLocation=1 ctrlKey=true altKey=false shiftKey=false controlKey=false "
                     "commandKey=false functionKey=false]",
                     "[TextEvent type=\"textInput\" bubbles=true cancelable=true eventPhase=2 text=\"hi\"]",
                     "1502 bad", "0",
                     "[ErrorEvent type=\"error\" bubbles=false cancelable=false eventPhase=2 text=\"\" errorID=0]"}));
}

}  // namespace
}  // namespace tuvo
