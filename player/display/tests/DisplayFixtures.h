// Media files the display tests make with ffmpeg once, kept in the
// fixture folder of the test program (TUVO_DISPLAY_FIXTURE_DIR) for later
// runs: written under a name of this process and renamed into place, so
// parallel tests never read a half-written file.
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "player/codecs/oracle/FfmpegOracle.h"
#include "tools/tests/TestData.h"

namespace tuvo::testing {

// The path of the fixture `name`, made by `ffmpeg ARGUMENTS name` when it
// is not there yet.
inline std::string displayFixture(const std::string& name, const std::string& arguments) {
    std::string dir = test::testDataPath("TUVO_DISPLAY_FIXTURE_DIR");
    mkdir(dir.c_str(), 0755);
    std::string path = dir + "/" + name;
    if (access(path.c_str(), R_OK) == 0)
        return path;
    std::string tmp = dir + "/tmp." + std::to_string(getpid()) + "." + name;
    EXPECT_TRUE(runCommand("ffmpeg -nostdin -loglevel error -y " + arguments + " '" + tmp + "'"));
    rename(tmp.c_str(), path.c_str());
    return path;
}

}  // namespace tuvo::testing
