// The device script tests' movie: compiled from its source, launched
// headless with the launch's permission settings, its trace taken after
// the first frame and after each advance of the virtual clock.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/player/PlayerDriver.h"
#include "player/core/tests/MovieFileSupport.h"

namespace tuvo::testing {

class PermittedMovie {
public:
    using Lines = std::vector<std::string>;

    PermittedMovie(const std::string& source, const std::string& header, const std::string& permissions)
        : file_(source, header) {
        EXPECT_TRUE(file_.compiled->record) << file_.compiled->errors;
        DriverOptions options;
        options.target = file_.moviePath;
        options.permissions = permissions;
        driver_ = std::make_unique<PlayerDriver>(options);
        EXPECT_TRUE(driver_->launch()) << driver_->error();
    }
    Lines start() {
        EXPECT_TRUE(driver_->runUntilMovieReady());
        driver_->frames(1);
        return driver_->takeTrace();
    }
    Lines advance(uint32_t ms) {
        driver_->advance(ms);
        return driver_->takeTrace();
    }

private:
    MovieFile file_;
    std::unique_ptr<PlayerDriver> driver_;
};

}  // namespace tuvo::testing
