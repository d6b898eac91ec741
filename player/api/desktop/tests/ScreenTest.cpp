// Screen and ScreenMode from script over the headless shell's virtual
// screen: snapshots made anew on every class read, the same Rectangle on
// every read of one Screen, the modes, the rectangle query, and the mode
// setter's refusal outside full screen.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/core/AppRuntime.h"
#include "player/core/tests/HostTestSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

class Screens : public testing::LaunchedHost {
protected:
    void SetUp() override {
        setPlatformClock(&clock);
        host = AppRuntime::instance();
        LaunchOptions options = app.options();
        options.virtualScreenWidth = 1280;
        options.virtualScreenHeight = 800;
        ASSERT_TRUE(host->launch(options));
        ASSERT_NE(host->createMovieSecurityContext("app:/main.swf"), nullptr);
    }
    Lines run(const std::string& source) {
        return LaunchedHost::run("import zarvel.display.*;\nimport zarvel.geom.*;\nimport zarvel.errors.*;\n" +
                                 source);
    }
};

TEST_F(Screens, TheMainScreenAndItsModes) {
    EXPECT_EQ(run("var s:Screen = Screen.mainScreen;\n"
                  "trace(s == Screen.mainScreen, s.bounds == s.bounds, s.bounds, s.visibleBounds, s.safeArea);\n"
                  "trace(s.colorDepth, s.contentsScaleFactor, s.mode.width, s.mode.height, s.mode.refreshRate,\n"
                  "      s.mode.colorDepth, s.mode == s.mode);\n"
                  "var m:ScreenMode = s.modes[0];\n"
                  "trace(s.modes.length, m.width, m.height, m.refreshRate, m.colorDepth, s.modes[0] == m);\n"
                  "trace(Screen.screens.length, Screen.screens[0].bounds.width);\n"),
              (Lines{"false true (x=0, y=0, w=1280, h=800) (x=0, y=0, w=1280, h=800) (x=0, y=0, w=1280, h=800)",
                     "32 1 1280 800 60 32 true", "1 1280 800 60 32 false", "1 1280"}));
}

// The screens a rectangle meets, its edges to the nearest pixel.
TEST_F(Screens, ScreensForARectangle) {
    EXPECT_EQ(run("trace(Screen.getScreensForRectangle(new Rectangle(-1000, -1000, 1, 1)).length);\n"
                  "trace(Screen.getScreensForRectangle(new Rectangle(1279.4, 799.4, 5, 5)).length);\n"
                  "trace(Screen.getScreensForRectangle(new Rectangle(1279.6, 10, 5, 5)).length);\n"
                  "trace(Screen.getScreensForRectangle(new Rectangle(-10, -10, 10.4, 10.6)).length);\n"
                  "trace(Screen.getScreensForRectangle(new Rectangle(-10, -10, 10.6, 10.6)).length);\n"
                  "try { Screen.getScreensForRectangle(null); } catch (e:TypeError) { trace(e.errorID); }\n"),
              (Lines{"0", "1", "0", "0", "1", "2007"}));
}

// A mode is taken only in full screen; a Screen made by script is empty.
TEST_F(Screens, ModesOutsideFullScreenAndScreensOfScript) {
    EXPECT_EQ(run("var s:Screen = Screen.mainScreen;\n"
                  "try { s.mode = s.modes[0]; trace('taken'); } catch (e:Error) { trace(e.errorID); }\n"
                  "var made:Screen = new Screen();\n"
                  "trace(made.bounds, made.mode, made.colorDepth, new ScreenMode().width);\n"),
              (Lines{"taken", "null null 0 0"}));
}

}  // namespace
}  // namespace tuvo
