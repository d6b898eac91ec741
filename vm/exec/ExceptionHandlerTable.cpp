/*
 * Allocates a zeroed handler table in one block; the struct already holds one handler, so the
 * count extra ones leave one to spare.
 */
#include "vm/exec/ExceptionHandlerTable.h"

#include <new>

#include "vm/gc/HeapInstance.h"

namespace tuvo {

ExceptionHandlerTable* ExceptionHandlerTable::create(GC* gc, uint32_t count) {
    size_t extra = checkedSizeMultiply(count, sizeof(ExceptionHandler));
    void* mem = gc->allocExtra(sizeof(ExceptionHandlerTable), extra, AllocZeroed | AllocWithPointers);
    auto* t = ::new (mem) ExceptionHandlerTable();
    t->count_ = count;
    return t;
}

}  // namespace tuvo
