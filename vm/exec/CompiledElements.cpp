#include "vm/exec/CompiledElements.h"

#include "vm/exec/CompiledCode.h"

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

bool aotIndexWrite(ScriptValue object, uint64_t i, ScriptValue x) {
    if (!isObjectValue(object) || i >= kIndexLimit)
        return false;
    static_cast<ScriptObject*>(valuePointer(object))->setIndexProperty(uint32_t(i), x);
    return true;
}

}  // namespace tuvo
