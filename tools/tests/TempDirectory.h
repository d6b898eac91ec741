// Folders of /tmp that tests write into. A TempDirectory is removed with
// its holder; one held by a function-local static lives as long as the test
// program and is removed when the program exits normally (a death test's
// child ends without running static destructors, so it never removes its
// parent's folder). Either way a run leaves nothing behind in /tmp.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace tuvo::test {

class TempDirectory {
public:
    // A new folder "/tmp/<stem>-XXXXXX"; path() is empty when it could not
    // be made.
    explicit TempDirectory(const char* stem) {
        std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~TempDirectory() {
        if (!path_.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path_, ignored);
        }
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace tuvo::test
