// Fingers of the touch-point mode beyond taps: each finger drags the
// sprite that asked for it (startTouchDrag) on its own, inside its bounds
// and without a jump back; and a point held near the screen gets the
// proximity events, which a finger coming down on the same object takes
// over.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

const char kFingerProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.*;\n"
    "  import zarvel.geom.Rectangle;\n"
    "  import zarvel.ui.*;\n"
    "  public class FingerDoc extends Sprite {\n"
    "    private var a:Sprite, b:Sprite;\n"
    "    private function box(n:String, x:int, bounds:Rectangle):Sprite {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.name = n; s.x = x; s.y = 10;\n"
    "      s.graphics.beginFill(0x00ff00); s.graphics.drawRect(0, 0, 20, 20); s.graphics.endFill();\n"
    "      s.addEventListener(TouchEvent.TOUCH_BEGIN, function(e:TouchEvent):void {\n"
    "        if (e.target == s) s.startTouchDrag(e.touchPointID, false, bounds);\n"
    "      });\n"
    "      for each (var t:String in ['proximityBegin', 'proximityMove', 'proximityEnd', 'proximityOver',\n"
    "                                 'proximityOut', 'proximityRollOver', 'proximityRollOut',\n"
    "                                 TouchEvent.TOUCH_OVER, TouchEvent.TOUCH_OUT, TouchEvent.TOUCH_ROLL_OUT]) {\n"
    "        s.addEventListener(t, function(e:TouchEvent):void {\n"
    "          if (hovering) trace(e.type + ' ' + n + ' ' + e.touchPointID);\n"
    "        });\n"
    "      }\n"
    "      addChild(s);\n"
    "      return s;\n"
    "    }\n"
    "    private function drop(s:Sprite):String { return s.dropTarget ? s.dropTarget.name : 'none'; }\n"
    "    private var hovering:Boolean = false;\n"
    "    public function FingerDoc() {\n"
    "      a = box('a', 10, new Rectangle(0, 0, 60, 20));\n"
    "      b = box('b', 50, null);\n"
    "      Multitouch.inputMode = MultitouchInputMode.TOUCH_POINT;\n"
    "      stage.addEventListener(TouchEvent.TOUCH_MOVE, function(e:TouchEvent):void {\n"
    "        if (!hovering) trace('move ' + e.touchPointID + ' ' + a.x + ',' + a.y + ' ' + b.x + ',' + b.y);\n"
    "      });\n"
    "      stage.addEventListener(TouchEvent.TOUCH_END, function(e:TouchEvent):void {\n"
    "        if (!hovering) trace('end ' + e.touchPointID + ' ' + a.x + ',' + a.y + ' ' + drop(a) + ' ' +\n"
    "                             b.x + ',' + b.y + ' ' + drop(b));\n"
    "      });\n"
    "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
    "        if (e.keyCode != 83) { hovering = true; return; }\n"
    "        a.stopTouchDrag(4);\n"
    "        b.startTouchDrag(9);\n"
    "        trace('stopped ' + a.x + ',' + a.y);\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

class Fingers : public ::testing::Test {
protected:
    void SetUp() override {
        movie = std::make_unique<testing::MovieFile>(
            kFingerProgram, "movie width=100 height=50 rate=24 version=13 class=FingerDoc\nframe\n");
        driver = testing::launchHeadlessMovie(*movie);
        ASSERT_TRUE(driver);
        driver->frames(1);
        driver->takeTrace();
    }
    std::unique_ptr<testing::MovieFile> movie;
    std::unique_ptr<PlayerDriver> driver;
};

// Finger 4 drags a (kept to x 0..60, y 0..20 of its parent), finger 5
// drags b (anywhere) at the same time. Past a's bounds the finger's lead is
// kept, so coming back moves a from the edge; a lifted finger drags no
// more; the drop target is what lay under each finger beneath its sprite.
TEST_F(Fingers, EachFingerDragsItsOwnSpriteInsideItsBounds) {
    testing::runHeadlessScriptText(*driver,
               "touch 4,15,15,begin\ntouch 5,55,15,begin\ntouch 4,35,18,move\ntouch 5,58,15,move\n"
               "touch 4,95,45,move\ntouch 4,60,18,move\ntouch 4,60,18,end\ntouch 5,58,15,end\n"
               "touch 4,80,45,begin\ntouch 4,90,45,move\ntouch 4,90,45,end\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "move 4 30,13 50,10",
                                       "move 5 30,13 53,10",
                                       "move 4 60,20 53,10",
                                       "move 4 55,13 53,10",
                                       "end 4 55,13 b 53,10 none",
                                       "end 5 55,13 b 53,10 a",
                                       "move 4 55,13 53,10",
                                       "end 4 55,13 b 53,10 a",
                                   }));
}

// A sprite that stops its finger's drag stays where it is; a drag asked
// for a finger that is not down does nothing.
TEST_F(Fingers, StoppedOrAbsentFingersDragNothing) {
    testing::runHeadlessScriptText(*driver,
               "touch 4,15,15,begin\ntouch 4,25,15,move\nkey s\ntouch 4,45,25,move\ntouch 9,80,45,begin\n"
               "touch 9,90,40,move\ntouch 4,45,25,end\ntouch 9,90,40,end\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "move 4 20,10 50,10",
                                       "stopped 20,10",
                                       "move 4 20,10 50,10",
                                       "move 9 20,10 50,10",
                                       "end 4 20,10 none 50,10 none",
                                       "end 9 20,10 none 50,10 none",
                                   }));
}

// The point near the screen: proximity events where it is, moving between
// objects as the pointer does; a primary finger that comes down on the
// object it is over and leaves takes the point's hold along.
TEST_F(Fingers, APointNearTheScreenGetsProximityEventsAndAFingerTakesItsHold) {
    testing::runHeadlessScriptText(*driver, "key h\ntouch 9,15,15,hoverbegin\ntouch 9,55,15,hovermove\ntouch 9,55,15,hoverend\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "proximityBegin a 9",
                                       "proximityMove a 9",
                                       "proximityRollOver a 9",
                                       "proximityOver a 9",
                                       "proximityMove b 9",
                                       "proximityOut a 9",
                                       "proximityRollOut a 9",
                                       "proximityRollOver b 9",
                                       "proximityOver b 9",
                                       "proximityEnd b 9",
                                       "proximityOut b 9",
                                       "proximityRollOut b 9",
                                   }));
    testing::runHeadlessScriptText(*driver, "touch 9,15,15,hoverbegin\ntouch 1,15,15,begin\ntouch 1,85,45,move\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "proximityBegin a 9",
                                       "proximityMove a 9",
                                       "proximityRollOver a 9",
                                       "proximityOver a 9",
                                       "touchOver a 1",
                                       "proximityOut a 1",
                                       "touchOut a 1",
                                       "proximityRollOut a 1",
                                       "touchRollOut a 1",
                                   }));
}

}  // namespace
}  // namespace tuvo
