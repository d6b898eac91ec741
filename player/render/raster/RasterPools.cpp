/*
 * Hands out scratch memory from blocks held in a growing table, in two forms: fixed-size entries
 * and byte ranges of varying size. Both serve a request from the current block while it fits, else
 * step to the next table slot and allocate a block there if the slot is empty. Slots fill in index
 * order, so the first null slot ends the walks that free blocks. Rewinding keeps the first block,
 * which makes pointers handed out earlier invalid. The set at the end builds one group of pools
 * per thread index and takes no lock, so an index belongs to one thread at a time.
 */
#include "player/render/raster/RasterPools.h"

#include <cstring>

#include "player/render/raster/RasterScan.h"
#include "vm/gc/HeapInstance.h"

namespace tuvo {

namespace {

// Tables of 2^28 entries or more are refused (the take answers null).
constexpr int64_t kMaxTableEntries = int64_t(1) << 28;

// Entries start on a cache line: a block is allocated a line longer and its
// entries begin at the first line boundary in it.
constexpr uintptr_t kLine = 64;

// Rounds up to a multiple of 64: 0x1010 gives 0x1040, and 0x1040 stays. The table keeps the
// unrounded pointer, since that is the one to free.
uint8_t* firstEntry(uint8_t* block) {
    return reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(block) + kLine - 1) & ~(kLine - 1));
}

}  // namespace

RasterEntryPool::~RasterEntryPool() { reset(0, 0); }

void RasterEntryPool::reset(int32_t entriesPerBlock, int32_t entrySize) {
    if (table_) {
        for (int32_t i = 0; i < tableSize_ && table_[i]; ++i)
            systemFree(table_[i]);
        systemFree(table_);
    }
    table_ = nullptr;
    tableSize_ = 0;
    current_ = nullptr;
    blockIndex_ = -1;
    perBlock_ = entriesPerBlock;
    // A full count with no current block sends the first take to the table, so no block is
    // allocated until an entry is wanted. With zero entries there is no table either, and take
    // answers null.
    used_ = entriesPerBlock;
    entrySize_ = entrySize;
    if (entriesPerBlock > 0) {
        tableSize_ = 1024;
        table_ = static_cast<uint8_t**>(systemMalloc(sizeof(uint8_t*) * tableSize_, SystemZero));
    }
}

bool RasterEntryPool::growTable() {
    int64_t size = static_cast<int64_t>(tableSize_) * 2;
    if (size >= kMaxTableEntries)
        return false;
    auto* grown = static_cast<uint8_t**>(systemMalloc(sizeof(uint8_t*) * static_cast<size_t>(size), SystemMayFail));
    if (!grown)
        return false;
    std::memcpy(grown, table_, sizeof(uint8_t*) * tableSize_);
    // The new half must read as null, because a null slot means both "allocate here" and "end of
    // the blocks".
    std::memset(grown + tableSize_, 0, sizeof(uint8_t*) * static_cast<size_t>(size - tableSize_));
    systemFree(table_);
    table_ = grown;
    tableSize_ = static_cast<int32_t>(size);
    return true;
}

void* RasterEntryPool::take() {
    if (used_ < perBlock_)
        return current_ + static_cast<size_t>(used_++) * entrySize_;
    if (!table_)
        return nullptr;
    // Checked before the index moves, so a failed growth leaves the pool as it was and a later
    // take tries again.
    if (blockIndex_ + 1 >= tableSize_ && !growTable())
        return nullptr;
    ++blockIndex_;
    // After restartRow the slot may still hold its block, which is reused with its old contents;
    // the caller must fill in the entry.
    if (!table_[blockIndex_]) {
        size_t bytes = checkedSizeMultiply(static_cast<size_t>(perBlock_), static_cast<size_t>(entrySize_));
        // Leaves room for the extra line added below, so the sum stays within 32 bits.
        if (bytes > 0xfffffffeu - kLine)
            abortOnTooLargeAllocation();
        table_[blockIndex_] = static_cast<uint8_t*>(systemMalloc(bytes + kLine));
    }
    current_ = firstEntry(table_[blockIndex_]);
    used_ = 1;
    return current_;
}

void RasterEntryPool::rewind() {
    if (!table_)
        return;
    for (int32_t i = 1; i < tableSize_ && table_[i]; ++i) {
        systemFree(table_[i]);
        table_[i] = nullptr;
    }
    if (table_[0]) {
        blockIndex_ = 0;
        current_ = firstEntry(table_[0]);
        used_ = 0;
    } else {
        blockIndex_ = -1;
        current_ = nullptr;
        used_ = perBlock_;
    }
}

// Unlike rewind, frees nothing: the blocks stay in the table and later takes walk through them
// again, overwriting the entries given out before.
void RasterEntryPool::restartRow() {
    used_ = perBlock_;
    blockIndex_ = -1;
    current_ = nullptr;
}

RasterArena::~RasterArena() {
    if (!table_)
        return;
    for (int32_t i = 0; i < tableSize_ && table_[i].memory; ++i)
        systemFree(table_[i].memory);
    systemFree(table_);
}

bool RasterArena::growTable() {
    int64_t size = tableSize_ ? static_cast<int64_t>(tableSize_) * 2 : kInitialTable;
    if (size >= kMaxTableEntries)
        return false;
    auto* grown = static_cast<Block*>(systemMalloc(sizeof(Block) * static_cast<size_t>(size), SystemMayFail));
    if (!grown)
        return false;
    if (table_)
        std::memcpy(grown, table_, sizeof(Block) * tableSize_);
    // On the first growth tableSize_ is still 0, so this clears the whole table of 1024 slots.
    std::memset(grown + tableSize_, 0, sizeof(Block) * static_cast<size_t>(size - tableSize_));
    if (table_)
        systemFree(table_);
    table_ = grown;
    tableSize_ = static_cast<int32_t>(size);
    return true;
}

void* RasterArena::allocate(size_t size, ArenaZero zero) {
    size = (size + 7) & ~size_t(7);
    void* p;
    // The comparison is strict: with 8 bytes left in a block, a request for 8 moves on to the next
    // block.
    if (current_ && offset_ + size < currentSize_) {
        p = current_ + offset_;
        offset_ += size;
    } else {
        if (blockIndex_ + 1 >= tableSize_ && !growTable())
            return nullptr;
        ++blockIndex_;
        Block& block = table_[blockIndex_];
        if (block.memory && block.size < size) {
            // A kept block too small for this request: replace it.
            systemFree(block.memory);
            block.memory = nullptr;
        }
        if (!block.memory) {
            // A request above 65536 bytes gets a block of exactly its rounded size, which it
            // fills, so the following request opens another.
            size_t bytes = size > static_cast<size_t>(kBlockSize) ? size : static_cast<size_t>(kBlockSize);
            if (bytes > 4294967294u)
                abortOnTooLargeAllocation();
            block.memory = static_cast<uint8_t*>(systemMalloc(bytes));
            block.size = bytes;
        }
        current_ = block.memory;
        currentSize_ = block.size;
        offset_ = size;
        p = current_;
    }
    // Cleared per request, not per block, as the block kept by rewind still holds earlier bytes.
    if (zero == ArenaZero::Yes)
        std::memset(p, 0, size);
    return p;
}

void RasterArena::rewind() {
    if (!table_)
        return;
    for (int32_t i = 1; i < tableSize_ && table_[i].memory; ++i) {
        systemFree(table_[i].memory);
        table_[i] = {nullptr, 0};
    }
    if (table_[0].memory) {
        blockIndex_ = 0;
        current_ = table_[0].memory;
        currentSize_ = table_[0].size;
        offset_ = 0;
    } else {
        blockIndex_ = -1;
        current_ = nullptr;
        currentSize_ = 0;
        offset_ = 0;
    }
}

RasterScratchSet::RasterScratchSet() = default;
RasterScratchSet::~RasterScratchSet() = default;

RasterScratch* RasterScratchSet::pools(int32_t index, int32_t factor) {
    if (index < 0 || index >= kIndexes)
        return nullptr;
    std::unique_ptr<RasterScratch>& set = sets_[index];
    if (!set) {
        set = std::make_unique<RasterScratch>();
        set->edges.reset(RasterScratch::kEdgesPerBlock, static_cast<int32_t>(sizeof(ActiveEdge)));
    }
    // A new set has factor 0, so its first call with another factor builds the run pool. With
    // 8-byte pointers, factor 4 needs 48 + 4 * 25 * 8 = 848 bytes a run. The reset frees all
    // earlier runs of this index, so none may be in use when the factor changes; edges and arena
    // are untouched.
    if (set->factor != factor) {
        set->factor = factor;
        set->runs.reset(RasterScratch::kRunsPerBlock, CoverageRun::entrySize(factor));
    }
    return set.get();
}

}  // namespace tuvo
