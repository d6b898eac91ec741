// The chunk tables of the renderer's work pools: three kinds of table, each
// a zero-filled array of chunk pointers with two counters, the current chunk
// and index; the player keeps one of each per render slot (sixteen slots,
// CorePlayer::renderWorkPools). A table frees its chunks (systemMalloc
// blocks, in table order up to the first empty entry) and then itself.
// Chunk counts below 0 or of 2^29 or more are too-large allocations.
#pragma once

#include <cstdint>
#include <memory>

namespace tuvo {

template <class Counter>
class ChunkTable {
public:
    ChunkTable(Counter value, int32_t chunkCount);
    ~ChunkTable();
    ChunkTable(const ChunkTable&) = delete;
    ChunkTable& operator=(const ChunkTable&) = delete;

    Counter counters[2];
    void* current = nullptr;
    void** chunks = nullptr;
    int32_t index = -1;
    int32_t chunkCount = 0;
};

// The first kind also records its size: level x 192 + 40.
class SizedChunkTable : public ChunkTable<int32_t> {
public:
    SizedChunkTable(int32_t level, int32_t value, int32_t chunkCount)
        : ChunkTable<int32_t>(value, chunkCount), level(level), size(level * 192 + 40) {}
    int32_t level;
    int32_t size;
};

// The three tables of one render slot.
struct RenderWorkPools {
    std::unique_ptr<SizedChunkTable> first;   // (level, 282, 1024), remade when the level changes
    std::unique_ptr<ChunkTable<int32_t>> second;  // (819, 1024), made once
    std::unique_ptr<ChunkTable<int64_t>> third;   // (65536, 1024), made once
};

constexpr int32_t kRenderSlotCount = 16;

}  // namespace tuvo
