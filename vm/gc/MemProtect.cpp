/*
 * Holds back a thread's frees in an array of entries and decides when each block really goes back
 * to its allocator. The outermost scope creates the list and publishes it in a thread-local
 * pointer; deferFree appends to it and, past a count or byte threshold, first runs a sweep. The
 * sweep sorts the entries, marks those that a stack word points into, frees the rest and keeps the
 * marked ones for a later sweep or the scope's end.
 */
#include "vm/gc/MemProtect.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/linux/port/HeapPlatform.h"
#include "platform/linux/port/VMPlatform.h"
#include "vm/gc/FixedMalloc.h"
#include "vm/gc/PageHeap.h"

namespace tuvo {

namespace {

inline bool isPageAligned(const void* p) { return (reinterpret_cast<uintptr_t>(p) & 0xFFF) == 0; }

}  // namespace

thread_local MemProtectList* MemProtectList::threadList = nullptr;

void MemProtectList::suspend(MemProtectList** saved) {
    *saved = threadList;
    threadList = nullptr;
}

void MemProtectList::resume(MemProtectList* saved) { threadList = saved; }

void MemProtectList::freeEntry(const Entry& e) {
    // Bit 0 of owner may carry the sweep's mark, so it is masked off before the value is used as a
    // pointer.
    auto* owner = reinterpret_cast<FixedMalloc*>(e.owner & ~uintptr_t(1));
    if (isPageAligned(e.pointer))
        owner->largeFree(e.pointer);
    else
        owner->freeSmallNow(e.pointer);
}

void MemProtectList::sortAndDeduplicate() {
    std::sort(entries, entries + count,
              [](const Entry& a, const Entry& b) { return a.pointer < b.pointer; });
    // Compacts in place: pointers A, A, B become A, B with kept = 2. It relies on the sort having
    // made duplicates neighbours.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (kept > 0 && entries[kept - 1].pointer == entries[i].pointer)
            continue;  // the same block freed twice is freed once
        entries[kept++] = entries[i];
    }
    count = kept;
}

// Reads the whole stack, dead frames and redzones included, like the
// collector's stack scan: exempt from address checking for the same reason.
__attribute__((no_sanitize("address"))) void MemProtectList::scanStack(void* position, void* self) {
    auto* list = static_cast<MemProtectList*>(self);
    auto* word = static_cast<uintptr_t*>(position);
    auto* top = static_cast<uintptr_t*>(list->stackTop);
    Entry* begin = list->entries;
    Entry* end = list->entries + list->count;
    // Interior pointers count too. With a block at 0x5010 of 0x40 bytes, a word of 0x5030 marks
    // it, while 0x5050, one past its end, does not. The binary search needs the entries sorted and
    // unique.
    for (; word < top; ++word) {
        uintptr_t v = *word;
        // The last entry whose pointer is at or below v.
        Entry* e = std::upper_bound(begin, end, v, [](uintptr_t value, const Entry& x) {
            return value < reinterpret_cast<uintptr_t>(x.pointer);
        });
        if (e == begin)
            continue;
        --e;
        if (v < reinterpret_cast<uintptr_t>(e->pointer) + e->size)
            e->owner |= 1;
    }
}

void MemProtectList::sweep() {
    // Frees made while sweeping (by status observers called from the page
    // heap) must not reach this list: detach it for the duration.
    MemProtectList* saved;
    suspend(&saved);
    sortAndDeduplicate();
    runWithSavedRegisters(scanStack, this);
    uint32_t kept = 0;
    for (uint32_t i = 0; i < count; ++i) {
        Entry e = entries[i];
        if (e.owner & 1) {
            e.owner &= ~uintptr_t(1);
            entries[kept++] = e;
        } else {
            freeEntry(e);
        }
    }
    count = kept;
    // Kept blocks no longer count, so the next sweep waits for newly deferred bytes instead of
    // running again on every free.
    totalBytes = 0;
    resume(saved);
}

void MemProtectList::deferFree(void* p, FixedMalloc* owner) {
    // Runs before p is recorded, so this sweep cannot free p itself.
    if (count >= capacity || totalBytes >= kSweepBytes)
        sweep();
    size_t size = owner->sizeOf(p);
    // Still full only when the sweep kept every entry; the array then doubles, 1024 to 2048 at
    // first.
    if (count >= capacity) {
        uint32_t newCapacity = capacity * 2;
        auto* grown = static_cast<Entry*>(vmAlloc(sizeof(Entry) * size_t(newCapacity)));
        if (!grown)
            std::abort();
        std::memcpy(grown, entries, sizeof(Entry) * count);
        vmFree(entries);
        entries = grown;
        capacity = newCapacity;
    }
    entries[count++] = Entry{p, size, reinterpret_cast<uintptr_t>(owner)};
    // The sum saturates at UINT32_MAX instead of wrapping below the threshold.
    totalBytes += static_cast<uint32_t>(std::min<size_t>(size, UINT32_MAX - totalBytes));
}

MemProtectScope::MemProtectScope(void* stackTop) {
    if (!gPageHeap)
        return;
    MemProtectList* list = MemProtectList::threadList;
    if (!list) {
        list = static_cast<MemProtectList*>(vmAlloc(sizeof(MemProtectList)));
        if (!list)
            std::abort();
        new (list) MemProtectList;
        // Nested scopes reuse the list, so the outermost scope's stackTop bounds every scan.
        list->stackTop = stackTop ? stackTop : threadStackTop();
        list->capacity = MemProtectList::kInitialCapacity;
        list->entries = static_cast<MemProtectList::Entry*>(
            vmAlloc(sizeof(MemProtectList::Entry) * list->capacity));
        if (!list->entries)
            std::abort();
        MemProtectList::threadList = list;
    }
    list->depth += 1;
    list_ = list;
}

MemProtectScope::~MemProtectScope() {
    MemProtectList* list = list_;
    if (!list)
        return;
    list->depth -= 1;
    if (list->depth > 0)
        return;
    // Detached first, so that a free made during the loop cannot append to the array being walked.
    MemProtectList::threadList = nullptr;
    // The heap may be gone (torn down after an abort): its memory went with it.
    if (gPageHeap) {
        list->sortAndDeduplicate();
        for (uint32_t i = 0; i < list->count; ++i)
            MemProtectList::freeEntry(list->entries[i]);
    }
    vmFree(list->entries);
    vmFree(list);
}

}  // namespace tuvo
