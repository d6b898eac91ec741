// ByteQueue: the first-in first-out byte queue between a producer (the
// network poll, a platform thread's delivery) and a consumer (script
// reads). ByteChainBuffer is the in-memory form. Nothing here locks: the
// owner serialises every call (on the player's main thread).
#pragma once

#include <cstdint>

namespace tuvo {

class ByteQueue {
public:
    virtual ~ByteQueue() = default;
    // Appends count bytes; true on success.
    virtual bool write(const uint8_t* data, uint32_t count) = 0;
    // Drops count bytes from the front; false (and nothing dropped) when
    // count exceeds what is available.
    virtual bool skip(uint32_t count) = 0;
    virtual bool isEmpty() const = 0;
    // Bytes that can be read.
    virtual uint32_t available() const = 0;
    // The bound growth stays below; 0: none.
    virtual void setLimit(uint32_t bytes) = 0;
    // The total length when the queue knows one, else 0.
    virtual uint64_t length() const = 0;
    // Copies count bytes to dest, consuming them unless Peek. A count
    // beyond available() is cut to it: the copy never reads past the
    // queue. Answers the bytes copied.
    enum class Read : uint8_t { Consume, Peek };
    virtual uint32_t read(uint8_t* dest, uint32_t count, Read how) = 0;
    virtual void clear() = 0;
    virtual void seek(uint64_t position) = 0;
    virtual uint64_t position() const = 0;
};

}  // namespace tuvo
