// A media file on the device, read-only: opened by path through the file
// service given (the file stream's worker has one of its own).
#pragma once

#include <string>

#include "player/media/PlatformStreamDataSource.h"

namespace tuvo {

class FileDataSource final : public PlatformStreamDataSource {
public:
    FileDataSource(std::string path, PlatformFileSystem* files)
        : PlatformStreamDataSource(files), path_(std::move(path)) {}

    bool open() override;
    // Never: the file is the device's.
    bool write(const void*, size_t) override { return false; }

private:
    std::string path_;
};

}  // namespace tuvo
