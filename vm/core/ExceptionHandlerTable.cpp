/*
 * Allocates an exception table and its handlers as one collector object, and marks the handlers'
 * two traits pointers in slices.
 */
#include "vm/core/ExceptionHandlerTable.h"

#include <new>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

ExceptionHandlerTable* ExceptionHandlerTable::create(GC* gc, uint32_t count) {
    // The object holds one handler; count - 1 more follow (none for 0).
    size_t extra = count > 1 ? checkedSizeMultiply(size_t(count - 1), sizeof(ExceptionHandler)) : 0;
    // With count 3 this is the object plus two handlers; counts 0 and 1 both take the bare object.
    size_t bytes = sizeof(ExceptionHandlerTable) + extra;
    void* memory = gc->alloc(bytes, AllocZeroed | AllocWithPointers | AllocFinalized | AllocExactTrace);
    return ::new (memory) ExceptionHandlerTable(count);
}

bool ExceptionHandlerTable::gcTrace(GC* gc, size_t cursor) {
    // 250 entries per step.
    size_t start = cursor * 250;
    size_t end = start + 250;
    if (end > size_t(count_))
        end = size_t(count_);
    for (size_t i = start; i < end; i++) {
        gc->markObject(handlers_[i].type);
        gc->markObject(handlers_[i].scopeTraits);
    }
    // True while handlers remain: 600 of them take cursors 0, 1 and 2, ending at 250, 500 and 600.
    return end < size_t(count_);
}

}  // namespace tuvo
