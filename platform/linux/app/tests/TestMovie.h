// A movie compiled by moviec whose DoABC tag names a script block compiled
// here and registered as compiled into the test executable; the movie and
// the block's bytes are written to temporary files, removed at the end.
#pragma once

#include <gtest/gtest.h>
#include <openssl/sha.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/player/HeadlessDriver.h"
#include "player/core/tests/HostTestSupport.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "vm/exec/CompiledBlock.h"

namespace tuvo {
namespace testing {

class TestMovie {
public:
    TestMovie(const std::string& program, const std::string& description) {
        compiled = compileProgram(program);
        if (!compiled->record)
            return;
        SHA1(compiled->bytes.data(), compiled->bytes.size(), compiled->record->digest);
        abcPath = temporaryPath("/tmp/tuvo_movie_abc_XXXXXX", "");
        std::ofstream(abcPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(compiled->bytes.data()), std::streamsize(compiled->bytes.size()));
        records[0] = compiled->record.get();
        setCompiledBlockTable(records, 1);
        moviec::CompileOptions options;
        options.abcPath = abcPath;
        std::vector<uint8_t> swf = test::compileDescription(description, options);
        moviePath = temporaryPath("/tmp/tuvo_movie_XXXXXX", ".swf");
        std::ofstream(moviePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    }
    ~TestMovie() {
        setCompiledBlockTable(nullptr, 0);
        std::remove(abcPath.c_str());
        std::remove(moviePath.c_str());
    }
    bool compiledOk() const { return compiled && compiled->record; }
    const std::string& errors() const { return compiled->errors; }

    // A headless driver on the movie, launched and run until the movie is
    // ready; null (with a test failure) when that did not work.
    std::unique_ptr<HeadlessDriver> launch(HeadlessOptions options = {}) const {
        options.target = moviePath;
        auto driver = std::make_unique<HeadlessDriver>(options);
        if (!driver->launch()) {
            ADD_FAILURE() << driver->error();
            return nullptr;
        }
        EXPECT_TRUE(driver->runUntilMovieReady());
        return driver;
    }

    std::unique_ptr<CompiledProgram> compiled;
    std::string abcPath;
    std::string moviePath;

private:
    static std::string temporaryPath(const char* pattern, const char* suffix) {
        std::string name = pattern;
        int fd = mkstemp(name.data());
        ::close(fd);
        if (!*suffix)
            return name;
        std::string renamed = name + suffix;
        std::rename(name.c_str(), renamed.c_str());
        return renamed;
    }

    aotInfoRecord* records[1] = {};
};

}  // namespace testing
}  // namespace tuvo
