#include "vm/builtins/ByteArrayCore.h"

#include <cstring>
#include <new>
#include <vector>

#include "vm/core/ErrorMessages.h"
#include "vm/core/Safepoint.h"
#include "vm/exec/Toplevel.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/lists/WeakPointerList.h"

namespace tuvo {

namespace {

// Runs work that replaces the storage of a block that other workers share
// (its data pointer, capacity or length) as a safepoint job, so that no
// worker is between reading the old pointer and using it; other work, or
// a thread that takes no part in safepoints, runs it directly. Decided
// once, at the start.
template <class Work>
void changeStorage(ByteArrayCore& core, Work&& work) {
    SafepointRecord* record = currentSafepointRecord();
    if (record && core.shareable() && core.block()->refCount() > 1)
        record->manager->runJob(work);
    else
        work();
}

// The cores of this thread that serve as some domain's memory. A job of
// another worker may move the storage of one that it shares: when this
// thread runs again, its domains hear where the bytes are now.
thread_local std::vector<ByteArrayCore*>* tMemoryCores = nullptr;

void forgetMemoryCore(ByteArrayCore* core) {
    if (!tMemoryCores)
        return;
    std::erase(*tMemoryCores, core);
    if (tMemoryCores->empty()) {
        delete tMemoryCores;
        tMemoryCores = nullptr;
    }
}

}  // namespace

void ByteArrayCore::refreshThreadDomainMemory() {
    if (!tMemoryCores)
        return;
    // A copy: a collected subscriber found on the way changes nothing here,
    // but the walk must not depend on that.
    std::vector<ByteArrayCore*> cores(*tMemoryCores);
    for (ByteArrayCore* core : cores)
        if (core->subscribers_ && core->shareable_)
            core->notifySubscribers();
}

ByteArrayCore::ByteArrayCore(Toplevel* toplevel) : toplevel_(toplevel), gc_(gcOf(toplevel)) {
    block_.set(ByteBufferBlock::create());
}

ByteArrayCore::~ByteArrayCore() {
    ByteBufferBlock* b = block_.get();
    if (b && b->refCount() == 1) {
        uint8_t* bytes = b->data();
        if (bytes && !b->borrowed())
            freeOwned(bytes, b->capacity());
        b->assign(nullptr, 0, 0, ByteBufferBlock::Ownership::Owned);
    }
    block_.set(nullptr);
    if (subscribers_)
        forgetMemoryCore(this);
    delete subscribers_;
}

void ByteArrayCore::adoptSharedBlock(ByteBufferBlock* block) {
    block_.set(block);
    shareable_ = true;
    position_ = 0;
}

void ByteArrayCore::gcTrace(GC* gc) const {
    gc->markObject(owner_.get());
    if (subscribers_)
        subscribers_->markStorage(gc);
}

uint32_t ByteArrayCore::available() {
    uint32_t n = length();
    return position_ >= n ? 0 : n - position_;
}

namespace {

// Copies n bytes that may overlap: the sizes of the typed reads and writes
// go through a register (read whole, then written), the rest to memmove.
inline void copyBytes(void* to, const void* from, uint32_t n) {
    switch (n) {
    case 0: return;
    case 1: *static_cast<uint8_t*>(to) = *static_cast<const uint8_t*>(from); return;
    case 2: {
        uint16_t v;
        std::memcpy(&v, from, 2);
        std::memcpy(to, &v, 2);
        return;
    }
    case 4: {
        uint32_t v;
        std::memcpy(&v, from, 4);
        std::memcpy(to, &v, 4);
        return;
    }
    case 8: {
        uint64_t v;
        std::memcpy(&v, from, 8);
        std::memcpy(to, &v, 8);
        return;
    }
    default: std::memmove(to, from, n);
    }
}

}  // namespace

void ByteArrayCore::read(void* destination, uint32_t n) {
    if (available() < n)
        throwEndOfFile();
    if (n)
        copyBytes(destination, data() + position_, n);
    position_ += n;
}

void ByteArrayCore::write(const void* source, uint32_t n) {
    uint32_t end;
    if (__builtin_add_overflow(position_, n, &end))
        toplevel_->raiseMemoryError(kErrorOutOfMemory);
    if (n == 0)
        return;
    if (capacity() < end || isBorrowed()) {
        changeStorage(*this, [&] {
            uint32_t oldLength = length();
            Transaction t = begin(end);
            if (!grow(t, end, Sizing::AtLeastMinimum))
                toplevel_->raiseMemoryError(kErrorOutOfMemory);
            // The source may lie in the old storage: it is freed only by finish.
            std::memmove(block_->data() + position_, source, n);
            if (oldLength < end)
                block_->setLength(end);
            position_ = end;
            finish(t);
        });
        return;
    }
    ByteBufferBlock* block = block_.get();
    copyBytes(block->data() + position_, source, n);
    position_ = end;
    if (block->extendLength(end) < end && subscribers_)
        notifySubscribers();
}

ByteArrayCore::Transaction ByteArrayCore::begin(uint32_t required) const {
    ByteBufferBlock* b = block_.get();
    return Transaction{b->data(), b->length(), b->capacity(), b->borrowed(), required};
}

void ByteArrayCore::finish(Transaction& t) {
    ByteBufferBlock* b = block_.get();
    uint8_t* now = b->data();
    if ((now != t.data || b->length() != t.length) && subscribers_)
        notifySubscribers();
    if (t.data && t.data != now && !t.borrowed)
        freeOwned(t.data, t.capacity);
}

bool ByteArrayCore::grow(Transaction& t, uint32_t required, Sizing sizing) {
    if (required >= kMaxCapacity)
        return false;
    uint32_t cap = capacity();
    if (required <= cap && !isBorrowed())
        return true;
    uint32_t target = cap * 2;  // 32-bit, as the doubling rule is defined
    if (target < required)
        target = required;
    if (!(sizing == Sizing::Exact && cap == 0) && target < kMinGrowth)
        target = kMinGrowth;
    return reallocate(t, target, sizing);
}

bool ByteArrayCore::reallocate(Transaction& t, uint32_t target, Sizing sizing) {
    if (target >= kMaxCapacity)
        return false;
    uint32_t cap = capacity();
    bool wasBorrowed = isBorrowed();
    if (target == cap && !wasBorrowed)
        return true;
    uint32_t size = target > t.required ? target : t.required;
    if (!(sizing == Sizing::Exact && cap == 0) && size < kMinGrowth)
        size = kMinGrowth;
    if (size >= kMaxCapacity)
        return false;
    auto* fresh = static_cast<uint8_t*>(size ? gFixedMalloc->alloc(size, FixedMayFail) : nullptr);
    if (size && !fresh)
        return false;
    if (size)
        gc_->noteExternalAllocation(size, 0);
    const uint8_t* old = data();
    uint32_t oldLength = length();
    uint32_t keep = oldLength < size ? oldLength : size;
    if (keep)
        std::memcpy(fresh, old, keep);
    if (size > keep)
        std::memset(fresh + keep, 0, size - keep);
    block_->assign(fresh, size, keep, ByteBufferBlock::Ownership::Owned);
    owner_ = nullptr;
    // Borrowed bytes belong to their owner: the finish step must not free
    // them, and the old owner no longer needs to keep them alive for us.
    if (wasBorrowed)
        t.borrowed = true;
    return true;
}

void ByteArrayCore::ensureCapacity(uint32_t n) {
    if (!tryEnsureCapacity(n))
        toplevel_->raiseMemoryError(kErrorOutOfMemory);
}

bool ByteArrayCore::tryEnsureCapacity(uint32_t n) {
    if (n <= capacity() && !isBorrowed())
        return true;
    bool ok = false;
    changeStorage(*this, [&] {
        Transaction t = begin(n);
        ok = grow(t, n, Sizing::AtLeastMinimum);
        finish(t);
    });
    return ok;
}

void ByteArrayCore::setLengthWith(uint32_t n, LengthRule rule) {
    if (n < kMinDomainMemory && hasSubscribers())
        toplevel_->raiseRangeError(kErrorInvalidRange);
    changeStorage(*this, [&] { changeLength(n, rule); });
}

uint32_t ByteArrayCore::compareAndSwapLength(uint32_t expected, uint32_t replacement) {
    if (replacement < kMinDomainMemory && hasSubscribers())
        toplevel_->raiseError(kErrorInvalidRange);
    // The compare and the change are one step for every worker sharing the
    // bytes.
    uint32_t seen = 0;
    changeStorage(*this, [&] {
        seen = length();
        if (seen == expected)
            changeLength(replacement, LengthRule::Setter);
    });
    return seen;
}

void ByteArrayCore::changeLength(uint32_t n, LengthRule rule) {
    Transaction t = begin(n);
    uint32_t current = t.length;
    if (rule == LengthRule::Setter && (n >= kLargeLengthStep || current >= kLargeLengthStep)) {
        uint64_t rounded = (uint64_t(n) + kLargeLengthStep - 1) / kLargeLengthStep * kLargeLengthStep;
        uint32_t target = rounded >= kMaxCapacity ? n : uint32_t(rounded);
        if (target != capacity() && !reallocate(t, target, Sizing::AtLeastMinimum))
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
    } else if (capacity() < n) {
        if (!grow(t, n, rule == LengthRule::Setter ? Sizing::Exact : Sizing::AtLeastMinimum))
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
    }
    block_->setLength(n);
    if (position_ > n)
        position_ = n;
    finish(t);
}

uint8_t* ByteArrayCore::dataForWrite() {
    if (isBorrowed())
        ensureCapacity(capacity());
    return block_->data();
}

uint8_t* ByteArrayCore::bytePointerAt(uint32_t index) {
    if (index >= length()) {
        if (index == 0xFFFFFFFFu)
            toplevel_->raiseMemoryError(kErrorOutOfMemory);
        setLength(index + 1);
    }
    return dataForWrite() + index;
}

void ByteArrayCore::setCopyOnWriteData(RefCountedObject* owner, const uint8_t* bytes, uint32_t n) {
    if (hasSubscribers())
        toplevel_->raiseRangeError(kErrorInvalidRange);
    changeStorage(*this, [&] {
        releaseStorage();
        block_->assign(const_cast<uint8_t*>(bytes), n, n, ByteBufferBlock::Ownership::Borrowed);
        owner_ = owner;
    });
}

void ByteArrayCore::clear() {
    if (hasSubscribers())
        toplevel_->raiseRangeError(kErrorInvalidRange);
    changeStorage(*this, [&] { releaseStorage(); });
}

void ByteArrayCore::releaseStorage() {
    ByteBufferBlock* b = block_.get();
    uint8_t* bytes = b->data();
    if (bytes && !b->borrowed())
        freeOwned(bytes, b->capacity());
    b->assign(nullptr, 0, 0, ByteBufferBlock::Ownership::Owned);
    owner_ = nullptr;
}

void ByteArrayCore::freeOwned(uint8_t* bytes, uint32_t cap) {
    gc_->noteExternalRelease(cap, 0);
    // Storage of a shared block moves inside a safepoint job, while every
    // other worker running script stands still; a thread outside script (no
    // safepoint record) may still be between reading the old data pointer
    // and using it, so the old bytes live as long as the block.
    if (shareable_ && block_->refCount() > 1)
        block_->retire(bytes);
    else
        ByteBufferBlock::freeStorage(bytes);
}

uint32_t ByteArrayCore::accountedCapacity() const {
    ByteBufferBlock* b = block_.get();
    return !b || b->borrowed() ? 0 : b->capacity();
}

// ---- domain memory ----

bool ByteArrayCore::hasSubscribers() const {
    if (!subscribers_)
        return false;
    for (uint32_t i = 0; i < subscribers_->length(); ++i)
        if (subscribers_->get(i))
            return true;
    return false;
}

bool ByteArrayCore::subscribe(DomainMemorySubscriber* subscriber) {
    if (length() < kMinDomainMemory)
        return false;
    if (!subscribers_) {
        subscribers_ = new WeakPointerList(gc_);
        if (!tMemoryCores)
            tMemoryCores = new std::vector<ByteArrayCore*>();
        tMemoryCores->push_back(this);
    }
    int32_t at = subscribers_->indexOf(subscriber);
    if (at >= 0)
        subscribers_->removeAt(uint32_t(at));
    subscribers_->add(subscriber);
    subscriber->domainMemoryMoved(block_->data(), length());
    return true;
}

void ByteArrayCore::unsubscribe(DomainMemorySubscriber* subscriber) {
    if (!subscribers_)
        return;
    int32_t at = subscribers_->indexOf(subscriber);
    if (at >= 0)
        subscribers_->removeAt(uint32_t(at));
}

void ByteArrayCore::notifySubscribers() {
    for (uint32_t i = 0; i < subscribers_->length();) {
        auto* s = static_cast<DomainMemorySubscriber*>(subscribers_->get(i));
        if (!s) {
            subscribers_->removeAt(i);
            continue;
        }
        s->domainMemoryMoved(block_->data(), length());
        ++i;
    }
}

// ---- storage replacement ----

ByteArrayCore::Storage ByteArrayCore::detachStorage() {
    ByteBufferBlock* b = block_.get();
    Storage s{b->data(), b->capacity(), b->length(), b->borrowed(), position_, owner_.get()};
    b->assign(nullptr, 0, 0, ByteBufferBlock::Ownership::Owned);
    position_ = 0;
    owner_ = nullptr;
    return s;
}

void ByteArrayCore::restore(const Storage& old) {
    ByteBufferBlock* b = block_.get();
    uint8_t* now = b->data();
    if (now && now != old.data && !b->borrowed())
        freeOwned(now, b->capacity());
    b->assign(old.data, old.capacity, old.length,
              old.borrowed ? ByteBufferBlock::Ownership::Borrowed : ByteBufferBlock::Ownership::Owned);
    position_ = old.position;
    owner_ = old.owner;
}

void ByteArrayCore::finishReplacement(const Storage& old) {
    uint8_t* now = block_->data();
    if ((now != old.data || length() != old.length) && subscribers_)
        notifySubscribers();
    if (old.data && old.data != now && !old.borrowed)
        freeOwned(old.data, old.capacity);
}

}  // namespace tuvo
