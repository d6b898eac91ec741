// A movie for the headless player in tests: an ActionScript program
// compiled here and registered as a block compiled into this executable,
// and a movie file (from a moviec description) whose DoABC tag refers to
// it. Both files are removed, and the block table cleared, at the end.
// Programs using it link tuvo_moviec and OpenSSL's crypto library.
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

class HeadlessMovieFile {
public:
    HeadlessMovieFile(const std::string& program, const std::string& description) {
        compiled = compileProgram(program);
        if (!compiled->record)
            return;
        SHA1(compiled->bytes.data(), compiled->bytes.size(), compiled->record->digest);
        abcPath = temporaryPath("tuvo_movie_abc", "");
        std::ofstream(abcPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(compiled->bytes.data()), std::streamsize(compiled->bytes.size()));
        records_[0] = compiled->record.get();
        setCompiledBlockTable(records_, 1);
        moviec::CompileOptions options;
        options.abcPath = abcPath;
        std::vector<uint8_t> swf = test::compileDescription(description, options);
        moviePath = temporaryPath("tuvo_movie", ".swf");
        std::ofstream(moviePath, std::ios::binary)
            .write(reinterpret_cast<const char*>(swf.data()), std::streamsize(swf.size()));
    }
    ~HeadlessMovieFile() {
        setCompiledBlockTable(nullptr, 0);
        if (!abcPath.empty())
            std::remove(abcPath.c_str());
        if (!moviePath.empty())
            std::remove(moviePath.c_str());
    }
    HeadlessMovieFile(const HeadlessMovieFile&) = delete;
    HeadlessMovieFile& operator=(const HeadlessMovieFile&) = delete;

    bool ok() const { return compiled && compiled->record; }

    std::unique_ptr<CompiledProgram> compiled;
    std::string abcPath;
    std::string moviePath;

private:
    static std::string temporaryPath(const char* stem, const char* suffix) {
        std::string pattern = std::string("/tmp/") + stem + "_XXXXXX";
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        int fd = mkstemp(name.data());
        if (fd >= 0)
            ::close(fd);
        std::string path(name.data());
        if (*suffix) {
            std::string renamed = path + suffix;
            std::rename(path.c_str(), renamed.c_str());
            path = renamed;
        }
        return path;
    }

    aotInfoRecord* records_[1] = {};
};

}  // namespace tuvo::testing
