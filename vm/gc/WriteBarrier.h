// Write barriers and the field wrappers that apply them.
//
// While incremental marking runs, a store of a collected pointer into an
// already black object would hide the stored object from the marker; every
// barrier re-greys such a container. The counted variants also maintain the
// deferred reference counts of RefCountedObjects. Every barrier stores the
// new value in every case.
//
// A store into a script object's slots (the words its Traits' slot map names)
// takes the slot barriers (writeBarrierSlotRef, writeBarrierSlotValue): a
// young object's slots hold their references uncounted (ZCT.h), and a
// counted store there would later release a reference nobody counted.
//
// Value words (the VM's tagged 64-bit values) are read by their tags
// (ValueTags.h): object, string and namespace words carry counted pointers,
// float and double boxes uncounted ones.
#pragma once

#include <cstddef>
#include <cstdint>

#include "vm/gc/GC.h"
#include "vm/gc/RefCountedObject.h"
#include "vm/gc/ValueTags.h"

namespace tuvo {

namespace barrier_detail {
inline bool valueNeedsMarkingBarrier(uint64_t v) {
    return valueMayCarryPointer(v) && v != kUndefinedWord;
}
// Stores a counted pointer: the new value's count goes up first, so that
// storing the value the slot already holds never lets it touch zero.
inline void storeCounted(void* slot, RefCountedObject* value) {
    auto** s = static_cast<RefCountedObject**>(slot);
    RefCountedObject* old = *s;
    if (value)
        value->incrementRef();
    *s = value;
    if (old)
        old->decrementRef();
}
inline RefCountedObject* countedOf(uint64_t v) {
    return static_cast<RefCountedObject*>(valuePointer(v));
}
inline void incrementValue(uint64_t v) {
    if (valueIsCounted(v))
        countedOf(v)->incrementRef();
}
inline void decrementValue(uint64_t v) {
    if (valueIsCounted(v))
        countedOf(v)->decrementRef();
}
// Stores a value word, counting as storeCounted does.
inline void storeValue(uint64_t* slot, uint64_t value) {
    uint64_t old = *slot;
    incrementValue(value);
    *slot = value;
    decrementValue(old);
}
// The marking barrier for a store found from the slot: the container is the
// collected object holding the slot in the value's collector.
inline void barrierAt(const void* slot, GC* gc) {
    if (gc->isMarking()) {
        if (void* container = gc->findContainer(slot))
            gc->barrierOnContainer(container);
    }
}
}  // namespace barrier_detail

// Plain collected pointer into a known container.
inline void writeBarrier(GC* gc, const void* container, void* slot, const void* value) {
    gc->barrierOnContainer(container);
    *static_cast<const void**>(slot) = value;
}

// Counted pointer into a known container.
inline void writeBarrierRef(GC* gc, const void* container, void* slot, RefCountedObject* value) {
    gc->barrierOnContainer(container);
    barrier_detail::storeCounted(slot, value);
}

// Counted pointer; the container is found from the slot.
inline void writeBarrierRefAt(void* slot, RefCountedObject* value) {
    if (value)
        barrier_detail::barrierAt(slot, gcOf(value));
    barrier_detail::storeCounted(slot, value);
}

// Plain collected pointer; the container is found from the slot.
inline void writeBarrierAt(void* slot, const void* value) {
    if (value)
        barrier_detail::barrierAt(slot, gcOf(value));
    *static_cast<const void**>(slot) = value;
}

inline void clearRef(void* slot) {
    auto** s = static_cast<RefCountedObject**>(slot);
    RefCountedObject* old = *s;
    *s = nullptr;
    if (old)
        old->decrementRef();
}

inline void writeBarrierValue(GC* gc, const void* container, uint64_t* slot, uint64_t value) {
    if (barrier_detail::valueNeedsMarkingBarrier(value))
        gc->barrierOnContainer(container);
    barrier_detail::storeValue(slot, value);
}

// A store into a fresh slot: nothing to release.
inline void writeBarrierValueInit(GC* gc, const void* container, uint64_t* slot, uint64_t value) {
    if (barrier_detail::valueNeedsMarkingBarrier(value))
        gc->barrierOnContainer(container);
    barrier_detail::incrementValue(value);
    *slot = value;
}

// Stores into a slot of a counted container that may be young (ZCT.h): a
// young container's slots hold their references uncounted, so the store
// runs the marking barrier alone; an old one's count as the stores above.
inline void writeBarrierSlotRef(GC* gc, const RefCountedObject* container, void* slot, RefCountedObject* value) {
    gc->barrierOnContainer(container);
    if (container->composite & kRCYoung) {
        *static_cast<RefCountedObject**>(slot) = value;
        return;
    }
    barrier_detail::storeCounted(slot, value);
}
inline void writeBarrierSlotValue(GC* gc, const RefCountedObject* container, uint64_t* slot, uint64_t value) {
    if (barrier_detail::valueNeedsMarkingBarrier(value))
        gc->barrierOnContainer(container);
    if (container->composite & kRCYoung) {
        *slot = value;
        return;
    }
    barrier_detail::storeValue(slot, value);
}

// Value store; the container is found from the slot.
inline void writeBarrierValueAt(uint64_t* slot, uint64_t value) {
    if (barrier_detail::valueNeedsMarkingBarrier(value) && valuePointer(value))
        barrier_detail::barrierAt(slot, gcOf(valuePointer(value)));
    barrier_detail::storeValue(slot, value);
}

inline void clearValueSlot(uint64_t* slot) {
    uint64_t old = *slot;
    *slot = 0;
    barrier_detail::decrementValue(old);
}

// ---------------------------------------------------------------------------
// Field wrappers. Assignment runs the barrier; copying a wrapper is not
// allowed (it would be a raw store). `set(container, value)` is the fast form
// when the containing object is at hand; plain assignment finds it through
// the page map.

// A collected pointer field (not counted).
template <class T>
class GCMember {
public:
    GCMember() = default;
    GCMember(const GCMember&) = delete;
    GCMember& operator=(const GCMember& other) = delete;

    GCMember& operator=(T* value) {
        writeBarrierAt(&pointer_, value);
        return *this;
    }
    void set(const void* container, T* value) {
        writeBarrier(gcOf(container), container, &pointer_, value);
    }
    // The first store into a new object that no marking can have reached
    // (GC::allocYoungQuiet's): no barrier would act.
    void initQuiet(T* value) { pointer_ = value; }
    T* get() const { return pointer_; }
    operator T*() const { return pointer_; }
    T* operator->() const { return pointer_; }

private:
    T* pointer_ = nullptr;
};

// A counted pointer field; T derives from RefCountedObject. Destroying the
// field drops its reference.
template <class T>
class RCMember {
public:
    RCMember() = default;
    ~RCMember() { clearRef(&pointer_); }
    RCMember(const RCMember&) = delete;
    RCMember& operator=(const RCMember& other) = delete;

    RCMember& operator=(T* value) {
        writeBarrierRefAt(&pointer_, value);
        return *this;
    }
    void set(const void* container, T* value) {
        writeBarrierRef(gcOf(container), container, &pointer_, value);
    }
    void clear() { clearRef(&pointer_); }
    // For a field that its counted container treats as a slot: uncounted
    // while the container is young (ZCT.h), counted once it is old.
    void setInSlot(const RefCountedObject* container, T* value) {
        writeBarrierSlotRef(gcOf(container), container, &pointer_, value);
    }
    // The first store into a new young object that no marking can have
    // reached (GC::allocYoungQuiet's): uncounted, and no barrier would act.
    void initQuietYoung(T* value) { pointer_ = value; }
    // Drops an uncounted reference (a young container's) without a release.
    void forgetUncounted() { pointer_ = nullptr; }
    T* get() const { return static_cast<T*>(pointer_); }
    operator T*() const { return get(); }
    T* operator->() const { return get(); }

private:
    RefCountedObject* pointer_ = nullptr;
};

// A tagged value field (the 64-bit value word). Destroying it drops its
// reference.
class ValueMember {
public:
    ValueMember() = default;
    ~ValueMember() { clearValueSlot(&word_); }
    ValueMember(const ValueMember&) = delete;
    ValueMember& operator=(const ValueMember& other) = delete;

    ValueMember& operator=(uint64_t value) {
        writeBarrierValueAt(&word_, value);
        return *this;
    }
    void set(const void* container, uint64_t value) {
        writeBarrierValue(gcOf(container), container, &word_, value);
    }
    void clear() { clearValueSlot(&word_); }
    uint64_t word() const { return word_; }

private:
    uint64_t word_ = 0;
};

}  // namespace tuvo
