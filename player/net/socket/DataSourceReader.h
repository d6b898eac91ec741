// DataSourceReader: the byte queue over a temporary file (the media
// layer's TempFileDataSource) for bytes too many to hold in memory while
// they wait to be read: a URL stream's body that its script reads late.
// Writes append at the end, reads take from the read position; the file
// keeps everything written (positions are 64-bit) until clear() starts a
// fresh one.
#pragma once

#include <cstdint>
#include <memory>

#include "player/net/socket/ByteQueue.h"

namespace tuvo {

class TempFileDataSource;

class DataSourceReader final : public ByteQueue {
public:
    // Takes the source and opens it; opened() tells whether that worked.
    explicit DataSourceReader(std::unique_ptr<TempFileDataSource> source);
    ~DataSourceReader() override;
    DataSourceReader(const DataSourceReader&) = delete;
    DataSourceReader& operator=(const DataSourceReader&) = delete;

    bool opened() const { return opened_; }

    // False when the file refused the bytes (then they are not counted).
    bool write(const uint8_t* data, uint32_t count) override;
    // Moves the read position, stopping at the end; always true.
    bool skip(uint32_t count) override;
    bool isEmpty() const override { return position_ >= length_; }
    // What is left to read, held to 32 bits.
    uint32_t available() const override;
    // Stored only: a file has no growth to bound.
    void setLimit(uint32_t bytes) override { limit_ = bytes ? bytes : UINT64_MAX; }
    uint64_t limit() const { return limit_; }
    uint64_t length() const override { return length_; }
    uint32_t read(uint8_t* dest, uint32_t count, Read how) override;
    // Empty again, in a fresh file.
    void clear() override;
    // A position past the length changes nothing.
    void seek(uint64_t position) override;
    uint64_t position() const override { return position_; }

private:
    std::unique_ptr<TempFileDataSource> source_;
    uint64_t position_ = 0;
    uint64_t length_ = 0;
    uint64_t limit_ = UINT64_MAX;
    bool opened_ = false;
};

}  // namespace tuvo
