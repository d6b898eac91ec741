// The desktop window's events, as SDL delivers them, on a headless driver:
// all three buttons reach the stage, the system's click count makes double
// clicks, and a click lands on what is drawn under it through the stage's
// scale mode and alignment after the window changed size (the player lays
// the stage out in the window and maps the pointer back through the same
// layout); a window larger than a stage picture may be shows it scaled,
// and its pointer is scaled the same way.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/DesktopInput.h"
#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/stage/StagePicture.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Box "a" at 0..20, box "b" at 30..50 of a 60 x 30 stage; the document class
// named after the scale mode sets it (and the top-left alignment).
const char kScaledBoxesProgram[] =
    "package {\n"
    "  import zarvel.display.Sprite;\n"
    "  import zarvel.events.MouseEvent;\n"
    "  public class ShowAllDoc extends Sprite {\n"
    "    private function box(n:String, x:int):Sprite {\n"
    "      var s:Sprite = new Sprite();\n"
    "      s.x = x;\n"
    "      s.graphics.beginFill(0); s.graphics.drawRect(0, 0, 20, 20); s.graphics.endFill();\n"
    "      for each (var t:String in [MouseEvent.MOUSE_DOWN, MouseEvent.DOUBLE_CLICK, MouseEvent.RIGHT_CLICK,\n"
    "                                 MouseEvent.MIDDLE_CLICK]) {\n"
    "        s.addEventListener(t, function(e:MouseEvent):void {\n"
    "          trace(e.type + ' ' + n + ' ' + e.clickCount + ' ' + e.stageX + ',' + e.stageY);\n"
    "        });\n"
    "      }\n"
    "      addChild(s);\n"
    "      return s;\n"
    "    }\n"
    "    public function ShowAllDoc() { box('a', 0).doubleClickEnabled = true; box('b', 30); }\n"
    "  }\n"
    "}\n"
    "package {\n"
    "  import zarvel.display.StageAlign;\n"
    "  import zarvel.display.StageScaleMode;\n"
    "  public class NoScaleDoc extends ShowAllDoc {\n"
    "    public function NoScaleDoc() {\n"
    "      stage.scaleMode = StageScaleMode.NO_SCALE;\n"
    "      stage.align = StageAlign.TOP_LEFT;\n"
    "    }\n"
    "  }\n"
    "}\n";

SDL_Event buttonEvent(uint32_t type, uint8_t button, int32_t x, int32_t y, uint8_t clicks = 1) {
    SDL_Event e{};
    e.type = type;
    e.button.button = button;
    e.button.x = x;
    e.button.y = y;
    e.button.clicks = clicks;
    return e;
}

SDL_Event resizeEvent(int32_t width, int32_t height) {
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = SDL_WINDOWEVENT_SIZE_CHANGED;
    e.window.data1 = width;
    e.window.data2 = height;
    return e;
}

class DesktopInputTest : public ::testing::Test {
protected:
    std::unique_ptr<PlayerDriver> launch(testing::MovieFile& movie) {
        auto driver = testing::launchHeadlessMovie(movie);
        if (driver)
            driver->frames(1);
        return driver;
    }
    // A click of one button at a window point, as SDL reports it.
    static void click(DesktopInput& input, uint8_t button, int32_t x, int32_t y, uint8_t clicks = 1) {
        EXPECT_TRUE(input.deliver(buttonEvent(SDL_MOUSEBUTTONDOWN, button, x, y, clicks)));
        EXPECT_TRUE(input.deliver(buttonEvent(SDL_MOUSEBUTTONUP, button, x, y, clicks)));
    }
    SdlLibrary sdl;  // the events below call none of its functions
};

TEST_F(DesktopInputTest, EveryButtonReachesTheStage) {
    testing::MovieFile movie(kScaledBoxesProgram, "movie width=60 height=30 rate=24 version=13 class=ShowAllDoc\nframe\n");
    auto driver = launch(movie);
    ASSERT_TRUE(driver);
    DesktopInput input(&sdl, *driver);
    input.setWindowSize(60, 30);
    click(input, SDL_BUTTON_LEFT, 5, 5);
    click(input, SDL_BUTTON_LEFT, 5, 5, 2);  // the system's second quick click
    click(input, SDL_BUTTON_RIGHT, 35, 6);
    click(input, SDL_BUTTON_MIDDLE, 36, 7, 3);
    click(input, SDL_BUTTON_X1, 5, 5);  // a side button has no events
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    EXPECT_FALSE(input.deliver(quit));
    EXPECT_EQ(driver->takeTrace(), (Lines{
                                       "mouseDown a 1 5,5",
                                       "mouseDown a 2 5,5",
                                       "doubleClick a 2 5,5",
                                       "rightClick b 0 35,6",
                                       "middleClick b 0 36,7",
                                   }));
}

struct ScaleCase {
    const char* name;
    const char* documentClass;
    int32_t windowX, windowY;  // a click in the 120 x 60 window
    const char* heard;          // what the stage hears, or null
};

void PrintTo(const ScaleCase& c, std::ostream* out) { *out << c.name; }

const ScaleCase kScaleCases[] = {
    // Shown whole at twice its size: the window's 70,10 is the stage's 35,5.
    {"ShowAllScales", "ShowAllDoc", 70, 10, "mouseDown b 1 35,5"},
    {"ShowAllMissesBelowTheBox", "ShowAllDoc", 70, 50, nullptr},
    // Not scaled, at the top left: window pixels are stage pixels.
    {"NoScaleKeepsPixels", "NoScaleDoc", 35, 5, "mouseDown b 1 35,5"},
    {"NoScaleMissesWhereShowAllHits", "NoScaleDoc", 70, 10, nullptr},
};

class DesktopInputScale : public DesktopInputTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(DesktopInputScale, AClickLandsThroughTheStagesLayout) {
    const ScaleCase& c = GetParam();
    testing::MovieFile movie(kScaledBoxesProgram, std::string("movie width=60 height=30 rate=24 version=13 class=") +
                                           c.documentClass + "\nframe\nframe\n");
    auto driver = launch(movie);
    ASSERT_TRUE(driver);
    DesktopInput input(&sdl, *driver);
    input.setWindowSize(60, 30);
    EXPECT_TRUE(input.deliver(resizeEvent(120, 60)));
    EXPECT_EQ(driver->width(), 120);
    driver->frames(1);  // laid out in the new window
    click(input, SDL_BUTTON_LEFT, c.windowX, c.windowY);
    EXPECT_EQ(driver->takeTrace(), c.heard ? Lines{c.heard} : Lines{});
}

INSTANTIATE_TEST_SUITE_P(Modes, DesktopInputScale, ::testing::ValuesIn(kScaleCases),
                         [](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

// A window beyond the stage picture's limit shows the largest picture of
// its proportions, stretched over it: its pointer is scaled to the picture.
TEST_F(DesktopInputTest, AWindowBeyondThePicturesLimitScalesThePointer) {
    testing::MovieFile movie(kScaledBoxesProgram, "movie width=60 height=30 rate=24 version=13 class=ShowAllDoc\nframe\nframe\n");
    auto driver = launch(movie);
    ASSERT_TRUE(driver);
    DesktopInput input(&sdl, *driver);
    // 8192 x 4096 is twice the picture's limit: the picture is 5792 x 2896.
    EXPECT_TRUE(input.deliver(resizeEvent(8192, 4096)));
    int32_t w = 8192, h = 4096;
    fitWindowSize(&w, &h);
    ASSERT_EQ(driver->width(), w);
    ASSERT_EQ(driver->height(), h);
    EXPECT_LT(int64_t(w) * h, int64_t(8192) * 4096);
    driver->frames(1);
    // The stage (60 x 30) fills the window: its 15,5 (on box a) is the
    // window's 15 * 8192 / 60, 5 * 4096 / 30; read as picture pixels, that
    // point would be the stage's 21.2,7, between the boxes.
    click(input, SDL_BUTTON_LEFT, 15 * 8192 / 60, 5 * 4096 / 30);
    Lines heard = driver->takeTrace();
    ASSERT_EQ(heard.size(), 1u);
    EXPECT_EQ(heard[0].rfind("mouseDown a 1 ", 0), 0u) << heard[0];
}

}  // namespace
}  // namespace tuvo
