// Scratch memory of a painting thread: coverage runs, active edges and a
// byte arena, one set per paint-thread index (0 for the owner's thread, i + 1
// for band i). Entries and per-thread fill clones come from blocks that are
// kept across paints and rewound, never freed one by one, so painting makes
// no heap allocation once the pools have grown.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tuvo {

// Fixed-size entries in blocks, each block's first on a cache line (with an
// entry size of whole lines, every entry); the block table doubles as needed.
class RasterEntryPool {
public:
    RasterEntryPool() = default;
    ~RasterEntryPool();
    RasterEntryPool(const RasterEntryPool&) = delete;
    RasterEntryPool& operator=(const RasterEntryPool&) = delete;

    // Drops every block and starts empty with the new geometry.
    void reset(int32_t entriesPerBlock, int32_t entrySize);
    // An entry, or null when the block table cannot grow.
    void* take();
    // Frees every block after the first; the pool continues in the first.
    void rewind();
    // The next take starts again at the first entry of the first block.
    void restartRow();

    int32_t entrySize() const { return entrySize_; }
    int32_t blockIndex() const { return blockIndex_; }
    int32_t tableSize() const { return tableSize_; }

private:
    bool growTable();

    int32_t used_ = 0;
    int32_t perBlock_ = 0;
    uint8_t* current_ = nullptr;
    uint8_t** table_ = nullptr;
    int32_t blockIndex_ = -1;
    int32_t tableSize_ = 0;
    int32_t entrySize_ = 0;
};

enum class ArenaZero : uint8_t { No, Yes };

// A bump allocator over 65536-byte blocks. The block table starts with 1024
// slots and grows by doubling when a paint needs more blocks.
class RasterArena {
public:
    static constexpr int32_t kBlockSize = 65536;
    static constexpr int32_t kInitialTable = 1024;

    RasterArena() = default;
    ~RasterArena();
    RasterArena(const RasterArena&) = delete;
    RasterArena& operator=(const RasterArena&) = delete;

    // size rounded up to 8 bytes; null only when the block table cannot grow.
    void* allocate(size_t size, ArenaZero zero);
    template <typename T>
    T* allocateZeroed() {
        return static_cast<T*>(allocate(sizeof(T), ArenaZero::Yes));
    }
    void rewind();

    int32_t blockIndex() const { return blockIndex_; }
    int32_t tableSize() const { return tableSize_; }

private:
    bool growTable();

    size_t offset_ = 0;
    size_t currentSize_ = 0;
    uint8_t* current_ = nullptr;
    struct Block {
        uint8_t* memory;
        size_t size;
    };
    Block* table_ = nullptr;
    int32_t blockIndex_ = -1;
    int32_t tableSize_ = 0;
};

// The three pools of one thread index.
struct RasterScratch {
    static constexpr int32_t kRunsPerBlock = 282;
    static constexpr int32_t kEdgesPerBlock = 819;

    RasterEntryPool runs;
    RasterEntryPool edges;
    RasterArena arena;
    int32_t factor = 0;
};

// The pools of every thread index, made on first use; a new anti-alias
// factor remakes that index's run pool for the new entry size.
class RasterScratchSet {
public:
    static constexpr int32_t kIndexes = 16;
    RasterScratchSet();
    ~RasterScratchSet();
    RasterScratch* pools(int32_t index, int32_t factor);

private:
    std::unique_ptr<RasterScratch> sets_[kIndexes];
};

}  // namespace tuvo
