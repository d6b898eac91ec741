// The reading primitives of the MP4 parsers over a media source: big-endian
// integers of 1 to 8 bytes, zero-terminated texts and skips. A short read
// (or a request over 8 bytes) sets the error flag and gives 0; later reads
// go on, so a handler checks the flag once per unit it reads.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "player/media/MediaDataSource.h"

namespace tuvo {

class Mp4BoxReader {
public:
    explicit Mp4BoxReader(MediaDataSource* source) : source_(source) {}

    uint64_t readUnsigned(int32_t bytes);
    uint8_t u8() { return uint8_t(readUnsigned(1)); }
    uint16_t u16() { return uint16_t(readUnsigned(2)); }
    uint32_t u24() { return uint32_t(readUnsigned(3)); }
    uint32_t u32() { return uint32_t(readUnsigned(4)); }
    uint64_t u64() { return readUnsigned(8); }
    // Bytes up to a zero byte or max bytes, without the zero.
    std::string readString(size_t max);
    // Exactly count bytes (the error flag when fewer are there).
    bool readBytes(void* out, size_t count);
    bool readBytes(std::vector<uint8_t>& out, size_t count);
    bool skip(int64_t count);

    int64_t position() { return source_->position(); }
    bool seekTo(int64_t position) { return source_->seekTo(position); }
    bool failed() const { return error_; }
    void clearError() { error_ = false; }
    MediaDataSource* source() const { return source_; }

private:
    MediaDataSource* source_;
    bool error_ = false;
};

}  // namespace tuvo
