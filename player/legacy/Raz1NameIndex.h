// Raz1NameIndex: the secondary index of a large legacy object, from names to
// positions in its property array, so that lookups compare pointers only. It
// hashes and probes as NameHashMap does (folded links, steps 7, 8, 9, ...;
// deleted slots kept until a rebuild).
#pragma once

#include <cstdint>

#include "player/legacy/NameHashMap.h"
#include "vm/gc/GC.h"

namespace tuvo {

struct Raz1Property;

class Raz1NameIndex : public GCObject {
public:
    static constexpr uint32_t kEmpty = 0xFFFFFFFFu;
    static constexpr uint32_t kDeleted = 0xFFFFFFFEu;

    // Capacity: the smallest power of two at least the hint and at least 2.
    // Null when the slots cannot be allocated.
    static Raz1NameIndex* make(GC* gc, uint32_t capacityHint);

    uint32_t findSlot(const Raz1Property* properties, const WideString* name, NameCase mode) const;
    bool lookup(const Raz1Property* properties, const WideString* name, uint32_t* position, NameCase mode) const;
    bool insert(const Raz1Property* properties, uint32_t position, NameCase mode);
    bool remove(const Raz1Property* properties, const WideString* name, NameCase mode);
    void grow(const Raz1Property* properties);

    uint32_t capacity() const { return capacity_; }
    uint32_t used() const { return used_; }
    uint32_t deleted() const { return deleted_; }

private:
    Raz1NameIndex() = default;
    void rebuild(const Raz1Property* properties, uint32_t newCapacity);

    uint32_t capacity_ = 0;
    uint32_t used_ = 0;
    uint32_t deleted_ = 0;
    uint32_t* slots_ = nullptr;  // a collected leaf block
    GC* gc_ = nullptr;
};

}  // namespace tuvo
