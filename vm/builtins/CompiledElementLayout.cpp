// The layout facts compiled code reads objects by (vm/exec/CompiledElements.h),
// checked against the classes themselves.
#include "vm/builtins/ArrayObject.h"
#include "vm/builtins/VectorClass.h"
#include "vm/builtins/VectorObject.h"
#include "vm/exec/CompiledElements.h"

namespace tuvo {

// One constant serves all four vector kinds, so their lists must sit at the same offset. A moved
// member stops the build here instead of letting compiled code read the wrong word.
static_assert(IntVectorObject::listOffset() == kVectorListOffset);
static_assert(UIntVectorObject::listOffset() == kVectorListOffset);
static_assert(DoubleVectorObject::listOffset() == kVectorListOffset);
static_assert(ObjectVectorObject::listOffset() == kVectorListOffset);
static_assert(ArrayObject::denseOffset() == kArrayDenseOffset);
static_assert(ArrayObject::denseStartOffset() == kArrayDenseStartOffset);
static_assert(ArrayObject::lengthOffset() == kArrayLengthOffset);
static_assert(ArrayObject::ownLengthOffset() == kArrayOwnLengthOffset);
static_assert(ArrayObject::denseUsedOffset() == kArrayDenseUsedOffset);
// A new field can leave the five offsets above unchanged and still alter the total size, which
// this catches.
static_assert(sizeof(ArrayObject) == 64);
static_assert(sizeof(int32_t) == 4 && sizeof(TaggedValueList) == 16);

}  // namespace tuvo
