#include "vm/builtins/CompiledVectorAccess.h"

#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"

namespace tuvo {

template <class Kind>
size_t TypedVectorObject<Kind>::listOffset() {
    // The object is not standard-layout (virtual functions), but it has no
    // virtual base: the member's offset is fixed.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    return offsetof(TypedVectorObject, listBytes_);
#pragma GCC diagnostic pop
}

const void* aotIntVectorClassWord = nullptr;
const void* aotUintVectorClassWord = nullptr;
const void* aotDoubleVectorClassWord = nullptr;

const size_t kIntVectorListOffset = IntVectorObject::listOffset();
const size_t kUintVectorListOffset = UIntVectorObject::listOffset();
const size_t kDoubleVectorListOffset = DoubleVectorObject::listOffset();

}  // namespace tuvo
