/*
 * Keeps pending marking work as tagged words in a chain of one-page segments linked from newest to
 * oldest. Pushes and pops work between base and top of the newest segment; an older one keeps its
 * own top in its first word while it is covered. An item's topmost word is even, either a plain
 * pointer or a tag ending in binary 10, and the payload words below a tag are odd, so items can be
 * popped from above and also walked from below. Whole segments can be relinked from one stack to
 * another without copying their items.
 */
#include "vm/gc/MarkStack.h"

#include "vm/gc/PageHeap.h"

namespace tuvo {

bool MarkStack::failSegmentAllocations = false;

namespace {
// Word 0: saved top; word 1: older segment.
inline uintptr_t*& olderOf(uintptr_t* s) { return reinterpret_cast<uintptr_t*&>(s[1]); }
inline uintptr_t* savedTopOf(uintptr_t* s) { return reinterpret_cast<uintptr_t*>(s[0]); }
inline uintptr_t* itemsOf(uintptr_t* s) { return s + 2; }
}  // namespace

// Uses the Abort mode, so failSegmentAllocations does not affect construction and the stack starts
// with a segment in place.
MarkStack::MarkStack() {
    pushSegment(NoMemory::Abort);
}

MarkStack::~MarkStack() {
    while (segment)
        popSegment();
    // popSegment parks the first segment it retires as the spare, so the spare can only be freed
    // after the loop.
    if (spare)
        freeSegment(spare);
    spare = nullptr;
}

uintptr_t* MarkStack::allocSegment(NoMemory noMemory) {
    bool mayFail = noMemory == NoMemory::Fail;
    if (mayFail && failSegmentAllocations)
        return nullptr;
    // The Fail mode lets the caller see null and carry on, and asks for no callbacks during the
    // allocation.
    uint32_t flags = mayFail ? (PageExpand | PageZero | PageMayFail | PageNoCallbacks) : (PageExpand | PageZero);
    return static_cast<uintptr_t*>(gPageHeap->allocPages(0, 1, flags));
}

void MarkStack::freeSegment(uintptr_t* s) {
    gPageHeap->freePages(0, s, PageHeap::Callbacks::Skip);
}

// Puts an empty segment on top, preferring the spare. On failure nothing has changed yet, so the
// stack stays usable.
bool MarkStack::pushSegment(NoMemory noMemory) {
    uintptr_t* s = spare;
    if (s) {
        spare = nullptr;
    } else {
        s = allocSegment(noMemory);
        if (!s)
            return false;
    }
    if (segment) {
        // The covered segment's top must be saved before top is redirected; popSegment and
        // nextItem read it back. savedItems counts words, not items, and leaves out the newest
        // segment.
        segment[0] = reinterpret_cast<uintptr_t>(top);
        savedItems += static_cast<uint32_t>(top - base);
        savedSegments += 1;
    }
    s[0] = 0;
    olderOf(s) = segment;
    segment = s;
    base = top = itemsOf(s);
    limit = s + kSegmentWords;
    return true;
}

void MarkStack::popSegment() {
    uintptr_t* old = segment;
    if (!old)
        return;
    uintptr_t* next = olderOf(old);
    if (next) {
        segment = next;
        base = itemsOf(next);
        top = savedTopOf(next);
        limit = next + kSegmentWords;
        next[0] = 0;
        savedItems -= static_cast<uint32_t>(top - base);
        savedSegments -= 1;
    } else {
        segment = nullptr;
        base = top = limit = nullptr;
    }
    // Keeping one retired segment avoids freeing and allocating a page each time the stack moves
    // back and forth across a segment boundary.
    if (!spare) {
        old[0] = 0;
        old[1] = 0;
        spare = old;
    } else {
        freeSegment(old);
    }
}

void MarkStack::pushFour(uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t tag) {
    top[0] = a;
    top[1] = b;
    top[2] = c;
    top[3] = tag;
    top += 4;
}

bool MarkStack::pushExactContinuation(const void* object, size_t cursor) {
    if (!ensureRoom(3))
        return false;
    // Shifting makes room for the tag bits: cursor 5 is stored as 21, and popExact shifts it back
    // to 5. The top two bits of a cursor would be lost.
    top[0] = (cursor << 2) | 1;
    top[1] = reinterpret_cast<uintptr_t>(object) | 3;
    top[2] = (MarkItemExact << 2) | 2;
    top += 3;
    return true;
}

bool MarkStack::pushStackRegion(const void* start, size_t size, const void* owner) {
    if (!ensureRoom(4))
        return false;
    // The pointers and the size carry tag bits in their low two bits, which popRegion masks off,
    // so all three must be multiples of 4. A size of 64 is stored as 67 and comes back as 64.
    pushFour(reinterpret_cast<uintptr_t>(owner) | 1, size | 3, reinterpret_cast<uintptr_t>(start) | 3,
             (MarkItemStackRegion << 2) | 2);
    return true;
}

bool MarkStack::pushObjectRegion(const void* start, size_t size, const void* owner) {
    if (!ensureRoom(4))
        return false;
    pushFour(reinterpret_cast<uintptr_t>(owner) | 1, size | 3, reinterpret_cast<uintptr_t>(start) | 3,
             (MarkItemObjectRegion << 2) | 2);
    return true;
}

bool MarkStack::pushRootRegion(const void* start, size_t size, const void* root) {
    if (!ensureRoom(4))
        return false;
    pushFour(reinterpret_cast<uintptr_t>(root) | 1, size | 3, reinterpret_cast<uintptr_t>(start) | 3,
             (MarkItemRootRegion << 2) | 2);
    return true;
}

bool MarkStack::pushRootSentinel(const void* root) {
    if (!ensureRoom(2))
        return false;
    top[0] = reinterpret_cast<uintptr_t>(root) | 1;
    top[1] = (MarkItemRootSentinel << 2) | 2;
    top += 2;
    return true;
}

bool MarkStack::pushLargeObjectGuard(const void* object) {
    if (!ensureRoom(2))
        return false;
    top[0] = reinterpret_cast<uintptr_t>(object) | 1;
    top[1] = (MarkItemLargeGuard << 2) | 2;
    top += 2;
    return true;
}

// The caller must already know that an exact item is on top, because the tag word is dropped
// without being checked. The same holds for popRegion and popSingle.
void MarkStack::popExact(void** object, size_t* cursor) {
    top -= 3;
    *cursor = top[0] >> 2;
    *object = reinterpret_cast<void*>(top[1] & ~uintptr_t(3));
    afterPop();
}

void MarkStack::popRegion(void** start, size_t* size, void** owner) {
    top -= 4;
    *owner = reinterpret_cast<void*>(top[0] & ~uintptr_t(3));
    *size = top[1] & ~uintptr_t(3);
    *start = reinterpret_cast<void*>(top[2] & ~uintptr_t(3));
    afterPop();
}

// Fits both two-word items, the root sentinel and the large object guard.
void* MarkStack::popSingle() {
    top -= 2;
    void* p = reinterpret_cast<void*>(top[0] & ~uintptr_t(3));
    afterPop();
    return p;
}

// Overwrites an item in place, given its topmost word, so that tops and word counts stay valid. A
// root region has payload 3, so tagWord[0] down to tagWord[-3] are replaced.
void MarkStack::eraseItem(uintptr_t* tagWord) {
    uintptr_t w = *tagWord;
    size_t payload = 0;
    if ((w & 3) == 2) {
        switch (w >> 2) {
        case MarkItemExact: payload = 2; break;
        case MarkItemStackRegion:
        case MarkItemObjectRegion:
        case MarkItemRootRegion: payload = 3; break;
        default: payload = 1; break;
        }
    }
    for (size_t i = 0; i <= payload; ++i)
        tagWord[-static_cast<ptrdiff_t>(i)] = erasedValue;
}

// Walks from older items towards newer ones and returns the topmost word of the next item, or null
// at the end or when word is not in use on this stack.
uintptr_t* MarkStack::nextItem(uintptr_t* word) {
    // Find the segment holding word and the one just newer than it.
    uintptr_t* newer = nullptr;
    uintptr_t* s = segment;
    auto usedEnd = [&](uintptr_t* seg) { return seg == segment ? top : savedTopOf(seg); };
    while (s && !(word >= itemsOf(s) && word < usedEnd(s))) {
        newer = s;
        s = olderOf(s);
    }
    if (!s)
        return nullptr;
    uintptr_t* p = word + 1;
    for (;;) {
        if (p >= usedEnd(s)) {
            if (!newer)
                return nullptr;
            // Step into the newer segment; find the one newer than that.
            s = newer;
            uintptr_t* n = nullptr;
            // Links lead only to older segments, so the next newer one is found by walking down
            // again from the newest.
            for (uintptr_t* t = segment; t && t != s; t = olderOf(t))
                n = t;
            newer = n;
            p = itemsOf(s);
            continue;
        }
        // Odd words are payload; the first even word is the tag or plain pointer that completes
        // the item.
        if ((*p & 1) == 0)
            return p;
        ++p;
    }
}

// Erases the sentinel, then the first region above it that belongs to the same root, and returns
// that region's tag word. Returns null if there is no such region.
uintptr_t* MarkStack::eraseRootItems(uintptr_t* sentinelWord, const void* root) {
    uintptr_t rootWord = reinterpret_cast<uintptr_t>(root) | 1;
    uintptr_t* w = sentinelWord;
    eraseItem(sentinelWord);
    while ((w = nextItem(w)) != nullptr) {
        // pushFour puts the owner word lowest, three words below the tag.
        if (*w == ((MarkItemRootRegion << 2) | 2) && w[-3] == rootWord) {
            eraseItem(w);
            return w;
        }
    }
    return nullptr;
}

// Keeps the oldest segment for reuse and frees the others, including the spare that popSegment
// leaves behind.
void MarkStack::clear() {
    while (segment && olderOf(segment))
        popSegment();
    top = base;
    if (spare) {
        freeSegment(spare);
        spare = nullptr;
    }
}

void MarkStack::takeOneSegment(MarkStack& from) {
    if (!from.segment || !olderOf(from.segment))
        return;
    // Takes the segment just below the newest, so the donor's base, top and limit stay valid.
    uintptr_t* moved = olderOf(from.segment);
    olderOf(from.segment) = olderOf(moved);
    uint32_t words = static_cast<uint32_t>(savedTopOf(moved) - itemsOf(moved));
    from.savedItems -= words;
    from.savedSegments -= 1;
    olderOf(moved) = nullptr;
    uintptr_t* oldest = segment;
    while (olderOf(oldest))
        oldest = olderOf(oldest);
    // Linking at the oldest end leaves this stack's own newest segment and top undisturbed. This
    // stack must have a segment.
    olderOf(oldest) = moved;
    savedItems += words;
    savedSegments += 1;
    // An empty newest segment would hide the work just linked below it, so it is retired and the
    // next one becomes current.
    if (top == base)
        popSegment();
}

bool MarkStack::takeAll(MarkStack& from) {
    if (from.isEmpty())
        return true;
    // The donor must be left with a segment of its own, so a replacement is obtained first; if
    // that fails, neither stack has changed.
    uintptr_t* fresh = from.spare;
    if (fresh)
        from.spare = nullptr;
    else if (!(fresh = from.allocSegment(NoMemory::Fail)))
        return false;
    uintptr_t* chain = from.segment;
    // The donor's newest segment becomes a covered one here, so it needs a saved top, and its
    // words and the segment itself join the saved counts.
    chain[0] = reinterpret_cast<uintptr_t>(from.top);
    uint32_t words = from.savedItems + static_cast<uint32_t>(from.top - from.base);
    uint32_t segments = from.savedSegments + 1;
    fresh[0] = 0;
    olderOf(fresh) = nullptr;
    from.segment = fresh;
    from.base = from.top = itemsOf(fresh);
    from.limit = fresh + kSegmentWords;
    from.savedItems = 0;
    from.savedSegments = 0;

    uintptr_t* oldest = segment;
    while (olderOf(oldest))
        oldest = olderOf(oldest);
    olderOf(oldest) = chain;
    savedItems += words;
    savedSegments += segments;
    if (top == base)
        popSegment();
    return true;
}

// Moves at most one plain pointer. True also covers an empty donor or a tagged word on top; false
// means only that the push failed.
bool MarkStack::takeTopWord(MarkStack& from) {
    from.ensureTopSegment();
    if (from.top == from.base)
        return true;
    uintptr_t w = from.top[-1];
    if ((w & 3) != 0)
        return true;  // not a plain pointer: the barrier stack holds none of these
    if (!push(reinterpret_cast<void*>(w)))
        return false;
    // The word leaves the donor only after the push succeeded, so a failure loses no work.
    from.top -= 1;
    from.afterPop();
    return true;
}

}  // namespace tuvo
