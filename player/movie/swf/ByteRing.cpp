/*
 * Moves bytes through a fixed circular buffer, where writes advance one offset, skips the other,
 * and size tells how much is held.
 */
#include "player/movie/swf/ByteRing.h"

#include <algorithm>
#include <cstring>

namespace tuvo {

int32_t ByteRing::write(const uint8_t* data, int32_t n) {
    // A write is all or nothing, and one that exactly matches the free space is refused too.
    if (n <= 0 || n >= freeSpace())
        return 0;
    // With 10 bytes left before the buffer's end, a write of 30 puts 10 there and 20 at the start.
    int32_t first = std::min(n, kCapacity - writeOffset);
    std::memcpy(bytes + writeOffset, data, static_cast<size_t>(first));
    std::memcpy(bytes, data + first, static_cast<size_t>(n - first));
    writeOffset = (writeOffset + n) % kCapacity;
    size += n;
    return n;
}

int32_t ByteRing::peek(int32_t offset, uint8_t* out, int32_t n) const {
    if (offset < 0 || n <= 0 || size < offset + 1)
        return 0;
    // Holding 5 bytes, a peek of 4 at offset 3 returns 2.
    int32_t count = std::min(n, size - offset);
    int32_t start = (readOffset + offset) % kCapacity;
    int32_t first = std::min(count, kCapacity - start);
    std::memcpy(out, bytes + start, static_cast<size_t>(first));
    std::memcpy(out + first, bytes, static_cast<size_t>(count - first));
    return count;
}

int32_t ByteRing::read(uint8_t* out, int32_t n, RingRead mode) {
    int32_t count = peek(0, out, n);
    if (mode == RingRead::Consume)
        skip(count);
    return count;
}

int32_t ByteRing::skip(int32_t n) {
    int32_t count = std::clamp(n, 0, size);
    readOffset = (readOffset + count) % kCapacity;
    size -= count;
    return count;
}

}  // namespace tuvo
