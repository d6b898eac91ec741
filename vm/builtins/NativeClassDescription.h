// What a native class's entry in the builtin block's class table says: its
// class-object creation function and the C++ sizes of its class object and
// instances (the slots of script subclasses start after them); and how a
// creation function makes the class object.
#pragma once

#include <cstdint>
#include <new>

#include "vm/exec/CompiledBlock.h"
#include "vm/exec/DispatchTable.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

template <class Class, class Instance>
void describeNativeClass(NativeClassEntry& e, void* (*create)(void*)) {
    e.createClass = reinterpret_cast<uintptr_t>(create);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Class));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(Instance));
}

// Makes a class object of type C (constructed from the class's dispatch
// table and the extra arguments) in memory sized for the class's slots.
template <class C, class... Args>
C* constructClassObject(void* classTable, Args... args) {
    auto* t = static_cast<DispatchTable*>(classTable);
    return ::new (ScriptObject::allocate(gcOf(t), t->traits())) C(t, args...);
}

}  // namespace tuvo
