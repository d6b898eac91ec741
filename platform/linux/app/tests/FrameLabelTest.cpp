// "frameLabel" in the headless shell: the labels a clip hands out hear it
// in the frame's queued work, after "frameConstructed" and before the frame
// scripts, on the frames their clip enters; labels of later scenes count
// their frames within their scene.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

// The listeners are added in the constructor, early enough for the label on the very first frame
// to be heard. addFrameScript counts frames from 0 across scenes, so 0, 2 and 3 are the movie's
// frames 1, 3 and 4, while currentFrame starts again in each scene: the script given for index 3
// traces "script 1" in scene Two. The labelled fifth frame is left without a script on purpose of
// the trace, which then shows the event on its own.
const char kLabelProgram[] =
    "package {\n"
    "  import zarvel.display.FrameLabel;\n"
    "  import zarvel.display.MovieClip;\n"
    "  import zarvel.display.Scene;\n"
    "  import zarvel.events.Event;\n"
    "  public class LabelDoc extends MovieClip {\n"
    // The stage's label list holds its labels weakly: the document keeps them.
    "    private var kept:Array = [];\n"
    "    public function LabelDoc() {\n"
    "      for each (var s:Scene in scenes)\n"
    "        for each (var l:FrameLabel in s.labels) {\n"
    "          trace('listen ' + s.name + ' ' + l.name + ' ' + l.frame);\n"
    "          l.addEventListener(Event.FRAME_LABEL, heard);\n"
    "          kept.push(l);\n"
    "        }\n"
    "      addEventListener(Event.FRAME_CONSTRUCTED, function(e:Event):void { trace('constructed ' + currentFrame); });\n"
    "      addEventListener(Event.EXIT_FRAME, function(e:Event):void { trace('exit ' + currentFrame); });\n"
    "      addFrameScript(0, script, 2, script, 3, script);\n"
    "    }\n"
    "    private function heard(e:Event):void {\n"
    "      var l:FrameLabel = FrameLabel(e.target);\n"
    "      trace('frameLabel ' + l.name + ' ' + (e.currentTarget == l) + ' ' + currentScene.name + ' ' + currentFrame);\n"
    "    }\n"
    "    private function script():void { trace('script ' + currentFrame); }\n"
    "  }\n"
    "}\n";

// Five frames in two scenes; "late" is the second frame of scene Two.
const char kLabelMovie[] =
    "movie width=50 height=50 rate=24 version=13 class=LabelDoc\n"
    "frame label=start scene=One\n"
    "frame\n"
    "frame label=middle\n"
    "frame scene=Two label=again\n"
    "frame label=late\n";

TEST(FrameLabels, LabelsHearFrameLabelWhenTheirClipEntersTheirFrame) {
    testing::MovieFile movie(kLabelProgram, kLabelMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    // Five frames play the movie through exactly once; a sixth would go past the last frame and
    // add lines to the trace.
    driver->frames(5);
    // The constructor's "listen" lines come before any frame event. Frame 2 has neither label nor
    // script and gives only "constructed 2" and "exit 2". Frame 3 has both, so "frameLabel middle"
    // stands between "constructed 3" and "script 3". The last frame has a label but no script, and
    // its label is still heard before "exit 2". The "true" in each label line says that the
    // event's currentTarget is the label itself, not the clip.
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{
                                       "listen One start 1",
                                       "listen One middle 3",
                                       "listen Two again 1",
                                       "listen Two late 2",
                                       "constructed 1",
                                       "frameLabel start true One 1",
                                       "script 1",
                                       "exit 1",
                                       "constructed 2",
                                       "exit 2",
                                       "constructed 3",
                                       "frameLabel middle true One 3",
                                       "script 3",
                                       "exit 3",
                                       "constructed 1",
                                       "frameLabel again true Two 1",
                                       "script 1",
                                       "exit 1",
                                       "constructed 2",
                                       "frameLabel late true Two 2",
                                       "exit 2",
                                   }));
}

// Only FrameLabel objects may listen for "frameLabel" (3722).
TEST(FrameLabels, OtherDispatchersMayNotListenForFrameLabel) {
    // The try block holds nothing but the addEventListener call, and the listener is empty, so a
    // traced number can only come from the registration being refused, not from a later dispatch.
    // Catching the error in the constructor turns it into a trace line the test can read.
    testing::MovieFile movie(
        "package {\n"
        "  import zarvel.display.Sprite;\n"
        "  import zarvel.events.Event;\n"
        "  public class OtherDoc extends Sprite {\n"
        "    public function OtherDoc() {\n"
        "      try { addEventListener(Event.FRAME_LABEL, function(e:Event):void {}); }\n"
        "      catch (e:Error) { trace(e.errorID); }\n"
        "    }\n"
        "  }\n"
        "}\n",
        "movie width=50 height=50 rate=24 version=13 class=OtherDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // If the registration were accepted, nothing would be traced and the empty list would fail
    // this comparison.
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"3722"}));
}

}  // namespace
}  // namespace tuvo
