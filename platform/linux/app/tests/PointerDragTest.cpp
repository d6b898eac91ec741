// Sprite.startDrag in the headless shell: the dragged sprite keeps its
// offset from the pointer, stops at the edge of its bounds and comes back
// from there without a jump when the pointer returns; lock-centre puts its
// registration point on the pointer; dropTarget names what lies under the
// pointer beneath it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

const char kDragProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.MouseEvent;\n"
    "  import zarvel.geom.Rectangle;\n"
    "  public class DragDoc extends Sprite {\n"
    "    public var box:Sprite, goal:Sprite;\n"
    "    private var drags:int = 0;\n"
    "    public function DragDoc() {\n"
    "      var box:Sprite = Sprite(getChildByName('box'));\n"
    "      box.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {\n"
    // The second drag holds the box by its registration point.
    "        if (drags++ > 0) box.startDrag(true); else box.startDrag(false, new Rectangle(0, 0, 50, 40));\n"
    "      });\n"
    "      stage.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void { trace('at ' + box.x + ',' + box.y); });\n"
    "      stage.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void {\n"
    "        box.stopDrag();\n"
    "        trace('drop ' + (box.dropTarget ? box.dropTarget.parent.name : null));\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

// A 10-pixel box at 10,10 and a 30-pixel goal at 60,0.
const char kDragMovie[] =
    "movie width=100 height=60 rate=24 version=13 class=DragDoc\n"
    "shape Square\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 10 V 10 H 0 Z\"\nend\n"
    "sprite Piece\n  frame\n    place Square depth=1\nend\n"
    "frame\n  place Piece depth=1 name=goal x=60 y=0 scale=3\n  place Piece depth=2 name=box x=10 y=10\n";

TEST(PointerDrag, AConstrainedDragStopsAtItsEdgeAndComesBackWithoutAJump) {
    testing::MovieFile movie(kDragProgram, kDragMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    std::vector<HeadlessAction> actions;
    std::string error;
    // Grab the box 2 pixels into it, drag right, past the bounds (x at most
    // 50), back left, down past them (y at most 40; the window is the
    // movie's 100 x 60), then onto the goal.
    ASSERT_TRUE(parseHeadlessScript("press 12,12\nmove 32,12\nmove 92,12\nmove 42,12\nmove 42,58\n"
                                    "move 75,15\nrelease 75,15\n",
                                    actions, error))
        << error;
    for (const HeadlessAction& a : actions)
        runHeadlessAction(*driver, a);
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{
                                       "at 10,10",  // the forced move before the press
                                       "at 30,10",
                                       "at 50,10",
                                       "at 40,10",  // 10 pixels back from the edge, not 50
                                       "at 40,40",
                                       "at 50,13",
                                       "drop goal",
                                   }));
    // Once stopped, the pointer no longer moves it.
    driver->move(20, 20);
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"at 50,13"}));
    // Lock-centre: the box's corner jumps to the pointer at once.
    driver->press(52, 15);
    driver->move(70, 30);
    driver->release(70, 30);
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"at 50,13", "at 70,30", "drop null"}));
}

// A box with a 3D transform (a depth of 40) is placed by its 3D matrix:
// the drag moves that matrix's x and y in the parent's plane, within the
// bounds, and keeps the depth; lock-centre puts it on the pointer too.
const char kDrag3DProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.MouseEvent;\n"
    "  import zarvel.geom.Rectangle;\n"
    "  public class DragDoc extends Sprite {\n"
    "    public var box:Sprite, goal:Sprite;\n"
    "    private var drags:int = 0;\n"
    "    public function DragDoc() {\n"
    "      var box:Sprite = Sprite(getChildByName('box'));\n"
    "      box.z = 40;\n"
    "      stage.addEventListener(MouseEvent.MOUSE_DOWN, function(e:MouseEvent):void {\n"
    "        if (drags++ > 0) box.startDrag(true); else box.startDrag(false, new Rectangle(0, 0, 50, 40));\n"
    "      });\n"
    "      stage.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void {\n"
    "        trace('at ' + box.x + ',' + box.y + ',' + box.z);\n"
    "      });\n"
    "      stage.addEventListener(MouseEvent.MOUSE_UP, function(e:MouseEvent):void { box.stopDrag(); });\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(PointerDrag, AnObjectWithA3DTransformMovesInItsParentsPlane) {
    testing::MovieFile movie(kDrag3DProgram, kDragMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    driver->press(12, 12);
    driver->move(32, 22);
    driver->move(92, 22);
    driver->release(92, 22);
    driver->press(50, 30);
    driver->move(70, 35);
    driver->release(70, 35);
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{
                                       "at 10,10,40",  // the forced move before the press
                                       "at 30,20,40",
                                       "at 50,20,40",  // held at the bounds' right edge
                                       "at 50,20,40",  // the forced move before the second press
                                       "at 70,35,40",
                                   }));
}

}  // namespace
}  // namespace tuvo
