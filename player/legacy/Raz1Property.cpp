/*
 * Packs a property's name, attributes and sync state into one word, and moves them to a collected
 * record when they no longer fit. The readers go through extendedOf, so callers need not know
 * which form is in use. The two low attribute bits are kept in both places, while the other
 * attributes and the sync state live only in the record. addAttributes makes the record, and
 * setSyncState relies on it for that.
 */
#include "player/legacy/Raz1Property.h"

#include <new>

#include "player/legacy/WideString.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

namespace {

constexpr uintptr_t kExtendedBit = 4;
constexpr uintptr_t kInlineBits = 3;

Raz1ExtendedName* extendedOf(uintptr_t word) {
    return (word & kExtendedBit) ? reinterpret_cast<Raz1ExtendedName*>(word & ~uintptr_t(7)) : nullptr;
}

}  // namespace

WideString* Raz1Property::name() const {
    if (Raz1ExtendedName* e = extendedOf(nameWord))
        return e->name;
    return reinterpret_cast<WideString*>(nameWord & ~uintptr_t(7));
}

Raz1Value Raz1Property::nameValue() const {
    WideString* n = isFree() ? nullptr : name();
    return n ? Raz1Value::fromInterned(n) : Raz1Value::undefined();
}

uint32_t Raz1Property::attributes() const {
    uint32_t bits = uint32_t(nameWord & kInlineBits);
    if (Raz1ExtendedName* e = extendedOf(nameWord))
        bits |= e->attributes;
    return bits;
}

void Raz1Property::setName(WideString* n, uint32_t attributes, GC* gc) {
    // Overwrites the whole word, so an earlier extended record is dropped with its attributes and
    // sync state.
    nameWord = reinterpret_cast<uintptr_t>(n);
    if (attributes)
        addAttributes(gc, attributes);
}

void Raz1Property::addAttributes(GC* gc, uint32_t bits) {
    Raz1ExtendedName* e = extendedOf(nameWord);
    // Attribute 4 needs the record too, since its bit in the word is the marker. Adding 0x0804 to
    // a name with bit 1 makes a record holding 1, then 0x0805.
    if (!e && (bits & ~kInlineBits)) {
        e = new (gc, AllocWithPointers) Raz1ExtendedName;
        e->name = name();
        e->attributes = uint16_t(nameWord & kInlineBits);
        e->syncState = 0;
        nameWord = reinterpret_cast<uintptr_t>(e) | kExtendedBit | (nameWord & kInlineBits);
        barrier_detail::barrierAt(&nameWord, gc);  // greys the array while marking
    }
    if (e)
        e->attributes = uint16_t(e->attributes | bits);
    nameWord |= bits & kInlineBits;
}

void Raz1Property::clearAttributes(uint32_t bits) {
    if (Raz1ExtendedName* e = extendedOf(nameWord))
        e->attributes = uint16_t(e->attributes & ~bits);
    nameWord &= ~uintptr_t(bits & kInlineBits);
}

uint8_t Raz1Property::syncState() const {
    Raz1ExtendedName* e = extendedOf(nameWord);
    return e ? e->syncState : 0;
}

void Raz1Property::setSyncState(GC* gc, uint8_t state) {
    if (!extendedOf(nameWord)) {
        // Without a record the state already reads as 0, so none is made.
        if (!state)
            return;
        addAttributes(gc, 0x8000);  // forces the record; the bit is cleared below
        clearAttributes(0x8000);
    }
    extendedOf(nameWord)->syncState = state;
}

void Raz1Property::clear(const void* container) {
    raz1StoreValue(container, &valueWord, Raz1Value::undefined());
    nameWord = 0;
    link = 0;
}

}  // namespace tuvo
