// Media bytes in memory, appended as they arrive (a script's bytes, a
// download of known, moderate size). Storage grows in chunks of 256 KiB
// that are never moved, so appending never copies what is stored; the
// chunk table has room for 4 GiB.
#pragma once

#include <memory>

#include "player/media/MediaDataSource.h"

namespace tuvo {

class BufferedDataSource final : public MediaDataSource {
public:
    static constexpr int64_t kChunkBytes = 0x40000;
    static constexpr int64_t kChunkCount = 16384;
    static constexpr int64_t kCapacity = kChunkBytes * kChunkCount;

    // Open from the start.
    BufferedDataSource();
    ~BufferedDataSource() override;

    bool open() override;
    // The new position is limited to the size (not below 0: a negative
    // position reads and writes nothing).
    bool seek(int64_t offset, int32_t origin, int64_t* newPosition) override;
    bool read(void* destination, size_t count, size_t* bytesRead) override;
    // Writes at the position; size and position become the write's end (a
    // write in the middle cuts what followed). A write that would pass the
    // capacity, or whose chunk memory cannot be had, writes nothing and
    // fails.
    bool write(const void* bytes, size_t length) override;
    bool tell(int64_t* position) override;
    bool size(int64_t* size) override;
    bool isOpen() override { return open_; }

private:
    std::unique_ptr<uint8_t*[]> chunks_;
    int64_t size_ = 0;
    int64_t position_ = 0;
    bool open_ = true;
};

}  // namespace tuvo
