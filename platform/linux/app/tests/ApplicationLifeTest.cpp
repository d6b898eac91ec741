// The application's life as the shells drive it: the launch invoke,
// "deactivate" before the frame loop pauses and "activate" after it
// resumes (the headless script's deactivate and activate), input refused
// while in the background, and NativeApplication.exit ending the run with
// its status once "exiting" went out unrefused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/PlayerDriver.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// A document class that traces the application's events, the stage's
// throttle states and the frames played between key presses; "x" asks for
// exit(3), and the first "exiting" is refused when refuseFirst is set.
std::string lifeDocument(bool refuseFirst) {
    return std::string("package {\n"
                       "  import zarvel.desktop.*;\n"
                       "  import zarvel.display.*;\n"
                       "  import zarvel.events.*;\n"
                       "  public class LifeDoc extends Sprite {\n"
                       "    private var frames:int = 0;\n"
                       "    private var refused:Boolean = ") +
           (refuseFirst ? "false" : "true") +
           ";\n"
           "    public function LifeDoc() {\n"
           "      var app:NativeApplication = NativeApplication.nativeApplication;\n"
           "      app.addEventListener(Event.ACTIVATE, function(e:Event):void { trace('activate ' + app.isActive); });\n"
           "      app.addEventListener(Event.DEACTIVATE, function(e:Event):void { trace('deactivate ' + app.isActive); });\n"
           "      app.addEventListener(InvokeEvent.INVOKE, function(e:InvokeEvent):void {\n"
           "        trace('invoke ' + e.reason + ' ' + e.arguments.length); });\n"
           "      app.addEventListener(Event.EXITING, function(e:Event):void {\n"
           "        trace('exiting ' + e.cancelable);\n"
           "        if (!refused) { refused = true; e.preventDefault(); } });\n"
           "      addEventListener(ThrottleEvent.THROTTLE, function(e:ThrottleEvent):void { trace('throttle ' + e.state); });\n"
           "      addEventListener(Event.ENTER_FRAME, function(e:Event):void { frames++; });\n"
           "      stage.addEventListener(KeyboardEvent.KEY_DOWN, function(e:KeyboardEvent):void {\n"
           "        trace('frames ' + frames);\n"
           "        if (e.keyCode == 88) { app.exit(3); trace('asked'); } });\n"
           "    }\n"
           "  }\n"
           "}\n";
}

const char kLifeMovie[] = "movie width=40 height=40 rate=10 version=13 class=LifeDoc\nframe\n";

TEST(ApplicationLife, DeactivationPausesTheFramesAndActivationResumesThem) {
    testing::MovieFile movie(lifeDocument(false), kLifeMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    testing::runHeadlessScriptText(*driver,
                                   "frames 3\nkey a\ndeactivate\nadvance 2000\nkey a\nactivate\nframes 2\nkey a\n");
    // The constructor runs in the first frame, after its "enterFrame": two
    // of the three frames are counted, and none while in the background.
    EXPECT_EQ(driver->takeTrace(), (Lines{"invoke standard 0", "frames 2", "deactivate false", "throttle pause",
                                          "throttle resume", "activate true", "frames 4"}));
    EXPECT_FALSE(driver->exited());
    EXPECT_EQ(driver->status(), kRunOk);
}

// exit waits for the running listener, then "exiting" goes out; the
// first is refused and the application goes on, the second ends the run
// with the status asked for, and time no longer moves.
TEST(ApplicationLife, ExitEndsTheRunAfterAnExitingNobodyRefused) {
    testing::MovieFile movie(lifeDocument(true), kLifeMovie);
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    testing::runHeadlessScriptText(*driver, "frames 2\nkey x\nframes 2\nkey x\n");
    EXPECT_EQ(driver->takeTrace(), (Lines{"invoke standard 0", "frames 1", "asked", "exiting true", "frames 3", "asked",
                                          "exiting true"}));
    EXPECT_TRUE(driver->exited());
    EXPECT_EQ(driver->status(), 3);
    int32_t before = driver->framesProcessed();
    driver->advance(5000);
    driver->frames(3);
    EXPECT_EQ(driver->framesProcessed(), before);
}

// The guide's way: an application that exits when it is sent to the
// background ends with the status it gave.
TEST(ApplicationLife, AnApplicationThatExitsWhenDeactivated) {
    testing::MovieFile movie("package {\n"
                             "  import zarvel.desktop.*;\n"
                             "  import zarvel.display.*;\n"
                             "  import zarvel.events.*;\n"
                             "  public class GuideLike extends Sprite {\n"
                             "    public function GuideLike() {\n"
                             "      var app:NativeApplication = NativeApplication.nativeApplication;\n"
                             "      app.systemIdleMode = SystemIdleMode.KEEP_AWAKE;\n"
                             "      app.addEventListener(Event.DEACTIVATE, function(e:Event):void { app.exit(0); },\n"
                             "                           false, 0, true);\n"
                             "      trace(app.systemIdleMode);\n"
                             "    }\n"
                             "  }\n"
                             "}\n",
                             "movie width=40 height=40 rate=10 version=13 class=GuideLike\nframe\n");
    auto driver = testing::launchHeadlessMovie(movie);
    ASSERT_TRUE(driver);
    testing::runHeadlessScriptText(*driver, "frames 2\ndeactivate\nadvance 1000\n");
    EXPECT_EQ(driver->takeTrace(), Lines{"keepAwake"});
    EXPECT_TRUE(driver->exited());
    EXPECT_EQ(driver->status(), 0);
}

TEST(ApplicationLife, ActivationActionsTakeNoArgument) {
    std::vector<HeadlessAction> actions;
    std::string error;
    ASSERT_TRUE(parseHeadlessScript("deactivate\nadvance 10\nactivate # back\n", actions, error)) << error;
    ASSERT_EQ(actions.size(), 3u);
    EXPECT_EQ(actions[0].kind, HeadlessAction::Deactivate);
    EXPECT_EQ(actions[2].kind, HeadlessAction::Activate);
    EXPECT_FALSE(parseHeadlessScript("activate 5\n", actions, error));
    EXPECT_EQ(error, "line 1: activate takes no argument, not \"5\"");
    EXPECT_FALSE(headlessActionTakesArgument("deactivate"));
    EXPECT_TRUE(headlessActionTakesArgument("advance"));
}

}  // namespace
}  // namespace tuvo
