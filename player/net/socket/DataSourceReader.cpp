/*
 * Keeps a byte queue in a temporary file, with length_ as the write position and position_ as the
 * read position. The file has a single position of its own, so write() and read() each seek before
 * they touch it.
 */
#include "player/net/socket/DataSourceReader.h"

#include <algorithm>

#include "player/media/TempFileDataSource.h"

namespace tuvo {

DataSourceReader::DataSourceReader(std::unique_ptr<TempFileDataSource> source) : source_(std::move(source)) {
    opened_ = source_ && source_->open();
}

DataSourceReader::~DataSourceReader() = default;

bool DataSourceReader::write(const uint8_t* data, uint32_t count) {
    if (count == 0)
        return true;
    if (!opened_ || !data || !source_->seek(int64_t(length_), kMediaSeekSet, nullptr))
        return false;
    if (!source_->write(data, count))
        return false;
    // Counted only on success, so after a failed write the next one starts at the same place.
    length_ += count;
    return true;
}

bool DataSourceReader::skip(uint32_t count) {
    position_ = std::min(position_ + count, length_);
    return true;
}

uint32_t DataSourceReader::available() const {
    return uint32_t(std::min<uint64_t>(length_ - std::min(position_, length_), UINT32_MAX));
}

uint32_t DataSourceReader::read(uint8_t* dest, uint32_t count, Read how) {
    count = std::min(count, available());
    if (count == 0 || !dest || !opened_ || !source_->seek(int64_t(position_), kMediaSeekSet, nullptr))
        return 0;
    size_t got = 0;
    // The source may return less than asked; the loop goes on until the count is met or a read
    // fails or brings nothing.
    while (got < count) {
        size_t n = 0;
        if (!source_->read(dest + got, count - got, &n) || n == 0)
            break;
        got += n;
    }
    if (how == Read::Consume)
        position_ += got;
    return uint32_t(got);
}

void DataSourceReader::clear() {
    position_ = length_ = 0;
    // If reopening fails, later writes are refused and reads return 0.
    opened_ = source_ && source_->reopen() && source_->isOpen();
}

// May also go back, as bytes already read remain in the file.
void DataSourceReader::seek(uint64_t position) {
    if (position <= length_)
        position_ = position;
}

}  // namespace tuvo
