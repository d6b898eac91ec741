// A player driver on a compiled test movie, run until the movie is ready.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo::testing {

// Null (with a failure) when the program did not compile or the launch failed.
inline std::unique_ptr<PlayerDriver> launchHeadlessMovie(const MovieFile& movie, DebugMode debug = DebugMode::Off) {
    if (!movie.compiled->record) {
        ADD_FAILURE() << movie.compiled->errors;
        return nullptr;
    }
    DriverOptions options;
    options.target = movie.moviePath;
    options.debug = debug;
    auto driver = std::make_unique<PlayerDriver>(options);
    if (!driver->launch()) {
        ADD_FAILURE() << driver->error();
        return nullptr;
    }
    EXPECT_TRUE(driver->runUntilMovieReady());
    return driver;
}

// The colour (0xRRGGBB) of one pixel of the stage as drawn now; 0 when
// nothing was drawn.
inline uint32_t stagePixel(PlayerDriver& driver, int32_t x, int32_t y) {
    PixelFrame frame = driver.captureStage();
    if (frame.pixels.empty())
        return 0;
    return frame.pixels[size_t(y) * size_t(frame.width) + size_t(x)] & 0xffffffu;
}

// The library of a movie description with a clip "Clip" whose frames
// "_up", "_over" and "_down" show a 40 x 40 square in red, green and blue.
inline const char kLabelledButtonClip[] =
    "shape Up\n  fill f solid #ff0000\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
    "shape Over\n  fill f solid #00ff00\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
    "shape Down\n  fill f solid #0000ff\n  path fill=f \"M 0 0 H 40 V 40 H 0 Z\"\nend\n"
    "sprite Clip\n"
    "  frame label=_up\n    place Up depth=1\n"
    "  frame label=_over\n    remove depth=1\n    place Over depth=1\n"
    "  frame label=_down\n    remove depth=1\n    place Down depth=1\n"
    "end\n";

// Runs the actions of a headless script's text on the driver.
inline void runHeadlessScriptText(PlayerDriver& driver, const char* script) {
    std::vector<HeadlessAction> actions;
    std::string error;
    ASSERT_TRUE(parseHeadlessScript(script, actions, error)) << error;
    for (const HeadlessAction& a : actions)
        runHeadlessAction(driver, a);
}

}  // namespace tuvo::testing
