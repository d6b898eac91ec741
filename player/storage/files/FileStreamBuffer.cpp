/*
 * Opens a location's file for a mode and runs a stream's reads and writes on the descriptor
 * through one window. The window is either a read cache or, while dirty_ is set, a run of
 * unwritten bytes. write() extends such a run or flushes it and starts another; the run reaches
 * the file through flush(), the posted deferredFlush(), closeStream() or the destructor. Reads and
 * writes name their file offset, so the descriptor's own offset plays no part.
 */
#include "player/storage/files/FileStreamBuffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "BuiltinClassNumbers.h"
#include "player/core/AsyncMessageQueue.h"
#include "player/core/CorePlayer.h"
#include "player/core/PlayerTopScope.h"
#include "player/core/PlayerVMCore.h"
#include "player/storage/files/FileErrors.h"
#include "player/storage/files/FileObject.h"
#include "player/storage/files/FileOperations.h"
#include "vm/gc/GC.h"

namespace tuvo {

namespace {

class DeferredFlushMessage final : public AsyncMessage {
public:
    DeferredFlushMessage() : AsyncMessage(0) {}
    void deliver(NetworkASyncObject* target) override { static_cast<FileStreamBuffer*>(target)->deferredFlush(); }
};

// pwrite may take fewer bytes than asked: if 1000 of 4096 go out, the next round writes the other
// 3096 at an offset 1000 higher.
bool writeAll(int fd, const uint8_t* bytes, size_t n, uint64_t offset) {
    while (n > 0) {
        ssize_t w = pwrite(fd, bytes, n, off_t(offset));
        if (w < 0 && errno == EINTR)
            continue;
        // A write of zero bytes sets no errno, so ENOSPC is filled in for the caller to report.
        if (w <= 0) {
            if (w == 0)
                errno = ENOSPC;
            return false;
        }
        bytes += w;
        n -= size_t(w);
        offset += uint64_t(w);
    }
    return true;
}

// Reads up to n bytes at offset; the count, or -1.
ssize_t readAt(int fd, uint8_t* bytes, size_t n, uint64_t offset) {
    size_t done = 0;
    // The loop stops short only at the end of the file, so a count below n means that end was
    // reached.
    while (done < n) {
        ssize_t r = pread(fd, bytes + done, n - done, off_t(offset + done));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return -1;
        if (r == 0)
            break;
        done += size_t(r);
    }
    return ssize_t(done);
}

}  // namespace

int openStreamFile(const FileLocation& location, uint32_t mode, int32_t* error) {
    *error = 0;
    if ((mode & kStreamWrite) && !location.relative.empty()) {
        ensureRootExists(location);
        std::string parent(parentOfPath(location.relative));
        if (!parent.empty())
            location.root.createDirectories(parent);
    }
    // Linux lets a directory be opened read-only, so directories are refused before the open.
    if (location.root.isDirectory(location.relative)) {
        *error = kFileErrorNotAFile;
        return -1;
    }
    // The write mode, 0x02 with 0x10 and 0x20, gives O_WRONLY, O_CREAT and O_TRUNC. Append adds no
    // O_APPEND, as the engine works out the end itself; with that flag pwrite on Linux would
    // ignore the offset it is given.
    int flags = (mode & kStreamRead) && (mode & kStreamWrite) ? O_RDWR : (mode & kStreamWrite) ? O_WRONLY : O_RDONLY;
    if (mode & kStreamCreate)
        flags |= O_CREAT;
    if (mode & kStreamTruncate)
        flags |= O_TRUNC;
    int fd = location.root.open(location.relative, flags, 0666);
    if (fd < 0) {
        int e = errno;
        *error = e == ENOENT && !(mode & kStreamCreate) ? kFileErrorDoesNotExist
                 : e == ENOENT                          ? kFileErrorIO
                                                        : fileErrorOfErrno(e);
        if (e == EACCES)
            *error = kFileErrorAccessDenied;
    }
    return fd;
}

FileStreamBuffer::FileStreamBuffer(CorePlayer* player, Toplevel* toplevel, uint32_t mode, int fd)
    : FileStreamEngine(player, toplevel, mode), fd_(fd) {
    networkRegistry().add(this);
    if (player)
        player->collector()->noteExternalAllocation(kWindowBytes, GC::kExternalDataBuffers);
    size_ = fileSize();
    if (mode & kStreamAppend)
        position_ = size_;
}

FileStreamBuffer::~FileStreamBuffer() {
    // closeStream() leaves fd_ at -1, so the descriptor is not closed a second time here.
    if (fd_ >= 0) {
        if (dirty_)
            writeAll(fd_, window_, windowFill_, windowStart_);
        ::close(fd_);
    }
    networkRegistry().remove(this);
    if (owner())
        owner()->collector()->noteExternalRelease(kWindowBytes, GC::kExternalDataBuffers);
}

void FileStreamBuffer::raiseErrno(int error) {
    auto* top = static_cast<PlayerTopScope*>(toplevel_);
    top->playerCore()->raisePlayerError(top->builtinClass(kClassIOError), fileErrorOfErrno(error));
}

uint64_t FileStreamBuffer::fileSize() {
    struct stat st;
    if (fd_ < 0 || fstat(fd_, &st) != 0)
        return size_;
    return uint64_t(st.st_size);
}

void FileStreamBuffer::flush() {
    if (pendingError_) {
        // The kept error is cleared before it is raised, so it is reported once.
        int e = pendingError_;
        pendingError_ = 0;
        raiseErrno(e);
    }
    if (!dirty_)
        return;
    dirty_ = false;
    uint64_t start = windowStart_;
    if (mode_ & kStreamAppend) {
        // Wherever the end has moved meanwhile.
        start = fileSize();
        position_ = start + windowFill_;
    }
    if (!writeAll(fd_, window_, windowFill_, start)) {
        int e = errno;
        // With 20 bytes gathered from offset 100 the position is 120 and goes back to 100. The
        // minimum keeps the subtraction from passing below zero.
        position_ -= std::min<uint64_t>(position_, windowFill_);
        windowFill_ = 0;
        raiseErrno(e);
    }
    windowStart_ = start;
    size_ = std::max(size_, start + windowFill_);
}

void FileStreamBuffer::deferredFlush() {
    // Cleared first, so that the next small write can post a message again.
    flushPosted_ = false;
    if (!dirty_ || closed_)
        return;
    dirty_ = false;
    uint64_t start = (mode_ & kStreamAppend) ? fileSize() : windowStart_;
    if (!writeAll(fd_, window_, windowFill_, start)) {
        // The failed window is no longer dirty, so the next write cannot continue it and goes
        // through flush(), which raises this error.
        pendingError_ = errno;
        position_ -= std::min<uint64_t>(position_, windowFill_);
        windowFill_ = 0;
        return;
    }
    windowStart_ = start;
    size_ = std::max(size_, start + windowFill_);
}

uint32_t FileStreamBuffer::available() {
    if (closed_)
        return 0;
    // The size is read again only once the position has reached the known end, which lets a reader
    // notice a file that has grown.
    if (position_ >= size_)
        size_ = std::max(fileSize(), dirty_ ? windowStart_ + windowFill_ : 0);
    uint64_t left = size_ > position_ ? size_ - position_ : 0;
    return left > 0xFFFFFFFFu ? 0xFFFFFFFFu : uint32_t(left);
}

void FileStreamBuffer::read(void* destination, uint32_t n) {
    if (n > available())
        throwEndOfFile();
    // Unwritten bytes go out before the window can be refilled; afterwards the window still serves
    // as a cache.
    flush();
    auto* out = static_cast<uint8_t*>(destination);
    if (position_ >= windowStart_ && position_ + n <= windowStart_ + windowFill_) {
        std::memcpy(out, window_ + (position_ - windowStart_), n);
        position_ += n;
        return;
    }
    if (n > kWindowBytes) {
        ssize_t r = readAt(fd_, out, n, position_);
        if (r < 0)
            raiseErrno(errno);
        if (uint32_t(r) < n)
            throwEndOfFile();
        position_ += n;
        return;
    }
    // Refill from the position up to the next 4096-byte boundary (at least
    // the bytes asked for).
    uint32_t want = std::max<uint32_t>(n, kWindowBytes - uint32_t(position_ % kWindowBytes));
    // At position 5000 with n of 4, 904 bytes into its block, want is 3192 and the window ends at
    // offset 8192.
    ssize_t r = readAt(fd_, window_, want, position_);
    if (r < 0)
        raiseErrno(errno);
    windowStart_ = position_;
    windowFill_ = uint32_t(r);
    if (windowFill_ < n)
        throwEndOfFile();
    std::memcpy(out, window_, n);
    position_ += n;
}

void FileStreamBuffer::write(const void* source, uint32_t n) {
    const auto* bytes = static_cast<const uint8_t*>(source);
    if (n == 0)
        return;
    if (n > kWindowBytes) {
        // Earlier small writes go out first to keep the order. The cache is then dropped, because
        // this write may change the bytes it holds.
        flush();
        windowFill_ = 0;
        uint64_t at = (mode_ & kStreamAppend) ? fileSize() : position_;
        if (!writeAll(fd_, bytes, n, at))
            raiseErrno(errno);
        position_ = at + n;
        size_ = std::max(size_, position_);
        return;
    }
    // With 20 bytes gathered from offset 100, a write of 10 at 120 continues the run; a write
    // elsewhere, or one that would overfill the window, starts a new run.
    bool continues = dirty_ && position_ == windowStart_ + windowFill_ && windowFill_ + n <= kWindowBytes;
    if (!continues) {
        flush();
        // A clean window is a read cache: it starts afresh at the position.
        windowStart_ = (mode_ & kStreamAppend) ? std::max(size_, fileSize()) : position_;
        windowFill_ = 0;
        position_ = windowStart_;
    }
    std::memcpy(window_ + windowFill_, bytes, n);
    windowFill_ += n;
    dirty_ = true;
    // Position and size move before flush() is called, as its failure path takes the whole window
    // off the position.
    position_ += n;
    size_ = std::max(size_, position_);
    // A run that began at 5000 is written once it holds 3192 bytes or more, since it has then
    // reached the block boundary at 8192.
    if (windowFill_ == kWindowBytes ||
        (windowStart_ % kWindowBytes) + windowFill_ >= kWindowBytes) {
        flush();
        windowFill_ = 0;
    } else if (!flushPosted_) {
        flushPosted_ = true;
        postToOwner(new DeferredFlushMessage());
    }
}

void FileStreamBuffer::setPosition(uint64_t position) {
    if (mode_ & kStreamAppend) {
        auto* top = static_cast<PlayerTopScope*>(toplevel_);
        top->playerCore()->raisePlayerError(top->builtinClass(kClassIllegalOperationError), kFileErrorInvalidCall);
    }
    // flush() must run while the position still belongs to the gathered bytes, since a failure
    // moves it back from there. A new position past the end is accepted, and available() then
    // answers 0.
    flush();
    position_ = position;
    size_ = fileSize();
}

void FileStreamBuffer::truncate() {
    flush();
    // The cached bytes could lie past the cut, so the window is emptied.
    windowFill_ = 0;
    if (ftruncate(fd_, off_t(position_)) != 0)
        raiseErrno(errno);
    size_ = position_;
}

void FileStreamBuffer::closeStream() {
    if (closed_)
        return;
    int error = 0;
    // The append test needs mode_, which is cleared below. The error waits until the stream is
    // marked closed, so a failed last write still closes it.
    if (dirty_ && !writeAll(fd_, window_, windowFill_, (mode_ & kStreamAppend) ? fileSize() : windowStart_))
        error = errno;
    dirty_ = false;
    ::close(fd_);
    fd_ = -1;
    mode_ = 0;
    closed_ = true;
    if (error)
        raiseErrno(error);
}

}  // namespace tuvo
