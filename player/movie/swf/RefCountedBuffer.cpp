/*
 * Manages the lifetime of shared byte blocks through the holder fields that point at them. wrap
 * builds each block over data, and the adopt functions then mark it as owning that memory. Owned
 * bytes are reported to the collector when adopted, grown or given a collector late, and reported
 * as released when the last reference goes.
 */
#include "player/movie/swf/RefCountedBuffer.h"

#include "platform/linux/port/HeapPlatform.h"
#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Bytes of owned data as the collector counts them: an unknown length
// counts nothing.
size_t reportedBytes(int32_t length) {
    return length == RefCountedBuffer::kLengthUnknown || length < 0 ? 0 : static_cast<size_t>(length);
}

}  // namespace

void RefCountedBuffer::wrap(RefCountedBuffer*& holder, uint8_t* data, int32_t length) {
    if (length < 0)
        return;
    auto* block = static_cast<RefCountedBuffer*>(systemMalloc(sizeof(RefCountedBuffer), SystemZero));
    block->data = data;
    block->length = length;
    block->owned = 0;
    block->collector = holder ? holder->collector : nullptr;
    block->refCount = 1;
    // Released only now because the collector was read from the old block. Other holders of that
    // block keep it alive and do not see the new one.
    release(holder);
    holder = block;
}

void RefCountedBuffer::adopt(RefCountedBuffer*& holder, uint8_t* data, int32_t length) {
    // Tested here as well, because wrap would return without a new block and the lines below would
    // mark the old one as owning data.
    if (length < 0)
        return;
    wrap(holder, data, length);
    holder->owned = kOwnedMalloc;
    if (holder->collector)
        holder->collector->noteExternalAllocation(reportedBytes(length), GC::kExternalDataBuffers);
}

void RefCountedBuffer::adoptPages(RefCountedBuffer*& holder, uint8_t* data, int32_t length, size_t reserved) {
    wrap(holder, data, length);
    holder->owned = kOwnedPages;
    holder->reservedBytes = reserved;
    if (holder->collector)
        holder->collector->noteExternalAllocation(reportedBytes(length), GC::kExternalDataBuffers);
}

void RefCountedBuffer::setLength(int32_t newLength) {
    // Only the growth is reported: going from 65536 to 100000 adds 34464.
    if (owned && collector && newLength > length)
        collector->noteExternalAllocation(reportedBytes(newLength) - reportedBytes(length), GC::kExternalDataBuffers);
    length = newLength;
}

void RefCountedBuffer::release(RefCountedBuffer*& holder) {
    RefCountedBuffer* block = holder;
    holder = nullptr;
    if (!block || --block->refCount > 0)
        return;
    if (block->owned) {
        if (block->owned == kOwnedPages)
            releasePages(block->data, block->reservedBytes);
        else
            systemFree(block->data);
        if (block->collector)
            block->collector->noteExternalRelease(reportedBytes(block->length), GC::kExternalDataBuffers);
    }
    systemFree(block);
}

void RefCountedBuffer::assignRef(RefCountedBuffer*& holder, RefCountedBuffer* other) {
    if (holder == other)
        return;
    // Counted before the old block is released, so other keeps a reference of its own throughout.
    if (other)
        ++other->refCount;
    release(holder);
    holder = other;
}

void RefCountedBuffer::ensure(RefCountedBuffer*& holder, GC* collector) {
    if (!holder) {
        auto* block = static_cast<RefCountedBuffer*>(systemMalloc(sizeof(RefCountedBuffer), SystemZero));
        block->refCount = 1;
        holder = block;
    }
    if (!holder->collector && collector) {
        holder->collector = collector;
        // Data adopted without a collector was never reported, so its full length is reported now
        // to balance the later release.
        if (holder->owned)
            collector->noteExternalAllocation(reportedBytes(holder->length), GC::kExternalDataBuffers);
    }
}

}  // namespace tuvo
