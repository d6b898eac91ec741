/*
 * Does file work through directory descriptors instead of rebuilt path strings. An operation
 * either opens the whole path with open(), or has openParent() open the directory above and then
 * applies a system call to the bare last name, so that it acts on the item itself and not on what
 * a link points to. The recursive copy and removal go down the same way, from one open directory
 * to the next. The object holds only its root and confinement, which no operation changes.
 * Failures travel in errno, so cleanup steps save it and put it back.
 */
#include "player/storage/files/ConfinedRoot.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/linux/port/ConfinedOpen.h"

namespace tuvo {

namespace {

// Closes a descriptor at the end of the scope (keeping errno).
class FdHold {
public:
    explicit FdHold(int fd) : fd_(fd) {}
    ~FdHold() {
        if (fd_ >= 0) {
            int saved = errno;
            ::close(fd_);
            errno = saved;
        }
    }
    FdHold(const FdHold&) = delete;
    FdHold& operator=(const FdHold&) = delete;
    int get() const { return fd_; }
    // Hands the descriptor to the caller, and the destructor then closes nothing. Used where
    // close() must be checked or another owner takes over.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_;
};

// A C string ends at the first NUL, so "a\0b" would open "a", another name than the one the caller
// passed.
bool hasNul(std::string_view s) { return s.find('\0') != std::string_view::npos; }

// Directories nested deeper than this are not walked (a tree that deep was
// not made through this class).
constexpr int32_t kMaxTreeDepth = 256;

bool copyItemAt(int fromDir, const char* fromName, int toDir, const char* toName, int32_t depth) {
    // The top item has depth 0, so items at depth 256 are still handled and one at 257 fails with
    // ELOOP.
    if (depth > kMaxTreeDepth) {
        errno = ELOOP;
        return false;
    }
    struct stat st;
    if (fstatat(fromDir, fromName, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return false;
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // One byte is kept free because readlinkat() writes no terminator: for a link to "a.txt"
        // it returns 5 and target[5] becomes the NUL.
        ssize_t n = readlinkat(fromDir, fromName, target, sizeof target - 1);
        if (n < 0)
            return false;
        target[n] = 0;
        return symlinkat(target, toDir, toName) == 0;
    }
    if (S_ISDIR(st.st_mode)) {
        if (mkdirat(toDir, toName, st.st_mode & 07777) != 0)
            return false;
        // O_NOFOLLOW makes the open fail if either directory was swapped for a link since it was
        // examined or made.
        FdHold source(openat(fromDir, fromName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        FdHold target(openat(toDir, toName, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (source.get() < 0 || target.get() < 0)
            return false;
        DIR* dir = fdopendir(source.release());
        if (!dir)
            return false;
        bool ok = true;
        while (dirent* e = readdir(dir)) {
            if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
                continue;
            if (!copyItemAt(dirfd(dir), e->d_name, target.get(), e->d_name, depth + 1)) {
                ok = false;
                break;
            }
        }
        // closedir() may change errno, and the caller needs the reason the copy failed.
        int saved = errno;
        closedir(dir);
        errno = saved;
        return ok;
    }
    // Pipes, sockets and devices are refused before they are opened; opening a pipe for reading
    // could block until a writer comes.
    if (!S_ISREG(st.st_mode)) {
        errno = EINVAL;
        return false;
    }
    FdHold in(openat(fromDir, fromName, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (in.get() < 0)
        return false;
    // Only the permission bits are carried over, so a set-user-ID or set-group-ID bit is not
    // copied.
    FdHold out(openat(toDir, toName, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, st.st_mode & 0777));
    if (out.get() < 0)
        return false;
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(in.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0)
            break;
        // write() may take less than it was given: if 40000 of 65536 bytes go out, the next turn
        // writes the remaining 25536 from buffer + 40000.
        for (ssize_t done = 0; done < n;) {
            ssize_t w = ::write(out.get(), buffer + done, size_t(n - done));
            if (w < 0 && errno == EINTR)
                continue;
            if (w <= 0) {
                // A write of 0 bytes sets no errno, so one is supplied for the caller to map.
                if (w == 0)
                    errno = ENOSPC;
                return false;
            }
            done += w;
        }
    }
    // Closed by hand because close() can still report a failed write. release() comes first so
    // that the destructor does not close the same number again.
    return ::close(out.release()) == 0;
}

bool removeTreeAt(int parent, const char* name, int32_t depth) {
    if (depth > kMaxTreeDepth) {
        errno = ELOOP;
        return false;
    }
    // A link or a plain file fails here, so only a real directory is ever descended into.
    int fd = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    // A failure does not end the walk: the remaining entries are still removed, and ok remembers
    // that something went wrong.
    bool ok = true;
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        struct stat st;
        if (fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = false;
            continue;
        }
        // The recursive call stands left of && so that it runs even when ok is already false.
        if (S_ISDIR(st.st_mode))
            ok = removeTreeAt(dirfd(dir), e->d_name, depth + 1) && ok;
        else if (unlinkat(dirfd(dir), e->d_name, 0) != 0)
            ok = false;
    }
    int saved = errno;
    closedir(dir);
    errno = saved;
    // Fails when an entry is still there. If the directory does go, ok can still be false, for
    // instance because an entry vanished between readdir() and fstatat().
    if (unlinkat(parent, name, AT_REMOVEDIR) != 0)
        return false;
    return ok;
}

}  // namespace

// "a/b/c" gives "a/b", while "c" and "/c" both give "". The result points into the caller's string
// and lives no longer than it.
std::string_view parentOfPath(std::string_view path) {
    size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? std::string_view() : path.substr(0, slash);
}

// "/r/" and "/x" give "/r/x", "" and "/x" give "x", and "/r" and "" give "/r" with no slash added.
std::string joinPath(std::string_view a, std::string_view b) {
    while (!b.empty() && b.front() == '/')
        b.remove_prefix(1);
    std::string out(a);
    if (!out.empty() && out.back() != '/' && !b.empty())
        out += '/';
    out += b;
    return out;
}

int ConfinedRoot::open(std::string_view relative, int flags, mode_t mode) const {
    if (hasNul(relative)) {
        errno = EINVAL;
        return -1;
    }
    if (confinement_ == Confinement::None) {
        std::string path = joinPath(root_, relative);
        // An empty joined path stands for the top of the file system, since open() refuses an
        // empty string.
        return ::open(path.empty() ? "/" : path.c_str(), flags | O_CLOEXEC, mode);
    }
    return openBeneath(root_.c_str(), std::string(relative).c_str(), flags, mode);
}

// Trailing slashes are dropped first: "a/b//" opens "a" and sets name to "b", while a bare "b"
// opens the root itself.
int ConfinedRoot::openParent(std::string_view relative, std::string& name) const {
    while (!relative.empty() && relative.back() == '/')
        relative.remove_suffix(1);
    size_t slash = relative.rfind('/');
    name = std::string(slash == std::string_view::npos ? relative : relative.substr(slash + 1));
    // "." and ".." would let the later system call act on the parent or the directory above it,
    // past the resolution done by open(). An empty name would mean the root, which therefore
    // cannot be removed or renamed through here.
    if (name.empty() || name == "." || name == "..") {
        errno = EINVAL;
        return -1;
    }
    return open(slash == std::string_view::npos ? std::string_view() : relative.substr(0, slash),
                O_RDONLY | O_DIRECTORY);
}

bool ConfinedRoot::exists(std::string_view relative) const {
    // O_PATH needs no read permission on the item and does not block on a pipe. Links are
    // followed, so a dangling one does not exist.
    int fd = open(relative, O_PATH);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

bool ConfinedRoot::isDirectory(std::string_view relative) const {
    // Opened for reading, so a directory without read permission answers false here although
    // exists() may answer true.
    int fd = open(relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

int64_t ConfinedRoot::fileSize(std::string_view relative) const {
    FdHold fd(open(relative, O_PATH));
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0)
        return -1;
    return S_ISDIR(st.st_mode) ? 0 : int64_t(st.st_size);
}

bool ConfinedRoot::createDirectories(std::string_view relative) const {
    // The whole path is checked up front, so that no directory is made before a NUL further along
    // is found.
    if (hasNul(relative)) {
        errno = EINVAL;
        return false;
    }
    size_t at = 0;
    while (at <= relative.size()) {
        size_t slash = relative.find('/', at);
        size_t end = slash == std::string_view::npos ? relative.size() : slash;
        // Empty components are skipped: for "a//b" the steps make "a", then nothing, then "b".
        // Each step opens its parent anew from the root.
        if (end > at) {
            std::string name;
            FdHold parent(openParent(relative.substr(0, end), name));
            if (parent.get() < 0)
                return false;
            // An existing name is accepted whatever it is, even a plain file. The next step fails
            // on that, or isDirectory() at the end does.
            if (mkdirat(parent.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
        if (slash == std::string_view::npos)
            break;
        at = slash + 1;
    }
    return isDirectory(relative);
}

bool ConfinedRoot::readWholeFile(std::string_view relative, std::vector<uint8_t>& out, size_t maxBytes) const {
    FdHold fd(open(relative, O_RDONLY | O_NOFOLLOW));
    struct stat st;
    if (fd.get() < 0 || fstat(fd.get(), &st) != 0)
        return false;
    if (!S_ISREG(st.st_mode)) {
        errno = EISDIR;
        return false;
    }
    // Checked before the buffer is sized, so maxBytes also bounds the memory taken. A file of
    // exactly maxBytes passes.
    if (uint64_t(st.st_size) > maxBytes) {
        errno = EFBIG;
        return false;
    }
    out.resize(size_t(st.st_size));
    size_t done = 0;
    while (done < out.size()) {
        ssize_t n = ::read(fd.get(), out.data() + done, out.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        done += size_t(n);
    }
    // A file that shrank meanwhile is what it is now; one that grew is cut
    // at the size it had.
    out.resize(done);
    return true;
}

bool ConfinedRoot::replaceFile(std::string_view target, std::string_view temporary, const uint8_t* bytes,
                               size_t length) const {
    // One directory descriptor serves both names, and the rename stays within one file system. The
    // comparison is by text, so "a/x" and "a//y" count as different directories.
    if (parentOfPath(target) != parentOfPath(temporary)) {
        errno = EXDEV;
        return false;
    }
    std::string name, temporaryName;
    FdHold dir(openParent(target, name));
    if (dir.get() < 0)
        return false;
    // Without a slash rfind() gives npos, and npos + 1 wraps to 0, which keeps the whole name.
    temporaryName = std::string(temporary.substr(temporary.rfind('/') + 1));
    // With equal names O_TRUNC would empty the target itself before the new bytes are written.
    if (temporaryName.empty() || temporaryName == name) {
        errno = EINVAL;
        return false;
    }
    FdHold fd(openat(dir.get(), temporaryName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                     0600));
    // errno is kept from the step that failed, as unlinkat() may set its own.
    auto fail = [&] {
        int saved = errno;
        unlinkat(dir.get(), temporaryName.c_str(), 0);
        errno = saved;
        return false;
    };
    // Does not go through fail(): nothing was opened, and whatever holds that name is left alone.
    if (fd.get() < 0)
        return false;
    size_t done = 0;
    while (done < length) {
        ssize_t n = ::write(fd.get(), bytes + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return fail();
        }
        done += size_t(n);
    }
    // The bytes must be on the disk before the rename, or a crash could leave the target's name on
    // an incomplete file.
    if (fsync(fd.get()) != 0)
        return fail();
    if (::close(fd.release()) != 0)
        return fail();
    if (renameat(dir.get(), temporaryName.c_str(), dir.get(), name.c_str()) != 0)
        return fail();
    // The rename itself reaches the disk with the directory.
    fsync(dir.get());
    return true;
}

bool ConfinedRoot::removeFile(std::string_view relative) const {
    std::string name;
    FdHold dir(openParent(relative, name));
    // Without AT_REMOVEDIR unlinkat() refuses a directory.
    return dir.get() >= 0 && unlinkat(dir.get(), name.c_str(), 0) == 0;
}

bool ConfinedRoot::removeEmptyDirectory(std::string_view relative) const {
    std::string name;
    FdHold dir(openParent(relative, name));
    return dir.get() >= 0 && unlinkat(dir.get(), name.c_str(), AT_REMOVEDIR) == 0;
}

bool ConfinedRoot::removeTree(std::string_view relative) const {
    std::string name;
    FdHold dir(openParent(relative, name));
    // Only for directories: a plain file or a link as the top item makes removeTreeAt() fail.
    return dir.get() >= 0 && removeTreeAt(dir.get(), name.c_str(), 0);
}

bool ConfinedRoot::rename(std::string_view from, std::string_view to) const {
    std::string fromName, toName;
    FdHold fromDir(openParent(from, fromName));
    if (fromDir.get() < 0)
        return false;
    FdHold toDir(openParent(to, toName));
    // An existing file at the new name is replaced in one step, as rename() does, and a link at
    // either name is itself renamed or replaced.
    return toDir.get() >= 0 && renameat(fromDir.get(), fromName.c_str(), toDir.get(), toName.c_str()) == 0;
}

bool ConfinedRoot::list(std::string_view relative, std::vector<Entry>& out) const {
    int fd = open(relative, O_RDONLY | O_DIRECTORY);
    if (fd < 0)
        return false;
    DIR* dir = fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    while (dirent* e = readdir(dir)) {
        if (e->d_name[0] == '.' && (!e->d_name[1] || (e->d_name[1] == '.' && !e->d_name[2])))
            continue;
        struct stat st;
        // An entry that cannot be examined, perhaps because it has just vanished, is still listed,
        // as a non-directory of size 0. A link is listed with its own size, not its target's.
        bool known = fstatat(dirfd(dir), e->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0;
        bool directory = known && S_ISDIR(st.st_mode);
        out.push_back({e->d_name, directory, known && !directory ? int64_t(st.st_size) : 0});
    }
    closedir(dir);
    return true;
}

bool ConfinedRoot::copyTo(std::string_view from, const ConfinedRoot& toRoot, std::string_view to) const {
    std::string fromName, toName;
    FdHold fromDir(openParent(from, fromName));
    if (fromDir.get() < 0)
        return false;
    // Each path is resolved by its own root, so the two confinements hold independently.
    FdHold toDir(toRoot.openParent(to, toName));
    if (toDir.get() < 0)
        return false;
    if (copyItemAt(fromDir.get(), fromName.c_str(), toDir.get(), toName.c_str(), 0))
        return true;
    // What was made of the copy goes again.
    int saved = errno;
    struct stat st;
    if (fstatat(toDir.get(), toName.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode))
            removeTreeAt(toDir.get(), toName.c_str(), 0);
        else
            unlinkat(toDir.get(), toName.c_str(), 0);
    }
    errno = saved;
    return false;
}

bool ConfinedRoot::renameTo(std::string_view from, const ConfinedRoot& toRoot, std::string_view to) const {
    std::string fromName, toName;
    FdHold fromDir(openParent(from, fromName));
    if (fromDir.get() < 0)
        return false;
    FdHold toDir(toRoot.openParent(to, toName));
    return toDir.get() >= 0 && renameat(fromDir.get(), fromName.c_str(), toDir.get(), toName.c_str()) == 0;
}

bool ConfinedRoot::isLink(std::string_view relative) const {
    std::string name;
    FdHold dir(openParent(relative, name));
    struct stat st;
    // Only the last component is left unfollowed; links above it are resolved by openParent(). A
    // missing item answers false, like one that is no link.
    return dir.get() >= 0 && fstatat(dir.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode);
}

int64_t ConfinedRoot::spaceAvailable(std::string_view relative) const {
    // The path must exist, as the file system is found through its descriptor.
    FdHold fd(open(relative, O_PATH));
    struct statvfs st;
    if (fd.get() < 0 || fstatvfs(fd.get(), &st) != 0)
        return -1;
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes give 4096000. Widening both factors first keeps the product in 64 bits.
    return int64_t(st.f_bavail) * int64_t(st.f_frsize);
}

}  // namespace tuvo
