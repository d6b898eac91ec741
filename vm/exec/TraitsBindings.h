// The names a type declares and what they are bound to (slot, constant,
// method, accessor pair), level by level down the base chain; with slot
// layout, the slot table (type and storage word) and the method table.
// The override and interface rules of the language are enforced here.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"
#include "vm/gc/WriteBarrier.h"

namespace tuvo {

// Whether bindings are built with the slot and method tables (Traits.h).
enum class BindingsLayout : bool;

class MethodInfo;
class Multiname;
class MultinameBindingTable;
class Namespace;
class NamespaceSet;
class String;
class Toplevel;
class Traits;

// Binding word: index << 3 | kind.
enum BindingKind : uint32_t {
    kBindNone = 0,
    kBindMethod = 1,
    kBindVar = 2,
    kBindConst = 3,
    kBindGetter = 5,
    kBindSetter = 6,
    kBindGetSet = 7,
};
using Binding = uintptr_t;
inline uint32_t bindingKind(Binding b) { return uint32_t(b & 7); }
inline uint32_t bindingIndex(Binding b) { return uint32_t(b >> 3); }
inline Binding makeBinding(uint32_t index, uint32_t kind) { return (Binding(index) << 3) | kind; }
constexpr Binding kBindingAmbiguous = ~Binding(0);

// Slot storage kinds.
enum SlotStorage : uint32_t {
    kSlotValue = 0, kSlotString = 1, kSlotNamespace = 2, kSlotObject = 3, kSlotInt = 4, kSlotUint = 5,
    kSlotBoolean = 6, kSlotNumber = 7,
};

class TraitsBindings : public GCFinalizedObject {
public:
    struct SlotEntry {
        Traits* type;
        uint32_t word;  // byte offset * 4 + storage kind; 15 or less: not laid out
        uint32_t pad;
        uint32_t offset() const { return word >> 2 & ~uint32_t(3); }
        uint32_t storage() const { return word & 15; }
    };

    static TraitsBindings* build(Traits* owner, Toplevel* toplevel, BindingsLayout layout);

    Traits* owner() const { return owner_; }
    TraitsBindings* base() const { return base_; }
    MultinameBindingTable* names() const { return names_; }
    uint32_t slotCount() const { return slotCount_; }
    uint32_t methodCount() const { return methodCount_; }
    uint32_t slotAreaSize() const { return slotAreaSize_; }
    // Byte offset just past the last slot of this level or its bases.
    uint32_t slotAreaEnd() const { return slotAreaEnd_; }
    bool hasTables() const { return hasTables_; }
    const SlotEntry& slot(uint32_t i) const { return slots()[i]; }
    MethodInfo* method(uint32_t i) const { return methods()[i]; }

    // Lookups walking from this level to the root.
    Binding findBinding(String* name, Namespace* ns) const;
    Binding findBindingInSet(String* name, const NamespaceSet* set) const;
    Binding findBindingByName(String* name) const;
    Binding findBindingAndDeclarer(const Multiname& name, Traits** declarer) const;
    Traits* typeOfBinding(Binding b) const;

    // Override compatibility of o over v; writes the mismatch to the console.
    static bool checkOverrideSignature(TraitsBindings* bindings, MethodInfo* v, MethodInfo* o);
    // Every interface of the owner is implemented compatibly.
    bool implementsInterfaces();

private:
    TraitsBindings() = default;
    SlotEntry* slots() const { return reinterpret_cast<SlotEntry*>(const_cast<uint64_t*>(extra_)); }
    MethodInfo** methods() const {
        return reinterpret_cast<MethodInfo**>(const_cast<uint64_t*>(extra_) + 2 * size_t(slotCapacity_));
    }
    void setSlotType(uint32_t i, Traits* t);
    void setMethod(uint32_t i, MethodInfo* m);

    GCMember<Traits> owner_;
    GCMember<TraitsBindings> base_;
    GCMember<MultinameBindingTable> names_;
    uint32_t slotCount_ = 0;
    uint32_t methodCount_ = 0;
    uint32_t slotAreaSize_ = 0;
    uint32_t slotAreaEnd_ = 0;
    uint32_t slotCapacity_ = 0;
    uint32_t methodCapacity_ = 0;
    bool hasTables_ = false;
    uint64_t extra_[1];

    friend class BindingsBuilder;
};

}  // namespace tuvo
