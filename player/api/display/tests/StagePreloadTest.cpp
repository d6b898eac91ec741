// Stage.preloadComplete in a played movie: the preloading document object
// leaves the stage, the movie's timeline moves on a frame under a new root,
// and the named class becomes the document; an unknown class is
// ReferenceError 1014 after the hand-over began; a stage without children
// answers false.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The preloader asks for the hand-over on its first enterFrame (the
// timeline is then on its second frame), as the test gives it; the frame
// after it places the box the main class finds.
std::string program(const std::string& handOver) {
    return "package {\n"
           "  import zarvel.display.*;\n"
           "  import zarvel.events.*;\n"
           "  public class Preloader extends MovieClip {\n"
           "    public var box:MovieClip;\n"
           "    public function Preloader() {\n"
           "      trace('preloader ' + currentFrame);\n"
           "      addEventListener('enterFrame', function(e:Event):void {\n"
           "        removeEventListener('enterFrame', arguments.callee);\n"
           "        var s:Stage = stage, self:Preloader = Preloader(e.currentTarget);\n"
           + handOver +
           "      });\n"
           "    }\n"
           "  }\n"
           "}\n"
           "package {\n"
           "  import zarvel.display.*;\n"
           "  public class Main extends MovieClip {\n"
           "    public var box:MovieClip;\n"
           "    public function Main() {\n"
           "      trace('main ' + currentFrame + ' ' + (parent == stage) + ' ' + (box != null) + ' ' +\n"
           "            stage.numChildren);\n"
           "    }\n"
           "  }\n"
           "}\n";
}

const char kMovie[] =
    "movie width=100 height=100 rate=12 version=10 class=Preloader\n"
    "shape Dot\n  fill f solid #000000\n  path fill=f \"M 0 0 H 4 V 4 H 0 Z\"\nend\n"
    "sprite Box\n  frame\n    place Dot depth=1\nend\n"
    "frame\n"
    "frame\n"
    "frame\n  place Box depth=1 name=box\n"
    "frame\n";

struct HandOverCase {
    const char* what;
    std::string handOver;
    Lines trace;
};

TEST(StagePreload, ThePreloaderHandsTheStageToTheMainClass) {
    const HandOverCase cases[] = {
        {"the main class takes the stage",
         "        var done:Boolean = s.preloadComplete('Main');\n"
         "        trace(done + ' ' + (self.parent == null) + ' ' + s.numChildren + ' ' +\n"
         "              (s.getChildAt(0) is Main) + ' ' + (s.getChildAt(0) is Preloader));\n",
         {"preloader 1", "main 3 true true 1", "true true 1 true false"}},
        {"an unknown class is 1014 after the preloader left",
         "        try { s.preloadComplete('NoSuchMain'); trace('no error'); }\n"
         "        catch (err:ReferenceError) { trace(err.errorID + ' ' + (self.parent == null) + ' ' +\n"
         "                                           (s.getChildAt(0) is Preloader)); }\n",
         {"preloader 1", "1014 true false"}},
        {"a stage without children answers false",
         "        s.removeChild(self);\n"
         "        trace(s.preloadComplete('Main') + ' ' + s.numChildren);\n",
         {"preloader 1", "false 0"}},
    };
    for (const HandOverCase& c : cases) {
        SCOPED_TRACE(c.what);
        testing::MovieFile file(program(c.handOver), kMovie);
        auto launched = testing::launchHeadlessMovie(file);
        ASSERT_TRUE(launched);
        launched->frames(3);
        EXPECT_EQ(launched->takeTrace(), c.trace);
    }
}

}  // namespace
}  // namespace tuvo
