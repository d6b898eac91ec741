// A movie's bytes in a temporary ".swf" file for the player driver to
// play; the file goes with the object.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace tuvo::test {

class TemporaryMovie {
public:
    explicit TemporaryMovie(const std::vector<uint8_t>& swf) {
        char name[] = "/tmp/tuvo_display_movie_XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0)
            return;
        bool written = write(fd, swf.data(), swf.size()) == ssize_t(swf.size());
        close(fd);
        std::string named = std::string(name) + ".swf";
        if (written && std::rename(name, named.c_str()) == 0)
            path = named;
        else
            std::remove(name);
    }
    ~TemporaryMovie() {
        if (!path.empty())
            std::remove(path.c_str());
    }
    TemporaryMovie(const TemporaryMovie&) = delete;
    TemporaryMovie& operator=(const TemporaryMovie&) = delete;

    // Empty when the file could not be written.
    std::string path;
};

}  // namespace tuvo::test
