// The collector's private state that its own tests set up directly: a
// marking or collecting phase forced on, items pushed on the mark stack.
#pragma once

#include "vm/gc/GC.h"

namespace tuvo {

struct GCTestAccess {
    static uint8_t& marking(GC* gc) { return gc->marking_; }
    static uint8_t& collecting(GC* gc) { return gc->collecting_; }
    static MarkStack& markStack(GC* gc) { return gc->markStack_; }
};

}  // namespace tuvo
