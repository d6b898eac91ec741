// A movie compiled by moviec whose DoABC tag names a program compiled here:
// the program's block is registered as compiled into this executable (all
// methods interpreted) for as long as the holder lives, and the movie file
// is written to a temporary path for the player driver.
#pragma once

#include <openssl/sha.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "player/core/tests/HostTestSupport.h"
#include "player/movie/swf/tests/MovieTestSupport.h"
#include "vm/exec/CompiledBlock.h"

namespace tuvo::testing {

class MovieFile {
public:
    MovieFile(const std::string& program, const std::string& description, const as3c::CompileOptions& compile = {}) {
        compiled = compileProgram(program, compile);
        if (!compiled->record)
            return;
        SHA1(compiled->bytes.data(), compiled->bytes.size(), compiled->record->digest);
        char abc[] = "/tmp/tuvo_movie_abc_XXXXXX";
        int fd = mkstemp(abc);
        ::close(fd);
        abcPath = abc;
        std::ofstream(abcPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(compiled->bytes.data()), std::streamsize(compiled->bytes.size()));
        records[0] = compiled->record.get();
        setCompiledBlockTable(records, 1);
        moviec::CompileOptions options;
        options.abcPath = abcPath;
        std::vector<uint8_t> swf = test::compileDescription(description, options);
        char movie[] = "/tmp/tuvo_movie_XXXXXX";
        fd = mkstemp(movie);
        ::close(fd);
        moviePath = std::string(movie) + ".swf";
        std::rename(movie, moviePath.c_str());
        std::ofstream(moviePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    }
    ~MovieFile() {
        setCompiledBlockTable(nullptr, 0);
        std::remove(abcPath.c_str());
        std::remove(moviePath.c_str());
    }
    MovieFile(const MovieFile&) = delete;
    MovieFile& operator=(const MovieFile&) = delete;

    std::unique_ptr<CompiledProgram> compiled;
    std::string abcPath;
    std::string moviePath;
    aotInfoRecord* records[1];
};

}  // namespace tuvo::testing
