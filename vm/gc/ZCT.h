// The zero count table: reference-counted objects whose count is zero and
// that may therefore be dead. Entries live in one-page blocks of 512 slots
// found through an index of 2048 blocks; entry position p is block p / 512,
// slot p % 512, and the object's count word records p so that removal is one
// store. A removed entry is null.
//
// Young objects (the heap's youngObjects switch): a script object listed at
// its construction is young until it escapes. The references in a young
// object's slots are not counted: a store into them neither counts the new
// value nor releases the old one, and a young object that dies releases
// nothing from them. Young objects have count zero and stay listed. One
// escapes (is promoted: every reference in its slots is counted, the bit
// cleared) when anything counts it, and when a reap pins it; a young object
// counted by a promotion is promoted in turn, so that, before the reap frees
// anything, every young object reached through young slots from a pinned or
// counted one is counted. No young object outlives a reap.
//
// Young blocks (the heap's youngBlocks switch, GC::allocYoung): a plain
// script object is made in a block of its own row and is young from the
// start without a table entry; its count word says young and unlisted
// (kRCYoungReleases notes the few whose death needs their destructor). A
// reap, after the pin scan and the promotions, walks the young blocks: an
// object still young there is dead. It is reclaimed in place (its item back
// on its block's free list, no destructor, no table), or, when it needs its
// destructor, holds a weak reference, or marking or a sampler runs, listed
// so that the table's loop destroys it as any dead object. A pinned one is
// listed when promoted, like an old object with no count. A block whose
// items survive for the most part becomes an ordinary counted block.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/CountWord.h"
#include "vm/gc/GCModes.h"

namespace tuvo {

class GC;
class RefCountedObject;

class ZCT {
public:
    static constexpr uint32_t kBlockEntries = 512;
    static constexpr uint32_t kIndexEntries = 2048;
    static constexpr uint32_t kMaxEntries = kBlockEntries * kIndexEntries;  // 1,048,576

    ZCT() = default;
    void init(GC* gc);
    void destroy();

    // Appends an object whose count just reached zero. Fast path inline.
    void add(RefCountedObject* object, uint32_t* countWord) {
        if (cursor < limit) {
            *cursor++ = object;
            *countWord = listedCountWord(*countWord, count++, listedPin());
            return;
        }
        addSlow(object, countWord);
    }
    void addSlow(RefCountedObject* object, uint32_t* countWord);
    // What listing an object now does to its pin.
    ListedPin listedPin() const { return reaping ? ListedPin::Kept : ListedPin::Dropped; }
    // Nulls the entry recorded in an object's count word. While a reap
    // builds the pinned list, a word may name a position in that list
    // instead: the entry that holds the object is the one nulled, so that a
    // rescued object leaves the list and no other object loses its entry.
    void remove(const void* object, uint32_t word) {
        if (pinnedHead && removePinned(object, tablePositionOf(word) / kBlockEntries,
                                       tablePositionOf(word) % kBlockEntries))
            return;
        removeFromTable(object, word);
    }
    // The same when no reap builds a pinned list (pinnedHead is null).
    void removeFromTable(const void* object, uint32_t word) {
        void** block = index[tablePositionOf(word) / kBlockEntries];
        uint32_t slot = tablePositionOf(word) % kBlockEntries;
        if (block && block[slot] == object)
            block[slot] = nullptr;
    }
    bool removePinned(const void* object, uint32_t block, uint32_t slot);
    // Takes a counted object off the table when it is listed.
    void removeIfListed(void* object) {
        uint32_t word = countWordOf(object);
        if (word & kRCInZCT)
            remove(object, word);
    }
    void reap(StackScan stack);

    // A listed young object whose count just went up (word: its count word
    // with the new count): promotes it. Out of line (incrementRef's rare
    // branch).
    void escape(RefCountedObject* object, uint32_t word);
    // A young allocator takes a block's worth of items: true when that
    // started a reap (the window of young blocks was full).
    bool takeYoungBlock();

    bool growTable();
    bool newPinnedBlock();
    void adoptPinnedList();
    void enterSweepMode();
    void leaveSweepMode();
    void resetAfterAbort();
    void releaseSpareBlocks();
    void pinRange(const void* start, size_t bytes);
    void pinStack(void* stackPosition);
    void pinRoots();

    // Fields, in order.
    GC* gc = nullptr;
    void*** index = nullptr;
    void*** indexTop = nullptr;
    uint8_t reaping = 0;
    // reaping and the heap's word of the quiet path's stops together.
    void setReaping(uint8_t on);
    uint32_t growthCredit = 0;
    void** blockStart = nullptr;
    void** cursor = nullptr;
    void** limit = nullptr;
    uint32_t count = 0;
    uint8_t sweepMode = 0;
    void** savedBlockStart = nullptr;
    void** savedCursor = nullptr;
    void** savedLimit = nullptr;
    uint32_t savedCount = 0;
    void** pinnedCursor = nullptr;
    void** pinnedLimit = nullptr;
    uint32_t pinnedCount = 0;
    void** pinnedHead = nullptr;
    void** pinnedTail = nullptr;
    void** freeBlocks = nullptr;

    // Young objects being promoted: a stack of objects whose bit is
    // cleared and whose slots are still to be counted. When it is full, an
    // object stays listed and young with its count (or pin) and a scan of
    // the table finds it (promoteOverflow).
    RefCountedObject** promoteBase = nullptr;
    RefCountedObject** promoteTop = nullptr;
    RefCountedObject** promoteLimit = nullptr;
    uint8_t promoting = 0;
    uint8_t promoteOverflow = 0;
    // Young blocks taken since the last reap, and between the two before.
    uint32_t youngBlocksTaken = 0;
    uint32_t youngBlocksBefore = 0;
    // Whether the program makes young objects (now or in the last window).
    bool makingYoungObjects() const { return (youngBlocksTaken | youngBlocksBefore) != 0; }
    // Whether a young block may hold a young object off the table that no
    // reap has walked: set when one is made there (RefCountedObject), when a
    // walk could not list a dead one (full table) and after an abort;
    // cleared as a walk starts. While it is clear the walk would find
    // nothing: every young object a walk saw was promoted, freed or listed,
    // and the survivors' deaths reach the table through their counts.
    uint8_t youngUnreaped = 0;

    // Statistics of the last reap (tests and the "[mem]" line).
    uint32_t lastReapedObjects = 0;
    uint64_t lastReapedBytes = 0;

private:
    void** takeBlock();
    void putFreeBlock(void** block);
    void append(RefCountedObject* object, uint32_t* countWord);
    void pinWord(uintptr_t word);
    // Clears the bit of a young object and stacks it for counting, or
    // notes the overflow.
    void stackForPromotion(RefCountedObject* object, uint32_t word);
    void promoteStacked();
    void scanForPendingPromotions();
    void scanYoungBlocksForPendingPromotions();
    // The scans' step: stacks a young object a full stack left behind (one
    // with a count or a pin); false when the stack is full again.
    bool stackIfPending(RefCountedObject* object, uint32_t word);
    // The reap's walk over the young blocks (ZCTYoungBlocks.cpp).
    void reapYoungBlocks(uint32_t& objects, uint64_t& bytes);
    void printReapStats(uint64_t start, uint64_t blocksBefore);
};

}  // namespace tuvo
