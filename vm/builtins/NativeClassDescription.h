// What a native class's entry in the builtin block's class table says: its
// class-object creation function and the C++ sizes of its class object and
// instances (the slots of script subclasses start after them).
#pragma once

#include <cstdint>

#include "vm/exec/CompiledBlock.h"

namespace tuvo {

template <class Class, class Instance>
void describeNativeClass(NativeClassEntry& e, void* (*create)(void*)) {
    e.createClass = reinterpret_cast<uintptr_t>(create);
    e.classSize = e.classSlotOffset = uint16_t(sizeof(Class));
    e.instanceSize = e.instanceSlotOffset = uint16_t(sizeof(Instance));
}

}  // namespace tuvo
