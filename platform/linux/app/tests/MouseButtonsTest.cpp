// The right and middle buttons: a press and release on one object give
// "rightMouseDown", "rightMouseUp" and "rightClick" (the middle button's
// events alike), each button with its own pressed object; a release on
// another object gives the "...MouseUp" there and no click. Headless, a
// tap, press or release names its button after its click count.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

const char kThreeButtonsProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.MouseEvent;\n"
    "  public class ButtonsDoc extends Sprite {\n"
    "    private function box(n:String, x:int):void {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.x = x;\n"
    "      s.graphics.beginFill(0); s.graphics.drawRect(0, 0, 20, 20); s.graphics.endFill();\n"
    "      for each (var t:String in [MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP, MouseEvent.CLICK,\n"
    "                                 MouseEvent.RIGHT_MOUSE_DOWN, MouseEvent.RIGHT_MOUSE_UP,\n"
    "                                 MouseEvent.RIGHT_CLICK, MouseEvent.MIDDLE_MOUSE_DOWN,\n"
    "                                 MouseEvent.MIDDLE_MOUSE_UP, MouseEvent.MIDDLE_CLICK]) {\n"
    "        s.addEventListener(t, function(e:MouseEvent):void {\n"
    "          trace(e.type + ' ' + n + ' ' + e.clickCount + ' ' + e.stageX + ',' + e.stageY);\n"
    "        });\n"
    "      }\n"
    "      addChild(s);\n"
    "    }\n"
    "    public function ButtonsDoc() { box('a', 0); box('b', 30); }\n"
    "  }\n"
    "}\n";

TEST(MouseButtons, RightAndMiddleButtonsHaveTheirOwnEventsAndClicks) {
    testing::MovieFile movie(kThreeButtonsProgram, "movie width=60 height=30 rate=24 version=13 class=ButtonsDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    testing::runHeadlessScriptText(*driver,
                                   "tap 5,6,right\n"
                                   "tap 35,7,1,middle\n"
                                   // Right pressed on a, left on b: each
                                   // button keeps its own press.
                                   "press 5,5,right\npress 35,5\nrelease 36,5\nrelease 6,5,1,right\n"
                                   // Middle pressed on a, released on b.
                                   "press 5,5,middle\nrelease 35,5,middle\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "rightMouseDown a 1 5,6",
                                       "rightMouseUp a 1 5,6",
                                       "rightClick a 0 5,6",
                                       "middleMouseDown b 1 35,7",
                                       "middleMouseUp b 1 35,7",
                                       "middleClick b 0 35,7",
                                       "rightMouseDown a 1 5,5",
                                       "mouseDown b 1 35,5",
                                       "mouseUp b 1 36,5",
                                       "click b 1 36,5",
                                       "rightMouseUp a 1 6,5",
                                       "rightClick a 0 6,5",
                                       "middleMouseDown a 1 5,5",
                                       "middleMouseUp b 0 35,5",
                                   }));
}

TEST(MouseButtons, AHeadlessActionNamesItsButtonLast) {
    HeadlessAction a{};
    std::string error;
    ASSERT_TRUE(parseHeadlessAction("tap", "5,6", a, error)) << error;
    EXPECT_EQ(MouseButton(a.b), MouseButton::Left);
    ASSERT_TRUE(parseHeadlessAction("press", "5,6,middle", a, error)) << error;
    EXPECT_EQ(MouseButton(a.b), MouseButton::Middle);
    EXPECT_EQ(a.a, 1);
    ASSERT_TRUE(parseHeadlessAction("release", "5,6,2,right", a, error)) << error;
    EXPECT_EQ(MouseButton(a.b), MouseButton::Right);
    EXPECT_EQ(a.a, 2);
    EXPECT_FALSE(parseHeadlessAction("tap", "5,6,right,2", a, error));
    EXPECT_EQ(error, "tap takes x,y[,clicks][,left|right|middle], not \"5,6,right,2\"");
    EXPECT_FALSE(parseHeadlessAction("tap", "5,right", a, error));
}

}  // namespace
}  // namespace tuvo
