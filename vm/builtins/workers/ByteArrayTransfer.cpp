/*
 * Sends a byte array along one of two routes, picked in fromArray on the sender: a counted
 * reference to its block, or a copy under a fresh id. toValue follows the same route in the
 * receiver, looking first for an object registered under that block or id and creating and
 * registering one only when none is found.
 */
#include "vm/builtins/workers/ByteArrayTransfer.h"

#include <atomic>

#include "BuiltinClassNumbers.h"
#include "vm/builtins/ByteArrayObject.h"
#include "vm/exec/Toplevel.h"

namespace tuvo {

namespace {

// Transfer ids count up from 1 and start again at 1 before 2^52; fetch_add
// keeps two senders at the same moment apart.
uint64_t nextTransferId() {
    static std::atomic<uint64_t> counter{0};
    constexpr uint64_t kLimit = uint64_t(1) << 52;
    for (;;) {
        uint64_t id = counter.fetch_add(1, std::memory_order_relaxed) + 1;
        if (id < kLimit)
            return id;
        // The reset succeeds only while the counter still holds this thread's id; if another
        // sender has moved it, the loop simply tries again.
        uint64_t seen = id;
        counter.compare_exchange_strong(seen, 0, std::memory_order_relaxed);
    }
}

}  // namespace

ByteArrayTransfer* ByteArrayTransfer::fromArray(Toplevel* sender, ByteArrayObject* array) {
    ByteArrayCore& bytes = array->bytes();
    auto* t = new ByteArrayTransfer();
    if (bytes.shareable()) {
        // Borrowed bytes become the block's own before another worker sees
        // them (MemoryError 1000 when they cannot; nothing is sent).
        if (bytes.isBorrowed())
            bytes.dataForWrite();
        t->block_ = bytes.block();
        // This count keeps the bytes alive while the transfer is under way, even if the sender
        // drops its array; the destructor gives it back.
        t->block_->retain();
        sender->wrapperForRecord(t->block_, array);
        return t;
    }
    uint32_t n = bytes.length();
    if (n)
        t->copy_.assign(bytes.data(), bytes.data() + n);
    t->id_ = nextTransferId();
    sender->wrapperForId(t->id_, array);
    return t;
}

ByteArrayTransfer::~ByteArrayTransfer() {
    if (block_)
        block_->release();
}

ScriptValue ByteArrayTransfer::toValue(Toplevel* receiver) {
    if (block_) {
        if (ScriptObject* found = receiver->findWrapperForRecord(block_))
            return found->toValue();
        ByteArrayObject* array = newByteArray(receiver);
        array->bytes().adoptSharedBlock(block_);
        receiver->wrapperForRecord(block_, array);
        return array->toValue();
    }
    if (ScriptObject* found = receiver->findWrapperForId(id_))
        return found->toValue();
    ByteArrayObject* array = newByteArray(receiver);
    ByteArrayCore& bytes = array->bytes();
    if (!copy_.empty())
        bytes.write(copy_.data(), uint32_t(copy_.size()));
    // Writing moved the position to the end; the receiver starts reading at byte 0.
    bytes.setPosition(0);
    receiver->wrapperForId(id_, array);
    return array->toValue();
}

}  // namespace tuvo
