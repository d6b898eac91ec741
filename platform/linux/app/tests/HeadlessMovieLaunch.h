// A headless driver on a compiled test movie, run until the movie is ready.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/linux/app/HeadlessScript.h"
#include "platform/linux/player/HeadlessDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo::testing {

// Null (with a failure) when the program did not compile or the launch failed.
inline std::unique_ptr<HeadlessDriver> launchHeadlessMovie(const MovieFile& movie) {
    if (!movie.compiled->record) {
        ADD_FAILURE() << movie.compiled->errors;
        return nullptr;
    }
    HeadlessOptions options;
    options.target = movie.moviePath;
    auto driver = std::make_unique<HeadlessDriver>(options);
    if (!driver->launch()) {
        ADD_FAILURE() << driver->error();
        return nullptr;
    }
    EXPECT_TRUE(driver->runUntilMovieReady());
    return driver;
}

// Runs the actions of a headless script's text on the driver.
inline void runHeadlessScriptText(HeadlessDriver& driver, const char* script) {
    std::vector<HeadlessAction> actions;
    std::string error;
    ASSERT_TRUE(parseHeadlessScript(script, actions, error)) << error;
    for (const HeadlessAction& a : actions)
        runHeadlessAction(driver, a);
}

}  // namespace tuvo::testing
