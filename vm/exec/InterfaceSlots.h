// Interface method calls: each dispatch table has seven interface slots; the
// slot of an interface method is its MethodInfo's address modulo 7. A slot
// starts with the table's resolver and becomes, on first use, the
// implementing method environment or a conflict stub that searches the
// receiver's table.
//
// Every object in a slot has its call entry in its second word:
// entry(slot object, argc, args, interface identity), argument 0 being the
// receiver object pointer.
#pragma once

#include <cstdint>

#include "vm/gc/GC.h"

namespace tuvo {

class DispatchTable;
class MethodEnv;
class MethodInfo;

using InterfaceEntry = uint64_t (*)(void* slotObject, int32_t argc, uint64_t* args, MethodInfo* identity);

inline uint32_t interfaceSlotOf(const MethodInfo* identity) {
    return uint32_t(reinterpret_cast<uintptr_t>(identity) % 7);
}

class InterfaceSlotResolver : public GCTraceableObject {
public:
    static InterfaceSlotResolver* create(GC* gc, DispatchTable* table);
    bool gcTrace(GC* gc, size_t cursor) override;
    InterfaceEntry entry;
    DispatchTable* table;
};

class InterfaceConflictStub : public GCTraceableObject {
public:
    struct Pair {
        MethodInfo* identity;
        uint64_t dispatchId;
    };
    static InterfaceConflictStub* create(GC* gc, uint32_t count);
    bool gcTrace(GC* gc, size_t cursor) override;
    // The dispatch id of identity; TypeError 1034 when the receiver's type
    // does not implement the interface (the identity is absent).
    uint64_t find(MethodInfo* identity, DispatchTable* receiverTable) const;

    InterfaceEntry entry;
    uint32_t count;
    Pair pairs[1];
};

// Stores one resolver for the table in all seven slots.
void installInterfaceStubs(DispatchTable* table);
// The slot's final content for identity.
void* resolveInterfaceSlot(InterfaceSlotResolver* resolver, MethodInfo* identity);
// The environment to call for identity on a receiver of receiverTable.
MethodEnv* findInterfaceMethod(void* slotContent, DispatchTable* receiverTable, MethodInfo* identity);

uint64_t interfaceFirstUseEntry(void* resolver, int32_t argc, uint64_t* args, MethodInfo* identity);
uint64_t interfaceConflictEntry(void* stub, int32_t argc, uint64_t* args, MethodInfo* identity);

// The dispatch table of a receiver object (argument 0 of a call). Set by the
// object layer; null until then.
extern DispatchTable* (*receiverDispatchTable)(void* object);

}  // namespace tuvo
