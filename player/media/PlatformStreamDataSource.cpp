/*
 * Forwards media source operations to the current file stream, holding mutex_ throughout so that
 * setFile cannot replace the file in the middle of one. Negative results from the file become a
 * false return here.
 */
#include "player/media/PlatformStreamDataSource.h"

#include <algorithm>

namespace tuvo {

PlatformStreamDataSource::~PlatformStreamDataSource() {
    TMutex hold(mutex_);
    file_.reset();
}

void PlatformStreamDataSource::setFile(std::unique_ptr<PlatformFileStream> file) {
    TMutex hold(mutex_);
    file_ = std::move(file);
}

bool PlatformStreamDataSource::seek(int64_t offset, int32_t origin, int64_t* newPosition) {
    TMutex hold(mutex_);
    int64_t at = -1;
    if (file_) {
        // An origin that is neither set nor end is taken as relative to the current position.
        int32_t from = origin == kMediaSeekSet ? kFileSeekSet : origin == kMediaSeekEnd ? kFileSeekEnd : kFileSeekCurrent;
        at = file_->seek(offset, from);
    }
    if (newPosition)
        *newPosition = at;
    return at >= 0;
}

bool PlatformStreamDataSource::read(void* destination, size_t count, size_t* bytesRead) {
    TMutex hold(mutex_);
    *bytesRead = 0;
    if (!file_)
        return false;
    if (count == 0)
        return true;
    // One call asks for at most UINT32_MAX bytes, so a caller must go by *bytesRead and not by
    // count.
    int64_t n = file_->read(destination, int64_t(std::min<size_t>(count, UINT32_MAX)));
    if (n < 0)
        return false;
    *bytesRead = size_t(n);
    // Reading zero bytes still succeeds.
    return true;
}

bool PlatformStreamDataSource::write(const void* bytes, size_t length) {
    TMutex hold(mutex_);
    // An empty write succeeds without reaching the file, but only while one is open.
    return file_ && (length == 0 || file_->write(bytes, int64_t(length)));
}

bool PlatformStreamDataSource::tell(int64_t* position) {
    TMutex hold(mutex_);
    *position = file_ ? file_->tell() : -1;
    return *position >= 0;
}

bool PlatformStreamDataSource::size(int64_t* size) {
    TMutex hold(mutex_);
    *size = file_ ? file_->size() : 0;
    // An empty file gives 0 and true, a failed query 0 and false.
    if (*size < 0) {
        *size = 0;
        return false;
    }
    return file_ != nullptr;
}

bool PlatformStreamDataSource::isOpen() {
    TMutex hold(mutex_);
    return file_ != nullptr;
}

}  // namespace tuvo
