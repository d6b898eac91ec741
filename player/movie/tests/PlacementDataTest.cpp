// The AMF3 data of a placement (PlaceObject4): an object value becomes the
// placed display object's metaData; another value leaves it null; bad bytes
// are reported as an uncaught error and the object is placed without data.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// {a: 1, b: "x", c: {d: true}} as an anonymous dynamic object: 0a 0b 01,
// then "a" = int 1, "b" = string "x", "c" = another such object holding
// "d" = true, each object closed by the empty name. The bad value stops
// inside its first member.
const char kPlacements[] =
    "movie width=40 height=30 version=13 class=Doc\n"
    "sprite S\n  frame\nend\n"
    "frame\n"
    "  place S depth=1 name=object tag=4 amf=0a0b0103610401036206037803630a0b010364030101\n"
    "  place S depth=2 name=number tag=4 amf=0405\n"
    "  place S depth=3 name=bad tag=4 amf=0a0b01036104\n"
    "  place S depth=4 name=none tag=4\n"
    "  place S depth=5 name=older tag=3\n";

const char kDocument[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  public class Doc extends MovieClip {\n"
    "    public var object:MovieClip, number:MovieClip, bad:MovieClip, none:MovieClip, older:MovieClip;\n"
    "    public function Doc() {\n"
    "      for (var i:int = 0; i < numChildren; i++) {\n"
    "        var m:Object = getChildAt(i).metaData;\n"
    "        trace(getChildAt(i).name + ' ' + (m ? m.a + ' ' + m.b + ' ' + m.c.d : m));\n"
    "      }\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(PlacementData, AnObjectValueBecomesTheDisplayObjectsMetaData) {
    testing::MovieFile file(kDocument, kPlacements);
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    Lines trace = driver.takeTrace();
    // The truncated value is reported (an uncaught end-of-file error) and
    // placing goes on.
    Lines placed;
    bool reported = false;
    for (const std::string& line : trace) {
        if (line.find("Error #2030") != std::string::npos)
            reported = true;
        else
            placed.push_back(line);
    }
    EXPECT_TRUE(reported) << ::testing::PrintToString(trace);
    EXPECT_EQ(placed, (Lines{"object 1 x true", "number null", "bad null", "none null", "older null"}));
}

}  // namespace
}  // namespace tuvo
