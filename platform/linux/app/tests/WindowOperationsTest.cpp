// Window operations from script in the headless shell: full screen (with
// "fullScreen" to the stage, left again by Escape), the mouse lock that
// holds only in full screen and turns moves into motion, and the stage's
// orientation; the shell records each change in its log.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Plays one script through all three features, because they depend on each other's order: the lock
// is refused in the constructor, granted once f has brought full screen, and dropped when Escape
// leaves it.
TEST(WindowOperations, FullScreenMouseLockAndOrientationAreAppliedAndRecorded) {
    // Key code 76 is l and asks for the mouse lock; 70 is f and asks for interactive full screen.
    // The second setOrientation repeats the first on purpose: it must add neither a log line nor
    // an event.
    testing::MovieFile movie(
        "package {\n"
        "  import zarvel.display.*;\n"
        "  import zarvel.events.*;\n"
        "  public class WindowDoc extends Sprite {\n"
        "    public function WindowDoc() {\n"
        "      stage.addEventListener(FullScreenEvent.FULL_SCREEN, function(e:FullScreenEvent):void {\n"
        "        trace('fullScreen ' + e.fullScreen + ' ' + e.interactive + ' ' + stage.displayState);\n"
        "      });\n"
        "      stage.addEventListener(StageOrientationEvent.ORIENTATION_CHANGE, function(e:StageOrientationEvent):void {\n"
        "        trace('orientationChange ' + e.beforeOrientation + ' ' + e.afterOrientation);\n"
        "      });\n"
        "      stage.addEventListener(MouseEvent.MOUSE_MOVE, function(e:MouseEvent):void {\n"
        "        trace('mouseMove ' + e.movementX + ' ' + e.movementY);\n"
        "      });\n"
        "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
        "        if (e.keyCode == 76) {\n"
        "          stage.mouseLock = true;\n"
        "          trace('locked ' + stage.mouseLock);\n"
        "        } else if (e.keyCode == 70) {\n"
        "          stage.displayState = StageDisplayState.FULL_SCREEN_INTERACTIVE;\n"
        "        }\n"
        "      });\n"
        "      stage.mouseLock = true;\n"
        "      trace('locked ' + stage.mouseLock + ' ' + stage.orientation + ' ' + stage.supportedOrientations);\n"
        "      try { stage.setOrientation(StageOrientation.UNKNOWN); } catch (e:ArgumentError) { trace(e.errorID); }\n"
        "      stage.setOrientation(StageOrientation.ROTATED_LEFT);\n"
        "      stage.setOrientation(StageOrientation.ROTATED_LEFT);\n"
        "      trace(stage.orientation);\n"
        "    }\n"
        "  }\n"
        "}\n",
        "movie width=50 height=50 rate=24 version=13 class=WindowDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // The script is parsed into actions and run one by one, so that the driver's state can be
    // looked at between two keys and not only at the end.
    std::vector<HeadlessAction> actions;
    std::string error;
    ASSERT_TRUE(parseHeadlessScript("move 10,10\nkey f\nkey l\nmove 13,6\nmove 14,6\nkey escape\nmove 20,20\n",
                                    actions, error))
        << error;
    // Right after f the display state must already be 2, interactive full screen, before l asks
    // for the lock. The action carries the script's lower-case character, while the movie sees key
    // code 70.
    for (const HeadlessAction& a : actions) {
        runHeadlessAction(*driver, a);
        if (a.kind == HeadlessAction::Key && a.a == 'f') {
            EXPECT_EQ(driver->displayState(), 2);
        }
    }
    // Escape alone has to undo both: display state 0 is the normal window, and the lock may not
    // survive it.
    EXPECT_EQ(driver->displayState(), 0);
    EXPECT_FALSE(driver->mouseLocked());
    // The shell's "window:" lines and the movie's own traces share one list, so their order is
    // checked too; on Escape the lock goes off before the display state changes. Motion is the
    // difference from the previous position: from 10,10 to 13,6 is 3 -4, then to 14,6 is 1 0. The
    // moves before the lock and after Escape report 0 0.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "locked false default default,rotatedLeft,rotatedRight,upsideDown",
                                       "2004",
                                       "window: orientation rotatedLeft",
                                       "orientationChange default rotatedLeft",
                                       "rotatedLeft",
                                       "mouseMove 0 0",
                                       "window: displayState fullScreenInteractive",
                                       "fullScreen true true fullScreenInteractive",
                                       "window: mouseLock on",
                                       "locked true",
                                       "mouseMove 3 -4",
                                       "mouseMove 1 0",
                                       "window: mouseLock off",
                                       "window: displayState normal",
                                       "fullScreen false false normal",
                                       "mouseMove 0 0",
                                   }));
}

}  // namespace
}  // namespace tuvo
