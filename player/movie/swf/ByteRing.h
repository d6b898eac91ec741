// The ring buffer that MP3 data passes through while it is cut into stream
// frames as it arrives.
#pragma once

#include <cstdint>

namespace tuvo {

// Whether a read takes the bytes out of the ring.
enum class RingRead { Peek, Consume };

struct ByteRing {
    static constexpr int32_t kCapacity = 10000;

    uint8_t bytes[kCapacity];
    int32_t writeOffset = 0;
    int32_t readOffset = 0;
    int32_t size = 0;  // bytes buffered

    int32_t freeSpace() const { return kCapacity - size; }
    // Appends n bytes and returns n, or 0 (nothing written) when n is not
    // smaller than the free space.
    int32_t write(const uint8_t* data, int32_t n);
    // Up to n bytes starting `offset` bytes after the read offset, without
    // consuming them; 0 when fewer than offset + 1 bytes are buffered.
    int32_t peek(int32_t offset, uint8_t* out, int32_t n) const;
    // Up to n bytes from the read offset, taken out when `mode` consumes.
    int32_t read(uint8_t* out, int32_t n, RingRead mode);
    // Drops up to n bytes from the read offset.
    int32_t skip(int32_t n);
};

}  // namespace tuvo
