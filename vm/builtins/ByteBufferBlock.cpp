/*
 * Carries a storage block from creation to release. assign writes the guarded fields with their
 * check words, which every later read compares, so these fields must not be stored directly.
 * Storage replaced while shared waits in the retired list until destroy frees it with the block.
 */
#include "vm/builtins/ByteBufferBlock.h"

#include <unistd.h>

#include <new>

#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/FixedMalloc.h"

namespace tuvo {

BufferCookies readBufferCookies() {
    BufferCookies read{};
    if (!vmReadRandomBytes(&read, sizeof read)) {
        static const char text[] = "tuvo: cannot read random bytes for the buffer cookies\n";
        ssize_t ignored = ::write(2, text, sizeof text - 1);
        (void)ignored;
        __builtin_trap();
    }
    return read;
}

void haltOnBufferCorruption() {
    // A plain store to address 0: the fault stops the process where it
    // stands, with nothing unwound.
    *static_cast<volatile uint32_t*>(nullptr) = 0xdeadbeef;
    __builtin_trap();
}

ByteBufferBlock* ByteBufferBlock::create() {
    return ::new (gFixedMalloc->alloc(sizeof(ByteBufferBlock))) ByteBufferBlock();
}

void ByteBufferBlock::assign(uint8_t* data, uint32_t capacity, uint32_t length, Ownership ownership) {
    uint32_t cookie = bufferCheckCookie();
    data_ = data;
    // The high half of the pointer is folded into the low half, so a change in either 32-bit half
    // alone breaks the match.
    dataCheck_ = uint32_t(uintptr_t(data)) ^ uint32_t(uintptr_t(data) >> 32) ^ cookie;
    capacity_ = capacity;
    capacityCheck_ = capacity ^ cookie;
    borrowed_ = ownership == Ownership::Borrowed ? ~0u : 0u;
    borrowedCheck_ = borrowed_ ^ cookie;
    setLength(length);
}

void ByteBufferBlock::freeStorage(uint8_t* data) {
    if (data)
        gFixedMalloc->free(data);
}

void ByteBufferBlock::retire(uint8_t* data) {
    if (!data)
        return;
    lock_.lock();
    retired_.push_back(data);
    lock_.unlock();
}

void ByteBufferBlock::destroy() {
    uint8_t* bytes = data();
    if (bytes && !borrowed())
        freeStorage(bytes);
    // Retired storage is freed whatever the borrowed flag says, so only storage the block owned
    // may be passed to retire.
    for (uint8_t* old : retired_)
        freeStorage(old);
    lock_.reset();
    this->~ByteBufferBlock();
    gFixedMalloc->free(this);
}

}  // namespace tuvo
