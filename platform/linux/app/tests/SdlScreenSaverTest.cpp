// The application's idle mode seen through SDL's own state: the desktop
// shell's control switches SDL's screen saver as script sets the mode, and
// gives the screen saver back when the window goes. SDL runs here with its
// dummy video driver, which needs no display.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/SdlScreenSaver.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/ScreenSaverControl.h"

namespace tuvo {
namespace {

TEST(SdlScreenSaver, FollowsTheApplicationsIdleMode) {
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    std::string why;
    const SdlLibrary* sdl = loadSdlLibrary(&why);
    ASSERT_TRUE(sdl) << why;
    // As the desktop shell starts SDL: the screen saver stays the system's.
    sdl->SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
    ASSERT_EQ(sdl->Init(SDL_INIT_VIDEO), 0) << sdl->GetError();
    EXPECT_TRUE(sdl->IsScreenSaverEnabled());
    {
        SdlScreenSaver control(sdl);
        setScreenSaverControl(&control);
        testing::MovieFile movie(
            "package {\n"
            "  import zarvel.desktop.*;\n"
            "  import zarvel.display.*;\n"
            "  import zarvel.events.*;\n"
            "  public class AwakeDoc extends Sprite {\n"
            "    public function AwakeDoc() {\n"
            "      var app:NativeApplication = NativeApplication.nativeApplication;\n"
            "      app.systemIdleMode = SystemIdleMode.KEEP_AWAKE;\n"
            "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
            "        app.systemIdleMode = e.keyCode == 78 ? SystemIdleMode.NORMAL : SystemIdleMode.KEEP_AWAKE;\n"
            "      });\n"
            "    }\n"
            "  }\n"
            "}\n",
            "movie width=40 height=40 rate=10 version=13 class=AwakeDoc\nframe\n");
        auto driver = testing::launchHeadlessMovie(movie);
        ASSERT_TRUE(driver);
        driver->frames(2);
        EXPECT_FALSE(sdl->IsScreenSaverEnabled());
        testing::runHeadlessScriptText(*driver, "key n\n");
        EXPECT_TRUE(sdl->IsScreenSaverEnabled());
        testing::runHeadlessScriptText(*driver, "key k\n");
        EXPECT_FALSE(sdl->IsScreenSaverEnabled());
        setScreenSaverControl(nullptr);
    }
    EXPECT_TRUE(sdl->IsScreenSaverEnabled());
    sdl->Quit();
}

}  // namespace
}  // namespace tuvo
