// MovieClip over a real timeline: a movie compiled by moviec with scenes
// and labels plays in the headless shell, and its document class (a
// MovieClip over the movie's root) moves through it by frame number, label
// and scene, with frame scripts and gotos made inside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/api/display/tests/DisplayTestHost.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Six frames in two scenes of three; labels start (1), middle (3) in "One",
// second (1) and last (3) in "Two".
const char kScenesMovie[] =
    "movie width=40 height=30 rate=12 version=13 class=Clip\n"
    "frame label=start scene=One\nframe\nframe label=middle\n"
    "frame label=second scene=Two\nframe\nframe label=last\n";

const char kClipProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  public class Clip extends MovieClip {\n"
    "    private function where():String {\n"
    "      return currentFrame + ' ' + currentScene.name + ' ' + currentLabel + ' ' + currentFrameLabel;\n"
    "    }\n"
    "    private function error(f:Function):String {\n"
    "      try { f(); } catch (e:Error) { return e.errorID + ' ' + e.message; }\n"
    "      return 'none';\n"
    "    }\n"
    "    public function Clip() {\n"
    "      stop();\n"
    "      trace('frames ' + totalFrames + ' ' + framesLoaded + ' ' + scenes.length + ' ' + isPlaying);\n"
    "      for each (var s:Scene in scenes) {\n"
    "        var names:Array = [];\n"
    "        for each (var l:FrameLabel in s.labels) names.push(l.name + '@' + l.frame);\n"
    "        trace(s.name + ' ' + s.numFrames + ' ' + names.join(','));\n"
    "      }\n"
    "      gotoAndStop(1); trace(where());\n"
    "      nextFrame(); trace(where());\n"
    "      gotoAndStop('middle'); trace(where());\n"
    "      gotoAndStop('1'); trace(where());\n"
    "      gotoAndStop(3); trace(where());\n"
    "      gotoAndStop(2, 'Two'); trace(where());\n"
    "      nextFrame(); trace(where());\n"
    "      gotoAndStop('second', 'Two'); trace(where() + ' ' + currentLabels.length);\n"
    "      prevScene(); trace(where() + ' ' + isPlaying);\n"
    "      nextScene(); nextScene(); trace(where());\n"
    "      prevFrame(); trace(where() + ' ' + isPlaying);\n"
    "      trace(error(function():void { gotoAndStop(1, 'Three'); }));\n"
    "      trace(error(function():void { gotoAndStop('last'); }));\n"
    "      trace(error(function():void { addFrameScript(0, where, 1); }));\n"
    "      trace(error(function():void { addFrameScript(); }));\n"
    "      gotoAndStop(1, 'One');\n"
    "      addFrameScript(0, frame1, 3, frame4, 5, null);\n"
    "      trace('constructed ' + currentFrame);\n"
    "    }\n"
    "    private function frame1():void {\n"
    "      trace('frame1 script ' + where());\n"
    "      gotoAndPlay('middle');\n"
    "      gotoAndPlay('second', 'Two');\n"
    "      trace('after gotos ' + currentFrame);\n"
    "    }\n"
    "    private function frame4():void {\n"
    "      trace('frame4 script ' + where() + ' ' + isPlaying);\n"
    "      if (currentFrame == 1 && currentScene.name == 'Two') play();\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(MovieClipTimeline, TheDocumentClipMovesByNumberLabelAndScene) {
    testing::MovieFile file(kClipProgram, kScenesMovie);
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    EXPECT_EQ(driver.takeTrace(),
              (Lines{"frames 6 6 2 false", "One 3 start@1,middle@3", "Two 3 second@1,last@3",
                     "1 One start start",
                     "2 One start null",
                     "3 One middle middle",
                     "1 One start start",
                     "3 One middle middle",
                     "2 Two second null",
                     "3 Two last last",
                     "1 Two second second 2",
                     "1 One start start true",
                     // The last scene's next scene is itself.
                     "1 Two second second",
                     "3 One middle middle false",
                     // Without a debugger the messages are the ids alone.
                     "2108 Error #2108", "2109 Error #2109", "2001 Error #2001", "2001 Error #2001",
                     "constructed 1",
                     // The script of the shown frame runs in this frame's
                     // script work; its two gotos wait for it to return,
                     // and the last wins.
                     "frame1 script 1 One start start", "after gotos 1",
                     "frame4 script 1 Two second second true"}));
    // The clip plays on from the second scene: frame 5, 6, then back to 1.
    driver.frames(3);
    EXPECT_EQ(driver.takeTrace(), (Lines{"frame1 script 1 One start start", "after gotos 1",
                                         "frame4 script 1 Two second second true"}));
    EXPECT_EQ(driver.status(), kRunOk);
}

// A label script makes keeps its name and frame as given: a null name, a
// frame outside any timeline, the number in its int form.
class FrameLabelScript : public testing::DisplayTestHost {};

TEST_F(FrameLabelScript, KeepsTheNameAndFrameItWasMadeWith) {
    EXPECT_EQ(run("var labels:Array = [new FrameLabel('intro', 3), new FrameLabel(null, -2),\n"
                  "                    new FrameLabel('x', 7.9)];\n"
                  "for each (var l:FrameLabel in labels) trace(l.name, l.frame, l.name === null);\n"),
              (Lines{"intro 3 false", "null -2 true", "x 7 false"}));
}

}  // namespace
}  // namespace tuvo
