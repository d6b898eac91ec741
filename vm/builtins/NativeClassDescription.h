// How a native class describes itself to the builtin block's class table:
// its creation function and the C++ sizes of its class object and
// instances, whose slots follow the C++ part.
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
