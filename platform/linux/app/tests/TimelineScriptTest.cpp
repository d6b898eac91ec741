// The script objects of timeline content in the headless shell: a symbol
// with a class placed on the root timeline is constructed with the children
// its first frame placed already there and bound to their names; frame
// scripts run when their frame is entered, after "frameConstructed" and
// before "exitFrame"; an error in one is reported, stops that clip, and the
// rest of the movie goes on; a tap on a timeline shape reaches the script
// listeners of the clip that holds it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"

namespace tuvo {
namespace {

const char kTimelineProgram[] =
    "package {\n"
    "  import zarvel.display.MovieClip;\n"
    "  import zarvel.display.Shape;\n"
    "  public class Ball extends MovieClip {\n"
    "    public var inner:Shape;\n"
    "    public function Ball() {\n"
    "      trace('Ball ' + name + ' inner=' + (inner != null) + ' children=' + numChildren +\n"
    "            ' parent=' + (parent != null) + ' stage=' + (stage != null));\n"
    "      addFrameScript(1, function():void { trace('Ball frame 2'); throw new Error('Ball failed'); });\n"
    "    }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.MovieClip;\n"
    "  import zarvel.events.Event;\n"
    "  import zarvel.events.MouseEvent;\n"
    "  public class Doc extends MovieClip {\n"
    "    public var ball:Ball;\n"
    "    private var frame:int = 1;\n"
    "    public function Doc() {\n"
    "      trace('Doc ball=' + (ball != null) + ' stage=' + (stage != null) + ' ' + (parent == stage));\n"
    "      addFrameScript(0, script1, 2, script3);\n"
    "      addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace('frameConstructed ' + frame); });\n"
    "      addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace('exitFrame ' + frame); frame++; });\n"
    "      stage.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {\n"
    "        trace('down ' + e.target + ' ' + e.stageX + ',' + e.stageY);\n"
    "      });\n"
    "      ball.addEventListener(MouseEvent.CLICK, function(e:MouseEvent):void {\n"
    "        trace('click ' + e.target.name + ' ' + e.currentTarget.name + ' ' + e.localX + ',' + e.localY);\n"
    "      });\n"
    "    }\n"
    "    private function script1():void { trace('frame script 1 ' + (this == ball.parent)); }\n"
    "    private function script3():void { trace('frame script 3'); }\n"
    "  }\n"
    "}\n"
    // A class that is no display object bound to a shape.
    "package {\n"
    "  public class Plain {\n"
    "    public function Plain() { trace('Plain constructed'); }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  public class Host extends Sprite {\n"
    "    public function Host() { trace('Host ' + numChildren); }\n"
    "  }\n"
    "}\n";

const char kTimelineMovie[] =
    "movie width=100 height=100 rate=24 version=13 class=Doc\n"
    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "sprite Ball class=Ball\n"
    "  frame\n    place Box depth=1 name=inner\n"
    "  frame\n"
    "end\n"
    "frame\n  place Ball depth=1 name=ball x=10 y=10\n"
    "frame\nframe\nframe\n";

std::vector<std::string> withoutStackLines(const std::vector<std::string>& lines) {
    std::vector<std::string> kept;
    for (const std::string& line : lines)
        if (line.rfind("\tat ", 0) != 0)
            kept.push_back(line);
    return kept;
}

TEST(TimelineScripts, PlacedSymbolsAreConstructedWithTheirChildrenAndRunFrameScripts) {
    testing::MovieFile movie(kTimelineProgram, kTimelineMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(4);
    EXPECT_EQ(withoutStackLines(driver->takeTrace()),
              (std::vector<std::string>{
                  // The root's object first; its Sprite constructor makes the
                  // ball (whose own constructor makes the inner shape) before
                  // the document's constructor goes on.
                  "Ball ball inner=true children=1 parent=true stage=true",
                  "Doc ball=true stage=true true",
                  "frameConstructed 1",
                  "frame script 1 true",
                  "exitFrame 1",
                  "frameConstructed 2",
                  "Ball frame 2",
                  "Error: Ball failed",
                  "exitFrame 2",
                  "frameConstructed 3",
                  "frame script 3",
                  "exitFrame 3",
                  "frameConstructed 4",
                  "exitFrame 4",
              }));
    EXPECT_EQ(driver->status(), kRunScriptError);
}

TEST(TimelineScripts, ATapOnATimelineShapeReachesTheClipThatHoldsIt) {
    testing::MovieFile movie(kTimelineProgram, kTimelineMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    driver->takeTrace();
    driver->tap(15, 17);  // 5,7 inside the ball at 10,10
    driver->tap(95, 95);  // over nothing, beyond the touch tolerance
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"down [object Ball] 15,17", "click ball ball 5,7",
                                                             "down [object Stage] 95,95"}));
}

// The class a symbol is bound to must be a display object (2022); a Sprite
// that is no MovieClip does not play its symbol's frames.
TEST(TimelineScripts, SymbolClassesThatAreNoDisplayObjectsFailWith2022) {
    testing::MovieFile movie(kTimelineProgram,
                             "movie width=100 height=100 rate=24 version=13\n"
                             "shape Box class=Plain\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 5 V 5 Z\"\nend\n"
                             "sprite Hosted class=Host\n  frame\n    place Box depth=1\n  frame\nend\n"
                             "frame\n  place Hosted depth=1\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(2);
    std::vector<std::string> lines = withoutStackLines(driver->takeTrace());
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Plain constructed");
    EXPECT_EQ(lines[1].rfind("TypeError: Error #2022", 0), 0u) << lines[1];
    // The shape stays a child without an object.
    EXPECT_EQ(lines[2], "Host 1");
}

}  // namespace
}  // namespace tuvo
