// The storage of a byte array: a reference-counted block shared by the cores
// that refer to it (one core, or the cores of several workers).
//
// Every field that decides where bytes are read or written (the data
// pointer, the capacity, the length and the borrowed flag) is kept twice:
// plainly and XORed with a per-process check cookie. Every read compares the
// two and stops the process at once on a mismatch, so that an overwritten
// block (a memory-safety fault elsewhere, or a forged object) never turns
// into a read or write outside the storage. Cores hold their block only
// through its address XORed with a per-process pointer cookie.
#pragma once

#include <cstdint>
#include <vector>

#include "vm/builtins/AtomicRefObject.h"
#include "vm/gc/SpinLock.h"

namespace tuvo {

// The process cookies of byte buffers, read once from the kernel's random
// source; the process stops when it cannot be read. Inline, as every guarded
// read of a block takes one.
struct BufferCookies {
    uint64_t pointer;
    uint32_t check;
};
BufferCookies readBufferCookies();
inline const BufferCookies& bufferCookies() {
    static const BufferCookies cookies = readBufferCookies();
    return cookies;
}
inline uint64_t bufferPointerCookie() { return bufferCookies().pointer; }
inline uint32_t bufferCheckCookie() { return bufferCookies().check; }

// The integrity stop: store to address 0, nothing unwound, no message.
[[noreturn]] void haltOnBufferCorruption();

class ByteBufferBlock final : public AtomicRefObject {
public:
    // A fresh empty block (null, 0, 0, not borrowed) from FixedMalloc (a
    // small record: without memory for it the heap aborts).
    static ByteBufferBlock* create();

    // Guarded reads: each compares the field with its check word.
    uint8_t* data() const {
        if ((uint32_t(uintptr_t(data_)) ^ uint32_t(uintptr_t(data_) >> 32) ^ bufferCheckCookie()) != dataCheck_)
            haltOnBufferCorruption();
        return data_;
    }
    uint32_t capacity() const {
        if ((capacity_ ^ bufferCheckCookie()) != capacityCheck_)
            haltOnBufferCorruption();
        return capacity_;
    }
    // Read under the block's spin lock: other workers may change it.
    uint32_t length() const {
        lock_.lock();
        uint32_t n = length_;
        uint32_t check = lengthCheck_;
        lock_.unlock();
        if ((n ^ bufferCheckCookie()) != check)
            haltOnBufferCorruption();
        return n;
    }
    bool borrowed() const {
        if ((borrowed_ ^ bufferCheckCookie()) != borrowedCheck_ || (borrowed_ != 0 && borrowed_ != ~0u))
            haltOnBufferCorruption();
        return borrowed_ != 0;
    }

    // Writes the four guarded fields with their check words (the length
    // under the spin lock).
    // Borrowed bytes belong to someone else: the block never frees them.
    enum class Ownership { Owned, Borrowed };
    void assign(uint8_t* data, uint32_t capacity, uint32_t length, Ownership ownership);
    // Raises the length to end when it is shorter, in one locked step;
    // returns the length found.
    uint32_t extendLength(uint32_t end) {
        lock_.lock();
        uint32_t n = length_;
        if ((n ^ bufferCheckCookie()) != lengthCheck_) {
            lock_.unlock();
            haltOnBufferCorruption();
        }
        if (n < end) {
            length_ = end;
            lengthCheck_ = end ^ bufferCheckCookie();
        }
        lock_.unlock();
        return n;
    }
    void setLength(uint32_t length) {
        lock_.lock();
        length_ = length;
        lengthCheck_ = length ^ bufferCheckCookie();
        lock_.unlock();
    }

    // Frees storage that the block owns (not borrowed bytes) and nothing
    // else; the caller assigns the new state.
    static void freeStorage(uint8_t* data);
    // Storage this block no longer uses while other workers share it: one
    // of them may still be reading or writing it through the old data
    // pointer, so it is freed only with the block.
    void retire(uint8_t* data);

private:
    ByteBufferBlock() { assign(nullptr, 0, 0, Ownership::Owned); }
    ~ByteBufferBlock() override = default;
    // Count reached 0: frees the owned bytes and the block.
    void destroy() override;

    uint8_t* data_ = nullptr;
    uint32_t capacity_ = 0;
    uint32_t length_ = 0;
    uint32_t borrowed_ = 0;  // 0 or all ones
    uint32_t dataCheck_ = 0;
    uint32_t capacityCheck_ = 0;
    uint32_t lengthCheck_ = 0;
    uint32_t borrowedCheck_ = 0;
    mutable SpinLock lock_;
    std::vector<uint8_t*> retired_;  // under lock_
};

// A one-word counted reference to a block, stored as the block's address
// XOR the pointer cookie (the null reference is the cookie itself).
class MaskedBlockRef {
public:
    MaskedBlockRef() : masked_(bufferPointerCookie()) {}
    ~MaskedBlockRef() { set(nullptr); }
    MaskedBlockRef(const MaskedBlockRef&) = delete;
    MaskedBlockRef& operator=(const MaskedBlockRef&) = delete;

    ByteBufferBlock* get() const { return reinterpret_cast<ByteBufferBlock*>(masked_ ^ bufferPointerCookie()); }
    ByteBufferBlock* operator->() const { return get(); }
    // Retains the new block, stores it, then releases the old one.
    void set(ByteBufferBlock* block) {
        if (block)
            block->retain();
        ByteBufferBlock* old = get();
        masked_ = reinterpret_cast<uintptr_t>(block) ^ bufferPointerCookie();
        if (old)
            old->release();
    }

private:
    uintptr_t masked_;
};

}  // namespace tuvo
