// Display objects that script makes with `new` in the headless shell: a
// class bound to a library symbol gets the symbol's timeline and the
// children its first frame places, as an instance a timeline placed would;
// a MovieClip plays its frames off the display list, a Sprite stays on its
// first; a MovieClip of no symbol is a clip of one empty frame.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

const char kScriptMadeProgram[] =
    "package {\n"
    "  import zarvel.display.MovieClip;\n"
    "  import zarvel.display.Shape;\n"
    "  public class Spinner extends MovieClip {\n"
    "    public var inner:Shape;\n"
    "    public function Spinner() { trace('Spinner inner=' + (inner != null) + ' ' + numChildren); }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.Shape;\n"
    "  import zarvel.display.Sprite;\n"
    "  public class Panel extends Sprite {\n"
    "    public var inner:Shape;\n"
    "    public function Panel() { super(); }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.MovieClip;\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.Event;\n"
    "  public class MadeDoc extends Sprite {\n"
    "    public function MadeDoc() {\n"
    "      var s:Spinner = new Spinner();\n"
    "      trace('spinner ' + s.currentFrame + '/' + s.totalFrames + ' ' + s.inner.name + ' ' + (s.parent == null));\n"
    "      var p:Panel = new Panel();\n"
    "      trace('panel ' + p.numChildren + ' ' + (p.inner != null));\n"
    "      var a:MovieClip = new MovieClip(), b:MovieClip = new MovieClip();\n"
    "      trace('clips ' + a.currentFrame + '/' + a.totalFrames + ' ' + b.currentFrame + '/' + b.totalFrames +\n"
    "            ' ' + a.numChildren + ' ' + a.currentScene.numFrames);\n"
    "      addEventListener(Event.ENTER_FRAME, function(e:Event):void {\n"
    "        trace('frame spinner ' + s.currentFrame + ' ' + s.numChildren + ' panel ' + p.numChildren + ' clip ' + a.currentFrame);\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

// The spinner shows a second shape on its second frame; so does the panel,
// which as a Sprite never gets there.
const char kScriptMadeMovie[] =
    "movie width=50 height=50 rate=24 version=13 class=MadeDoc\n"
    "shape Box\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "sprite SpinnerArt class=Spinner\n"
    "  frame\n    place Box depth=1 name=inner\n"
    "  frame\n    place Box depth=2\n"
    "  frame\n    remove depth=2\n"
    "end\n"
    "sprite PanelArt class=Panel\n"
    "  frame\n    place Box depth=1 name=inner\n"
    "  frame\n    place Box depth=2\n"
    "end\n"
    "frame\nframe\nframe\nframe\n";

TEST(ScriptMadeClips, NewOnABoundClassGetsTheSymbolsTimelineAndChildren) {
    testing::MovieFile movie(kScriptMadeProgram, kScriptMadeMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(4);
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{
                                       "Spinner inner=true 1",
                                       "spinner 1/3 inner true",
                                       "panel 1 true",
                                       "clips 1/1 1/1 0 1",
                                       "frame spinner 2 2 panel 1 clip 1",
                                       "frame spinner 3 1 panel 1 clip 1",
                                       "frame spinner 1 1 panel 1 clip 1",
                                   }));
}

}  // namespace
}  // namespace tuvo
