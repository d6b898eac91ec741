#include "platform/linux/player/LinuxFileSystem.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <climits>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include "platform/linux/port/ConfinedOpen.h"
#include "player/base/CStringHelpers.h"
#include "player/base/ParsedURL.h"
#include "player/base/PathCanonical.h"

namespace tuvo {

namespace {

class FdStream final : public PlatformFileStream {
public:
    explicit FdStream(int fd) : fd_(fd) {}
    ~FdStream() override { ::close(fd_); }
    int64_t size() override {
        struct stat st;
        if (fstat(fd_, &st) != 0)
            return -1;
        return int64_t(st.st_size);
    }
    int64_t read(void* buffer, int64_t length) override {
        for (;;) {
            ssize_t n = ::read(fd_, buffer, size_t(length));
            if (n >= 0)
                return int64_t(n);
            if (errno != EINTR)
                return -1;
        }
    }
    bool write(const void* bytes, int64_t length) override {
        const char* p = static_cast<const char*>(bytes);
        while (length > 0) {
            ssize_t n = ::write(fd_, p, size_t(length));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return false;
            }
            p += n;
            length -= n;
        }
        return true;
    }
    bool append(const void* bytes, int64_t length) override {
        if (lseek(fd_, 0, SEEK_END) < 0)
            return false;
        return write(bytes, length);
    }
    int64_t seek(int64_t offset, int32_t origin) override {
        int whence = origin == kFileSeekSet ? SEEK_SET : origin == kFileSeekCurrent ? SEEK_CUR : SEEK_END;
        if (origin != kFileSeekSet && origin != kFileSeekCurrent && origin != kFileSeekEnd)
            return -1;
        off_t at = lseek(fd_, off_t(offset), whence);
        return at < 0 ? -1 : int64_t(at);
    }
    int64_t tell() override {
        off_t at = lseek(fd_, 0, SEEK_CUR);
        return at < 0 ? -1 : int64_t(at);
    }

private:
    int fd_;
};

// A temporary file: writes are refused while its volume is nearly full, so
// that a long download never fills the disk.
class TemporaryFdStream final : public PlatformFileStream {
public:
    explicit TemporaryFdStream(int fd) : file_(fd), fd_(fd) {}
    int64_t size() override { return file_.size(); }
    int64_t read(void* buffer, int64_t length) override { return file_.read(buffer, length); }
    bool write(const void* bytes, int64_t length) override { return roomFor() && file_.write(bytes, length); }
    bool append(const void* bytes, int64_t length) override { return roomFor() && file_.append(bytes, length); }
    int64_t seek(int64_t offset, int32_t origin) override { return file_.seek(offset, origin); }
    int64_t tell() override { return file_.tell(); }

private:
    bool roomFor() {
        struct statvfs fs;
        return fstatvfs(fd_, &fs) == 0 && double(fs.f_bavail) * double(fs.f_frsize) > kTemporaryFileFreeSpaceMinimum;
    }
    FdStream file_;
    int fd_;
};

// A stream over fd when it is a regular file (a directory, a device or a
// pipe is nothing to read as a file); closes it otherwise.
std::unique_ptr<PlatformFileStream> regularFileStream(int fd) {
    if (fd < 0)
        return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return nullptr;
    }
    return std::make_unique<FdStream>(fd);
}

std::string homeSubdirectory(const char* xdgVariable, const char* fallback) {
    const char* xdg = std::getenv(xdgVariable);
    if (xdg && xdg[0] == '/')
        return xdg;
    const char* home = std::getenv("HOME");
    return std::string(home && home[0] ? home : "/") + fallback;
}

std::string homeDirectory() {
    const char* home = std::getenv("HOME");
    return home && home[0] == '/' ? home : "/";
}

// An XDG user directory ("DOCUMENTS", "DESKTOP") from user-dirs.dirs
// (lines XDG_DOCUMENTS_DIR="$HOME/Documents"), else $HOME/fallback.
std::string xdgUserDirectory(const char* name, const char* fallback) {
    std::string home = homeDirectory();
    std::string config = homeSubdirectory("XDG_CONFIG_HOME", "/.config") + "/user-dirs.dirs";
    std::string key = std::string("XDG_") + name + "_DIR=\"";
    if (FILE* f = std::fopen(config.c_str(), "r")) {
        char line[4096];
        std::string found;
        while (std::fgets(line, sizeof line, f)) {
            std::string l(line);
            if (l.compare(0, key.size(), key) != 0)
                continue;
            size_t end = l.find('"', key.size());
            if (end == std::string::npos)
                continue;
            std::string value = l.substr(key.size(), end - key.size());
            if (value.compare(0, 5, "$HOME") == 0)
                value = home + value.substr(5);
            if (!value.empty() && value[0] == '/')
                found = value;
        }
        std::fclose(f);
        if (!found.empty())
            return found;
    }
    return home + "/" + fallback;
}

bool assignPath(ZarvelString& out, const std::string& path) {
    out.assign(path.c_str(), -1);
    return !path.empty();
}

}  // namespace

bool LinuxFileSystem::userDirectory(ZarvelString& out) { return assignPath(out, homeDirectory()); }

bool LinuxFileSystem::userDocumentsDirectory(ZarvelString& out) {
    return assignPath(out, xdgUserDirectory("DOCUMENTS", "Documents"));
}

bool LinuxFileSystem::desktopDirectory(ZarvelString& out) {
    return assignPath(out, xdgUserDirectory("DESKTOP", "Desktop"));
}

bool LinuxFileSystem::picturesDirectory(ZarvelString& out) {
    return assignPath(out, xdgUserDirectory("PICTURES", "Pictures"));
}

bool LinuxFileSystem::videosDirectory(ZarvelString& out) {
    return assignPath(out, xdgUserDirectory("VIDEOS", "Videos"));
}

bool LinuxFileSystem::cacheDirectory(ZarvelString& out) {
    return assignPath(out, homeSubdirectory("XDG_CACHE_HOME", "/.cache") + "/" + folderNameOf(applicationId_));
}

bool LinuxFileSystem::temporaryDirectory(ZarvelString& out) {
    const char* t = std::getenv("TMPDIR");
    return assignPath(out, t && t[0] == '/' ? t : "/tmp");
}

LinuxFileSystem::LinuxFileSystem(std::string bundle, std::string documents, std::string applicationId)
    : bundle_(std::move(bundle)), documents_(std::move(documents)), applicationId_(std::move(applicationId)) {
    if (documents_.empty())
        documents_ = defaultDocumentsDirectory(applicationId_);
}

std::string LinuxFileSystem::folderNameOf(const std::string& applicationId) {
    // The id comes from the application's descriptor, which a downloaded
    // application brings along: it names one folder, never a path. The
    // descriptor's own alphabet (letters, digits, '.', '-') passes as it is;
    // anything else becomes '_', and a name of dots alone is no name.
    std::string name;
    name.reserve(applicationId.size());
    for (unsigned char c : applicationId)
        name += (std::isalnum(c) && c < 0x80) || c == '.' || c == '-' || c == '_' ? char(c) : '_';
    if (name.find_first_not_of('.') == std::string::npos)
        return "tuvo-application";
    return name;
}

std::string LinuxFileSystem::defaultDocumentsDirectory(const std::string& applicationId) {
    return homeSubdirectory("XDG_DATA_HOME", "/.local/share") + "/" + folderNameOf(applicationId);
}

bool LinuxFileSystem::bundleDirectory(ZarvelString& out) {
    if (bundle_.empty())
        return false;
    out.assign(bundle_.c_str(), -1);
    return true;
}

bool LinuxFileSystem::documentsDirectory(ZarvelString& out) {
    if (documents_.empty() || !createDirectories(documents_.c_str()))
        return false;
    out.assign(documents_.c_str(), -1);
    return true;
}

bool LinuxFileSystem::ensurePrivateDirectory(const std::string& path) {
    if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;
    struct stat st;
    // lstat: a link in its place is refused, not followed.
    if (lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != getuid())
        return false;
    if ((st.st_mode & 0777) != 0700 && chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

bool LinuxFileSystem::sharedDataDirectory(ZarvelString& out) {
    std::string cache = homeSubdirectory("XDG_CACHE_HOME", "/.cache");
    if (!createDirectories(cache.c_str()))
        return false;
    std::string dir = cache + "/tuvo";
    if (!ensurePrivateDirectory(dir))
        return false;
    out.assign(dir.c_str(), -1);
    return true;
}

std::unique_ptr<PlatformFileStream> LinuxFileSystem::openTemporaryFile() {
    // In the private shared-data directory, never the system-wide one: no
    // other user can reach the file, and without a name (O_TMPFILE, or a
    // name removed at once) nobody can open it again.
    ZarvelString dir;
    if (!sharedDataDirectory(dir))
        return nullptr;
    int fd = ::open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string pattern = std::string(dir.c_str()) + "/media.XXXXXX";
        fd = mkostemp(pattern.data(), O_CLOEXEC);
        if (fd < 0)
            return nullptr;
        unlink(pattern.c_str());
    }
    return std::make_unique<TemporaryFdStream>(fd);
}

bool LinuxFileSystem::createDirectories(const char* path) {
    if (!path || !*path)
        return false;
    std::string p = path;
    for (size_t i = 1; i <= p.size(); ++i) {
        if (i != p.size() && p[i] != '/')
            continue;
        std::string part = p.substr(0, i);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<PlatformFileStream> LinuxFileSystem::openForReading(const char* path) {
    if (!path)
        return nullptr;
    return regularFileStream(::open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
}

std::unique_ptr<PlatformFileStream> LinuxFileSystem::openForWriting(const char* path, uint32_t mode) {
    if (!path || !isValidOpenMode(mode) || !(mode & kOpenWrite))
        return nullptr;
    int flags = O_NOFOLLOW | O_CLOEXEC | ((mode & kOpenRead) ? O_RDWR : O_WRONLY);
    if (mode & kOpenCreate)
        flags |= O_CREAT;
    if (mode & kOpenTruncate)
        flags |= O_TRUNC;
    if (mode & kOpenAppend)
        flags |= O_APPEND;
    int fd = ::open(path, flags, 0600);
    if (fd < 0)
        return nullptr;
    return std::make_unique<FdStream>(fd);
}

bool LinuxFileSystem::deleteFile(const char* path) {
    if (!path)
        return false;
    return unlink(path) == 0 || rmdir(path) == 0;
}

bool LinuxFileSystem::fileExists(const char* path) {
    struct stat st;
    return path && lstat(path, &st) == 0;
}

int64_t LinuxFileSystem::fileSize(const char* path) {
    struct stat st;
    if (!path || stat(path, &st) != 0)
        return -1;
    return int64_t(st.st_size);
}

bool LinuxFileSystem::resolveLinkStep(const char* path, ZarvelString& out) {
    if (!path)
        return false;
    char target[PATH_MAX];
    ssize_t n = readlink(path, target, sizeof target - 1);
    if (n < 0) {
        if (errno == EINVAL || errno == ENOENT) {
            out.assign(path, -1);  // not a link: the path itself
            return true;
        }
        return false;
    }
    target[n] = 0;
    if (target[0] == '/') {
        out.assign(target, -1);
    } else {
        const char* slash = std::strrchr(path, '/');
        out.assign(path, slash ? int32_t(slash - path) + 1 : 0);
        out.append(target);
    }
    return true;
}

double LinuxFileSystem::freeSpace(const char* path) {
    if (!path)
        return -1;
    // The volume of the path, or of its directory when the file does not
    // exist yet.
    struct statvfs fs;
    if (statvfs(path, &fs) != 0) {
        std::string dir = path;
        size_t slash = dir.rfind('/');
        dir = slash == std::string::npos ? "." : slash == 0 ? "/" : dir.substr(0, slash);
        if (statvfs(dir.c_str(), &fs) != 0)
            return -1;
    }
    return double(fs.f_bavail) * double(fs.f_frsize);
}

bool LinuxFileSystem::confinedLocation(const char* url, std::string& root, ZarvelString& relative) const {
    ParsedURL parsed(url ? url : "", nullptr, ParsedURL::Resolve::No);
    if (parsed.kind() == ParsedURL::kApp && !bundle_.empty())
        root = bundle_;
    else if (parsed.kind() == ParsedURL::kAppStorage)
        root = documents_ + "/Local Store";
    else
        return false;
    // The path without its query or fragment, percent-decoded, with "."
    // and ".." applied: a path that climbs out of the root, or that an
    // escaped NUL would cut short, names nothing.
    ZarvelString path = parsed.path();
    if (const char* cut = std::strpbrk(path.c_str(), "?#"))
        path.truncate(int32_t(cut - path.c_str()));
    return canonicalRelativePath(path.c_str(), PathDecode::Percent, relative);
}

bool LinuxFileSystem::urlToNativePath(const char* url, ZarvelString& out) {
    std::string root;
    ZarvelString relative;
    if (!confinedLocation(url, root, relative))
        return false;
    // Through links too: a link inside the root that leads out of it does
    // not make its target the application's. The path is resolved as an
    // open below the root resolves it; a file not there yet is named as
    // written (whatever opens it later is confined the same way).
    int fd = openBeneath(root.c_str(), relative.c_str(), O_PATH);
    if (fd >= 0)
        ::close(fd);
    else if (errno == EXDEV)
        return false;
    ZarvelString joined(root.c_str());
    if (relative.length()) {
        joined.appendChar('/');
        joined.append(relative);
    }
    out = std::move(joined);
    return true;
}

std::unique_ptr<PlatformFileStream> LinuxFileSystem::openURLForReading(const char* url) {
    std::string root;
    ZarvelString relative;
    if (!confinedLocation(url, root, relative))
        return nullptr;
    return regularFileStream(openBeneath(root.c_str(), relative.c_str(), O_RDONLY | O_NOFOLLOW));
}

}  // namespace tuvo
