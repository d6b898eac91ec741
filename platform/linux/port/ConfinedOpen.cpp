#include "platform/linux/port/ConfinedOpen.h"

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace tuvo {

namespace {

// As the kernel's own limit: a path that passes more links than this loops.
constexpr int kMaxLinks = 40;

// Set once openat2 answered ENOSYS: every later open walks.
std::atomic<bool> gKernelLacksOpenat2{false};

// Splits text at '/' (empty parts dropped) and puts the parts, in order, in
// front of pending.
void pushComponents(std::deque<std::string>& pending, const char* text) {
    std::vector<std::string> parts;
    for (const char* p = text; *p;) {
        while (*p == '/')
            ++p;
        const char* q = p;
        while (*q && *q != '/')
            ++q;
        if (q > p)
            parts.emplace_back(p, size_t(q - p));
        p = q;
    }
    pending.insert(pending.begin(), parts.begin(), parts.end());
}

// The directories of the walk so far, the root first (the caller's, not
// closed here).
class DirectoryChain {
public:
    explicit DirectoryChain(int root) { fds_.push_back(root); }
    ~DirectoryChain() {
        for (size_t i = 1; i < fds_.size(); ++i)
            ::close(fds_[i]);
    }
    DirectoryChain(const DirectoryChain&) = delete;
    DirectoryChain& operator=(const DirectoryChain&) = delete;
    int current() const { return fds_.back(); }
    void enter(int fd) { fds_.push_back(fd); }
    // "..": false at the root.
    bool leave() {
        if (fds_.size() == 1)
            return false;
        ::close(fds_.back());
        fds_.pop_back();
        return true;
    }

private:
    std::vector<int> fds_;
};

int walkBeneath(int rootFd, const char* relative, int flags, mode_t mode) {
    if (relative[0] == '/') {
        errno = EXDEV;
        return -1;
    }
    std::deque<std::string> pending;
    pushComponents(pending, relative);
    DirectoryChain chain(rootFd);
    int links = 0;
    for (;;) {
        if (pending.empty())  // the path ends at a directory: the root, "." or ".."
            return ::openat(chain.current(), ".", flags | O_CLOEXEC, mode);
        std::string name = std::move(pending.front());
        pending.pop_front();
        if (name == ".")
            continue;
        if (name == "..") {
            if (!chain.leave()) {
                errno = EXDEV;
                return -1;
            }
            continue;
        }
        bool last = pending.empty();
        char target[PATH_MAX];
        ssize_t n = ::readlinkat(chain.current(), name.c_str(), target, sizeof target);
        if (n >= 0 && !(last && (flags & O_NOFOLLOW))) {
            if (size_t(n) == sizeof target) {
                errno = ENAMETOOLONG;
                return -1;
            }
            if (++links > kMaxLinks) {
                errno = ELOOP;
                return -1;
            }
            target[n] = 0;
            // An absolute target starts outside the root whatever it names.
            if (n == 0 || target[0] == '/') {
                errno = EXDEV;
                return -1;
            }
            pushComponents(pending, target);
            continue;
        }
        if (n < 0 && errno != EINVAL && errno != ENOENT)
            return -1;
        // O_NOFOLLOW as well: a link swapped in since the look above is
        // refused (or, under O_PATH, opened as the link itself), never
        // followed.
        int childFlags = last ? flags | O_NOFOLLOW | O_CLOEXEC : O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
        int fd = ::openat(chain.current(), name.c_str(), childFlags, mode);
        if (fd < 0 || last)
            return fd;
        chain.enter(fd);
    }
}

int kernelBeneath(int rootFd, const char* relative, int flags, mode_t mode) {
    open_how how{};
    how.flags = uint64_t(unsigned(flags | O_CLOEXEC));
    // openat2 refuses a mode that nothing creates with.
    how.mode = (flags & (O_CREAT | __O_TMPFILE)) ? mode : 0;
    how.resolve = RESOLVE_BENEATH;
    return int(::syscall(SYS_openat2, rootFd, relative, &how, sizeof how));
}

}  // namespace

int openBeneath(int rootFd, const char* relative, int flags, mode_t mode, ConfinedResolve resolve) {
    if (!relative) {
        errno = EINVAL;
        return -1;
    }
    if (!relative[0])
        relative = ".";
    if (resolve == ConfinedResolve::Automatic && !gKernelLacksOpenat2.load(std::memory_order_relaxed)) {
        int fd = kernelBeneath(rootFd, relative, flags, mode);
        if (fd >= 0 || (errno != ENOSYS && errno != EPERM))
            return fd;
        // ENOSYS: not in this kernel; EPERM: a sandbox filters the call
        // (which may change, so that is not remembered).
        if (errno == ENOSYS)
            gKernelLacksOpenat2.store(true, std::memory_order_relaxed);
    }
    return walkBeneath(rootFd, relative, flags, mode);
}

int openBeneath(const char* root, const char* relative, int flags, mode_t mode, ConfinedResolve resolve) {
    if (!root || !root[0]) {
        errno = ENOENT;
        return -1;
    }
    int rootFd = ::open(root, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0)
        return -1;
    int fd = openBeneath(rootFd, relative, flags, mode, resolve);
    int saved = errno;
    ::close(rootFd);
    errno = saved;
    return fd;
}

}  // namespace tuvo
