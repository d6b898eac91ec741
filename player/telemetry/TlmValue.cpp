/*
 * Keeps a byte buffer with separate read and write positions, either allocated and growing or
 * borrowed from outside at a fixed size; reset() empties it but keeps the memory.
 */
#include "player/telemetry/TlmValue.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tuvo {

// The write position starts at the end, so a new wrapper has no room for writes.
TlmByteArray::TlmByteArray(const uint8_t* data, uint32_t length)
    : TlmWriter(nullptr),
      length_(length),
      capacity_(length),
      readPos_(0),
      writePos_(length),
      data_(const_cast<uint8_t*>(data)),
      owned_(false) {}

TlmByteArray::~TlmByteArray() {
    if (owned_)
        std::free(data_);
}

void TlmByteArray::write(const uint8_t* bytes, uint32_t count) {
    if (count == 0)
        return;
    uint64_t needed = uint64_t(writePos_) + count;
    if (!owned_) {
        // A wrapper never grows: what does not fit is dropped.
        if (needed > capacity_)
            return;
    } else if (needed >= capacity_) {
        if (needed > 0xFFFFFFFFu)
            return;
        // Growth at least doubles, so many small writes cause few reallocations: at capacity 10
        // with 10 bytes written, one more gives max(11, 22) = 22. The cap below keeps the size
        // within uint32.
        uint64_t grown = std::max<uint64_t>(needed, 2 * uint64_t(capacity_) + 2);
        grown = std::min<uint64_t>(grown, 0xFFFFFFFFu);
        auto* fresh = static_cast<uint8_t*>(std::realloc(data_, size_t(grown)));
        if (!fresh)
            std::abort();
        data_ = fresh;
        capacity_ = uint32_t(grown);
    }
    std::memcpy(data_ + writePos_, bytes, count);
    writePos_ += count;
    length_ = std::max(length_, writePos_);
}

uint32_t TlmByteArray::read(uint8_t* dest, uint32_t count) {
    uint32_t n = std::min(count, length_ - readPos_);
    if (n)
        std::memcpy(dest, data_ + readPos_, n);
    readPos_ += n;
    return n;
}

void TlmByteArray::reset() {
    valueCount = 0;
    length_ = 0;
    readPos_ = 0;
    writePos_ = 0;
}

}  // namespace tuvo
