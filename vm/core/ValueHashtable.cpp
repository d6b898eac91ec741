#include "vm/core/ValueHashtable.h"

#include <cstring>
#include <new>

#include "vm/core/MathUtils.h"
#include "vm/core/String.h"
#include "vm/gc/GCWeakRef.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/Telemetry.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

HashtableErrorRaiser gRaiser = nullptr;

uint32_t log2Of(uint32_t powerOfTwo) {
    uint32_t e = 0;
    while ((1u << e) < powerOfTwo)
        e++;
    return e;
}

constexpr uint64_t kIntegerPass = 0x80000000u;

// The entry a key's probe starts from (before masking). A string key starts
// from the hash of its text: the entries the keys take, and so the order of
// enumeration, then depend only on the keys and the order they came in, not
// on where their strings were allocated, so one program enumerates the same
// way whichever way its code runs. Other keys start from their word. key is
// a stored or probing key; in a table with marked keys its bit 0 may be the
// not-enumerable mark.
inline uint32_t probeStart(uint64_t key, bool markedKeys) {
    uint64_t k = markedKeys ? key & ~uint64_t(1) : key;
    if (isStringValue(k))
        return static_cast<const String*>(valuePointer(k))->keyHash();
    return static_cast<uint32_t>(k >> 3);
}

}  // namespace

void setHashtableErrorRaiser(HashtableErrorRaiser raiser) { gRaiser = raiser; }

// The entry block: the entry words, then (with the enumeration cache) the
// last ordinal handed out and its entry position (kIntegerPass set while the
// integer keys are being enumerated). The tracer marks the entry words as
// values; its destructor, which runs when the block dies in a sweep,
// releases their counts.
class ValueEntryBlock : public GCTraceableObject {
public:
    // markedKeys: the table's flag 0x1, under which a key word may carry the
    // not-enumerable mark in bit 0.
    static ValueEntryBlock* create(GC* gc, uint32_t entryWords, uint32_t cacheWords, bool markedKeys) {
        size_t bytes = sizeof(ValueEntryBlock) + checkedSizeMultiply(uint64_t(entryWords) + cacheWords, 8);
        void* memory = gc->alloc(bytes, AllocZeroed | AllocFinalized | AllocExactTrace | AllocWithPointers);
        return ::new (memory) ValueEntryBlock(entryWords, cacheWords, markedKeys);
    }
    ~ValueEntryBlock() override { releaseEntries(); }
    // Releases and clears the entries' words, a pair at a time: most
    // entries of a sparse table are two zero words, passed with one test.
    // A table dies long after it was filled (a parsed document dropped
    // whole, a record reaped), so the count words its values point to are
    // mostly out of the cache: the values kReleaseAhead words on have
    // their count words' lines asked for, so that the misses overlap
    // rather than queue one behind each decrement's test. (Keys are
    // interned strings and integers, whose counts the tables that share
    // them keep in the cache.)
    void releaseEntries() {
        constexpr uint32_t kReleaseAhead = 16;
        for (uint32_t i = 1; i < entryWords && i < kReleaseAhead; i += 2)
            prefetchCount(words[i]);
        for (uint32_t i = 0; i < entryWords; i += 2) {
            if (i + kReleaseAhead + 1 < entryWords)
                prefetchCount(words[i + kReleaseAhead + 1]);
            if ((words[i] | words[i + 1]) == 0)
                continue;
            clearValueSlot(&words[i]);
            clearValueSlot(&words[i + 1]);
        }
    }
    static void prefetchCount(uint64_t value) {
        if (valueIsCounted(value))
            __builtin_prefetch(&barrier_detail::countedOf(value)->composite, 1);
    }
    bool gcTrace(GC* gc, size_t cursor) override {
        (void)cursor;
        // A marked key is the key word with bit 0 set: a string (tag 2) then
        // reads as tag 3, an integer (tag 6) as tag 7, which is not a pointer.
        uint64_t keyMask = markedKeys ? ~uint64_t(1) : ~uint64_t(0);
        for (uint32_t i = 0; i < entryWords; i += 2) {
            gc->markValue(words[i] & keyMask);
            gc->markValue(words[i + 1]);
        }
        return false;
    }
    // Lets the block be freed without releasing anything (its words moved).
    void forget() { entryWords = 0; }

    uint32_t entryWords;
    uint16_t cacheWords;
    bool markedKeys;
    uint64_t words[];

private:
    ValueEntryBlock(uint32_t e, uint32_t c, bool marked)
        : entryWords(e), cacheWords(static_cast<uint16_t>(c)), markedKeys(marked) {}
};

// ---------------------------------------------------------------------------
// ValueHashtable

uint64_t* ValueHashtable::words() const { return block()->words; }

void ValueHashtable::setBlock(ValueEntryBlock* b, uintptr_t flags) {
    writeBarrierAt(&entries_, reinterpret_cast<void*>(reinterpret_cast<uintptr_t>(b) | flags));
}

uint32_t ValueHashtable::pairsAfterKeys(uint32_t pairs, uint32_t keys) {
    // add grows once count * 5 >= 4 * pairs - 5 (needsGrowth with the
    // count that includes the new key), doubling the pairs each time.
    while (pairs && uint64_t(keys) * 5 + 5 >= 4 * uint64_t(pairs))
        pairs *= 2;
    return pairs;
}

void ValueHashtable::init(GC* gc, uint32_t pairs, KeyVisibility keys, uint32_t reservePairs, uint32_t expectedKeys) {
    uint32_t n = nextPowerOfTwo(pairs);
    if (n == 0 || uint64_t(n) * 2 > kMaxInitialWords)
        abortOnTooLargeAllocation();
    uint32_t room = reservePairs > n ? nextPowerOfTwo(reservePairs < kMaxReservedPairs ? reservePairs : kMaxReservedPairs) : n;
    if (room < n)
        room = n;
    if (expectedKeys && n < kMaxInPlacePairs) {
        uint32_t wanted = pairsAfterKeys(n, expectedKeys < kMaxInPlacePairs ? expectedKeys : kMaxInPlacePairs);
        wanted = wanted < kMaxInPlacePairs ? wanted : kMaxInPlacePairs;
        if (wanted > room)
            room = wanted;
    }
    uintptr_t flags = entries_ & kHasEnumCache;
    // A table made with room to grow is meant to be filled and is likely to
    // be enumerated: the cache comes with the block rather than with a copy
    // of it at the first enumeration.
    if (room > n)
        flags |= kHasEnumCache;
    if (keys == KeyVisibility::MayBeHidden)
        flags |= kNotEnumerableKeys;
    destroy();
    ValueEntryBlock* b =
        ValueEntryBlock::create(gc, 2 * room, (flags & kHasEnumCache) ? 2 : 0, flags & kNotEnumerableKeys);
    setBlock(b, flags);
    capacityExponent_ = uint16_t(log2Of(n) + 2);
    count_ = 0;
}

uint64_t* ValueHashtable::enumCache() const {
    ValueEntryBlock* b = block();
    return b->words + b->entryWords;
}

int64_t ValueHashtable::find(ScriptValue key) const {
    uint32_t entries = wordCount() / 2;
    if (entries == 0)
        return -1;
    const uint64_t* w = words();
    bool masked = entries_ & kNotEnumerableKeys;
    // In a table with marked keys a stored key is compared without its mark.
    uint64_t compared = masked ? ~uint64_t(1) : ~uint64_t(0);
    uint32_t mask = entries - 1;
    uint32_t i = probeStart(key, masked) & mask;
    uint32_t step = 8;
    // The growing steps reach every entry only within 2E probes (in E
    // probes, some E - 7 of them); a rebuild, which probes without a bound,
    // may put a key beyond the first E.
    for (uint64_t probes = 0; probes < 2 * uint64_t(entries); probes++) {
        uint64_t k = w[2 * i];
        if (k == 0 || (k & compared) == key)
            return 2 * int64_t(i);
        i = (i + step++) & mask;
    }
    return -1;
}

bool ValueHashtable::put(ScriptValue key, ScriptValue value) {
    if (!block())
        init(GC::current(), 2, KeyVisibility::AllEnumerable);
    int64_t at = find(key);
    while (at < 0) {
        // Every entry is taken: rebuild (without the deleted entries, else
        // larger) and probe again.
        grow(nullptr);
        at = find(key);
    }
    ValueEntryBlock* b = block();
    GC* gc = gcOf(b);
    uint64_t* w = b->words;
    bool isNew = w[at] == 0;
    if (isNew) {
        writeBarrierValueInit(gc, b, &w[at], key);
        count_++;
        if ((key & 7) == kTagInteger)
            integerKeys_ = 1;
    }
    writeBarrierValue(gc, b, &w[at + 1], value);
    return isNew;
}

void ValueHashtable::add(ScriptValue key, ScriptValue value, Toplevel* toplevel) {
    if (put(key, value) && needsGrowth())
        grow(toplevel);
}

bool ValueHashtable::fill(const ScriptValue* keys, const ScriptValue* values, uint32_t n) {
    return fill(keys, values, n, nullptr);
}

namespace {

// Stores a fill's pair into its fresh entry words (nothing to release):
// the key counted, the value counted or (held) with the count its maker
// holds for it. The fill has run the block's marking barrier once for all
// its stores (a fill's keys are strings and integers: one was due).
inline void storeFilledPair(uint64_t* entry, ScriptValue key, ScriptValue value, bool held) {
    barrier_detail::incrementValue(key);
    entry[0] = key;
    if (!held)
        barrier_detail::incrementValue(value);
    entry[1] = value;
}

// Releases the held values of a fill that no entry took (bit i of left:
// values[i]).
inline void releaseLeftValues(const ScriptValue* values, uint32_t left) {
    for (; left; left &= left - 1)
        barrier_detail::decrementValue(values[__builtin_ctz(left)]);
}

}  // namespace

bool ValueHashtable::fill(const ScriptValue* keys, const ScriptValue* values, uint32_t n, FillLayout* layout,
                          uint32_t heldValues) {
    if (layout)
        layout->keys = 0;
    ValueEntryBlock* b = block();
    if (!b || count_ != 0 || (entries_ & kHasDeleted) || n > kMaxInPlacePairs)
        return false;
    uint32_t pairs = capacityPairs();
    uint32_t finalPairs = pairsAfterKeys(pairs, n);
    if (finalPairs > kMaxInPlacePairs || 2 * finalPairs > b->entryWords)
        return false;
    bool marked = entries_ & kNotEnumerableKeys;
    // The entries the adds would take, found on the keys alone: held[e] is
    // 1 + the index of the pair whose key entry e holds (0: empty), and
    // growth moves the held entries in the order of their entries, as
    // rebuildInPlace does.
    uint8_t held[kMaxInPlacePairs] = {};
    uint8_t moved[kMaxInPlacePairs];
    uint32_t hashes[kMaxInPlacePairs];
    uint32_t valueOf[kMaxInPlacePairs];  // the pair whose value a key's entry takes
    uint32_t count = 0;
    bool integers = false;
    for (uint32_t j = 0; j < n; j++) {
        hashes[j] = probeStart(keys[j], marked);
        uint32_t mask = pairs - 1, i = hashes[j] & mask, step = 8;
        while (held[i] && keys[held[i] - 1] != keys[j])
            i = (i + step++) & mask;
        if (held[i]) {
            valueOf[held[i] - 1] = j;
            continue;
        }
        held[i] = uint8_t(j + 1);
        valueOf[j] = j;
        if ((keys[j] & 7) == kTagInteger)
            integers = true;
        count++;
        if ((uint64_t(count) + 1) * 5 >= 4 * uint64_t(pairs)) {
            uint32_t live = 0;
            for (uint32_t e = 0; e < pairs; e++)
                if (held[e])
                    moved[live++] = held[e];
            pairs *= 2;
            mask = pairs - 1;
            std::memset(held, 0, pairs);
            for (uint32_t m = 0; m < live; m++) {
                uint32_t at = hashes[moved[m] - 1] & mask;
                step = 8;
                while (held[at])
                    at = (at + step++) & mask;
                held[at] = moved[m];
            }
        }
    }
    gcOf(b)->barrierOnContainer(b);
    uint64_t* w = b->words;
    if (layout)
        std::memset(layout->entryOf, FillLayout::kNoEntry, n);
    uint32_t left = heldValues;
    for (uint32_t e = 0; e < pairs; e++) {
        if (!held[e])
            continue;
        uint32_t j = held[e] - 1;
        storeFilledPair(&w[2 * e], keys[j], values[valueOf[j]], heldValues >> valueOf[j] & 1);
        left &= ~(1u << valueOf[j]);
        if (layout) {
            layout->entryOf[j] = uint8_t(e);
            layout->valueOf[j] = uint8_t(valueOf[j]);
        }
    }
    if (layout) {
        layout->fromPairs = capacityPairs();
        layout->pairs = pairs;
        layout->count = count;
        layout->integers = integers;
        layout->keys = n;
    }
    releaseLeftValues(values, left);
    count_ = count;
    capacityExponent_ = uint16_t(log2Of(pairs) + 2);
    if (integers)
        integerKeys_ = 1;
    return true;
}

bool ValueHashtable::fillLike(const FillLayout& layout, const ScriptValue* keys, const ScriptValue* values,
                              uint32_t held) {
    ValueEntryBlock* b = block();
    if (!b || !layout.keys || count_ != 0 || (entries_ & kHasDeleted) || capacityPairs() != layout.fromPairs ||
        2 * layout.pairs > b->entryWords)
        return false;
    gcOf(b)->barrierOnContainer(b);
    uint64_t* w = b->words;
    // The same keys take the same entries: where they go depends on the
    // keys, their order and the table's first size alone.
    uint32_t left = held;
    for (uint32_t j = 0; j < layout.keys; j++) {
        uint32_t e = layout.entryOf[j];
        if (e == FillLayout::kNoEntry)
            continue;
        uint32_t v = layout.valueOf[j];
        storeFilledPair(&w[2 * e], keys[j], values[v], held >> v & 1);
        left &= ~(1u << v);
    }
    releaseLeftValues(values, left);
    count_ = layout.count;
    capacityExponent_ = uint16_t(__builtin_ctz(layout.pairs) + 2);
    if (layout.integers)
        integerKeys_ = 1;
    return true;
}

ScriptValue ValueHashtable::get(ScriptValue key) const {
    int64_t at = find(key);
    if (at < 0 || words()[at] == 0)
        return kUndefinedValue;
    return words()[at + 1];
}

ScriptValue ValueHashtable::remove(ScriptValue key) {
    int64_t at = find(key);
    if (at < 0 || words()[at] == 0)
        return kUndefinedValue;
    ScriptValue old = words()[at + 1];
    removeEntry(static_cast<uint32_t>(at / 2));
    return old;
}

void ValueHashtable::removeEntry(uint32_t entry) {
    ValueEntryBlock* b = block();
    GC* gc = gcOf(b);
    writeBarrierValue(gc, b, &b->words[2 * entry], kUndefinedValue);
    writeBarrierValue(gc, b, &b->words[2 * entry + 1], kUndefinedValue);
    entries_ |= kHasDeleted;  // same block: no barrier needed
}

bool ValueHashtable::has(ScriptValue key) const {
    int64_t at = find(key);
    return at >= 0 && words()[at] != 0;
}

bool ValueHashtable::lookup(ScriptValue key, ScriptValue* value) const {
    int64_t at = find(key);
    if (at < 0 || words()[at] == 0)
        return false;
    *value = words()[at + 1];
    return true;
}

bool ValueHashtable::contains(ScriptValue key) const {
    int64_t at = find(key);
    if (at < 0 || words()[at] == 0)
        return false;
    if (entries_ & kNotEnumerableKeys)
        return (words()[at] & 1) == 0;
    return true;
}

void ValueHashtable::setEnumerable(ScriptValue key, bool enumerable) {
    if (!(entries_ & kNotEnumerableKeys))
        return;
    int64_t at = find(key);
    if (at < 0 || words()[at] == 0)
        return;
    // The mark changes no referent: a plain store.
    uint64_t& k = words()[at];
    k = enumerable ? (k & ~uint64_t(1)) : (k | 1);
}

ScriptValue ValueHashtable::rawKey(uint32_t entry) const { return words()[2 * entry]; }
ScriptValue ValueHashtable::rawValue(uint32_t entry) const { return words()[2 * entry + 1]; }

void ValueHashtable::grow(Toplevel* toplevel) {
    // The word count is a power of two: growth doubles it.
    uint32_t w = wordCount();
    uint64_t fresh = (entries_ & kHasDeleted) ? w : 2 * uint64_t(w);
    if (w == 0)
        fresh = 4;
    if (fresh > kMaxWords || fresh == 0) {
        if (toplevel && gRaiser)
            gRaiser(toplevel, kErrorOutOfMemory);
        abortOnTooLargeAllocation();
    }
    rebuild(static_cast<uint32_t>(fresh));
}

void ValueHashtable::rebuild(uint32_t newWords) {
    ValueEntryBlock* old = block();
    if (old && old->entryWords >= newWords && wordCount() <= 2 * kMaxInPlacePairs) {
        rebuildInPlace(newWords);
        return;
    }
    uintptr_t flags = entries_ & 7;
    GC* gc = old ? gcOf(old) : GC::current();
    bool cache = flags & kHasEnumCache;
    ValueEntryBlock* b = ValueEntryBlock::create(gc, newWords, cache ? 2 : 0, flags & kNotEnumerableKeys);
    uint32_t entries = newWords / 2, mask = entries - 1;
    uint32_t reinserted = 0;
    if (old) {
        // Words move without barrier traffic: their counts move with them.
        for (uint32_t e = 0; e < old->entryWords / 2; e++) {
            uint64_t k = old->words[2 * e];
            if (k == 0 || k == kUndefinedValue)
                continue;
            uint32_t i = probeStart(k, flags & kNotEnumerableKeys) & mask, step = 8;
            while (b->words[2 * i] != 0)
                i = (i + step++) & mask;
            b->words[2 * i] = k;
            b->words[2 * i + 1] = old->words[2 * e + 1];
            reinserted++;
        }
        // The enumeration cache names positions of the old block: it starts
        // over rather than continue at a wrong entry.
        old->forget();
        GC::freeObject(old);
    }
    // The new block may already be black while marking runs.
    gc->barrierOnContainer(b);
    count_ = reinserted;
    capacityExponent_ = uint16_t(log2Of(newWords) + 1);
    setBlock(b, flags & ~kHasDeleted);
}

void ValueHashtable::rebuildInPlace(uint32_t newWords) {
    ValueEntryBlock* b = block();
    uint64_t* w = b->words;
    uint32_t oldWords = wordCount();
    bool marked = entries_ & kNotEnumerableKeys;
    // The live entries, in the order of their entries, as rebuild would
    // take them from the old block; the words past the table's own size
    // are empty, as in a new block.
    // Words move within the block without barrier traffic: their counts
    // move with them, and a block the marker already traced keeps only
    // values it has marked.
    uint64_t live[2 * kMaxInPlacePairs];
    uint32_t n = 0;
    for (uint32_t i = 0; i < oldWords; i += 2) {
        uint64_t k = w[i];
        uint64_t v = w[i + 1];
        w[i] = 0;
        w[i + 1] = 0;
        if (k == 0 || k == kUndefinedValue)
            continue;
        live[n++] = k;
        live[n++] = v;
    }
    uint32_t mask = newWords / 2 - 1;
    for (uint32_t j = 0; j < n; j += 2) {
        uint32_t i = probeStart(live[j], marked) & mask, step = 8;
        while (w[2 * i] != 0)
            i = (i + step++) & mask;
        w[2 * i] = live[j];
        w[2 * i + 1] = live[j + 1];
    }
    // The cache names positions that moved: the next enumeration starts
    // over, as it does after a rebuild into a new block.
    if (b->cacheWords) {
        enumCache()[0] = 0;
        enumCache()[1] = 0;
    }
    count_ = n / 2;
    capacityExponent_ = uint16_t(__builtin_ctz(newWords) + 1);
    entries_ &= ~kHasDeleted;  // same block: no barrier needed
}

void ValueHashtable::ensureEnumCache() {
    if (entries_ & kHasEnumCache)
        return;
    ValueEntryBlock* old = block();
    GC* gc = gcOf(old);
    ValueEntryBlock* b = ValueEntryBlock::create(gc, old->entryWords, 2, old->markedKeys);
    std::memcpy(b->words, old->words, size_t(old->entryWords) * 8);
    old->forget();
    GC::freeObject(old);
    gc->barrierOnContainer(b);
    setBlock(b, (entries_ & 7) | kHasEnumCache);
}

bool ValueHashtable::enumerableAt(uint32_t entry, bool integerPass) const {
    uint64_t k = words()[2 * entry];
    if (k == 0 || k == kUndefinedValue)
        return false;
    if (integerPass)
        return (k & 7) == kTagInteger;
    if ((k & 7) == kTagInteger)
        return false;
    return !((entries_ & kNotEnumerableKeys) && (k & 1));
}

int64_t ValueHashtable::entryOfOrdinal(uint32_t ordinal) {
    if (ordinal == 0 || !block())
        return -1;
    ensureEnumCache();
    uint32_t entries = wordCount() / 2;
    uint64_t* cache = enumCache();
    uint64_t& cachedOrdinal = cache[0];
    uint64_t& cachedPosition = cache[1];
    uint32_t have = 0, next = 0;
    bool integerPass = integerKeys_ != 0;
    // Ordinal 1 starts an enumeration: it is counted from the first entry,
    // since keys may have been added in front of what an earlier enumeration
    // left in the cache.
    if (cachedOrdinal != 0 && cachedOrdinal <= ordinal && ordinal > 1) {
        have = static_cast<uint32_t>(cachedOrdinal);
        uint32_t position = static_cast<uint32_t>(cachedPosition & ~kIntegerPass);
        integerPass = cachedPosition & kIntegerPass;
        if (have == ordinal)
            return position;
        next = position + 1;
    }
    for (;;) {
        for (uint32_t e = next; e < entries; e++) {
            if (!enumerableAt(e, integerPass))
                continue;
            if (++have == ordinal) {
                cachedOrdinal = ordinal;
                cachedPosition = e | (integerPass ? kIntegerPass : 0);
                return e;
            }
        }
        if (!integerPass)
            return -1;
        integerPass = false;
        next = 0;
    }
}

uint32_t ValueHashtable::nextIndex(uint32_t ordinal) {
    return entryOfOrdinal(ordinal + 1) >= 0 ? ordinal + 1 : 0;
}

ScriptValue ValueHashtable::keyAt(uint32_t ordinal) {
    int64_t e = entryOfOrdinal(ordinal);
    if (e < 0)
        return kNullString;
    uint64_t k = words()[2 * e];
    return (entries_ & kNotEnumerableKeys) ? (k & ~uint64_t(1)) : k;
}

ScriptValue ValueHashtable::valueAt(uint32_t ordinal) {
    int64_t e = entryOfOrdinal(ordinal);
    return e < 0 ? kUndefinedValue : words()[2 * e + 1];
}

bool ValueHashtable::entryAt(uint32_t ordinal, ScriptValue& key, ScriptValue& value) {
    int64_t e = entryOfOrdinal(ordinal);
    if (e < 0)
        return false;
    const uint64_t* w = words();
    key = (entries_ & kNotEnumerableKeys) ? (w[2 * e] & ~uint64_t(1)) : w[2 * e];
    value = w[2 * e + 1];
    return true;
}

uint32_t ValueHashtable::nextEntry(uint32_t ordinal, ScriptValue& key, ScriptValue& value) {
    // The common step of an enumeration past its integer keys: the cache
    // holds ordinal, and the next entry is found from its position as
    // entryOfOrdinal would find it, in one pass over the words.
    if (ordinal != 0 && (entries_ & kHasEnumCache)) {
        ValueEntryBlock* b = block();
        uint64_t* cache = b->words + b->entryWords;
        if (cache[0] == ordinal && !(cache[1] & kIntegerPass)) {
            const uint64_t* w = b->words;
            uint64_t hidden = entries_ & kNotEnumerableKeys;
            uint32_t words = wordCount();
            for (uint32_t i = 2 * (static_cast<uint32_t>(cache[1]) + 1); i < words; i += 2) {
                uint64_t k = w[i];
                if (k == 0 || k == kUndefinedValue || (k & 7) == kTagInteger || (k & hidden))
                    continue;
                cache[0] = ordinal + 1;
                cache[1] = i / 2;
                key = k & ~hidden;
                value = w[i + 1];
                return ordinal + 1;
            }
            return 0;
        }
    }
    return entryAt(ordinal + 1, key, value) ? ordinal + 1 : 0;
}

void ValueHashtable::removeAt(uint32_t ordinal) {
    int64_t e = entryOfOrdinal(ordinal);
    if (e >= 0)
        removeEntry(static_cast<uint32_t>(e));
}

void ValueHashtable::removeAtInEnumeration(uint32_t ordinal) {
    int64_t e = entryOfOrdinal(ordinal);
    if (e < 0)
        return;
    removeEntry(static_cast<uint32_t>(e));
    uint64_t* cache = enumCache();
    // The cache now says ordinal - 1 ends at this (removed) entry, in the
    // same pass; ordinal 0 means no cache (counting starts over).
    cache[0] = ordinal - 1;
    cache[1] = (cache[1] & kIntegerPass) | static_cast<uint64_t>(e);
}

void ValueHashtable::destroy() {
    ValueEntryBlock* b = block();
    if (!b)
        return;
    // A table that dies is mostly out of the cache, its block as well as
    // the header of the block's page (read for the collector and again by
    // the free): the lines of the entries are asked for before that header
    // is read, so that their misses overlap with its own. At most eight
    // lines: a larger table's release asks ahead as it walks.
    {
        const char* from = reinterpret_cast<const char*>(b);
        const char* to = reinterpret_cast<const char*>(b->words + wordCount());
        if (to > from + 8 * 64)
            to = from + 8 * 64;
        for (const char* line = from; line < to; line += 64)
            __builtin_prefetch(line, 1);
    }
    GC* gc = gcOf(b);
    if (SamplerHook* hook = gc->samplerHook())
        hook->recordDeallocation(this, 0);
    b->releaseEntries();
    b->forget();
    GC::freeObject(b);
    entries_ = 0;
    count_ = 0;
    capacityExponent_ = 0;
    integerKeys_ = 0;
}

void ValueHashtable::gcTrace(GC* gc) const {
    if (ValueEntryBlock* b = block())
        gc->markObject(b);
}

size_t ValueHashtable::blockBytes() const {
    ValueEntryBlock* b = block();
    return b ? 8 * (size_t(b->entryWords) + b->cacheWords) : 0;
}

// ---------------------------------------------------------------------------
// ValueHashtableHolder and ValueTable

ValueHashtableHolder* ValueHashtableHolder::create(GC* gc, uint32_t pairs, KeyVisibility keys) {
    ValueHashtableHolder* h = new (gc) ValueHashtableHolder();
    h->table.init(gc, pairs, keys);
    return h;
}

ValueTable* ValueTable::create(GC* gc, uint32_t pairs) {
    ValueTable* t = new (gc) ValueTable();
    t->table.init(gc, pairs);
    return t;
}

bool ValueTable::gcTrace(GC* gc, size_t cursor) {
    (void)cursor;
    table.gcTrace(gc);
    return false;
}

void ValueTable::add(ScriptValue key, ScriptValue value, Toplevel* toplevel) { table.add(key, value, toplevel); }
ScriptValue ValueTable::get(ScriptValue key) { return table.get(key); }
ScriptValue ValueTable::remove(ScriptValue key) { return table.remove(key); }
bool ValueTable::contains(ScriptValue key) { return table.contains(key); }

size_t ValueTable::bytesUsed() const { return gcUsableSize(this) + table.blockBytes(); }

// ---------------------------------------------------------------------------
// Weak tables

namespace {

// Objects and double boxes are held weakly.
bool heldWeakly(ScriptValue v) {
    uint32_t tag = valueTag(v);
    return (tag == kTagObject || tag == kTagDouble) && v >= 8;
}

GCWeakRef* weakRefOf(ScriptValue stored) { return static_cast<GCWeakRef*>(valuePointer(stored)); }

// The value a live weak reference stands for, with the tag of its referent's
// kind; 0 when the referent died.
ScriptValue resolveWeak(ScriptValue stored) {
    void* target = weakRefOf(stored)->get();
    if (!target)
        return 0;
    bool counted = gcBlockOf(target)->refCounted;
    return reinterpret_cast<uint64_t>(target) | (counted ? kTagObject : kTagDouble);
}

}  // namespace

WeakKeyTable* WeakKeyTable::create(GC* gc, uint32_t pairs) {
    WeakKeyTable* t = new (gc) WeakKeyTable();
    t->table.init(gc, pairs);
    return t;
}

ScriptValue WeakKeyTable::storedKey(ScriptValue key, KeyUse use) const {
    if (!heldWeakly(key))
        return key;
    void* object = valuePointer(key);
    // Without a weak reference the key cannot be in the table.
    if (use == KeyUse::Find && !(gcBitsOf(object) & GCBitWeakRef))
        return 0;
    GCWeakRef* w = gcOf(object)->getWeakRef(object);
    return reinterpret_cast<uint64_t>(w) | kTagDouble;
}

void WeakKeyTable::removeDeadEntries() {
    uint32_t entries = table.capacityPairs();
    for (uint32_t e = 0; e < entries; e++) {
        ScriptValue k = table.rawKey(e);
        if (valueTag(k) == kTagDouble && resolveWeak(k) == 0)
            table.removeEntry(e);
    }
}

void WeakKeyTable::add(ScriptValue key, ScriptValue value, Toplevel* toplevel) {
    if (table.put(storedKey(key, KeyUse::Create), value) && table.needsGrowth()) {
        removeDeadEntries();
        table.grow(toplevel);
    }
}

ScriptValue WeakKeyTable::get(ScriptValue key) {
    ScriptValue k = storedKey(key, KeyUse::Find);
    return k ? table.get(k) : kUndefinedValue;
}

ScriptValue WeakKeyTable::remove(ScriptValue key) {
    ScriptValue k = storedKey(key, KeyUse::Find);
    return k ? table.remove(k) : kUndefinedValue;
}

bool WeakKeyTable::contains(ScriptValue key) {
    ScriptValue k = storedKey(key, KeyUse::Find);
    return k && table.contains(k);
}

uint32_t WeakKeyTable::nextIndex(uint32_t ordinal) {
    // Entries whose key died are removed as the enumeration meets them.
    for (;;) {
        uint32_t next = table.nextIndex(ordinal);
        if (next == 0)
            return 0;
        ScriptValue k = table.keyAt(next);
        if (valueTag(k) != kTagDouble || resolveWeak(k) != 0)
            return next;
        table.removeAtInEnumeration(next);
    }
}

ScriptValue WeakKeyTable::keyAt(uint32_t ordinal) {
    ScriptValue k = table.keyAt(ordinal);
    if (valueTag(k) != kTagDouble)
        return k;
    ScriptValue live = resolveWeak(k);
    return live ? live : kUndefinedValue;
}

WeakValueTable* WeakValueTable::create(GC* gc, uint32_t pairs) {
    WeakValueTable* t = new (gc) WeakValueTable();
    t->table.init(gc, pairs);
    return t;
}

void WeakValueTable::removeDeadEntries() {
    uint32_t entries = table.capacityPairs();
    for (uint32_t e = 0; e < entries; e++) {
        ScriptValue k = table.rawKey(e), v = table.rawValue(e);
        if (k != 0 && k != kUndefinedValue && valueTag(v) == kTagDouble && resolveWeak(v) == 0)
            table.removeEntry(e);
    }
}

void WeakValueTable::add(ScriptValue key, ScriptValue value, Toplevel* toplevel) {
    if (heldWeakly(value)) {
        void* object = valuePointer(value);
        value = reinterpret_cast<uint64_t>(gcOf(object)->getWeakRef(object)) | kTagDouble;
    }
    if (table.put(key, value) && table.needsGrowth()) {
        removeDeadEntries();
        table.grow(toplevel);
    }
}

ScriptValue WeakValueTable::get(ScriptValue key) {
    ScriptValue v = table.get(key);
    if (valueTag(v) != kTagDouble)
        return v;
    ScriptValue live = resolveWeak(v);
    if (!live) {
        remove(key);
        return kUndefinedValue;
    }
    return live;
}

ScriptValue WeakValueTable::remove(ScriptValue key) {
    ScriptValue v = table.remove(key);
    if (valueTag(v) != kTagDouble)
        return v;
    ScriptValue live = resolveWeak(v);
    return live ? live : kUndefinedValue;
}

ScriptValue WeakValueTable::valueAt(uint32_t ordinal) {
    ScriptValue v = table.valueAt(ordinal);
    if (valueTag(v) != kTagDouble)
        return v;
    ScriptValue live = resolveWeak(v);
    return live ? live : kUndefinedValue;
}

}  // namespace tuvo
