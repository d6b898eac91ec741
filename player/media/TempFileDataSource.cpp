/*
 * Replaces the base class's file under mutex_; a failed open() also drops the previous file.
 */
#include "player/media/TempFileDataSource.h"

namespace tuvo {

bool TempFileDataSource::open() {
    TMutex hold(mutex_);
    std::unique_ptr<PlatformFileStream> file = files_ ? files_->openTemporaryFile() : nullptr;
    bool opened = file != nullptr;
    setFile(std::move(file));
    return opened;
}

bool TempFileDataSource::reopen() {
    TMutex hold(mutex_);
    if (!isOpen())
        return true;
    // Cleared first, so the old file goes before another is requested.
    setFile(nullptr);
    return open();
}

}  // namespace tuvo
