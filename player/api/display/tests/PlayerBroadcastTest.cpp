// The player's own broadcasts reach every dispatcher that listens, display
// objects or not: "deactivate" and "activate" when the application leaves
// the front and comes back, and "throttle" when it pauses and resumes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A sprite and a plain dispatcher listen for the same three event types, and the test flips the
// driver's active state off and on. Every listener writes a trace line, so the order of the lines
// is the order of delivery. The trace is emptied after each flip, which keeps the events of
// leaving apart from those of coming back.
const char kListeningProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  public class Listening extends Sprite {\n"
    "    public static var plain:EventDispatcher = new EventDispatcher();\n"
    "    public function Listening() {\n"
    "      for each (var type:String in ['activate', 'deactivate', 'throttle']) {\n"
    "        addEventListener(type, function(e:Event):void { trace('sprite ' + e.type + ' ' + e.eventPhase); });\n"
    "        plain.addEventListener(type, function(e:Event):void {\n"
    "          trace('plain ' + e.type + ' ' + (e.target == plain) + ' ' + (e is ThrottleEvent));\n"
    "        });\n"
    "      }\n"
    "      var gone:Sprite = new Sprite();\n"
    "      var heard:Function = function(e:Event):void { trace('removed listener ran'); };\n"
    "      gone.addEventListener('activate', heard);\n"
    "      gone.removeEventListener('activate', heard);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(PlayerBroadcasts, ActivateDeactivateAndThrottleReachEveryListener) {
    testing::MovieFile file(kListeningProgram, "movie width=40 height=30 rate=12 version=13 class=Listening\nframe\n");
    auto launched = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(launched);
    PlayerDriver& driver = *launched;
    driver.frames(1);
    // Drops anything traced during start-up, so the next take holds only what setActive(false)
    // caused.
    driver.takeTrace();
    // No frame is run between the flip and reading the trace: the events must be delivered inside
    // the call.
    driver.setActive(false);
    Lines away = driver.takeTrace();
    driver.setActive(true);
    Lines back = driver.takeTrace();
    EXPECT_EQ(away, (Lines{"sprite deactivate 2", "plain deactivate true false", "sprite throttle 2",
                           "plain throttle true true"}));
    // The order is mirrored: throttle comes last on leaving and first on return. Phase 2 is
    // at-target, and only throttle arrives as a ThrottleEvent. The lists match exactly, so a line
    // from the removed listener would fail here.
    EXPECT_EQ(back, (Lines{"sprite throttle 2", "plain throttle true true", "sprite activate 2",
                           "plain activate true false"}));
}

}  // namespace
}  // namespace tuvo
