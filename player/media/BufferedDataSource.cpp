/*
 * Stores bytes in equal chunks behind a pointer table, with one position shared by reading and
 * writing. Position p lies in chunk p / kChunkBytes at p % kChunkBytes, so copies go piece by
 * piece up to each chunk's end. Since seek() never moves past the size, chunks fill from the front
 * without gaps. The lock covers one call only, so a seek and the read after it are not one step to
 * other threads.
 */
#include "player/media/BufferedDataSource.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tuvo {

// The closing () zeroes the table; a null entry is a chunk not yet allocated.
BufferedDataSource::BufferedDataSource() : chunks_(new uint8_t*[kChunkCount]()) {}

BufferedDataSource::~BufferedDataSource() {
    for (int64_t i = 0; i < kChunkCount && chunks_[i]; ++i)
        std::free(chunks_[i]);
}

bool BufferedDataSource::open() {
    TMutex hold(mutex_);
    open_ = true;
    return true;
}

bool BufferedDataSource::seek(int64_t offset, int32_t origin, int64_t* newPosition) {
    TMutex hold(mutex_);
    int64_t base = origin == kMediaSeekCurrent ? position_ : origin == kMediaSeekEnd ? size_ : 0;
    int64_t at = position_;
    if (origin == kMediaSeekCurrent || origin == kMediaSeekSet || origin == kMediaSeekEnd) {
        // Offsets come from file contents: no overflow past the int64 range.
        if ((offset > 0 && base > INT64_MAX - offset) || (offset < 0 && base < INT64_MIN - offset))
            at = offset > 0 ? INT64_MAX : INT64_MIN;
        else
            at = base + offset;
    }
    // A sum capped at INT64_MAX comes down to the size here. A negative position is kept, and
    // tell() then returns false.
    position_ = std::min(at, size_);
    if (newPosition)
        *newPosition = position_;
    return true;
}

bool BufferedDataSource::read(void* destination, size_t count, size_t* bytesRead) {
    TMutex hold(mutex_);
    *bytesRead = 0;
    // Reading at the end succeeds with zero bytes, so callers must look at *bytesRead.
    if (count == 0 || position_ < 0 || position_ >= size_)
        return true;
    int64_t n = std::min<int64_t>(int64_t(std::min<size_t>(count, UINT32_MAX)), size_ - position_);
    auto* out = static_cast<uint8_t*>(destination);
    int64_t done = 0;
    while (done < n) {
        int64_t at = position_ + done;
        int64_t inChunk = at % kChunkBytes;
        // Reading 1000 bytes at 262000 takes 144 from chunk 0, then 856 from chunk 1.
        int64_t step = std::min(n - done, kChunkBytes - inChunk);
        std::memcpy(out + done, chunks_[at / kChunkBytes] + inChunk, size_t(step));
        done += step;
    }
    position_ += n;
    *bytesRead = size_t(n);
    return true;
}

bool BufferedDataSource::write(const void* bytes, size_t length) {
    TMutex hold(mutex_);
    if (length == 0 || position_ < 0)
        return true;
    // Compared by subtraction, as position_ plus a huge length could overflow.
    if (int64_t(length) > kCapacity - position_)
        return false;
    // One past the last byte; the loop stops at the chunk of end - 1, so a write that exactly
    // fills the table doesn't index past it.
    int64_t end = position_ + int64_t(length);
    // Every chunk the write touches first, so that a failure writes
    // nothing. The position never passes the size, so chunks are taken in
    // table order (the destructor's walk stops at the first empty entry).
    for (int64_t c = position_ / kChunkBytes; c <= (end - 1) / kChunkBytes; ++c) {
        // Chunks obtained before a failure stay in the table for a later write.
        if (!chunks_[c] && !(chunks_[c] = static_cast<uint8_t*>(std::malloc(size_t(kChunkBytes)))))
            return false;
    }
    auto* in = static_cast<const uint8_t*>(bytes);
    int64_t done = 0;
    while (position_ + done < end) {
        int64_t at = position_ + done;
        int64_t inChunk = at % kChunkBytes;
        int64_t step = std::min(end - at, kChunkBytes - inChunk);
        std::memcpy(chunks_[at / kChunkBytes] + inChunk, in + done, size_t(step));
        done += step;
    }
    size_ = position_ = end;
    return true;
}

bool BufferedDataSource::tell(int64_t* position) {
    TMutex hold(mutex_);
    *position = position_;
    return position_ >= 0;
}

bool BufferedDataSource::size(int64_t* size) {
    TMutex hold(mutex_);
    *size = size_;
    return size_ >= 0;
}

}  // namespace tuvo
