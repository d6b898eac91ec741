// The player's file service on Linux. Directories:
// - the bundle: the unpacked application directory given on the command
//   line (app:/ URLs name files below it);
// - the documents directory: --data-dir, else $XDG_DATA_HOME/<appId> (or
//   ~/.local/share/<appId>); app-storage:/ names "Local Store" below it;
// - the user's directories: $HOME, and its documents, desktop and pictures
//   folders as the XDG user directories name them (~/.config/user-dirs.dirs;
//   else ~/Documents, ~/Desktop and ~/Pictures); the application's cache below
//   $XDG_CACHE_HOME (or ~/.cache); the temporary directory $TMPDIR or /tmp;
// - shared player data: a per-user cache directory ($XDG_CACHE_HOME/tuvo or
//   ~/.cache/tuvo) created with mode 0700 and refused when it is not a
//   directory owned by the user with that mode (never the system-wide
//   temporary directory).
// Files are opened with O_NOFOLLOW: a path content names cannot be turned
// into another file by a link at its end. app:/ and app-storage:/ paths are
// canonicalised and opened below their root (openBeneath), every component
// resolved inside it: no "..", escaped NUL or link anywhere in the path
// reaches a file outside.
#pragma once

#include <string>

#include "player/base/PlatformFileSystem.h"

namespace tuvo {

class LinuxFileSystem final : public PlatformFileSystem {
public:
    LinuxFileSystem(std::string bundle, std::string documents, std::string applicationId);

    bool bundleDirectory(ZarvelString& out) override;
    bool documentsDirectory(ZarvelString& out) override;
    bool sharedDataDirectory(ZarvelString& out) override;
    bool createDirectories(const char* path) override;
    std::unique_ptr<PlatformFileStream> openForReading(const char* path) override;
    std::unique_ptr<PlatformFileStream> openForWriting(const char* path, uint32_t mode) override;
    bool deleteFile(const char* path) override;
    bool fileExists(const char* path) override;
    int64_t fileSize(const char* path) override;
    bool resolveLinkStep(const char* path, ZarvelString& out) override;
    double freeSpace(const char* path) override;
    bool urlToNativePath(const char* url, ZarvelString& out) override;
    std::unique_ptr<PlatformFileStream> openURLForReading(const char* url) override;
    bool userDirectory(ZarvelString& out) override;
    bool userDocumentsDirectory(ZarvelString& out) override;
    bool desktopDirectory(ZarvelString& out) override;
    bool picturesDirectory(ZarvelString& out) override;
    bool videosDirectory(ZarvelString& out) override;
    bool cacheDirectory(ZarvelString& out) override;
    bool temporaryDirectory(ZarvelString& out) override;
    // An unnamed file in the shared-data directory.
    std::unique_ptr<PlatformFileStream> openTemporaryFile() override;
    std::unique_ptr<PlatformFileSystem> copyForThread() const override {
        return std::make_unique<LinuxFileSystem>(bundle_, documents_, applicationId_);
    }

    // The documents directory a launch uses: the given one, else
    // $XDG_DATA_HOME/<appId> or ~/.local/share/<appId>.
    static std::string defaultDocumentsDirectory(const std::string& applicationId);
    // The one folder an application id names below those roots.
    static std::string folderNameOf(const std::string& applicationId);

private:
    // A directory with mode 0700 owned by the user (made when missing).
    static bool ensurePrivateDirectory(const std::string& path);
    // The root an app:/ or app-storage:/ URL lies below and its canonical
    // path relative to it; false for another URL or a path that leaves it.
    bool confinedLocation(const char* url, std::string& root, ZarvelString& relative) const;
    std::string bundle_;
    std::string documents_;
    std::string applicationId_;
};

}  // namespace tuvo
