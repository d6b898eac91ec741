// GameInput over SDL's game controllers, with a virtual controller of
// SDL's own standing in for a plugged-in pad: its arrival and departure
// reach a GameInput as events, its buttons and axes reach the controls,
// and the rules of the device's members hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/linux/app/SdlGameControllers.h"
#include "platform/linux/app/SdlLibrary.h"
#include "platform/linux/app/tests/HeadlessMovieLaunch.h"
#include "platform/linux/player/LinuxDeviceFacts.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo {
namespace {

using Lines = std::vector<std::string>;

// Plays a small script movie against a virtual SDL pad and judges the result by the lines the
// script traces. The movie starts with no pad attached, so the later attach must reach it as
// deviceAdded; that handler looks up two controls, tries calls that must fail and ends by
// listening for axis changes. From then on the test alternates between changing the pad, advancing
// the driver's clock and taking the trace. Control 0 is button A and control 21 is the left
// stick's x axis, since the 21 buttons come before the 6 axes.
const char kGameProgram[] =
    "package {\n"
    "  import zarvel.display.*;\n  import zarvel.events.*;\n  import zarvel.errors.*;\n"
    "  import zarvel.ui.*;\n  import zarvel.utils.*;\n"
    "  public class Main extends MovieClip {\n"
    "    public var input:GameInput;\n"
    "    public var device:GameInputDevice;\n"
    "    public function Main() {\n"
    "      trace('supported', GameInput.isSupported, GameInput.numDevices);\n"
    "      input = new GameInput();\n"
    "      input.addEventListener('deviceAdded', added);\n"
    "      input.addEventListener('deviceRemoved', function(e:GameInputEvent):void {\n"
    "        trace('removed', e.device === device, GameInput.numDevices, device.numControls, device.getControlAt(0));\n"
    "      });\n"
    "      addEventListener('enterFrame', function(e:Event):void {\n"
    "        if (device && device.enabled) trace('frame', device.getControlAt(0).value, device.getControlAt(21).value);\n"
    "      });\n"
    "    }\n"
    "    private function attempt(what:String, f:Function):void {\n"
    "      try { f(); trace(what, 'ok'); } catch (e:Error) {\n"
    "        trace(what, e is IOError ? 'IOError' : e is MemoryError ? 'MemoryError' : e.name, e.errorID);\n"
    "      }\n"
    "    }\n"
    "    private function added(e:GameInputEvent):void {\n"
    "      device = e.device as GameInputDevice;\n"
    "      trace('added', device.name, device.numControls, GameInput.numDevices, GameInput.getDeviceAt(0) === device);\n"
    "      var a:GameInputControl = device.getControlAt(0);\n"
    "      var x:GameInputControl = device.getControlAt(21);\n"
    "      trace(a.id, a.minValue, a.maxValue, x.id, x.minValue, x.maxValue, device.getControlAt(0) === a, a.device === device);\n"
    "      attempt('disabled value', function():void { trace(a.value); });\n"
    "      var four:Vector.<String> = new Vector.<String>();\n"
    "      four.push('BUTTON_A', 'BUTTON_B', 'AXIS_LEFTX', 'AXIS_LEFTY');\n"
    "      attempt('disabled caching', function():void { device.startCachingSamples(0, null); });\n"
    "      device.enabled = true;\n"
    "      trace('values', a.value, x.value);\n"
    "      attempt('index', function():void { device.getControlAt(-1); });\n"
    "      attempt('range', function():void { GameInput.getDeviceAt(1); });\n"
    "      attempt('no controls', function():void { device.startCachingSamples(10, new Vector.<String>()); });\n"
    "      attempt('no samples', function():void { device.startCachingSamples(0, four); });\n"
    "      attempt('too many', function():void { device.startCachingSamples(1001, four); });\n"
    "      attempt('unknown', function():void { var v:Vector.<String> = new Vector.<String>(); v.push('NOPE'); device.startCachingSamples(1, v); });\n"
    "      attempt('interval', function():void { device.sampleInterval = -1; });\n"
    "      attempt('null data', function():void { device.getCachedSamples(null); });\n"
    "      attempt('cache', function():void { device.startCachingSamples(1000, four); });\n"
    "      x.addEventListener('change', function(e:Event):void { trace('change', e.target === x, x.value); });\n"
    "    }\n"
    "  }\n"
    "}\n";

// Gives each test the SDL function table loaded at run time. The fixture keeps only a pointer to
// it and releases nothing.
class GameInput : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        sdl_ = loadSdlLibrary(&why);
        // A fatal failure in SetUp makes gtest skip the test body, so the body may use sdl_
        // without a null check.
        ASSERT_NE(sdl_, nullptr) << why;
    }
    const SdlLibrary* sdl_ = nullptr;
};

TEST_F(GameInput, AVirtualControllersButtonsAndAxesReachTheScript) {
    // Declared before the desktop device and the driver, so it is destroyed after both of them;
    // the desktop holds a plain pointer to it.
    SdlGameControllers controllers(sdl_);
    ASSERT_TRUE(controllers.isSupported()) << sdl_->GetError();
    DesktopDevice desktop;
    desktop.gameControllers = &controllers;
    setDesktopDevice(&desktop);
    // Clears the global device on every way out, including an early return from a failed ASSERT.
    // The driver is declared later and so is gone before this runs, while the desktop it
    // unregisters still exists.
    struct Uninstall {
        ~Uninstall() { setDesktopDevice(nullptr); }
    } uninstall;

    // At rate 50 a frame lasts 20 ms, so advance(20) below stands for one frame and advance(40)
    // for two.
    testing::MovieFile file(kGameProgram, "movie width=20 height=20 rate=50 version=30 class=Main\nframe count=2\n");
    auto driver = testing::launchHeadlessMovie(file);
    ASSERT_TRUE(driver);
    driver->frames(1);
    // The test counts on no other controller being present: the count must be 0 here and 1 once
    // the pad is attached. Taking the trace also empties it, so the next one begins with the
    // "added" line.
    EXPECT_EQ(driver->takeTrace(), (Lines{"supported true 0"}));

    // SDL takes the number of axes before the number of buttons, and no hats are asked for. The
    // result is a device index, where 0 is valid and a negative value means failure.
    int index = sdl_->JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                            SDL_CONTROLLER_BUTTON_MAX, 0);
    ASSERT_GE(index, 0) << sdl_->GetError();
    SDL_Joystick* pad = sdl_->JoystickOpen(index);
    ASSERT_NE(pad, nullptr) << sdl_->GetError();
    // Button and axis are set before the clock moves, so the script finds them in place as soon as
    // it enables the device: "values 1 -1", with -32768 mapped to -1.
    sdl_->JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 1);
    sdl_->JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, -32768);
    driver->advance(40);
    Lines trace = driver->takeTrace();
    // One "added" line, 13 fixed lines and at least one frame line make 15. Fewer would put the
    // iterators below past the end.
    ASSERT_GE(trace.size(), 15u);
    EXPECT_EQ(trace[0].rfind("added ", 0), 0u) << trace[0];
    EXPECT_NE(trace[0].find(" 27 1 true"), std::string::npos) << trace[0];
    // While the device is disabled, startCachingSamples(0, null) reports 2037 and not an argument
    // error, so the enabled check comes first. The same four controls fail with 1001 samples and
    // pass with 1000, which fixes the limit for them from both sides.
    EXPECT_EQ(Lines(trace.begin() + 1, trace.begin() + 14),
              (Lines{"BUTTON_A 0 1 AXIS_LEFTX -1 1 true true", "disabled value IOError 2037",
                     "disabled caching IOError 2037", "values 1 -1", "index RangeError 1506", "range RangeError 1506",
                     "no controls ArgumentError 1508", "no samples RangeError 1125", "too many MemoryError 2006",
                     "unknown ArgumentError 1508", "interval RangeError 1125", "null data ArgumentError 1508",
                     "cache ok"}));
    EXPECT_EQ(trace.back(), "frame 1 -1");

    // The axis moves: its control says so.
    sdl_->JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_LEFTX, 32767);
    sdl_->JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_A, 0);
    driver->advance(20);
    Lines moved = driver->takeTrace();
    // Searched for instead of compared by position, since frame lines are traced in the same step.
    EXPECT_NE(std::find(moved.begin(), moved.end(), "change true 1"), moved.end());
    driver->advance(20);
    moved = driver->takeTrace();
    ASSERT_FALSE(moved.empty());
    EXPECT_EQ(moved.back(), "frame 0 1");

    // The test's own handle is closed before the device behind it is detached.
    sdl_->JoystickClose(pad);
    sdl_->JoystickDetachVirtual(index);
    driver->advance(20);
    Lines gone = driver->takeTrace();
    // The script still holds the device object after removal: it is the same object as the
    // event's, but has no controls, and getControlAt(0) gives null instead of throwing.
    EXPECT_NE(std::find(gone.begin(), gone.end(), "removed true 0 0 null"), gone.end());
}

}  // namespace
}  // namespace tuvo
