// Touch and gesture input in the headless shell: with Multitouch's input
// mode at touch points a finger gets touch events where it is (touchTap only
// when it ends where it began) while the first finger still drives the
// mouse; with the gesture mode a gesture's updates keep going to the object
// under its begin; the Multitouch settings as script reads and sets them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Two green boxes, a over x 10..30 and b over x 50..70, both over y 10..30, trace each touch,
// mouse and zoom event by name. As localX is measured from the box's own left edge, stage x 15
// reads as 5 on a, and 55 reads as 5 on b. The constructor ends in touch-point mode, so that is
// where each test begins; key code 71 (g) switches to gestures and any other key to none.
const char kTouchProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.ui.*;\n"
    "  public class TouchDoc extends Sprite {\n"
    "    private function box(n:String, x:int):void {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.name = n; s.x = x; s.y = 10;\n"
    "      s.graphics.beginFill(0x00ff00); s.graphics.drawRect(0, 0, 20, 20); s.graphics.endFill();\n"
    "      for each (var t:String in [TouchEvent.TOUCH_BEGIN, TouchEvent.TOUCH_MOVE, TouchEvent.TOUCH_END,\n"
    "                                 TouchEvent.TOUCH_TAP, TouchEvent.TOUCH_OVER, TouchEvent.TOUCH_OUT,\n"
    "                                 TouchEvent.TOUCH_ROLL_OVER, TouchEvent.TOUCH_ROLL_OUT]) {\n"
    "        s.addEventListener(t, function(e:TouchEvent):void {\n"
    "          trace(e.type + ' ' + n + ' ' + e.touchPointID + ' ' + e.isPrimaryTouchPoint + ' ' + e.localX);\n"
    "        });\n"
    "      }\n"
    "      s.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void { trace('mouseDown ' + n); });\n"
    "      s.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void { trace('click ' + n); });\n"
    "      s.addEventListener(TransformGestureEvent.GESTURE_ZOOM, function(e:TransformGestureEvent):void {\n"
    "        trace('zoom ' + n + ' ' + e.phase + ' ' + e.scaleX + ' ' + e.scaleY);\n"
    "      });\n"
    "      addChild(s);\n"
    "    }\n"
    "    public function TouchDoc() {\n"
    "      box('a', 10); box('b', 50);\n"
    "      trace(Multitouch.inputMode + ' ' + Multitouch.supportsTouchEvents + ' ' + Multitouch.supportsGestureEvents\n"
    "            + ' ' + Multitouch.maxTouchPoints + ' ' + Multitouch.mapTouchToMouse);\n"
    "      var g:Vector.<String> = Multitouch.supportedGestures;\n"
    "      g.length = 0;\n"
    "      trace(Multitouch.supportedGestures.join());\n"
    "      try { Multitouch.inputMode = 'touchpoint'; } catch (e:ArgumentError) { trace(e.errorID); }\n"
    "      try { Multitouch.inputMode = null; } catch (e:TypeError) { trace(e.errorID); }\n"
    "      Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;\n"
    "      trace(Multitouch.inputMode);\n"
    "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
    "        Multitouch.inputMode = e.keyCode == 71 ? MultitouchInputMode.GESTURE : MultitouchInputMode.NONE;\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

// Launches the movie anew for each test, so a mode set by one test's keys can't reach the next.
class TouchInput : public ::testing::Test {
protected:
    // Checks the constructor's trace here once for all tests. Taking it also empties it, so that a
    // test's first takeTrace holds only what its own script caused. The full gesture list shows
    // that setting the length of the vector handed out earlier to 0 did not touch the list behind
    // supportedGestures. The misspelt mode 'touchpoint' gives error 2008, null gives 2007, and
    // neither keeps the later valid assignment from working.
    void SetUp() override {
        movie = std::make_unique<testing::MovieFile>(
            kTouchProgram, "movie width=100 height=50 rate=24 version=13 class=TouchDoc\nframe\n");
        driver = testing::launchHeadlessMovie(*movie);
        // A fatal failure in SetUp makes gtest skip the test body, so the tests may use driver
        // without checking it.
        ASSERT_TRUE(driver);
        driver->frames(1);
        EXPECT_EQ(driver->takeTrace(), (Lines{
                                           "none true true 5 true",
                                           "gestureZoom,gesturePan,gestureRotate,gestureTwoFingerTap,gestureSwipe",
                                           "2008",
                                           "2007",
                                           "touchPoint",
                                       }));
    }
    // Declared before driver and therefore destroyed after it: the movie outlives the player
    // launched from it.
    std::unique_ptr<testing::MovieFile> movie;
    std::unique_ptr<PlayerDriver> driver;
};

// The finger is primary because it is the first one down, whatever its id; 7 serves as well as 1.
TEST_F(TouchInput, AFingerThatEndsWhereItBeganTaps) {
    testing::runHeadlessScriptText(*driver, "touch 7,15,15,begin\ntouch 7,15,15,end\n");
    // At each step the touch events precede the mouse event made from the same finger: mouseDown
    // follows touchOver, and click comes last. Lifting the finger also ends its stay on the
    // object, so touchOut and touchRollOut arrive although it never moved.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "touchBegin a 7 true 5",
                                       "touchRollOver a 7 true 5",
                                       "touchOver a 7 true 5",
                                       "mouseDown a",
                                       "touchEnd a 7 true 5",
                                       "touchTap a 7 true 5",
                                       "touchOut a 7 true 5",
                                       "touchRollOut a 7 true 5",
                                       "click a",
                                   }));
}

// Finger 1 lands at 80,45, outside both boxes, so it traces nothing; its part is to be the primary
// finger while finger 2 acts.
TEST_F(TouchInput, AFingerMovingToAnotherObjectLeavesTheFirstAndDoesNotTap) {
    // The second finger is no mouse and not primary.
    testing::runHeadlessScriptText(*driver,
                   "touch 1,80,45,begin\ntouch 2,15,15,begin\ntouch 2,55,20,move\ntouch 2,55,20,end\n"
                   "touch 1,80,45,end\n");
    // Out and roll-out go to the box being left but carry the new position: stage x 55 less a's x
    // of 10 gives 45. The finger began on a and ends on b, so neither box gets a touchTap, and the
    // missing mouseDown and click show that it drives no mouse.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "touchBegin a 2 false 5",
                                       "touchRollOver a 2 false 5",
                                       "touchOver a 2 false 5",
                                       "touchMove b 2 false 5",
                                       "touchOut a 2 false 45",
                                       "touchRollOut a 2 false 45",
                                       "touchRollOver b 2 false 5",
                                       "touchOver b 2 false 5",
                                       "touchEnd b 2 false 5",
                                       "touchOut b 2 false 5",
                                       "touchRollOut b 2 false 5",
                                   }));
}

// The update and the end at 60,15 lie over b, yet a must hear them, as the gesture began at 15,15.
// Only the next begin at 60,15 reaches b.
TEST_F(TouchInput, GestureUpdatesStayWithTheObjectOfTheBeginAndOtherModesSendNoTouches) {
    testing::runHeadlessScriptText(*driver,
                   "key g\ngesture zoom,15,15,begin,1.5\ngesture zoom,60,15,update,2,3\ngesture zoom,60,15,end\n"
                   "gesture zoom,60,15,begin\ntouch 3,15,15,begin\ntouch 3,15,15,end\n");
    // A single scale stands for both axes (1.5 gives 1.5 1.5), two are taken as x and y, and none
    // reads as 1 1. Finger 3 shows up only as mouseDown and click, since touch events belong to
    // the touch-point mode.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "zoom a begin 1.5 1.5",
                                       "zoom a update 2 3",
                                       "zoom a end 1 1",
                                       "zoom b begin 1 1",
                                       "mouseDown a",
                                       "click a",
                                   }));
    // With no mode, no gestures either.
    testing::runHeadlessScriptText(*driver, "key n\ngesture zoom,15,15,all\n");
    // The gesture is aimed at 15,15, inside a, so the empty trace is due to the mode and not to a
    // miss.
    EXPECT_TRUE(driver->takeTrace().empty());
}

}  // namespace
}  // namespace tuvo
