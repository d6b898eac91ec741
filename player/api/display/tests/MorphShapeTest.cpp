// MorphShape objects exist only for the morph shapes a timeline places:
// they are usable display objects, and script's own construction is
// refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

// Builds a one-frame movie whose only child is a placed morph, runs it headless for one frame and
// compares what the document class traced. The checks themselves sit in the script's constructor,
// so the C++ side sees only text: one expected string for each trace call, in call order.
TEST(MorphShapeObjects, ThePlayerMakesThemAndScriptCannot) {
    testing::MovieFile file(
        "package {\n"
        "  import zarvel.display.*;\n"
        "  public class Morphs extends Sprite {\n"
        "    public function Morphs() {\n"
        "      var m:DisplayObject = getChildAt(0);\n"
        "      trace(m is MorphShape, m.x, m.width);\n"
        "      m.x = 7; trace(m.x);\n"
        "      try { new MorphShape(); } catch (e:ArgumentError) { trace(e.errorID, e.message); }\n"
        "      trace(numChildren);\n"
        "    }\n"
        "  }\n"
        "}\n",
        "movie width=60 height=40 rate=12 version=13 class=Morphs\n"
        "morph Grow\n"
        "  fill m solid #c000c0 #00c0c0\n"
        "  from fill=m \"M 0 0 H 16 V 16 H 0 Z\"\n"
        "  to \"M 0 0 H 30 V 8 H 0 Z\"\n"
        "end\n"
        "frame\n"
        "  place Grow depth=1 x=4 y=4\n");
    auto driver = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // The width is 16, from the starting outline, not the 30 of the ending one, and x is 4 from
    // the place line. The final 1 shows that the refused construction added no child.
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"true 4 16", "7", "2012 Error #2012", "1"}));
    EXPECT_EQ(driver->status(), kRunOk);
}

}  // namespace
}  // namespace tuvo
