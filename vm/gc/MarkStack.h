// The collector's work stacks: a chain of one-page segments from the page
// heap. Items are variable-length. A plain object pointer is one word (low two
// bits clear); every other item ends with a tag word whose low two bits are 2
// and whose kind is tag >> 2, preceded by payload words that have bit 0 set:
//
//   exact-trace continuation {object, cursor}   cursor*4+1, object|3, 6
//   stack-region continuation {start,size,owner} owner|1, size|3, start|3, 10
//   object-region continuation                   as above, tag 14
//   root-region continuation {start,size,root}   root|1, size|3, start|3, 18
//   root sentinel {root}                          root|1, 22
//   large-object guard {object}                   object|1, 26
//
// A segment is a 4 KiB page: word 0 saves `top` while a newer segment is
// current (0 while it is current itself), word 1 links to the next older
// segment, words 2..511 hold items.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/GCModes.h"

namespace tuvo {

enum MarkItemKind : uintptr_t {
    MarkItemPlain = 0,
    MarkItemExact = 1,
    MarkItemStackRegion = 2,
    MarkItemObjectRegion = 3,
    MarkItemRootRegion = 4,
    MarkItemRootSentinel = 5,
    MarkItemLargeGuard = 6,
};

class MarkStack {
public:
    static constexpr size_t kSegmentWords = 512;
    static constexpr size_t kItemWords = kSegmentWords - 2;  // 510

    MarkStack();
    ~MarkStack();
    MarkStack(const MarkStack&) = delete;
    MarkStack& operator=(const MarkStack&) = delete;

    bool isEmpty() const { return top == base && savedSegments == 0; }
    // True when an item remains; makes the segment holding it current.
    bool hasItems() {
        ensureTopSegment();
        return top != base;
    }
    // Words on the stack, all segments.
    uint64_t depth() const { return savedItems + static_cast<uint64_t>(top - base); }

    bool pushSegment(NoMemory noMemory);
    void popSegment();
    bool popIfOlder() {
        if (!segment || !reinterpret_cast<uintptr_t*>(segment)[1])
            return false;
        popSegment();
        return true;
    }

    // Plain pointer push and pop.
    bool push(const void* object) {
        if (top == limit && !pushSegment(NoMemory::Fail))
            return false;
        *top++ = reinterpret_cast<uintptr_t>(object);
        return true;
    }
    bool pushExactContinuation(const void* object, size_t cursor);
    bool pushStackRegion(const void* start, size_t size, const void* owner);
    bool pushObjectRegion(const void* start, size_t size, const void* owner);
    bool pushRootRegion(const void* start, size_t size, const void* root);
    bool pushRootSentinel(const void* root);
    bool pushLargeObjectGuard(const void* object);

    // The item on top: its kind and the address of its last (tag) word.
    // The stack must not be empty.
    MarkItemKind peekKind() {
        ensureTopSegment();
        uintptr_t w = top[-1];
        return (w & 3) == 2 ? static_cast<MarkItemKind>(w >> 2) : MarkItemPlain;
    }
    uintptr_t* topWord() { return top - 1; }

    // Pops of each kind; the caller knows the kind from peekKind.
    void* popPlain() {
        void* p = reinterpret_cast<void*>(*--top);
        afterPop();
        return p;
    }
    void popExact(void** object, size_t* cursor);
    // Region kinds 2 to 4: start, size, owner.
    void popRegion(void** start, size_t* size, void** owner);
    // Kinds 5 and 6.
    void* popSingle();

    void eraseItem(uintptr_t* tagWord);
    uintptr_t* nextItem(uintptr_t* word);
    uintptr_t* eraseRootItems(uintptr_t* sentinelWord, const void* root);
    void clear();
    void takeOneSegment(MarkStack& from);
    bool takeAll(MarkStack& from);
    bool takeTopWord(MarkStack& from);

    // Fields, in order.
    uintptr_t* base = nullptr;
    uintptr_t* top = nullptr;
    uintptr_t* limit = nullptr;
    uintptr_t* segment = nullptr;
    uint32_t savedItems = 0;
    uint32_t savedSegments = 0;
    uintptr_t* spare = nullptr;
    uintptr_t erasedValue = 0;

    // Test hook: when set, segment allocations that may fail do fail.
    static bool failSegmentAllocations;

private:
    bool ensureRoom(size_t words) {
        if (static_cast<size_t>(limit - top) >= words)
            return true;
        return pushSegment(NoMemory::Fail);
    }
    // After a pop: return to the older segment when this one ran empty.
    void afterPop() {
        if (top == base)
            popIfOlder();
    }
    void ensureTopSegment() {
        while (top == base && popIfOlder()) {
        }
    }
    uintptr_t* allocSegment(NoMemory noMemory);
    void freeSegment(uintptr_t* s);
    void pushFour(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t tag);
};

}  // namespace tuvo
