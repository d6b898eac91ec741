#include "player/media/FileDataSource.h"

namespace tuvo {

bool FileDataSource::open() {
    TMutex hold(mutex_);
    std::unique_ptr<PlatformFileStream> file;
    if (files_)
        file = naming_ == Naming::ConfinedUrl ? files_->openURLForReading(name_.c_str()) : files_->openForReading(name_.c_str());
    bool opened = file != nullptr;
    setFile(std::move(file));
    return opened;
}

}  // namespace tuvo
