// The growable byte storage behind every ByteArray and every native class
// that hands bytes to scripts: a read/write position over a counted
// ByteBufferBlock, the raw reads and writes of DataReader and DataWriter,
// bytes borrowed from another object until the first write
// (copy-on-write), and the domain-memory users that must hear of every move
// of the storage.
//
// Lengths, positions and counts are u32. Storage comes from FixedMalloc in
// its may-fail mode and is counted as external memory of the collector, so
// a script that asks for too much gets MemoryError 1000, never a heap abort.
// Growth doubles with a floor of 4096 bytes; the length setter allocates
// exactly (and rounds lengths of 24 MiB and more to multiples of 24 MiB, so
// very large arrays do not double). Right after a reallocation the bytes
// from the length to the capacity are zero; a shrink keeps the storage and
// its bytes.
#pragma once

#include <cstdint>

#include "vm/builtins/ByteBufferBlock.h"
#include "vm/builtins/DataReader.h"
#include "vm/exec/ScriptDomain.h"
#include "vm/gc/GC.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

class WeakPointerList;

class ByteArrayCore : public DataReader, public DataWriter {
public:
    // Sizes at or above this are refused with MemoryError 1000.
    static constexpr uint32_t kMaxCapacity = 0xFFFFE000u;
    // The least capacity of a growing array.
    static constexpr uint32_t kMinGrowth = 4096;
    // Setter lengths from this size on are rounded up to its multiples.
    static constexpr uint32_t kLargeLengthStep = 0x1800000u;
    // Domain memory is never shorter than this.
    static constexpr uint32_t kMinDomainMemory = 1024;

    // A fresh, empty core.
    explicit ByteArrayCore(Toplevel* toplevel);
    ~ByteArrayCore() override;
    ByteArrayCore(const ByteArrayCore&) = delete;
    ByteArrayCore& operator=(const ByteArrayCore&) = delete;

    Toplevel* toplevel() const override { return toplevel_; }
    uint32_t available() override;
    void read(void* destination, uint32_t n) override;
    void write(const void* source, uint32_t n) override;
    // Bytes go back by moving the position; an array other workers may
    // share is not rewound.
    bool rewindable() const override { return !shareable_; }
    void rewind(uint32_t n) override { position_ -= n; }

    // Guarded reads of the block.
    uint32_t length() const { return block_->length(); }
    uint32_t capacity() const { return block_->capacity(); }
    bool isBorrowed() const { return block_->borrowed(); }
    // The bytes for reading (null when there is no storage).
    const uint8_t* data() const { return block_->data(); }
    ByteBufferBlock* block() const { return block_.get(); }

    uint32_t position() const { return position_; }
    // Any u32, also past the length.
    void setPosition(uint32_t p) { position_ = p; }

    // The length for producers of bytes: growth allocates at least 4096.
    void setLength(uint32_t n) { setLengthWith(n, LengthRule::Growth); }
    // The script setter's length: exact sizes and the large-length rounding.
    void setLengthFromSetter(uint32_t n) { setLengthWith(n, LengthRule::Setter); }
    // Room for n bytes without changing the length.
    void ensureCapacity(uint32_t n);
    // The data pointer after borrowed bytes were made private.
    uint8_t* dataForWrite();
    // The byte at index, extending the length to index + 1 when needed.
    uint8_t* bytePointerAt(uint32_t index);
    // Borrows length bytes at data, kept alive by owner, until the first
    // write.
    void setCopyOnWriteData(RefCountedObject* owner, const uint8_t* data, uint32_t length);
    // Drops the storage (RangeError 1506 while serving as domain memory).
    void clear();
    // The length changes to replacement when it is expected; the length
    // before is answered. One step for every worker sharing the bytes.
    uint32_t compareAndSwapLength(uint32_t expected, uint32_t replacement);

    // Domain memory: subscribe refuses (false) arrays under 1024 bytes.
    bool subscribe(DomainMemorySubscriber* subscriber);
    void unsubscribe(DomainMemorySubscriber* subscriber);
    // Every core of the calling thread that serves as domain memory and
    // shares its bytes tells its domains where they are now (another
    // worker's safepoint job may have moved them).
    static void refreshThreadDomainMemory();
    bool hasSubscribers() const;

    // The capacity, or 0 for borrowed bytes: what the array's size counts.
    uint32_t accountedCapacity() const;

    // ---- sharing between workers ----
    // A shareable array hands its very block to the workers it is sent to;
    // once shareable it stays so.
    bool shareable() const { return shareable_; }
    void makeShareable() { shareable_ = true; }
    // Set while a player API works on the bytes and cannot cope with
    // another worker changing them.
    bool exclusiveUse() const { return exclusiveUse_; }
    void setExclusiveUse(bool on) { exclusiveUse_ = on; }
    // Whether another core (of this worker or another) refers to the block.
    bool isSharedNow() const { return shareable_ && block_->refCount() > 1; }
    // Makes a fresh core refer to block, shared (and shareable).
    void adoptSharedBlock(ByteBufferBlock* block);

    // The owner's exact tracer calls this.
    void gcTrace(GC* gc) const;

    // ---- storage replacement (compression) ----
    // The storage of the core as it stands, taken out of the block: the
    // block is left empty, the position 0 and the owner null. The caller
    // either installs new storage and releases the old (finishReplacement)
    // or puts the old back (restore).
    struct Storage {
        uint8_t* data = nullptr;
        uint32_t capacity = 0;
        uint32_t length = 0;
        bool borrowed = false;
        uint32_t position = 0;
        RefCountedObject* owner = nullptr;
    };
    Storage detachStorage();
    // Puts detached storage back exactly as it was, freeing whatever the
    // block holds now.
    void restore(const Storage& old);
    // The new content is in place: subscribers hear of a move, owned old
    // bytes are uncounted and freed.
    void finishReplacement(const Storage& old);
    // Grows like ensureCapacity but answers false instead of raising.
    bool tryEnsureCapacity(uint32_t n);

private:
    enum class LengthRule { Growth, Setter };
    void setLengthWith(uint32_t n, LengthRule rule);
    void changeLength(uint32_t n, LengthRule rule);
    void releaseStorage();
    // A transaction around an operation that may move the storage.
    struct Transaction {
        uint8_t* data;
        uint32_t length;
        uint32_t capacity;
        bool borrowed;
        uint32_t required;
    };
    Transaction begin(uint32_t required) const;
    void finish(Transaction& t);
    // Grows to at least required; false (nothing changed) when the size is
    // refused or no memory is left.
    // Exact: an empty array gets just the bytes asked for (the length
    // setter's rule), not the minimum growth.
    enum class Sizing { AtLeastMinimum, Exact };
    bool grow(Transaction& t, uint32_t required, Sizing sizing);
    bool reallocate(Transaction& t, uint32_t target, Sizing sizing);
    void notifySubscribers();
    void freeOwned(uint8_t* data, uint32_t capacity);

    Toplevel* toplevel_;
    GC* gc_;
    WeakPointerList* subscribers_ = nullptr;  // made on the first subscribe
    RCMember<RefCountedObject> owner_;
    uint32_t position_ = 0;
    bool shareable_ = false;
    bool exclusiveUse_ = false;
    MaskedBlockRef block_;
};

}  // namespace tuvo
