#include "vm/lists/CollectedList.h"

#include <cstring>
#include <new>

#include "vm/gc/GC.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

uint32_t CollectedList::capacityOfStorage(const void* storage) {
    return static_cast<uint32_t>((gcUsableSize(storage) - kHeaderBytes) / 8);
}

namespace {

// The storage block of one family: a do-nothing destructor and the tracer.
// The tracer works in chunks of kTraceChunk elements and reads the length
// from the block's own check word, so an abandoned block (check word = the
// cookie) traces nothing. A check word that claims more than the block holds
// is corruption: the block is traced no further than its capacity.
template <CollectedList::Family F>
class ListStorage final : public GCTraceableObject {
public:
    bool gcTrace(GC* gc, size_t cursor) override {
        uint32_t length = CollectedList::checkWordOf(this) ^ listCookie();
        uint32_t capacity = CollectedList::capacityOfStorage(this);
        if (length > capacity)
            length = capacity;
        size_t from = cursor * CollectedList::kTraceChunk;
        if (from >= length)
            return false;
        size_t to = from + CollectedList::kTraceChunk < length ? from + CollectedList::kTraceChunk : length;
        const uint64_t* s = reinterpret_cast<const uint64_t*>(reinterpret_cast<const char*>(this) +
                                                              CollectedList::kHeaderBytes);
        for (size_t i = from; i < to; ++i) {
            if constexpr (F == CollectedList::FamilyTagged)
                gc->markValue(s[i]);
            else
                gc->markObject(reinterpret_cast<const void*>(s[i]));
        }
        return to < length;
    }

    uint32_t check;
    uint32_t pad;
};
static_assert(sizeof(ListStorage<CollectedList::FamilyTraced>) == CollectedList::kHeaderBytes);

// A zeroed, exactly traced block with room for `capacity` elements, its check
// word set for length 0. Null only when refusing and memory is short.
void* allocateStorage(GC* gc, CollectedList::Family family, uint32_t capacity, ListFailure onFailure) {
    size_t bytes = CollectedList::kHeaderBytes + size_t(capacity) * 8;
    uint32_t flags = AllocZeroed | AllocWithPointers | AllocExactTrace | (onFailure == ListFailure::Refuse ? AllocMayFail : 0u);
    void* memory = gc->alloc(bytes, flags);
    if (!memory)
        return nullptr;
    GCTraceableObject* block;
    switch (family) {
    case CollectedList::FamilyTraced:
        block = ::new (memory) ListStorage<CollectedList::FamilyTraced>();
        break;
    case CollectedList::FamilyCounted:
        block = ::new (memory) ListStorage<CollectedList::FamilyCounted>();
        break;
    case CollectedList::FamilyWeak:
        block = ::new (memory) ListStorage<CollectedList::FamilyWeak>();
        break;
    default:
        block = ::new (memory) ListStorage<CollectedList::FamilyTagged>();
        break;
    }
    *reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(block) + 8) = listCookie();
    return block;
}

void abandon(void* storage) {
    *reinterpret_cast<uint32_t*>(static_cast<char*>(storage) + 8) = listCookie();
}

}  // namespace

CollectedList::CollectedList(GC* gc, uint32_t initialCount, Family family) : family_(family) {
    uint32_t capacity = initialCount > 4 ? initialCount : 4;
    if (capacity > kMaxCapacity)
        abortOnTooLargeAllocation();
    void* block = allocateStorage(gc, family, capacity, ListFailure::Abort);
    // The list object may lie inside a collected object that marking has
    // already passed.
    writeBarrierAt(&storage_, block);
    storeLength(0);
}

uint32_t CollectedList::capacity() const {
    check();
    return capacityOfStorage(storage_);
}

GC* CollectedList::collector() const {
    check();
    return gcOf(storage_);
}

void CollectedList::setLengthRaw(uint32_t n) {
    storeLength(n);
}

void CollectedList::markStorage(GC* gc) const {
    if (storage_)
        gc->markObject(storage_);
}

bool CollectedList::refuse(ListFailure onFailure) const {
    if (onFailure == ListFailure::Abort)
        abortOnTooLargeAllocation();
    return false;
}

bool CollectedList::growTo(uint32_t n, ListFailure onFailure) {
    uint32_t c;
    if (!listGrowthCapacity(n, &c) || c > kMaxCapacity)
        return refuse(onFailure);
    return replaceStorage(c, onFailure);
}

bool CollectedList::replaceStorage(uint32_t capacity, ListFailure onFailure) {
    GC* gc = gcOf(storage_);
    void* fresh = allocateStorage(gc, family_, capacity, onFailure);
    if (!fresh)
        return false;
    check();
    uint32_t keep = length_ < capacityOfStorage(fresh) ? length_ : capacityOfStorage(fresh);
    // The fresh block is white or newly allocated: a plain copy needs no
    // barrier for its slots.
    std::memcpy(static_cast<char*>(fresh) + kHeaderBytes, slots(), size_t(keep) * 8);
    abandon(storage_);
    writeBarrierAt(&storage_, fresh);
    storeLength(keep);
    return true;
}

uint32_t CollectedList::makeRoom(uint32_t i, uint32_t n, ListFailure onFailure) {
    check();
    uint64_t newLength = uint64_t(length_) + n;
    if (newLength >= kListLengthLimit) {
        refuse(onFailure);
        return kNoRoom;
    }
    if (newLength > capacityOfStorage(storage_) && !growTo(static_cast<uint32_t>(newLength), onFailure))
        return kNoRoom;
    if (i > length_)
        i = length_;
    GC::moveSlots(gcOf(storage_), storage_, 2 + i + n, 2 + i, length_ - i, VacatedSlots::Zeroed);
    return i;
}

void CollectedList::closeGap(uint32_t i, uint32_t n) {
    GC::moveSlots(gcOf(storage_), storage_, 2 + i, 2 + i + n, length_ - i - n, VacatedSlots::Kept);
    std::memset(slots() + length_ - n, 0, size_t(n) * 8);
}

void CollectedList::detach() {
    abandon(storage_);
    storage_ = nullptr;
}

void CollectedList::shrinkAfterClear() {
    storeLength(0);
    GC* gc = gcOf(storage_);
    // Only the thread running the list's collector may allocate from it.
    if (capacityOfStorage(storage_) > 4 && GC::current() == gc)
        replaceStorage(4, ListFailure::Abort);
}

void CollectedList::reverseSlots() {
    GC::reverseSlots(gcOf(storage_), storage_, 2, length_);
}

int32_t CollectedList::indexOfWord(uint64_t word) const {
    check();
    const uint64_t* elements = slots();
    for (uint32_t i = 0; i < length_; ++i) {
        if (elements[i] == word)
            return static_cast<int32_t>(i);
    }
    return -1;
}

void CollectedList::clearWithoutReferences() {
    check();
    std::memset(slots(), 0, size_t(length_) * 8);
    shrinkAfterClear();
}

void CollectedList::destroyWithoutReferences() {
    if (!storage_)
        return;
    check();
    std::memset(slots(), 0, size_t(length_) * 8);
    detach();
}

}  // namespace tuvo
