// What the player keeps of its input and its buttons for script and the
// shells: the time of the last user input (kept even when nobody listens),
// the clipboard read window a paste opens, the one sound transform all
// buttons share, and the IME this platform does not offer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlatformFactory.h"
#include "player/core/PlayerEntry.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// The first trace reads a button that was never given a transform. The pan of -1 in half makes
// leftToLeft sqrt(1 + 1) and rightToRight sqrt(1 - 1) = 0. Assigning half to a and then reading b
// is what proves the sharing. The object read back is a fresh read of the stored values, so t must
// be fetched again after the assignment.
const char kButtonsProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.media.SoundTransform;\n"
    "  import zarvel.system.*;\n"
    "  public class ButtonsDoc extends Sprite {\n"
    "    public function ButtonsDoc() {\n"
    "      var a:SimpleButton = new SimpleButton(), b:SimpleButton = new SimpleButton();\n"
    "      var t:SoundTransform = b.soundTransform;\n"
    "      trace(t.volume + ' ' + t.leftToLeft + ' ' + t.rightToRight + ' ' + t.leftToRight + ' ' + t.pan);\n"
    "      var half:SoundTransform = new SoundTransform(0.5, -1);\n"
    "      trace(half.leftToLeft == Math.sqrt(2) ? 'sqrt2' : half.leftToLeft, half.rightToRight, Math.round(half.pan * 1000) / 1000);\n"
    "      a.soundTransform = half;\n"
    "      t = b.soundTransform;\n"
    "      trace(t.volume + ' ' + t.leftToLeft + ' ' + t.rightToRight + ' ' + t.leftToRight);\n"
    "      try { b.soundTransform = null; } catch (e:TypeError) { trace(e.errorID); }\n"
    "      trace(IME.isSupported + ' ' + IME.enabled + ' ' + IME.conversionMode);\n"
    "      IME.enabled = true;\n"
    "      IME.conversionMode = IMEConversionMode.JAPANESE_HIRAGANA;\n"
    "      trace(IME.enabled + ' ' + IME.conversionMode);\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(InputState, ButtonsShareOneSoundTransformAndTheImeIsNotOffered) {
    testing::MovieFile movie(kButtonsProgram, "movie width=50 height=50 rate=24 version=13 class=ButtonsDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    // The document's constructor has run by the end of this frame, so all its traces can be taken
    // at once. The 1.41 in the third line is 1.41421 times 100, cut to 141 and divided by 100
    // again. The last line shows that setting the two IME properties throws nothing and changes
    // nothing.
    driver->frames(1);
    // Percentages truncate: sqrt(2) is kept as 141.
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "1 1 1 0 0",
                                       "sqrt2 0 -1",
                                       "0.5 1.41 0 0",
                                       "2007",
                                       "false false null",
                                       "false null",
                                   }));
}

TEST(InputState, TheLastUserInputAndTheClipboardReadWindow) {
    testing::MovieFile movie(
        "package {\n"
        "  import zarvel.display.Sprite;\n"
        "  public class QuietDoc extends Sprite {}\n"
        "}\n",
        "movie width=50 height=50 rate=24 version=13 class=QuietDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    driver->frames(1);
    CorePlayer* player = driver->player();
    EXPECT_EQ(player->inputState().lastUserInputSeconds(), 0);
    // Moves the clock on before the tap, so the stamp has to come from the moment of the input.
    // The quarter second also shows that the value in seconds keeps its fraction.
    driver->advance(250);
    driver->tap(5, 5);
    // The virtual wall clock: the driver's epoch plus its time.
    EXPECT_DOUBLE_EQ(player->inputState().lastUserInputSeconds(),
                     (DriverOptions{}.epochMillis + double(driver->now())) / 1000);
    bool inside = false;
    enterPlayer(player, [&] {
        // The window is a named object, so it stays open until the lambda's closing brace. An
        // unnamed temporary would be destroyed before the next line asks.
        PlayerInputState::ClipboardReadWindow window(player->inputState(), player->platform().currentTimeMs());
        inside = player->inputState().clipboardReadAllowed(player->platform().currentTimeMs());
    });
    EXPECT_TRUE(inside);
    // The destructor has closed the window by now, so the same question gets the opposite answer.
    EXPECT_FALSE(player->inputState().clipboardReadAllowed(player->platform().currentTimeMs()));
}

}  // namespace
}  // namespace tuvo
