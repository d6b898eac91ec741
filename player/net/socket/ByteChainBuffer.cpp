/*
 * Queues bytes in a linked chain of big blocks, with one read and one write offset that both count
 * from the head node. Writers either copy in through write() or fill the runs from reserve() and
 * then commit() them. Readers copy out, or look at headRun() and then skip(). Whenever reading
 * leaves the head node behind, that node becomes the new tail and both offsets shrink by its size.
 */
#include "player/net/socket/ByteChainBuffer.h"

#include <cstring>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

// The header takes the first 12 bytes of the block; the data follows it.
struct __attribute__((packed)) ByteChainBuffer::Node {
    // Packing keeps the header at 12 bytes with 8-byte pointers; alignment would pad it to 16, and
    // data() would no longer start right behind it.
    Node* next;
    uint32_t size;
    uint8_t* data() { return reinterpret_cast<uint8_t*>(this) + kNodeHeaderBytes; }
};
static_assert(sizeof(void*) + sizeof(uint32_t) == ByteChainBuffer::kNodeHeaderBytes);

std::atomic<uint64_t> ByteChainBuffer::chainBufferBytes_{0};

ByteChainBuffer::~ByteChainBuffer() { freeNodes(); }

void ByteChainBuffer::freeNodes() {
    for (Node* n = head_; n;) {
        Node* next = n->next;
        // Relaxed order is enough for a counter that only feeds statistics.
        chainBufferBytes_.fetch_sub(n->size, std::memory_order_relaxed);
        systemFree(n);
        n = next;
    }
    head_ = tail_ = nullptr;
    capacity_ = 0;
}

// Doubles the capacity, with limit_ holding back only the doubling: the bytes asked for are added
// even beyond it. Blocks are rounded up to 64 KiB including the header. For 100 bytes in an empty
// queue the target becomes 8192, the block 65536 and the capacity 65524.
void ByteChainBuffer::grow(uint32_t count) {
    uint64_t target = uint64_t(capacity_) * 2;
    if (target > limit_)
        target = limit_;
    if (uint64_t(capacity_) + count > target)
        target = uint64_t(capacity_) + count;
    if (target <= kSmallCapacity)
        target = kSmallCapacity;
    // Offsets are 32-bit: a queue never holds 4 GiB.
    if (target > 0xFFFFFFFFu - kBlockUnit)
        abortOnTooLargeAllocation();
    while (capacity_ < target) {
        uint64_t block = (target + kBlockUnit + kNodeHeaderBytes - 1 - capacity_) / kBlockUnit * kBlockUnit;
        auto* node = static_cast<Node*>(systemMalloc(size_t(block)));
        node->next = nullptr;
        node->size = uint32_t(block - kNodeHeaderBytes);
        if (tail_)
            tail_->next = node;
        else
            head_ = node;
        tail_ = node;
        capacity_ += node->size;
        chainBufferBytes_.fetch_add(node->size, std::memory_order_relaxed);
    }
}

// Needs writeOffset_ < capacity_, or the walk would run off the chain. Both callers grow the queue
// first to ensure it.
ByteChainBuffer::Node* ByteChainBuffer::nodeAtWriteOffset(uint32_t* at) const {
    Node* n = head_;
    *at = writeOffset_;
    while (*at >= n->size) {
        *at -= n->size;
        n = n->next;
    }
    return n;
}

bool ByteChainBuffer::write(const uint8_t* data, uint32_t count) {
    if (count == 0)
        return true;
    // Growing already at equality leaves at least one free byte behind the written data.
    if (uint64_t(writeOffset_) + count >= capacity_)
        grow(count);
    uint32_t at = 0;
    Node* n = nodeAtWriteOffset(&at);
    uint32_t left = count;
    while (left) {
        uint32_t take = n->size - at < left ? n->size - at : left;
        std::memcpy(n->data() + at, data, take);
        data += take;
        left -= take;
        at = 0;
        n = n->next;
    }
    writeOffset_ += count;
    return true;
}

// The head must be fully read. With two nodes of 65524 bytes, offsets 65600 and 70000 become 76
// and 4476, so available() stays 4400.
void ByteChainBuffer::recycleHead() {
    Node* n = head_;
    readOffset_ -= n->size;
    writeOffset_ -= n->size;
    // A single node has nowhere to move; relinking it would leave head_ null.
    if (n == tail_)
        return;
    head_ = n->next;
    n->next = nullptr;
    tail_->next = n;
    tail_ = n;
}

uint32_t ByteChainBuffer::copyOut(uint8_t* dest, uint32_t count) const {
    if (!dest || count == 0)
        return 0;
    if (count > available())
        count = available();
    Node* n = head_;
    uint32_t at = readOffset_;
    uint32_t left = count;
    while (left) {
        uint32_t take = n->size - at < left ? n->size - at : left;
        std::memcpy(dest, n->data() + at, take);
        dest += take;
        left -= take;
        at += take;
        // Steps on only while bytes are still wanted, so the tail's null link is never followed.
        if (at == n->size && left) {
            n = n->next;
            at = 0;
        }
    }
    return count;
}

void ByteChainBuffer::advance(uint32_t count) {
    readOffset_ += count;
    while (head_ && readOffset_ >= head_->size && head_ != tail_)
        recycleHead();
}

uint32_t ByteChainBuffer::take(uint8_t* dest, uint32_t count) {
    uint32_t copied = copyOut(dest, count);
    advance(copied);
    return copied;
}

uint32_t ByteChainBuffer::read(uint8_t* dest, uint32_t count, Read how) {
    return how == Read::Peek ? copyOut(dest, count) : take(dest, count);
}

bool ByteChainBuffer::skip(uint32_t count) {
    if (count > available())
        return false;
    // Dropping everything goes through clear(), which resets the offsets and may free the nodes.
    if (count == available()) {
        clear();
        return true;
    }
    advance(count);
    return true;
}

void ByteChainBuffer::clear() {
    readOffset_ = writeOffset_ = 0;
    if (capacity_ > kSmallCapacity)
        freeNodes();
}

// The write offset stays put until commit(). With 100 bytes free in the current node, a want of
// 1000 and maxRuns of 1 answers 100.
uint32_t ByteChainBuffer::reserve(uint32_t want, Run* runs, int maxRuns, int* runCount) {
    *runCount = 0;
    if (want == 0 || maxRuns <= 0)
        return 0;
    if (uint64_t(writeOffset_) + want > capacity_)
        grow(want);
    uint32_t at = 0;
    Node* n = nodeAtWriteOffset(&at);
    uint32_t held = 0;
    while (n && held < want && *runCount < maxRuns) {
        uint32_t take = n->size - at < want - held ? n->size - at : want - held;
        runs[(*runCount)++] = Run{n->data() + at, take};
        held += take;
        at = 0;
        n = n->next;
    }
    return held;
}

// Ends at the node boundary: at read offset 65000 with 1000 bytes queued it gives 524, and the
// others follow once those are skipped.
const uint8_t* ByteChainBuffer::headRun(uint32_t* length) const {
    if (isEmpty()) {
        *length = 0;
        return nullptr;
    }
    uint32_t inNode = head_->size - readOffset_;
    *length = inNode < available() ? inNode : available();
    return head_->data() + readOffset_;
}

}  // namespace tuvo
