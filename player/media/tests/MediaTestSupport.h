// Support of the media tests: temporary directories, and fixtures made by
// FFmpeg from its lavfi sources at test time (once per build folder) with
// ffprobe's packet lists as the oracle of the demultiplexers.
#pragma once

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tuvo::test {

// A directory under /tmp, removed with everything in it at the end.
class MediaTemporaryDirectory {
public:
    MediaTemporaryDirectory() {
        char name[] = "/tmp/tuvo-media-XXXXXX";
        const char* made = mkdtemp(name);
        path = made ? made : "";
    }
    ~MediaTemporaryDirectory() {
        if (!path.empty())
            std::system(("rm -rf '" + path + "'").c_str());
    }
    MediaTemporaryDirectory(const MediaTemporaryDirectory&) = delete;
    MediaTemporaryDirectory& operator=(const MediaTemporaryDirectory&) = delete;
    std::string path;
};

// Whether the directory holds anything but "." and "..".
inline bool directoryHoldsFiles(const std::string& path) {
    DIR* dir = opendir(path.c_str());
    if (!dir)
        return false;
    bool found = false;
    while (dirent* entry = readdir(dir)) {
        std::string name = entry->d_name;
        if (name != "." && name != "..")
            found = true;
    }
    closedir(dir);
    return found;
}

}  // namespace tuvo::test
