#include "vm/exec/CompiledElements.h"

#include "vm/core/BuiltinType.h"
#include "vm/exec/ScriptObject.h"
#include "vm/exec/Traits.h"

namespace tuvo {

const void* aotIntVectorClassWord = nullptr;
const void* aotUintVectorClassWord = nullptr;
const void* aotDoubleVectorClassWord = nullptr;
const void* aotObjectVectorClassWord = nullptr;
const void* aotArrayClassWord = nullptr;

namespace {

// Indexes whose value word is an integer for every static type of index
// (a Number index from 2^31 on becomes a double box, whose late-bound route
// goes by name).
constexpr uint64_t kIndexLimit = uint64_t(1) << 31;

}  // namespace

bool aotArrayLength(ScriptValue a, uint32_t* out) {
    if (!aotHasClassWord(a, &aotArrayClassWord))
        return false;
    // A subclass may override the length getter: only Array's own instances
    // read the field.
    auto* array = static_cast<ScriptObject*>(valuePointer(a));
    if (array->traits()->builtinType() != kBuiltinArray)
        return false;
    *out = *reinterpret_cast<const uint32_t*>(reinterpret_cast<const char*>(array) + kArrayLengthOffset);
    return true;
}

bool aotIndexRead(ScriptValue object, uint64_t i, ScriptValue* out) {
    if (!isObjectValue(object) || i >= kIndexLimit)
        return false;
    *out = static_cast<ScriptObject*>(valuePointer(object))->getIndexProperty(uint32_t(i));
    return true;
}

bool aotIndexWrite(ScriptValue object, uint64_t i, ScriptValue x) {
    if (!isObjectValue(object) || i >= kIndexLimit)
        return false;
    static_cast<ScriptObject*>(valuePointer(object))->setIndexProperty(uint32_t(i), x);
    return true;
}

}  // namespace tuvo
