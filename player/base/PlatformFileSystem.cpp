/*
 * Builds whole-file reads, text decoding, log writing, link following and size clamping on the
 * virtual operations that the platform layer supplies. The outer helpers call the inner ones:
 * readTextFile decodes what readWholeFile loads, readWholeFile fills its buffer through readFully,
 * and writeLogFile gets its folder from logDirectory. No state is kept here between calls, and a
 * failure comes back as false, null or -1.
 */
#include "player/base/PlatformFileSystem.h"

#include <cstdio>
#include <cstring>

#include "player/base/CStringHelpers.h"
#include "player/base/PlatformText.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

bool isValidOpenMode(uint32_t mode) {
    if (mode & ~0xF3u)
        return false;
    if (!(mode & (kOpenRead | kOpenWrite)))
        return false;
    // Create, truncate, append and the path check need the write bit: 0x12 passes, 0x11 does not.
    if ((mode & 0xF0u) && !(mode & kOpenWrite))
        return false;
    return true;
}

bool PlatformFileSystem::writeWholeFile(const char* path, const void* bytes, int64_t length, uint32_t mode) {
    auto stream = openForWriting(path, mode);
    if (!stream)
        return false;
    return stream->write(bytes, length);
}

// One read may give fewer bytes than asked, so this loops until length is reached or a read gives
// 0. A failure partway gives -1, and the count so far is lost.
int64_t readFully(PlatformFileStream* stream, void* buffer, int64_t length) {
    int64_t done = 0;
    while (done < length) {
        int64_t n = stream->read(static_cast<char*>(buffer) + done, length - done);
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += n;
    }
    return done;
}

// A longer file also passes, since only its first length bytes are read.
bool PlatformFileSystem::readExactly(const char* path, void* buffer, int64_t length) {
    auto stream = openForReading(path);
    return stream && readFully(stream.get(), buffer, length) == length;
}

uint8_t* PlatformFileSystem::readWholeFile(const char* path, int64_t* lengthOut, int64_t maxBytes) {
    auto stream = openForReading(path);
    if (!stream)
        return nullptr;
    int64_t size = stream->size();
    // The upper bound keeps size + 2 within 32 bits: the largest size accepted is 0xFFFFFFFC,
    // which asks for 0xFFFFFFFE bytes.
    if (size < 0 || size > maxBytes || size >= int64_t(0xFFFFFFFFu) - 2)
        return nullptr;
    auto* buffer = static_cast<uint8_t*>(systemMalloc(size_t(size) + 2));
    if (readFully(stream.get(), buffer, size) != size) {
        systemFree(buffer);
        return nullptr;
    }
    // Two zero bytes end the buffer both as a byte string and as UTF-16; the length reported
    // leaves them out.
    buffer[size] = buffer[size + 1] = 0;
    if (lengthOut)
        *lengthOut = size;
    return buffer;
}

char* PlatformFileSystem::readTextFile(const char* path, int64_t* lengthOut, int64_t maxBytes) {
    int64_t length = 0;
    OwnedCString raw(reinterpret_cast<char*>(readWholeFile(path, &length, maxBytes)));
    if (!raw)
        return nullptr;
    // The byte order mark picks the decoder and is skipped: FF FE 41 00 passes two bytes on as
    // UTF-16LE and gives "A".
    const auto* b = reinterpret_cast<const uint8_t*>(raw.get());
    char* text;
    if (length >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        text = convertToUtf8(b + 3, size_t(length - 3), kCodePageUtf8);
    else if (length >= 2 && b[0] == 0xFE && b[1] == 0xFF)
        text = convertToUtf8(b + 2, size_t(length - 2), kCodePageUtf16BE);
    else if (length >= 2 && b[0] == 0xFF && b[1] == 0xFE)
        text = convertToUtf8(b + 2, size_t(length - 2), kCodePageUtf16LE);
    else
        text = convertToUtf8(b, size_t(length), kCodePageSystem);
    // This counts the converted text, not the file's bytes, and stops at the first NUL.
    if (text && lengthOut)
        *lengthOut = int64_t(std::strlen(text));
    return text;
}

bool PlatformFileSystem::logDirectory(ZarvelString& out) {
    ZarvelString dir;
    if (!documentsDirectory(dir))
        return false;
    // "/data" and "/data/" both give "/data/Logs". The result has no closing slash, so
    // writeLogFile adds one before the name.
    if (dir.length() && dir[dir.length() - 1] != '/')
        dir.appendChar('/');
    dir.append("Logs");
    if (!fileExists(dir.c_str()) && !createDirectories(dir.c_str()))
        return false;
    out = std::move(dir);
    return true;
}

bool PlatformFileSystem::createParentDirectory(const char* path) {
    const char* slash = findLastChar(path, '/');
    if (!slash)
        return false;
    // For "/name" the parent is the root, which needs no making.
    if (slash == path)
        return true;
    // "/a/b/c" has its last slash at 4, so "/a/b" is created.
    ZarvelString dir(path, int32_t(slash - path));
    return createDirectories(dir.c_str());
}

bool PlatformFileSystem::resolveLinks(const char* path, ZarvelString& out) {
    ZarvelString current(path);
    for (int step = 0; step < 30; ++step) {
        ZarvelString next;
        if (!resolveLinkStep(current.c_str(), next))
            return false;
        // Only a step that changes nothing ends in success, so at most 29 replacements can be
        // followed; a cycle of links runs out of steps and gives false.
        if (next.equals(current)) {
            out = std::move(current);
            return true;
        }
        current = std::move(next);
    }
    return false;
}

bool PlatformFileSystem::redirectStandardError(const char* path, LogWrite mode) {
    const char* how = mode == LogWrite::Truncate ? "w" : "a";
    // freopen closes the stream before it opens the file: a log that cannot
    // be opened would leave the process without standard error. So the
    // file is opened once first.
    FILE* probe = path ? std::fopen(path, how) : nullptr;
    if (!probe)
        return false;
    // The probe used the same mode, so with "w" the file is already emptied here.
    std::fclose(probe);
    std::fflush(stderr);
    return std::freopen(path, how, stderr) != nullptr;
}

bool writeLogFile(PlatformFileSystem* fileSystem, const char* name, const char* text, LogWrite mode) {
    if (!fileSystem || !name)
        return false;
    size_t n = text ? std::strlen(text) : 0;
    if (mode == LogWrite::Append && n == 0)
        return false;
    ZarvelString path;
    if (!fileSystem->logDirectory(path))
        return false;
    path.appendChar('/');
    path.append(name);
    // Appends to the logs stop while their volume is nearly full; a
    // truncation frees space and always goes ahead.
    if (mode == LogWrite::Append && !(fileSystem->freeSpace(path.c_str()) > kLogFreeSpaceMinimum))
        return false;
    // An append opens with 0x52 and a truncation with 0x72. A free space that is unknown
    // (negative) has already stopped an append above.
    uint32_t openMode = kOpenWrite | kOpenCreate | kOpenAppend | (mode == LogWrite::Truncate ? uint32_t(kOpenTruncate) : 0u);
    auto stream = fileSystem->openForWriting(path.c_str(), openMode);
    if (!stream)
        return false;
    return n == 0 || stream->append(text, int64_t(n));
}

// Negative sizes become 0 and are not reported as too large; 0x80000000 becomes 0x7FFFFFFF and
// answers true.
bool clampFileSizeToInt32(int64_t size, int32_t* out) {
    bool tooLarge = size > 0x7FFFFFFF;
    *out = size < 0 ? 0 : tooLarge ? 0x7FFFFFFF : int32_t(size);
    return tooLarge;
}

bool clampFileSizeToUInt32(int64_t size, uint32_t* out) {
    bool tooLarge = size > int64_t(0xFFFFFFFFu);
    *out = size < 0 ? 0 : tooLarge ? 0xFFFFFFFFu : uint32_t(size);
    return tooLarge;
}

}  // namespace tuvo
