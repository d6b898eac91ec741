// The argument checks of the player's natives as script meets them in
// debug mode, where an error's message carries its text: a negative count,
// time or factor names the parameter and the value given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

// Each call sits in its own closure and runs in its own try, so one throw doesn't keep the later
// checks from running. A check that lets its value through traces "passed" in place of a message,
// and the array's order is the order of the expected lines.
const char kChecksProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n"
    "  import zarvel.geom.*;\n"
    "  import zarvel.media.SoundMixer;\n"
    "  import zarvel.utils.ByteArray;\n"
    "  public class Doc extends Sprite {\n"
    "    public function Doc() {\n"
    "      var b:BitmapData = new BitmapData(4, 4);\n"
    "      var checks:Array = [\n"
    "        function():void { b.pixelDissolve(b, b.rect, new Point(), 0, -3, 0); },\n"
    "        function():void { SoundMixer.bufferTime = -250; },\n"
    "        function():void { SoundMixer.computeSpectrum(new ByteArray(), false, -2); }];\n"
    "      for each (var f:Function in checks)\n"
    "        try { f(); trace('passed'); } catch (e:Error) { trace(e.message); }\n"
    "    }\n"
    "  }\n"
    "}\n";

TEST(ArgumentChecks, MessagesNameTheParameterAndTheValueGiven) {
    testing::MovieFile movie(kChecksProgram, "movie width=40 height=40 rate=24 class=Doc\nframe\n");
    ASSERT_TRUE(movie.compiled->record) << movie.compiled->errors;
    DriverOptions options;
    options.target = movie.moviePath;
    // Without debug mode e.message would stop at "Error #2027", with no parameter name or value to
    // compare.
    options.debug = DebugMode::On;
    PlayerDriver driver(options);
    ASSERT_TRUE(driver.launch()) << driver.error();
    ASSERT_TRUE(driver.runUntilMovieReady());
    // One frame is enough: the document class's constructor runs in it and makes all three calls.
    driver.frames(1);
    // The script catches every error itself, so the run must not end as a script error.
    EXPECT_EQ(driver.status(), kRunOk) << driver.error();
    // The whole list is compared, so a missing, extra or reordered line fails too.
    EXPECT_EQ(driver.takeTrace(),
              (std::vector<std::string>{"Error #2027: Parameter numPixels must be a non-negative number; got -3.",
                                        "Error #2027: Parameter bufferTime must be a non-negative number; got -250.",
                                        "Error #2027: Parameter stretchFactor must be a non-negative number; got -2."}));
}

}  // namespace
}  // namespace tuvo
