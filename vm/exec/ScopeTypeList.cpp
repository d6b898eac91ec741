/*
 * Builds, copies and compares the arrays of tagged Traits words that describe a captured scope
 * chain. New lists get their memory and both counts from allocate, and their words are then stored
 * one by one through the write barrier. The two array forms convert their input and hand over to
 * create. No function here changes a list once it has been returned.
 */
#include "vm/exec/ScopeTypeList.h"

#include <new>

#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

// One entry is part of the class itself and fullCount more are added behind it, so even an empty
// list is a valid block. Entries read as null until they are filled.
ScopeTypeList* ScopeTypeList::allocate(GC* gc, Traits* owner, uint32_t count, uint32_t fullCount) {
    size_t extra = checkedSizeMultiply(fullCount, sizeof(uintptr_t));
    void* mem = gc->allocExtra(sizeof(ScopeTypeList), extra, AllocZeroed | AllocWithPointers);
    auto* list = ::new (mem) ScopeTypeList();
    list->count_ = count;
    list->fullCount_ = fullCount;
    writeBarrier(gc, list, &list->owner_, owner);
    return list;
}

ScopeTypeList* ScopeTypeList::create(GC* gc, Traits* owner, const ScopeTypeList* outer, const uintptr_t* entries,
                                     uint32_t entryCount, Traits* appended, Traits* extra) {
    // Taking count_ and not fullCount_ is what leaves the outer list's extra behind. An outer of
    // count 2 and fullCount 3, one entry, an appended and an extra give count 4 and fullCount 5.
    uint32_t outerCount = outer ? outer->count_ : 0;
    uint32_t count = outerCount + entryCount + (appended ? 1 : 0);
    uint32_t full = count + (extra ? 1 : 0);
    ScopeTypeList* list = allocate(gc, owner, count, full);
    uint32_t k = 0;
    for (uint32_t i = 0; i < outerCount; ++i)
        writeBarrier(gc, list, &list->entries_[k++], reinterpret_cast<void*>(outer->entries_[i]));
    for (uint32_t i = 0; i < entryCount; ++i)
        writeBarrier(gc, list, &list->entries_[k++], reinterpret_cast<void*>(entries[i]));
    if (appended)
        writeBarrier(gc, list, &list->entries_[k++], appended);
    if (extra)
        writeBarrier(gc, list, &list->entries_[k++], extra);
    return list;
}

ScopeTypeList* ScopeTypeList::createFromArray(GC* gc, Traits* owner, Traits* const* array) {
    uint32_t n = 0;
    while (array[n])
        ++n;
    if (n == 0)
        return allocate(gc, owner, 0, 0);
    // {A, B, C, null} gives n = 3: A and B form the chain and C is the extra, so count is 2 and
    // fullCount 3.
    return create(gc, owner, nullptr, reinterpret_cast<const uintptr_t*>(array), n - 1, nullptr, array[n - 1]);
}

ScopeTypeList* ScopeTypeList::createFromValues(GC* gc, Traits* owner, const ScopeTypeList* outer,
                                               Traits* const* types, uint32_t n, uint32_t w, Traits* appended,
                                               Traits* extra) {
    // Up to 250 entries on the native stack; more in a scratch block.
    constexpr uint32_t kStackEntries = 250;
    uintptr_t local[kStackEntries] = {};
    uintptr_t* entries = local;
    void* scratch = nullptr;
    if (n > kStackEntries) {
        scratch = systemMalloc(checkedSizeMultiply(n, sizeof(uintptr_t)));
        entries = static_cast<uintptr_t*>(scratch);
    }
    // Needs w <= n, because n - w is unsigned. With n = 5 and w = 2, entries 3 and 4 get bit 0.
    for (uint32_t i = 0; i < n; ++i)
        entries[i] = reinterpret_cast<uintptr_t>(types[i]) | (i >= n - w ? 1 : 0);
    ScopeTypeList* list = create(gc, owner, outer, entries, n, appended, extra);
    if (scratch)
        systemFree(scratch);
    return list;
}

// Copies the raw words, so the with-scope bits and the extra entry survive the change of owner.
ScopeTypeList* ScopeTypeList::retarget(GC* gc, Traits* newOwner) {
    if (newOwner == owner_)
        return this;
    ScopeTypeList* list = allocate(gc, newOwner, count_, fullCount_);
    for (uint32_t i = 0; i < fullCount_; ++i)
        writeBarrier(gc, list, &list->entries_[i], reinterpret_cast<void*>(entries_[i]));
    return list;
}

bool ScopeTypeList::equals(const ScopeTypeList* other) const {
    if (this == other)
        return true;
    if (!other)
        return false;
    // Both counts must match: lists with the same chain still differ when one of them has an
    // extra.
    if (count_ != other->count_ || fullCount_ != other->fullCount_ || owner_ != other->owner_)
        return false;
    for (uint32_t i = 0; i < fullCount_; ++i)
        if (entries_[i] != other->entries_[i])
            return false;
    return true;
}

}  // namespace tuvo
