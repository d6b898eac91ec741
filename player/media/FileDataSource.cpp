#include "player/media/FileDataSource.h"

namespace tuvo {

bool FileDataSource::open() {
    TMutex hold(mutex_);
    std::unique_ptr<PlatformFileStream> file = files_ ? files_->openForReading(path_.c_str()) : nullptr;
    bool opened = file != nullptr;
    setFile(std::move(file));
    return opened;
}

}  // namespace tuvo
