#include "player/legacy/Raz1NameIndex.h"

#include <cstring>

#include "player/legacy/Raz1Property.h"
#include "player/legacy/WideString.h"
#include "vm/gc/HeapInstance.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

uint32_t* newSlots(GC* gc, uint32_t capacity) {
    auto* s = static_cast<uint32_t*>(gc->alloc(checkedSizeMultiply(capacity, sizeof(uint32_t)), AllocMayFail));
    if (s)
        std::memset(s, 0xFF, size_t(capacity) * sizeof(uint32_t));
    return s;
}

}  // namespace

Raz1NameIndex* Raz1NameIndex::make(GC* gc, uint32_t capacityHint) {
    uint32_t capacity = nameTableCapacity(capacityHint);
    uint32_t* slots = newSlots(gc, capacity);
    if (!slots)
        return nullptr;
    auto* index = new (gc, AllocWithPointers) Raz1NameIndex();
    index->capacity_ = capacity;
    index->gc_ = gc;
    writeBarrier(gc, index, &index->slots_, slots);
    return index;
}

uint32_t Raz1NameIndex::findSlot(const Raz1Property* properties, const WideString* name, NameCase mode) const {
    uint32_t mask = capacity_ - 1;
    uint32_t i = nameHashStart(name, capacity_);
    for (uint32_t step = 7;; ++step) {
        uint32_t s = slots_[i];
        if (s == kEmpty)
            return i;
        if (s != kDeleted && namesMatch(properties[s].name(), name, mode))
            return i;
        i = (i + step) & mask;
    }
}

bool Raz1NameIndex::lookup(const Raz1Property* properties, const WideString* name, uint32_t* position,
                           NameCase mode) const {
    uint32_t s = slots_[findSlot(properties, name, mode)];
    if (s == kEmpty)
        return false;
    *position = s;
    return true;
}

void Raz1NameIndex::rebuild(const Raz1Property* properties, uint32_t newCapacity) {
    uint32_t* old = slots_;
    uint32_t oldCapacity = capacity_;
    uint32_t* fresh = newSlots(gc_, newCapacity);
    if (!fresh)
        return;  // keeps working at the old size
    writeBarrier(gc_, this, &slots_, fresh);
    capacity_ = newCapacity;
    used_ = 0;
    deleted_ = 0;
    for (uint32_t i = 0; i < oldCapacity; ++i)
        if (old[i] != kEmpty && old[i] != kDeleted) {
            slots_[findSlot(properties, properties[old[i]].name(), NameCase::Sensitive)] = old[i];
            ++used_;
        }
}

void Raz1NameIndex::grow(const Raz1Property* properties) {
    rebuild(properties, deleted_ < 5 ? nameTableCapacity(capacity_ * 2) : capacity_);
}

bool Raz1NameIndex::insert(const Raz1Property* properties, uint32_t position, NameCase mode) {
    const WideString* name = properties[position].name();
    uint32_t slot = findSlot(properties, name, mode);
    if (slots_[slot] != kEmpty) {
        slots_[slot] = position;
        return true;
    }
    if (used_ * 5 + 5 >= capacity_ * 4) {
        grow(properties);
        slot = findSlot(properties, name, mode);
    }
    slots_[slot] = position;
    ++used_;
    return true;
}

bool Raz1NameIndex::remove(const Raz1Property* properties, const WideString* name, NameCase mode) {
    uint32_t slot = findSlot(properties, name, mode);
    if (slots_[slot] == kEmpty)
        return false;
    slots_[slot] = kDeleted;
    ++deleted_;
    return true;
}

}  // namespace tuvo
