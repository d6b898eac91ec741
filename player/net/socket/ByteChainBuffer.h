// ByteChainBuffer: a byte queue made of a chain of large nodes that are
// recycled as a ring. Every node is one block of a whole number of 64 KiB
// (a 12-byte header, then 65524 data bytes per 64 KiB); a node the read
// position leaves moves, data and all, to the tail and is written again,
// so a queue that is read as fast as it is written keeps its memory and
// copies nothing twice. Memory goes back only at clear() (beyond 8 KiB of
// capacity) or destruction.
//
// Offsets count from the start of the head node's data; the queue holds
// writeOffset - readOffset bytes. The send queue of every socket, the
// receive queue of script sockets.
#pragma once

#include <atomic>
#include <cstdint>

#include "player/net/socket/ByteQueue.h"

namespace tuvo {

class ByteChainBuffer final : public ByteQueue {
public:
    static constexpr uint32_t kBlockUnit = 65536;
    static constexpr uint32_t kNodeHeaderBytes = 12;
    // Capacity that clear() keeps, and the least a growth allocates.
    static constexpr uint32_t kSmallCapacity = 8192;

    ByteChainBuffer() = default;
    ~ByteChainBuffer() override;
    ByteChainBuffer(const ByteChainBuffer&) = delete;
    ByteChainBuffer& operator=(const ByteChainBuffer&) = delete;

    bool write(const uint8_t* data, uint32_t count) override;
    bool skip(uint32_t count) override;
    bool isEmpty() const override { return readOffset_ == writeOffset_; }
    uint32_t available() const override { return writeOffset_ - readOffset_; }
    void setLimit(uint32_t bytes) override { limit_ = bytes ? bytes : 0xFFFFFFFFu; }
    uint64_t length() const override { return 0; }
    uint32_t read(uint8_t* dest, uint32_t count, Read how) override;
    // Copies up to count bytes to dest and consumes them; the bytes taken.
    uint32_t take(uint8_t* dest, uint32_t count);
    void clear() override;
    void seek(uint64_t) override {}
    uint64_t position() const override { return 0; }

    // The contiguous bytes at the read position inside the head node (at
    // most available()): what one non-blocking send can take at once.
    const uint8_t* headRun(uint32_t* length) const;

    // Room for `want` bytes after the write position (the queue grows when
    // it has less), as at most `maxRuns` contiguous runs: where one
    // scattering read puts what arrives. commit() takes in the first
    // `count` bytes written there. Returns the bytes the runs hold (less
    // than `want` only when `maxRuns` runs end first).
    struct Run {
        uint8_t* data;
        uint32_t length;
    };
    uint32_t reserve(uint32_t want, Run* runs, int maxRuns, int* runCount);
    void commit(uint32_t count) { writeOffset_ += count; }
    // The bytes after the write position that need no growth.
    uint32_t room() const { return capacity_ - writeOffset_; }
    uint32_t capacity() const { return capacity_; }

    // The data bytes of every node of every chain buffer of the process
    // (the memory statistics report them for network buffers).
    static uint64_t totalNodeBytes() { return chainBufferBytes_.load(std::memory_order_relaxed); }

private:
    struct Node;
    void grow(uint32_t count);
    // Moves the head node to the tail; both offsets drop by its size.
    void recycleHead();
    void freeNodes();
    // The bytes at the read position copied out (at most available()),
    // and the read position moved on by count.
    uint32_t copyOut(uint8_t* dest, uint32_t count) const;
    void advance(uint32_t count);
    // The node holding the write offset; *at becomes the offset inside it.
    Node* nodeAtWriteOffset(uint32_t* at) const;

    Node* head_ = nullptr;
    Node* tail_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t limit_ = 0xFFFFFFFFu;
    uint32_t readOffset_ = 0;
    uint32_t writeOffset_ = 0;
    static std::atomic<uint64_t> chainBufferBytes_;
};

}  // namespace tuvo
