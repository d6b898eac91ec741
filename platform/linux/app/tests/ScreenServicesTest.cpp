// The screens of both shells: the desktop's from SDL's display API (with
// SDL's dummy video driver, compared with SDL's own answers), and the
// headless shell's virtual screen taking a mode only in full screen.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/SdlScreens.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/LinuxDeviceFacts.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Both sides of each comparison come from the same loaded SDL, so no size or rate is written down
// here and the test holds for whatever displays the dummy driver reports.
TEST(DesktopScreens, AreSdlsDisplays) {
    // This has to come before Init, which picks the video driver from the variable; set later, it
    // would leave the test needing a real display.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string why;
    const SdlLibrary* sdl = loadSdlLibrary(&why);
    ASSERT_TRUE(sdl) << why;
    ASSERT_EQ(sdl->Init(SDL_INIT_VIDEO), 0) << sdl->GetError();
    {
        // The block ends this object's life before Quit shuts down the video subsystem it asks.
        SdlScreens screens(sdl, nullptr);
        std::vector<PlatformScreenInfo> all = screens.screens();
        ASSERT_EQ(int32_t(all.size()), sdl->GetNumVideoDisplays());
        // Two empty lists would also agree in count, so this stops the test before all[0] is read.
        ASSERT_FALSE(all.empty());
        SDL_Rect bounds;
        SDL_DisplayMode mode;
        ASSERT_EQ(sdl->GetDisplayBounds(0, &bounds), 0);
        ASSERT_EQ(sdl->GetCurrentDisplayMode(0, &mode), 0);
        const PlatformScreenInfo& main = all[0];
        EXPECT_EQ(main.bounds.xmin, bounds.x);
        // The far edges are exclusive: a display at x 0 that is 1024 wide has xmax 1024, not 1023.
        EXPECT_EQ(main.bounds.xmax, bounds.x + bounds.w);
        EXPECT_EQ(main.bounds.ymax, bounds.y + bounds.h);
        EXPECT_EQ(main.modeWidth, mode.w);
        EXPECT_EQ(main.refreshRate, mode.refresh_rate);
        std::vector<PlatformScreenMode> modes = screens.modes(0);
        EXPECT_EQ(int32_t(modes.size()), sdl->GetNumDisplayModes(0));
        // A mode taken from the list is accepted as it stands, while the made-up one below is
        // refused; at() throws on an empty list instead of reading past it.
        EXPECT_TRUE(screens.canSetMode(0, modes.at(0)));
        EXPECT_FALSE(screens.canSetMode(0, {1, 1, 1, 1}));
        EXPECT_FALSE(screens.describe(99, nullptr));
        // The desktop's screens are those Capabilities answers for.
        DeviceFacts facts = readLinuxDeviceFacts(&screens, kTouchscreenNone);
        // The facts carry a size, so they are compared with w and h and not with the edges checked
        // above.
        EXPECT_EQ(facts.screenWidth, bounds.w);
        EXPECT_EQ(facts.screenHeight, bounds.h);
        EXPECT_GT(facts.screenDpi, 0);
        EXPECT_EQ(facts.touchscreenKind, kTouchscreenNone);
    }
    sdl->Quit();
}

// The desktop's scale factor from its X resources: Xft.dpi over 96, on a
// line of its own; 1 without it or for a value no desktop sets.
TEST(DesktopScreens, ScaleFactorIsXftDpiOverNinetySix) {
    // 144 / 96 gives 1.5, and the 120 row has a space for the tab and no closing newline. The
    // my.Xft.dpi row would give 2 if the name were matched inside a line. Zero, a word and 9600,
    // which would be a scale of 100, fall back to 1.
    const struct {
        const char* resources;
        double scale;
    } cases[] = {
        {"Xft.dpi:\t192\n", 2},
        {"Xft.antialias:\t1\nXft.dpi:\t144\nXft.hinting:\t1\n", 1.5},
        {"Xft.dpi: 120", 1.25},
        {"Xft.antialias:\t1\n", 1},
        {"Xcursor.size: 48\nmy.Xft.dpi: 192\n", 1},
        {"Xft.dpi:\t0\n", 1},
        {"Xft.dpi:\tlarge\n", 1},
        {"Xft.dpi:\t9600\n", 1},
        {"", 1},
        {nullptr, 1},
    };
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(scaleFactorOfResources(c.resources), c.scale) << (c.resources ? c.resources : "null");
}

// The same attempt runs in the constructor, outside full screen, and again from the key handler
// once the display state has changed; each traces either the width taken or the error's id.
TEST(HeadlessScreen, TakesAModeOnlyInFullScreen) {
    testing::MovieFile movie(
        "package {\n"
        "  import zarvel.display.*;\n"
        "  import zarvel.events.*;\n"
        "  public class ModeDoc extends Sprite {\n"
        "    public function ModeDoc() {\n"
        "      var s:Screen = Screen.mainScreen;\n"
        "      var attempt:Function = function(m:ScreenMode):void {\n"
        "        try { s.mode = m; trace('taken ' + s.mode.width); } catch (e:Error) { trace(e.errorID); }\n"
        "      };\n"
        "      attempt(s.modes[0]);\n"
        "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
        "        stage.displayState = StageDisplayState.FULL_SCREEN_INTERACTIVE;\n"
        "        attempt(null); attempt(new ScreenMode()); attempt(s.modes[0]);\n"
        "        trace(stage.displayState);\n"
        "      });\n"
        "    }\n"
        "  }\n"
        "}\n",
        "movie width=40 height=40 rate=10 version=13 class=ModeDoc\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    testing::runHeadlessScriptText(*driver, "frames 1\nkey f\n");
    // 3707 is the constructor's attempt. The window line precedes the handler's attempts because
    // the state changes first; null and a blank ScreenMode each give 1508, then the listed mode is
    // taken. The last line shows that taking it does not leave full screen.
    EXPECT_EQ(driver->takeTrace(), (Lines{"3707", "window: displayState fullScreenInteractive", "1508", "1508",
                                          "taken 1920", "fullScreenInteractive"}));
}

}  // namespace
}  // namespace tuvo
