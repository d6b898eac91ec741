// Double clicks from the shells: the second click of a double click (the
// system's count, or "tap x,y,2" headless) reaches a doubleClickEnabled
// object as "doubleClick" in place of its "click"; an object that does not
// ask for double clicks hears two clicks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Box a covers x 0 to 20 and box b 30 to 50, both from y 0 to 20, so a tap at 5,5 hits only a and
// one at 35,5 only b. Both get the same listeners and differ only in doubleClickEnabled, so a
// difference between their traces comes from that flag. The listener prints e.type, not the loop
// variable t, which its closures would share; n is safe to capture because each call of box has
// its own.
const char kClickProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.MouseEvent;\n"
    "  public class ClickDoc extends Sprite {\n"
    "    private function box(n:String, x:int, doubles:Boolean):void {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.x = x; s.doubleClickEnabled = doubles;\n"
    "      s.graphics.beginFill(0); s.graphics.drawRect(0, 0, 20, 20); s.graphics.endFill();\n"
    "      for each (var t:String in [MouseEvent.MOUSE_DOWN, MouseEvent.MOUSE_UP, MouseEvent.CLICK,\n"
    "                                 MouseEvent.DOUBLE_CLICK]) {\n"
    "        s.addEventListener(t, function(e:MouseEvent):void { trace(e.type + ' ' + n + ' ' + e.clickCount); });\n"
    "      }\n"
    "      addChild(s);\n"
    "    }\n"
    "    public function ClickDoc() { box('a', 0, true); box('b', 30, false); }\n"
    "  }\n"
    "}\n";

TEST(DoubleClicks, TheSecondClickOfADoubleClickIsADoubleClickWhereOneIsAskedFor) {
    testing::MovieFile movie(kClickProgram, "movie width=60 height=30 rate=24 version=13 class=ClickDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    // The assertion leaves the test here when the launch gave no driver, since the lines below
    // dereference it.
    ASSERT_TRUE(driver);
    driver->frames(1);
    // A tap without a third number counts as 1, as the expected "mouseDown a 1" shows.
    testing::runHeadlessScriptText(*driver, "tap 5,5\ntap 5,5,2\ntap 35,5\ntap 35,5,2\n");
    // The whole list is compared, so a "click a 2" beside the "doubleClick a 2" would fail as
    // well. Box b still sees the count 2 on its down, up and click: the flag changes which event
    // ends the tap, not the count it carries.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "mouseDown a 1",
                                       "mouseUp a 1",
                                       "click a 1",
                                       "mouseDown a 2",
                                       "mouseUp a 2",
                                       "doubleClick a 2",
                                       "mouseDown b 1",
                                       "mouseUp b 1",
                                       "click b 1",
                                       "mouseDown b 2",
                                       "mouseUp b 2",
                                       "click b 2",
                                   }));
}

}  // namespace
}  // namespace tuvo
