/*
 * Extracts one archive entry, taken from compressed data or from bytes in memory, below a folder
 * given by its descriptor. extractZipEntry splits the name, classifies the flags word, walks to
 * the parent folder one component at a time, fills a temporary file there and renames it to the
 * last component. Each folder is opened relative to the descriptor of the one before, so a path is
 * not resolved again from its text. Once the temporary file exists, failures and stops meet at one
 * exit, which unlinks it.
 */
#include "player/base/zip/ZipExtraction.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "player/base/zip/ZipRecords.h"

namespace tuvo {

namespace {

// Nothing extracted is writable by others than its owner, nor set-id.
constexpr mode_t kModeKept = 0755;

// Owns one descriptor and closes it at the end of its scope; -1 stands for none. Copies are
// deleted because two owners would close the same number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0)
            ::close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }
    // Gives the descriptor up to the caller; the member is -1 afterwards, so the destructor does
    // not close it.
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    void reset(int fd) {
        if (fd_ >= 0)
            ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Enters (making where missing) each of the first count components below
// rootFd, never through a link; the last folder's descriptor, or -1.
int enterFolders(int rootFd, const std::vector<std::string>& components, size_t count) {
    // A duplicate, so that reset can close it on the way down while the caller's rootFd stays
    // open. With count 0 it is itself the answer.
    Descriptor current(::fcntl(rootFd, F_DUPFD_CLOEXEC, 0));
    for (size_t i = 0; i < count && current.get() >= 0; ++i) {
        const char* part = components[i].c_str();
        // EEXIST passes whatever bears the name; the openat below then fails on a file or a link.
        if (::mkdirat(current.get(), part, kModeKept) != 0 && errno != EEXIST)
            return -1;
        int next = ::openat(current.get(), part, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (next < 0)
            return -1;
        current.reset(next);
    }
    return current.release();
}

// A new temporary file in the folder: its descriptor, and its name in name.
int createTemporary(int folderFd, mode_t mode, std::string& name) {
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 100; ++attempt) {
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, ".tuvo-extract-%d-%u", int(::getpid()), ++counter);
        // O_EXCL turns a name already taken, even by a dangling link, into EEXIST, and the loop
        // goes on to the next number.
        int fd = ::openat(folderFd, buffer, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd >= 0) {
            name = buffer;
            return fd;
        }
        if (errno != EEXIST)
            return -1;
    }
    return -1;
}

bool writeAll(int fd, const uint8_t* data, size_t length) {
    while (length > 0) {
        // write may take fewer bytes than offered, so the rest is offered again; an interrupted
        // call took none and is repeated as it was.
        ssize_t n = ::write(fd, data, length);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        length -= size_t(n);
    }
    return true;
}

}  // namespace

ZipEntryKind zipEntryKind(uint32_t flags) {
    // 0x41ED0000 masks to 0x40000000, a directory; 0x81A40000 masks to 0x80000000, which has no
    // case here and counts as a file, as does a flags word of 0.
    switch (flags & kZipTypeMask) {
    case kZipTypeDirectory: return ZipEntryKind::Directory;
    case kZipTypeLink: return ZipEntryKind::Link;
    default: return ZipEntryKind::File;
    }
}

bool zipNameComponents(const std::string& name, std::vector<std::string>& components) {
    components.clear();
    if (name.empty() || name[0] == '/' || name[0] == '\\')
        return false;
    std::string part;
    // Ends one component: "a/./b//c" gives a, b and c. It fails just for "..", even where the path
    // would stay inside, as in "ok/../x".
    auto flush = [&] {
        if (part == "..")
            return false;
        if (!part.empty() && part != ".")
            components.push_back(part);
        part.clear();
        return true;
    };
    for (char c : name) {
        if (c == '\0')
            return false;
        if (c == '/' || c == '\\') {
            if (!flush())
                return false;
        } else {
            part += c;
        }
    }
    // The last component has no separator after it and is flushed here. A name such as "./" leaves
    // no component and is refused, so callers may use back().
    return flush() && !components.empty();
}

ZipError extractZipEntry(int rootFd, const ZipExtractRequest& request, uint64_t maxBytes, bool* made) {
    *made = false;
    std::vector<std::string> components;
    if (!zipNameComponents(request.name, components))
        return ZipError::BadName;
    ZipEntryKind kind = zipEntryKind(request.flags);
    if (kind == ZipEntryKind::Link)
        return ZipError::Link;
    if (kind == ZipEntryKind::Directory) {
        Descriptor folder(enterFolders(rootFd, components, components.size()));
        if (folder.get() < 0)
            return ZipError::FileSystem;
        *made = true;
        return ZipError::None;
    }
    // A file entry without data makes nothing, not even its folders.
    if (request.entry ? request.entry->uncompressedSize == 0 : request.memoryLength == 0)
        return ZipError::None;
    Descriptor folder(enterFolders(rootFd, components, components.size() - 1));
    if (folder.get() < 0)
        return ZipError::FileSystem;
    // 0x81FF0000 gives 0777, cut to 0755. A flags word of 0 gives 0, and the owner then gets read
    // and write below.
    mode_t mode = mode_t((request.flags >> 16) & 0777) & kModeKept;
    if ((mode & 0700) == 0)
        mode |= 0600;
    std::string temporary;
    Descriptor file(createTemporary(folder.get(), mode, temporary));
    if (file.get() < 0)
        return ZipError::FileSystem;
    ZipError result = ZipError::None;
    // write answers false both for a refusal and for a failed write; this flag tells them apart
    // once the data loop has ended.
    bool stopped = false;
    auto write = [&](const uint8_t* data, size_t n) {
        if (request.proceed && !request.proceed()) {
            stopped = true;
            return false;
        }
        return writeAll(file.get(), data, n);
    };
    if (request.entry) {
        result = decodeZipEntry(request.archive, request.archiveLength, *request.entry, maxBytes, write);
    } else {
        // Bytes in memory go in the same pieces, so that a caller may stop
        // between them too.
        for (size_t at = 0; at < request.memoryLength && result == ZipError::None;) {
            size_t n = std::min<size_t>(request.memoryLength - at, 65536);
            if (!write(request.memory + at, n))
                result = ZipError::FileSystem;
            at += n;
        }
    }
    if (stopped)
        result = ZipError::Stopped;
    // Set after the last write, since a later one would move the modification time again.
    if (result == ZipError::None && request.modifiedSeconds >= 0) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = time_t(request.modifiedSeconds);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        if (::futimens(file.get(), times) != 0)
            result = ZipError::FileSystem;
    }
    // close may report a write error that was held back, so it comes before the rename. release
    // keeps the destructor from closing the number again.
    if (::close(file.release()) != 0 && result == ZipError::None)
        result = ZipError::FileSystem;
    if (result == ZipError::None &&
        ::renameat(folder.get(), temporary.c_str(), folder.get(), components.back().c_str()) != 0)
        result = ZipError::FileSystem;
    if (result != ZipError::None) {
        ::unlinkat(folder.get(), temporary.c_str(), 0);
        return result;
    }
    *made = true;
    return ZipError::None;
}

}  // namespace tuvo
