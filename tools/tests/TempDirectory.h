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
    // A new folder "/tmp/<stem>-XXXXXX"; `path` is empty when it could not
    // be made.
    explicit TempDirectory(const char* stem = "tuvo-test") {
        std::string pattern = std::string("/tmp/") + stem + "-XXXXXX";
        if (mkdtemp(pattern.data()))
            path = pattern;
    }
    ~TempDirectory() {
        if (!path.empty()) {
            std::error_code ignored;
            std::filesystem::remove_all(path, ignored);
        }
    }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    std::string file(const std::string& name) const { return path + "/" + name; }

    std::string path;
};

}  // namespace tuvo::test
