// A seekable byte store that media parsers read while another party may
// still append to it: a file on the device, a temporary file filling as a
// download arrives, or bytes in memory. Several users share one source, so
// each brackets its work with lock and unlock: a reader locks restoring the
// shared saved position (so it resumes where it stopped, whatever a writer
// did meanwhile) and unlocks saving its position when it consumed what it
// read, or without saving when it came short and must read the same bytes
// again later. A writer locks without restoring, seeks to the end, writes
// and unlocks without saving. The lock is recursive.
//
// Positions and sizes are bytes; a failed seek or tell leaves -1.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/linux/shell/PlatformCriticalSection.h"

namespace tuvo {

// Where a seek counts from (the values of the media parsers).
enum MediaSeekOrigin : int32_t {
    kMediaSeekCurrent = 0,
    kMediaSeekSet = 1,
    kMediaSeekEnd = 2,
};

enum class MediaLockPosition { Keep, Restore };
enum class MediaUnlockPosition { Keep, Save };

class MediaDataSource {
public:
    MediaDataSource() = default;
    virtual ~MediaDataSource() = default;
    MediaDataSource(const MediaDataSource&) = delete;
    MediaDataSource& operator=(const MediaDataSource&) = delete;

    // Takes the lock; Restore seeks to the saved position, or saves the
    // current one when none is saved yet.
    void lock(MediaLockPosition position);
    // Save stores the current position as the saved one; then the lock goes.
    void unlock(MediaUnlockPosition position);

    virtual bool open() = 0;
    virtual bool seek(int64_t offset, int32_t origin, int64_t* newPosition) = 0;
    // A short count is no failure; *bytesRead gets what was read.
    virtual bool read(void* destination, size_t count, size_t* bytesRead) = 0;
    virtual bool write(const void* bytes, size_t length) = 0;
    virtual bool tell(int64_t* position) = 0;
    virtual bool size(int64_t* size) = 0;
    virtual bool isOpen() = 0;
    int64_t savedPosition() const { return saved_; }
    // A view of part of another source (MediaDataSubrange).
    virtual bool isView() const { return false; }

    // ---- helpers over the operations above ----
    // The position, -1 when it cannot be told.
    int64_t position();
    // The size, -1 when it cannot be told.
    int64_t currentSize();
    bool seekTo(int64_t position) { return seek(position, kMediaSeekSet, nullptr); }
    bool skip(int64_t count) { return seek(count, kMediaSeekCurrent, nullptr); }
    // Reads exactly count bytes; false (and the bytes read so far
    // consumed) when fewer are there.
    bool readExactly(void* destination, size_t count);

protected:
    PlatformCriticalSection mutex_;

private:
    int64_t saved_ = -1;
};

// Holds a source's lock for a reader: restores the saved position on
// entry and unlocks without saving unless consume() was called, so that a
// reader that comes short reads the same bytes again next time.
class MediaReadScope {
public:
    explicit MediaReadScope(MediaDataSource* source) : source_(source) { source_->lock(MediaLockPosition::Restore); }
    ~MediaReadScope() { source_->unlock(save_ ? MediaUnlockPosition::Save : MediaUnlockPosition::Keep); }
    MediaReadScope(const MediaReadScope&) = delete;
    MediaReadScope& operator=(const MediaReadScope&) = delete;
    void consume() { save_ = true; }

private:
    MediaDataSource* source_;
    bool save_ = false;
};

}  // namespace tuvo
