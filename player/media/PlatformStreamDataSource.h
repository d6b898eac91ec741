// A media source over a file of the platform's file service: the
// operations go to the open file; without one, seek and tell fail with the
// position -1, and read and size fail with 0.
#pragma once

#include <memory>

#include "player/base/PlatformFileSystem.h"
#include "player/media/MediaDataSource.h"

namespace tuvo {

class PlatformStreamDataSource : public MediaDataSource {
public:
    ~PlatformStreamDataSource() override;

    bool seek(int64_t offset, int32_t origin, int64_t* newPosition) override;
    bool read(void* destination, size_t count, size_t* bytesRead) override;
    bool write(const void* bytes, size_t length) override;
    bool tell(int64_t* position) override;
    bool size(int64_t* size) override;
    bool isOpen() override;

protected:
    explicit PlatformStreamDataSource(PlatformFileSystem* files) : files_(files) {}
    // Under the lock: the file that is now open (null: none).
    void setFile(std::unique_ptr<PlatformFileStream> file);
    PlatformFileSystem* files_;

private:
    std::unique_ptr<PlatformFileStream> file_;
};

}  // namespace tuvo
