// The platform's file service as the player core uses it: the application
// bundle, the documents directory, shared player data, files and streams.
// The platform layer implements the virtual operations (platform/linux/
// player/LinuxFileSystem); the helpers below are the player's own and only
// call them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "player/base/ZarvelString.h"

namespace tuvo {

// File open modes.
enum FileOpenMode : uint32_t {
    kOpenRead = 0x01,
    kOpenWrite = 0x02,
    kOpenCreate = 0x10,
    kOpenTruncate = 0x20,
    kOpenAppend = 0x40,     // start at the end
    kOpenCheckPath = 0x80,  // the platform's extra path check
};
// A mode asks for reading or writing, uses 0xF0 only with writing and no
// bit outside 0xF3.
bool isValidOpenMode(uint32_t mode);

class PlatformFileStream {
public:
    virtual ~PlatformFileStream() = default;
    // -1 when unknown.
    virtual int64_t size() = 0;
    // Bytes read (0 at the end), -1 on failure.
    virtual int64_t read(void* buffer, int64_t length) = 0;
    virtual bool write(const void* bytes, int64_t length) = 0;
    // Writes at the end of the file.
    virtual bool append(const void* bytes, int64_t length) = 0;
    // Moves the position (origin: a FileSeekOrigin) and answers the new
    // one; -1 when the stream cannot seek or the position would be
    // negative. tell answers the position, -1 when unknown.
    virtual int64_t seek(int64_t offset, int32_t origin) {
        (void)offset, (void)origin;
        return -1;
    }
    virtual int64_t tell() { return -1; }
};

// Where a seek counts from.
enum FileSeekOrigin : int32_t {
    kFileSeekSet = 0,
    kFileSeekCurrent = 1,
    kFileSeekEnd = 2,
};

// Reads until length bytes are in (fewer only at the end of the file);
// the count read, or -1 when a read fails.
int64_t readFully(PlatformFileStream* stream, void* buffer, int64_t length);

// Whether a write adds to a file or starts it anew.
enum class LogWrite { Append, Truncate };

class PlatformFileSystem {
public:
    virtual ~PlatformFileSystem() = default;

    // The unpacked application directory, the application's documents
    // directory and the per-user directory of shared player data.
    virtual bool bundleDirectory(ZarvelString& out) = 0;
    virtual bool documentsDirectory(ZarvelString& out) = 0;
    virtual bool sharedDataDirectory(ZarvelString& out) = 0;
    // The directory and its missing parents.
    virtual bool createDirectories(const char* path) = 0;
    virtual std::unique_ptr<PlatformFileStream> openForReading(const char* path) = 0;
    virtual std::unique_ptr<PlatformFileStream> openForWriting(const char* path, uint32_t mode) = 0;
    virtual bool deleteFile(const char* path) = 0;
    virtual bool fileExists(const char* path) = 0;
    // -1 when the file cannot be sized.
    virtual int64_t fileSize(const char* path) = 0;
    // One step of link resolution: the path with its last link replaced, or
    // the path itself when nothing is a link.
    virtual bool resolveLinkStep(const char* path, ZarvelString& out) = 0;
    // Free bytes of the volume holding path; negative when unknown.
    virtual double freeSpace(const char* path) = 0;
    // The native path of an app:/ or app-storage:/ URL; false for another
    // URL or one whose path leaves its root.
    virtual bool urlToNativePath(const char* url, ZarvelString& out) = 0;
    // The file an app:/ or app-storage:/ URL names, opened for reading with
    // every component of its path resolved inside the URL's root, so that
    // neither a ".." nor a link anywhere in it reaches another file (a
    // link in the last component is not followed). Null for another URL,
    // a path that leaves its root, or what is no regular file.
    virtual std::unique_ptr<PlatformFileStream> openURLForReading(const char* url) = 0;
    // The user's standard directories (home, documents, desktop), the
    // application's cache directory and the system's temporary directory,
    // as File names them; false when the platform has none.
    virtual bool userDirectory(ZarvelString& out) { (void)out; return false; }
    virtual bool userDocumentsDirectory(ZarvelString& out) { (void)out; return false; }
    virtual bool desktopDirectory(ZarvelString& out) { (void)out; return false; }
    // The user's pictures folder (the camera roll's album).
    virtual bool picturesDirectory(ZarvelString& out) { (void)out; return false; }
    // The user's videos folder (where the camera interface's recordings lie).
    virtual bool videosDirectory(ZarvelString& out) { (void)out; return false; }
    virtual bool cacheDirectory(ZarvelString& out) { (void)out; return false; }
    virtual bool temporaryDirectory(ZarvelString& out) { (void)out; return false; }
    // A new, empty file for reading and writing that no other process can
    // open by name and that goes when the stream is closed (a download
    // played while it arrives); null when none can be made. Writes fail
    // while its volume has kTemporaryFileFreeSpaceMinimum bytes or fewer
    // free.
    virtual std::unique_ptr<PlatformFileStream> openTemporaryFile() { return nullptr; }
    // A service over the same directories for another thread (a worker's),
    // sharing nothing with this one; null when the platform has none.
    virtual std::unique_ptr<PlatformFileSystem> copyForThread() const { return nullptr; }

    // ---- helpers over the operations above ----
    bool writeWholeFile(const char* path, const void* bytes, int64_t length, uint32_t mode);
    bool readExactly(const char* path, void* buffer, int64_t length);
    // A new buffer (systemMalloc) with the file's bytes and two NUL bytes;
    // null when the file cannot be opened or sized, is larger than maxBytes
    // (sizes in 64 bits), or is not read whole.
    uint8_t* readWholeFile(const char* path, int64_t* lengthOut, int64_t maxBytes);
    // readWholeFile, then the configuration files' decoding to UTF-8 (BOM
    // dropped, UTF-16 converted, other text from the system code page);
    // lengthOut gets the UTF-8 length.
    char* readTextFile(const char* path, int64_t* lengthOut, int64_t maxBytes);
    // The documents directory and "Logs", created when missing.
    bool logDirectory(ZarvelString& out);
    // The directory part of path (up to its last "/"); false when none.
    bool createParentDirectory(const char* path);
    // Follows links at most 30 steps until a step changes nothing.
    bool resolveLinks(const char* path, ZarvelString& out);
    bool redirectStandardError(const char* path, LogWrite mode);
};

// Configuration files are read whole only up to this size.
constexpr int64_t kConfigFileMaxBytes = 1 << 20;
// Log writes need more free bytes than this on the log volume, and so do
// writes into temporary files on theirs.
constexpr double kLogFreeSpaceMinimum = 104857600.0;
constexpr double kTemporaryFileFreeSpaceMinimum = 104857600.0;

// How writeLogFile writes.
// Writes text to a file of the log directory. Appends go ahead only while
// the volume has more than kLogFreeSpaceMinimum bytes free; an empty text
// appends nothing and still truncates.
bool writeLogFile(PlatformFileSystem* fileSystem, const char* name, const char* text, LogWrite mode);

// Clamps a 64-bit size to 0..0x7FFFFFFF (or 0..0xFFFFFFFF); true when it
// was too large.
bool clampFileSizeToInt32(int64_t size, int32_t* out);
bool clampFileSizeToUInt32(int64_t size, uint32_t* out);

}  // namespace tuvo
