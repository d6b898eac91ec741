// SimpleButton in the headless shell: a button made by script from library
// shapes shows its up, over and down states as the pointer moves, presses
// and releases (read back from the stage picture), and its listeners hear
// the pointer events with the button as target.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Two fixtures each launch a compiled 40 by 30 movie that puts a 20 by 20 button at (10, 5), then
// drive the pointer and read single pixels back. Each state has its own colour, so one pixel tells
// which state is shown. The first movie passes four library shapes to the button's constructor;
// the second takes its states from the records of a button character. Events are checked apart
// from the picture, through the trace.
const char kButtonMovie[] =
    "movie width=40 height=30 rate=12 version=13 background=#ffffff class=Buttons\n"
    "shape Up class=UpArt\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "shape Over class=OverArt\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "shape Down class=DownArt\n  fill f solid #0000ff\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "shape Hit class=HitArt\n  fill f solid #000000\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "frame\n";

// The four art classes are empty because their drawings come from the movie: each name must match
// a class= entry there. The listeners trace local coordinates, which are the stage position less
// the button's (10, 5).
const char kButtonProgram[] =
    "package { import zarvel.display.Shape; public class UpArt extends Shape {} }\n"
    "package { import zarvel.display.Shape; public class OverArt extends Shape {} }\n"
    "package { import zarvel.display.Shape; public class DownArt extends Shape {} }\n"
    "package { import zarvel.display.Shape; public class HitArt extends Shape {} }\n"
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.events.*;\n"
    "  public class Buttons extends Sprite {\n"
    "    public function Buttons() {\n"
    "      var b:SimpleButton = new SimpleButton(new UpArt(), new OverArt(), new DownArt(), new HitArt());\n"
    "      b.x = 10; b.y = 5;\n"
    "      addChild(b);\n"
    "      for each (var type:String in ['rollOver', 'rollOut', 'mouseDown', 'mouseUp', 'click', 'releaseOutside'])\n"
    "        b.addEventListener(type, function(e:MouseEvent):void {\n"
    "          trace(e.type + ' ' + (e.target == b) + ' ' + e.localX + ',' + e.localY + ' ' + e.buttonDown);\n"
    "        });\n"
    "      trace(b.enabled + ' ' + b.useHandCursor + ' ' + b.trackAsMenu + ' ' + (b.upState is UpArt));\n"
    "      var empty:SimpleButton = new SimpleButton();\n"
    "      trace(empty.upState + ' ' + empty.overState + ' ' + empty.downState + ' ' + empty.hitTestState);\n"
    "    }\n"
    "  }\n"
    "}\n";

class ButtonInput : public ::testing::Test {
protected:
    // Each step needs the one before it, and a failed ASSERT here keeps the test body from running
    // with a driver that is not ready. On return the document constructor has already traced its
    // two lines.
    void SetUp() override {
        ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
        options.target = file.moviePath;
        driver.reset(new PlayerDriver(options));
        ASSERT_TRUE(driver->launch()) << driver->error();
        ASSERT_TRUE(driver->runUntilMovieReady());
        driver->frames(1);
    }
    // The colour the stage shows inside the button, after the next frame.
    uint32_t shown() {
        driver->frames(1);
        PixelFrame stage = driver->captureStage();
        // Zero has no alpha, while the expected colours are all opaque, so a missing or wrongly
        // sized capture fails the comparison instead of being indexed out of range.
        if (stage.width != 40 || stage.height != 30 || stage.pixels.empty())
            return 0;
        // Pixels are stored row by row: 15 * 40 + 20 is index 620, the middle of a button covering
        // x 10 to 30 and y 5 to 25.
        return stage.pixels[size_t(15) * 40 + 20];
    }

    // Declared before the driver, so it is destroyed after it and outlives the player running the
    // movie.
    testing::MovieFile file{kButtonProgram, kButtonMovie};
    DriverOptions options;
    std::unique_ptr<PlayerDriver> driver;
};

// Alpha is the top byte, so the movie's #ff0000 reads back as 0xffff0000.
constexpr uint32_t kRed = 0xffff0000u, kGreen = 0xff00ff00u, kBlue = 0xff0000ffu;

TEST_F(ButtonInput, ThePointerSwitchesTheShownState) {
    EXPECT_EQ(driver->takeTrace(), (Lines{"true true false true", "null null null null"}));
    EXPECT_EQ(shown(), kRed);
    driver->move(20, 15);
    EXPECT_EQ(shown(), kGreen);
    driver->press(20, 15);
    EXPECT_EQ(shown(), kBlue);
    driver->release(20, 15);
    EXPECT_EQ(shown(), kGreen);
    driver->move(35, 28);
    EXPECT_EQ(shown(), kRed);
    // Stage (20, 15) is local 10,10, and (35, 28) is local 25,23, beyond the 20-wide shape, hence
    // the rollOut. The click follows mouseUp because press and release both fell on the button.
    EXPECT_EQ(driver->takeTrace(), (Lines{"rollOver true 10,10 false", "mouseDown true 10,10 true",
                                          "mouseUp true 10,10 false", "click true 10,10 false",
                                          "rollOut true 25,23 false"}));
}

// Pressed on the button and dragged off, it shows its over state until the
// release outside puts it back up.
TEST_F(ButtonInput, AReleaseOutsideReturnsToUp) {
    // Discards the constructor's two lines, leaving only pointer events for the final comparison.
    driver->takeTrace();
    driver->move(20, 15);
    driver->press(20, 15);
    driver->move(35, 28);
    EXPECT_EQ(shown(), kGreen);
    driver->release(35, 28);
    EXPECT_EQ(shown(), kRed);
    // The rollOut reports the button still held. A release off the button gives releaseOutside in
    // place of mouseUp and click.
    EXPECT_EQ(driver->takeTrace(), (Lines{"rollOver true 10,10 false", "mouseDown true 10,10 true",
                                          "rollOut true 25,23 true", "releaseOutside true 25,23 false"}));
}

}  // namespace
}  // namespace tuvo

namespace tuvo {
namespace {

// A button character with records: the up state is one shape, the over and
// hit states copies of another, the down state a Sprite of two shapes in
// depth order (the deeper record was read first).
const char kRecordsMovie[] =
    "movie width=40 height=30 rate=12 version=13 background=#ffffff class=RecordButtons\n"
    "shape Red\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "shape Green\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "shape Blue\n  fill f solid #0000ff\n  path fill=f \"M 0 0 H 20 V 20 H 0 Z\"\nend\n"
    "shape Dot\n  fill f solid #000000\n  path fill=f \"M 0 0 H 4 V 4 H 0 Z\"\nend\n"
    "button Btn class=Btn base=zarvel.display.SimpleButton\n"
    "  state Red up depth=1\n"
    "  state Green over hit depth=1\n"
    "  state Dot down depth=2 x=2 y=2\n"
    "  state Blue down depth=1\n"
    "end\n"
    "frame\n";

// Btn is constructed without arguments, so its states can come only from the records. The trace
// checks that the over and hit states are separate objects though one record names both, and that
// neither the over nor the down state has a parent.
const char kRecordsProgram[] =
    "package { import zarvel.display.SimpleButton; public class Btn extends SimpleButton {} }\n"
    "package {\n"
    "  import zarvel.display.*;\n"
    "  public class RecordButtons extends MovieClip {\n"
    "    public function RecordButtons() {\n"
    "      var b:Btn = new Btn();\n"
    "      var down:Sprite = b.downState as Sprite;\n"
    "      trace((b.upState is Shape) + ' ' + (b.overState is Shape) + ' ' + (b.overState != b.hitTestState) + ' ' +\n"
    "            (down != null) + ' ' + down.numChildren + ' ' + down.getChildAt(0).x + ' ' + down.getChildAt(1).x);\n"
    "      trace((b.overState.parent == null) + ' ' + (b.downState.parent == null));\n"
    "      b.x = 10; b.y = 5;\n"
    "      addChild(b);\n"
    "    }\n"
    "  }\n"
    "}\n";

// Launches like ButtonInput, but reads any given pixel, since the down state has two shapes to
// tell apart.
class ButtonRecordsInput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(file.compiled->record) << file.compiled->errors;
        options.target = file.moviePath;
        driver.reset(new PlayerDriver(options));
        ASSERT_TRUE(driver->launch()) << driver->error();
        ASSERT_TRUE(driver->runUntilMovieReady());
        driver->frames(1);
    }
    // Only the picture's size is checked, so x must stay within 0 to 39 and y within 0 to 29.
    uint32_t shownAt(int32_t x, int32_t y) {
        driver->frames(1);
        PixelFrame stage = driver->captureStage();
        if (stage.width != 40 || stage.height != 30 || stage.pixels.empty())
            return 0;
        return stage.pixels[size_t(y) * 40 + size_t(x)];
    }

    testing::MovieFile file{kRecordsProgram, kRecordsMovie};
    DriverOptions options;
    std::unique_ptr<PlayerDriver> driver;
};

TEST_F(ButtonRecordsInput, TheRecordsMakeTheStates) {
    // The child positions 0 then 2 show depth order: Blue at depth 1 comes first, and Dot, placed
    // at x=2, second.
    EXPECT_EQ(driver->takeTrace(), (Lines{"true true true true 2 0 2", "true true"}));
    EXPECT_EQ(shownAt(20, 15), 0xffff0000u);
    driver->move(20, 15);
    EXPECT_EQ(shownAt(20, 15), 0xff00ff00u);
    driver->press(20, 15);
    EXPECT_EQ(shownAt(20, 15), 0xff0000ffu);
    // Stage (13, 8) is local 3,3, inside the Dot that spans 2 to 6, so black covers the blue. The
    // centre, local 10,10, lies outside it and stayed blue.
    EXPECT_EQ(shownAt(13, 8), 0xff000000u);
}

}  // namespace
}  // namespace tuvo
