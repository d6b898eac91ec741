// A full disk, as far as this process can tell: for the scope, files may
// not grow past a size (RLIMIT_FSIZE; a write beyond it fails with EFBIG
// instead of raising SIGXFSZ). Tests that make the file system refuse a
// write use it: a loop device or a small tmpfs needs rights a test lacks.
#pragma once

#include <sys/resource.h>

#include <csignal>

namespace tuvo::testing {

class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit small = saved_;
        small.rlim_cur = bytes;
        active_ = setrlimit(RLIMIT_FSIZE, &small) == 0;
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool active() const { return active_; }

private:
    struct rlimit saved_;
    void (*previous_)(int);
    bool active_;
};

}  // namespace tuvo::testing
