// The pointer cursor in the headless shell: the button cursor over a
// button-mode sprite (an arrow when its useHandCursor is off), an arrow
// elsewhere; Mouse.cursor overrides it, Mouse.hide hides it whatever it is,
// and names Mouse.cursor does not know are refused with 2008.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/ZarvelKey.h"
#include "player/stage/StageHost.h"

namespace tuvo {
namespace {

// Drives one movie through a table of pointer moves and key presses, comparing the driver's cursor
// after each step. A typed letter reaches the document's KEY_DOWN handler, which picks a change to
// Mouse or to the button by its character. All steps share one driver, so each expected cursor
// depends on the state the earlier rows left.
const char kCursorProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.KeyboardEvent;\n"
    "  import zarvel.ui.Mouse;\n"
    "  public class CursorDoc extends Sprite {\n"
    "    public var button:Sprite;\n"
    "    public function CursorDoc() {\n"
    "      button.buttonMode = true;\n"
    "      trace(Mouse.cursor + ' ' + Mouse.supportsCursor);\n"
    "      try { Mouse.cursor = 'pointer'; } catch (e:Error) { trace(e.errorID); }\n"
    "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
    "        switch (String.fromCharCode(e.charCode)) {\n"
    "        case 'h': Mouse.hide(); break;\n"
    "        case 's': Mouse.show(); break;\n"
    "        case 'i': Mouse.cursor = 'ibeam'; trace(Mouse.cursor); break;\n"
    "        case 'a': Mouse.cursor = 'auto'; break;\n"
    "        case 'u': button.useHandCursor = false; break;\n"
    "        }\n"
    "      });\n"
    "    }\n"
    "  }\n"
    "}\n";

// The 20 by 20 square placed at (10, 10) covers 10 to 30 both ways, so (15, 15) and (16, 16) hit
// the button while (95, 58) is bare stage.
const char kCursorMovie[] =
    "movie width=100 height=60 rate=24 version=13 class=CursorDoc\n"
    "shape Square\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "sprite Piece\n  frame\n    place Square depth=1\nend\n"
    "frame\n  place Piece depth=1 name=button x=10 y=10\n";

void type(PlayerDriver& driver, char c) {
    ZarvelKey k;
    k.key = c;
    driver.key(k);
}

TEST(StageCursor, ButtonsShowTheButtonCursorAndScriptOverridesOrHidesIt) {
    testing::MovieFile movie(kCursorProgram, kCursorMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"auto true", "2008"}));
    // Row order matters. The 'i' row sets the I-beam while the cursor is hidden, so it appears
    // only at 's'; 'a' and 'u' then change the cursor with the pointer still resting at (15, 15).
    // The last two rows leave the button and return, to show that the arrow stays.
    struct Step {
        char key;  // 0: a move to x, y
        double x, y;
        int32_t cursor;
    } steps[] = {
        {0, 95, 58, kCursorArrow},   {0, 15, 15, kCursorButton}, {'h', 0, 0, kCursorHidden},
        {'i', 0, 0, kCursorHidden}, {'s', 0, 0, kCursorIBeam},  {'a', 0, 0, kCursorButton},
        {'u', 0, 0, kCursorArrow},
        {0, 95, 58, kCursorArrow},  {0, 16, 16, kCursorArrow},
    };
    for (const Step& s : steps) {
        if (s.key)
            type(*driver, s.key);
        else
            driver->move(s.x, s.y);
        EXPECT_EQ(driver->cursor(), s.cursor) << (s.key ? std::string(1, s.key) : std::to_string(int(s.x)));
    }
    // Only the 'i' handler traces, and it reads the new name back even though the cursor was
    // hidden then.
    EXPECT_EQ(driver->takeTrace(), (std::vector<std::string>{"ibeam"}));
}

}  // namespace
}  // namespace tuvo
