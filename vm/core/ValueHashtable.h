// Hashtables from script values to script values, with open addressing in
// one collected block: the dynamic properties of script objects, Dictionary
// objects, and many VM and player tables.
//
// Keys are compared by their word, so string keys must be interned strings
// and number keys integer words. The absent value is undefined (4); an empty
// entry has the key 0, a deleted entry the key and value 4.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/core/ErrorMessages.h"
#include "vm/core/ScriptValue.h"
#include "vm/gc/GC.h"

namespace tuvo {

// Whether a table's keys may be marked not enumerable (then they are
// strings and integers only).
enum class KeyVisibility { AllEnumerable, MayBeHidden };


class Toplevel;
class ValueEntryBlock;

// Raises the script error id through a Toplevel and does not return. The
// object layer installs it; without it a Toplevel is ignored and the process
// stops through the too-large-allocation abort.
using HashtableErrorRaiser = void (*)(Toplevel* toplevel, ErrorId errorId);
void setHashtableErrorRaiser(HashtableErrorRaiser raiser);

// Embedded in its owner (which must trace it with gcTrace and destroy it).
class ValueHashtable {
public:
    // Flag bits in the low bits of the block pointer.
    static constexpr uintptr_t kNotEnumerableKeys = 0x1;  // keys may carry the not-enumerable mark in bit 0
    static constexpr uintptr_t kHasDeleted = 0x2;
    static constexpr uintptr_t kHasEnumCache = 0x4;
    static constexpr uint32_t kMaxInitialWords = 0x20000000;
    static constexpr uint32_t kMaxWords = 0x8000000;
    // The largest block a guessed reserve asks for (a type's tables are
    // alike only roughly: a larger guess would make small tables large).
    static constexpr uint32_t kMaxReservedPairs = 8;
    // The largest block a table grows inside without an allocation, the
    // limit of a reserve for a known number of keys; growth within a block
    // moves the live entries through a buffer of this many pairs on the
    // stack.
    static constexpr uint32_t kMaxInPlacePairs = 32;

    ValueHashtable() = default;
    ~ValueHashtable() { destroy(); }
    ValueHashtable(const ValueHashtable&) = delete;
    ValueHashtable& operator=(const ValueHashtable&) = delete;

    // Room for n pairs (rounded up to a power of two, at least 2).
    // MayBeHidden: the table's keys are strings and integers and may be
    // marked not enumerable. reservePairs (rounded up the same way, at most
    // kMaxReservedPairs) sizes the block beyond n, with the enumeration
    // cache: the table still starts at n pairs and grows as it would, but
    // grows inside that block, with no allocation, until it outgrows it.
    // Entries sit where they would in a block of the table's own size, so
    // the reserve never changes an enumeration order. expectedKeys, the
    // number of keys the caller knows it will add, widens the block to the
    // pairs the table grows to with them (at most kMaxInPlacePairs).
    void init(GC* gc, uint32_t pairs, KeyVisibility keys = KeyVisibility::AllEnumerable, uint32_t reservePairs = 0,
              uint32_t expectedKeys = 0);
    // The pairs a table of pairs pairs (a power of two) holds once keys
    // distinct keys were added with add, which grows at 80% load.
    static uint32_t pairsAfterKeys(uint32_t pairs, uint32_t keys);
    // Stores key and value; true for a new key. Does not grow.
    bool put(ScriptValue key, ScriptValue value);
    // put, then grows at 80% load. Growth beyond 2^27 words raises Error 1000
    // through the Toplevel (or stops the process without one).
    void add(ScriptValue key, ScriptValue value, Toplevel* toplevel = nullptr);
    // Into a table just made and still empty, with a block of room for
    // pairsAfterKeys of n keys: the n pairs, as n adds in turn would store
    // them (every entry where those adds and their growth put it; a key met
    // again keeps its entry and takes the later value). False, with nothing
    // stored, when the table is not such a table; then add them one by one.
    bool fill(const ScriptValue* keys, const ScriptValue* values, uint32_t n);
    // Where a fill put its keys, to fill like tables with the same keys
    // again without finding their entries: for key j, the entry its word
    // went to (kNoEntry for a key met again) and the pair whose value that
    // entry took.
    struct FillLayout {
        static constexpr uint8_t kNoEntry = 0xFF;
        uint32_t keys = 0;       // n of the fill (0: no layout)
        uint32_t fromPairs = 0;  // the table's pairs before it
        uint32_t pairs = 0;      // and after it
        uint32_t count = 0;      // distinct keys
        bool integers = false;   // an integer key among them
        uint8_t entryOf[kMaxInPlacePairs];
        uint8_t valueOf[kMaxInPlacePairs];
    };
    // fill, recording the layout it made in *layout (left with keys 0 when
    // it returns false). held (bit i for values[i]): values whose maker
    // holds one count for this table, which the store takes over instead of
    // counting again; a held value left out (its key met again) is released.
    // Nothing is taken over when it returns false.
    bool fill(const ScriptValue* keys, const ScriptValue* values, uint32_t n, FillLayout* layout, uint32_t held = 0);
    // fill of the same keys (word for word, in the same order) as the fill
    // that recorded layout, into a table fill would take them into (just
    // made, empty, of layout's fromPairs and with room for its pairs): the
    // entries are those, found without a probe. False, with nothing
    // stored, when the table is not such a table.
    // held as for fill.
    bool fillLike(const FillLayout& layout, const ScriptValue* keys, const ScriptValue* values, uint32_t held = 0);
    ScriptValue get(ScriptValue key) const;
    // The old value, or undefined.
    ScriptValue remove(ScriptValue key);
    // Present and enumerable (a key marked not enumerable is not contained).
    bool contains(ScriptValue key) const;
    // Present, enumerable or not.
    bool has(ScriptValue key) const;
    // has and get in one probe: the value when the key is present.
    bool lookup(ScriptValue key, ScriptValue* value) const;
    void setEnumerable(ScriptValue key, bool enumerable);
    // Enumeration: ordinals from 1 (0 starts); 0 at the end. Integer keys
    // come first, in entry order, then the other enumerable keys.
    uint32_t nextIndex(uint32_t ordinal);
    ScriptValue keyAt(uint32_t ordinal);    // past the end: the null string
    ScriptValue valueAt(uint32_t ordinal);  // past the end: undefined
    // keyAt and valueAt of one ordinal with one lookup; false (and neither
    // set) past the end.
    bool entryAt(uint32_t ordinal, ScriptValue& key, ScriptValue& value);
    // nextIndex(ordinal), and when that is not 0 entryAt of it, with one
    // lookup; 0 past the end.
    uint32_t nextEntry(uint32_t ordinal, ScriptValue& key, ScriptValue& value);
    void removeAt(uint32_t ordinal);
    // Removes the entry of ordinal and leaves the enumeration cache just
    // before it, so that asking for ordinal again gives the entry after it
    // (an enumeration that drops entries as it goes).
    void removeAtInEnumeration(uint32_t ordinal);
    // Releases every word and frees the block.
    void destroy();
    void gcTrace(GC* gc) const;

    uint32_t count() const { return count_; }
    // Key/value pairs the block holds (0 without a block).
    uint32_t capacityPairs() const { return capacityExponent_ ? 1u << (capacityExponent_ - 2) : 0; }
    uint32_t capacityExponent() const { return capacityExponent_; }
    uintptr_t flags() const { return entries_ & 7; }
    bool hasDeletedEntries() const { return entries_ & kHasDeleted; }
    // 8 bytes per entry word and cache word (a reserve counts in full).
    size_t blockBytes() const;
    // Raw entry access for the weak tables: words 2i and 2i + 1.
    ScriptValue rawKey(uint32_t entry) const;
    ScriptValue rawValue(uint32_t entry) const;
    void removeEntry(uint32_t entry);
    // Whether a new key just stored calls for growth (80% load).
    bool needsGrowth() const { return (uint64_t(count_) + 1) * 5 >= 2 * uint64_t(wordCount()); }
    void grow(Toplevel* toplevel);

private:
    ValueEntryBlock* block() const { return reinterpret_cast<ValueEntryBlock*>(entries_ & ~uintptr_t(7)); }
    uint64_t* words() const;
    uint32_t wordCount() const { return capacityExponent_ ? 1u << (capacityExponent_ - 1) : 0; }
    // The word index of key's entry, or of the empty entry where it would
    // go; -1 when neither is found.
    int64_t find(ScriptValue key) const;
    void rebuild(uint32_t words);
    // rebuild within the present block, which has room for words.
    void rebuildInPlace(uint32_t words);
    // The enumeration cache: two words after the block's entry words.
    uint64_t* enumCache() const;
    void setBlock(ValueEntryBlock* block, uintptr_t flags);
    void ensureEnumCache();
    int64_t entryOfOrdinal(uint32_t ordinal);
    bool enumerableAt(uint32_t entry, bool integerPass) const;

    uintptr_t entries_ = 0;
    uint32_t count_ = 0;
    uint16_t capacityExponent_ = 0;
    // An integer key was stored since the table was made or emptied (put
    // sets it, nothing clears it but destroy): enumeration's integer pass
    // runs only then.
    uint16_t integerKeys_ = 0;
};

// A plain holder of one table: no table operations of its own, only the
// exact tracer that marks the table's block and a destructor that destroys
// it.
class ValueHashtableHolder : public GCTraceableObject {
public:
    static ValueHashtableHolder* create(GC* gc, uint32_t pairs, KeyVisibility keys = KeyVisibility::AllEnumerable);
    ~ValueHashtableHolder() override { table.destroy(); }
    bool gcTrace(GC* gc, size_t cursor) override {
        (void)cursor;
        table.gcTrace(gc);
        return false;
    }

    ValueHashtable table;
};

// A collected table with virtual operations. Subclasses hold keys or values
// weakly.
class ValueTable : public GCTraceableObject {
public:
    static ValueTable* create(GC* gc, uint32_t pairs);
    ~ValueTable() override { table.destroy(); }
    bool gcTrace(GC* gc, size_t cursor) override;

    virtual uint32_t nextIndex(uint32_t ordinal) { return table.nextIndex(ordinal); }
    virtual void add(ScriptValue key, ScriptValue value, Toplevel* toplevel);
    virtual ScriptValue get(ScriptValue key);
    virtual ScriptValue remove(ScriptValue key);
    virtual bool contains(ScriptValue key);
    virtual bool weakKeys() const { return false; }
    virtual bool weakValues() const { return false; }
    virtual ScriptValue keyAt(uint32_t ordinal) { return table.keyAt(ordinal); }
    virtual ScriptValue valueAt(uint32_t ordinal) { return table.valueAt(ordinal); }
    // The wrapper's own size plus 8 bytes per entry and cache word.
    size_t bytesUsed() const;

    ValueHashtable table;

protected:
    ValueTable() = default;
};

// Object keys held through weak references (the weak reference tagged 7):
// an entry whose key object died disappears (enumeration removes dead
// entries when it starts, growth before it rebuilds). Object keys (tag 1) and
// double boxes (tag 7) are held weakly and read back with their own tag,
// told apart by their block (objects are reference counted, boxes are not);
// strings, namespaces and floats are held as they are, because a weak
// reference cannot keep their tag.
class WeakKeyTable : public ValueTable {
public:
    static WeakKeyTable* create(GC* gc, uint32_t pairs);
    uint32_t nextIndex(uint32_t ordinal) override;
    void add(ScriptValue key, ScriptValue value, Toplevel* toplevel) override;
    ScriptValue get(ScriptValue key) override;
    ScriptValue remove(ScriptValue key) override;
    bool contains(ScriptValue key) override;
    bool weakKeys() const override { return true; }
    ScriptValue keyAt(uint32_t ordinal) override;

private:
    // The stored form of a key: a weak reference tagged 7 for an object.
    // Find: a key without a weak reference yet gives 0 (it cannot be in
    // the table); Create makes the reference.
    enum class KeyUse { Find, Create };
    ScriptValue storedKey(ScriptValue key, KeyUse use) const;
    void removeDeadEntries();
};

// Values held through weak references (users store only objects as weak
// values): a dead value reads as undefined and its entry is removed. As for
// WeakKeyTable, objects and double boxes are held weakly, other values as
// they are.
class WeakValueTable : public ValueTable {
public:
    static WeakValueTable* create(GC* gc, uint32_t pairs);
    void add(ScriptValue key, ScriptValue value, Toplevel* toplevel) override;
    ScriptValue get(ScriptValue key) override;
    ScriptValue remove(ScriptValue key) override;
    bool weakValues() const override { return true; }
    ScriptValue valueAt(uint32_t ordinal) override;

private:
    void removeDeadEntries();
};

}  // namespace tuvo
