// NameHashMap: an open-addressing map from interned names (WideStrings of
// the player's string table) to pointers. The player keeps several (the
// bound-variable map of text-field bindings, exported symbols, the timers by
// id), and every legacy object with accessors or watch points keeps one.
//
// A name hashes by the address of its folded link, so a case-sensitive and a
// case-insensitive lookup of one name start at the same slot. Probing adds
// 7, then 8, then 9, ... Deleted slots never end a probe and are never
// reused: a rebuild drops them. The load limit is 80 % counting deleted
// slots.
//
// The storage is a collected block scanned conservatively; the owner (a
// collected object or a root) keeps it alive. The map holds its values
// uncounted.
#pragma once

#include <cstdint>

namespace tuvo {

class GC;
class WideString;

// Whether names compare by identity (case-sensitive) or by their folded
// links.
enum class NameCase { Sensitive, Insensitive };

class NameHashMap {
public:
    struct Entry {
        const WideString* name;  // 0 empty, 1 deleted
        void* value;
    };

    NameHashMap(GC* gc, uint32_t capacityHint);
    ~NameHashMap() = default;
    NameHashMap(const NameHashMap&) = delete;
    NameHashMap& operator=(const NameHashMap&) = delete;

    // The slot holding the name, or the first empty slot of its sequence.
    uint32_t findSlot(const WideString* name, NameCase mode) const;
    bool lookup(const WideString* name, void** out, NameCase mode) const;
    // Inserts or replaces; always true.
    bool insert(const WideString* name, void* value, NameCase mode);
    bool remove(const WideString* name, NameCase mode);
    void grow(NameCase mode);
    // Calls fn for every live entry, then empties the map (the owner releases
    // counted values in fn).
    void releaseAll(void (*fn)(void* value));
    // Empties the map (a player closing, a movie unloading).
    void clear() { releaseAll(nullptr); }
    void forEach(void (*fn)(const WideString* name, void* value, void* user), void* user) const;

    uint32_t capacity() const { return capacity_; }
    uint32_t count() const { return count_; }
    uint32_t deleted() const { return deleted_; }
    uint32_t liveCount() const { return count_ - deleted_; }

private:
    void rebuild(uint32_t newCapacity);
    Entry* entries() const;

    GC* gc_;
    void* storage_ = nullptr;  // a collected block: a 24-byte header, then the entries
    uint32_t capacity_;
    uint32_t count_ = 0;
    uint32_t deleted_ = 0;
};

// The slot a name starts at and the name comparison both structures share.
uint32_t nameHashStart(const WideString* name, uint32_t capacity);
bool namesMatch(const WideString* a, const WideString* b, NameCase mode);

// The smallest power of two at least n and at least 2; above 2^28 a
// too-large allocation.
uint32_t nameTableCapacity(uint32_t n);

}  // namespace tuvo
