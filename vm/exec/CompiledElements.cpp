#include "vm/exec/CompiledElements.h"

#include "vm/exec/CompiledCode.h"

#include "vm/core/String.h"
#include "vm/exec/ScriptObject.h"

namespace tuvo {

const void* aotObjectVectorClassWord = nullptr;
const void* aotArrayClassWord = nullptr;

namespace {

// Indexes whose value word is an integer for every static type of index
// (a Number index from 2^31 on becomes a double box, whose late-bound route
// goes by name).
constexpr uint64_t kIndexLimit = uint64_t(1) << 31;

}  // namespace

void aotStoreDenseElement(ScriptValue a, uint32_t k, ScriptValue x) {
    aotListAt<TaggedValueList>(a, kArrayDenseOffset)->set(k, x);
}

bool aotStringLength(ScriptValue s, uint32_t* length) {
    if (!isStringValue(s) || !valuePointer(s))
        return false;
    *length = uint32_t(static_cast<const String*>(valuePointer(s))->length());
    return true;
}

bool aotArrayAppend(ScriptValue a, ScriptValue x, uint32_t* length) {
    if (!aotHasClassWord(a, &aotArrayClassWord) || x == kNullValue)
        return false;
    char* p = static_cast<char*>(valuePointer(a));
    int32_t start = *reinterpret_cast<const int32_t*>(p + kArrayDenseStartOffset);
    auto* used = reinterpret_cast<uint32_t*>(p + kArrayDenseUsedOffset);
    auto* total = reinterpret_cast<uint32_t*>(p + kArrayLengthOffset);
    TaggedValueList* dense = aotListAt<TaggedValueList>(a, kArrayDenseOffset);
    uint32_t n;
    dense->slotsWithLength(&n);
    // The Array's own push leaves the dense part at 2^31 - 1 elements. A
    // full block grows here as the Array's push would grow it; a refusal
    // (memory short) leaves the push to raise its error.
    if (start < 0 || n == 0 || *total != uint32_t(start) + n || *total >= 0x7fffffffu)
        return false;
    if (!dense->tryAppend(x))
        return false;
    ++*used;
    *length = ++*total;
    return true;
}

bool aotIndexWrite(ScriptValue object, uint64_t i, ScriptValue x) {
    if (!isObjectValue(object) || i >= kIndexLimit)
        return false;
    static_cast<ScriptObject*>(valuePointer(object))->setIndexProperty(uint32_t(i), x);
    return true;
}

}  // namespace tuvo
