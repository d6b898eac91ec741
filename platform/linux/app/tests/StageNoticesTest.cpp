// The stage's notices around drawing in the headless shell: "render" goes
// to the listeners on the stage (not to one off the stage) once after
// Stage.invalidate, before the stage is drawn; "resize" goes to the Stage
// when the size scripts see changes (the window's in the no-scale mode),
// never for a window size that leaves it as it was; the size scripts see
// before the first draw.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "player/api/display/DisplayObject.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerEntry.h"
#include "player/core/PlayerVMCore.h"
#include "player/display/DisplayList.h"
#include "player/display/DisplayNode.h"

namespace tuvo {
namespace {

const char kNoticesProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.display.StageScaleMode;\n"
    "  import zarvel.events.Event;\n"
    "  public class Notices extends Sprite {\n"
    "    private var frame:int = 1;\n"
    "    public function Notices() {\n"
    "      var child:Sprite = new Sprite();\n"
    "      addChild(child);\n"
    "      var away:Sprite = new Sprite();\n"
    "      child.addEventListener(Event.RENDER, function(e:Event):void { trace('child render'); });\n"
    "      away.addEventListener(Event.RENDER, function(e:Event):void { trace('away render'); });\n"
    "      stage.addEventListener(Event.RENDER, function(e:Event):void { trace('stage render'); });\n"
    "      stage.addEventListener(Event.RESIZE, function(e:Event):void {\n"
    "        trace('resize ' + stage.stageWidth + 'x' + stage.stageHeight);\n"
    "      });\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
    "        trace('enterFrame ' + frame);\n"
    "        if (frame == 2) { stage.invalidate(); stage.invalidate(); }\n"
    "      });\n"
    "      addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace('exitFrame ' + frame); frame++; });\n"
    "      stage.scaleMode = StageScaleMode.NO_SCALE;\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(StageNotices, RenderFollowsInvalidateOnceAndResizeFollowsTheWindowWithoutScaling) {
    testing::MovieFile movie(kNoticesProgram, "movie width=100 height=80 rate=24 version=13 class=Notices\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(3);
    driver->resize(200, 150);
    driver->frames(1);
    driver->resize(200, 150);  // the same size again: no notice
    driver->frames(1);
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{
                                       "exitFrame 1",
                                       "enterFrame 2",
                                       "exitFrame 2",
                                       "child render",
                                       "stage render",
                                       "enterFrame 3",
                                       "exitFrame 3",
                                       "enterFrame 4",
                                       "exitFrame 4",
                                       "resize 200x150",
                                       "enterFrame 5",
                                       "exitFrame 5",
                                   }));
}

// The stage's size is the movie's from its header on: the document class's
// constructor, which runs in the first frame before anything is drawn, reads
// it as the frames after do.
const char kSizeProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  public class Sizes extends Sprite {\n"
    "    public function Sizes() {\n"
    "      trace('constructor ' + stage.stageWidth + 'x' + stage.stageHeight);\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
    "        trace('frame ' + stage.stageWidth + 'x' + stage.stageHeight);\n"
    "        removeEventListener(Event.ENTER_FRAME, arguments.callee);\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(StageNotices, TheDocumentClassConstructorReadsTheDeclaredStageSize) {
    testing::MovieFile movie(kSizeProgram, "movie width=120 height=90 rate=24 version=13 class=Sizes\nframe\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(2);
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"constructor 120x90", "frame 120x90"}));
}

// "allComplete" goes at target to each object that asked for it, in the
// order they asked, the related object named as the event's target.
const char kCompleteProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  public class Completes extends Sprite {\n"
    "    private function listen(n:String):void {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.name = n;\n"
    "      addChild(s);\n"
    "      s.addEventListener('allComplete', function(e:Event):void {\n"
    "        trace(e.type + ' ' + n + ' ' + (e.target == root));\n"
    "      });\n"
    "    }\n"
    "    public function Completes() { listen('a'); listen('b'); }\n"
    "  }\n"
    "}\n";

TEST(StageNotices, AllCompleteGoesToTheObjectsThatAskedForIt) {
    testing::MovieFile movie(kCompleteProgram, "movie width=40 height=30 rate=24 version=13 class=Completes\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    driver->takeTrace();
    CorePlayer* player = driver->player();
    enterPlayer(player, [&] {
        DisplayNode* doc = player->displayList()->root->firstChild.get();
        ASSERT_TRUE(doc);
        PlayerVMCore* core = player->vmCore();
        for (const char* name : {"b", "a"})
            core->addAllCompleteListener(DisplayObject::ofNode(doc->childNamed(name)));
        core->broadcastAllComplete(DisplayObject::ofNode(doc));
    });
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"allComplete b true", "allComplete a true"}));
}

}  // namespace
}  // namespace tuvo
