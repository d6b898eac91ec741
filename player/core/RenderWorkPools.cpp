/*
 * Allocates and frees the chunk pointer array; the chunks themselves are only freed here, never
 * made.
 */
#include "player/core/RenderWorkPools.h"

#include "vm/gc/HeapInstance.h"

namespace tuvo {

template <class Counter>
ChunkTable<Counter>::ChunkTable(Counter value, int32_t count) : counters{value, value} {
    // With 8-byte pointers, 2^29 entries would take 2^32 bytes, so the largest accepted table
    // stays just under 4 GiB.
    if (count < 0 || int64_t(count) >= (int64_t(1) << 29))
        abortOnTooLargeAllocation();
    chunkCount = count;
    if (count)
        chunks = static_cast<void**>(systemMalloc(size_t(count) * sizeof(void*), SystemZero));
}

template <class Counter>
ChunkTable<Counter>::~ChunkTable() {
    for (int32_t i = 0; i < chunkCount && chunks[i]; ++i)
        systemFree(chunks[i]);
    systemFree(chunks);
}

template class ChunkTable<int32_t>;
template class ChunkTable<int64_t>;

}  // namespace tuvo
